/*
 * Runs the list, create, delete and download exchanges over the one request object of the device
 * action, with a single operation value guarding them all. Create and delete go through the action
 * and come back by its deviceDone and finished signals; list and download use the request directly
 * and end in a whenDone callback. Each path sets the operation before sending and clears it before
 * emitting its done signal, so a slot may start the next exchange at once. After abort() no
 * exchange starts again.
 */
#include "actions/backupsession.h"

#include "actions/backupaction.h"
#include "actions/backupstore.h"
#include "base/debuglog.h"
#include "device/deviceoperations.h"
#include "device/downloadfile.h"
#include "device/kvnrequest.h"
#include "records/devicehistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

// Whether two files hold different bytes.
bool differ(const QString &first, const QString &second)
{
    QFile a(first);
    QFile b(second);
    // Unequal sizes settle the question without reading either file.
    if (a.size() != b.size())
        return true;
    // A file that cannot be read counts as different, so that the replace check is asked rather
    // than skipped.
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return true;
    constexpr qint64 blockSize = 1024 * 1024;
    while (!a.atEnd()) {
        if (a.read(blockSize) != b.read(blockSize))
            return true;
    }
    return false;
}

} // namespace

BackupSession::BackupSession(QObject *parent) : QObject(parent), m_action(new BackupAction(this))
{
    connect(m_action, &DeviceAction::loginFailed, this, &BackupSession::loginFailed);
    connect(m_action, &DeviceAction::deviceDone, this, &BackupSession::actionDeviceDone);
    connect(m_action, &DeviceAction::finished, this, &BackupSession::actionFinished);
}

// A download still running is cut off: its temporary file goes with it.
BackupSession::~BackupSession() = default;

void BackupSession::setDevice(const QString &host, const QString &version)
{
    m_host = host;
    m_version = version;
    m_action->setDevices({host});
    m_action->setVersion(host, version);
}

KVNRequest *BackupSession::request() const
{
    return m_action->request();
}

// busyChanged goes out only when idle turns to busy or back, and after m_operation has its new
// value, so isBusy() is already right in the slots.
void BackupSession::setOperation(Operation operation)
{
    const bool wasBusy = isBusy();
    m_operation = operation;
    if (wasBusy != isBusy())
        emit busyChanged(isBusy());
}

bool BackupSession::requestList()
{
    if (isBusy() || m_aborted || m_host.isEmpty())
        return false;
    setOperation(Listing);
    request()->whenDone(this, [this](bool failed) { listFinished(failed); });
    request()->doRequest(m_host, DeviceOperations::uri(DeviceOperations::backupList), QString());
    return true;
}

void BackupSession::listFinished(bool error)
{
    // A failed request leaves the previous list in place.
    if (!error)
        m_list = BackupList::parse(request()->strings());
    setOperation(NoOperation);
    emit listDone(error);
}

bool BackupSession::createBackup()
{
    m_action->setCreate();
    return startAction(Creating);
}

bool BackupSession::deleteImages(const QStringList &names)
{
    if (names.isEmpty())
        return false;
    m_action->setDelete(names);
    if (!startAction(Deleting))
        return false;
    m_deleting = names;
    return true;
}

bool BackupSession::startAction(Operation operation)
{
    if (isBusy() || m_aborted || m_host.isEmpty())
        return false;
    setOperation(operation);
    // Stands as the result until the action reports its device, so a missing report does not pass
    // for success.
    m_outcome = DeviceAction::RequestFailed;
    m_action->setDevices({m_host});
    m_action->start();
    return true;
}

void BackupSession::actionDeviceDone(const QString &, DeviceAction::Outcome outcome)
{
    m_outcome = outcome;
}

// The action ends once it has reported its one device; only then may the request be
// used again.
void BackupSession::actionFinished()
{
    // Read before setOperation() clears it, since it decides which done signal is due. For a
    // delete, std::exchange empties m_deleting before the slots run, so a new delete started there
    // can store its own names.
    const Operation finished = m_operation;
    setOperation(NoOperation);
    if (finished == Creating)
        emit createDone(m_outcome);
    else if (finished == Deleting)
        emit deleteDone(std::exchange(m_deleting, {}), m_outcome);
}

