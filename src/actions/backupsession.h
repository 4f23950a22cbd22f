#pragma once

#include "actions/backuplist.h"
#include "actions/deviceaction.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class BackupAction;
class DownloadFile;
class KVNRequest;

// The exchanges about one device's backup images, one at a time over one request object:
// the list, a new backup process, deleting images, downloading one image into a local
// directory. Create and delete log in first where the device's software needs a session,
// by the action framework's rule. It needs no widgets: the backup dialog shows what it
// does, and command-line tools use it without a display.
//
// Every exchange ends in exactly one of the done signals. A download is written under a
// temporary name and takes the image's name only once it is whole: a failed or aborted
// download leaves nothing behind and never harms an older file of that name. A file of
// that name with other content is replaced only when the replace check (if any) agrees.
//
// Create and delete leave their rows in the device history through the action; a download
// leaves its own once it has ended (or was aborted).
class BackupSession : public QObject
{
    Q_OBJECT
public:
    enum Operation { NoOperation, Listing, Creating, Deleting, Downloading };
    Q_ENUM(Operation)
    // Why a download did not start.
    enum DownloadStart {
        DownloadStarted,
        SessionBusy,           // another exchange runs
        NoDirectory,           // no device or no directory given
        DirectoryInaccessible, // the directory is missing and cannot be made
        FileNotOpened,         // the file cannot be written (downloadTarget() names it)
    };
    Q_ENUM(DownloadStart)

    explicit BackupSession(QObject *parent = nullptr);
    ~BackupSession() override;

    // The device's host and software version (which decides about the session login).
    void setDevice(const QString &host, const QString &version);
    QString host() const { return m_host; }
    QString version() const { return m_version; }

    KVNRequest *request() const;
    Operation operation() const { return m_operation; }
    bool isBusy() const { return m_operation != NoOperation; }

    // Each returns false, sending nothing, while another exchange runs or after abort().
    bool requestList();
    bool createBackup();
    bool deleteImages(const QStringList &names);
    DownloadStart download(const QString &name, const QString &directory);

    // The last list that arrived.
    BackupList list() const { return m_list; }
    // The file the running or last download is (or was to be) stored as.
    QString downloadTarget() const { return m_downloadTarget; }
    // Why the last download's file could not be written (FileNotOpened): the system's
    // reason.
    QString downloadError() const { return m_downloadError; }

    // directory + separator + the image name reduced to a plain file name; empty when
    // nothing usable is left of the name ("", "." or "..").
    static QString localPath(const QString &directory, const QString &name);

    // Asked when a whole download would replace a file (the target) whose content differs,
    // which may be another device's image of the same name; false keeps that file, and the
    // download ends failed with keptText(). Without a check such a file is replaced.
    using ReplaceCheck = std::function<bool(const QString &target)>;
    void setReplaceCheck(ReplaceCheck check) { m_replaceCheck = std::move(check); }
    static QString keptText();

public slots:
    // Stops the running exchange for good: nothing of it is reported, a partial download
    // is removed, and the session sends nothing more.
    void abort();

signals:
    void busyChanged(bool busy);
    void listDone(bool error);
    // A session login failed; it is tried again when the device refused the password.
    void loginFailed(const QString &host);
    void createDone(DeviceAction::Outcome outcome);
    // names: those the request named, whatever happened to the list meanwhile.
    void deleteDone(const QStringList &names, DeviceAction::Outcome outcome);
    // target: the file the image was stored as (or was to be); errorText says why not.
    void downloadDone(const QString &name, const QString &target, bool error,
                      const QString &errorText);

private slots:
    void actionDeviceDone(const QString &device, DeviceAction::Outcome outcome);
    void actionFinished();

private:
    void listFinished(bool error);
    void downloadFinished(bool error);
    void recordDownload(const char *outcome, const QString &error) const;
    bool startAction(Operation operation);
    void setOperation(Operation operation);

    QString m_host;
    QString m_version;
    BackupAction *m_action;
    Operation m_operation = NoOperation;
    bool m_aborted = false;
    BackupList m_list;
    QStringList m_deleting;
    DeviceAction::Outcome m_outcome = DeviceAction::Succeeded;
    std::unique_ptr<DownloadFile> m_download;
    QString m_downloadName;
    QString m_downloadTarget;
    QElapsedTimer m_downloadTimer;
    ReplaceCheck m_replaceCheck;
    QString m_downloadError;
};
