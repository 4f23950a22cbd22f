#include "fleet/fleetrefresh.h"

#include "actions/backupstore.h"
#include "base/debuglog.h"
#include "base/eventlog.h"
#include "device/deviceoperations.h"
#include "device/downloadfile.h"
#include "device/kvnrequest.h"
#include "fleet/fleetdevice.h"
#include "fleet/fleetpreferences.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

FleetRefresh::FleetRefresh(FleetPreferences *preferences, DeviceSource devices, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_devices(std::move(devices))
{
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &FleetRefresh::reload);
}

FleetRefresh::~FleetRefresh()
{
    qDeleteAll(m_running);
}

void FleetRefresh::reload()
{
    debugLog(0, "<3>reload\n");
    // During a cycle the devices keep what they know; the whole fleet is asked again once
    // the cycle has ended, however often that was asked for meanwhile.
    if (cycleRunning()) {
        m_reloadRequested = true;
        return;
    }
    for (FleetDevice *device : m_devices()) {
        device->loaded = false;
        device->ok = false;
    }
    refresh();
}

void FleetRefresh::refresh()
{
    if (cycleRunning()) {
        // Devices marked meanwhile are asked as soon as this cycle has ended.
        m_refreshRequested = true;
        return;
    }
    m_pending.clear();
    for (FleetDevice *device : m_devices()) {
        if (!device->loaded && device->host != QLatin1String("XXX"))
            m_pending.append(device);
    }
    if (!m_pending.isEmpty()) {
        m_refreshTimer.stop();
        debugLog(0, "<3>refresh: %d requests pending\n", int(m_pending.size()));
        emit cycleStarted();
    } else if (m_preferences->autoRefresh && !m_refreshTimer.isActive()) {
        // Nothing to ask now: the automatic refresh goes on all the same.
        startRefreshTimer();
    }
    m_totalRequests = int(m_pending.size());
    m_doneRequests = 0;
    reportProgress();
    m_failedRequests = 0;
    doPendingRequests();
}

void FleetRefresh::reportProgress()
{
    emit progress(tr("%1 of %2 requests done.").arg(m_doneRequests).arg(m_totalRequests),
                  m_doneRequests, m_totalRequests);
}

void FleetRefresh::doPendingRequests()
{
    debugLog(1, "<3>doPendingRequests: %d pending, %d running\n", int(m_pending.size()),
             int(m_running.size()));
    while (!m_pending.isEmpty() && m_running.size() < maximumRunning) {
        FleetDevice *device = m_pending.takeLast();
        auto *request = new KVNRequest(nullptr);
        request->setAskPasswordOnce(true);
        m_running.append(request);
        m_asking.insert(request, device);
        // The request is this object's until it has ended: alive whenever it answers.
        request->whenDone(this,
                          [this, request](bool failed) { refreshRequestDone(request, failed); });
        request->doRequest(device->host, DeviceOperations::uri(DeviceOperations::summary));
        debugLog(0, "<3>request %d for %s\n", request->id(), qPrintable(device->host));
    }
}

void FleetRefresh::refreshRequestDone(KVNRequest *request, bool error)
{
    debugLog(1, "<3>refresh of %s done (%d)\n", qPrintable(request->host()), int(error));
    if (FleetDevice *device = m_asking.take(request))
        finishRefreshRequest(request, device, error);
    else
        debugLog(0, "<3>%s has left the fleet: its answer is dropped\n",
                 qPrintable(request->host()));
    ++m_doneRequests;
    reportProgress();
    requestEnded(request);
}

void FleetRefresh::backupDownloadDone(KVNRequest *request, bool error)
{
    finishBackupDownload(request, error);
    requestEnded(request);
}

void FleetRefresh::requestEnded(KVNRequest *request)
{
    m_running.removeOne(request);
    // Deleted once the request's own signal, which runs this, is over.
    request->deleteLater();

    debugLog(0, "<3>%d requests running, %d pending\n", int(m_running.size()),
             int(m_pending.size()));
    // Whatever ended, refresh request or backup download, frees a place for a pending one.
    if (!m_pending.isEmpty())
        doPendingRequests();
    else if (m_running.isEmpty())
        endCycle();
}

void FleetRefresh::endCycle()
{
    emit cycleEnded();
    if (m_failedRequests > 0)
        EventLog::warning(
            tr("Failed to retrieve information from %1 KVN(s).").arg(m_failedRequests));
    if (m_preferences->autoRefresh) {
        m_refreshTimer.stop();
        startRefreshTimer();
    }
    if (m_reloadRequested) {
        m_reloadRequested = false;
        m_refreshRequested = false;
        reload();
    } else if (m_refreshRequested) {
        m_refreshRequested = false;
        refresh();
    }
}

void FleetRefresh::finishBackupDownload(KVNRequest *request, bool error)
{
    auto *file = request->findChild<DownloadFile *>();
    request->closeOutput(error);
    const QString image = file ? QFileInfo(file->target()).fileName() : QString();
    QString failure = error ? BackupStore::downloadErrorText(request, image) : QString();
    // An image the device lists but no longer has is not asked for again by every refresh;
    // a newer one is.
    if (error && BackupStore::imageGone(request))
        m_missingBackups.insert(request->host(), image);
    // Only a whole image takes its name; a cut-off one never counts as a backup.
    if (!error && file != nullptr && !file->commit())
        failure = tr("Failed to rename %1 to %2: %3")
                      .arg(file->fileName(), file->target(), file->errorString());
    if (!failure.isEmpty())
        EventLog::info(tr("Failed to download the lastest backup image from %1: %2")
                           .arg(request->host(), failure));
    else
        EventLog::info(
            tr("Successfully stored the lastest backup image from %1").arg(request->host()));
}

