/*
 * Accepts sockets up to a fixed number, makes each non-blocking and hands it to a child
 * HttpConnection, whose finished() signal gives the place back.
 */
#include "httplistener.h"

#include "httpconnection.h"

#include <fcntl.h>
#include <unistd.h>

HttpListener::HttpListener(const QString &label, HttpHandler *handler, RequestRecorder *recorder,
                           QObject *parent)
    : QTcpServer(parent), m_label(label), m_handler(handler), m_recorder(recorder)
{
    setListenBacklogSize(128);
}

HttpListener::~HttpListener()
{
    dropConnections();
}

void HttpListener::incomingConnection(qintptr descriptor)
{
    // With 512 connections counted, the next is closed here, since no HttpConnection will own its
    // descriptor.
    if (m_connections >= maxConnections) {
        ::close(int(descriptor));
        return;
    }
    const int flags = ::fcntl(int(descriptor), F_GETFL);
    ::fcntl(int(descriptor), F_SETFL, flags | O_NONBLOCK);
    auto *connection = new HttpConnection(descriptor, m_handler, m_recorder, m_label, this);
    ++m_connections;
    connect(connection, &HttpConnection::finished, this, [this, connection] {
        --m_connections;
        // Deletion waits for the event loop because the signal comes from the connection's own
        // code.
        connection->deleteLater();
    });
}

bool HttpListener::listenOn(const QHostAddress &address, quint16 port, const QString &what,
                            QString *error)
{
    if (listen(address, port))
        return true;
    *error =
        QStringLiteral("%1 %2:%3: %4").arg(what, address.toString()).arg(port).arg(errorString());
    return false;
}

void HttpListener::dropConnections()
{
    // The list is a copy, so children going away do not disturb the loop.
    const auto connections = findChildren<HttpConnection *>(Qt::FindDirectChildrenOnly);
    for (HttpConnection *connection : connections)
        connection->closeNow();
}
