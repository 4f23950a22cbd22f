#include "ctlscanrange.h"

#include "discovery/iprange.h"

#include <QCoreApplication>

bool CtlScanRange::parse(const QString &text, QString *error)
{
    const auto refuse = [&](const char *message) {
        *error = QCoreApplication::translate("CtlScanRange", message).arg(text);
        return false;
    };
    const int dash = int(text.indexOf(QLatin1Char('-')));
    const int slash = int(text.indexOf(QLatin1Char('/')));
    if (dash > 0 && slash < 0) {
        m_from = IpRange::parseAddress(text.left(dash));
        m_to = IpRange::parseAddress(text.mid(dash + 1));
    } else if (slash > 0 && dash < 0) {
        const QHostAddress base = IpRange::parseAddress(text.left(slash));
        bool ok = false;
        const int bits = text.mid(slash + 1).toInt(&ok, 10);
        if (base.isNull() || !ok || bits < 0 || bits > 32)
            return refuse("\"%1\" is not a range (a.b.c.d-e.f.g.h or a.b.c.d/n)");
        const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
        m_from = QHostAddress(base.toIPv4Address() & mask);
        m_to = QHostAddress((base.toIPv4Address() & mask) | ~mask);
    } else {
        return refuse("\"%1\" is not a range (a.b.c.d-e.f.g.h or a.b.c.d/n)");
    }
    if (m_from.isNull() || m_to.isNull())
        return refuse("\"%1\" is not a range (a.b.c.d-e.f.g.h or a.b.c.d/n)");
    if (!IpRange(m_from, m_to).isValid())
        return refuse("the range \"%1\" must go from a lower to a higher address");
    return true;
}
