#include "ctlbackupjob.h"

#include "ctlinstallfailure.h"
#include "ctlsummaryrequest.h"

#include "actions/backupsession.h"
#include "device/kvnrequest.h"

#include <QFileInfo>
#include <QJsonArray>

CtlBackupJob::CtlBackupJob(const QString &host, Operation operation, const QStringList &names,
                           const QString &directory, QObject *parent)
    : CtlJob(host, parent), m_operation(operation), m_names(names), m_directory(directory),
      m_summary(std::make_unique<CtlSummaryRequest>()), m_session(std::make_unique<BackupSession>())
{
    connect(m_summary.get(), &CtlSummaryRequest::done, this, &CtlBackupJob::summaryDone);
    connect(m_session.get(), &BackupSession::listDone, this, &CtlBackupJob::listDone);
    connect(m_session.get(), &BackupSession::downloadDone, this, &CtlBackupJob::downloadDone);
    connect(m_session.get(), &BackupSession::createDone, this, &CtlBackupJob::actionDone);
    connect(m_session.get(), &BackupSession::loginFailed, this, [this] {
        m_loginRefused = m_session->request()->errorCode() == KVNRequest::LoginRefused;
    });
    connect(m_session.get(), &BackupSession::deleteDone, this,
            [this](const QStringList &, DeviceAction::Outcome outcome) { actionDone(outcome); });
}

CtlBackupJob::~CtlBackupJob() = default;

void CtlBackupJob::start()
{
    switch (m_operation) {
    case List:
        m_session->setDevice(host(), QString());
        m_session->requestList();
        break;
    case Download:
        m_session->setDevice(host(), QString());
        if (m_names.isEmpty())
            m_session->requestList();
        else
            download(m_names.first());
        break;
    case Create:
    case Delete:
        // The version decides about the session login.
        if (!m_summary->start(host()))
            fail(1, tr("The request could not be sent"));
        break;
    }
}

void CtlBackupJob::summaryDone(bool ok)
{
    if (!ok) {
        fail(m_summary->errorCode(), m_summary->errorText());
        return;
    }
    m_session->setDevice(host(), m_summary->parameter(QStringLiteral("swversion")));
    if (m_operation == Create)
        m_session->createBackup();
    else
        m_session->deleteImages(m_names);
}

void CtlBackupJob::failRequest()
{
    const KVNRequest *request = m_session->request();
    fail(request->errorCode(), request->errorText(), m_fields);
}

void CtlBackupJob::listDone(bool error)
{
    if (error) {
        failRequest();
        return;
    }
    const BackupList list = m_session->list();
    if (m_operation == Download) {
        // The newest image: the latest date, and of one day the last the device lists.
        const BackupImage *newest = nullptr;
        for (const BackupImage &image : list.images) {
            if (newest == nullptr || !(image.date < newest->date))
                newest = &image;
        }
        if (newest == nullptr) {
            fail(1, tr("The device has no backup image"));
            return;
        }
        download(newest->name);
        return;
    }
    QJsonArray images;
    QStringList names;
    for (const BackupImage &image : list.images) {
        images.append(
            QJsonObject{{QStringLiteral("name"), image.name},
                        {QStringLiteral("date"),
                         image.date.isValid() ? image.date.toString(Qt::ISODate) : QString()},
                        {QStringLiteral("entry"), image.entry}});
        names << image.name;
    }
    m_fields.insert(QStringLiteral("images"), images);
    m_fields.insert(QStringLiteral("count"), int(list.images.size()));
    m_fields.insert(QStringLiteral("names"), QJsonArray::fromStringList(names));
    m_fields.insert(QStringLiteral("active"), list.active);
    succeed(m_fields);
}

void CtlBackupJob::download(const QString &name)
{
    m_fields.insert(QStringLiteral("name"), name);
    switch (m_session->download(name, m_directory)) {
    case BackupSession::DownloadStarted:
        return;
    case BackupSession::DirectoryInaccessible:
        fail(1, tr("Cannot create the directory %1").arg(m_directory), m_fields);
        return;
    case BackupSession::FileNotOpened:
        fail(1, tr("Cannot write %1").arg(m_session->downloadTarget()), m_fields);
        return;
    case BackupSession::SessionBusy:
    case BackupSession::NoDirectory:
        fail(1, tr("No directory to download into"), m_fields);
        return;
    }
}

void CtlBackupJob::downloadDone(const QString &, const QString &target, bool error,
                                const QString &errorText)
{
    m_fields.insert(QStringLiteral("file"), target);
    if (error) {
        fail(m_session->request()->errorCode(), errorText, m_fields);
        return;
    }
    m_fields.insert(QStringLiteral("size"), QFileInfo(target).size());
    succeed(m_fields);
}

void CtlBackupJob::actionDone(DeviceAction::Outcome outcome)
{
    if (m_operation == Delete)
        m_fields.insert(QStringLiteral("deleted"), QJsonArray::fromStringList(m_names));
    if (outcome == DeviceAction::Succeeded) {
        succeed(m_fields);
        return;
    }
    m_fields.remove(QStringLiteral("deleted"));
    const CtlInstallFailure failure =
        CtlInstallFailure::of(outcome, m_session->request(), m_loginRefused);
    fail(failure.code, failure.text, m_fields);
}
