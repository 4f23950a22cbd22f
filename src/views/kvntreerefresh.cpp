// The device tree's refresh: every row's device is asked for its summary, at most five
// requests at a time, and the rows show what came back. New backup images are fetched
// into the local backup store on the way.
#include "views/kvntree.h"

#include "app/debuglog.h"
#include "app/eventlog.h"
#include "device/deviceoperations.h"
#include "device/deviceversion.h"
#include "device/downloadfile.h"
#include "device/hostresolver.h"
#include "device/kvnrequest.h"
#include "fleet/devicestate.h"
#include "views/backupstore.h"
#include "views/kvntreeitem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>

namespace {

// A refresh request whose row left the tree while it ran.
char removedRowMarker;

QString statusText(int done, int total)
{
    return KVNTree::tr("%1 of %2 requests done.").arg(done).arg(total);
}

const QString okIcon = QStringLiteral(":/tree/ok.png");
const QString noResponseIcon = QStringLiteral(":/tree/no_response.png");
const QString notCompatibleIcon = QStringLiteral(":/tree/not_compatible.png");
const QString updateIcon = QStringLiteral(":/res/mini_pix_warning.xpm");

} // namespace

void KVNTree::reload()
{
    debugLog(0, "<3>reload\n");
    // During a cycle the rows keep what they know; the whole list is asked again once
    // the cycle has ended, however often that was asked for meanwhile.
    if (cycleRunning()) {
        m_reloadRequested = true;
        return;
    }
    for (int i = 0; i < topLevelItemCount(); ++i) {
        row(i)->loaded = false;
        row(i)->ok = false;
    }
    refresh();
}

void KVNTree::refresh()
{
    if (cycleRunning()) {
        // Rows marked meanwhile are asked as soon as this cycle has ended.
        m_refreshRequested = true;
        return;
    }
    m_pending.clear();
    for (int i = 0; i < topLevelItemCount(); ++i) {
        KVNTreeItem *item = row(i);
        if (!item->loaded && item->host != QLatin1String("XXX"))
            m_pending.append(item);
    }
    if (!m_pending.isEmpty()) {
        m_refreshTimer.stop();
        debugLog(0, "<3>refresh: %d requests pending\n", int(m_pending.size()));
        setCursor(Qt::WaitCursor);
    } else if (m_autoRefresh && !m_refreshTimer.isActive()) {
        // Nothing to ask now: the automatic refresh goes on all the same.
        startRefreshTimer();
    }
    m_totalRequests = int(m_pending.size());
    m_doneRequests = 0;
    emit setStatus(statusText(m_doneRequests, m_totalRequests), m_doneRequests, m_totalRequests);
    m_failedRequests = 0;
    doPendingRequests();
}

void KVNTree::doPendingRequests()
{
    debugLog(1, "<3>doPendingRequests: %d pending, %d running\n", int(m_pending.size()),
             int(m_running.size()));
    while (!m_pending.isEmpty() && m_running.size() < maximumRunning) {
        KVNTreeItem *item = m_pending.takeLast();
        auto *request = new KVNRequest(nullptr);
        request->setAskPasswordOnce(true);
        request->setUserData(item);
        m_running.append(request);
        connect(request, &KVNRequest::done, this, &KVNTree::requestDone);
        request->doRequest(item->host, DeviceOperations::uri(DeviceOperations::summary));
        debugLog(0, "<3>request %d for %s\n", request->id(), qPrintable(item->host));
    }
}

