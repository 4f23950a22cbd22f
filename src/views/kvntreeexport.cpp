// The device tree written out as shown: the rows the filter shows, in their order, and the
// columns shown, in their order on screen.
#include "views/kvntree.h"

#include "fleet/fleetexport.h"
#include "views/kvntreeitem.h"

#include <QFileInfo>
#include <QHeaderView>

bool KVNTree::exportShownRows(const QString &path, QString *error) const
{
    QList<int> shownColumns;
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int column = header()->logicalIndex(visual);
        if (column > 0 && !isColumnHidden(column))
            shownColumns.append(column);
    }
    QList<FleetExport::Column> columns;
    for (const int column : std::as_const(shownColumns))
        columns.append({m_columns.value(column).key, headerItem()->text(column)});
    // With groups each row tells its group; a list without groups is written as before.
    const bool grouped = !m_groupNames.isEmpty();
    if (grouped)
        columns.append({QStringLiteral("group"), tr("Group")});
    QList<QStringList> rows;
    for (const KVNTreeItem *item : deviceRows()) {
        if (item->isHidden() || (item->parent() && item->parent()->isHidden()))
            continue;
        QStringList values;
        for (const int column : std::as_const(shownColumns))
            values.append(item->text(column));
        if (grouped)
            values.append(groupOfRow(item));
        rows.append(values);
    }
    const FleetExport::Format format =
        QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0
            ? FleetExport::Json
            : FleetExport::Csv;
    return FleetExport::write(path, format, columns, rows, error);
}
