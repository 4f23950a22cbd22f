/*
 * Holds the device rows of the main list, adds, removes and selects them, and turns clicks, keys
 * and menus into signals. Rows lie at the top level or, once there are groups, inside folder rows;
 * deviceRows() flattens both layouts and is the usual way to walk them. A device enters through
 * addHost(), which refuses duplicates, and leaves through removeSelected(), which tells the
 * refresh before deleting it. The refresh object gets its devices from the tree and reports back
 * by signals. Code that casts selected items to device rows relies on folders staying out of the
 * selection.
 */
#include "views/kvntree.h"

#include "base/appsettings.h"
#include "base/debuglog.h"
#include "base/eventlog.h"
#include "device/hostresolver.h"
#include "device/kvn.h"
#include "device/kvnrequest.h"
#include "device/requestcontext.h"
#include "fleet/devicelist.h"
#include "fleet/fleetalerts.h"
#include "fleet/fleetdevice.h"
#include "views/emptylisthint.h"
#include "views/kvntreefolder.h"
#include "views/kvntreeitem.h"
#include "views/kvntreemenu.h"
#include "views/passworddialog.h"
#include "views/treefilter.h"

#include <QCursor>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>

namespace {

const QString noResponseIcon = QStringLiteral(":/tree/no_response.png");

// The address a row stands for, as its address column shows it; null for none.
QHostAddress rowAddress(const QTreeWidgetItem *item)
{
    // Column 1 is the address column; a row whose name is not resolved yet has no text there.
    return HostResolver::parseDotted(item->text(1));
}

} // namespace

// m_refresh gets a pointer to the tree's own preferences and a function that lists its devices,
// and m_alerts takes m_refresh, which therefore has to exist first.
KVNTree::KVNTree(QWidget *parent)
    : QTreeWidget(parent), m_emptyHint(new EmptyListHint(viewport())),
      m_deviceList(new DeviceList(this)),
      m_refresh(std::make_unique<FleetRefresh>(&m_preferences, [this] { return devices(); })),
      m_alerts(new FleetAlerts(m_refresh.get(), this)), m_filter(new TreeFilter(this))
{
    m_emptyHint->setObjectName(QStringLiteral("emptyListHint"));
    connect(m_emptyHint, &EmptyListHint::findRequested, this, &KVNTree::findRequested);
    connect(m_emptyHint, &EmptyListHint::addRequested, this, &KVNTree::addKVN);
    // The hint follows the model's signals, so code that adds or takes rows need not think of it.
    connect(model(), &QAbstractItemModel::rowsInserted, this, &KVNTree::updateEmptyListHint);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &KVNTree::updateEmptyListHint);
    connect(model(), &QAbstractItemModel::modelReset, this, &KVNTree::updateEmptyListHint);
    // An empty list sends no signal at the start, so the first state is set by hand.
    updateEmptyListHint();
    connect(m_refresh.get(), &FleetRefresh::cycleStarted, this,
            [this] { setCursor(Qt::WaitCursor); });
    connect(m_refresh.get(), &FleetRefresh::progress, this, &KVNTree::setStatus);
    connect(m_refresh.get(), &FleetRefresh::deviceRefreshed, this, &KVNTree::showAnswer);
    connect(m_refresh.get(), &FleetRefresh::cycleEnded, this, &KVNTree::cycleEnded);
    // Every row has the same height: the view need not measure each one.
    setUniformRowHeights(true);
    // The view base class has a selectionChanged() with two parameters; qOverload<>() picks the
    // one without.
    connect(this, &QTreeWidget::itemSelectionChanged, this,
            qOverload<>(&KVNTree::selectionChanged));
    // Single shot, so that many row changes in quick succession can share one recount of the
    // folders.
    m_folderCounts.setSingleShot(true);
    connect(&m_folderCounts, &QTimer::timeout, this, &KVNTree::updateFolderCounts);
    // Actions take the rows in sight: a folder closed takes its rows out of the selection.
    connect(this, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *folder) {
        for (int i = 0; i < folder->childCount(); ++i)
            folder->child(i)->setSelected(false);
    });
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
}