void KVNTree::requestDone(int id, bool error)
{
    debugLog(1, "<3>requestDone(%d, %d)\n", id, int(error));
    KVNRequest *request = nullptr;
    for (KVNRequest *running : std::as_const(m_running)) {
        if (running->id() == id) {
            request = running;
            break;
        }
    }
    if (request == nullptr) {
        debugLog(0, "<3>Request with id %d not found!\n", id);
    } else {
        m_running.removeOne(request);
        void *data = request->userData();
        if (data == nullptr) {
            finishBackupDownload(request, error);
        } else {
            if (data != &removedRowMarker)
                finishRefreshRequest(request, static_cast<KVNTreeItem *>(data), error);
            ++m_doneRequests;
            emit setStatus(statusText(m_doneRequests, m_totalRequests), m_doneRequests,
                           m_totalRequests);
        }
        // Deleted once this emission of its done() is over.
        request->deleteLater();
    }

    debugLog(0, "<3>%d requests running, %d pending\n", int(m_running.size()),
             int(m_pending.size()));
    // Whatever ended, refresh request or backup download, frees a place for a pending row.
    if (!m_pending.isEmpty())
        doPendingRequests();
    else if (m_running.isEmpty())
        endCycle();
}

void KVNTree::endCycle()
{
    unsetCursor();
    if (m_fitColumnsToContents && answered()) {
        m_fitColumnsToContents = false;
        adjust();
    }
    emit requestsCompleted();
    if (m_failedRequests > 0)
        EventLog::warning(
            tr("Failed to retrieve information from %1 KVN(s).").arg(m_failedRequests));
    if (m_autoRefresh) {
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

bool KVNTree::answered() const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (row(i)->ok)
            return true;
    }
    return false;
}

void KVNTree::finishBackupDownload(KVNRequest *request, bool error)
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

void KVNTree::finishRefreshRequest(KVNRequest *request, KVNTreeItem *item, bool error)
{
    item->loaded = true;
    // The address the request went to, until the device reports its own.
    const QString contacted = HostResolver::addressText(request->address());
    if (!request->address().isNull())
        item->setText(1, contacted);
    const bool wasOk = item->ok;
    const bool wasNotCompatible = item->notCompatible;
    // State, icon and menus follow the device's latest answer.
    if (error) {
        for (int column = 2; column < numberOfColumns; ++column)
            item->setText(column, QString());
        const int shownSecond = header()->logicalIndex(2);
        if (shownSecond >= 2) {
            item->setText(shownSecond, request->errorText());
            item->setErrorText(shownSecond, request->errorText());
        }
        item->ok = false;
        item->notCompatible =
            DeviceState::after(*request, error) == DeviceState::NotCompatible;
        setRowIcon(item, 0, item->notCompatible ? notCompatibleIcon : noResponseIcon);
        ++m_failedRequests;
    } else {
        item->ok = true;
        item->notCompatible = false;
        item->setErrorText(-1, QString());
        const QHash<QString, QString> &parameters = request->parameters();
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
            const int column = m_columnMap.value(it.key(), -1);
            if (column >= 0)
                item->setText(column, it.value());
        }
        setRowIcon(item, 0, okIcon);
        // A device behind a forwarding address reports another address than the one it is
        // reached at: two such rows would look alike.
        item->setToolTip(1, !contacted.isEmpty() && item->text(1) != contacted
                                ? tr("Reached at %1").arg(contacted)
                                : QString());
        // Without a stored layout the first answer shows what a row holds: the columns fit
        // it at once, and everything read once the first refresh has ended.
        if (m_fitColumnsToContents && !m_firstAnswerFitted) {
            m_firstAnswerFitted = true;
            adjust();
        }
        if (autoDownload)
            checkBackup(item, parameters.value(QStringLiteral("lastbak")),
                        parameters.value(QStringLiteral("lastbackup")));
    }

    bool updateKnown = false;
    for (const QString &version : std::as_const(item->updateVersions))
        updateKnown = updateKnown || isNewerDeviceVersion(item->text(3), version, true);
    setRowIcon(item, 3, updateKnown ? updateIcon : QString());

    // What the selection allows (menus, devices handled together) follows the new state.
    if (item->isSelected() && (wasOk != item->ok || wasNotCompatible != item->notCompatible))
        selectionChanged();
    emit refreshResult(item->host, error,
                       error ? QHash<QString, QString>() : request->parameters());
}

