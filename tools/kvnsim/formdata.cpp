/*
 * Splits URL-encoded text into name and value pairs and looks them up by decoded name. The pairs
 * stay in a list, not a map, so order and repeated names survive. Bodies and query strings share
 * the splitting and differ in the decoder that add() picks from m_query.
 */
#include "formdata.h"

#include "textdecoding.h"

FormData::FormData(const QByteArray &encoded)
{
    add(encoded);
}

FormData FormData::fromQuery(const QByteArray &query)
{
    FormData form;
    // Must be set before add(), which chooses its decoder from it.
    form.m_query = true;
    form.add(query);
    return form;
}

void FormData::add(const QByteArray &encoded)
{
    const auto decoded = m_query ? &FormData::decodePercent : &FormData::decode;
    // Splitting comes before decoding, so an encoded %26 or %3D inside a value does not break it
    // up.
    for (const QByteArray &pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first "=" separates: "a=b=c" gives the value "b=c", and a bare "a" gives a
        // field with an empty value.
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        m_fields.append({decoded(name), decoded(value)});
    }
}

// The first match wins. A missing field gives a null string, which also counts as empty;
// contains() tells the two cases apart.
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
    // Blanks are put in before the percent decoding, so that an encoded plus (%2B) comes out as a
    // plus sign.
    plus.replace('+', ' ');
    return decodeMixedText(QByteArray::fromPercentEncoding(plus));
}

QString FormData::decodePercent(const QByteArray &component)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(component));
}
