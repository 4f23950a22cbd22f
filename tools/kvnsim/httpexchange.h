#pragma once

#include "bodysink.h"
#include "httprequest.h"
#include "httpresponse.h"

#include <QHostAddress>
#include <QObject>

#include <memory>

// One request and its response on a connection. The connection owns it; a handler that
// answers later (latency) keeps a QPointer, which empties when the client went away.
class HttpExchange : public QObject
{
    Q_OBJECT
public:
    HttpExchange(const HttpRequest &request, const QHostAddress &local, const QHostAddress &peer,
                 QObject *parent);

    const HttpRequest &request() const { return m_request; }
    HttpRequest &request() { return m_request; }
    QHostAddress localAddress() const { return m_local; }
    QHostAddress peerAddress() const { return m_peer; }

    // Chosen when the head has arrived; by default a small in-memory sink.
    void setBodySink(std::unique_ptr<BodySink> sink) { m_sink = std::move(sink); }
    BodySink *bodySink() const { return m_sink.get(); }
    // The body kept by the default sink, or empty.
    QByteArray body() const;
    bool bodyOverflowed() const;

    void respond(const HttpResponse &response);
    bool hasResponded() const { return m_responded; }
    HttpResponse takeResponse();

    // The connection is dropped once this many bytes of the request body have arrived
    // (-1: never), as a device that breaks off an upload does.
    void dropAfterBody(qint64 bytes) { m_dropAfterBody = bytes; }
    qint64 bodyDropPoint() const { return m_dropAfterBody; }

    // The request body is read at most this fast (0: as fast as it comes), as a device on a
    // slow link takes an upload.
    void throttleBody(qint64 bytesPerSecond) { m_bodyBytesPerSecond = bytesPerSecond; }
    qint64 bodyBytesPerSecond() const { return m_bodyBytesPerSecond; }

    // The handler will never answer; the connection stays open until the client leaves.
    void hang() { m_hanging = true; }
    bool isHanging() const { return m_hanging; }

signals:
    void responseReady();
    // The connection was dropped at the drop point (dropAfterBody()).
    void bodyDropped();

private:
    HttpRequest m_request;
    QHostAddress m_local;
    QHostAddress m_peer;
    std::unique_ptr<BodySink> m_sink;
    HttpResponse m_response;
    bool m_responded = false;
    bool m_hanging = false;
    qint64 m_dropAfterBody = -1;
    qint64 m_bodyBytesPerSecond = 0;
};