KVNTree::~KVNTree()
{
    // The view clears its model after this part of the tree has gone: neither the tree nor
    // its filter may hear of it.
    disconnect(model(), nullptr, this, nullptr);
    // Deleted by hand, before QObject would delete it with the other children; this also takes it
    // off the child list, so it is not deleted twice.
    delete m_filter;
    // The refresh has to end while the device rows it works with still exist; the base class
    // deletes them later.
    m_refresh.reset();
}

KVNTreeItem *KVNTree::row(int index) const
{
    // Without folders the index is simply the top-level one. With folders it counts through the
    // flattened list, which is built anew for each call, so loops do better with deviceRows(). An
    // index out of range gives null in both cases.
    if (m_folders.isEmpty())
        return static_cast<KVNTreeItem *>(topLevelItem(index));
    return deviceRows().value(index);
}

QList<KVNTreeItem *> KVNTree::deviceRows() const
{
    QList<KVNTreeItem *> rows;
    rows.reserve(deviceCount());
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = topLevelItem(i);
        // The folder itself is no device; its children are. Rows in closed folders and hidden rows
        // are included.
        if (KVNTreeFolder::of(item) == nullptr) {
            rows.append(static_cast<KVNTreeItem *>(item));
            continue;
        }
        for (int j = 0; j < item->childCount(); ++j)
            rows.append(static_cast<KVNTreeItem *>(item->child(j)));
    }
    return rows;
}

int KVNTree::deviceCount() const
{
    if (m_folders.isEmpty())
        return topLevelItemCount();
    // Relies on the devices lying inside folders as soon as there is one; a device row beside the
    // folders would not be counted.
    int count = 0;
    for (const KVNTreeFolder *folder : m_folders)
        count += folder->childCount();
    return count;
}

// ---------------------------------------------------------------- settings

void KVNTree::loadSettings()
{
    // The columns must exist first: the stored layout below is written over their defaults, and
    // rows fill them.
    createColumns();
    const QList<DeviceList::Entry> stored = m_deviceList->load();
    const DeviceList::Groups storedGroups = m_deviceList->loadGroups();
    ScopedSettings settings;
    settings.beginGroup(QStringLiteral("KVNTree"));

    const bool columnsStored = settings.contains(QStringLiteral("Magic")) &&
                               settings.value(QStringLiteral("Magic")).toInt() == 3;
    // Without a stored layout the columns start from what the first answers hold.
    m_fitColumnsToContents = !columnsStored;
    if (columnsStored) {
        const int size = settings.beginReadArray(QStringLiteral("columns"));
        // The smaller count bounds the index. A layout stored with more columns is cut off, and
        // one with fewer leaves the remaining columns at their defaults, as does a missing value.
        for (int i = 0; i < qMin(size, int(numberOfColumns)); ++i) {
            settings.setArrayIndex(i);
            KVNColumn &column = m_columns[i];
            column.position = settings.value(QStringLiteral("index"), column.position).toInt();
            column.width = settings.value(QStringLiteral("width"), column.width).toInt();
            column.visible = settings.value(QStringLiteral("visible"), column.visible).toBool();
        }
        settings.endArray();
    }
    applyColumns();

    // While this is set, addHost() does not wait for names to resolve, drops duplicates without a
    // message and does not report the rows to the device list they came from. The groups are made
    // before the rows that go into them.
    m_loadingSettings = true;
    loadGroups(storedGroups.names);
    m_loadingGroupOf = storedGroups.groupOf;
    beginAddingMany();
    for (const DeviceList::Entry &entry : stored) {
        // Older versions kept a password in the list; it still reaches the password cache.
        if (!entry.host.isEmpty())
            addHost(entry.host, entry.ssl, entry.password, entry.cipher);
    }
    endAddingMany();
    m_loadingSettings = false;
    m_loadingGroupOf.clear();

    m_preferences.load(settings);
    applyProxy();
    applyAlertSwitches();

    // Without groups rows have no children: without the root decoration the icon column
    // shows the status icon instead of an indentation.
    setRootIsDecorated(!m_folders.isEmpty());
    header()->setSectionResizeMode(0, QHeaderView::Fixed);
    header()->setMinimumSectionSize(20);
    setColumnWidth(0, iconColumnWidth());
    // The sort the user chose last time; the address column by default.
    const int sortColumn = settings.value(QStringLiteral("sortcolumn"), 1).toInt();
    const Qt::SortOrder sortOrder =
        settings.value(QStringLiteral("sortorder"), int(Qt::AscendingOrder)).toInt() ==
                Qt::DescendingOrder
            ? Qt::DescendingOrder
            : Qt::AscendingOrder;
    // A stored column outside the present range falls back to the address column, 1.
    sortByColumn(sortColumn >= 0 && sortColumn < numberOfColumns ? sortColumn : 1, sortOrder);
    // Turned on after the stored rows are in, so that they are not sorted at each insertion.
    setSortingEnabled(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Unique connections let loadSettings() run again without opening the menu or handling a click
    // twice.
    connect(this, &QWidget::customContextMenuRequested, this, &KVNTree::contextMenu,
            Qt::UniqueConnection);
    connect(this, &QTreeWidget::itemDoubleClicked, this, &KVNTree::doubleClickItem,
            Qt::UniqueConnection);
    connect(this, &QTreeWidget::itemClicked, this, &KVNTree::clickItem, Qt::UniqueConnection);
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QWidget::customContextMenuRequested, this, &KVNTree::headerMenu,
            Qt::UniqueConnection);
}

