/*
 * Lists, creates, downloads or deletes one device's backup images as a chain of asynchronous
 * requests. start() sends the first one, and each done slot either sends the next or ends the job
 * through succeed() or fail(). Create and delete read the device summary first, because the
 * session needs the software version before they use it. Several stages share listDone(), which
 * tells by m_step what an arriving list is for, while m_fields gathers the result on the way.
 */
#include "ctlbackupjob.h"

#include "ctlinstallfailure.h"
#include "fleet/devicesummaryrequest.h"

#include "actions/backupsession.h"
#include "device/kvnrequest.h"

#include <QFileInfo>
#include <QJsonArray>

#include <utility>

CtlBackupJob::CtlBackupJob(const QString &host, Operation operation, const QStringList &names,
                           const QString &directory, QObject *parent)
    : CtlJob(host, parent), m_operation(operation), m_names(names), m_directory(directory),
      m_summary(std::make_unique<DeviceSummaryRequest>()), m_session(std::make_unique<BackupSession>())
{
    connect(m_summary.get(), &DeviceSummaryRequest::done, this, &CtlBackupJob::summaryDone);
    connect(m_session.get(), &BackupSession::listDone, this, &CtlBackupJob::listDone);
    connect(m_session.get(), &BackupSession::downloadDone, this, &CtlBackupJob::downloadDone);
    connect(m_session.get(), &BackupSession::createDone, this, &CtlBackupJob::createDone);
    // The refusal is noted when the login fails, because the operation's outcome comes with a
    // separate signal; failAction() and deleteDone() then hand the flag to
    // CtlInstallFailure::of().
    connect(m_session.get(), &BackupSession::loginFailed, this, [this] {
        m_loginRefused = m_session->request()->errorCode() == KVNRequest::LoginRefused;
    });
    connect(m_session.get(), &BackupSession::deleteDone, this,
            [this](const QStringList &, DeviceAction::Outcome outcome) { deleteDone(outcome); });
}

// Defined here because the unique_ptr members need the complete DeviceSummaryRequest and
// BackupSession to delete them, and the header only declares both.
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
        // A given name is fetched directly; without one the list comes first and listDone() goes
        // on to downloadNewest().
        if (m_names.isEmpty())
            m_session->requestList();
        else
            download(m_names.first());
        break;
    case Create:
    case Delete:
        // The version decides about the session login.
        m_step = Step::Summary;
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
    if (m_operation == Create) {
        m_step = Step::Other;
        m_session->createBackup();
        return;
    }
    m_step = Step::ListBefore;
    m_session->requestList();
}

void CtlBackupJob::failRequest()
{
    const KVNRequest *request = m_session->request();
    fail(request->errorCode(), request->errorText(), m_fields);
}

void CtlBackupJob::listDone(bool error)
{
    // Taking the step resets it to Other, so one mark serves one list. A delete passes through
    // Summary, ListBefore, Other while the images are being deleted, and ListAfter only if the
    // device refuses.
    const Step step = std::exchange(m_step, Step::Other);
    if (step == Step::ListAfter) {
        // What the device did of a refused delete cannot be told without its list.
        if (error)
            fail(m_deleteCode, m_deleteError, m_fields);
        else
            reportDeleted(m_session->list());
        return;
    }
    // A failed list before a delete ends the job here, so nothing is deleted without a list to
    // compare with.
    if (error) {
        failRequest();
        return;
    }
    if (step == Step::ListBefore) {
        m_before = m_session->list();
        m_session->deleteImages(m_names);
    } else if (m_operation == Download) {
        downloadNewest(m_session->list());
    } else {
        report(m_session->list());
    }
}

