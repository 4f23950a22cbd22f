#include "views/treefilter.h"

#include "views/kvntree.h"
#include "views/kvntreeitem.h"

#include <QItemSelection>

TreeFilter::TreeFilter(KVNTree *tree) : QObject(tree), m_tree(tree)
{
    m_changedRowsTimer.setSingleShot(true);
    connect(&m_changedRowsTimer, &QTimer::timeout, this, &TreeFilter::checkChangedRows);
    QAbstractItemModel *model = tree->model();
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (!isActive() || topLeft.parent().isValid())
                    return;
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    m_changedRows.insert(m_tree->topLevelItem(row));
                m_changedRowsTimer.start(0);
            });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (parent.isValid())
                    return;
                m_shown += last - first + 1;
                for (int row = first; row <= last; ++row)
                    check(m_tree->topLevelItem(row));
                reportCounts();
            });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (parent.isValid())
                    return;
                for (int row = first; row <= last; ++row) {
                    QTreeWidgetItem *item = m_tree->topLevelItem(row);
                    m_changedRows.remove(item);
                    if (!item->isHidden())
                        --m_shown;
                }
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TreeFilter::reportCounts);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_changedRows.clear();
        recount();
    });
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &TreeFilter::dropHiddenFromSelection);
}

int TreeFilter::totalCount() const
{
    return m_tree->topLevelItemCount();
}

void TreeFilter::setText(const QString &text)
{
    QList<FleetFilter::Column> columns;
    m_columns.clear();
    for (const KVNColumn &column : std::as_const(m_tree->columns())) {
        if (column.number == 0 || m_tree->isColumnHidden(column.number))
            continue;
        m_columns.append(column.number);
        columns.append({column.key,
                        {m_tree->headerItem()->text(column.number),
                         KVNTree::columnTitleInEnglish(column.number)}});
    }
    m_filter = FleetFilter(text, columns);
    m_changedRows.clear();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        check(m_tree->topLevelItem(i));
    dropHiddenFromSelection();
    recount();
}

void TreeFilter::checkChangedRows()
{
    for (QTreeWidgetItem *row : std::exchange(m_changedRows, {}))
        check(row);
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
        shown = m_filter.matches(values);
    }
    if (row->isHidden() != shown)
        return;
    row->setHidden(!shown);
    m_shown += shown ? 1 : -1;
}

void TreeFilter::dropHiddenFromSelection()
{
    if (!isActive() || m_droppingSelection)
        return;
    // A range selection (Shift+click, select all) takes the hidden rows between too, and a
    // selected row may be hidden later. The tree's list of selected items leaves hidden rows
    // out, so the selection model is asked. They leave the selection in one step: one change
    // of the selection, after which the tree counts its selection again.
    QItemSelection hidden;
    for (const QModelIndex &index : m_tree->selectionModel()->selectedRows()) {
        if (m_tree->topLevelItem(index.row())->isHidden())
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
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        if (!m_tree->topLevelItem(i)->isHidden())
            ++m_shown;
    }
    reportCounts();
}

void TreeFilter::reportCounts()
{
    const int total = totalCount();
    if (m_shown == m_lastShown && total == m_lastTotal)
        return;
    m_lastShown = m_shown;
    m_lastTotal = total;
    emit countsChanged(m_shown, total);
}
