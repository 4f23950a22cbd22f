#include "device/devicereply.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>

namespace {

// A streamed body goes out in pieces this large, with at most a few of them queued: big
// enough that one system call moves a lot, small enough that memory stays flat.
constexpr qint64 bodyPiece = 256 * 1024;
constexpr qint64 bodyQueued = 4 * bodyPiece;
// Upload progress is told when this much more has gone (and at the end).
constexpr qint64 progressStep = 256 * 1024;
// A reply head larger than this is not a device's.
constexpr qsizetype headLimit = 64 * 1024;

QNetworkReply::NetworkError statusError(int status)
{
    switch (status) {
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        if (status >= 500)
            return QNetworkReply::UnknownServerError;
        return status >= 400 ? QNetworkReply::UnknownContentError : QNetworkReply::NoError;
    }
}

} // namespace

DeviceReply::DeviceReply(const QByteArray &method, const QUrl &url, const Fields &fields,
                         const QByteArray &body, QIODevice *bodyDevice, QObject *parent)
    : QNetworkReply(parent), m_method(method), m_fields(fields), m_body(body),
      m_bodyDevice(bodyDevice)
{
    setUrl(url);
    setOperation(method == "GET"    ? QNetworkAccessManager::GetOperation
                 : method == "POST" ? QNetworkAccessManager::PostOperation
                                    : QNetworkAccessManager::CustomOperation);
    // A body in memory is taken as it is: a buffer read as a stream does not move on.
    if (auto *buffer = qobject_cast<QBuffer *>(bodyDevice)) {
        m_body = buffer->data();
        m_bodyDevice = nullptr;
    }
    m_bodyLength = bodyDevice ? bodyDevice->size() : body.size();
    for (const auto &field : fields) {
        if (field.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            m_bodyLength = field.second.toLongLong();
    }
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QMetaObject::invokeMethod(this, &DeviceReply::start, Qt::QueuedConnection);
}

DeviceReply::~DeviceReply()
{
    if (m_socket)
        m_socket->disconnect(this);
}

void DeviceReply::start()
{
    if (m_phase == Phase::Waiting)
        connectSocket();
}

void DeviceReply::connectSocket()
{
    m_phase = Phase::Connecting;
    m_input.clear();
    m_bodySent = 0;
    m_bodyWritten = 0;
    m_headLength = 0;
    m_socket = new QTcpSocket(this);
    // This reply only ever talks to a device directly (a proxy goes through the network
    // access manager instead): no proxy the application may have set applies, and none is
    // looked up for every connection.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QTcpSocket::connected, this, &DeviceReply::sendHead);
    connect(m_socket, &QTcpSocket::readyRead, this, &DeviceReply::socketReadable);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 written) {
        const qint64 before = m_bodyWritten;
        m_headLength -= written;
        if (m_headLength < 0) {
            m_bodyWritten = qMin(m_bodyLength, m_bodyWritten - m_headLength);
            m_headLength = 0;
        }
        if (m_bodyWritten != before && (m_bodyWritten == m_bodyLength ||
                                        m_bodyWritten / progressStep != before / progressStep))
            emit uploadProgress(m_bodyWritten, m_bodyLength);
        if (m_phase != Phase::Done)
            sendBody();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, &DeviceReply::socketFailed);
    connect(m_socket, &QTcpSocket::disconnected, this, &DeviceReply::socketFailed);
    emit socketStartedConnecting();
    if (m_phase != Phase::Connecting)
        return;
    m_socket->connectToHost(url().host(), quint16(url().port(80)));
}

