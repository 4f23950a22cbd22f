#include "discovery/iprange.h"

#include "base/debuglog.h"

#include <QStringList>

namespace {

// The lowest usable address at or above from; above 0xFFFFFFFF when there is none.
quint64 usableAtOrAbove(quint64 from)
{
    const quint64 octet = from & 0xFF;
    if (octet == 0)
        return from + 1;
    if (octet == 255)
        return from + 2;
    return from;
}

// How many usable addresses lie in 0..address.
quint64 usableUpTo(quint32 address)
{
    return quint64(address >> 8) * 254 + qMin<quint32>(address & 0xFF, 254);
}

bool toIPv4(const QHostAddress &address, quint32 *value)
{
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    *value = address.toIPv4Address();
    return true;
}

} // namespace

IpRange::IpRange(const QHostAddress &from, const QHostAddress &to)
{
    quint32 low = 0;
    quint32 high = 0;
    if (!toIPv4(from, &low) || !toIPv4(to, &high) || low >= high)
        return;
    m_valid = true;
    m_first = low;
    m_last = high;
    const quint64 start = usableAtOrAbove(low);
    m_current = start <= high ? quint32(start) : 0;
}

IpRange IpRange::single(const QHostAddress &address)
{
    IpRange range;
    quint32 value = 0;
    if (!toIPv4(address, &value))
        return range;
    range.m_valid = true;
    range.m_first = value;
    range.m_last = value;
    range.m_current = isUsable(value) ? value : 0;
    return range;
}

QHostAddress IpRange::parseAddress(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return QHostAddress();
    quint32 address = 0;
    for (const QString &part : parts) {
        const QString digits = part.trimmed();
        if (digits.isEmpty() || digits.size() > 3)
            return QHostAddress();
        // Checked by hand so that signs and non-ASCII digits are refused; with at most three
        // digits, toUInt() below cannot overflow.
        for (const QChar c : digits) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return QHostAddress();
        }
        const uint octet = digits.toUInt();
        if (octet > 255)
            return QHostAddress();
        address = address << 8 | octet;
    }
    return QHostAddress(address);
}

QString IpRange::paddedAddress(const QHostAddress &address)
{
    const quint32 value = address.toIPv4Address();
    QStringList octets;
    for (int shift = 24; shift >= 0; shift -= 8)
        octets << QStringLiteral("%1").arg((value >> shift) & 0xFF, 3, 10, QLatin1Char('0'));
    return octets.join(QLatin1Char('.'));
}

bool IpRange::isUsable(quint32 address)
{
    const quint32 octet = address & 0xFF;
    return octet != 0 && octet != 255;
}

quint32 IpRange::count() const
{
    quint32 n = 0;
    if (isValid())
        n = quint32(usableUpTo(m_last) - usableUpTo(m_first) + (isUsable(m_first) ? 1 : 0));
    debugLog(0, "<14>Range %s - %s : %u\n", qPrintable(first().toString()),
             qPrintable(last().toString()), n);
    return n;
}

QHostAddress IpRange::current() const
{
    if (m_current == 0 || m_current > m_last)
        return QHostAddress();
    return QHostAddress(m_current);
}

void IpRange::advance()
{
    if (m_current == 0)
        return;
    const quint64 next = usableAtOrAbove(quint64(m_current) + 1);
    m_current = next <= m_last ? quint32(next) : 0;
}
