/*
 * Leads from a version check to installed images, page by page, with the transfers setting the
 * pace. updateCheckDone() starts the chain: rows for the devices, then their readmes, then next().
 * Leaving the save page sorts the needed versions into m_files, for files kept as they are, and
 * m_downloads, for files to fetch; finished downloads join m_files, and the upload page copies
 * what still passes its check into m_validFiles for startUpload(). Versions are the keys of these
 * maps, and the ticks in the updatable tree are read anew at each step.
 */
#include "update/ckvnupdatewizard.h"

#include "actions/updatedialog.h"
#include "actions/installaction.h"
#include "base/debuglog.h"
#include "base/uihooks.h"
#include "device/downloadfile.h"
#include "ui_kvnupdatewizard.h"
#include "update/chttp.h"
#include "update/deviceversioncheck.h"
#include "update/imagecheck.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

// Columns of the updatable tree and of the upload tree.
enum Column {
    AddressColumn,
    HostColumn,
    CurrentColumn,
    LatestColumn,
    // Both trees share the first three columns. Column 3 is the latest version in the updatable
    // tree but the file name in the upload tree, where the version moves to column 4.
    FileColumn = 3,
    FileVersionColumn
};

const QString okIcon = QStringLiteral(":/tree/ok.png");
const QString errorIcon = QStringLiteral(":/tree/error.png");

void fitColumns(QTreeWidget *tree)
{
    for (int i = 0; i < tree->columnCount(); ++i)
        tree->resizeColumnToContents(i);
}

} // namespace

CKvnUpdateWizard::CKvnUpdateWizard(QWidget *parent, bool silent, Qt::WindowFlags flags)
    : QWizard(parent, flags), m_ui(std::make_unique<Ui::KvnUpdateWizard>()), m_silent(silent),
      m_check(new DeviceVersionCheck(this))
{
    m_ui->setupUi(this);
    setPixmap(QWizard::LogoPixmap, QPixmap(QStringLiteral(":/gui/korvath_logo.png")));
    m_ui->updatablePage->setTree(m_ui->twUpdatable);
    m_ui->savePage->setWidgets(m_ui->leDirectory, m_ui->buBrowse);
    m_ui->lbCheck->setText(tr("Checking for new versions") + QStringLiteral("..."));
    connect(m_ui->twUpdatable, &QTreeWidget::itemSelectionChanged, this,
            &CKvnUpdateWizard::showReadme);
    connect(m_check, &DeviceVersionCheck::checkDone, this, &CKvnUpdateWizard::updateCheckDone);
    setButtons({QWizard::Stretch, QWizard::CancelButton});
}

// Defined here, where Ui::KvnUpdateWizard is complete; the unique_ptr could not delete the type
// that the header merely forward-declares.
CKvnUpdateWizard::~CKvnUpdateWizard() = default;

QStringList CKvnUpdateWizard::availableVersions() const
{
    return m_check->availableVersions();
}

void CKvnUpdateWizard::setButtons(const QList<QWizard::WizardButton> &buttons)
{
    setButtonLayout(buttons);
}

void CKvnUpdateWizard::checkForUpdates()
{
    m_check->start();
}

// Ends the run with a message: the Cancel button, renamed, is all that remains. Outside the upload
// page the text goes to the check page's label.
void CKvnUpdateWizard::closeOnly(const QString &text)
{
    QLabel *label = currentId() == UploadPage ? m_ui->lbUpload : m_ui->lbCheck;
    label->setText(text);
    setButtonText(QWizard::CancelButton, tr("&Close"));
    setButtons({QWizard::Stretch, QWizard::CancelButton});
}

// checkDone() is emitted after a check without error; the error paths end at closeOnly() instead.
// A silent wizard goes no further than the signal.
void CKvnUpdateWizard::updateCheckDone(bool error)
{
    if (error && m_check->siteUnusable()) {
        if (!m_silent)
            UiHooks::warning(this, windowTitle(), m_check->errorString());
        closeOnly(m_check->errorString());
        return;
    }
    if (error) {
        closeOnly(m_check->timedOut() ? tr("Cannot connect to the update server.")
                                      : tr("There are currently no updates available."));
        return;
    }
    emit checkDone();
    if (!m_silent)
        findUpdatableKvns();
}

