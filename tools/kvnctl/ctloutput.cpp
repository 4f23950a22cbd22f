/*
 * Turns results into JSON lines, CSV records, rendered text or an aligned table, and keeps
 * progress and messages apart on standard error. add() chooses the form: JSON, CSV and rendered
 * text leave through write() at once, while table rows wait in m_rows until finish() can measure
 * them. Table and CSV cells are picked by m_columns, so setColumns() has to come before the first
 * add(). m_progressShown marks a progress line still open on standard error, which finish() and
 * toStandardError() end before they go on.
 */
#include "ctloutput.h"

#include "displaywidth.h"
#include "standardoutput.h"

#include "base/csv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

// These two columns are filled from the result's own members in row() and csvRecord(); other
// column names are looked up in its fields.
const QString hostField = QStringLiteral("host");
const QString resultField = QStringLiteral("result");

// One JSON value in compact form; QJsonDocument only writes arrays and objects whole.
QByteArray compactValue(const QJsonValue &value)
{
    // The value is wrapped in a one-element array and the brackets are cut off again: the string a
    // is written as ["a"], and dropping the first and last byte leaves "a", quoted and escaped.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QString withoutControls(QString text)
{
    // Each control becomes exactly one "?", line breaks and tabs included, so a cell stays on its
    // line and its columns stay aligned.
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            c = QLatin1Char('?');
    }
    return text;
}

} // namespace

// Quiet is folded into the progress flag here, so the progress methods need to test only
// m_progressToTerminal.
CtlOutput::CtlOutput(Format format, bool progressToTerminal, bool quiet, QObject *parent)
    : QObject(parent), m_format(format), m_progressToTerminal(progressToTerminal && !quiet),
      m_quiet(quiet)
{
}

void CtlOutput::setColumns(const QList<CtlColumn> &columns)
{
    m_columns = columns;
}

void CtlOutput::write(const QByteArray &bytes)
{
    // A later failure finds m_writeFailed already set and returns, which keeps the signal to a
    // single emission.
    if (StandardOutput::write(bytes) || m_writeFailed)
        return;
    // Set before the signal, so that a slot calling hasFailed() already gets true.
    m_writeFailed = true;
    emit writeFailed();
}

QByteArray CtlOutput::jsonLine(const CtlResult &result)
{
    // The line is put together by hand because QJsonObject sorts its keys and could not keep host,
    // ok, code and error in front.
    QByteArray line =
        "{\"host\":" + compactValue(result.host) + ",\"ok\":" + (result.ok ? "true" : "false") +
        ",\"code\":" + QByteArray::number(result.code) + ",\"error\":" + compactValue(result.error);
    for (auto it = result.fields.constBegin(); it != result.fields.constEnd(); ++it) {
        // The common fields keep their meaning; a command cannot overwrite them.
        static const QStringList common{QStringLiteral("host"), QStringLiteral("ok"),
                                        QStringLiteral("code"), QStringLiteral("error")};
        if (common.contains(it.key()))
            continue;
        line += ',' + compactValue(it.key()) + ':' + compactValue(it.value());
    }
    return line + "}\n";
}

QString CtlOutput::cellText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return withoutControls(value.toString());
    case QJsonValue::Double:
        // With 15 significant digits 0.1 stays "0.1", and whole numbers of up to 15 digits appear
        // without an exponent.
        return QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::Bool:
        return value.toBool() ? tr("yes") : tr("no");
    case QJsonValue::Array: {
        QStringList parts;
        // Nested values go through the same function and end up flat: [1,[2,3]] reads "1, 2, 3".
        for (const QJsonValue &part : value.toArray())
            parts.append(cellText(part));
        return parts.join(QStringLiteral(", "));
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList parts;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            parts.append(tr("%1: %2").arg(it.key(), cellText(it.value())));
        return parts.join(QStringLiteral(", "));
    }
    // Null lands here, and so does the undefined value that a lookup of an absent field returns;
    // both give an empty cell.
    default:
        return QString();
    }
}

QStringList CtlOutput::row(const CtlResult &result) const
{
    QStringList cells;
    for (const CtlColumn &column : m_columns) {
        if (column.field == hostField)
            cells.append(withoutControls(result.host));
        else if (column.field == resultField)
            cells.append(result.ok ? tr("ok") : withoutControls(result.error));
        else
            cells.append(cellText(result.fields.value(column.field)));
    }
    return cells;
}

