/*
 * Builds responses and turns their status and header fields into the head sent before the body.
 * The factories for the various content types go through typed(), and redirect() and error() build
 * on html(). Framing and connection fields are left out of the stored headers and added by
 * serializeHead(), when the fate of the connection is known.
 */
#include "httpresponse.h"

void HttpResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Replaces the value in place, keeping the field's position and the spelling of its first
    // name, so repeated calls add no second field.
    for (auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            field.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return {};
}

bool HttpResponse::isXml() const
{
    // A prefix test, so the charset parameter that xml() appends does not matter; the value itself
    // is compared with regard to case.
    return header("Content-Type").startsWith("text/xml");
}

QByteArray HttpResponse::serializeHead(bool keepAlive) const
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                      "\r\nServer: kvnsim\r\n";
    for (const auto &field : headers)
        head += field.first + ": " + field.second + "\r\n";
    // Exactly one kind of framing is written. The length covers both parts of the body: 100 bytes
    // in body and a streamedSize of 900 give "Content-Length: 1000".
    if (chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(body.size() + streamedSize) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    // The empty line ends the head; body bytes must follow it directly.
    head += "\r\n";
    return head;
}

QByteArray HttpResponse::reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        // A status not listed above still gets a phrase, so 418 gives "418 Status".
        return "Status";
    }
}

HttpResponse HttpResponse::xml(const QByteArray &document)
{
    return typed(200, "text/xml; charset=UTF-8", document);
}

HttpResponse HttpResponse::typed(int status, const QByteArray &type, const QByteArray &body)
{
    HttpResponse response;
    response.status = status;
    response.setHeader("Content-Type", type);
    response.body = body;
    return response;
}

HttpResponse HttpResponse::html(int status, const QByteArray &page)
{
    return typed(status, "text/html; charset=UTF-8", page);
}

HttpResponse HttpResponse::plain(int status, const QByteArray &text)
{
    return typed(status, "text/plain; charset=UTF-8", text);
}

HttpResponse HttpResponse::binary(const QByteArray &bytes)
{
    return typed(200, "application/octet-stream", bytes);
}

HttpResponse HttpResponse::redirect(const QByteArray &location)
{
    HttpResponse response = html(302, "<html><body>Moved</body></html>\n");
    response.setHeader("Location", location);
    return response;
}

HttpResponse HttpResponse::error(int status)
{
    // The same text serves as title and heading, for example "404 Not Found".
    const QByteArray title = QByteArray::number(status) + ' ' + reasonPhrase(status);
    return html(status, "<html><head><title>" + title + "</title></head><body><h1>" + title +
                            "</h1></body></html>\n");
}
