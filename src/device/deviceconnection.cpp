#include "device/deviceconnection.h"

#include "base/debuglog.h"
#include "base/version.h"
#include "device/devicereply.h"
#include "device/requestcontext.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace {

const qint64 downloadReadBuffer = 1024 * 1024;

// What every request to a device has in common, set up once: a refresh prepares one
// request per device, and building these anew each time was a good part of its work.
const QNetworkRequest &requestPrototype()
{
    static const QNetworkRequest prototype = [] {
        QNetworkRequest request;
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
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        connect(m_manager, &QNetworkAccessManager::authenticationRequired, this,
                &DeviceConnection::authenticationRequired);
        m_manager->setProxy(m_proxy);
    }
    return m_manager;
}

QNetworkRequest DeviceConnection::prepare(const QString &host, const QString &address,
                                          const QString &uri, const Fields &fields,
                                          const QByteArray &cookie)
{
    QNetworkRequest request = requestPrototype();
    request.setUrl(QUrl(QLatin1String("http://") + address + uri, QUrl::TolerantMode));
    request.setRawHeader("Host", host.toLatin1());
    for (const auto &field : fields)
        request.setRawHeader(field.first, field.second);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    // Identity encoding: bodies reach files and the parser exactly as the device sent them.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("User-Agent", userAgent());
    return request;
}

QNetworkReply *DeviceConnection::send(const QByteArray &method, QNetworkRequest request,
                                      const QByteArray &body, QIODevice *bodyDevice,
                                      const QByteArray &authorization, bool download)
{
    const bool get = method == "GET";
    if (!get)
        request.setHeader(QNetworkRequest::ContentLengthHeader,
                          bodyDevice ? bodyDevice->size() : body.size());
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);

    QNetworkReply *reply;
    if (m_proxy.type() == QNetworkProxy::NoProxy && !download) {
        auto *own = new DeviceReply(method, request, body, bodyDevice, this);
        connect(own, &DeviceReply::authenticationRequired, this,
                [this, own](QAuthenticator *authenticator) {
                    emit authenticationRequired(own, authenticator);
                });
        connect(own, &QNetworkReply::finished, this, [this, own] {
            if (!own->acceptedAuthorization().isEmpty())
                emit authorizationAccepted(own->acceptedAuthorization());
        });
        reply = own;
    } else if (get) {
        reply = manager()->get(request);
    } else {
        if (bodyDevice)
            request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        reply = bodyDevice ? manager()->post(request, bodyDevice) : manager()->post(request, body);
    }
    // Without a bound, Qt's network thread reads a large download as fast as the network
    // delivers it and queues all of it for this thread, which writes it out more slowly:
    // memory grew with the body.
    if (download)
        reply->setReadBufferSize(downloadReadBuffer);
    return reply;
}