void CKvnUpdateWizard::findUpdatableKvns()
{
    m_needed.clear();
    m_ui->twUpdatable->clear();
    for (const QStringList &device : std::as_const(m_devices)) {
        const QString latest = m_check->list().latestVersionFor(device.value(2));
        if (latest.isEmpty())
            continue;
        auto *row = new QTreeWidgetItem(
            m_ui->twUpdatable, {device.value(0), device.value(1), device.value(2), latest});
        row->setCheckState(0, Qt::Checked);
        // Two devices due for the same version share one entry, and so one readme and one
        // download.
        if (!m_needed.contains(latest))
            m_needed << latest;
    }
    // getReadmes() must not run with an empty list: without a request CHttp would send no done(),
    // and the wizard would stay on this page.
    if (m_needed.isEmpty()) {
        closeOnly(tr("There are currently no updates available."));
        return;
    }
    fitColumns(m_ui->twUpdatable);
    getReadmes();
}

void CKvnUpdateWizard::getReadmes()
{
    CHttp *http = m_check->client();
    // The client comes from m_check and serves the image downloads too; slots still connected from
    // an earlier stage would run for these requests as well.
    http->disconnect(this);
    connect(http, &CHttp::done, this, &CKvnUpdateWizard::readmesDone);
    m_readmeBuffers.clear();
    m_readmeRequests.clear();
    for (const QString &version : std::as_const(m_needed)) {
        auto buffer = std::make_shared<QBuffer>();
        buffer->open(QIODevice::WriteOnly);
        const int id = http->get(m_check->list().readmePath(version), buffer.get());
        m_readmeRequests.insert(id, version);
        // CHttp holds the buffer through a QPointer, so this map is what keeps it alive until
        // readmesDone().
        m_readmeBuffers.insert(id, buffer);
        debugLog(1, "<16>CKvnUpdateWizard::getReadmes() GET[%s]\n", qPrintable(version));
    }
}

void CKvnUpdateWizard::readmesDone()
{
    CHttp *http = m_check->client();
    for (auto it = m_readmeRequests.cbegin(); it != m_readmeRequests.cend(); ++it) {
        // Only a "200 OK" body reaches the buffer; a missing readme stays empty.
        if (http->errorString(it.key()).isEmpty())
            m_readmes.insert(it.value(),
                             QString::fromUtf8(m_readmeBuffers.value(it.key())->data()).trimmed());
    }
    m_readmeBuffers.clear();
    m_readmeRequests.clear();
    // Comes after the readmes are stored, since the updatable page selects its first row and
    // showReadme() then looks the text up at once.
    next();
}

void CKvnUpdateWizard::showReadme()
{
    const QList<QTreeWidgetItem *> selected = m_ui->twUpdatable->selectedItems();
    // With no row or several rows selected the last text stays; a version without a readme clears
    // the view.
    if (selected.size() == 1)
        m_ui->tbReadme->setHtml(m_readmes.value(selected.first()->text(LatestColumn)));
}

void CKvnUpdateWizard::initializePage(int id)
{
    debugLog(1, "<16>CKvnUpdateWizard::initializePage(%d)\n", id);
    QWizard::initializePage(id);
    switch (id) {
    case UpdatablePage:
        setButtons(
            {QWizard::Stretch, QWizard::CancelButton, QWizard::NextButton, QWizard::FinishButton});
        if (m_ui->twUpdatable->topLevelItemCount() > 0)
            m_ui->twUpdatable->setCurrentItem(m_ui->twUpdatable->topLevelItem(0));
        break;
    case SavePage:
        setButtons({QWizard::Stretch, QWizard::BackButton, QWizard::CancelButton,
                    QWizard::NextButton, QWizard::FinishButton});
        break;
    case DownloadPage:
        // There is no Next button: downloadsDone() leaves this page, or the timer in
        // downloadFiles() when there is nothing to fetch.
        setButtons({QWizard::Stretch, QWizard::CancelButton});
        downloadFiles();
        break;
    case UploadPage:
        fillUploadPage();
        break;
    default:
        break;
    }
}

