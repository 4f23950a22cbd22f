/*
 * Decides which Basic credentials and which cookie go with a request to a device, and how a
 * challenge is answered. start() resets the state of one request and loads the cached password;
 * authorizationFor() then picks what is sent at once. answerFromCache() can meet one challenge,
 * and after that new credentials have to come through ask() and answer(). The accepted credentials
 * and the cookies survive start() and serve later requests.
 */
#include "device/devicecredentials.h"

#include "device/deviceoperations.h"
#include "device/devicereply.h"
#include "device/passwordprompt.h"
#include "device/requestcontext.h"

#include <QAuthenticator>
#include <QNetworkCookie>
#include <QUrl>

namespace {

const QString adminUser = QStringLiteral("admin");

QUrl hostUrl(const QString &host)
{
    return QUrl(QStringLiteral("http://") + host);
}

} // namespace

void DeviceCredentials::start(const QString &host)
{
    m_tried = false;
    m_asked = false;
    m_user.clear();
    m_password.clear();
    const RequestContext &context = RequestContext::instance();
    if (context.hasPassword(host)) {
        // A non-empty m_user is the mark for "password known", so an empty cached password still
        // counts.
        m_user = adminUser;
        m_password = context.password(host);
    }
}

bool DeviceCredentials::ask(const QString &host, bool refused)
{
    if (m_askOnce && m_asked)
        return false;
    // Set before the prompt, so a cancel counts as having asked too.
    m_asked = true;
    QString password;
    if (!PasswordPrompt::ask(m_promptParent, host, refused, &password))
        return false;
    RequestContext::instance().setPassword(host, password);
    m_user = adminUser;
    m_password = password;
    return true;
}

QByteArray DeviceCredentials::authorizationFor(const QString &host, const QString &uri, bool resent)
{
    QByteArray authorization;
    if (!m_user.isEmpty() && (DeviceOperations::isProtected(uri) || resent)) {
        authorization = DeviceReply::basicCredentials(m_user, m_password);
        m_tried = true; // a challenge now is their refusal
    } else if (m_acceptedHost == host) {
        // Accepted credentials go only to the host that took them.
        authorization = m_accepted;
    }
    m_sent = authorization;
    return authorization;
}

void DeviceCredentials::accepted(const QString &host, const QByteArray &authorization)
{
    if (authorization.isEmpty())
        return;
    m_accepted = authorization;
    m_acceptedHost = host;
}

bool DeviceCredentials::unsentPassword() const
{
    // m_sent holds what authorizationFor() chose; a password given later in answer to a challenge
    // does not change it.
    return !m_user.isEmpty() && DeviceReply::basicCredentials(m_user, m_password) != m_sent;
}

bool DeviceCredentials::answerFromCache(QAuthenticator *authenticator)
{
    if (m_user.isEmpty() || m_tried)
        return false;
    m_tried = true;
    // An empty cached password is a password too: "admin" with none is tried once.
    authenticator->setUser(m_user);
    authenticator->setPassword(m_password);
    return true;
}

void DeviceCredentials::answer(QAuthenticator *authenticator)
{
    // With an empty password the authenticator stays blank, which DeviceReply takes as no
    // credentials and lets the 401 stand.
    if (!m_password.isEmpty()) {
        authenticator->setUser(m_user);
        authenticator->setPassword(m_password);
    }
    m_tried = true;
}

QByteArray DeviceCredentials::cookieHeader(const QString &host) const
{
    if (!m_cookieJar)
        return QByteArray();
    const QList<QNetworkCookie> cookies = m_cookieJar->cookiesForUrl(hostUrl(host));
    if (cookies.isEmpty())
        return QByteArray();
    return cookies.first().name() + '=' + cookies.first().value();
}

void DeviceCredentials::storeCookies(const QString &host, const QByteArray &setCookie)
{
    if (setCookie.isEmpty())
        return;
    // DeviceReply joins repeated Set-Cookie fields with a line break, at which parseCookies()
    // splits them again.
    const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(setCookie);
    if (cookies.isEmpty())
        return;
    if (!m_cookieJar)
        m_cookieJar = std::make_unique<QNetworkCookieJar>();
    m_cookieJar->setCookiesFromUrl(cookies, hostUrl(host));
}