void DeviceReply::sendHead()
{
    QByteArray path =
        url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (path.isEmpty())
        path = "/";
    // Built in place, in one buffer: a head is a few hundred bytes, and this runs for every
    // request.
    QByteArray head;
    head.reserve(512 + m_authorization.size());
    head.append(m_method).append(' ').append(path).append(" HTTP/1.1\r\n");
    for (const auto &field : std::as_const(m_fields)) {
        if (!m_authorization.isEmpty() &&
            field.first.compare("Authorization", Qt::CaseInsensitive) == 0)
            continue;
        head.append(field.first).append(": ").append(field.second).append("\r\n");
    }
    if (!m_authorization.isEmpty())
        head.append("Authorization: ").append(m_authorization).append("\r\n");
    head.append("\r\n");
    m_headLength = head.size();
    m_phase = Phase::Sending;
    if (!m_bodyDevice && !m_body.isEmpty()) {
        // A body in hand goes with the head in one piece.
        head += m_body;
        m_bodySent = m_body.size();
    }
    m_socket->write(head);
    emit requestSent();
    if (m_phase == Phase::Sending)
        sendBody();
}

void DeviceReply::sendBody()
{
    if (!m_bodyDevice || m_phase == Phase::Done || !m_socket)
        return;
    while (m_bodySent < m_bodyLength && m_socket->bytesToWrite() < bodyQueued) {
        const QByteArray piece = m_bodyDevice->read(qMin(bodyPiece, m_bodyLength - m_bodySent));
        if (piece.isEmpty()) {
            fail(QNetworkReply::UnknownNetworkError,
                 tr("The upload's body ended after %1 of %2 bytes: %3")
                     .arg(m_bodySent)
                     .arg(m_bodyLength)
                     .arg(m_bodyDevice->errorString()));
            return;
        }
        m_bodySent += piece.size();
        m_socket->write(piece);
    }
}

void DeviceReply::socketReadable()
{
    if (!m_socket)
        return;
    // Exactly what has arrived: readAll() sets aside 16 KiB for a socket however little has
    // come, and a device's short answer then cost a large allocation and its release.
    m_input += m_socket->read(m_socket->bytesAvailable());
    if (m_phase == Phase::Connecting || m_phase == Phase::Sending || m_phase == Phase::Head) {
        if (!parseHead())
            return;
    }
    if (m_phase == Phase::Body)
        parseBody();
}

