/*
 * Fetches a version list and a digest list into two buffers and turns them into a
 * DeviceVersionList. start() clears the old results and queues both transfers; transfersDone()
 * evaluates them and emits checkDone(), after which the list and the error values can be read. The
 * client outlives the check for use by others, so its done signal is connected only while a check
 * runs.
 */
#include "update/deviceversioncheck.h"

#include "base/debuglog.h"
#include "base/eventlog.h"
#include "update/chttp.h"
#include "update/updatesite.h"

#include <QMetaObject>

const char *const DeviceVersionCheck::listPath = "/download/tools/kvnxxx-versions";
const char *const DeviceVersionCheck::digestPath = "/download/tools/kvnxxx-digests";

DeviceVersionCheck::DeviceVersionCheck(QObject *parent) : QObject(parent), m_http(new CHttp(this))
{
    m_http->setHost(UpdateSite::host(), UpdateSite::port());
    m_http->setProxy(UpdateSite::proxy());
    m_http->setIdleTimeout(idleTimeoutMs);
}

DeviceVersionCheck::~DeviceVersionCheck() = default;

void DeviceVersionCheck::start()
{
    // Set on every start, because transfersDone() switches it off.
    m_http->setHeaderTimeout(connectTimeoutMs);
    debugLog(1, "<16>DeviceVersionCheck::start() %s\n", qPrintable(UpdateSite::host()));
    m_list = DeviceVersionList();
    m_error.clear();
    m_timedOut = false;
    m_siteUnusable = false;
    const QString problem = UpdateSite::configurationError();
    if (!problem.isEmpty()) {
        EventLog::warning(problem);
        m_error = problem;
        m_siteUnusable = true;
        // Queued, so that the signal comes from the event loop after start() has returned, and is
        // dropped if this object is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { emit checkDone(true); }, Qt::QueuedConnection);
        return;
    }
    m_listBuffer.close();
    m_listBuffer.setData(QByteArray());
    m_digestBuffer.close();
    m_digestBuffer.setData(QByteArray());
    m_listBuffer.open(QIODevice::WriteOnly);
    m_digestBuffer.open(QIODevice::WriteOnly);
    // The unique connection keeps a second start() during a running check from having
    // transfersDone() called twice for one signal.
    connect(m_http, &CHttp::done, this, &DeviceVersionCheck::transfersDone, Qt::UniqueConnection);
    m_listId = m_http->get(QLatin1String(listPath), &m_listBuffer);
    m_digestId = m_http->get(QLatin1String(digestPath), &m_digestBuffer);
}

void DeviceVersionCheck::abort()
{
    m_http->cancelled = true;
    m_http->abort();
}

void DeviceVersionCheck::transfersDone()
{
    // Later transfers of the same client (readmes, images) are its users' business.
    disconnect(m_http, &CHttp::done, this, &DeviceVersionCheck::transfersDone);
    // The server has shown it answers (or not); readmes and images only must not stall.
    m_http->setHeaderTimeout(0);
    m_listBuffer.close();
    m_digestBuffer.close();
    const bool listFailed = !m_http->errorString(m_listId).isEmpty();
    // A cancelled check fails even when the list itself arrived; m_error may then be empty.
    if (listFailed || m_http->cancelled) {
        m_error = m_http->errorString(m_listId);
        m_timedOut = m_http->timedOut(m_listId);
        debugLog(1, "<16>DeviceVersionCheck: no list: %s\n", qPrintable(m_error));
        emit checkDone(true);
        return;
    }
    m_list = DeviceVersionList::parse(m_listBuffer.data());
    // Runs after parse(), because addDigests() only fills in images that are already in the list.
    if (m_http->errorString(m_digestId).isEmpty())
        m_list.addDigests(m_digestBuffer.data());
    debugLog(1, "<16>DeviceVersionCheck: %s\n", qPrintable(m_list.versions().join(' ')));
    emit checkDone(false);
}
