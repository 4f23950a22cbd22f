#pragma once

#include <QByteArray>
#include <QNetworkCookieJar>
#include <QString>

#include <memory>

class QAuthenticator;
class QWidget;

// What one request object proves itself with to its devices: the "admin" password of the
// session (the process's cache, or what the user gives when asked), the Basic credentials
// a device accepted (sent with later requests, so that a body is not cut off by a
// challenge), and the device's login cookie, kept for the object's lifetime.
class DeviceCredentials
{
public:
    explicit DeviceCredentials(QWidget *promptParent) : m_promptParent(promptParent) {}

    // A request to host starts: the cached password, if any, becomes the connection's.
    void start(const QString &host);
    bool hasPassword() const { return !m_user.isEmpty(); }
    QString password() const { return m_password; }

    // Work that comes back by itself asks at most once per request.
    void setAskOnce(bool on) { m_askOnce = on; }
    // Asks the user for the device's password (refused: the last one was refused). An
    // answer, an empty one too, goes into the cache and becomes the connection's.
    bool ask(const QString &host, bool refused);

    // The credentials that go with a request from the start: the connection's to a path a
    // device protects (or to an upload sent again), otherwise what the device accepted.
    QByteArray authorizationFor(const QString &host, const QString &uri, bool resent);
    // What went with the request last sent.
    QByteArray sentAuthorization() const { return m_sent; }
    void accepted(const QString &host, const QByteArray &authorization);
    // The connection has a password that did not go with the request last sent.
    bool unsentPassword() const;

    // The first challenge is answered with the cached password; false once it was tried.
    bool answerFromCache(QAuthenticator *authenticator);
    // A challenge answered with what the user just gave.
    void answer(QAuthenticator *authenticator);
    // Credentials were given during the request in hand: a challenge now refuses them.
    bool tried() const { return m_tried; }

    QByteArray cookieHeader(const QString &host) const;
    void storeCookies(const QString &host, const QByteArray &setCookie);

private:
    QWidget *m_promptParent; // not owned; outlives the request by contract
    QString m_user;          // what the connection answers challenges with
    QString m_password;      // (never logged)
    QByteArray m_accepted;   // what the device accepted, sent with later requests
    QString m_acceptedHost;
    QByteArray m_sent;
    bool m_tried = false;
    bool m_askOnce = false;
    bool m_asked = false; // the user was asked during the request in hand
    // Made with the first cookie a device sets: most requests never see one.
    std::unique_ptr<QNetworkCookieJar> m_cookieJar;
};