void KVNTree::applyProxy()
{
    RequestContext::instance().setProxy(m_preferences.proxy);
}

void KVNTree::saveSettings()
{
    ScopedSettings settings;
    settings.beginGroup(QStringLiteral("KVNTree"));
    storeColumnState();
    writeColumnSettings(settings);
    // The sort is read from the header, where the user sets it by clicking; loadSettings() reads
    // these two keys back.
    settings.setValue(QStringLiteral("sortcolumn"), header()->sortIndicatorSection());
    settings.setValue(QStringLiteral("sortorder"), int(header()->sortIndicatorOrder()));
    m_deviceList->writeNow();
    m_preferences.save(settings);
}

// ---------------------------------------------------------------- columns

void KVNTree::setKVN(KVN *record)
{
    if (record == nullptr)
        return;
    // The address column is searched for the record's host name first, then for its address. The
    // recursive match reaches rows inside folders. A record that matches no row changes nothing.
    const QList<QTreeWidgetItem *> byName = findItems(record->value(QStringLiteral("hostname")),
                                                      Qt::MatchExactly | Qt::MatchRecursive, 1);
    QTreeWidgetItem *item = byName.isEmpty() ? nullptr : byName.first();
    if (item == nullptr) {
        const QList<QTreeWidgetItem *> byAddress = findItems(
            record->value(QStringLiteral("ipaddr")), Qt::MatchExactly | Qt::MatchRecursive, 1);
        item = byAddress.isEmpty() ? nullptr : byAddress.first();
    }
    if (item == nullptr)
        return;
    for (auto it = record->values().cbegin(); it != record->values().cend(); ++it) {
        // Values of the record that no column shows are skipped.
        const int column = m_columnMap.value(it.key(), -1);
        if (column >= 0)
            item->setText(column, it.value());
    }
}

// ---------------------------------------------------------------- devices

bool KVNTree::addHost(const QString &enteredHost, bool ssl, const QString &password,
                      const QByteArray &cipher)
{
    const QString host = enteredHost.trimmed();
    const QString unresolvable = tr("Failed to resolve host name \"%1\".").arg(host);
    QHostAddress address;
    // Dotted input is parsed without a lookup, and a malformed one is refused at once, also while
    // loading. A stored name passes with a null address and is resolved further down.
    if (HostResolver::isDotted(host)) {
        address = HostResolver::parseDotted(host);
        if (address.isNull()) {
            refuseHost(unresolvable);
            return false;
        }
    } else if (!m_loadingSettings) {
        // Added by hand: the user waits for the answer, which decides about duplicates.
        address = HostResolver::resolve(host);
        if (address.isNull()) {
            refuseHost(unresolvable);
            return false;
        }
    }
    if (isListed(host, address)) {
        if (!m_loadingSettings)
            emit statusMessage(tr("%1 is already in the list").arg(host));
        return false;
    }
    // The stored group applies only while loading; a host added later is placed with an empty
    // group name.
    placeRow(new KVNTreeItem(host, ssl, password, cipher, address),
             m_loadingSettings ? m_loadingGroupOf.value(host) : QString());
    // Until the batch ends, duplicates are looked for in the index alone. Without this entry a
    // second copy of the same host in one batch would be accepted.
    if (m_addingMany > 0)
        indexRow(host, address);
    // A stored name is kept whether or not it resolves now (a laptop started offline); its
    // address is looked up without holding up the start, and again by every refresh.
    if (address.isNull())
        resolveStoredHost(host);
    KVNRequest::setHostSsl(host, ssl);
    // An empty password leaves the password cache as it is.
    if (!password.isEmpty())
        KVNRequest::setPasswordCache(host, password);
    if (!m_loadingSettings)
        m_deviceList->noteAdded(host, ssl);
    return true;
}