// Runs when the user goes back from page id, so the buttons set here are those of the page before
// it.
void CKvnUpdateWizard::cleanupPage(int id)
{
    debugLog(1, "<16>CKvnUpdateWizard::cleanupPage(%d)\n", id);
    // QWizard::cleanupPage() would put the page's fields back to their initial values, so it is
    // not called for this page.
    if (id == SavePage) {
        // The directory stays as chosen.
        setButtons(
            {QWizard::Stretch, QWizard::CancelButton, QWizard::NextButton, QWizard::FinishButton});
        return;
    }
    setButtons({QWizard::Stretch, QWizard::BackButton, QWizard::CancelButton, QWizard::NextButton,
                QWizard::FinishButton});
    QWizard::cleanupPage(id);
}

bool CKvnUpdateWizard::validateCurrentPage()
{
    debugLog(1, "<16>CKvnUpdateWizard::validateCurrentPage(%d)\n", currentId());
    if (currentId() != SavePage)
        return QWizard::validateCurrentPage();
    // Done before the download page opens, because its initializePage() starts the transfers at
    // once. A file that cannot be opened is skipped with a warning and does not hold the user
    // here.
    determineDownloadFiles();
    return true;
}

void CKvnUpdateWizard::determineDownloadFiles()
{
    const QString directory = field(QStringLiteral("DirectoryName")).toString();
    // Emptied first, as the user may have come back to choose other rows or another directory.
    m_downloads.clear();
    m_files.clear();
    m_failures.clear();
    for (const QString &version : std::as_const(m_needed)) {
        if (hostsForFile(version).isEmpty())
            continue; // no ticked row gets it
        // The plain last part of a checked server path: it stays in the directory.
        const QString name = m_check->list().image(version).fileName;
        const QString local = QDir(directory).filePath(name);
        // A file there that would not pass its check (an image cut off by an older
        // version, say) is not offered for use: it is fetched again.
        if (QFileInfo::exists(local) && !checkProblem(version, local).isEmpty()) {
            debugLog(1, "<16>removing the unusable %s\n", qPrintable(local));
            QFile::remove(local);
        }
        // A file still here has passed its check. If the user declines to overwrite it, it goes
        // into m_files and is used as it is. With two versions, one kept and one not yet there,
        // m_files and m_downloads get one entry each.
        if (QFileInfo::exists(local) &&
            !UiHooks::question(this, windowTitle(),
                               tr("%1 already exists.\nOverwrite?").arg(name))) {
            m_files.insert(version, local);
            continue;
        }
        auto file = std::make_shared<DownloadFile>(local);
        if (!file->open(QIODevice::WriteOnly)) {
            UiHooks::warning(this, windowTitle(), tr("Saving %1 failed.").arg(local));
            continue;
        }
        m_downloads.insert(version, file);
    }
}

// Matches the latest version shown in the row, so the result is the devices ticked at the moment
// of the call.
QList<QTreeWidgetItem *> CKvnUpdateWizard::tickedRowsFor(const QString &version) const
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < m_ui->twUpdatable->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_ui->twUpdatable->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked && row->text(LatestColumn) == version)
            rows << row;
    }
    return rows;
}

QStringList CKvnUpdateWizard::hostsForFile(const QString &version) const
{
    QStringList hosts;
    for (const QTreeWidgetItem *row : tickedRowsFor(version))
        hosts << row->text(AddressColumn);
    return hosts;
}

