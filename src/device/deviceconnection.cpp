/*
 * Sends HTTP requests to devices over one of two paths and hands back the same reply type from
 * both. decide() belongs before the first send(), since it sets the proxy that picks the path, and
 * the manager takes that proxy only when it is created. prepare() builds the header list without
 * touching the object; send() adds length and authorization and starts the exchange. Both paths
 * emit authenticationRequired(), but authorizationAccepted() comes from DeviceReply alone.
 */
#include "device/deviceconnection.h"

#include "base/debuglog.h"
#include "base/version.h"
#include "device/devicereply.h"
#include "device/requestcontext.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

const qint64 downloadReadBuffer = 1024 * 1024;

// What every request to a device has in common, set up once: a refresh prepares one
// request per device, and building these anew each time was a good part of its work.
const QNetworkRequest &requestPrototype()
{
    // The lambda runs once, on the first call; send() copies the result, so one request's URL and
    // headers never reach the next.
    static const QNetworkRequest prototype = [] {
        QNetworkRequest request;
        // Manual keeps the manager's cookie jar out of it: a cookie travels as a plain "Cookie"
        // field in the request's own list.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        return request;
    }();
    return prototype;
}

const QByteArray &userAgent()
{
    static const QByteArray agent =
        QStringLiteral("KVN Manager/%1").arg(displayVersion()).toLatin1();
    return agent;
}

} // namespace

DeviceConnection::DeviceConnection(QObject *parent) : QObject(parent) {}

void DeviceConnection::decide(const QString &host, const QHostAddress &address)
{
    // An earlier decision is not checked for here; callers must test decided() first to keep it.
    m_decided = true;
    m_proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    const ProxySettings &proxy = RequestContext::instance().proxy();
    if (!proxy.isActive())
        return;
    if (proxy.excepts(host, address)) {
        debugLog(0, "<1>Do not set http proxy for %s.\n", qPrintable(host));
        return;
    }
    m_proxy = proxy.networkProxy();
}

QNetworkAccessManager *DeviceConnection::manager()
{
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        // A redirect comes back as the reply itself, so its status and Location can be read, which
        // the sessionLogin operation relies on.
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        connect(m_manager, &QNetworkAccessManager::authenticationRequired, this,
                &DeviceConnection::authenticationRequired);
        m_manager->setProxy(m_proxy);
    }
    return m_manager;
}

void DeviceConnection::setField(Fields &fields, const QByteArray &name, const QByteArray &value)
{
    for (auto &field : fields) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            field.second = value;
            return;
        }
    }
    fields.append({name, value});
}

DeviceConnection::Request DeviceConnection::prepare(const QString &host, const QString &address,
                                                    const QString &uri, const Fields &fields,
                                                    const QByteArray &cookie)
{
    Request request;
    // The URL carries the address to connect to while "Host" carries the name given as host, so
    // the two may differ.
    request.url = QUrl(QLatin1String("http://") + address + uri, QUrl::TolerantMode);
    // Room for Host, Cookie, Accept-Encoding and User-Agent here, and for Content-Length and
    // Authorization in send().
    request.fields.reserve(fields.size() + 6);
    request.fields.append({QByteArrayLiteral("Host"), host.toLatin1()});
    // setField() instead of append(): a given "Host" replaces the value above, and a repeated name
    // keeps its first place with its last value.
    for (const auto &field : fields)
        setField(request.fields, field.first, field.second);
    if (!cookie.isEmpty())
        setField(request.fields, QByteArrayLiteral("Cookie"), cookie);
    // Identity encoding: bodies reach files and the parser exactly as the device sent them.
    setField(request.fields, QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    setField(request.fields, QByteArrayLiteral("User-Agent"), userAgent());
    return request;
}

QNetworkReply *DeviceConnection::send(const QByteArray &method, Request request,
                                      const QByteArray &body, QIODevice *bodyDevice,
                                      const QByteArray &authorization, bool download)
{
    const bool get = method == "GET";
    // A bodyDevice takes precedence over body; with neither, the length sent is 0.
    if (!get)
        setField(request.fields, QByteArrayLiteral("Content-Length"),
                 QByteArray::number(bodyDevice ? bodyDevice->size() : body.size()));
    if (!authorization.isEmpty())
        setField(request.fields, QByteArrayLiteral("Authorization"), authorization);

    QNetworkReply *reply;
    if (m_proxy.type() == QNetworkProxy::NoProxy && !download) {
        auto *own = new DeviceReply(method, request.url, request.fields, body, bodyDevice, this);
        // DeviceReply starts from a queued call, so connecting after its construction misses no
        // signal.
        connect(own, &DeviceReply::authenticationRequired, this,
                [this, own](QAuthenticator *authenticator) {
                    emit authenticationRequired(own, authenticator);
                });
        connect(own, &QNetworkReply::finished, this, [this, own] {
            // Empty unless a challenge was answered during this exchange and the final status was
            // not 401.
            if (!own->acceptedAuthorization().isEmpty())
                emit authorizationAccepted(own->acceptedAuthorization());
        });
        reply = own;
    } else {
        QNetworkRequest managed = requestPrototype();
        managed.setUrl(request.url);
        for (const auto &field : std::as_const(request.fields))
            managed.setRawHeader(field.first, field.second);
        if (get) {
            reply = manager()->get(managed);
        } else {
            // Keeps Qt from gathering the whole body in memory first; its size is already in
            // Content-Length.
            if (bodyDevice)
                managed.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            reply =
                bodyDevice ? manager()->post(managed, bodyDevice) : manager()->post(managed, body);
        }
    }
    // Without a bound, Qt's network thread reads a large download as fast as the network
    // delivers it and queues all of it for this thread, which writes it out more slowly:
    // memory grew with the body.
    if (download)
        reply->setReadBufferSize(downloadReadBuffer);
    return reply;
}
