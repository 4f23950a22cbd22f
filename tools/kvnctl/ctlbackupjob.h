#pragma once

#include "ctljob.h"

#include "actions/backuplist.h"
#include "actions/deviceaction.h"

#include <QJsonObject>
#include <QStringList>

#include <memory>

class BackupSession;
class DeviceSummaryRequest;

// One device's backup images, through the backup dialog's session: the list, a new backup
// process, deleting images, or downloading one image (the newest when none is named) into
// a directory. Creating and deleting log in first where the device's software needs a
// session, so the device's version is read before.
//
// A delete reads the list before and, when the device refuses any of it, again after, so
// that the result says which of the images are gone ("deleted") and which are not
// ("notdeleted"): a device may delete the names it knows and refuse the others.
class CtlBackupJob : public CtlJob
{
    Q_OBJECT
public:
    enum Operation { List, Create, Download, Delete };

    CtlBackupJob(const QString &host, Operation operation, const QStringList &names,
                 const QString &directory, QObject *parent = nullptr);
    ~CtlBackupJob() override;

    void start() override;

private:
    enum class Step { Summary, ListBefore, ListAfter, Other };

    void summaryDone(bool ok);
    void listDone(bool error);
    void report(const BackupList &list);
    void downloadNewest(const BackupList &list);
    void download(const QString &name);
    void downloadDone(const QString &name, const QString &target, bool error,
                      const QString &errorText);
    void createDone(DeviceAction::Outcome outcome);
    void deleteDone(DeviceAction::Outcome outcome);
    void reportDeleted(const BackupList &after);
    void failRequest();
    void failAction(DeviceAction::Outcome outcome);
    // Whether the list names the image, by its download name or its list entry.
    static bool lists(const BackupList &list, const QString &name);

    Operation m_operation;
    QStringList m_names;
    QString m_directory;
    std::unique_ptr<DeviceSummaryRequest> m_summary;
    std::unique_ptr<BackupSession> m_session;
    QJsonObject m_fields;
    Step m_step = Step::Other;
    BackupList m_before; // the list before a delete
    int m_deleteCode = 0;
    QString m_deleteError;
    bool m_loginRefused = false;
};
