#include "device/hostresolver.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QMetaObject>
#include <QObject>

#include <optional>

namespace HostResolver {

namespace {

std::optional<QHash<QString, QHostAddress>> &knownNames()
{
    static std::optional<QHash<QString, QHostAddress>> names;
    return names;
}

QString nameKey(const QString &name)
{
    QString key = name.toLower();
    if (key.endsWith(QLatin1Char('.')))
        key.chop(1);
    return key;
}

// A name that is answered without the system's resolver: from the table of known names,
// or as no address at all.
bool answeredHere(const QString &name, QHostAddress *address)
{
    if (name.isEmpty() || isDotted(name)) {
        *address = parseDotted(name);
        return true;
    }
    if (isNeverResolvable(name)) {
        *address = QHostAddress();
        return true;
    }
    if (!knownNames())
        return false;
    *address = knownNames()->value(nameKey(name));
    return true;
}

// The octets of a dotted host, or false when it is not one. Without allocations: the
// tree sorts its address column with it.
bool dottedParts(QStringView host, quint32 *address, bool *fits)
{
    host = host.trimmed();
    quint32 value = 0;
    bool inRange = true;
    int parts = 0;
    int digits = 0;
    int octet = 0;
    for (qsizetype i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host.at(i) == QLatin1Char('.')) {
            if (digits == 0 || ++parts > 4)
                return false;
            inRange = inRange && octet <= 255;
            value = (value << 8) | quint32(octet & 0xff);
            digits = 0;
            octet = 0;
            continue;
        }
        const char16_t c = host.at(i).unicode();
        if (c < u'0' || c > u'9' || ++digits > 3)
            return false;
        octet = octet * 10 + (c - u'0');
    }
    if (parts != 4)
        return false;
    *address = value;
    *fits = inRange;
    return true;
}

} // namespace

LookupReceiver::LookupReceiver(QObject *context, std::function<void(const QHostAddress &)> done)
    : QObject(QCoreApplication::instance()), m_context(context), m_done(std::move(done))
{
}

void LookupReceiver::answer(const QHostInfo &info)
{
    if (m_context)
        m_done(firstIPv4(info.addresses()));
    deleteLater();
}

bool isDotted(const QString &host)
{
    quint32 address = 0;
    bool fits = false;
    return dottedParts(host, &address, &fits);
}

bool dottedAddress(QStringView host, quint32 *address)
{
    bool fits = false;
    return dottedParts(host, address, &fits) && fits;
}

QHostAddress parseDotted(const QString &host)
{
    quint32 address = 0;
    return dottedAddress(host, &address) ? QHostAddress(address) : QHostAddress();
}

QHostAddress firstIPv4(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &address : addresses) {
        bool isIPv4 = false;
        const quint32 ipv4 = address.toIPv4Address(&isIPv4);
        // An IPv4-mapped IPv6 answer is the same IPv4 address.
        if (isIPv4)
            return QHostAddress(ipv4);
    }
    return QHostAddress();
}

bool isNeverResolvable(const QString &name)
{
    const QString key = nameKey(name.trimmed());
    return key == QLatin1String("invalid") || key.endsWith(QLatin1String(".invalid"));
}

void setKnownNames(const QHash<QString, QHostAddress> &names)
{
    QHash<QString, QHostAddress> table;
    for (auto it = names.constBegin(); it != names.constEnd(); ++it)
        table.insert(nameKey(it.key()), it.value());
    knownNames() = table;
}

void clearKnownNames()
{
    knownNames().reset();
}

bool knownAtOnce(const QString &host, QHostAddress *address)
{
    return answeredHere(host.trimmed(), address);
}

QHostAddress resolve(const QString &host)
{
    const QString name = host.trimmed();
    QHostAddress address;
    if (answeredHere(name, &address))
        return address;
    return firstIPv4(QHostInfo::fromName(name).addresses());
}

void lookup(const QString &host, QObject *context, std::function<void(const QHostAddress &)> done)
{
    const QString name = host.trimmed();
    QHostAddress address;
    if (answeredHere(name, &address)) {
        QMetaObject::invokeMethod(
            context, [done, address] { done(address); }, Qt::QueuedConnection);
        return;
    }
    // The answer goes to an object of its own that waits for it even when the asker has
    // gone: Qt frees what it holds for a look-up only once the answer is delivered.
    auto *receiver = new LookupReceiver(context, std::move(done));
    QHostInfo::lookupHost(name, receiver, &LookupReceiver::answer);
}

} // namespace HostResolver
