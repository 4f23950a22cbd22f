#pragma once

#include <QHostAddress>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>

class QSettings;

// The HTTP proxy of the preferences -- the keys "use_proxy", "proxy_addr", "proxy_port",
// "use_noproxy" and "no_proxy" of the group "KVNTree" -- and the one rule that every
// transfer follows, to a device or to the update server, in the window and in kvnctl:
// - the proxy is in use when it is switched on, has an address and a port from 1 to
//   65535 (a proxy without a port cannot be reached; the preferences refuse it);
// - with the exception list switched on, a host is reached directly when an entry names
//   it exactly as it is written, or when an entry is a dotted address equal to the
//   host's address.
class ProxySettings
{
public:
    bool use = false;
    bool useExceptions = false;
    QString address;
    int port = 0;
    QStringList exceptions;

    // From the group "KVNTree" of the store in hand.
    static ProxySettings read(const QSettings &settings);
    // From the program's settings store; only reads it.
    static ProxySettings load();
    void write(QSettings &settings) const;

    bool isActive() const;
    // Whether the exception list sends this host (written as the user gave it, with the
    // address it stands for, or a null one when that is not known) past the proxy.
    bool excepts(const QString &host, const QHostAddress &hostAddress) const;
    // The proxy for a host: none when it is off or the host is excepted.
    QNetworkProxy proxyFor(const QString &host, const QHostAddress &hostAddress) const;
    // The proxy itself, whoever it is for.
    QNetworkProxy networkProxy() const;
};
