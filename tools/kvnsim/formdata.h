#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Fields of an application/x-www-form-urlencoded body or a query string, in order and
// with repeats ("ac=del&img=a&img=b" has two "img").
class FormData
{
public:
    FormData() = default;
    explicit FormData(const QByteArray &encoded);

    void add(const QByteArray &encoded);
    QString value(const QString &name) const;
    QList<QString> values(const QString &name) const;
    bool contains(const QString &name) const;

    // "+" is a blank, %XX a byte; the bytes are read as mixed UTF-8 and Latin-1.
    static QString decode(const QByteArray &component);

private:
    QList<QPair<QString, QString>> m_fields;
};
