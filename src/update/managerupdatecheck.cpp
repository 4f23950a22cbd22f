/*
 * Runs one update check as a chain of asynchronous steps. checkForUpdates() requests the version
 * file; updateCheckDone() parses it and, when it offers something newer, has the release notes
 * requested; getReadmeDone() shows the dialog and passes an accepted download to the installer, to
 * the package tools or to a plain message. Both requests use the same CHttp object and the same
 * buffer, so the second may start only after the first has finished and its bytes were parsed.
 * Cancelling sets a flag on the CHttp object, which the later steps read. A finished chain reports
 * itself through end().
 */
#include "update/managerupdatecheck.h"

#include "base/debuglog.h"
#include "base/eventlog.h"
#include "base/uihooks.h"
#include "base/version.h"
#include "update/chttp.h"
#include "update/cupdatecheckdlg.h"
#include "update/installerstarter.h"
#include "update/installerverifier.h"
#include "update/managerversionfile.h"
#include "update/packagedinstallation.h"
#include "update/packageinstaller.h"
#include "update/updatesite.h"

#include <QCoreApplication>
#include <QFile>
#include <QProgressDialog>

const char *const ManagerUpdateCheck::versionPath = "/download/tools/kvnmanager-version";

namespace {

const char *const dateFormat = "yyyy/MM/dd";

// Case counts, and an empty name gives false: when the version file names no file, a packaged
// installation ends in reportKeptFile().
bool isDebianPackage(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".deb"));
}

} // namespace

ManagerUpdateCheck::ManagerUpdateCheck(QWidget *window) : QObject(window), m_window(window) {}

// Defined here, where CHttp and the dialog types are complete: the header only declares them, and
// unique_ptr needs the full type to delete its object.
ManagerUpdateCheck::~ManagerUpdateCheck() = default;

bool ManagerUpdateCheck::isRunning() const
{
    // The dialog counts too, because no request is pending while the user reads the result or
    // while the package tools run; getReadmeDone() resets it only after those have ended.
    return (m_updateHttp && m_updateHttp->hasPendingRequests()) || m_updateDialog;
}

void ManagerUpdateCheck::checkForUpdates(bool silent)
{
    debugLog(1, "<9>checkForUpdates(%s)\n", silent ? "silent" : "manual");
    m_installerPath.clear();
    m_offeredFile.clear();
    // Asked once for each check, so that the download offered before the dialog opens and the
    // branch taken after it closes rest on the same answer.
    m_packaged = PackagedInstallation::isPackaged();
    // A server setting that is not usable is said, and no other server is asked instead.
    const QString problem = UpdateSite::configurationError();
    if (!problem.isEmpty()) {
        // The log gets the problem in a silent check too, where no box opens.
        EventLog::warning(problem);
        if (!silent)
            UiHooks::warning(m_window, QCoreApplication::applicationName(), problem);
        // After the caller has seen this call return, as a check that ran does.
        QMetaObject::invokeMethod(this, &ManagerUpdateCheck::end, Qt::QueuedConnection);
        return;
    }
    // Replacing the object destroys the previous one with its connections and its cancelled flag,
    // so an earlier cancel cannot end this check.
    m_updateHttp = std::make_unique<CHttp>();
    m_updateHttp->silent = silent;
    m_updateHttp->setHost(UpdateSite::host(), UpdateSite::port());
    m_updateHttp->setProxy(UpdateSite::proxy());
    m_updateHttp->setHeaderTimeout(connectTimeoutMs);
    m_updateHttp->setIdleTimeout(idleTimeoutMs);
    connect(m_updateHttp.get(), &CHttp::done, this, &ManagerUpdateCheck::updateCheckDone);

    // QBuffer::setData() does nothing on an open buffer, so the close must come first, or bytes of
    // an earlier check would stay in front of the parser.
    m_updateBuffer.close();
    m_updateBuffer.setData(QByteArray());
    m_updateBuffer.open(QIODevice::WriteOnly);

    m_updateProgress.reset();
    if (!silent) {
        m_updateProgress = std::make_unique<QProgressDialog>(m_window);
        m_updateProgress->setWindowTitle(QCoreApplication::applicationName());
        m_updateProgress->setLabelText(tr("Checking for updates."));
        // The window is held back for a second, so that a quick answer does not make it flash up.
        m_updateProgress->setMinimumDuration(1000);
        m_updateProgress->setRange(0, 100);
        m_updateProgress->setValue(0);
        connect(m_updateProgress.get(), &QProgressDialog::canceled, this,
                &ManagerUpdateCheck::cancelUpdateCheck);
        connect(m_updateHttp.get(), &CHttp::dataReadProgress, this,
                &ManagerUpdateCheck::updateCheckUpdateProgress);
    }
    m_versionRequestId = m_updateHttp->get(QLatin1String(versionPath), &m_updateBuffer);
}

