/*
 * Splits a filter text into terms once, on construction, and resolves column names to indexes, so
 * that matches() only compares strings. A term needs one matching column, and all terms must
 * match. The indexes refer to the column list given to the constructor, which the values must
 * follow.
 */
#include "fleet/fleetfilter.h"

#include <QRegularExpression>

namespace {

// The terms of a filter text as written: split at blanks outside double quotes, the quotes
// kept; a quote without its closing partner runs to the end.
QStringList terms(const QString &text)
{
    QStringList terms;
    QString term;
    bool quoted = false;
    // For example, a "b c" d gives three terms, the middle one still in its quotes. Several blanks
    // in a row add no empty terms.
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c.isSpace() && !quoted) {
            if (!term.isEmpty())
                terms.append(term);
            term.clear();
        } else {
            term += c;
        }
    }
    if (!term.isEmpty())
        terms.append(term);
    return terms;
}

QString withoutQuotes(QString text)
{
    text.remove(QLatin1Char('"'));
    return text;
}

QString withoutBlanks(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

} // namespace

FleetFilter::FleetFilter(const QString &text, const QList<Column> &columns)
{
    // The name ends at the first colon outside quotes: "a:b" in quotes is text.
    static const QRegularExpression named(QStringLiteral("^([^\":]+):(.*)$"));
    for (const QString &written : terms(text)) {
        Term term;
        const QRegularExpressionMatch match = named.match(written);
        if (match.hasMatch())
            term.columns = columnsNamed(match.captured(1), columns);
        // Quotes go only now, because the pattern needs them to tell a quoted colon from a
        // separator. If the name fits no column, the whole term as written is searched for.
        term.text = withoutQuotes(term.columns.isEmpty() ? written : match.captured(2));
        if (term.text.isEmpty() && term.columns.isEmpty())
            continue; // "" alone
        // A known column name with nothing after the colon is kept with an empty text, which every
        // value contains, so it hides no device.
        m_terms.append(term);
    }
}

QList<int> FleetFilter::columnsNamed(const QString &name, const QList<Column> &columns)
{
    QList<int> named;
    for (int i = 0; i < columns.size(); ++i) {
        const Column &column = columns.at(i);
        bool found = column.key.compare(name, Qt::CaseInsensitive) == 0;
        for (const QString &title : column.titles) {
            if (found)
                break;
            // A title "Software Version" is found by softwareversion, software or version, in any
            // case.
            found = title.compare(name, Qt::CaseInsensitive) == 0 ||
                    withoutBlanks(title).compare(name, Qt::CaseInsensitive) == 0 ||
                    title.split(QLatin1Char(' '), Qt::SkipEmptyParts)
                        .contains(name, Qt::CaseInsensitive);
        }
        if (found)
            named.append(i);
    }
    return named;
}

bool FleetFilter::matches(const QStringList &values) const
{
    for (const Term &term : m_terms) {
        bool found = false;
        if (term.columns.isEmpty()) {
            for (const QString &value : values) {
                if (value.contains(term.text, Qt::CaseInsensitive)) {
                    found = true;
                    break;
                }
            }
        } else {
            for (const int column : term.columns) {
                // value() gives an empty string when the list is too short, so a missing column
                // matches no word.
                if (values.value(column).contains(term.text, Qt::CaseInsensitive)) {
                    found = true;
                    break;
                }
            }
        }
        if (!found)
            return false;
    }
    // Also reached without any terms: an empty filter matches everything.
    return true;
}