void CtlBackupJob::report(const BackupList &list)
{
    QJsonArray images;
    QStringList names;
    for (const BackupImage &image : list.images) {
        // An image without a valid date keeps its "date" key, with an empty string.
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

// The newest image: the latest date, and of one day the last the device lists.
void CtlBackupJob::downloadNewest(const BackupList &list)
{
    const BackupImage *newest = nullptr;
    for (const BackupImage &image : list.images) {
        // Testing for "not earlier" instead of "later" lets a tie move on: with the dates 1 May, 3
        // May and 3 May the pointer goes to the first, the second and then the third image.
        if (newest == nullptr || !(image.date < newest->date))
            newest = &image;
    }
    if (newest == nullptr) {
        fail(1, tr("The device has no backup image"));
        return;
    }
    download(newest->name);
}

void CtlBackupJob::download(const QString &name)
{
    // The name goes in before the download starts, so that failures carry it too.
    m_fields.insert(QStringLiteral("name"), name);
    // Only DownloadStarted leaves the job open, to be ended by downloadDone(); the other results
    // end it at once.
    switch (m_session->download(name, m_directory)) {
    case BackupSession::DownloadStarted:
        return;
    case BackupSession::DirectoryInaccessible:
        fail(1, tr("Cannot create the directory %1").arg(m_directory), m_fields);
        return;
    case BackupSession::FileNotOpened:
        fail(1,
             tr("Cannot write %1: %2").arg(m_session->downloadTarget(), m_session->downloadError()),
             m_fields);
        return;
    case BackupSession::SessionBusy:
    case BackupSession::NoDirectory:
        fail(1, tr("No directory to download into"), m_fields);
        return;
    }
}

void CtlBackupJob::downloadDone(const QString &name, const QString &target, bool error,
                                const QString &errorText)
{
    if (error) {
        // A failed row names no file: nothing was stored.
        const KVNRequest *request = m_session->request();
        // An error while the request itself has none means that the file could not be written.
        // Otherwise the request failed, and a 404 is reworded to name the image that was asked
        // for.
        if (request->errorCode() == KVNRequest::NoError)
            fail(1, tr("Cannot write %1: %2").arg(target, errorText), m_fields);
        else if (request->errorCode() == KVNRequest::BadStatus && request->httpStatus() == 404)
            fail(request->errorCode(), tr("Backup image %1 not found on the device").arg(name),
                 m_fields);
        else
            fail(request->errorCode(), errorText, m_fields);
        return;
    }
    m_fields.insert(QStringLiteral("file"), target);
    m_fields.insert(QStringLiteral("size"), QFileInfo(target).size());
    succeed(m_fields);
}

void CtlBackupJob::createDone(DeviceAction::Outcome outcome)
{
    if (outcome == DeviceAction::Succeeded)
        succeed(m_fields);
    else
        failAction(outcome);
}

void CtlBackupJob::failAction(DeviceAction::Outcome outcome)
{
    const CtlInstallFailure failure =
        CtlInstallFailure::of(outcome, m_session->request(), m_loginRefused);
    fail(failure.code, failure.text, m_fields);
}

void CtlBackupJob::deleteDone(DeviceAction::Outcome outcome)
{
    if (outcome == DeviceAction::Succeeded) {
        // A full success needs no second list: every requested name counts as deleted.
        m_fields.insert(QStringLiteral("deleted"), QJsonArray::fromStringList(m_names));
        m_fields.insert(QStringLiteral("notdeleted"), QJsonArray());
        succeed(m_fields);
        return;
    }
    const CtlInstallFailure failure =
        CtlInstallFailure::of(outcome, m_session->request(), m_loginRefused);
    // Without a login nothing reached the device.
    if (outcome == DeviceAction::NotLoggedIn || outcome == DeviceAction::LoginFailed ||
        failure.code == KVNRequest::LoginRefused) {
        fail(failure.code, failure.text, m_fields);
        return;
    }
    // The device may have deleted some of the images before it refused the others.
    m_deleteCode = failure.code;
    m_deleteError = failure.text;
    // The step is set before the request, so that listDone() does not take the reply for a plain
    // list. If the list cannot be requested, the delete's own error ends the job without the two
    // name lists.
    m_step = Step::ListAfter;
    if (!m_session->requestList())
        fail(m_deleteCode, m_deleteError, m_fields);
}

// A name may be given in either form, so both fields of each image are compared, then the entries
// of the list itself.
bool CtlBackupJob::lists(const BackupList &list, const QString &name)
{
    for (const BackupImage &image : list.images) {
        if (image.name == name || image.entry == name)
            return true;
    }
    return list.entries.contains(name);
}

void CtlBackupJob::reportDeleted(const BackupList &after)
{
    QStringList deleted;
    QStringList notDeleted;
    // Deleted means listed before and gone after. With A, B and C asked for, A and B listed before
    // and only B after, A is deleted while B and C are not: C was not there to begin with. The
    // parenthesis picks the list that << appends to.
    for (const QString &name : std::as_const(m_names))
        (lists(m_before, name) && !lists(after, name) ? deleted : notDeleted) << name;
    m_fields.insert(QStringLiteral("deleted"), QJsonArray::fromStringList(deleted));
    m_fields.insert(QStringLiteral("notdeleted"), QJsonArray::fromStringList(notDeleted));
    // The job fails even if all the names are gone, because the device refused the delete; the
    // fields say what became of each.
    fail(m_deleteCode, m_deleteError, m_fields);
}
