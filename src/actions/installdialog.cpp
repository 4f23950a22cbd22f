/*
 * Turns the outcome of each device in an upload into message boxes, log entries and installDone().
 * deviceDone() handles devices that were reached, failAll() those of a run that could not start,
 * and abort() sorts the rest into devices not installed and one that may still be writing the
 * image.
 */
#include "actions/installdialog.h"

#include "base/debuglog.h"
#include "base/eventlog.h"
#include "base/uihooks.h"
#include "device/kvnrequest.h"
#include "ui_fileloader.h"

InstallDialog::InstallDialog(QWidget *parent) : ActionDialog(parent)
{
    setWindowTitle(tr("Install software"));
}

void InstallDialog::showWriting(const QString &address)
{
    // Replaces the bar's text format only; its value stays where the transfer left it.
    form()->pbTotal->setFormat(tr("%1 is writing the image…").arg(address));
}

void InstallDialog::abort()
{
    // Asked before ActionDialog::abort(), since the answer depends on an action that is still
    // running.
    const QString holder = imageHolder();
    QStringList unreached;
    // current() is both the count of finished devices and the index of the one in hand. With 5
    // devices and current() at 2, this takes the third to the fifth; if the third holds the image,
    // removing it below leaves two as unreached.
    if (action())
        unreached = action()->devices().mid(action()->current());
    unreached.removeAll(holder);
    ActionDialog::abort();
    // failAll() has already logged and reported every device, so no cancellation is logged on top.
    if (m_failedToStart)
        return;
    if (unreached.isEmpty())
        EventLog::info(tr("The installation was cancelled."));
    else
        EventLog::info(tr("The installation was cancelled; not installed on %1.")
                           .arg(unreached.join(QStringLiteral(", "))));
    if (holder.isEmpty())
        return;
    EventLog::warning(tr("%1 had received the whole image when the installation was cancelled; "
                         "it may still install it.")
                          .arg(holder));
    emit imageDelivered(holder);
}

void InstallDialog::retrying(const QString &address, int attempt, int attempts, const QString &)
{
    form()->lbStatistic->setText(tr("%1 (%2/%3) ... trying again (%4 of %5)")
                                     .arg(address)
                                     .arg(action()->current() + 1)
                                     .arg(action()->total())
                                     .arg(attempt)
                                     .arg(attempts));
}

void InstallDialog::deviceDone(const QString &address, DeviceAction::Outcome outcome)
{
    debugLog(0, "<13>upload request done : %s\n",
             outcome == DeviceAction::Succeeded ? "SUCCESS" : "ERROR");
    // Covers LoginFailed and NotLoggedIn as well; those two get a log entry but no message box.
    const bool failed = outcome != DeviceAction::Succeeded;
    if (outcome == DeviceAction::RequestFailed) {
        const QString reason = request()->errorText();
        UiHooks::warning(this, tr("Install software"),
                         tr("Failed to install software image on %1: %2").arg(address, reason));
        EventLog::info(tr("Failed to install software on \"%1\": %2").arg(address, reason));
        action()->recordUnreached(address, reason);
    } else if (failed) {
        EventLog::info(
            tr("Failed to install software on \"%1\": %2").arg(address, tr("not logged in")));
    } else {
        EventLog::info(tr("Successfully installed software on %1.").arg(address));
    }
    emit installDone(address, failed);
}

void InstallDialog::failAll(const QStringList &devices, const QString &reason)
{
    // Set before the signals, so that an abort() from then on knows that nothing was cancelled.
    m_failedToStart = true;
    for (const QString &address : devices) {
        EventLog::info(tr("Failed to install software on \"%1\": %2").arg(address, reason));
        emit installDone(address, true);
    }
}
