/*
 * Turns one range argument into a first and a last address and passes them to the discovery
 * engine. parse() has to succeed before count() and addTo() mean anything. Both treat equal ends
 * as a single address and leave the rest to IpRange or Server, so that the count follows the
 * engine's own rules.
 */
#include "ctlscanrange.h"

#include "discovery/iprange.h"
#include "discovery/server.h"

#include <QCoreApplication>

bool CtlScanRange::parse(const QString &text, QString *error)
{
    // Puts the refused text into the message and returns false, so that a caller can return its
    // result directly.
    const auto refuse = [&](const char *message) {
        *error = QCoreApplication::translate("CtlScanRange", message).arg(text);
        return false;
    };
    const int dash = int(text.indexOf(QLatin1Char('-')));
    const int slash = int(text.indexOf(QLatin1Char('/')));
    // A separator in first place, or a dash together with a slash, matches none of the three forms
    // and ends in the last branch.
    if (dash > 0 && slash < 0) {
        m_from = IpRange::parseAddress(text.left(dash));
        m_to = IpRange::parseAddress(text.mid(dash + 1));
    } else if (slash > 0 && dash < 0) {
        const QHostAddress base = IpRange::parseAddress(text.left(slash));
        bool ok = false;
        const int bits = text.mid(slash + 1).toInt(&ok, 10);
        if (base.isNull() || !ok || bits < 0 || bits > 32)
            return refuse("\"%1\" is not a range (a.b.c.d-e.f.g.h, a.b.c.d/n or a.b.c.d)");
        const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
        m_from = QHostAddress(base.toIPv4Address() & mask);
        m_to = QHostAddress((base.toIPv4Address() & mask) | ~mask);
    } else if (dash < 0 && slash < 0) {
        m_from = IpRange::parseAddress(text);
        m_to = m_from;
    } else {
        return refuse("\"%1\" is not a range (a.b.c.d-e.f.g.h, a.b.c.d/n or a.b.c.d)");
    }
    if (m_from.isNull() || m_to.isNull())
        return refuse("\"%1\" is not a range (a.b.c.d-e.f.g.h, a.b.c.d/n or a.b.c.d)");
    // Equal ends skip this check, as they are handled as one address and not as an IpRange.
    if (!isSingle() && !IpRange(m_from, m_to).isValid())
        return refuse("the range \"%1\" must go from a lower to a higher address");
    if (count() == 0)
        return refuse("the range \"%1\" holds no address to ask (those ending in .0 and .255 "
                      "are skipped)");
    return true;
}

quint32 CtlScanRange::count() const
{
    return isSingle() ? IpRange::single(m_from).count() : IpRange(m_from, m_to).count();
}

void CtlScanRange::addTo(Server &server) const
{
    if (isSingle())
        server.addAddress(m_from);
    else
        server.addRange(m_from, m_to);
}