QString BackupSession::localPath(const QString &directory, const QString &name)
{
    const QString fileName = BackupStore::plainFileName(name);
    return fileName.isEmpty() ? QString() : directory + QDir::separator() + fileName;
}

BackupSession::DownloadStart BackupSession::download(const QString &name, const QString &directory)
{
    if (isBusy() || m_aborted)
        return SessionBusy;
    debugLog(4, "<11>download directory: %s\n", qPrintable(directory));
    if (m_host.isEmpty() || directory.isEmpty())
        return NoDirectory;
    if (!QDir(directory).exists()) {
        debugLog(4, "<11>%s does not exist\n", qPrintable(directory));
        if (!QDir().mkpath(directory))
            return DirectoryInaccessible;
    }
    const QString target = localPath(directory, name);
    m_downloadName = name;
    // Without a usable file name the raw one goes into the path, only so that downloadTarget() can
    // name what was refused; no file is opened for it.
    m_downloadTarget = target.isEmpty() ? directory + QDir::separator() + name : target;
    m_downloadError.clear();
    if (target.isEmpty()) {
        m_downloadError = tr("the image's name leaves no file name");
        return FileNotOpened;
    }
    // The session owns the file and the request gets a bare pointer to it, so the file must live
    // until downloadFinished() or abort().
    m_download = std::make_unique<DownloadFile>(target);
    if (!m_download->open(QIODevice::WriteOnly)) {
        m_downloadError = m_download->errorString();
        m_download.reset();
        return FileNotOpened;
    }
    setOperation(Downloading);
    m_downloadTimer.start();
    request()->whenDone(this, [this](bool failed) { downloadFinished(failed); });
    request()->doDownloadRequest(m_host, DeviceOperations::backupDownloadUri(name),
                                 m_download.get());
    return DownloadStarted;
}

void BackupSession::recordDownload(const char *outcome, const QString &error) const
{
    HistoryEntry entry(m_host, QLatin1String(HistoryEntry::backupDownload));
    entry.details = {{QStringLiteral("name"), m_downloadName},
                     {QStringLiteral("file"), m_downloadTarget}};
    entry.outcome = QLatin1String(outcome);
    entry.error = error;
    entry.durationMs = m_downloadTimer.elapsed();
    DeviceHistory::append(entry);
}

QString BackupSession::keptText()
{
    return tr("the file of that name was kept");
}

void BackupSession::downloadFinished(bool error)
{
    bool failed = error;
    QString errorText =
        error ? BackupStore::downloadErrorText(request(), m_downloadName) : QString();
    // Only a download that arrived without error is compared, and only with an existing target;
    // equal bytes replace it without a question.
    if (!error && m_replaceCheck && QFileInfo(m_download->target()).isFile()) {
        // Closed so that buffered bytes are written before differ() opens the file by its name.
        m_download->close();
        if (differ(m_download->target(), m_download->fileName()) &&
            !m_replaceCheck(m_download->target())) {
            failed = true;
            errorText = keptText();
        }
    }
    // A refused replacement takes the same way out as a failed request: the new file is discarded
    // and the target stays as it was.
    if (failed) {
        m_download->discard();
    } else if (!m_download->commit()) {
        failed = true;
        errorText = m_download->errorString();
    }
    m_download.reset();
    setOperation(NoOperation);
    recordDownload(failed ? HistoryEntry::failed : HistoryEntry::ok, errorText);
    emit downloadDone(m_downloadName, m_downloadTarget, failed, errorText);
}

void BackupSession::abort()
{
    if (m_aborted)
        return;
    m_aborted = true;
    // Written while m_operation still tells what ran; a create or delete in hand gets its
    // cancelled row from the action's abort().
    if (m_operation == Downloading)
        recordDownload(HistoryEntry::cancelled, QString());
    // Nothing the request still does reaches the action or this session.
    m_action->abort();
    request()->disconnect(this);
    m_download.reset();
    m_deleting.clear();
    setOperation(NoOperation);
}
