/*
 * Takes HTTP requests in absolute form, rewrites them for the target host and relays the answer.
 * serve() sets up signal handlers for each client: bytes gather in a buffer until head and body
 * are complete, then a second socket goes to the host and its bytes are copied back until it
 * closes. The host's socket is a child of the client's, so it goes when the client goes. The
 * connections share only the list of request lines and the cut limit.
 */
#include "forwardingproxy.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

#include <sys/socket.h>

const QByteArray ForwardingProxy::via = "1.1 kvn-test-proxy";

QStringList ForwardingProxy::viaHeaders(const QJsonObject &request)
{
    // The headers are an array of name and value pairs, so a repeated field keeps each of its
    // values, in order. A request without the field gives an empty list.
    QStringList values;
    for (const QJsonValue &header : request.value("headers").toArray()) {
        if (header.toArray().at(0).toString().compare("via", Qt::CaseInsensitive) == 0)
            values << header.toArray().at(1).toString();
    }
    return values;
}

namespace {

// Header fields that belong to one connection and are not passed on.
bool isHopByHop(const QByteArray &field)
{
    const QByteArray name = field.left(field.indexOf(':')).trimmed().toLower();
    return name == "connection" || name == "proxy-connection" || name == "keep-alive" ||
           name == "proxy-authorization";
}

qint64 contentLength(const QList<QByteArray> &fields)
{
    for (const QByteArray &field : fields) {
        // The 15 is the length of "content-length:", so "Content-Length: 42" gives 42. The first
        // such field counts, and a value that is no number gives 0.
        if (field.toLower().startsWith("content-length:"))
            return field.mid(15).trimmed().toLongLong();
    }
    return 0;
}

void answerError(QTcpSocket *client, const QByteArray &status)
{
    client->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // Closes only after the pending bytes are written, so the status still reaches the client.
    client->disconnectFromHost();
}

} // namespace

ForwardingProxy::ForwardingProxy(QObject *parent) : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *client = nextPendingConnection())
            serve(client);
    });
}

// Reads the client's request whole, then opens the connection to the host and pipes the
// answer back until the host closes.
void ForwardingProxy::serve(QTcpSocket *client)
{
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    // On the heap because the handlers outlive this call; it is freed when the client's socket is
    // destroyed.
    auto *buffer = new QByteArray;
    connect(client, &QObject::destroyed, [buffer] { delete buffer; });
    connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] {
        *buffer += client->readAll();
        // Head and body count together: with a limit of 1000, 1000 bytes pass and 1001 are cut. As
        // this comes before the parsing, a cut request never gets into m_requestLines.
        if (m_cutAfterBytes > 0 && buffer->size() > m_cutAfterBytes) {
            // Linger 0: the close resets the connection instead of ending it in order.
            ::linger reset{1, 0};
            ::setsockopt(int(client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                         sizeof reset);
            // The linger option has to be set by now, since abort() closes the socket at once.
            client->abort();
            return;
        }
        // An incomplete head just waits: the next readyRead searches the whole buffer again.
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        QList<QByteArray> fields = buffer->left(headEnd).split('\n');
        for (QByteArray &field : fields)
            field = field.trimmed();
        const QByteArray requestLine = fields.takeFirst();
        const qint64 bodyLength = contentLength(fields);
        // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes with a Content-Length of 20 is
        // complete at 124.
        if (buffer->size() < headEnd + 4 + bodyLength)
            return;
        const QByteArray body = buffer->mid(headEnd + 4, bodyLength);
        // One request per connection: later bytes from the client must not start a second
        // forwarding.
        disconnect(client, &QTcpSocket::readyRead, this, nullptr);
        // Kept before the checks, so a request answered with 400 is listed too.
        m_requestLines << requestLine;

        const QList<QByteArray> parts = requestLine.split(' ');
        const QUrl target(QString::fromLatin1(parts.value(1)));
        // "GET /info HTTP/1.1" is refused here, as its target has no scheme or host. value(1)
        // above keeps a line without a second part from reading past the list.
        if (parts.size() != 3 || target.scheme() != QLatin1String("http") ||
            target.host().isEmpty()) {
            answerError(client, "400 Bad Request");
            return;
        }
        QByteArray forwarded = parts.at(0) + ' ' +
                               target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + ' ' +
                               parts.at(2) + "\r\n";
        for (const QByteArray &field : std::as_const(fields)) {
            if (!field.isEmpty() && !isHopByHop(field))
                forwarded += field + "\r\n";
        }
        // Replaces the client's Connection field dropped above. The host then closes after its
        // answer, which is the only sign of the end that the handlers below use.
        forwarded += "Connection: close\r\nVia: " + via + "\r\n\r\n" + body;

        auto *host = new QTcpSocket(client);
        // Reads as null once the client is deleted, so a late signal from the host's socket does
        // not touch a dead object.
        QPointer<QTcpSocket> guard(client);
        connect(host, &QTcpSocket::connected, host, [host, forwarded] {
            host->setProperty("reached", true);
            host->write(forwarded);
        });
        connect(host, &QTcpSocket::readyRead, host, [host, guard] {
            if (guard)
                guard->write(host->readAll());
        });
        connect(host, &QTcpSocket::disconnected, host, [host, guard] {
            if (!guard)
                return;
            // Passes on what is still unread before the client's connection is closed.
            guard->write(host->readAll());
            guard->disconnectFromHost();
        });
        // A host that closes after its answer is the normal end; one never reached is not.
        connect(host, &QTcpSocket::errorOccurred, host, [host, guard] {
            if (guard && !host->property("reached").toBool())
                answerError(guard, "502 Bad Gateway");
        });
        host->connectToHost(target.host(), quint16(target.port(80)));
    });
}