// A host without a known address is the same device as a row of the same host; one with
// an address, as a row that shows that address.
bool KVNTree::isListed(const QString &host, const QHostAddress &address) const
{
    // Walking the rows for each addition grows with the square of the list: 500 stored devices
    // would need about 125,000 comparisons. During a batch the index answers instead.
    if (m_addingMany > 0)
        return address.isNull() ? m_indexedHosts.contains(host)
                                : m_indexedAddresses.contains(address);
    const QList<KVNTreeItem *> rows = deviceRows();
    return std::any_of(rows.cbegin(), rows.cend(), [&](const KVNTreeItem *row) {
        // A name typed by hand that resolves to an address already shown is a duplicate, even if
        // that row was entered under another name.
        return address.isNull() ? row->host == host : rowAddress(row) == address;
    });
}

bool KVNTree::listsAddress(const QHostAddress &address) const
{
    // With a known address isListed() ignores the host, so an empty one will do. A null address
    // has to be caught here, because it would compare hosts instead.
    return !address.isNull() && isListed(QString(), address);
}

void KVNTree::beginAddingMany()
{
    // Batches may nest: the first call takes the count from 0 to 1 and builds the index, a second
    // one only counts. Each call needs its endAddingMany(), and the last of these drops the index.
    if (m_addingMany++ > 0)
        return;
    for (const KVNTreeItem *row : deviceRows())
        indexRow(row->host, rowAddress(row));
}

void KVNTree::endAddingMany()
{
    if (--m_addingMany > 0)
        return;
    m_indexedHosts.clear();
    m_indexedAddresses.clear();
}

void KVNTree::indexRow(const QString &host, const QHostAddress &address)
{
    m_indexedHosts.insert(host);
    // Unresolved rows are indexed by host alone; a null address would make them look like one
    // device.
    if (!address.isNull())
        m_indexedAddresses.insert(address);
}

void KVNTree::refuseHost(const QString &message)
{
    EventLog::warning(message);
    emit statusMessage(message);
}

void KVNTree::resolveStoredHost(const QString &host)
{
    HostResolver::lookup(host, this, [this, host](const QHostAddress &address) {
        // The answer may come after the list has changed, so the row is searched for again by host
        // instead of being kept as a pointer. If it was removed, nothing happens; if it has an
        // address by now, it is left alone.
        for (KVNTreeItem *item : deviceRows()) {
            if (item->host != host || !item->text(1).isEmpty())
                continue;
            if (!address.isNull()) {
                item->setText(1, HostResolver::addressText(address));
            } else {
                EventLog::warning(tr("Failed to resolve host name \"%1\".").arg(host));
                // A device that has already answered keeps its icon in spite of the failed lookup.
                if (!item->loaded) {
                    item->setIcon(0, QIcon(noResponseIcon));
                    scheduleFolderCounts();
                }
            }
            return;
        }
    });
}

void KVNTree::setPassword(const QString &host, const QString &password)
{
    for (KVNTreeItem *row : deviceRows()) {
        if (row->host == host) {
            // This changes only the row; the password cache used for requests is filled by the
            // caller. Clearing loaded is the same mark that markForReload() sets.
            row->password = password;
            row->loaded = false;
            return;
        }
    }
}

