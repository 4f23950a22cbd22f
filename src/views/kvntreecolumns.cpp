// The device tree's columns: their keys and titles, which are shown, their widths and order
// as stored, the short and long views, and the header's menu.
#include "views/kvntree.h"

#include "base/appsettings.h"

#include <QHeaderView>
#include <QMenu>
#include <QSettings>

namespace {

// Titles stay untranslated here: QT_TRANSLATE_NOOP only marks them for the translation tools, and
// createColumns() passes them through tr() at run time. A column's number is its place in the
// table, so inserting or reordering entries renumbers the columns.
struct ColumnDefault
{
    const char *key;
    const char *title;
    bool visible;
};

// The columns in column-number order; the icon column's title is a single blank.
const ColumnDefault columnDefaults[KVNTree::numberOfColumns] = {
    {"icon", " ", true},
    {"ipaddr", QT_TRANSLATE_NOOP("KVNTree", "IP Address"), true},
    {"hostname", QT_TRANSLATE_NOOP("KVNTree", "Host Name"), true},
    {"swversion", QT_TRANSLATE_NOOP("KVNTree", "SW Version"), true},
    {"state", QT_TRANSLATE_NOOP("KVNTree", "Status"), true},
    {"fwversion", QT_TRANSLATE_NOOP("KVNTree", "FW Version"), false},
    {"mac", QT_TRANSLATE_NOOP("KVNTree", "HW Address"), true},
    {"serial", QT_TRANSLATE_NOOP("KVNTree", "Serial Number"), false},
    {"hwversion", QT_TRANSLATE_NOOP("KVNTree", "HW Version"), false},
    {"#printers", QT_TRANSLATE_NOOP("KVNTree", "Queues"), false},
    {"netmask", QT_TRANSLATE_NOOP("KVNTree", "Netmask"), false},
    {"gateway", QT_TRANSLATE_NOOP("KVNTree", "Gateway"), false},
    {"domain", QT_TRANSLATE_NOOP("KVNTree", "Domain"), false},
    {"longtime", QT_TRANSLATE_NOOP("KVNTree", "Time"), true},
    {"date", QT_TRANSLATE_NOOP("KVNTree", "Date"), true},
    {"#jobs", QT_TRANSLATE_NOOP("KVNTree", "Jobs"), false},
    {"#smbconns", QT_TRANSLATE_NOOP("KVNTree", "Connections"), false},
    {"uptime", QT_TRANSLATE_NOOP("KVNTree", "Uptime"), false},
};

} // namespace

// Starts every column with list index, number and position equal. Later only position follows the
// user's reordering. The list itself must keep this order, because other methods use a column
// number as an index into m_columns.
void KVNTree::createColumns()
{
    m_columns.clear();
    m_columnMap.clear();
    for (int number = 0; number < numberOfColumns; ++number) {
        const ColumnDefault &d = columnDefaults[number];
        KVNColumn column;
        column.key = QString::fromLatin1(d.key);
        column.title = number == 0 ? QString::fromLatin1(d.title) : tr(d.title);
        column.visible = d.visible;
        column.width = number == 0 ? 20 : 100;
        column.number = number;
        column.position = number;
        m_columns.append(column);
        m_columnMap.insert(column.key, number);
    }
    setColumnCount(numberOfColumns);
}

// Writes m_columns as it stands, not the view, into the group the caller has opened. Entries carry
// no column key, so only their order ties them to a column.
void KVNTree::writeColumnSettings(QSettings &settings)
{
    settings.setValue(QStringLiteral("Magic"), 3);
    settings.beginWriteArray(QStringLiteral("columns"), int(m_columns.size()));
    for (int i = 0; i < m_columns.size(); ++i) {
        settings.setArrayIndex(i);
        const KVNColumn &column = m_columns.at(i);
        settings.setValue(QStringLiteral("text"), column.title);
        settings.setValue(QStringLiteral("width"), column.width);
        settings.setValue(QStringLiteral("visible"), column.visible);
        settings.setValue(QStringLiteral("index"), column.position);
    }
    settings.endArray();
}

// Copies the view's layout back into m_columns. In the short view it does nothing, or the columns
// hidden for that view would be recorded as switched off.
void KVNTree::storeColumnState()
{
    if (m_shortView)
        return;
    for (KVNColumn &column : m_columns) {
        column.visible = !isColumnHidden(column.number);
        // A hidden column reports width 0, so its last visible width is kept for when it is shown
        // again.
        if (column.visible)
            column.width = columnWidth(column.number);
        column.position = header()->visualIndex(column.number);
        column.title = headerItem()->text(column.number);
    }
}

