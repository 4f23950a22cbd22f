/*
 * Takes an update from the version display to a verified installer on disk. download() asks for a
 * target and queues two transfers on one CHttp: the installer into a DownloadFile, its signature
 * into a memory buffer. httpRequestDone() then checks the transfer and the signature before it
 * commits the file and sets m_installerPath. m_aborted or an empty m_file marks a download that is
 * over, so a late signal changes nothing. setVersions() has to come before download() and
 * isNewerVersion(), because both read the versions back from the labels.
 */
#include "update/cupdatecheckdlg.h"

#include "base/appsettings.h"
#include "base/debuglog.h"
#include "base/uihooks.h"
#include "device/downloadfile.h"
#include "ui_updatecheckdlg.h"
#include "update/chttp.h"
#include "update/installerverifier.h"
#include "update/managerversionfile.h"
#include "update/updatesite.h"

#include <QCoreApplication>
#include <QTextCursor>

namespace {

constexpr int downloadIdleTimeoutMs = 30000;

QString headline(const QString &text)
{
    return QStringLiteral("<b><font color=\"darkred\">") + text + QStringLiteral("</font></b>");
}

} // namespace

CUpdateCheckDlg::CUpdateCheckDlg(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::UpdateCheckDlg>())
{
    m_ui->setupUi(this);
    const QString name = QCoreApplication::applicationName();
    setWindowTitle(name);
    // The default question; setInstallQuestion() replaces it.
    m_installQuestion = tr("Close %1 and start the installation now?").arg(name);
    connect(m_ui->m_updateButton, &QPushButton::clicked, this, &CUpdateCheckDlg::download);
    connect(m_ui->m_cancelButton, &QPushButton::clicked, this, &CUpdateCheckDlg::cancelDownload);
}

// Defined here because the unique_ptr members need Ui::UpdateCheckDlg, CHttp and DownloadFile as
// complete types; the header only declares them.
CUpdateCheckDlg::~CUpdateCheckDlg() = default;

QString CUpdateCheckDlg::downloadDirectory()
{
    return AppSettings::dataDirectory(QStringLiteral("updates"));
}

void CUpdateCheckDlg::setVersions(const QString &installed, const QString &latest)
{
    m_ui->m_installedVers->setText(installed);
    m_ui->m_latestVers->setText(latest);
}

QString CUpdateCheckDlg::latestVersion() const
{
    return m_ui->m_latestVers->text();
}

void CUpdateCheckDlg::setNewerAvailable(bool newer)
{
    m_ui->m_updateInfo->setText(headline(newer ? tr("A new version is available.")
                                               : tr("You already have the latest version.")));
    m_ui->m_updateButton->setEnabled(newer);
}

void CUpdateCheckDlg::setReleaseNotes(const QString &html)
{
    m_ui->m_infoText->setHtml(html);
    m_ui->m_infoText->moveCursor(QTextCursor::Start);
    m_ui->m_infoGroupBox->show();
}

bool CUpdateCheckDlg::isNewerVersion(const QString &latest, const QString &dateText,
                                     const QString &format) const
{
    return ManagerVersionFile::isNewerVersion(m_ui->m_installedVers->text(), latest, dateText,
                                              format, m_buildDate);
}

