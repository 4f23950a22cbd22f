#pragma once

#include "fleet/fleetfilter.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class KVNTree;
class QModelIndex;
class QTreeWidgetItem;

// Shows only the rows of the device tree that the filter text matches (FleetFilter over the
// columns shown, and the row's group as "group"). A group's folder is shown while one of its
// rows is. A hidden row is never selected, so that actions and the rule of which rows
// go together see the shown rows only. Rows whose values change (the refresh's answers), and
// rows added, are checked again once control returns to the event loop; the refresh itself
// goes on for every row.
class TreeFilter : public QObject
{
    Q_OBJECT
public:
    explicit TreeFilter(KVNTree *tree);

    void setText(const QString &text);
    bool isActive() const { return !m_filter.isEmpty(); }
    int shownCount() const { return m_shown; }
    int totalCount() const;

signals:
    // The rows shown, of all rows, whenever either changes.
    void countsChanged(int shown, int total);

private:
    // The item of the tree at `row` under `parent` (the tree has two levels at most).
    QTreeWidgetItem *itemAt(const QModelIndex &parent, int row) const;
    // The device rows an item stands for: itself, or a folder's rows.
    static QList<QTreeWidgetItem *> rowsOf(QTreeWidgetItem *item);
    void checkChangedRows();
    void check(QTreeWidgetItem *row);
    void showFolder(QTreeWidgetItem *folder);
    void dropHiddenFromSelection();
    void recount();
    void reportCounts();

    KVNTree *m_tree;
    FleetFilter m_filter;
    QList<int> m_columns; // the columns shown when the text was set, as the filter's columns
    QSet<QTreeWidgetItem *> m_changedRows;
    QTimer m_changedRowsTimer;
    int m_shown = 0;
    int m_lastShown = -1;
    int m_lastTotal = -1;
    bool m_droppingSelection = false;
};
