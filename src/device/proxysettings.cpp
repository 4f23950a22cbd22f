/*
 * Moves the proxy preferences between settings and plain fields, and turns them into the
 * QNetworkProxy for a connection. read() and write() use bare keys in whatever group the caller
 * has opened, while load() opens the group itself. proxyFor() asks isActive() and excepts() first,
 * then leaves the building to networkProxy().
 */
#include "device/proxysettings.h"

#include "base/appsettings.h"
#include "device/hostresolver.h"

namespace {

const QString useKey = QStringLiteral("use_proxy");
const QString useExceptionsKey = QStringLiteral("use_noproxy");
const QString addressKey = QStringLiteral("proxy_addr");
const QString portKey = QStringLiteral("proxy_port");
const QString exceptionsKey = QStringLiteral("no_proxy");

constexpr int highestPort = 65535;

} // namespace

ProxySettings ProxySettings::read(const QSettings &settings)
{
    ProxySettings proxy;
    proxy.use = settings.value(useKey, false).toBool();
    proxy.useExceptions = settings.value(useExceptionsKey, false).toBool();
    proxy.address = settings.value(addressKey).toString();
    proxy.port = settings.value(portKey, 0).toInt();
    proxy.exceptions = settings.value(exceptionsKey).toStringList();
    return proxy;
}

ProxySettings ProxySettings::load()
{
    // Only read: a QSettings that is never changed never writes its file.
    ScopedSettings settings;
    settings.beginGroup(QStringLiteral("KVNTree"));
    return read(settings);
}

void ProxySettings::write(QSettings &settings) const
{
    settings.setValue(useKey, use);
    settings.setValue(useExceptionsKey, useExceptions);
    settings.setValue(addressKey, address);
    settings.setValue(portKey, port);
    settings.setValue(exceptionsKey, exceptions);
}

bool ProxySettings::isActive() const
{
    // A missing or non-numeric port is read as 0 and so leaves the proxy inactive. The upper bound
    // also keeps the quint16 cast in networkProxy() exact: 65535 passes, 65536 would wrap to 0.
    return use && !address.isEmpty() && port > 0 && port <= highestPort;
}

bool ProxySettings::excepts(const QString &host, const QHostAddress &hostAddress) const
{
    if (!useExceptions)
        return false;
    for (const QString &exception : exceptions) {
        // The comparison is case-sensitive, so an entry "Printer1" does not except the host
        // "printer1".
        if (exception == host)
            return true;
        const QHostAddress listed = HostResolver::parseDotted(exception);
        // Two null addresses compare equal: without the null check, an entry that parses to none
        // would except every host whose address is unknown.
        if (!listed.isNull() && listed == hostAddress)
            return true;
    }
    return false;
}

QNetworkProxy ProxySettings::proxyFor(const QString &host, const QHostAddress &hostAddress) const
{
    if (!isActive() || excepts(host, hostAddress))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return networkProxy();
}

QNetworkProxy ProxySettings::networkProxy() const
{
    if (!isActive())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, address, quint16(port));
}
