/*
 * Answers requests without forwarding them: for each connection it stores the first line of the
 * request head in requestLines and replies with fixed XML, whose "via" parameter tells a test that
 * the proxy answered.
 */
#include "testproxy.h"

#include <QTcpSocket>

TestProxy::TestProxy(QObject *parent)
    : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // emptied.
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray data = socket->readAll();
                if (!data.contains("\r\n\r\n"))
                    return;
                requestLines << data.left(data.indexOf("\r\n"));
                const QByteArray body = "<kvninfo name=\"proxied\"><param name=\"via\">proxy"
                                        "</param></kvninfo>";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
            });
            // The server owns its sockets and would otherwise keep closed ones until it is
            // destroyed itself.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}
