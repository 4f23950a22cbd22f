#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The device list as a file for others: the rows and columns a view shows, as
// comma-separated values (RFC 4180, UTF-8, the columns' titles as the header) or as JSON
// (an array with an object per row, keyed by the parameter each column shows). The file is
// written under a temporary name beside its place and takes its name only once whole.
namespace FleetExport {

enum Format { Csv, Json };

struct Column
{
    QString key;   // the parameter the column shows ("hostname")
    QString title; // as the view shows it
};

QByteArray render(Format format, const QList<Column> &columns, const QList<QStringList> &rows);
// false and *error (the file and the system's reason) when the file cannot be written; an
// older file of that name is then left as it was.
bool write(const QString &path, Format format, const QList<Column> &columns,
           const QList<QStringList> &rows, QString *error);

} // namespace FleetExport
