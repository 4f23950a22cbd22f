#pragma once

#include "fleet/fleetpreferences.h"
#include "fleet/fleetrefresh.h"
#include "views/kvncolumn.h"

#include <QHash>
#include <QHostAddress>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

class DeviceList;
class FleetAlerts;
class TreeFilter;
class EmptyListHint;
class FleetDevice;
class KVN;
class KVNTreeFolder;
class KVNTreeItem;
class QKeyEvent;
class QResizeEvent;
class QSettings;
class QMimeData;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

// The list of managed devices: one row per device with a status icon and up to
// seventeen columns of device values, sortable, with the context menus and the rule of
// which rows can be handled together. The rows are the fleet's devices: the stored list
// (DeviceList) gives and keeps them, the fleet refresh (FleetRefresh) reads their state,
// and the tree shows what they answered. It keeps the column layout and, with the
// preferences of the fleet, the sort in the settings store.
//
// Devices may be sorted into named groups: then each group is a folder at the top of the
// tree, with its devices as its rows, and the devices of no group are in the folder
// "Ungrouped". Without groups the rows are at the top, as they have always been. Rows are
// moved by the context menu or by dragging them onto a folder (kvntreegroups.cpp).
class KVNTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit KVNTree(QWidget *parent = nullptr);
    ~KVNTree() override;

    virtual void loadSettings();
    virtual void saveSettings();

    static constexpr int numberOfColumns = 18;

    // Devices
    bool addHost(const QString &host, bool ssl, const QString &password,
                 const QByteArray &cipher = QByteArray());
    // Many hosts added in one go (a scan's findings, the stored list): in between, addHost()
    // finds duplicates in an index of the rows' hosts and addresses made once, instead of
    // going through every row for each host. Nothing but adding happens in between.
    void beginAddingMany();
    void endAddingMany();
    // Whether a row shows this address.
    bool listsAddress(const QHostAddress &address) const;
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
    // Shows where a staged installation stands on the device: its row in italics, the state
    // in every column's tool tip. An empty text ends it.
    void setRolloutState(const QString &host, const QString &stateText);
    // The address column of every row, in row order.
    QStringList listedAddresses() const;
    QStringList itemTexts(const QTreeWidgetItem *row, const QStringList &keys) const;
    void markForReload(const QStringList &hosts);
    // The device software the maker offers: each row takes the versions of its own major
    // number into its update versions and shows the update icon when one is newer.
    void offerUpdates(const QStringList &versions);
    // The index-th device row, in tree order (folders not counted); null past the end.
    KVNTreeItem *row(int index) const;
    // Every device row, in tree order.
    QList<KVNTreeItem *> deviceRows() const;
    int deviceCount() const;

    // Groups (kvntreegroups.cpp). Each change is stored at once. A name is taken trimmed;
    // an empty one or one in use is refused (false).
    QStringList groupNames() const { return m_groupNames; }
    bool createGroup(const QString &name);
    bool renameGroup(const QString &name, const QString &newName);
    // Its devices stay, in no group; false for an unknown group.
    bool deleteGroup(const QString &name);
    // Moves the rows of these hosts into the group; an empty name takes them out of theirs.
    void moveToGroup(const QStringList &hosts, const QString &group);
    // The group of a device row; empty for none.
    QString groupOfRow(const QTreeWidgetItem *row) const;
    // The folder of a group, or (empty name) of the devices in no group; null for none.
    KVNTreeFolder *folder(const QString &group) const;

    // Which rows are shown (the filter line's text), and what the refresh reports as alerts.
    TreeFilter *filter() const { return m_filter; }
    FleetAlerts *alerts() const { return m_alerts; }

    // Columns
    const QList<KVNColumn> &columns() const { return m_columns; }
    // A column's title before translation.
    static QString columnTitleInEnglish(int number);
    // Writes the rows and columns shown, as CSV or (a name ending in .json) as JSON; false
    // and *error when the file cannot be written (kvntreeexport.cpp).
    bool exportShownRows(const QString &path, QString *error) const;
    void applyColumns();
    void storeColumnState();
    bool shortView() const { return m_shortView; }

    // Refresh and backups (the fleet refresh's)
    void setAutoRefresh(bool on, int seconds);
    void setRefreshEnabled(bool on);
    void doPendingRequests();
    void downloadImage(const QString &host, const QString &image);
    int pendingCount() const { return m_refresh->pendingCount(); }
    int runningCount() const { return m_refresh->runningCount(); }
    QTimer *refreshTimer() { return m_refresh->refreshTimer(); }

    // The preferences kept with the tree, as loaded or last accepted.
    const FleetPreferences &preferenceValues() const { return m_preferences; }
    QString backupDirectory() const { return m_preferences.backupDirectory; }
    // Takes these preferences: the automatic refresh and the proxy take effect at once.
    // saveSettings() stores them.
    void applyPreferences(const FleetPreferences &preferences);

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
    // Rows are dragged by their hosts and dropped onto a folder, or a row of it.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

