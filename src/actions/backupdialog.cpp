/*
 * Shows the backup images of one device and lets the user create, delete and download them, with a
 * BackupSession doing each exchange. Buttons and a single-shot timer start an exchange, and the
 * session's signals bring the result back to the matching slot, which reports it and updates the
 * rows. The session handles one exchange at a time, so the refresh, the deletion and the download
 * ask isBusy() first. The list renews itself only as long as each good answer starts the timer
 * again. The device has to be set before the dialog's event loop runs, or the first list is not
 * requested.
 */
#include "actions/backupdialog.h"

#include "actions/backupsession.h"
#include "base/debuglog.h"
#include "base/uihooks.h"
#include "device/kvnrequest.h"
#include "ui_backupdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTimer>

namespace {

// The name is what the user sees and what delete and download send. The entry column is hidden and
// holds the text by which a row is matched with the next list.
enum Column { nameColumn, dateColumn, entryColumn };

// While the list is good it is asked for again every half minute; a refresh that comes
// while another exchange runs is tried again a little later.
constexpr int listIntervalMs = 30000;
constexpr int busyRetryMs = 10000;

} // namespace

BackupDialog::BackupDialog(QWidget *parent, const QString &downloadDirectory, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(std::make_unique<Ui::BackupDialog>()),
      m_session(new BackupSession(this)), m_timer(new QTimer(this)),
      m_downloadDir(downloadDirectory)
{
    m_ui->setupUi(this);
    m_ui->leDest->setText(QDir::toNativeSeparators(m_downloadDir));
    m_ui->twBackups->setColumnHidden(entryColumn, true);
    m_ui->lbActive->setHighlighted(true);
    m_ui->lbActive->hide();
    m_timer->setObjectName(QStringLiteral("refreshTimer"));
    // Single-shot, so that each refresh has to be earned: requestDone() starts the timer again
    // after a good list and leaves it off after a failure.
    m_timer->setSingleShot(true);

    connect(m_ui->buRefresh, &QPushButton::clicked, this, &BackupDialog::doRequest);
    connect(m_ui->twBackups, &QTreeWidget::itemSelectionChanged, this,
            &BackupDialog::checkSelected);
    connect(m_ui->buDelete, &QPushButton::clicked, this, &BackupDialog::deleteButtonClicked);
    connect(m_ui->buDownload, &QPushButton::clicked, this, &BackupDialog::download);
    connect(m_ui->buCreate, &QPushButton::clicked, this, &BackupDialog::createButtonClicked);
    connect(m_ui->buChoose, &QPushButton::clicked, this, &BackupDialog::chooseDest);
    connect(m_ui->buttonBox->button(QDialogButtonBox::Close), &QPushButton::clicked, this,
            &QDialog::accept);
    connect(m_timer, &QTimer::timeout, this, &BackupDialog::doRequest);

    connect(m_session, &BackupSession::listDone, this, &BackupDialog::requestDone);
    connect(m_session, &BackupSession::createDone, this, &BackupDialog::createDone);
    connect(m_session, &BackupSession::deleteDone, this, &BackupDialog::deleteDone);
    connect(m_session, &BackupSession::downloadDone, this, &BackupDialog::downloadDone);
    connect(m_session, &BackupSession::loginFailed, this, &BackupDialog::loginFailed);
    connect(m_session, &BackupSession::busyChanged, this, &BackupDialog::busyChanged);
    // The session gets the user's answer back as a bool. m_host is read when the question is
    // asked, not when the check is installed, so the text names the device set at that time.
    m_session->setReplaceCheck([this](const QString &target) {
        return UiHooks::question(
            this, tr("Download Backup Image"),
            tr("%1 already holds a different file named %2, perhaps the image of another "
               "KVN.\nReplace it with the image from %3?")
                .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath()),
                     QFileInfo(target).fileName(), m_host));
    });

    // The first list goes out as soon as the dialog runs.
    m_timer->start(0);
}

