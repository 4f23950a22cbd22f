/*
 * Answers HTTP requests on plain TCP sockets, one request per connection. accept() connects each
 * socket, read() runs whenever bytes arrive until the request's head is complete, and answer()
 * writes the reply and begins the close. The page is sent as m_page holds it at that moment; a
 * scrape starts no poll.
 */
#include "ctlmetricsserver.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
const QByteArray metricsType = "text/plain; version=0.0.4; charset=utf-8";
const QByteArray textType = "text/plain; charset=utf-8";
} // namespace

CtlMetricsServer::CtlMetricsServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &CtlMetricsServer::accept);
}

bool CtlMetricsServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void CtlMetricsServer::accept()
{
    // One signal may stand for several waiting connections, so all are taken.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        // The socket is the timer's context, so the timer ends with it and never touches a deleted
        // socket.
        QTimer::singleShot(headTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void CtlMetricsServer::read(QTcpSocket *socket)
{
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // peek() leaves the bytes in place, so a head that comes in pieces is read from its start each
    // time. The one extra byte tells a head over the limit from one that just fills it.
    const QByteArray head = socket->peek(maximumHeadBytes + 1);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > maximumHeadBytes)
            answer(socket, "431 Request Header Fields Too Large", textType, "Request too large.\n");
        return;
    }
    socket->read(end + 4);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size()
                                                                 : target.indexOf('?'));
    // The path is tested before the method: a POST to an unknown path gets 404, not 405.
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        answer(socket, "400 Bad Request", textType, "Bad request.\n");
    } else if (path != "/metrics" && path != "/") {
        answer(socket, "404 Not Found", textType, "Not found: the metrics are at /metrics.\n");
    } else if (method != "GET" && method != "HEAD") {
        answer(socket, "405 Method Not Allowed", textType, "Only GET and HEAD are answered.\n",
               true, "Allow: GET, HEAD\r\n");
    } else if (path == "/") {
        answer(socket, "200 OK", textType, "KVN exporter: the metrics are at /metrics.\n",
               method == "GET");
    } else {
        answer(socket, "200 OK", metricsType, m_page, method == "GET");
    }
}

void CtlMetricsServer::answer(QTcpSocket *socket, const QByteArray &status,
                              const QByteArray &contentType, const QByteArray &body, bool withBody,
                              const QByteArray &extraHeaders)
{
    socket->setProperty("answered", true);
    // Content-Length gives the body's size for HEAD too, though no body follows.
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
                  "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" +
                  extraHeaders + "Connection: close\r\n\r\n");
    if (withBody)
        socket->write(body);
    // Closes only after the written bytes are sent; abort() would drop them.
    socket->disconnectFromHost();
}