protected slots:
    void contextMenu(const QPoint &pos);
    void clickItem(QTreeWidgetItem *item, int column);
    void doubleClickItem(QTreeWidgetItem *item, int column);

private slots:
    void selectionChanged();
    // Writes a debug line only; the window's hidden test button stands for it.
    void test();
    void headerMenu(const QPoint &pos);

private:
    void openContextMenu(const QPoint &globalPos, QTreeWidgetItem *at);
    void openFolderMenu(const QPoint &globalPos, KVNTreeFolder *folder);
    // Groups (kvntreegroups.cpp)
    void loadGroups(const QStringList &names);
    KVNTreeFolder *addFolder(const QString &group);
    void enterGroupMode();
    void leaveGroupMode();
    void placeRow(KVNTreeItem *item, const QString &group);
    void scheduleFolderCounts();
    void updateFolderCounts();
    // Asks for a new group's name and makes it; its name, or empty when none was made.
    QString askNewGroup();
    void askRenameGroup(const QString &name);
    void askDeleteGroup(const QString &name);
    KVNTreeFolder *dropTarget(const QPoint &position) const;
    void keepingSelection(const std::function<void()> &change);
    // The icon column, wide enough for a row's indentation in a folder.
    int iconColumnWidth() const;
    void updateEmptyListHint();
    void createColumns();
    void applyProxy();
    void applyAlertSwitches();
    void writeColumnSettings(QSettings &settings);
    void refuseHost(const QString &message);
    bool isListed(const QString &host, const QHostAddress &address) const;
    void indexRow(const QString &host, const QHostAddress &address);
    void resolveStoredHost(const QString &host);
    QList<FleetDevice *> devices() const; // the rows, in row order
    void showAnswer(FleetDevice *device, const FleetRefresh::Answer &answer);
    void cycleEnded();
    bool answered() const; // any row's device answered
    void setRowIcon(KVNTreeItem *item, int column, const QString &resource);

    QHash<QString, int> m_columnMap;
    QList<KVNColumn> m_columns;
    bool m_shortView = false;
    FleetPreferences m_preferences;
    bool m_allNotCompatible = false;
    bool m_loadingSettings = false;
    bool m_fitColumnsToContents = false; // no stored column layout: fit after the first answers
    bool m_firstAnswerFitted = false;
    // While many hosts are added (beginAddingMany()): the hosts and addresses of the rows so
    // far, so that each new one is checked for a duplicate without going through every row.
    int m_addingMany = 0;
    QSet<QString> m_indexedHosts;
    QSet<QHostAddress> m_indexedAddresses;
    QHash<QString, QString> m_loadingGroupOf;  // the stored group of each host, while loading
    QStringList m_groupNames;                  // in the order they were made
    QHash<QString, KVNTreeFolder *> m_folders; // by group; "" for the devices of no group
    QTimer m_folderCounts;                     // counts the folders once a burst of answers is in
    // Row icons by resource name, read once: an icon made from a file name reads the file
    // again, which cost more than the device's answer did.
    QHash<QString, QIcon> m_icons;
    EmptyListHint *m_emptyHint;
    DeviceList *m_deviceList;
    // Without a parent: it goes first, while the rows its requests name are still there.
    std::unique_ptr<FleetRefresh> m_refresh;
    FleetAlerts *m_alerts;
    TreeFilter *m_filter;
};
