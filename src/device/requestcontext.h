#pragma once

#include "device/proxysettings.h"

#include <QHash>
#include <QString>

// What every device request of the process shares: the request ids, the devices' "admin"
// passwords of this session (never stored, never logged), the secure-connection flags the
// device list registers, the proxy, and the time and size limits. The window and kvnctl
// configure it from the same settings (ProxySettings); requests read it when they start.
// One instance, instance(), used from the GUI thread only.
class RequestContext
{
public:
    static RequestContext &instance();

    // Every request start takes the next id.
    int nextRequestId() { return m_nextRequestId++; }

    // Passwords under the host text exactly as the callers pass it.
    void setPassword(const QString &host, const QString &password);
    bool hasPassword(const QString &host) const { return m_passwords.contains(host); }
    QString password(const QString &host) const { return m_passwords.value(host); }
    void forgetPassword(const QString &host) { m_passwords.remove(host); }
    void clearPasswords() { m_passwords.clear(); }

    void setHostSecure(const QString &host, bool secure) { m_secureHosts.insert(host, secure); }
    bool hostSecure(const QString &host) const { return m_secureHosts.value(host, false); }

    // Applies to connections created afterwards.
    void setProxy(const ProxySettings &proxy) { m_proxy = proxy; }
    const ProxySettings &proxy() const { return m_proxy; }
    // The proxy of the manager's settings store, as the window applies it.
    void loadProxy() { m_proxy = ProxySettings::load(); }

    // How long a request may go without a byte moving either way.
    int idleTimeout() const { return m_idleTimeout; }
    void setIdleTimeout(int milliseconds) { m_idleTimeout = milliseconds; }
    // How long a device may take to answer once it has a whole upload, or a request that
    // awaits its work: writing a large image takes minutes.
    int replyTimeout() const { return m_replyTimeout; }
    void setReplyTimeout(int milliseconds) { m_replyTimeout = milliseconds; }
    // How many bytes an XML or HTML reply may hold; downloads go to their file.
    qint64 maxReplySize() const { return m_maxReplySize; }
    void setMaxReplySize(qint64 bytes) { m_maxReplySize = bytes; }

private:
    RequestContext() = default;

    int m_nextRequestId = 1;
    QHash<QString, QString> m_passwords;
    QHash<QString, bool> m_secureHosts;
    ProxySettings m_proxy;
    int m_idleTimeout = 60000;
    int m_replyTimeout = 15 * 60 * 1000;
    qint64 m_maxReplySize = qint64(256) * 1024 * 1024;
};