void CUpdateCheckDlg::download()
{
    debugLog(1, "<15>CUpdateCheckDlg::download()\n");
    const QString version = m_ui->m_latestVers->text();
    // The version goes into the proposed file name and so into the server path, so an unacceptable
    // one stops here, before anything has changed.
    if (!ManagerVersionFile::isAcceptableVersion(version))
        return;
    // Disabled so that a second click cannot replace m_file and m_http while a download runs.
    // Leaving the file dialog without a name enables it again.
    m_ui->m_updateButton->setEnabled(false);
    const QString proposed =
        m_downloadName.isEmpty() ? ManagerVersionFile::installerName(version) : m_downloadName;
    const QString path =
        UiHooks::saveFileName(this, QCoreApplication::applicationName(),
                              downloadDirectory() + QLatin1Char('/') + proposed, QString());
    if (path.isEmpty()) {
        m_ui->m_updateButton->setEnabled(true);
        return;
    }
    debugLog(1, "<15>saving the installer as %s\n", qPrintable(path));
    m_file = std::make_unique<DownloadFile>(path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        UiHooks::information(this, QCoreApplication::applicationName(),
                             tr("Unable to save the file %1: %2").arg(path, m_file->errorString()));
        m_file.reset();
        return;
    }
    // QBuffer::setData() does nothing on an open buffer, so the buffer is closed before a
    // signature from an earlier download is cleared.
    m_signature.close();
    m_signature.setData(QByteArray());
    m_signature.open(QIODevice::WriteOnly);
    m_http = std::make_unique<CHttp>();
    // The same server and proxy as the check itself.
    m_http->setHost(UpdateSite::host(), UpdateSite::port());
    m_http->setProxy(UpdateSite::proxy());
    m_http->setIdleTimeout(downloadIdleTimeoutMs);
    connect(m_http.get(), &CHttp::dataReadProgress, this, &CUpdateCheckDlg::updateProgress);
    connect(m_http.get(), &CHttp::done, this, &CUpdateCheckDlg::httpRequestDone);
    m_aborted = false;
    // The request uses the proposed name, not the one the user picked: with the download name
    // "a.exe" saved as "b.exe", the paths are /download/tools/a.exe and /download/tools/a.exe.sig.
    const QString serverPath = QStringLiteral("/download/tools/") + proposed;
    m_httpGetId = m_http->get(serverPath, m_file.get());
    m_signatureId = m_http->get(serverPath + QStringLiteral(".sig"), &m_signature);
    debugLog(1, "<15>GET %s (%d)\n", qPrintable(serverPath), m_httpGetId);
    m_ui->m_progressLabel->setText(tr("Downloading %1.").arg(proposed));
    m_ui->m_progressFrame->show();
}

void CUpdateCheckDlg::updateProgress(int id, qint64 bytesRead, qint64 totalBytes)
{
    // Both transfers report through this signal. Without the id test the small signature would
    // overwrite the installer's progress.
    if (m_aborted || id != m_httpGetId)
        return;
    // The bar counts in kilobytes, so that installers past 2 GB still fit.
    m_ui->m_progressBar->setMaximum(int(qMax<qint64>(totalBytes, 0) / 1024));
    // For 3221225472 bytes this gives 3145728, which fits an int where the byte count would not.
    m_ui->m_progressBar->setValue(int(bytesRead / 1024));
}

void CUpdateCheckDlg::httpRequestDone(bool)
{
    debugLog(1, "<15>CUpdateCheckDlg::httpRequestDone()\n");
    m_signature.close();
    if (m_aborted || !m_file)
        return;
    // Only the installer's own transfer is checked here. A signature that did not arrive shows up
    // in verify(), which refuses one of the wrong length.
    const QString error = m_http->errorString(m_httpGetId);
    if (!error.isEmpty()) {
        fail(error);
        return;
    }
    // Only an installer that proves to come from the maker counts as downloaded; one that
    // does not goes before the user is asked anything about it.
    m_file->close();
    QString reason;
    // verify() opens the file by name, so it has to be closed by now for the buffered bytes to be
    // on disk.
    if (!InstallerVerifier::verify(m_file->fileName(), m_signature.data(),
                                   InstallerVerifier::trustedKeys(), &reason)) {
        fail(reason);
        return;
    }
    if (!m_file->commit()) {
        fail(m_file->errorString());
        return;
    }
    // Read before the reset, which destroys the object that knows the name.
    m_installerPath = m_file->target();
    m_file.reset();
    m_ui->m_progressLabel->setText(tr("Download completed successfully."));
    if (m_installQuestion.isEmpty() ||
        UiHooks::question(this, QCoreApplication::applicationName(), m_installQuestion))
        accept();
    else
        reject();
}

// The common end of a download that failed. The file goes before the message opens, so nothing
// partial is left while the user reads it, and the empty m_file makes httpRequestDone() return
// early if it is called again.
void CUpdateCheckDlg::fail(const QString &reason)
{
    m_file.reset(); // the partial file goes with it
    UiHooks::information(this, QCoreApplication::applicationName(),
                         tr("Update failed.") + QLatin1Char('\n') + QLatin1Char('(') + reason +
                             QLatin1Char(')'));
    reject();
}

void CUpdateCheckDlg::cancelDownload()
{
    if (m_http) {
        // Set before abort(), so that httpRequestDone() leaves the file alone if the abort makes
        // the client emit done.
        m_aborted = true;
        m_http->cancelled = true;
        m_http->abort();
    }
    // Dropped after abort(), because the client was given a plain pointer to this file to write
    // into.
    m_file.reset();
    reject();
}
