#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>

class QAuthenticator;
class QTcpSocket;

// One HTTP/1.1 exchange with a device on a connection of its own, worked on the thread
// that made it. The network access manager runs every manager's exchanges on a thread of
// its own, reads a reply's head a byte per system call and hands a body over in 16 KiB
// pieces through that thread; for a device summary that costs several times what the
// exchange itself does, and it holds an upload to a fraction of what the socket takes.
//
// It behaves as the manager's replies do towards the request engine: the same signals
// (socketStartedConnecting, requestSent, uploadProgress, metaDataChanged, readyRead,
// downloadProgress, finished), the same attributes and error codes. A Basic
// authentication challenge is answered through authenticationRequired(): credentials
// set on the authenticator send the request again, none end the reply with
// AuthenticationRequiredError, as the manager does. A body device is read as a stream
// and never sent twice, so a challenge for it ends the reply.
class DeviceReply : public QNetworkReply
{
    Q_OBJECT
public:
    using Fields = QList<QPair<QByteArray, QByteArray>>;

    // The request's head holds `fields` in their order. `body` or, when not null,
    // `bodyDevice` (open, not owned) is the request's body; its length is the
    // "Content-Length" field's. The exchange starts from the event loop, so that the caller
    // can connect to the reply first. request() stays empty: the fields are the request.
    DeviceReply(const QByteArray &method, const QUrl &url, const Fields &fields,
                const QByteArray &body, QIODevice *bodyDevice, QObject *parent);
    ~DeviceReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    // The "Authorization" value that the device accepted, for the following requests.
    QByteArray acceptedAuthorization() const { return m_acceptedAuthorization; }
    // The "Authorization" value of Basic authentication with these credentials.
    static QByteArray basicCredentials(const QString &user, const QString &password);

signals:
    void authenticationRequired(QAuthenticator *authenticator);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    enum class Phase { Waiting, Connecting, Sending, Head, Body, Done };

    void start();
    void connectSocket();
    void sendHead();
    void sendBody();
    void socketReadable();
    bool parseHead();
    void parseBody();
    bool takeChunked();
    void deliver(const QByteArray &bytes);
    bool answerChallenge();
    void socketFailed();
    void complete();
    void fail(NetworkError error, const QString &text);
    void closeSocket();

    QByteArray m_method;
    Fields m_fields;
    QByteArray m_body;
    QPointer<QIODevice> m_bodyDevice;
    qint64 m_bodyLength = 0;
    qint64 m_bodySent = 0;   // handed to the socket
    qint64 m_headLength = 0; // of the request head on the wire
    qint64 m_bodyWritten = 0;
    QByteArray m_authorization;
    QByteArray m_acceptedAuthorization;
    bool m_challengeAnswered = false;
    QTcpSocket *m_socket = nullptr;
    Phase m_phase = Phase::Waiting;
    QByteArray m_input;          // received, not yet parsed
    QByteArray m_output;         // body bytes for the reader
    qsizetype m_outputRead = 0;  // ... of which read
    qint64 m_contentLength = -1; // of the reply body; -1 until the connection closes
    qint64 m_received = 0;
    bool m_chunked = false;
    qint64 m_chunkLeft = -1; // of the current chunk; -1 before its size line
    int m_status = 0;
};
