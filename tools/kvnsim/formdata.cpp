#include "formdata.h"

#include "textdecoding.h"

FormData::FormData(const QByteArray &encoded)
{
    add(encoded);
}

void FormData::add(const QByteArray &encoded)
{
    for (const QByteArray &pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        m_fields.append({decode(name), decode(value)});
    }
}

QString FormData::value(const QString &name) const
{
    for (const auto &field : m_fields) {
        if (field.first == name)
            return field.second;
    }
    return QString();
}

QList<QString> FormData::values(const QString &name) const
{
    QList<QString> result;
    for (const auto &field : m_fields) {
        if (field.first == name)
            result.append(field.second);
    }
    return result;
}

bool FormData::contains(const QString &name) const
{
    for (const auto &field : m_fields) {
        if (field.first == name)
            return true;
    }
    return false;
}

QString FormData::decode(const QByteArray &component)
{
    QByteArray plus = component;
    plus.replace('+', ' ');
    return decodeMixedText(QByteArray::fromPercentEncoding(plus));
}