void ManagerUpdateCheck::updateCheckUpdateProgress(int id, qint64 bytesRead, qint64 totalBytes)
{
    // The id test drops progress of any request other than the one for the version file, the only
    // one this window stands for.
    if (!m_updateHttp || m_updateHttp->cancelled || !m_updateProgress || id != m_versionRequestId)
        return;
    // The dialog counts in int, so both numbers are clamped: 3000000000 bytes become 2147483647,
    // and a negative total becomes 0. With minimum and maximum both 0 the bar shows a busy state
    // instead of a percentage.
    m_updateProgress->setMaximum(int(qBound(qint64(0), totalBytes, qint64(INT_MAX))));
    m_updateProgress->setValue(int(qBound(qint64(0), bytesRead, qint64(INT_MAX))));
}

void ManagerUpdateCheck::cancelUpdateCheck()
{
    if (!m_updateHttp)
        return;
    // The flag goes first: if abort() reports done() at once, updateCheckDone() must already find
    // it, or the cancel would be told to the user as a failed update.
    m_updateHttp->cancelled = true;
    m_updateHttp->abort();
}

void ManagerUpdateCheck::updateCheckDone(bool)
{
    debugLog(1, "<9>updateCheckDone()\n");
    m_updateProgress.reset();
    // getReadmeFile() refills this buffer without closing it, so it depends on the close here.
    m_updateBuffer.close();
    if (!m_updateHttp || m_updateHttp->cancelled) {
        end();
        return;
    }
    const QString error = m_updateHttp->errorString(m_versionRequestId);
    if (!error.isEmpty()) {
        if (!m_updateHttp->silent)
            UiHooks::information(m_window, QCoreApplication::applicationName(),
                                 tr("Update failed.") + QStringLiteral("\n(") + error +
                                     QLatin1Char(')'));
        end();
        return;
    }
    // The version and the file name are empty when the text holds no acceptable ones; the parser
    // reports no error of its own.
    const ManagerVersionFile file = ManagerVersionFile::parse(m_updateBuffer.data());
    m_offeredFile = file.fileName();
    // Made in a silent check as well, since the dialog does the version comparison; with nothing
    // newer it is then dropped without having been shown.
    m_updateDialog = std::make_unique<CUpdateCheckDlg>(m_window);
    m_updateDialog->setVersions(displayVersion(), file.version());
    m_updateDialog->setBuildDate(buildDate());
    if (m_updateDialog->isNewerVersion(file.version(), file.releaseDate(),
                                       QLatin1String(dateFormat))) {
        m_updateDialog->setNewerAvailable(true);
        getReadmeFile(); // the dialog shows once the release notes are in
        return;
    }
    if (!m_updateHttp->silent) {
        m_updateDialog->setNewerAvailable(false);
        // A size hint may be invalid (-1 x -1); expandedTo() keeps the size at 1 x 1 or more.
        m_updateDialog->resize(m_updateDialog->sizeHint().expandedTo(QSize(1, 1)));
        m_updateDialog->exec();
    }
    // Dropped before end(), so that the dialog no longer counts in isRunning() when finished() is
    // heard.
    m_updateDialog.reset();
    end();
}

void ManagerUpdateCheck::getReadmeFile()
{
    m_installerPath.clear();
    if (!m_updateDialog || !m_updateHttp)
        return;
    m_updateHttp->silent = true;
    // Cuts the done and the progress connections of the first request. Otherwise the end of this
    // one would also call updateCheckDone(), which would parse the release notes as a version
    // file.
    m_updateHttp->disconnect(this);
    connect(m_updateHttp.get(), &CHttp::done, this, &ManagerUpdateCheck::getReadmeDone);
    m_updateBuffer.setData(QByteArray());
    m_updateBuffer.open(QIODevice::WriteOnly);
    // parse() lets only digits, dots, letters and one hyphen into the version, so it cannot add a
    // folder to the path: 1.0.30 asks for readme-kvnmanager-1.0.30.html.
    const QString path = QStringLiteral("/download/tools/readme-kvnmanager-%1.html")
                             .arg(m_updateDialog->latestVersion());
    debugLog(1, "<9>GET %s\n", qPrintable(path));
    m_readmeRequestId = m_updateHttp->get(path, &m_updateBuffer);
}