BackupDialog::~BackupDialog() = default;

void BackupDialog::setDevice(const QString &host, const QString &version)
{
    m_host = host;
    m_version = version;
    m_session->setDevice(host, version);
    m_ui->lbInfo->setText(tr("Available Images on %1").arg(host));
    setWindowTitle(tr("%1 Manage Backups").arg(host));
}

QString BackupDialog::downloadDirectory() const
{
    // The condition groups as (no host or no directory): with either one empty the result is
    // empty, even if a directory was chosen.
    return m_host.isEmpty() || m_downloadDir.isEmpty() ? QString() : m_downloadDir;
}

// QDialog's accept() and reject() both end here, so whichever way the dialog is closed, the
// pending refresh and the running exchange are stopped before the base class hides it.
void BackupDialog::done(int result)
{
    m_timer->stop();
    m_session->abort();
    QDialog::done(result);
}

void BackupDialog::busyChanged(bool busy)
{
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void BackupDialog::startTimer(int milliseconds)
{
    m_timer->start(milliseconds);
}

// ---------------------------------------------------------------- the list

void BackupDialog::doRequest()
{
    // Returns without starting the timer, so a dialog without a device stays quiet until the user
    // presses Refresh.
    if (m_host.isEmpty())
        return;
    // A refresh by button, or after a create or delete, replaces the one that was pending;
    // otherwise the list would be asked for twice in short order.
    m_timer->stop();
    if (m_session->isBusy()) {
        startTimer(busyRetryMs);
        return;
    }
    m_session->requestList();
}

void BackupDialog::requestDone(bool error)
{
    if (error) {
        // The refresh stops until the user asks again.
        UiHooks::warning(this, tr("Request Backup Information"),
                         tr("Failed to retrieve the list of backup images from %1: %2")
                             .arg(m_host, m_session->request()->errorText()));
        return;
    }
    showList();
    startTimer(listIntervalMs);
}

// Rows follow the list: a new image gets a row, an image gone from the list loses its
// row, and an empty list is a list like any other.
void BackupDialog::showList()
{
    const BackupList list = m_session->list();
    QTreeWidget *tree = m_ui->twBackups;
    // Takes the entries as a set for quick lookup. An image whose entry is not among them would
    // lose its row below and get a new one at each refresh.
    const QSet<QString> listed(list.entries.cbegin(), list.entries.cend());
    QSet<QString> shown;
    // Runs backwards because taking a row out shifts those behind it. With rows A, B, C and a list
    // of B and D, C goes, B stays, A goes, and D is added afterwards. A kept row is the same item
    // as before, so the user's selection survives the refresh.
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) {
        const QString entry = tree->topLevelItem(i)->text(entryColumn);
        if (listed.contains(entry))
            shown.insert(entry);
        else
            delete tree->takeTopLevelItem(i);
    }
    for (const BackupImage &image : list.images) {
        if (shown.contains(image.entry))
            continue;
        // Also catches an entry that the list names twice: the second one finds itself shown and
        // adds no row.
        shown.insert(image.entry);
        // The tree given as parent owns the new row. The texts have to stand in the order of
        // Column.
        new QTreeWidgetItem(tree, {image.name,
                                   QLocale::system().toString(image.date, QLocale::ShortFormat),
                                   image.entry});
    }
    m_ui->lbActive->setVisible(list.active);
    // A running backup blocks another one. This is also where the button comes back after a
    // successful create, once a list no longer reports an active backup.
    m_ui->buCreate->setEnabled(!list.active);
    // New rows are appended at the end, so the order is restored after each list.
    tree->sortItems(nameColumn, Qt::AscendingOrder);
    tree->resizeColumnToContents(nameColumn);
    tree->resizeColumnToContents(dateColumn);
}