void FleetRefresh::finishRefreshRequest(KVNRequest *request, FleetDevice *device, bool error)
{
    device->loaded = true;
    const bool wasOk = device->ok;
    const bool wasNotCompatible = device->notCompatible;
    Answer answer;
    answer.state = DeviceState::after(*request, error);
    answer.contacted = request->addressText();
    // The state follows the device's latest answer.
    if (error) {
        device->ok = false;
        device->notCompatible = answer.state == DeviceState::NotCompatible;
        answer.errorText = request->errorText();
        ++m_failedRequests;
    } else {
        device->ok = true;
        device->notCompatible = false;
        answer.parameters = request->parameters();
        if (m_preferences->autoDownload)
            checkBackup(device, answer.parameters.value(QStringLiteral("lastbak")),
                        answer.parameters.value(QStringLiteral("lastbackup")));
    }
    answer.stateChanged = wasOk != device->ok || wasNotCompatible != device->notCompatible;
    emit deviceRefreshed(device, answer);
}

void FleetRefresh::checkBackup(const FleetDevice *device, const QString &lastBak,
                               const QString &lastBackup)
{
    const QString image = BackupStore::plainFileName(lastBackup);
    if (image.isEmpty() || m_missingBackups.value(device->host) == image)
        return;
    const QString &backupDirectory = m_preferences->backupDirectory;
    const QString directory = BackupStore::deviceDirectory(backupDirectory, device->host);
    removeDownloadLeftovers(directory);
    if (QFile::exists(directory + QDir::separator() + image))
        return;
    if (lastBak.isEmpty())
        return;
    const QDate remote = QDate::fromString(lastBak, QStringLiteral("yyyyMMdd"));
    const QDate local = BackupStore::newestLocalBackup(device->host, backupDirectory);
    debugLog(0, "<3>backup of %s: remote %s, local %s\n", qPrintable(device->host),
             qPrintable(remote.toString(Qt::ISODate)), qPrintable(local.toString(Qt::ISODate)));
    if (!local.isValid() || (remote.isValid() && local < remote))
        downloadImage(device->host, lastBackup);
}

void FleetRefresh::downloadImage(const QString &host, const QString &image)
{
    debugLog(0, "<3>downloadImage(%s, %s)\n", qPrintable(host), qPrintable(image));
    const QString &backupDirectory = m_preferences->backupDirectory;
    if (backupDirectory.isEmpty() || host.isEmpty() || image.isEmpty())
        return;
    const QString fileName = BackupStore::plainFileName(image);
    if (fileName.isEmpty())
        return;
    const QString directory = BackupStore::deviceDirectory(backupDirectory, host);
    if (!QDir(directory).exists()) {
        if (!QDir().mkpath(directory)) {
            EventLog::info(tr("Failed to create backup directory %1").arg(directory));
            return;
        }
        EventLog::info(tr("Created backup directory %1").arg(directory));
    }

    removeDownloadLeftovers(directory);

    auto *request = new KVNRequest(nullptr);
    // Every refresh tries again: one question per device and refresh is enough.
    request->setAskPasswordOnce(true);
    m_running.append(request);
    request->whenDone(this, [this, request](bool failed) { backupDownloadDone(request, failed); });
    // The file belongs to the request and goes with it; it takes the image's name only
    // when the whole image has arrived.
    auto *output = new DownloadFile(directory + QDir::separator() + fileName, request);
    request->doDownloadRequest(host, DeviceOperations::backupDownloadUri(image), output);
}

// What a download cut off by a quit or a crash left behind goes the first time this run
// uses the device's directory.
void FleetRefresh::removeDownloadLeftovers(const QString &directory)
{
    if (m_cleanedDirectories.contains(directory))
        return;
    m_cleanedDirectories.insert(directory);
    // No download of this run has started there yet: every temporary file is a leftover.
    if (DownloadFile::removeLeftovers(directory) > 0)
        debugLog(0, "<3>removed interrupted downloads in %s\n", qPrintable(directory));
}

void FleetRefresh::setAutoRefresh(bool on, int seconds, bool viewShown)
{
    m_preferences->autoRefresh = on;
    m_preferences->refreshInterval = seconds;
    debugLog(0, "<3>auto refresh %s, every %d s\n", on ? "on" : "off", seconds);
    if (!on) {
        m_refreshTimer.stop();
        return;
    }
    if (!viewShown) {
        debugLog(0, "<3>auto refresh: the tree is not visible\n");
        return;
    }
    if (!cycleRunning())
        reload();
}

void FleetRefresh::setRefreshEnabled(bool on)
{
    m_refreshSuspended = !on;
    debugLog(0, "<3>refresh %s\n", on ? "enabled" : "suspended");
    if (m_refreshSuspended)
        m_refreshTimer.stop();
    else if (m_preferences->autoRefresh)
        m_refreshTimer.start(m_preferences->refreshInterval * 1000);
}

void FleetRefresh::startRefreshTimer()
{
    if (m_refreshSuspended) {
        debugLog(0, "<3>refresh suspended: no timer\n");
        return;
    }
    debugLog(0, "<3>next refresh in %d s\n", m_preferences->refreshInterval);
    m_refreshTimer.start(m_preferences->refreshInterval * 1000);
}

void FleetRefresh::forget(const QList<FleetDevice *> &devices)
{
    for (FleetDevice *device : devices) {
        m_pending.removeAll(device);
        m_asking.removeIf([device](const auto &asked) { return asked.value() == device; });
    }
}
