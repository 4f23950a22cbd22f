#pragma once

#include <QBuffer>
#include <QDate>
#include <QDialog>
#include <memory>

class CHttp;
class DownloadFile;
namespace Ui {
class UpdateCheckDlg;
}

// The result of the manager's update check: the installed and the latest version, the
// release notes, and the download of the installer with its signature. The installer is
// saved under a temporary name and takes its chosen name only when it arrived whole and its
// signature verified (one that does not is removed, and the download has failed); the
// dialog is accepted when the user wants it started now (or, without a question, as soon as
// it verified). Starting it (after a last check) is the caller's job.
class CUpdateCheckDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CUpdateCheckDlg(QWidget *parent = nullptr);
    ~CUpdateCheckDlg() override;

    // The installed version and the latest one the server names.
    void setVersions(const QString &installed, const QString &latest);
    QString latestVersion() const;
    void setBuildDate(const QDate &date) { m_buildDate = date; }
    bool isNewerVersion(const QString &latest, const QString &dateText,
                        const QString &format) const;
    // Says whether a newer version is available; only then can it be downloaded.
    void setNewerAvailable(bool newer);
    // Shows the release notes of the latest version (HTML), from their start.
    void setReleaseNotes(const QString &html);
    // The file to download instead of the installer "kvnmanager-V.exe".
    void setDownloadName(const QString &name) { m_downloadName = name; }
    // What the user is asked once the download verified; empty: nothing is asked.
    void setInstallQuestion(const QString &question) { m_installQuestion = question; }

    // The downloaded installer (empty before a download) and its signature as the server
    // sent it (empty when it sent none).
    QString installerPath() const { return m_installerPath; }
    QByteArray signature() const { return m_signature.data(); }

    // Where the installer is offered to be saved: a folder of the program's own.
    static QString downloadDirectory();

public slots:
    void download();
    void cancelDownload();

private slots:
    void updateProgress(int id, qint64 bytesRead, qint64 totalBytes);
    void httpRequestDone(bool error);

private:
    void fail(const QString &reason);

    std::unique_ptr<Ui::UpdateCheckDlg> m_ui;
    std::unique_ptr<CHttp> m_http;
    std::unique_ptr<DownloadFile> m_file;
    QBuffer m_signature;
    QDate m_buildDate;
    QString m_installerPath;
    QString m_downloadName;
    QString m_installQuestion;
    int m_httpGetId = 0;
    int m_signatureId = 0;
    bool m_aborted = false;
};