// A CSV record holds the values as they came: quoting keeps commas, quotes and line breaks
// inside their field, and a reader gets back exactly what the device sent.
QByteArray CtlOutput::csvRecord(const CtlResult &result) const
{
    QStringList values;
    for (const CtlColumn &column : m_columns) {
        if (column.field == hostField) {
            values.append(result.host);
        } else if (column.field == resultField) {
            // A fixed word, where the table's "ok" passes through tr() and may be translated.
            values.append(result.ok ? QStringLiteral("ok") : result.error);
        } else {
            const QJsonValue value = result.fields.value(column.field);
            // Only a plain string bypasses cellText() and so keeps its controls; numbers, booleans
            // and lists take the same form as in the table.
            values.append(value.isString() ? value.toString() : cellText(value));
        }
    }
    return Csv::record(values);
}

void CtlOutput::writeCsvHeader()
{
    // Without columns the flag stays unset, so the header can still be written once setColumns()
    // has been called.
    if (m_csvHeaderWritten || m_columns.isEmpty())
        return;
    m_csvHeaderWritten = true;
    QStringList fields;
    for (const CtlColumn &column : std::as_const(m_columns))
        fields.append(column.field);
    write(Csv::record(fields));
}

void CtlOutput::add(const CtlResult &result)
{
    if (m_quiet && result.ok)
        return;
    if (m_format == Csv) {
        // Called before every record; the flag lets only the first call write.
        writeCsvHeader();
        if (!m_columns.isEmpty())
            write(csvRecord(result));
    } else if (m_format == Json) {
        write(jsonLine(result));
    } else if (m_textRenderer) {
        write(m_textRenderer(result));
    } else {
        m_rows.append(row(result));
    }
}

void CtlOutput::finish()
{
    if (m_progressShown) {
        std::fputs("\n", stderr);
        m_progressShown = false;
    }
    if (m_format == Csv) {
        writeCsvHeader(); // also when no record follows
        return;
    }
    if (m_format == Json || m_textRenderer || m_columns.isEmpty())
        return;
    // With --quiet and nothing gone wrong there is nothing to show, not even a header.
    if (m_quiet && m_rows.isEmpty())
        return;
    // Widths start at the headers, so a column of short values still fits its title.
    QList<int> widths;
    for (const CtlColumn &column : std::as_const(m_columns))
        widths.append(DisplayWidth::of(column.header));
    for (const QStringList &cells : std::as_const(m_rows)) {
        // A row has as many cells as there were columns when it was added, so the columns must not
        // become fewer between add() and finish(). With the header HOST and a cell of eight
        // letters the width is 8, padded to 10 by the two blanks between columns.
        for (int i = 0; i < cells.size(); ++i)
            widths[i] = qMax(widths.at(i), DisplayWidth::of(cells.at(i)));
    }
    auto line = [&widths](const QStringList &cells) {
        QString text;
        for (int i = 0; i < cells.size(); ++i) {
            // The last column is not padded: no trailing blanks.
            text += i + 1 < cells.size() ? DisplayWidth::padded(cells.at(i), widths.at(i) + 2)
                                         : cells.at(i);
        }
        return text.toUtf8() + '\n';
    };
    QStringList headers;
    for (const CtlColumn &column : std::as_const(m_columns))
        headers.append(column.header);
    // Header and rows are gathered into one block and handed over in a single write.
    QByteArray table = line(headers);
    for (const QStringList &cells : std::as_const(m_rows))
        table += line(cells);
    write(table);
    m_rows.clear();
}

void CtlOutput::progress(const QString &host, qint64 done, qint64 total)
{
    if (!m_progressToTerminal)
        return;
    // The check on total also guards the division; an unknown size shows the byte count alone. 512
    // of 2048 gives 51200 / 2048 = 25 percent, with fractions dropped.
    showProgress(total > 0 ? tr("%1: %2 of %3 bytes (%4 %)")
                                 .arg(withoutControls(host))
                                 .arg(done)
                                 .arg(total)
                                 .arg(done * 100 / total)
                           : tr("%1: %2 bytes").arg(withoutControls(host)).arg(done));
}

void CtlOutput::scanProgress(qint64 done, qint64 total)
{
    if (!m_progressToTerminal || total <= 0)
        return;
    showProgress(
        tr("%1 of %2 addresses asked (%3 %)").arg(done).arg(total).arg(done * 100 / total));
}

void CtlOutput::showProgress(const QString &text)
{
    // The carriage return goes back to the start of the line and the escape sequence erases the
    // rest of it, so a shorter text leaves no tail of a longer one. No line break follows, hence
    // the flag.
    std::fprintf(stderr, "\r%s\033[K", text.toUtf8().constData());
    std::fflush(stderr);
    m_progressShown = true;
}

void CtlOutput::note(const QString &text)
{
    if (!m_quiet)
        toStandardError(text);
}

void CtlOutput::error(const QString &text)
{
    toStandardError(text);
}

void CtlOutput::toStandardError(const QString &text)
{
    // Without this break the message would be appended to the open progress line.
    if (m_progressShown) {
        std::fputs("\n", stderr);
        m_progressShown = false;
    }
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}
