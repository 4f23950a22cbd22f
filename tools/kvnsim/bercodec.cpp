/*
 * Splits BER bytes into tags and values and builds such bytes from numbers and object identifiers.
 * read() steps through one level; to descend, a caller gives the value it returned to a new
 * reader. The encoders finish in tlv(), which adds tag and length, while oidText() and
 * integerValue() decode bare contents without them.
 */
#include "bercodec.h"

#include <QStringList>

bool BerReader::read(quint8 *tag, QByteArray *value)
{
    if (m_pos + 2 > m_data.size())
        return false;
    *tag = quint8(m_data[m_pos]);
    if ((*tag & 0x1F) == 0x1F)
        return false; // multi-byte tags never occur in SNMP
    qint64 length = quint8(m_data[m_pos + 1]);
    qsizetype pos = m_pos + 2;
    // Long form: the low seven bits count the length bytes that follow. 82 01 2C has two of them
    // and means 300. A count of 0, the indefinite form, is refused, as are more than four.
    if (length & 0x80) {
        const int count = int(length & 0x7F);
        if (count == 0 || count > 4 || pos + count > m_data.size())
            return false;
        length = 0;
        for (int i = 0; i < count; ++i)
            length = (length << 8) | quint8(m_data[pos + i]);
        pos += count;
    }
    if (length > m_data.size() - pos)
        return false;
    *value = m_data.mid(pos, length);
    // The position moves only on success, so after a failure atEnd() stays false and a loop must
    // stop on the result of read().
    m_pos = pos + length;
    return true;
}

QByteArray BerReader::tlv(quint8 tag, const QByteArray &value)
{
    QByteArray result(1, char(tag));
    const qsizetype length = value.size();
    if (length < 0x80) {
        result.append(char(length));
    } else {
        QByteArray digits;
        for (qsizetype rest = length; rest > 0; rest >>= 8)
            digits.prepend(char(rest & 0xFF));
        result.append(char(0x80 | digits.size()));
        result.append(digits);
    }
    return result + value;
}

QByteArray BerReader::integer(qint64 value)
{
    QByteArray bytes;
    for (int i = 7; i >= 0; --i)
        bytes.append(char((value >> (i * 8)) & 0xFF));
    // Drop leading bytes that only repeat the sign.
    while (bytes.size() > 1 &&
           ((bytes[0] == 0 && !(bytes[1] & 0x80)) || (bytes[0] == char(0xFF) && (bytes[1] & 0x80))))
        bytes.remove(0, 1);
    return tlv(0x02, bytes);
}

QByteArray BerReader::integerOfWidth(qint64 value, int width)
{
    QByteArray bytes;
    for (int i = width - 1; i >= 0; --i)
        bytes.append(char((value >> (i * 8)) & 0xFF));
    return tlv(0x02, bytes);
}

QByteArray BerReader::oid(const QString &dotted)
{
    const QStringList parts = dotted.split('.');
    QByteArray bytes;
    if (parts.size() < 2)
        return tlv(0x06, bytes);
    // The first two arcs share one byte: 1.3 becomes 43.
    bytes.append(char(parts[0].toInt() * 40 + parts[1].toInt()));
    for (int i = 2; i < parts.size(); ++i) {
        quint64 arc = parts[i].toULongLong();
        // Seven bits per byte, the high bit set on all but the last: 311 becomes 82 37.
        QByteArray encoded(1, char(arc & 0x7F));
        while (arc >>= 7)
            encoded.prepend(char(0x80 | (arc & 0x7F)));
        bytes.append(encoded);
    }
    return tlv(0x06, bytes);
}

QString BerReader::oidText(const QByteArray &encoded)
{
    if (encoded.isEmpty())
        return QString();
    QStringList parts;
    // The first arc is at most 2, so 180 reads as 2.100, not 4.20.
    const int first = quint8(encoded[0]);
    parts << QString::number(qMin(first / 40, 2))
          << QString::number(first - qMin(first / 40, 2) * 40);
    quint64 arc = 0;
    for (qsizetype i = 1; i < encoded.size(); ++i) {
        arc = (arc << 7) | (quint8(encoded[i]) & 0x7F);
        if (!(quint8(encoded[i]) & 0x80)) {
            parts << QString::number(arc);
            arc = 0;
        }
    }
    return parts.join('.');
}

qint64 BerReader::integerValue(const QByteArray &content)
{
    if (content.isEmpty())
        return 0;
    // Starting from -1 extends the sign: FF gives -1, 00 FF gives 255.
    qint64 value = (content[0] & 0x80) ? -1 : 0;
    for (char c : content.left(8))
        value = (value << 8) | quint8(c);
    return value;
}