void CKvnUpdateWizard::downloadFiles()
{
    if (m_downloads.isEmpty()) {
        // This runs inside initializePage(), while QWizard is still switching pages, so next() has
        // to wait for the event loop.
        QTimer::singleShot(0, this, &QWizard::next);
        return;
    }
    CHttp *http = m_check->client();
    http->disconnect(this);
    connect(http, &CHttp::dataReadProgress, this, &CKvnUpdateWizard::updateProgress);
    connect(http, &CHttp::requestFinished, this, &CKvnUpdateWizard::downloadFinished);
    connect(http, &CHttp::done, this, &CKvnUpdateWizard::downloadsDone);
    m_downloadRequests.clear();
    for (auto it = m_downloads.cbegin(); it != m_downloads.cend(); ++it) {
        // m_downloads keeps the file alive while CHttp writes to the bare pointer.
        const int id = http->get(m_check->list().image(it.key()).path, it.value().get());
        m_downloadRequests.insert(id, it.key());
        debugLog(1, "<16>CKvnUpdateWizard::downloadFiles() GET[%s]\n", qPrintable(it.key()));
    }
}

// One bar serves all the downloads and shows whichever reported last.
void CKvnUpdateWizard::updateProgress(int id, qint64 bytesRead, qint64 totalBytes)
{
    const QString version = m_downloadRequests.value(id);
    if (version.isEmpty())
        return;
    m_ui->lbDownload->setText(tr("Downloading %1").arg(m_check->list().image(version).fileName));
    // Kilobytes, so that large images fit the bar's range.
    m_ui->pbDownload->setMaximum(int(qMax<qint64>(totalBytes, 0) / 1024));
    m_ui->pbDownload->setValue(int(bytesRead / 1024));
}

void CKvnUpdateWizard::downloadFinished(int id, bool error)
{
    // Both entries are taken, so the file object is released when this function returns, whatever
    // the outcome.
    const QString version = m_downloadRequests.take(id);
    const std::shared_ptr<DownloadFile> file = m_downloads.take(version);
    if (!file)
        return;
    const QString name = QFileInfo(file->target()).fileName();
    if (error) {
        m_failures << name + QStringLiteral(": ") + m_check->client()->errorString(id);
        return; // the temporary file goes with the last reference to it
    }
    // Only a whole image that passes its check takes its name; any other is removed, so
    // that the next run fetches it again instead of offering it.
    file->close();
    // The check gets the path the data was written to, not the target name. Closing the file first
    // puts buffered data on disk, where the check can see it.
    const QString problem = checkProblem(version, file->fileName());
    if (!problem.isEmpty()) {
        file->discard();
        m_failures << name + QStringLiteral(": ") + problem;
    } else if (!file->commit()) {
        m_failures << name + QStringLiteral(": ") + file->errorString();
    } else {
        m_files.insert(version, file->target());
    }
}

// The versions now on the ticked devices go into the check as well, so its answer belongs to the
// ticks at the time of the call.
QString CKvnUpdateWizard::checkProblem(const QString &version, const QString &path) const
{
    QStringList versions;
    for (const QTreeWidgetItem *row : tickedRowsFor(version))
        versions << row->text(CurrentColumn);
    return ImageCheck::problem(path, m_check->list().image(version), versions);
}

// CHttp sends done() after the last requestFinished(), so m_files and m_failures are complete by
// now.
void CKvnUpdateWizard::downloadsDone()
{
    next(); // whatever failed: the last page says what
}

