#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Which devices of a list a filter text shows. The text is a list of terms separated by
// blanks, and a device is shown when every term matches it:
// - a word, or words in double quotes ("no response"), matches when one of the columns
//   holds it;
// - NAME:word or NAME:"words" matches when a column that NAME names holds it. NAME is a
//   column's title in the user's language or in English, with or without its blanks, one
//   word of that title (version: names every column whose title has the word "Version"),
//   or the key of the parameter the column shows; case does not count. A NAME that names
//   no column makes the term a plain word, colon included (so "10.0.0.1:80" is found).
// Every comparison ignores case. An empty text shows every device.
class FleetFilter
{
public:
    struct Column
    {
        QString key;        // the device parameter the column shows ("swversion")
        QStringList titles; // its title as shown, and in English
    };

    FleetFilter() = default;
    FleetFilter(const QString &text, const QList<Column> &columns);

    bool isEmpty() const { return m_terms.isEmpty(); }
    // values: one per column, in the order of the columns given.
    bool matches(const QStringList &values) const;

private:
    struct Term
    {
        QString text;
        QList<int> columns; // empty: any column
    };

    static QList<int> columnsNamed(const QString &name, const QList<Column> &columns);

    QList<Term> m_terms;
};