void KVNTree::addKVN()
{
    PasswordDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted || dialog.hostText().isEmpty())
        return;
    addHost(dialog.hostText(), false, dialog.passwordText());
    // The result of addHost() is not needed: a refused or duplicate host has already been reported
    // in the status message.
    refresh();
}

void KVNTree::editKVN()
{
    QStringList hosts;
    QStringList passwords;
    // Hosts and passwords are parallel lists, and the dialog's answer must match them by index.
    // Hosts are kept instead of row pointers, as a row could go while the dialog is open.
    for (QTreeWidgetItem *item : selectedItems()) {
        hosts << static_cast<KVNTreeItem *>(item)->host;
        passwords << static_cast<KVNTreeItem *>(item)->password;
    }
    if (hosts.isEmpty())
        return;
    PasswordDialog dialog(hosts, passwords, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList entered = dialog.passwordList();
    // With lists of different length a password could land on the wrong device, so none is set.
    if (entered.size() != hosts.size()) {
        debugLog(0, "<3>password dialog mismatch (%d/%d)\n", int(entered.size()),
                 int(hosts.size()));
        EventLog::error(tr("Internal error - failed to set passwords!"));
        return;
    }
    for (int i = 0; i < hosts.size(); ++i) {
        debugLog(0, "<3>new password for %s\n", qPrintable(hosts.at(i)));
        // An emptied field clears the password of the row but leaves the cached one in place.
        if (!entered.at(i).isEmpty())
            KVNRequest::setPasswordCache(hosts.at(i), entered.at(i));
        setPassword(hosts.at(i), entered.at(i));
    }
}

QStringList KVNTree::selectedHosts() const
{
    QStringList hosts;
    for (QTreeWidgetItem *item : selectedItems())
        hosts << static_cast<KVNTreeItem *>(item)->host;
    return hosts;
}

KVNTree::SelectedDevices KVNTree::selectedDevices() const
{
    // The order of these keys is the order of the texts that itemTexts() returns for a device.
    static const QStringList tableKeys{QStringLiteral("ipaddr"), QStringLiteral("hostname"),
                                       QStringLiteral("swversion"), QStringLiteral("fwversion")};
    SelectedDevices devices;
    for (QTreeWidgetItem *item : selectedItems()) {
        const auto *row = static_cast<KVNTreeItem *>(item);
        devices.hosts << row->host;
        devices.table << itemTexts(row, tableKeys);
        if (row->notCompatible)
            devices.notCompatible << row->host;
    }
    return devices;
}

void KVNTree::setRowToolTip(const QString &host, const QString &text)
{
    for (KVNTreeItem *row : deviceRows()) {
        if (row->host == host) {
            row->setToolTip(0, text);
            return;
        }
    }
}

void KVNTree::setRolloutState(const QString &host, const QString &stateText)
{
    // An empty state takes the marking off again: the tip and the italics go from the whole row.
    // On column 0 this replaces a tip set by setRowToolTip().
    const QString tip =
        stateText.isEmpty() ? QString() : tr("Staged installation: %1").arg(stateText);
    for (KVNTreeItem *row : deviceRows()) {
        if (row->host != host)
            continue;
        for (int column = 0; column < columnCount(); ++column) {
            row->setToolTip(column, tip);
            QFont font = row->font(column);
            font.setItalic(!tip.isEmpty());
            row->setFont(column, font);
        }
    }
}

QStringList KVNTree::listedAddresses() const
{
    QStringList addresses;
    // A row without a known address contributes an empty string, so there is one entry per device.
    for (const KVNTreeItem *row : deviceRows())
        addresses << row->text(1);
    return addresses;
}

// A failed row shows its error text in place of a value: that text is no value of the
// device's, and is left out.
QStringList KVNTree::itemTexts(const QTreeWidgetItem *item, const QStringList &keys) const
{
    // The item may be a folder, for which the cast gives null; the error column is then -1 and
    // equals no real column.
    const auto *row = dynamic_cast<const KVNTreeItem *>(item);
    const int errorColumn = row ? row->errorColumn() : -1;
    QStringList texts;
    for (const QString &key : keys) {
        const int column = m_columnMap.value(key, -1);
        // A failed value leaves an empty text in its place, but a key without a column leaves no
        // text at all: four keys with one unknown give three texts.
        if (column >= 0)
            texts << (column == errorColumn ? QString() : item->text(column));
    }
    return texts;
}

void KVNTree::markForReload(const QStringList &hosts)
{
    // Fetched once, because deviceRows() builds a new list at each call. Hosts that are not listed
    // are passed over.
    const QList<KVNTreeItem *> rows = deviceRows();
    for (const QString &host : hosts) {
        for (KVNTreeItem *row : rows) {
            if (row->host == host) {
                row->loaded = false;
                break;
            }
        }
    }
}

void KVNTree::removeSelected()
{
    debugLog(0, "<3>removing the selected devices\n");
    QList<KVNTreeItem *> removed;
    if (m_folders.isEmpty()) {
        // Backwards, because taking a row moves the ones after it up by one. Taken rows no longer
        // belong to the tree and are deleted at the end.
        for (int i = topLevelItemCount() - 1; i >= 0; --i) {
            if (topLevelItem(i)->isSelected())
                removed << static_cast<KVNTreeItem *>(takeTopLevelItem(i));
        }
    } else {
        for (KVNTreeFolder *folder : std::as_const(m_folders)) {
            for (int i = folder->childCount() - 1; i >= 0; --i) {
                if (folder->child(i)->isSelected())
                    removed << static_cast<KVNTreeItem *>(folder->takeChild(i));
            }
        }
        scheduleFolderCounts();
    }
    if (removed.isEmpty())
        return;
    QList<FleetDevice *> leaving;
    for (KVNTreeItem *item : std::as_const(removed)) {
        m_deviceList->noteRemoved(item->host, item->ssl);
        leaving << item;
    }
    // The refresh has to drop its pointers to these devices before they are deleted.
    m_refresh->forget(leaving);
    qDeleteAll(removed);
}

// ---------------------------------------------------------------- selection and menus

void KVNTree::clickItem(QTreeWidgetItem *item, int column)
{
    // The signal carries the text of the address column, which is empty for a row not resolved
    // yet. Folders are not devices and send nothing.
    if (item != nullptr && column >= 0 && KVNTreeFolder::of(item) == nullptr)
        emit clicked(item->text(1));
}

void KVNTree::doubleClickItem(QTreeWidgetItem *item, int column)
{
    if (item == nullptr || column < 0 || KVNTreeFolder::of(item) != nullptr)
        return;
    debugLog(0, "<3>double click on %s\n", qPrintable(item->text(1)));
    emit doubleClicked(item->text(1));
}

void KVNTree::updateEmptyListHint()
{
    // Folders count as content: a list with a group but no device shows no hint.
    const bool empty = topLevelItemCount() == 0;
    if (empty) {
        // Never larger than the view, and centred by hand: in a view of 400 by 300 a hint of 200
        // by 100 starts at 99, 99, as the centre of the area is 199, 149.
        const QSize size = m_emptyHint->sizeHint().boundedTo(viewport()->size());
        const QRect area = viewport()->rect();
        m_emptyHint->setGeometry(
            QRect(area.center() - QPoint(size.width(), size.height()) / 2, size));
    }
    m_emptyHint->setVisible(empty);
}

void KVNTree::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    // No layout places the hint, so it is centred again after a change of size.
    updateEmptyListHint();
}

