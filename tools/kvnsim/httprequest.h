#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request as it arrived: the head verbatim, and what the connection learnt of the
// body while it streamed past (length and digest; the bytes only when they were kept).
struct HttpRequest
{
    QByteArray method;
    QByteArray target; // the request-target as sent
    QByteArray path;   // target up to "?"
    QByteArray query;  // target after "?"
    QByteArray version;
    HttpHeaders headers;

    qint64 bodyLength = 0;
    QByteArray bodySha256; // hex
    bool bodyComplete = false;

    // First header of that name, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // HTTP/1.1 keeps the connection unless told to close; HTTP/1.0 only when asked.
    bool wantsKeepAlive() const;
};
