#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Fields of an application/x-www-form-urlencoded body or of a query string, in order and
// with repeats ("ac=del&img=a&img=b" has two "img").
class FormData
{
public:
    FormData() = default;
    // A form body: "+" is a blank.
    explicit FormData(const QByteArray &encoded);
    // A query string: only %XX is decoded, "+" stays a plus sign, the bytes are UTF-8.
    static FormData fromQuery(const QByteArray &query);

    QString value(const QString &name) const;
    QList<QString> values(const QString &name) const;
    bool contains(const QString &name) const;

    // "+" is a blank, %XX a byte; the bytes are read as mixed UTF-8 and Latin-1.
    static QString decode(const QByteArray &component);
    // %XX is a byte and nothing else is special; the bytes are UTF-8 (a path segment).
    static QString decodePercent(const QByteArray &component);

private:
    void add(const QByteArray &encoded);

    QList<QPair<QString, QString>> m_fields;
    bool m_query = false;
};