void KVNTree::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // Beside the row in hand, where the eye is, not where the mouse happens to be.
        QTreeWidgetItem *current = currentItem();
        // Without a current row, or with one that is not laid out, the rectangle is invalid and
        // the menu opens at the top left corner of the view.
        const QRect rect = current ? visualItemRect(current) : QRect();
        openContextMenu(viewport()->mapToGlobal(rect.isValid() ? rect.bottomLeft() : QPoint()),
                        current);
        event->accept();
        return;
    }
    // The base class moves the current row, so the old one is noted first to tell whether the key
    // changed it.
    QTreeWidgetItem *before = currentItem();
    QTreeWidget::keyPressEvent(event);
    QTreeWidgetItem *current = currentItem();
    if (current == nullptr)
        return;
    // Enter acts as a double click, and moving to another selected row as a click. Moving with
    // Ctrl held, which does not select, sends nothing. Column 0 is passed just to satisfy the
    // column check.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        current->isSelected()) {
        doubleClickItem(current, 0);
        event->accept();
    } else if (current != before && current->isSelected()) {
        clickItem(current, 0);
    }
}

void KVNTree::selectionChanged()
{
    QList<QTreeWidgetItem *> selection = selectedItems();
    int n = int(selection.size());
    // True also for an empty selection, which is then reported as 0 and 0.
    m_allNotCompatible = true;
    for (QTreeWidgetItem *item : selection)
        m_allNotCompatible = m_allNotCompatible && static_cast<KVNTreeItem *>(item)->notCompatible;

    if (!m_allNotCompatible && n > 1) {
        // Several devices are handled together only when each of them answered.
        disconnect(this, &QTreeWidget::itemSelectionChanged, this,
                   qOverload<>(&KVNTree::selectionChanged));
        // Each deselection would call this slot again, hence the disconnect above. Of five
        // selected rows with two that are not ok, three stay and 3 and 0 are reported. A single
        // selected row is kept whether or not it is ok.
        for (QTreeWidgetItem *item : selection) {
            if (!static_cast<KVNTreeItem *>(item)->ok) {
                item->setSelected(false);
                --n;
            }
        }
        connect(this, &QTreeWidget::itemSelectionChanged, this,
                qOverload<>(&KVNTree::selectionChanged));
    }
    if (!m_allNotCompatible)
        emit kvnsSelected(n, 0);
    else
        emit kvnsSelected(0, n);
}

