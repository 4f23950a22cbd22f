/*
 * Works through a list of devices one after another over one request object, with a session login
 * where the version needs it, one or more requests and retries for each. doRequest() begins a
 * device or its login, send() issues the request of the current step, and requestDone() chooses
 * between a retry, the next step and finishDevice(), which moves on and queues doRequest() again.
 * All of them share the device index, step, attempt and login flag, so each start and each
 * finished device must reset these together.
 */
#include "actions/deviceaction.h"

#include "base/debuglog.h"
#include "base/eventlog.h"
#include "device/deviceoperations.h"
#include "device/kvnrequest.h"
#include "records/devicehistory.h"

namespace {

// The decimal number a version part reads as; 0 when it is none.
int versionNumber(const QString &part)
{
    bool ok = false;
    const int number = part.toInt(&ok, 10);
    return ok ? number : 0;
}

} // namespace

DeviceAction::DeviceAction(QObject *parent)
    : QObject(parent), m_request(new KVNRequest(nullptr))
{
    m_request->setParent(this);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &DeviceAction::retry);
}

DeviceAction::~DeviceAction() = default;

void DeviceAction::setDevices(const QStringList &devices)
{
    m_devices = devices;
    m_current = 0;
    m_errors = 0;
}

void DeviceAction::setRetries(int count, int delayMs)
{
    m_retries = qMax(0, count);
    m_retryTimer.setInterval(qMax(0, delayMs));
}

void DeviceAction::setVersion(const QString &device, const QString &version)
{
    m_versions.insert(device, version);
}

// Only versions 15 and 16 from minor 2 on need the login: 15.2.1 does, 16.1 and 17.3 do not. A
// missing or unreadable part counts as 0, so a bare 15 or an empty version needs none.
bool DeviceAction::requiresSessionLogin(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    const int major = versionNumber(parts.value(0));
    const int minor = versionNumber(parts.value(1));
    const bool required = (major == 15 || major == 16) && minor >= 2;
    debugLog(0, "<13>ActionDialog::requiresSessionLogin() [%s]=>%s\n", qPrintable(version),
             required ? "yes" : "no");
    return required;
}

bool DeviceAction::needsLogin(const QString &device) const
{
    return requiresSessionLogin(version(device));
}

void DeviceAction::start()
{
    if (m_running || m_aborted || m_devices.isEmpty())
        return;
    m_running = true;
    m_current = 0;
    m_errors = 0;
    m_loggedIn = false;
    m_step = 0;
    m_attempt = 0;
    // No index equals -1, so the first device is sure to start its timer in doRequest().
    m_timedDevice = -1;
    doRequest();
}

void DeviceAction::abort()
{
    if (m_aborted)
        return;
    m_aborted = true;
    // The device in hand was begun and has no outcome: it was cancelled.
    if (m_running && m_timedDevice == m_current && m_current < total())
        writeHistory(m_devices.at(m_current), QLatin1String(HistoryEntry::cancelled), QString());
    m_running = false;
    m_retryTimer.stop();
    // Nothing the request still does reaches this object.
    m_request->disconnect(this);
    m_request->abort();
}

void DeviceAction::doRequest()
{
    if (!m_running)
        return;
    if (m_current >= total()) {
        // Cleared before the signal, so that a slot may call start() again.
        m_running = false;
        emit finished();
        return;
    }
    const QString device = m_devices.at(m_current);
    // This point is reached again after a login, so the timer starts only once per device and the
    // duration includes the login.
    if (m_timedDevice != m_current) {
        m_timedDevice = m_current;
        m_deviceTimer.start();
    }
    if (!m_loggedIn && needsLogin(device)) {
        m_request->whenDone(this, [this](bool failed) { loginDone(failed); });
        if (!m_request->doFileRequest(device, DeviceOperations::uri(DeviceOperations::sessionLogin),
                                      QString(), QString()))
            finishDevice(NotLoggedIn);
        return;
    }
    send(device);
}

// The device's request of the step in hand.
void DeviceAction::send(const QString &device)
{
    debugLog(0, "<13>%s - device %d: %s\n", logName(), m_current, qPrintable(device));
    emit requestStarted(m_current, device);
    // A slot of requestStarted may have called abort(), after which nothing may be sent.
    if (m_aborted)
        return;
    m_request->whenDone(this, [this](bool failed) { requestDone(failed); });
    if (!sendRequest(device))
        finishDevice(RequestFailed);
}

bool DeviceAction::mayRetry(const QString &) const
{
    return m_request->failedInTransport();
}

