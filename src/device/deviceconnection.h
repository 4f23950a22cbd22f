#pragma once

#include <QAuthenticator>
#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QUrl>

class QHostAddress;
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

// How one request object reaches its devices, decided by its first request: straight,
// each request on a socket of its own (DeviceReply), or through the process's proxy
// (RequestContext) unless its exception list names the device, with the network access
// manager. Downloads always take the manager, which hands a large body over faster than
// the own socket does yet.
class DeviceConnection : public QObject
{
    Q_OBJECT

public:
    using Fields = QList<QPair<QByteArray, QByteArray>>;

    // A request's URL and its header fields in the order they go out. The fields are kept
    // as a plain list: Qt's request class looks every field set up against every other and
    // against the headers it knows, which a device's short request paid for each time.
    struct Request
    {
        QUrl url;
        Fields fields;
    };

    explicit DeviceConnection(QObject *parent = nullptr);

    // The decision is made once, for the device the object talks to first; later requests
    // keep it, whatever their host.
    bool decided() const { return m_decided; }
    void decide(const QString &host, const QHostAddress &address);
    const QNetworkProxy &proxy() const { return m_proxy; }

    // A request for uri on the device at the address (dotted): "Host", the given fields and
    // the cookie, in this order, and what every device request has (identity encoding, the
    // program as user agent). A request the network access manager sends also has its cache,
    // HTTP/2 and cookie handling turned off (the own reply has none of them).
    static Request prepare(const QString &host, const QString &address, const QString &uri,
                           const Fields &fields, const QByteArray &cookie);
    // Sends it with its Content-Length (unless a GET) and then the authorization, if any.
    // A streamed body goes out as it is read, never gathered in memory first.
    QNetworkReply *send(const QByteArray &method, Request request, const QByteArray &body,
                        QIODevice *bodyDevice, const QByteArray &authorization, bool download);
    // Sets the field as QNetworkRequest::setRawHeader() does: in its place when the list
    // has it already (names compared regardless of case), at the end otherwise.
    static void setField(Fields &fields, const QByteArray &name, const QByteArray &value);

signals:
    void authenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);
    // A device reached straight took these Basic credentials.
    void authorizationAccepted(const QByteArray &authorization);

private:
    QNetworkAccessManager *manager();

    bool m_decided = false;
    QNetworkProxy m_proxy{QNetworkProxy::NoProxy};
    QNetworkAccessManager *m_manager = nullptr; // created when first needed
};