void KVNTree::contextMenu(const QPoint &pos)
{
    openContextMenu(QCursor::pos(), itemAt(pos));
}

void KVNTree::openContextMenu(const QPoint &globalPos, QTreeWidgetItem *at)
{
    // A folder has a menu of its own, whatever is selected. The device menu acts on the selection,
    // not on the row under the pointer.
    if (KVNTreeFolder *folder = KVNTreeFolder::of(at)) {
        openFolderMenu(globalPos, folder);
        return;
    }
    const QList<QTreeWidgetItem *> selection = selectedItems();
    if (selection.isEmpty())
        return;
    int incompatible = 0;
    for (QTreeWidgetItem *item : selection) {
        if (static_cast<KVNTreeItem *>(item)->notCompatible)
            ++incompatible;
    }
    // Five selected rows with two incompatible ones are passed as 3 and 2.
    KVNTreeMenu menu(this, int(selection.size()) - incompatible, incompatible);
    QStringList groups;
    for (const QTreeWidgetItem *item : selection)
        groups << groupOfRow(item);
    groups.removeDuplicates();
    // The present group is passed only when the selected rows share one; rows from different
    // groups pass none.
    if (!menu.isEmpty())
        menu.addGroupEntries(m_groupNames,
                             groups.size() == 1 ? std::optional(groups.first()) : std::nullopt);
    QAction *chosen = menu.exec(globalPos);
    if (chosen == nullptr)
        return;
    QString group;
    if (menu.isNewGroup(chosen)) {
        // The hosts are collected before the question for the name, so the move applies to what
        // was selected when the menu was used.
        const QStringList hosts = selectedHosts();
        group = askNewGroup();
        if (!group.isEmpty())
            moveToGroup(hosts, group);
        return;
    }
    if (menu.isMoveToGroup(chosen, &group)) {
        moveToGroup(selectedHosts(), group);
        return;
    }
    // The group entries are dealt with above, so what remains is told apart by its code. Removal
    // is done here, since the tree owns the rows; other codes go out as a signal.
    const int code = chosen->data().toInt();
    if (code == KVNTreeMenu::RemoveFromList)
        removeSelected();
    else
        emit menuAction(code);
}

void KVNTree::test()
{
    debugLog(0, "<3>test\n");
}

void KVNTree::offerUpdates(const QStringList &versions)
{
    for (KVNTreeItem *item : deviceRows()) {
        // takeOfferedVersions() decides from the text of column 3 whether the row is marked. A row
        // it declines keeps the icon it has.
        if (item->takeOfferedVersions(item->text(3), versions))
            item->setIcon(3, QIcon(QStringLiteral(":/res/mini_pix_warning.xpm")));
    }
}
