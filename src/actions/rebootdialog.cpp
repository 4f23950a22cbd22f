/*
 * Puts a progress dialog around a RebootAction, which does the sending. The overridden slots turn
 * its progress into label text, bar position, warnings and event log entries, and pass each result
 * on through rebootDone(). setDevices() has to run before the action starts, as it supplies both
 * the devices and the range of the bar.
 */
#include "actions/rebootdialog.h"

#include "actions/rebootaction.h"
#include "base/eventlog.h"
#include "base/uihooks.h"
#include "device/kvnrequest.h"
#include "ui_fileloader.h"

RebootDialog::RebootDialog(QWidget *parent) : ActionDialog(parent), m_reboot(new RebootAction)
{
    setAction(m_reboot);
    setWindowTitle(tr("Reboot KVNs"));
    form()->pbTotal->setFormat(tr("KVN %v of %m"));
}

void RebootDialog::setDevices(const QStringList &addresses)
{
    m_reboot->setDevices(addresses);
    form()->lbAction->clear();
    form()->lbStatistic->clear();
    form()->pbTotal->setRange(0, int(addresses.size()));
}

void RebootDialog::requestStarted(int index, const QString &address)
{
    form()->lbStatistic->setText(address + QStringLiteral("..."));
    // The index counts from 0: the first of three devices shows as "KVN 1 of 3".
    form()->pbTotal->setValue(index + 1);
}

void RebootDialog::deviceDone(const QString &address, DeviceAction::Outcome outcome)
{
    const bool failed = outcome != DeviceAction::Succeeded;
    // Only a failed request brings up a warning; other unsuccessful outcomes are still reported as
    // failed below.
    if (outcome == DeviceAction::RequestFailed) {
        UiHooks::warning(this, tr("Reboot KVN"),
                         tr("Failed to send reboot request to %1: %2")
                             .arg(address, m_reboot->request()->errorText()));
        EventLog::info(tr("Failed to send reboot request to %1.").arg(address));
    }
    emit rebootDone(address, failed);
    if (!failed)
        EventLog::info(tr("Successfully sent reboot request to %1").arg(address));
}

QString RebootDialog::resultText() const
{
    return m_reboot->resultText();
}