bool DeviceReply::parseHead()
{
    for (;;) {
        const qsizetype end = m_input.indexOf("\r\n\r\n");
        if (end < 0) {
            m_phase = Phase::Head;
            if (m_input.size() > headLimit)
                fail(QNetworkReply::ProtocolFailure, tr("The reply's header is too long"));
            return false;
        }
        // Read in place: the head's lines are looked at once, and only the fields are kept.
        const QByteArray head = m_input.left(end);
        m_input.remove(0, end + 4);
        const qsizetype statusEnd = head.indexOf('\n');
        const QByteArrayView statusLine =
            QByteArrayView(head).first(statusEnd < 0 ? head.size() : statusEnd).trimmed();
        // "HTTP/1.x CODE REASON": the code is the second word, the reason all after it.
        const qsizetype firstSpace = statusLine.indexOf(' ');
        const qsizetype secondSpace = firstSpace < 0 ? -1 : statusLine.indexOf(' ', firstSpace + 1);
        const qsizetype codeEnd = secondSpace < 0 ? statusLine.size() : secondSpace;
        const QByteArrayView code =
            firstSpace < 0 ? QByteArrayView()
                           : statusLine.sliced(firstSpace + 1, codeEnd - firstSpace - 1);
        bool numeric = false;
        m_status = code.toInt(&numeric);
        if (!statusLine.startsWith("HTTP/1.") || !numeric) {
            fail(QNetworkReply::ProtocolFailure, tr("Invalid reply from the device"));
            return false;
        }
        if (m_status >= 100 && m_status < 200)
            continue; // an interim answer; the real one follows
        const QByteArrayView reason =
            secondSpace < 0 ? QByteArrayView() : statusLine.sliced(secondSpace + 1);

        QList<QPair<QByteArray, QByteArray>> headers;
        for (qsizetype from = statusEnd < 0 ? head.size() : statusEnd + 1; from < head.size();) {
            qsizetype lineEnd = head.indexOf('\n', from);
            if (lineEnd < 0)
                lineEnd = head.size();
            const QByteArrayView line = QByteArrayView(head).sliced(from, lineEnd - from);
            from = lineEnd + 1;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.first(colon).trimmed().toByteArray();
            const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
            auto same = std::find_if(headers.begin(), headers.end(), [&](const auto &header) {
                return header.first.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (same == headers.end())
                headers.append({name, value});
            else // as the network access manager joins repeated fields
                same->second +=
                    (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ") + value;
        }
        auto field = [&headers](const char *name) {
            for (const auto &header : headers) {
                if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                    return header.second;
            }
            return QByteArray();
        };
        if (m_status == 401 && field("WWW-Authenticate").toLower().contains("basic") &&
            answerChallenge())
            return false;

        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, reason.toByteArray());
        for (const auto &header : headers)
            setRawHeader(header.first, header.second);
        m_chunked = field("Transfer-Encoding").toLower().contains("chunked");
        bool known = false;
        const qint64 length = field("Content-Length").toLongLong(&known);
        m_contentLength = m_chunked ? -1 : (known ? length : -1);
        if (m_method == "HEAD" || m_status == 204 || m_status == 304)
            m_contentLength = 0;
        m_chunkLeft = -1;
        m_received = 0;
        m_phase = Phase::Body;
        emit metaDataChanged();
        if (m_phase != Phase::Body)
            return false;
        // A challenge left unanswered closed the connection: its page is not needed.
        if (m_contentLength == 0 || !m_socket) {
            complete();
            return false;
        }
        return true;
    }
}

void DeviceReply::parseBody()
{
    if (m_chunked) {
        if (takeChunked())
            complete();
        return;
    }
    QByteArray bytes;
    if (m_contentLength < 0 || m_input.size() <= m_contentLength - m_received) {
        bytes.swap(m_input);
    } else {
        bytes = m_input.left(m_contentLength - m_received);
        m_input.clear(); // anything behind the body is not ours
    }
    deliver(bytes);
    if (m_phase == Phase::Body && m_contentLength >= 0 && m_received >= m_contentLength)
        complete();
}

// Decodes what has arrived of a chunked body; true once its last chunk is in.
bool DeviceReply::takeChunked()
{
    QByteArray bytes;
    bool last = false;
    qsizetype pos = 0;
    while (!last) {
        if (m_chunkLeft > 0) {
            const qint64 take = qMin<qint64>(m_chunkLeft, m_input.size() - pos);
            if (take == 0)
                break;
            bytes.append(m_input.constData() + pos, take);
            pos += take;
            m_chunkLeft -= take;
            continue;
        }
        const qsizetype lineEnd = m_input.indexOf("\r\n", pos);
        if (lineEnd < 0)
            break;
        const QByteArray line = m_input.mid(pos, lineEnd - pos);
        pos = lineEnd + 2;
        if (m_chunkLeft == 0) { // the line break behind a chunk's data
            m_chunkLeft = -1;
        } else if (m_chunkLeft == -1) { // a chunk's size
            bool ok = false;
            const qint64 size = line.split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                fail(QNetworkReply::ProtocolFailure, tr("Invalid chunked reply from the device"));
                return false;
            }
            m_chunkLeft = size == 0 ? -2 : size;
        } else if (line.isEmpty()) { // the empty line that ends the trailer
            last = true;
        }
    }
    m_input.remove(0, pos);
    deliver(bytes);
    return last && m_phase == Phase::Body;
}

void DeviceReply::deliver(const QByteArray &bytes)
{
    if (bytes.isEmpty() || m_phase != Phase::Body)
        return;
    if (m_outputRead == m_output.size()) {
        m_output = bytes;
        m_outputRead = 0;
    } else {
        m_output += bytes;
    }
    m_received += bytes.size();
    emit readyRead();
    if (m_phase == Phase::Body)
        emit downloadProgress(m_received, m_contentLength);
}

// A Basic challenge: asks for credentials and sends the request again with them; false
// when the challenge is the answer (no credentials, the same ones again, a body that
// cannot be sent twice).
bool DeviceReply::answerChallenge()
{
    if (m_bodyDevice && m_bodySent > 0)
        return false;
    closeSocket();
    m_phase = Phase::Waiting;
    QAuthenticator authenticator;
    emit authenticationRequired(&authenticator);
    if (m_phase == Phase::Done)
        return true; // aborted meanwhile
    const QByteArray credentials = basicCredentials(authenticator.user(), authenticator.password());
    if ((authenticator.user().isEmpty() && authenticator.password().isEmpty()) ||
        credentials == m_authorization) {
        m_phase = Phase::Head;
        return false;
    }
    m_authorization = credentials;
    m_challengeAnswered = true;
    connectSocket();
    return true;
}

QByteArray DeviceReply::basicCredentials(const QString &user, const QString &password)
{
    return "Basic " + (user + QLatin1Char(':') + password).toLatin1().toBase64();
}

void DeviceReply::socketFailed()
{
    if (m_phase == Phase::Done || !m_socket)
        return;
    QTcpSocket *socket = m_socket;
    // What arrived before the connection ended is still the device's answer.
    if (socket->bytesAvailable() > 0)
        socketReadable();
    if (m_phase == Phase::Done || m_socket != socket)
        return;
    if (m_phase == Phase::Body && m_contentLength < 0 && !m_chunked) {
        complete(); // a body that ends with its connection
        return;
    }
    switch (socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        fail(QNetworkReply::ConnectionRefusedError, tr("Connection refused"));
        break;
    case QAbstractSocket::RemoteHostClosedError:
        fail(QNetworkReply::RemoteHostClosedError, tr("Connection closed"));
        break;
    case QAbstractSocket::HostNotFoundError:
        fail(QNetworkReply::HostNotFoundError, tr("Host %1 not found").arg(url().host()));
        break;
    case QAbstractSocket::SocketTimeoutError:
        fail(QNetworkReply::TimeoutError, socket->errorString());
        break;
    default:
        fail(QNetworkReply::UnknownNetworkError, socket->errorString());
        break;
    }
}

void DeviceReply::complete()
{
    if (m_phase == Phase::Done)
        return;
    m_phase = Phase::Done;
    closeSocket();
    if (m_challengeAnswered && m_status != 401)
        m_acceptedAuthorization = m_authorization;
    const NetworkError error = statusError(m_status);
    if (error != NoError) {
        setError(error, tr("Error transferring %1 - server replied: %2")
                            .arg(url().toString(),
                                 attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        emit errorOccurred(error);
    }
    setFinished(true);
    emit finished();
}

void DeviceReply::fail(NetworkError error, const QString &text)
{
    if (m_phase == Phase::Done)
        return;
    m_phase = Phase::Done;
    closeSocket();
    setError(error, text);
    setFinished(true);
    emit errorOccurred(error);
    emit finished();
}

void DeviceReply::abort()
{
    fail(OperationCanceledError, tr("Operation canceled"));
}

void DeviceReply::closeSocket()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    // A child of the reply, it goes with it (the request engine lets every reply go once
    // it has ended): a deletion of its own would cost each exchange one more posted event,
    // a wake-up of the event loop and a trip through it.
    m_socket = nullptr;
}

qint64 DeviceReply::bytesAvailable() const
{
    return (m_output.size() - m_outputRead) + QIODevice::bytesAvailable();
}

qint64 DeviceReply::readData(char *data, qint64 maxSize)
{
    const qint64 count = qMin<qint64>(maxSize, m_output.size() - m_outputRead);
    if (count <= 0)
        return m_phase == Phase::Done ? -1 : 0;
    std::memcpy(data, m_output.constData() + m_outputRead, size_t(count));
    m_outputRead += count;
    if (m_outputRead == m_output.size()) {
        m_output.clear();
        m_outputRead = 0;
    }
    return count;
}
