/*
 * Turns configured faults into what a client sees. intercept() comes first and may deal with a
 * request before the real handler runs; otherwise the handler's response goes through deliver(),
 * which damages it, sets where it is cut or paused, and sends it after the latency.
 */
#include "requestfaults.h"

#include "httpexchange.h"
#include "kvnxmlwriter.h"

#include <QPointer>
#include <QTimer>

bool RequestFaults::intercept(HttpExchange *exchange, const Faults &faults)
{
    if (!faults.appliesTo(exchange->request().path))
        return false;
    // The first fault that is set wins: hanging, then a status, then an error reply. The last two
    // go through deliver(), so latency and cuts apply to them as well.
    if (faults.hang) {
        exchange->hang();
        return true;
    }
    if (faults.status != 0) {
        deliver(exchange, HttpResponse::error(faults.status), faults);
        return true;
    }
    if (!faults.errorReply.isEmpty()) {
        deliver(exchange,
                HttpResponse::xml(KvnXmlWriter::declaration() + "<kvnxml version=\"1.0\"><error>" +
                                  KvnXmlWriter::escapeText(faults.errorReply) +
                                  "</error></kvnxml>\n"),
                faults);
        return true;
    }
    return false;
}

void RequestFaults::mangleXml(HttpResponse *response, const Faults &faults)
{
    if (!response->isXml())
        return;
    // The order of these steps matters: the error text is added while the body is still UTF-8 and
    // has its closing tag, and the body is broken or shortened last.
    if (!faults.error.isEmpty()) {
        // Last in the reply, behind whatever else it holds.
        const qsizetype at = response->body.lastIndexOf("</kvnxml>");
        if (at >= 0) {
            response->body.insert(at, "<error>" + KvnXmlWriter::escapeText(faults.error) +
                                          "</error>\n");
        }
    }
    if (faults.latin1) {
        // As an older device writes: ISO 8859-1, and a declaration that does not say so.
        response->body = QString::fromUtf8(response->body).toLatin1();
        response->body.replace(KvnXmlWriter::declaration(), "<?xml version=\"1.0\"?>");
        response->setHeader("Content-Type", "text/xml");
    }
    if (faults.xml == "malformed") {
        // A closing tag that does not match: a parse error in the middle of the reply.
        const QByteArray end = "</kvnxml>";
        const qsizetype at = response->body.lastIndexOf(end);
        if (at >= 0)
            response->body.replace(at, end.size(), "</kvnxml-broken>");
    } else if (faults.xml == "truncated") {
        // Half of the bytes are kept, rounded down: 1001 become 500.
        response->body.truncate(response->body.size() / 2);
    }
}

// Small chunks with an extension on one of them, so that chunk boundaries fall inside
// tags and texts of the reply.
void RequestFaults::encodeChunked(HttpResponse *response)
{
    constexpr qsizetype piece = 700;
    QByteArray encoded;
    // A body of 1500 bytes gives chunks of 700, 700 and 100, with the size lines "2bc;first",
    // "2bc" and "64".
    for (qsizetype at = 0; at < response->body.size(); at += piece) {
        const QByteArray data = response->body.mid(at, piece);
        encoded += QByteArray::number(data.size(), 16) + (at == 0 ? ";first" : "") + "\r\n" + data +
                   "\r\n";
    }
    // The chunk of size zero ends the body; an empty body consists of it alone.
    encoded += "0\r\n\r\n";
    response->body = encoded;
    response->chunked = true;
}

void RequestFaults::deliver(HttpExchange *exchange, HttpResponse response, const Faults &faults)
{
    const bool applies = faults.appliesTo(exchange->request().path);
    if (applies) {
        // Must come before the chunked encoding, since each chunk states the size of its data and
        // a later change would break the framing.
        mangleXml(&response, faults);
        response.dropAfter = faults.cutAfterBytes;
        response.pauseAfter = faults.splitAfterBytes;
        response.pauseMs = faults.splitDelayMs;
        if (faults.chunked && !response.streamed)
            encodeChunked(&response);
    }
    if (!applies || faults.latencyMs <= 0) {
        exchange->respond(response);
        return;
    }
    QPointer<HttpExchange> guard(exchange);
    // The response is captured by value because this call returns long before the timer fires. The
    // exchange is the timer's context, so nothing is sent if it has been destroyed by then.
    QTimer::singleShot(faults.latencyMs, Qt::PreciseTimer, exchange, [guard, response] {
        if (guard)
            guard->respond(response);
    });
}
