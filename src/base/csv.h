#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Comma-separated values as RFC 4180 writes them, in UTF-8: a field that holds a comma, a
// double quote, a carriage return or a line feed goes in double quotes, its quotes doubled;
// every record ends with CR LF. The text is kept as it is: spreadsheet programs and csv
// readers get back exactly what was written.
namespace Csv {

QByteArray field(const QString &text);
QByteArray record(const QStringList &fields);

} // namespace Csv