void DeviceAction::requestDone(bool error)
{
    const QString device = m_devices.value(m_current);
    debugLog(0, "<13>%s - requestDone - %s: %s\n", logName(), qPrintable(device),
             error ? "ERROR" : "SUCCESS");
    // With two retries allowed, a step is sent at most three times: m_attempt goes 0, 1, 2 and the
    // next error ends the device. A retry repeats the current step alone, without a new login.
    if (error && m_attempt < m_retries && mayRetry(device)) {
        ++m_attempt;
        const QString reason = m_request->errorText();
        EventLog::info(tr("Sending to %1 failed (%2); trying again in %3 s (%4 of %5)")
                           .arg(device, reason)
                           .arg(m_retryTimer.interval() / 1000.0)
                           .arg(m_attempt)
                           .arg(m_retries));
        emit retrying(device, m_attempt, m_retries, reason);
        if (!m_aborted)
            m_retryTimer.start();
        return;
    }
    // Each further step gets its full number of retries. With three requests per device, success
    // at steps 0 and 1 leads on and success at step 2 finishes the device.
    if (!error && m_step + 1 < requestsPerDevice()) {
        ++m_step;
        m_attempt = 0;
        send(device);
        return;
    }
    finishDevice(error ? RequestFailed : Succeeded);
}

void DeviceAction::retry()
{
    if (m_running && m_current < total())
        send(m_devices.at(m_current));
}

// Login errors do not count as attempts: a refused password leads to another login, while other
// failures end the device before its own request is sent.
void DeviceAction::loginDone(bool error)
{
    debugLog(0, "<13>%s - loginDone - %s\n", logName(), error ? "ERROR" : "SUCCESS");
    if (!error) {
        m_loggedIn = true;
        doRequest();
        return;
    }
    const QString device = m_devices.at(m_current);
    emit loginFailed(device);
    if (m_aborted)
        return;
    // A refused password has been forgotten: the next login asks for it again.
    if (m_request->errorCode() == KVNRequest::LoginRefused)
        doRequest();
    else
        finishDevice(LoginFailed);
}

void DeviceAction::finishDevice(Outcome outcome)
{
    const QString device = m_devices.at(m_current);
    if (outcome != Succeeded)
        ++m_errors;
    // Raised before deviceDone goes out: an abort() from one of its slots then finds m_timedDevice
    // unequal to m_current and writes no cancelled row for a device that already has its outcome.
    ++m_current;
    m_loggedIn = false;
    m_step = 0;
    m_attempt = 0;
    if (outcome == Succeeded)
        writeHistory(device, QLatin1String(HistoryEntry::ok), QString());
    else if (outcome == NotLoggedIn)
        writeHistory(device, QLatin1String(HistoryEntry::failed),
                     tr("No password for the session login"));
    else
        writeHistory(device, QLatin1String(HistoryEntry::failed), m_request->errorText());
    emit deviceDone(device, outcome);
    // From the event loop: a long list of devices that fail at once does not nest, and
    // an owner that aborted while it handled the result hears nothing more.
    QMetaObject::invokeMethod(this, &DeviceAction::doRequest, Qt::QueuedConnection);
}

QString DeviceAction::historyAction() const
{
    // A null name means that none was set, and the kind's own is used; one set to an empty string
    // stays empty and turns the history rows off.
    return m_historyAction.isNull() ? kindHistoryAction() : m_historyAction;
}

QJsonObject DeviceAction::historyDetails(const QString &) const
{
    return {};
}

HistoryEntry DeviceAction::historyEntry(const QString &device) const
{
    HistoryEntry entry(device, historyAction());
    entry.details = historyDetails(device);
    entry.rolloutId = m_historyRollout;
    // Only the device last timed gets a duration. m_timedDevice still points at it after
    // finishDevice() has raised m_current.
    if (m_timedDevice >= 0 && m_devices.value(m_timedDevice) == device && m_deviceTimer.isValid())
        entry.durationMs = m_deviceTimer.elapsed();
    return entry;
}

// Writes its failed row even when m_writesHistory is off, since that flag stops only
// writeHistory().
void DeviceAction::recordUnreached(const QString &device, const QString &error) const
{
    if (historyAction().isEmpty())
        return;
    HistoryEntry entry = historyEntry(device);
    entry.setResult(false, error);
    DeviceHistory::append(entry);
}

void DeviceAction::writeHistory(const QString &device, const QString &outcome,
                                const QString &error) const
{
    if (!m_writesHistory || historyAction().isEmpty())
        return;
    HistoryEntry entry = historyEntry(device);
    entry.outcome = outcome;
    entry.error = error;
    DeviceHistory::append(entry);
}