void BackupDialog::checkSelected()
{
    // Deleting works on one or more images, downloading on exactly one; download() relies on this
    // when it takes the first selected name.
    const qsizetype selected = m_ui->twBackups->selectedItems().size();
    m_ui->buDelete->setEnabled(selected >= 1);
    m_ui->buDownload->setEnabled(selected == 1);
}

QStringList BackupDialog::selectedNames() const
{
    QStringList names;
    for (const QTreeWidgetItem *item : m_ui->twBackups->selectedItems())
        names << item->text(nameColumn);
    return names;
}

// ---------------------------------------------------------------- create

void BackupDialog::createButtonClicked()
{
    createBackup();
}

// Where the device needs a session, the login comes first.
void BackupDialog::createBackup()
{
    // The button is disabled only if the session took the request. From then on createDone() or
    // the next list has to enable it again.
    if (m_session->createBackup())
        m_ui->buCreate->setEnabled(false);
}

void BackupDialog::createDone(DeviceAction::Outcome outcome)
{
    // A failed login is reported through loginFailed(), so no second message appears here, and
    // without a started backup there is no reason to fetch the list.
    if (outcome == DeviceAction::LoginFailed || outcome == DeviceAction::NotLoggedIn) {
        m_ui->buCreate->setEnabled(true); // nothing was started
        return;
    }
    if (outcome == DeviceAction::Succeeded) {
        // The button stays disabled on success, since the process is now running on the device;
        // the list decides when it is enabled again.
        UiHooks::information(this, tr("Start Backup Process"), tr("Backup process started"));
    } else {
        m_ui->buCreate->setEnabled(true);
        UiHooks::warning(
            this, tr("Start Backup Process"),
            tr("Failed to start backup process: %1\n").arg(m_session->request()->errorText()));
    }
    // Fetches the list at once instead of waiting up to half a minute, so that a backup that has
    // just started shows as active.
    doRequest();
}

// ---------------------------------------------------------------- delete

void BackupDialog::deleteButtonClicked()
{
    deleteBackup();
}

void BackupDialog::deleteBackup()
{
    if (m_session->isBusy())
        return;
    const QStringList names = selectedNames();
    if (names.isEmpty())
        return;
    const QString question =
        names.size() == 1
            ? tr("Do you really want to delete the backup image %1?").arg(names.first())
            : tr("Do you really want to delete the selected backup images");
    // The refresh waits for the answer, so that the request is free when it comes.
    const int due = m_timer->isActive() ? m_timer->remainingTime() : -1;
    // The question lets events run while it is open, and a timeout then would occupy the session,
    // which would get in the way of the deletion.
    m_timer->stop();
    const bool confirmed = UiHooks::question(this, tr("Delete backup image"), question);
    // The remaining time starts over after the answer: with 12000 ms left, the refresh comes 12 s
    // after the question closes, however long it was open. A timer that was off, marked by -1,
    // stays off.
    if (due >= 0)
        startTimer(due);
    // Deletes the names read before the question, so what goes is what the user was asked about.
    if (confirmed)
        m_session->deleteImages(names);
}

void BackupDialog::deleteDone(const QStringList &names, DeviceAction::Outcome outcome)
{
    // Nothing was deleted and loginFailed() tells the user, so the rows stay as they are.
    if (outcome == DeviceAction::LoginFailed || outcome == DeviceAction::NotLoggedIn)
        return;
    if (outcome != DeviceAction::Succeeded) {
        const QString text = names.size() == 1
                                 ? tr("Failed to delete backup image: %1\n")
                                 : tr("An error occured while deleting backup images: %1\n");
        UiHooks::warning(this, tr("Delete Backup Image"),
                         text.arg(m_session->request()->errorText()));
        // The rows are not touched after a failure; a new list shows which images the device still
        // has.
        doRequest();
        return;
    }
    QTreeWidget *tree = m_ui->twBackups;
    for (const QString &name : names) {
        // Matches the visible name, so several rows with the same name all go. Deleting an item
        // also takes it out of its tree, and an image without a row is only logged.
        const QList<QTreeWidgetItem *> rows = tree->findItems(name, Qt::MatchExactly, nameColumn);
        if (rows.isEmpty())
            debugLog(0, "<11>deleted image %s has no row\n", qPrintable(name));
        qDeleteAll(rows);
    }
    UiHooks::information(this, tr("Delete Backup Image"),
                         names.size() == 1
                             ? tr("Backup image %1 successfully deleted.").arg(names.first())
                             : tr("Backup images successfully deleted."));
}

