#pragma once

#include "update/deviceversionlist.h"

#include <QBuffer>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <QWizard>
#include <memory>

class DeviceVersionCheck;
class DownloadFile;
class QTreeWidgetItem;
namespace Ui {
class KvnUpdateWizard;
}

// Finds newer software for the devices it is given, lets the user choose which to update,
// downloads the images into a directory (by default a folder of the program's own), checks
// each image, and installs it on its devices through UpdateDialog, logging in first where
// a device's version asks for it. A download takes its name only once it is whole and has
// passed its check; an image that fails is removed, never kept for a later run. Every page moves on
// by itself when its transfers have ended, whatever failed; the last page names what failed and
// why.
//
// Silent: never shown; it only learns the versions the server offers (availableVersions()
// after checkDone()).
class CKvnUpdateWizard : public QWizard
{
    Q_OBJECT
public:
    enum PageId { CheckPage, UpdatablePage, SavePage, DownloadPage, UploadPage };

    CKvnUpdateWizard(QWidget *parent, bool silent, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CKvnUpdateWizard() override;

    // The devices to look at: per device its "ipaddr", "hostname" and "swversion" texts.
    void setDevices(const QList<QStringList> &table) { m_devices = table; }
    QStringList availableVersions() const;

    // What the installations reported: address -> failed.
    QMap<QString, bool> results() const { return m_results; }

public slots:
    void checkForUpdates();

signals:
    void checkDone();

protected:
    void initializePage(int id) override;
    void cleanupPage(int id) override;
    bool validateCurrentPage() override;

private slots:
    void updateCheckDone(bool error);
    void readmesDone();
    void showReadme();
    void updateProgress(int id, qint64 bytesRead, qint64 totalBytes);
    void downloadFinished(int id, bool error);
    void downloadsDone();
    void startUpload();
    void updateIcon(const QString &host, bool error);

private:
    void findUpdatableKvns();
    void getReadmes();
    void determineDownloadFiles();
    void downloadFiles();
    void fillUploadPage();
    // The ticked rows that get this version, and their addresses.
    QList<QTreeWidgetItem *> tickedRowsFor(const QString &version) const;
    QStringList hostsForFile(const QString &version) const;
    // Why the image file of this version may not be installed on its ticked devices; empty
    // when it may.
    QString checkProblem(const QString &version, const QString &path) const;
    void closeOnly(const QString &text);
    void setButtons(const QList<QWizard::WizardButton> &buttons);

    std::unique_ptr<Ui::KvnUpdateWizard> m_ui;
    bool m_silent;
    DeviceVersionCheck *m_check;
    QList<QStringList> m_devices;
    QStringList m_needed;                 // versions some device would get
    QHash<int, QString> m_readmeRequests; // request id -> version
    QHash<int, std::shared_ptr<QBuffer>> m_readmeBuffers;
    QMap<QString, QString> m_readmes; // version -> text
    QHash<int, QString> m_downloadRequests;
    QMap<QString, std::shared_ptr<DownloadFile>> m_downloads; // version -> file
    QMap<QString, QString> m_files;      // version -> local path, downloaded or kept
    QStringList m_failures;              // "file: why", for the last page
    QMap<QString, QString> m_validFiles; // version -> local path that passed its check
    QMap<QString, bool> m_results;
};
