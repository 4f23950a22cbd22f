/*
 * Turns texts into CSV bytes: record() passes each text through field(), joins the results with
 * commas and ends the line.
 */
#include "base/csv.h"

namespace Csv {

QByteArray field(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    // Testing bytes is enough, as UTF-8 never uses these values inside a longer character.
    const bool quoted = utf8.contains(',') || utf8.contains('"') || utf8.contains('\r') ||
                        utf8.contains('\n');
    if (!quoted)
        return utf8;
    // The text a"b becomes "a""b".
    utf8.replace('"', "\"\"");
    return '"' + utf8 + '"';
}

QByteArray record(const QStringList &fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += field(fields.at(i));
    }
    return line + "\r\n";
}

} // namespace Csv