void ManagerUpdateCheck::getReadmeDone(bool)
{
    debugLog(1, "<9>getReadmeDone()\n");
    m_updateBuffer.close();
    if (!m_updateDialog) {
        end();
        return;
    }
    // Only a "200 OK" body reaches the buffer: an error page is never taken for the notes.
    QString text;
    // The notes are optional: when the request failed, the text stays empty and the new version is
    // offered without them.
    if (m_updateHttp && !m_updateHttp->cancelled &&
        m_updateHttp->errorString(m_readmeRequestId).isEmpty())
        text = QString::fromUtf8(m_updateBuffer.data()).trimmed();
    if (!text.isEmpty()) {
        m_updateDialog->setReleaseNotes(text);
    } else {
        m_updateDialog->resize(m_updateDialog->sizeHint().expandedTo(QSize(1, 1)));
    }
    // Must precede exec(), since it sets the file name and the question the dialog works with.
    if (m_packaged)
        offerPackageDownload();
    // exec() runs an event loop of its own, in which the dialog can be dropped; hence the second
    // look at the pointer.
    if (m_updateDialog->exec() == QDialog::Accepted && m_updateDialog) {
        m_installerPath = m_updateDialog->installerPath();
        const QByteArray signature = m_updateDialog->signature();
        if (!m_packaged)
            startInstaller(m_installerPath, signature);
        else if (isDebianPackage(m_offeredFile))
            installPackage(m_installerPath, signature);
        else
            reportKeptFile(m_installerPath);
    }
    m_updateDialog.reset();
    end();
}

void ManagerUpdateCheck::offerPackageDownload()
{
    // Without a named file the ordinary installer is offered, for example kvnmanager-1.0.30.exe.
    // That is no ".deb", so the install question below stays empty.
    const QString name = m_offeredFile.isEmpty()
                             ? ManagerVersionFile::installerName(m_updateDialog->latestVersion())
                             : m_offeredFile;
    m_updateDialog->setDownloadName(name);
    // Only a package is installed from here; anything else is kept for the administrator.
    m_updateDialog->setInstallQuestion(
        isDebianPackage(name)
            ? tr("Install the package %1 now with the system's package tools?").arg(name)
            : QString());
}

QString ManagerUpdateCheck::rejectionOf(const QString &path, const QByteArray &signature) const
{
    // An empty reason is what lets the callers go on, so each refusal has to fill it: the missing
    // file here, the failed check through verify(). A file that fails is removed, so that it is
    // not left behind to be started by hand.
    QString reason;
    if (!QFile::exists(path))
        reason = tr("The installer %1 is missing.").arg(path);
    else if (!InstallerVerifier::verify(path, signature, InstallerVerifier::trustedKeys(), &reason))
        QFile::remove(path);
    return reason;
}

void ManagerUpdateCheck::startInstaller(const QString &path, const QByteArray &signature)
{
    QString reason = rejectionOf(path, signature);
    // The order of the two tests matters: start() is reached only when rejectionOf() found
    // nothing.
    if (reason.isEmpty() && !InstallerStarter::start(path))
        reason = tr("The installer %1 could not be started.").arg(path);
    if (!reason.isEmpty()) {
        reportNotStarted(reason);
        return;
    }
    // getReadmeDone() still drops the dialog and emits finished() after this signal, so a receiver
    // must not delete this object directly from its slot.
    emit installerStarted();
}

void ManagerUpdateCheck::installPackage(const QString &path, const QByteArray &signature)
{
    const QString reason = rejectionOf(path, signature);
    if (!reason.isEmpty()) {
        reportNotStarted(reason);
        return;
    }
    const QString title = QCoreApplication::applicationName();
    const PackageInstaller::Outcome outcome = PackageInstaller::install(path);
    QString text;
    // Whether the tools started is tested first: an outcome that never started keeps the default
    // exit status -1 and would otherwise be told as a crash.
    if (!outcome.started)
        text = tr("The package tools could not be started: %1").arg(outcome.error);
    else if (outcome.exitStatus == 0)
        text =
            tr("The package %1 was installed. Restart %2 to use the new version.").arg(path, title);
    else if (outcome.exitStatus < 0)
        text = tr("The package tools stopped unexpectedly; %1 was not installed.").arg(path);
    else
        text = tr("The package tools could not install %1 (exit status %2).")
                   .arg(path)
                   .arg(outcome.exitStatus);
    UiHooks::information(m_window, title, text);
}

void ManagerUpdateCheck::reportNotStarted(const QString &reason)
{
    UiHooks::information(m_window, QCoreApplication::applicationName(),
                         tr("The installation was not started.") + QLatin1Char('\n') + reason);
}

void ManagerUpdateCheck::reportKeptFile(const QString &path)
{
    const QString title = QCoreApplication::applicationName();
    // Both values go in with one arg() call, so a "%2" inside the path is not taken for the place
    // of the title.
    UiHooks::information(m_window, title,
                         tr("The update was saved as %1. This installation of %2 comes from a "
                            "Debian package and is updated through the system's package "
                            "tools, so nothing was started.")
                             .arg(path, title));
}

void ManagerUpdateCheck::end()
{
    emit finished();
}
