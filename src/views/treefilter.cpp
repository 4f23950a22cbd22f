/*
 * Hides the device rows that do not match a filter text and keeps a running count of those shown.
 * setText() checks the whole tree at once; afterwards the model's signals keep the result current
 * as rows change, arrive or leave. Changed rows are gathered and checked together from a
 * zero-delay timer, inserted ones directly. In each path rows are checked before their folder,
 * whose visibility follows from theirs, and countsChanged() goes out when a number differs from
 * the last report.
 */
#include "views/treefilter.h"

#include "views/kvntree.h"
#include "views/kvntreefolder.h"
#include "views/kvntreeitem.h"

#include <QItemSelection>

TreeFilter::TreeFilter(KVNTree *tree) : QObject(tree), m_tree(tree)
{
    // Restarting the single-shot timer merges a burst of changes into one check per row.
    m_changedRowsTimer.setSingleShot(true);
    connect(&m_changedRowsTimer, &QTimer::timeout, this, &TreeFilter::checkChangedRows);
    QAbstractItemModel *model = tree->model();
    // A folder's change (its name, its counts) may change what its rows match as well.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (!isActive())
                    return;
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                    for (QTreeWidgetItem *item : rowsOf(itemAt(topLeft.parent(), row)))
                        m_changedRows.insert(item);
                }
                m_changedRowsTimer.start(0);
            });
    // Rows come and go singly, in folders, and between folders (moved to another group).
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
                for (int row = first; row <= last; ++row) {
                    QTreeWidgetItem *item = itemAt(parent, row);
                    for (QTreeWidgetItem *device : rowsOf(item)) {
                        // The row is counted by its present visibility first, because check()
                        // adjusts the count only when it flips that. A visible row that does not
                        // match adds 1 here and loses it again there.
                        if (!device->isHidden())
                            ++m_shown;
                        check(device);
                    }
                    showFolder(KVNTreeFolder::of(item) ? item : item->parent());
                }
                reportCounts();
            });
    // This has to happen before the removal, while the items can still be reached; a pointer left
    // in m_changedRows could outlive its item.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                for (int row = first; row <= last; ++row) {
                    for (QTreeWidgetItem *device : rowsOf(itemAt(parent, row))) {
                        m_changedRows.remove(device);
                        if (!device->isHidden())
                            --m_shown;
                    }
                }
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &parent) {
        // The folder may have lost its last shown row. The counts are reported here, not in the
        // handler above, so that the total no longer includes the removed rows.
        if (parent.isValid())
            showFolder(m_tree->topLevelItem(parent.row()));
        reportCounts();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_changedRows.clear();
        recount();
    });
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &TreeFilter::dropHiddenFromSelection);
}

int TreeFilter::totalCount() const
{
    return m_tree->deviceCount();
}

QTreeWidgetItem *TreeFilter::itemAt(const QModelIndex &parent, int row) const
{
    return parent.isValid() ? m_tree->topLevelItem(parent.row())->child(row)
                            : m_tree->topLevelItem(row);
}

QList<QTreeWidgetItem *> TreeFilter::rowsOf(QTreeWidgetItem *item)
{
    // A missing item and an empty folder both give an empty list, so callers can loop without a
    // check.
    if (item == nullptr)
        return {};
    if (KVNTreeFolder::of(item) == nullptr)
        return {item};
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < item->childCount(); ++i)
        rows.append(item->child(i));
    return rows;
}

void TreeFilter::setText(const QString &text)
{
    QList<FleetFilter::Column> columns;
    // The filter's columns and m_columns are built side by side, since check() passes the values
    // by position. Columns hidden or shown later take effect at the next setText().
    m_columns.clear();
    for (const KVNColumn &column : std::as_const(m_tree->columns())) {
        if (column.number == 0 || m_tree->isColumnHidden(column.number))
            continue;
        m_columns.append(column.number);
        columns.append({column.key,
                        {m_tree->headerItem()->text(column.number),
                         KVNTree::columnTitleInEnglish(column.number)}});
    }
    // The group is no column of the tree (the folders show it) but is filtered like one.
    columns.append({QStringLiteral("group"), {tr("Group"), QStringLiteral("Group")}});
    m_filter = FleetFilter(text, columns);
    // Every row is checked below, so the pending ones need no second check.
    m_changedRows.clear();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        for (QTreeWidgetItem *row : rowsOf(item))
            check(row);
        showFolder(item);
    }
    dropHiddenFromSelection();
    recount();
}

void TreeFilter::checkChangedRows()
{
    QSet<QTreeWidgetItem *> folders;
    // The set is emptied as it is taken, so changes reported during the loop collect in a fresh
    // one for the next timeout.
    for (QTreeWidgetItem *row : std::exchange(m_changedRows, {})) {
        check(row);
        if (row->parent())
            folders.insert(row->parent());
    }
    // Each folder is updated once, after all the changed rows in it have their final visibility.
    for (QTreeWidgetItem *folder : std::as_const(folders))
        showFolder(folder);
    dropHiddenFromSelection();
    reportCounts();
}

void TreeFilter::check(QTreeWidgetItem *row)
{
    bool shown = true;
    if (isActive()) {
        QStringList values;
        values.reserve(m_columns.size());
        for (const int column : std::as_const(m_columns))
            values.append(row->text(column));
        values.append(m_tree->groupOfRow(row));
        shown = m_filter.matches(values);
    }
    // Hidden and shown are opposites, so if they differ the row is already right. A visible row
    // that should not be shown has false on both sides, goes on, is hidden and lowers the count by
    // 1.
    if (row->isHidden() != shown)
        return;
    row->setHidden(!shown);
    m_shown += shown ? 1 : -1;
}

void TreeFilter::showFolder(QTreeWidgetItem *folder)
{
    if (KVNTreeFolder::of(folder) == nullptr)
        return;
    // Without a filter even an empty folder is shown; with one, the first visible row settles it,
    // and an empty folder is hidden.
    bool shown = !isActive();
    for (int i = 0; i < folder->childCount() && !shown; ++i)
        shown = !folder->child(i)->isHidden();
    folder->setHidden(!shown);
}

void TreeFilter::dropHiddenFromSelection()
{
    // Deselecting below emits the selection signal that leads back here; the flag ends that inner
    // call at once.
    if (!isActive() || m_droppingSelection)
        return;
    // A range selection (Shift+click, select all) takes the hidden rows between too, and a
    // selected row may be hidden later. The tree's list of selected items leaves hidden rows
    // out, so the selection model is asked. They leave the selection in one step: one change
    // of the selection, after which the tree counts its selection again.
    QItemSelection hidden;
    for (const QModelIndex &index : m_tree->selectionModel()->selectedRows()) {
        if (itemAt(index.parent(), index.row())->isHidden())
            hidden.select(index, index);
    }
    if (hidden.isEmpty())
        return;
    m_droppingSelection = true;
    m_tree->selectionModel()->select(hidden,
                                     QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    m_droppingSelection = false;
}

void TreeFilter::recount()
{
    m_shown = 0;
    // Counts from the rows themselves, which sets m_shown right whatever the running adjustments
    // made of it.
    for (const KVNTreeItem *row : m_tree->deviceRows()) {
        if (!row->isHidden())
            ++m_shown;
    }
    reportCounts();
}

void TreeFilter::reportCounts()
{
    const int total = totalCount();
    // The last values start at -1, which no count can equal, so the first report goes out even for
    // an empty tree.
    if (m_shown == m_lastShown && total == m_lastTotal)
        return;
    m_lastShown = m_shown;
    m_lastTotal = total;
    emit countsChanged(m_shown, total);
}
