#pragma once

#include "views/kvncolumn.h"

#include <QDate>
#include <QHash>
#include <QHostAddress>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>

class DeviceList;
class EmptyListHint;
class KVN;
class KVNRequest;
class KVNTreeItem;
class QKeyEvent;
class QResizeEvent;
class QSettings;

// The list of managed devices: one row per device with a status icon and up to
// seventeen columns of device values. It keeps the device list, the column layout and
// program-wide preferences in the settings store, reads every device's summary with at
// most five requests at a time, repeats that on a timer, and downloads new backup
// images when asked to.
class KVNTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit KVNTree(QWidget *parent = nullptr);
    ~KVNTree() override;

    virtual void loadSettings();
    virtual void saveSettings();

    static constexpr int numberOfColumns = 18;
    static constexpr int maximumRunning = 5;

    // Devices
    bool addHost(const QString &host, bool ssl, const QString &password,
                 const QByteArray &cipher = QByteArray());
    void setPassword(const QString &host, const QString &password);
    QStringList selectedHosts() const;
    // The selected devices as the actions take them, in selection order: each one's host,
    // and its texts for "ipaddr", "hostname", "swversion" and "fwversion".
    struct SelectedDevices
    {
        QStringList hosts;
        QList<QStringList> table;
        QStringList notCompatible; // the hosts of rows marked not compatible
    };
    SelectedDevices selectedDevices() const;
    // Gives the first row of the host a tool tip (the outcome of an action on it).
    void setRowToolTip(const QString &host, const QString &text);
    // The address column of every row, in row order.
    QStringList listedAddresses() const;
    QStringList itemTexts(const QTreeWidgetItem *row, const QStringList &keys) const;
    void markForReload(const QStringList &hosts);
    // The device software the maker offers: each row takes the versions of its own major
    // number into its update versions and shows the update icon when one is newer.
    void offerUpdates(const QStringList &versions);
    KVNTreeItem *row(int index) const;
    // Shown in place of the rows while there are none.
    EmptyListHint *emptyListHint() const { return m_emptyHint; }

    // Columns
    void applyColumns();
    void storeColumnState();
    QList<KVNColumn> &columns() { return m_columns; }
    bool shortView() const { return m_shortView; }

    // Refresh and backups
    void setAutoRefresh(bool on, int seconds);
    void setRefreshEnabled(bool on);
    void doPendingRequests();
    void downloadImage(const QString &host, const QString &image);
    bool autoRefresh() const { return m_autoRefresh; }
    int refreshInterval() const { return m_refreshInterval; }
    bool refreshSuspended() const { return m_refreshSuspended; }
    int pendingCount() const { return int(m_pending.size()); }
    int runningCount() const { return int(m_running.size()); }
    QTimer *refreshTimer() { return &m_refreshTimer; }

    // Preferences kept with the tree
    QString backupDirectory;
    bool autoDownload = false;
    bool useProxy = false;
    bool useProxyExceptions = false;
    QString proxyAddress;
    int proxyPort = 0;
    QStringList proxyExceptions;
    bool updateCheck = true;

signals:
    void doubleClicked(const QString &host);
    void clicked(const QString &host);
    void menuAction(int action);
    void requestsCompleted();
    void kvnsSelected(int n, int o);
    void setStatus(const QString &msg, int n, int m);
    // A short message for the status line: why a device was not added, and the like.
    void statusMessage(const QString &text);
    // The user asks, from the empty list, for the devices on the network to be found.
    void findRequested();
    // A row's refresh has ended: the device's summary parameters, or its failure.
    void refreshResult(const QString &host, bool error, const QHash<QString, QString> &parameters);

public slots:
    virtual void setKVN(KVN *record);
    void addKVN();
    void preferences();
    void setView(bool shortview);
    void removeSelected();
    void refresh();
    void reload();
    void adjust();
    void editKVN();

protected:
    // The view's own selectionChanged(selected, deselected) stays as it is.
    using QTreeWidget::selectionChanged;
    // Enter on a selected row acts as a double click; a row made current with the
    // keyboard is shown as a click shows it; Shift+F10 opens the context menu.
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

protected slots:
    void contextMenu(const QPoint &pos);
    void clickItem(QTreeWidgetItem *item, int column);
    void doubleClickItem(QTreeWidgetItem *item, int column);
    void requestDone(int id, bool error);

private slots:
    void selectionChanged();
    void test();
    void headerMenu(const QPoint &pos);

private:
    void openContextMenu(const QPoint &globalPos);
    void updateEmptyListHint();
    void createColumns();
    void applyProxy();
    void writeColumnSettings(QSettings &settings);
    void refuseHost(const QString &message);
    bool isListed(const QString &host, const QHostAddress &address) const;
    void noteLoadedRow(const QString &host, const QHostAddress &address);
    void resolveStoredHost(const QString &host);
    void forgetRows(const QList<KVNTreeItem *> &rows);
    void finishRefreshRequest(KVNRequest *request, KVNTreeItem *item, bool error);
    void finishBackupDownload(KVNRequest *request, bool error);
    void endCycle();
    void checkBackup(KVNTreeItem *item, const QString &lastBak, const QString &lastBackup);
    void removeDownloadLeftovers(const QString &directory);
    void startRefreshTimer();
    bool answered() const; // any row's device answered
    void setRowIcon(KVNTreeItem *item, int column, const QString &resource);
    bool cycleRunning() const { return !m_pending.isEmpty() || !m_running.isEmpty(); }

    QHash<QString, int> m_columnMap;
    QList<KVNTreeItem *> m_pending; // a stack: the row pushed last is asked first
    QList<KVNRequest *> m_running;
    QList<KVNColumn> m_columns;
    bool m_shortView = false;
    bool m_autoRefresh = true;
    int m_refreshInterval = 60;
    bool m_refreshSuspended = false;
    int m_totalRequests = 0;
    int m_doneRequests = 0;
    int m_failedRequests = 0;
    bool m_allNotCompatible = false;
    bool m_loadingSettings = false;
    bool m_reloadRequested = false;  // reload() came while a cycle ran: once it ends
    bool m_refreshRequested = false; // the same for refresh()
    bool m_fitColumnsToContents = false; // no stored column layout: fit after the first answers
    bool m_firstAnswerFitted = false;
    // While the stored list is read: the hosts and addresses of the rows so far, so that
    // each stored device is checked for a duplicate without going through every row.
    QSet<QString> m_loadingHosts;
    QSet<QHostAddress> m_loadingAddresses;
    QSet<QString> m_cleanedDirectories;       // device directories rid of interrupted downloads
    QHash<QString, QString> m_missingBackups; // host -> image its device answered 404 for
    // Row icons by resource name, read once: an icon made from a file name reads the file
    // again, which cost more than the device's answer did.
    QHash<QString, QIcon> m_icons;
    EmptyListHint *m_emptyHint;
    QTimer m_refreshTimer;
    DeviceList *m_deviceList;
};
