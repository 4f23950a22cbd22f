#pragma once

#include "httprequest.h"

#include <functional>

// A response to be written by the connection. afterSent runs once the last byte has been
// handed to the kernel (a rebooting device goes offline only after its answer is out).
struct HttpResponse
{
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    bool close = false;
    bool chunked = false; // body is already in chunked transfer encoding
    std::function<void()> afterSent;
    // A large body goes out in pieces after body: streamedSize bytes in all, each piece
    // asked of streamed (at most the size it is given) only once the previous one is sent.
    qint64 streamedSize = 0;
    std::function<QByteArray(qint64 maxSize)> streamed;
    // Faults of the delivery, counted in body bytes (negative: none): after dropAfter bytes
    // the connection is closed with the body unfinished; after pauseAfter bytes the rest
    // waits pauseMs.
    qint64 dropAfter = -1;
    qint64 pauseAfter = -1;
    int pauseMs = 0;

    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
    bool isXml() const;

    // Status line and headers; Content-Length and Connection are added here.
    QByteArray serializeHead(bool keepAlive) const;

    static QByteArray reasonPhrase(int status);
    static HttpResponse typed(int status, const QByteArray &type, const QByteArray &body);
    static HttpResponse xml(const QByteArray &document);
    static HttpResponse html(int status, const QByteArray &page);
    static HttpResponse plain(int status, const QByteArray &text);
    static HttpResponse binary(const QByteArray &bytes);
    static HttpResponse redirect(const QByteArray &location);
    // A short HTML page that names the status, as a web server sends with an error.
    static HttpResponse error(int status);
};
