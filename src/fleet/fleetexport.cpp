/*
 * Renders rows as JSON or comma-separated text, wholly in memory, and writes the result through a
 * QSaveFile so that the target is replaced only on commit().
 */
#include "fleet/fleetexport.h"

#include "base/csv.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace FleetExport {

QByteArray render(Format format, const QList<Column> &columns, const QList<QStringList> &rows)
{
    if (format == Json) {
        QJsonArray array;
        for (const QStringList &row : rows) {
            QJsonObject object;
            // Each object gets every column's key: a short row gives empty strings, and cells
            // beyond the columns are left out.
            for (int i = 0; i < columns.size(); ++i)
                object.insert(columns.at(i).key, row.value(i));
            array.append(object);
        }
        return QJsonDocument(array).toJson(QJsonDocument::Indented);
    }
    QStringList titles;
    for (const Column &column : columns)
        titles.append(column.title);
    QByteArray text = Csv::record(titles);
    for (const QStringList &row : rows)
        text += Csv::record(row);
    return text;
}

bool write(const QString &path, Format format, const QList<Column> &columns,
           const QList<QStringList> &rows, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        const QByteArray content = render(format, columns, rows);
        // commit() is reached only when all bytes were taken; a short write counts as a failure.
        if (file.write(content) == content.size() && file.commit())
            return true;
    }
    *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString();
    // Comes after errorString() has been read; the unfinished content is dropped.
    file.cancelWriting();
    return false;
}

} // namespace FleetExport
