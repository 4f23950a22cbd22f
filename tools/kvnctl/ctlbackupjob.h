#pragma once

#include "ctljob.h"

#include "actions/deviceaction.h"

#include <QJsonObject>
#include <QStringList>

#include <memory>

class BackupSession;
class CtlSummaryRequest;

// One device's backup images, through the backup dialog's session: the list, a new backup
// process, deleting images, or downloading one image (the newest when none is named) into
// a directory. Creating and deleting log in first where the device's software needs a
// session, so the device's version is read before.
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
    void summaryDone(bool ok);
    void listDone(bool error);
    void download(const QString &name);
    void downloadDone(const QString &name, const QString &target, bool error,
                      const QString &errorText);
    void actionDone(DeviceAction::Outcome outcome);
    void failRequest();

    Operation m_operation;
    QStringList m_names;
    QString m_directory;
    std::unique_ptr<CtlSummaryRequest> m_summary;
    std::unique_ptr<BackupSession> m_session;
    QJsonObject m_fields;
    bool m_loginRefused = false;
};
