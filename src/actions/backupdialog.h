#pragma once

#include "actions/deviceaction.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class BackupSession;
class QTimer;
namespace Ui {
class BackupDialog;
}

// The backup images of one device: their list, kept current by asking again every half
// minute; starting a backup process on the device; deleting images there; downloading
// one image into a local directory. The device work is a BackupSession's, which runs one
// exchange at a time: create, delete and download are ignored while one runs, and a
// refresh that comes meanwhile is tried again ten seconds later.
//
// Results act on what was sent, not on what is selected when they arrive. Ending the
// dialog stops whatever runs; a download cut off that way leaves nothing behind. A download
// that would replace a different file of the same name (the image of another device,
// perhaps) asks first.
class BackupDialog : public QDialog
{
    Q_OBJECT
public:
    BackupDialog(QWidget *parent, const QString &downloadDirectory,
                 Qt::WindowFlags flags = Qt::WindowFlags());
    ~BackupDialog() override;

    // The device, with its software version as the tree shows it.
    void setDevice(const QString &host, const QString &version);
    // The download directory last used; empty without a device or a directory.
    QString downloadDirectory() const;
    // Whether the user chose the download directory here ("Browse").
    bool directoryChosen() const { return m_directoryChosen; }

    BackupSession *session() const { return m_session; }

public slots:
    void doRequest();
    void createButtonClicked();
    void deleteButtonClicked();
    void createBackup();
    void deleteBackup();
    void download();
    void chooseDest();
    void checkSelected();
    void done(int result) override;

private slots:
    void requestDone(bool error);
    void createDone(DeviceAction::Outcome outcome);
    void deleteDone(const QStringList &names, DeviceAction::Outcome outcome);
    void downloadDone(const QString &name, const QString &target, bool error,
                      const QString &errorText);
    void loginFailed(const QString &host);
    void busyChanged(bool busy);

private:
    void showList();
    void startTimer(int milliseconds);
    QStringList selectedNames() const;

    std::unique_ptr<Ui::BackupDialog> m_ui;
    BackupSession *m_session;
    QTimer *m_timer;
    QString m_host;
    QString m_version;
    QString m_downloadDir;
    bool m_directoryChosen = false;
};
