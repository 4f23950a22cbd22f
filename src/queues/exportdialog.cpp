/*
 * Runs the installation of chosen queues and drivers on a list of devices. setTargets() must come
 * before start(), which resolves the keys into records, builds one image from them and hands it to
 * the QueueExport that does the sending. From then on the overridden slots follow the transfer,
 * updating the labels and reporting each device. A problem before sending takes a shortcut through
 * failBeforeSending(); both ways end in setState(Done), which produces the result text.
 */
#include "queues/exportdialog.h"

#include "actions/installsettings.h"
#include "base/debuglog.h"
#include "base/eventlog.h"
#include "base/uihooks.h"
#include "device/kvnrequest.h"
#include "queues/queueexport.h"
#include "queues/selectionkey.h"
#include "ui_fileloader.h"

#include <QPointer>
#include <climits>

namespace {

// The names follow the order of ExportDialog::State, so a state added there needs its name here.
// The bounds check keeps other numbers from indexing past the table.
const char *stateName(int state)
{
    static const char *const names[] = {"None", "Create", "Login", "Transmit", "Done"};
    return state >= 0 && state <= ExportDialog::Done ? names[state] : "unknown";
}

} // namespace

ExportDialog::ExportDialog(QWidget *parent, Qt::WindowFlags flags)
    : ActionDialog(parent, flags), m_export(new QueueExport)
{
    setAction(m_export);
    InstallSettings().applyTo(m_export);
    setWindowTitle(tr("Install queues and drivers"));
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::setTargets(const QStringList &addresses, const QStringList &keys)
{
    m_export->setDevices(addresses);
    m_keys = keys;
}

void ExportDialog::start()
{
    // Without a device or a key there is nothing to install: the dialog closes as accepted and no
    // installDone() is emitted.
    if (m_export->devices().isEmpty() || m_keys.isEmpty()) {
        accept();
        return;
    }
    QList<Printer> printers;
    QList<Driver> drivers;
    readSelectionKeys(m_keys, &printers, &drivers);
    debugLog(0, "<13>Request %d printers and %d drivers from database\n", int(printers.size()),
             int(drivers.size()));
    // Refused before anything is built or sent: the image would carry such a name as "?",
    // and the device would install a driver nobody asked for.
    const QStringList unencodable = QueueImageFile::unencodable(drivers);
    if (!unencodable.isEmpty()) {
        const QString reason = tr("These drivers have names that cannot be sent to a KVN: %1")
                                   .arg(unencodable.join(QStringLiteral(", ")));
        UiHooks::warning(this, tr("Install queues and drivers"), reason);
        return failBeforeSending(reason);
    }
    setState(Create);
    // The image is built with the event loop running: the user may cancel meanwhile.
    QPointer<ExportDialog> self(this);
    const bool built = m_image.build(printers, drivers);
    // self is tested first, because once the dialog is gone, reading m_aborted or m_state would
    // touch freed memory. An abort or a changed state also ends the run before anything is sent.
    if (!self || m_aborted || m_state != Create)
        return;
    if (!built)
        return failBeforeSending(m_image.errorString());
    m_export->setImage(m_image);
    // Set before the transfer starts, so that the bar already has its range when progress arrives.
    setState(Transmit);
    m_export->start();
}

void ExportDialog::abort()
{
    // Set before the base class acts, so that a start() still waiting in build() finds it on
    // return and stops.
    m_aborted = true;
    ActionDialog::abort();
}

// Ends the run for all devices with one reason. m_error has to be set before setState(Done), which
// reads it to count every device as failed.
void ExportDialog::failBeforeSending(const QString &reason)
{
    EventLog::info(tr("Error: %1").arg(reason));
    m_error = true;
    for (const QString &address : m_export->devices()) {
        m_export->recordUnreached(address, reason);
        emit installDone(address, true);
    }
    setState(Done);
}

void ExportDialog::transferProgress(int done, int total)
{
    ActionDialog::transferProgress(done, total);
    // A total of 0 is excluded, otherwise 0 of 0 would pass for a completely sent image.
    if (total > 0 && done == total) {
        debugLog(0, "<13>ExportDialog - (%d / %d) set wait cursor\n", done, total);
        form()->lbAction->setText(tr("Waiting for acknowledgment..."));
    }
}

void ExportDialog::setState(int state)
{
    debugLog(0, "<13>ExportDialog - setState - state %s\n", stateName(state));
    m_state = State(state);
    QProgressBar *bar = form()->pbTotal;
    switch (m_state) {
    case None:
        m_error = false;
        break;
    case Create:
        form()->lbAction->setText(tr("Creating configuration file ..."));
        form()->lbStatistic->clear();
        // A range of 0 to 0 turns the bar into a busy indicator.
        bar->setRange(0, 0);
        bar->setValue(1);
        break;
    case Login:
    case Transmit:
        form()->lbAction->setText(tr("Transmitting KVN configuration file ..."));
        form()->lbStatistic->clear();
        // QProgressBar takes int, so larger sizes are capped: an image of 3000000000 bytes gets a
        // maximum of 2147483647.
        bar->setRange(0, m_state == Login ? 100 : int(qMin<qint64>(m_image.size(), INT_MAX)));
        bar->setValue(0);
        break;
    case Done: {
        const int total = m_export->total();
        const int errors = m_error ? total : m_export->errors();
        debugLog(0, "<13>ExportDialog - finish error=%s num errors=%d / %d\n",
                 m_error ? "true" : "false", errors, total);
        finish(QueueExport::resultText(total, errors, m_error));
        break;
    }
    }
}

void ExportDialog::requestStarted(int index, const QString &address)
{
    // Set again for each request, because transferProgress() may have left the waiting text of the
    // device before.
    form()->lbAction->setText(tr("Transmitting KVN configuration file ..."));
    ActionDialog::requestStarted(index, address);
}

// Only a failed request opens a warning box. The other failures are worded as "not logged in" and
// go to the event log alone, but installDone() reports them as errors too.
void ExportDialog::deviceDone(const QString &address, DeviceAction::Outcome outcome)
{
    const bool failed = outcome != DeviceAction::Succeeded;
    if (failed) {
        const QString reason = outcome == DeviceAction::RequestFailed
                                   ? m_export->request()->errorText()
                                   : tr("not logged in");
        const QString text =
            tr("Failed to install queues and drivers on %1: %2").arg(address, reason);
        if (outcome == DeviceAction::RequestFailed)
            UiHooks::warning(this, tr("Install queues and drivers"), text);
        EventLog::error(text);
    } else {
        EventLog::info(tr("Successfully transmitted KVN configuration file to %1").arg(address));
    }
    emit installDone(address, failed);
}

void ExportDialog::actionFinished()
{
    setState(Done);
}
