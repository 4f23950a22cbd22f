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
    connect(m_reboot, &DeviceAction::requestStarted, this, &RebootDialog::requestStarted);
    connect(m_reboot, &DeviceAction::loginFailed, this, &RebootDialog::loginFailed);
    connect(m_reboot, &DeviceAction::deviceDone, this, &RebootDialog::deviceDone);
    connect(m_reboot, &DeviceAction::finished, this, &RebootDialog::actionFinished);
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
    form()->pbTotal->setValue(index + 1);
}

void RebootDialog::loginFailed(const QString &address)
{
    UiHooks::warning(this, tr("Reboot KVNs"), tr("Failed to login on %1.").arg(address));
}

void RebootDialog::deviceDone(const QString &address, DeviceAction::Outcome outcome)
{
    const bool failed = outcome != DeviceAction::Succeeded;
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

void RebootDialog::actionFinished()
{
    finish(m_reboot->resultText());
}
