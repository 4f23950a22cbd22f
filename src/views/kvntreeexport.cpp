// The device tree written out as shown: the rows the filter shows, in their order, and the
// columns shown, in their order on screen.
#include "views/kvntree.h"

#include "fleet/fleetexport.h"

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
    QList<QStringList> rows;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = topLevelItem(i);
        if (item->isHidden())
            continue;
        QStringList values;
        for (const int column : std::as_const(shownColumns))
            values.append(item->text(column));
        rows.append(values);
    }
    const FleetExport::Format format =
        QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0
            ? FleetExport::Json
            : FleetExport::Csv;
    return FleetExport::write(path, format, columns, rows, error);
}
