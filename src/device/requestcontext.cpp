/*
 * Builds the one context on first use and overwrites a host's earlier password.
 */
#include "device/requestcontext.h"

RequestContext &RequestContext::instance()
{
    static RequestContext context;
    return context;
}

void RequestContext::setPassword(const QString &host, const QString &password)
{
    m_passwords.insert(host, password);
}