// ---------------------------------------------------------------- download

void BackupDialog::chooseDest()
{
    const QString start = m_downloadDir.isEmpty() ? QDir::currentPath() : m_downloadDir;
    const QString chosen = UiHooks::existingDirectory(this, tr("Select Download Directory"), start);
    // An empty answer keeps the former directory and its display.
    if (chosen.isEmpty())
        return;
    m_downloadDir = chosen;
    m_directoryChosen = true;
    m_ui->leDest->setText(QDir::toNativeSeparators(chosen));
}

void BackupDialog::download()
{
    if (m_session->isBusy())
        return;
    const QStringList names = selectedNames();
    if (names.isEmpty())
        return;
    const QString name = names.first();
    KVNRequest *request = m_session->request();
    // Created before the transfer starts, so it has to be closed on both ways out: below when the
    // download does not start, and in downloadDone() when it did.
    request->createProgressDialog(tr("Downloading %1 ...").arg(name), tr("Abort"), this);
    const BackupSession::DownloadStart start = m_session->download(name, downloadDirectory());
    if (start == BackupSession::DownloadStarted)
        return;
    request->closeProgressDialog();
    // Only the reasons named here are told to the user; any other result just closes the progress
    // dialog.
    switch (start) {
    case BackupSession::FileNotOpened:
        UiHooks::warning(this, tr("Error"),
                         tr("Failed to open file \"%1\"!").arg(m_session->downloadTarget()));
        break;
    case BackupSession::NoDirectory:
    case BackupSession::DirectoryInaccessible:
        UiHooks::warning(this, tr("Error"),
                         m_downloadDir.isEmpty()
                             ? tr("Please choose a download directory first\n")
                             : tr("Download directory %1 is not accessible")
                                   .arg(QDir::toNativeSeparators(m_downloadDir)));
        break;
    default:
        break;
    }
}

void BackupDialog::downloadDone(const QString &name, const QString &target, bool error,
                                const QString &errorText)
{
    KVNRequest *request = m_session->request();
    request->closeProgressDialog();
    // The user's own "Abort" is no failure to be told about.
    if (error && request->cancelled())
        return;
    // A kept file arrives as an error too and is recognised by its text alone, so this test has to
    // come before the general failure, which would otherwise show it as a warning.
    if (error && errorText == BackupSession::keptText()) {
        UiHooks::information(
            this, tr("Download Backup Image"),
            tr("Backup image %1 was not stored: %2 keeps its own file.")
                .arg(name, QDir::toNativeSeparators(QFileInfo(target).absolutePath())));
        return;
    }
    if (error) {
        UiHooks::warning(this, tr("Download Backup Image"),
                         tr("Failed to download backup image: %1\n").arg(errorText));
        return;
    }
    // The folder comes from the target the session reports, not from m_downloadDir, which may have
    // changed while the transfer ran.
    UiHooks::information(
        this, tr("Download Backup Image"),
        tr("Backup image %1 successfully stored in %2")
            .arg(name, QDir::toNativeSeparators(QFileInfo(target).absolutePath())));
}

// A refused password is asked for again; any other failure ends the step.
void BackupDialog::loginFailed(const QString &host)
{
    UiHooks::warning(this, tr("Manage Backups"), tr("Failed to login on %1.").arg(host));
}