// An empty resource name removes the icon. A row is only touched when its icon changes: a
// cell set again is painted again, even with the same icon.
void KVNTree::setRowIcon(KVNTreeItem *item, int column, const QString &resource)
{
    QIcon icon;
    if (!resource.isEmpty()) {
        auto cached = m_icons.find(resource);
        if (cached == m_icons.end())
            cached = m_icons.insert(resource, QIcon(resource));
        icon = *cached;
    }
    if (item->icon(column).cacheKey() != icon.cacheKey())
        item->setIcon(column, icon);
}

void KVNTree::checkBackup(KVNTreeItem *item, const QString &lastBak, const QString &lastBackup)
{
    const QString image = BackupStore::plainFileName(lastBackup);
    if (image.isEmpty() || m_missingBackups.value(item->host) == image)
        return;
    const QString directory = BackupStore::deviceDirectory(backupDirectory, item->host);
    removeDownloadLeftovers(directory);
    if (QFile::exists(directory + QDir::separator() + image))
        return;
    if (lastBak.isEmpty())
        return;
    const QDate remote = QDate::fromString(lastBak, QStringLiteral("yyyyMMdd"));
    const QDate local = BackupStore::newestLocalBackup(item->host, backupDirectory);
    debugLog(0, "<3>backup of %s: remote %s, local %s\n", qPrintable(item->host),
             qPrintable(remote.toString(Qt::ISODate)), qPrintable(local.toString(Qt::ISODate)));
    if (!local.isValid() || (remote.isValid() && local < remote))
        downloadImage(item->host, lastBackup);
}

void KVNTree::downloadImage(const QString &host, const QString &image)
{
    debugLog(0, "<3>downloadImage(%s, %s)\n", qPrintable(host), qPrintable(image));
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
    connect(request, &KVNRequest::done, this, &KVNTree::requestDone, Qt::UniqueConnection);
    // The file belongs to the request and goes with it; it takes the image's name only
    // when the whole image has arrived.
    auto *output = new DownloadFile(directory + QDir::separator() + fileName, request);
    request->doDownloadRequest(host, DeviceOperations::backupDownloadUri(image), output);
}

// What a download cut off by a quit or a crash left behind goes the first time this run
// uses the device's directory.
void KVNTree::removeDownloadLeftovers(const QString &directory)
{
    if (m_cleanedDirectories.contains(directory))
        return;
    m_cleanedDirectories.insert(directory);
    // No download of this run has started there yet: every temporary file is a leftover.
    if (DownloadFile::removeLeftovers(directory) > 0)
        debugLog(0, "<3>removed interrupted downloads in %s\n", qPrintable(directory));
}

void KVNTree::setAutoRefresh(bool on, int seconds)
{
    m_autoRefresh = on;
    m_refreshInterval = seconds;
    debugLog(0, "<3>auto refresh %s, every %d s\n", on ? "on" : "off", seconds);
    if (!on) {
        m_refreshTimer.stop();
        return;
    }
    if (!isVisible()) {
        debugLog(0, "<3>auto refresh: the tree is not visible\n");
        return;
    }
    if (m_running.isEmpty() && m_pending.isEmpty())
        reload();
}

void KVNTree::setRefreshEnabled(bool on)
{
    m_refreshSuspended = !on;
    debugLog(0, "<3>refresh %s\n", on ? "enabled" : "suspended");
    if (m_refreshSuspended)
        m_refreshTimer.stop();
    else if (m_autoRefresh)
        m_refreshTimer.start(m_refreshInterval * 1000);
}

void KVNTree::startRefreshTimer()
{
    if (m_refreshSuspended) {
        debugLog(0, "<3>refresh suspended: no timer\n");
        return;
    }
    debugLog(0, "<3>next refresh in %d s\n", m_refreshInterval);
    m_refreshTimer.start(m_refreshInterval * 1000);
}

void KVNTree::forgetRows(const QList<KVNTreeItem *> &rows)
{
    for (KVNTreeItem *item : rows) {
        m_pending.removeAll(item);
        for (KVNRequest *request : std::as_const(m_running)) {
            if (request->userData() == item)
                request->setUserData(&removedRowMarker);
        }
    }
}