void CKvnUpdateWizard::fillUploadPage()
{
    m_ui->twUpload->clear();
    m_validFiles.clear();
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        // Checked again: a kept file may have changed since it was looked at.
        const QString problem = checkProblem(it.key(), it.value());
        if (problem.isEmpty()) {
            m_validFiles.insert(it.key(), it.value());
        } else {
            QFile::remove(it.value());
            m_failures << QFileInfo(it.value()).fileName() + QStringLiteral(": ") + problem;
        }
    }
    for (int i = 0; i < m_ui->twUpdatable->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_ui->twUpdatable->topLevelItem(i);
        const QString version = row->text(LatestColumn);
        if (row->checkState(0) != Qt::Checked || !m_validFiles.contains(version))
            continue;
        // The tree owns the new row. The texts follow the upload tree's columns, with the file
        // name in 3 and the version in 4.
        new QTreeWidgetItem(m_ui->twUpload,
                            {row->text(AddressColumn), row->text(HostColumn),
                             row->text(CurrentColumn),
                             QFileInfo(m_validFiles.value(version)).fileName(), version});
    }
    fitColumns(m_ui->twUpload);
    const QString failures = m_failures.isEmpty()
                                 ? QString()
                                 : QStringLiteral("\n") + tr("Not used:") + QStringLiteral("\n") +
                                       m_failures.join(QLatin1Char('\n'));
    if (m_ui->twUpload->topLevelItemCount() == 0) {
        m_ui->twUpload->hide();
        // Updates were found; what failed is why none can be installed.
        closeOnly((m_failures.isEmpty() ? tr("There are currently no updates available.")
                                        : tr("No update can be installed.")) +
                  failures);
        return;
    }
    m_ui->uploadPage->setSubTitle(tr("Upload the selected software images to your KVNs."));
    m_ui->twUpload->show();
    m_ui->lbUpload->setText(tr("Software directory") + QStringLiteral(": ") +
                            field(QStringLiteral("DirectoryName")).toString() + failures);
    setButtonText(QWizard::CustomButton1, tr("&Start"));
    setOption(QWizard::HaveCustomButton1, true);
    // The page may be filled more than once; without this, one click would start the upload once
    // for each time it was filled.
    disconnect(this, &QWizard::customButtonClicked, this, nullptr);
    connect(this, &QWizard::customButtonClicked, this, &CKvnUpdateWizard::startUpload);
    setButtons({QWizard::Stretch, QWizard::CancelButton, QWizard::CustomButton1});
}

// Installs one image after the other: exec() returns when the dialog has closed, and the devices
// due for the same image share one dialog. Their results arrive through updateIcon() and are
// summed up at the end.
void CKvnUpdateWizard::startUpload()
{
    for (auto it = m_validFiles.cbegin(); it != m_validFiles.cend(); ++it) {
        const QStringList hosts = hostsForFile(it.key());
        if (hosts.isEmpty())
            continue;
        UpdateDialog dialog(this);
        dialog.setUpload(hosts, it.value());
        dialog.installAction()->setHistoryAction(QLatin1String(HistoryEntry::updateWizard));
        // Each device's version decides whether it needs a session login first.
        for (int i = 0; i < m_ui->twUpload->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = m_ui->twUpload->topLevelItem(i);
            dialog.setVersion(row->text(AddressColumn), row->text(CurrentColumn));
        }
        dialog.showResult = false;
        dialog.setAutoClose(true);
        connect(&dialog, &UpdateDialog::installDone, this, &CKvnUpdateWizard::updateIcon);
        dialog.exec();
    }
    QStringList done;
    QStringList failed;
    // The value is true for a failure. A device that reported nothing appears in neither list.
    for (auto it = m_results.cbegin(); it != m_results.cend(); ++it)
        (it.value() ? failed : done) << it.key();
    QString text = m_ui->lbUpload->text();
    if (!done.isEmpty())
        text += QStringLiteral("\n") + tr("Updated: %1").arg(done.join(QStringLiteral(", ")));
    if (!failed.isEmpty())
        text += QStringLiteral("\n") + tr("Failed: %1").arg(failed.join(QStringLiteral(", ")));
    m_ui->lbUpload->setText(text);
    setButtons({QWizard::Stretch, QWizard::FinishButton});
}

// A later report for the same host replaces the earlier one. The host must equal the address text
// of a row for its icon to show, and the first matching row gets it.
void CKvnUpdateWizard::updateIcon(const QString &host, bool error)
{
    m_results.insert(host, error);
    for (int i = 0; i < m_ui->twUpload->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_ui->twUpload->topLevelItem(i);
        if (row->text(AddressColumn) == host) {
            row->setIcon(0, QIcon(error ? errorIcon : okIcon));
            break;
        }
    }
    fitColumns(m_ui->twUpload);
}