void KVNTree::applyColumns()
{
    // The icon column is narrower than the style's default minimum.
    header()->setMinimumSectionSize(20);
    setColumnWidth(0, iconColumnWidth());
    if (m_shortView) {
        for (int number = 0; number <= 2; ++number) {
            headerItem()->setText(number, m_columns.at(number).title);
            setColumnHidden(number, false);
        }
        resizeColumnToContents(1);
        resizeColumnToContents(2);
    } else {
        for (const KVNColumn &column : std::as_const(m_columns)) {
            headerItem()->setText(column.number, column.title);
            setColumnHidden(column.number, !column.visible);
        }
        // Move in order of the target positions, so that earlier moves hold.
        QList<KVNColumn> byPosition = m_columns;
        // With targets 3, 1, 2 for columns 1, 2, 3, column 2 moves to place 1 (0, 2, 1, 3), then
        // column 3 to place 2 (0, 2, 3, 1), and column 1 already stands at 3. Each move shifts
        // only sections to the right of those already placed.
        std::sort(byPosition.begin(), byPosition.end(),
                  [](const KVNColumn &a, const KVNColumn &b) { return a.position < b.position; });
        for (const KVNColumn &column : std::as_const(byPosition)) {
            const int visual = header()->visualIndex(column.number);
            if (visual != column.position && column.position >= 0 &&
                column.position < numberOfColumns)
                header()->moveSection(visual, column.position);
        }
        // Hidden columns get their width too; the header remembers it until they are shown. Column
        // 0 is left out because iconColumnWidth() decides its width.
        for (const KVNColumn &column : std::as_const(m_columns)) {
            if (column.number >= 1)
                setColumnWidth(column.number, column.width);
        }
    }
    header()->setSectionResizeMode(0, QHeaderView::Fixed);
    // Every call puts the sort indicator back on the address column, so a different sort has to be
    // set afterwards.
    header()->setSortIndicator(1, Qt::AscendingOrder);
}

void KVNTree::setView(bool shortview)
{
    if (!shortview) {
        // Cleared first, since applyColumns() chooses its branch by this flag.
        m_shortView = false;
        applyColumns();
        return;
    }
    // Must come before the flag is set and the columns are hidden, to save the full layout. When
    // the short view is already on, this call returns at once and the saved layout survives.
    storeColumnState();
    m_shortView = true;
    for (int number = 3; number < numberOfColumns; ++number)
        setColumnHidden(number, true);
    resizeColumnToContents(1);
    resizeColumnToContents(2);
}

// Changes widths in the view only; m_columns learns of them at the next storeColumnState().
void KVNTree::adjust()
{
    for (int number = 1; number < numberOfColumns; ++number) {
        if (!isColumnHidden(number))
            resizeColumnToContents(number);
    }
}

// The columns to show, as in the preferences: the address and host-name columns always
// stay. Applied at once and saved with the column layout.
void KVNTree::headerMenu(const QPoint &pos)
{
    if (!m_shortView)
        storeColumnState();
    QMenu menu(this);
    for (const KVNColumn &column : std::as_const(m_columns)) {
        if (column.number == 0)
            continue;
        QAction *action = menu.addAction(column.title);
        action->setCheckable(true);
        // The marks come from m_columns, so in the short view they show the choice for the full
        // view.
        action->setChecked(column.visible || column.number <= 2);
        action->setEnabled(column.number > 2);
        action->setData(column.number);
    }
    QAction *chosen = menu.exec(header()->viewport()->mapToGlobal(pos));
    if (chosen == nullptr)
        return;
    KVNColumn &column = m_columns[chosen->data().toInt()];
    // The menu has already toggled the action when exec() returns, so this is the new state.
    column.visible = chosen->isChecked();
    // In the short view the choice takes effect when the view ends.
    if (!m_shortView) {
        setColumnHidden(column.number, !column.visible);
        if (column.visible)
            setColumnWidth(column.number, column.width > 0 ? column.width : 100);
    }
    ScopedSettings settings;
    settings.beginGroup(QStringLiteral("KVNTree"));
    writeColumnSettings(settings);
}

// Reads the table because the titles in m_columns are translated: 4 gives "Status", while -1 and
// 18 give an empty string.
QString KVNTree::columnTitleInEnglish(int number)
{
    return number >= 0 && number < numberOfColumns
               ? QString::fromLatin1(columnDefaults[number].title)
               : QString();
}
