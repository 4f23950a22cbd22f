#pragma once

#include <QHostAddress>
#include <QString>
#include <QtGlobal>

// An IPv4 address range that is walked one usable address at a time. Addresses are
// 32-bit values in host order; an address is usable when its last octet is neither 0
// nor 255. While current() is not null, first <= current <= last and current is usable.
class IpRange
{
public:
    IpRange() = default;
    // Invalid (and empty) when an address is null or not IPv4, or from is not below to.
    IpRange(const QHostAddress &from, const QHostAddress &to);
    // The one address alone (invalid when it is null or not IPv4): what a caller that
    // names a single device asks for, where the range dialogs insist on two ends.
    static IpRange single(const QHostAddress &address);

    bool isValid() const { return m_valid; }
    QHostAddress first() const { return QHostAddress(m_first); }
    QHostAddress last() const { return QHostAddress(m_last); }

    // The usable addresses from first to last inclusive; logs the range with its count.
    // A whole IPv4 space has 4 261 412 864 of them, which fits 32 unsigned bits.
    quint32 count() const;
    // The next address to send to, or the null address when the range is used up.
    QHostAddress current() const;
    // Moves to the next usable address, or ends the range after last.
    void advance();

    static bool isUsable(quint32 address);
    // Dotted decimal with every octet read as a decimal number, so that the zero-padded
    // form of the range editor means what it shows (QHostAddress would take "010" as
    // octal); blanks around an octet are ignored. Null when the text does not parse.
    static QHostAddress parseAddress(const QString &text);
    // Dotted decimal with every octet zero-padded to three digits, as the range editor's
    // mask shows it: 10.0.0.5 is 010.000.000.005.
    static QString paddedAddress(const QHostAddress &address);

private:
    quint32 m_current = 0;
    quint32 m_first = 0;
    quint32 m_last = 0;
    bool m_valid = false;
};
