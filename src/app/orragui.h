#pragma once

#include "records/recordsdatabase.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

class DeviceVersionCheck;
class KVNInstaller;
class KVNInfo;
class ManagerUpdateCheck;
class QLabel;
namespace Ui {
class OrraGui;
}

// The program's main window: header pictures, the device tree, the properties pane,
// the event log pane, the menus and the status bar. It keeps its layout in the
// settings store, opens the local database at start-up and starts the actions the
// user chooses on the selected devices.
class OrraGui : public QMainWindow
{
    Q_OBJECT
public:
    explicit OrraGui(QWidget *parent = nullptr);
    ~OrraGui() override;

    QString databaseDirectory() const { return m_databaseDir; }

public slots:
    void quit();

protected slots:
    void toggleView();
    void toggleLog();
    void setStatus(const QString &message, int m, int n);
    void showStatusMessage(const QString &text);
    void openProperties(const QString &host);
    void treeAction(int action);
    void search();
    void addKVNs(QStringList &kvns);
    void swInstall();
    void reboot();
    void reload();
    void loadPackageDone(bool error);

private slots:
    void start();
    void setMenuEnabled(int n, int o);
    void about();
    void help();
    void exportSettings();
    void manageBackups();
    void driverpackage();
    void homepage();
    void startKvnUpdateWizard();
    void manualCheckForUpdates();
    void automaticCheckForUpdates();
    void checkForUpdates(bool silent);
    void checkForNewKvnVersions();
    void showUpdateIcons();

private:
    void readSettings();
    void connectActions();
    // The filter line, the export of the list, and the alerts (orraguifleet.cpp).
    void connectFleetTools();
    void exportDeviceList();
    void showFilterCounts(int shown, int total);
    // New software is on its way to these devices: the alerts expect their new version.
    void noteInstallation(const QStringList &hosts);
    bool isListed(const QString &host) const;
    // Staged installations (orraguirollout.cpp): the one the installation dialog sets up
    // (its id, 0 when none), the window that runs one, and the offer to resume those left
    // unfinished.
    qint64 installInStages(KVNInstaller *installer);
    void openRolloutWindow(qint64 id);
    void offerUnfinishedRollouts();
    void reloadAfterAction(const QStringList &hosts);
    void showOutcome(const QString &action, const QString &outcome);
    void duplicatePackage();

    std::unique_ptr<Ui::OrraGui> m_ui;
    QTimer *m_startTimer;
    QByteArray m_splitterState;
    QByteArray m_splitter2State;
    QString m_databaseDir;
    // The history of actions, beside the database.
    RecordsDatabase m_records{QStringLiteral("kvn-window-records")};
    // Loads the device to duplicate from; it goes with the window's members, before the
    // widgets its progress window and boxes belong to.
    std::unique_ptr<KVNInfo> m_packageLoader;
    QString m_downloadDir;
    bool m_quitting = false;
    QLabel *m_statusNote;      // why a device was not added, and the like
    QLabel *m_filterCount;     // how many rows the filter shows, while it is on
    QTimer *m_statusNoteTimer; // clears it after a few seconds
    // While addKVNs() runs, the tree's status messages are gathered here.
    bool m_holdStatus = false;
    QStringList m_heldStatus;
    // Refreshes the tree a while after an action was carried out (the devices restart).
    QTimer *m_actionReloadTimer;
    // The manager's own update check, and the background check of the device software.
    ManagerUpdateCheck *m_updateCheck;
    QPointer<DeviceVersionCheck> m_checkWizard; // a child, gone once it has reported
};
