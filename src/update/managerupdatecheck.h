#pragma once

#include <QBuffer>
#include <QObject>

#include <memory>

class CHttp;
class CUpdateCheckDlg;
class QProgressDialog;
class QWidget;

// The manager's own update check, for the main window: asks the maker's web server for
// the version file, shows the result with the release notes, and, when the user has
// downloaded the installer and wants it now, starts it once its signature verified and
// emits installerStarted() (the main window then closes). An installer that is missing or
// fails its check is not started, is deleted, and the user is told; the manager stays.
//
// An installation from the Debian package (PackagedInstallation) is updated through the
// package tools instead: it downloads the file the version file names for it (else the
// installer), and once its signature verified a ".deb" goes to PackageInstaller when the
// user wants it installed now, and the box tells how the tools ended; any other file is
// only kept, and the box says where and that the package tools update this installation.
//
// A silent check shows no progress window and no box unless a newer version exists; it
// gives up when the server sends no answer's head within connectTimeoutMs.
class ManagerUpdateCheck : public QObject
{
    Q_OBJECT
public:
    explicit ManagerUpdateCheck(QWidget *window);
    ~ManagerUpdateCheck() override;

    void checkForUpdates(bool silent);
    bool isRunning() const;

    static constexpr int connectTimeoutMs = 5000;
    static constexpr int idleTimeoutMs = 30000;
    static const char *const versionPath;

signals:
    void installerStarted();
    // The check is over: nothing newer, a failure, or the result dialog has closed.
    void finished();

public slots:
    void cancelUpdateCheck();

private slots:
    void updateCheckUpdateProgress(int id, qint64 bytesRead, qint64 totalBytes);
    void updateCheckDone(bool error);
    void getReadmeDone(bool error);

private:
    void getReadmeFile();
    void offerPackageDownload();
    void startInstaller(const QString &path, const QByteArray &signature);
    void installPackage(const QString &path, const QByteArray &signature);
    void reportKeptFile(const QString &path);
    void reportNotStarted(const QString &reason);
    // Why the downloaded file must not be used (a failed one is deleted); empty when it may.
    QString rejectionOf(const QString &path, const QByteArray &signature) const;
    void end();

    QWidget *m_window;
    std::unique_ptr<CHttp> m_updateHttp;
    QBuffer m_updateBuffer;
    // Both open over the window, as its children; this object, the window's child made
    // before them, deletes them first.
    std::unique_ptr<QProgressDialog> m_updateProgress;
    std::unique_ptr<CUpdateCheckDlg> m_updateDialog;
    int m_versionRequestId = 0;
    int m_readmeRequestId = 0;
    QString m_installerPath;
    // The file the version file names for a packaged installation (empty: none).
    QString m_offeredFile;
    bool m_packaged = false;
};
