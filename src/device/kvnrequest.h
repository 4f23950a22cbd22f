#pragma once

#include "device/deviceconnection.h"
#include "device/devicecredentials.h"
#include "device/kvnxmlhandler.h"
#include "device/multipartframing.h"
#include "device/replyreader.h"
#include "device/requesterror.h"
#include "device/uploadsource.h"

#include <QBasicTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class KVN;
class ProgressIndicator;
class QAuthenticator;
class QIODevice;
class QNetworkReply;
class QWidget;

// One exchange with a device at a time over HTTP on port 80: GET, form POST, session
// login, multipart upload and download into a file. It answers authentication
// challenges from the process-wide password cache (or asks the user), keeps the
// device's login cookie, guards the connection set-up with a time-out, reads XML
// replies as they arrive, and ends every request with exactly one done(id, error).
// It drives the exchange; each concern beside it has a class of its own: the connection
// and its proxy (DeviceConnection), credentials and cookie (DeviceCredentials), the upload
// body (UploadSource), the reply's body (ReplyReader), the outcome and its texts
// (RequestError), and the state of the whole process (RequestContext).
//
// Error codes: 0 none; below 100 the HTTP client's errors (1 unknown, 2 host not found,
// 3 connection refused, 4 unexpected close, 5 invalid response header, 6 wrong content
// length, 7 aborted, 8 authentication required, 9 proxy authentication required);
// 101 the device sent an "error" element, 103 the reply is not valid XML, 104 the status
// was not 200, 105 an older device's HTML page reported an error, 106 login refused,
// 107 an XML or HTML reply grew past the size limit (maxReplySize()).
class KVNRequest : public QObject
{
    Q_OBJECT
public:
    enum ErrorCode {
        NoError = 0,
        UnknownError = 1,
        HostNotFound = 2,
        ConnectionRefused = 3,
        UnexpectedClose = 4,
        InvalidResponseHeader = 5,
        WrongContentLength = 6,
        Aborted = 7,
        AuthenticationRequired = 8,
        ProxyAuthenticationRequired = 9,
        DeviceError = 101,
        InvalidXml = 103,
        BadStatus = 104,
        HtmlError = 105,
        LoginRefused = 106,
        ReplyTooLarge = 107,
    };

    explicit KVNRequest(QWidget *parentWidget = nullptr);
    ~KVNRequest() override;

    // A progress window for the following requests (busy indicator, or a download's
    // progress); its cancel button aborts the request.
    void createProgressDialog(const QString &label, const QString &cancelText, QWidget *parent);
    void closeProgressDialog();
    // Download mode: closes the output if it is open and, with remove, deletes the file
    // (also when the end of the request has already closed it).
    void closeOutput(bool remove);
    // Older devices answer with HTML pages instead of XML. A page with the devices' error
    // marker fails with code 105; an answer that is a device's XML reply is read as one
    // (its "error" element fails with 101).
    void setOldHtmlMode(bool on) { m_reader.setOldHtml(on); }
    // The device does what a request asks (writes an image) before it answers: once the
    // whole request has gone, the answer may take replyTimeout(). Uploads always do.
    void setAwaitsWork(bool on) { m_awaitsWork = on; }
    // Work the program repeats by itself (the device list's refresh) asks the user for a
    // password at most once per request; a refused answer fails the request, and the next
    // round asks again, saying that it was refused.
    void setAskPasswordOnce(bool on) { m_credentials.setAskOnce(on); }

    int id() const { return m_id; }
    QString host() const { return m_host; }
    // The IPv4 address the host stands for, once the request has looked it up.
    QHostAddress address() const { return m_address; }
    // The address in dotted form (HostResolver::addressText()); empty until it is known.
    const QString &addressText() const { return m_addressText; }
    int errorCode() const { return m_error.code; }
    int httpStatus() const { return m_error.httpStatus; }
    bool timedOut() const { return m_error.timedOut; }
    // The last request was stopped on this side (the user's "Abort"), not by a time-out:
    // no failure to warn the user of.
    bool cancelled() const { return m_error.code == Aborted && !m_error.timedOut; }
    // The last request failed in transport in a way that leaves the device idle: refused,
    // reset or closed before any answer, or timed out before the device had all of it. A
    // time-out while the device has it all may find it at work on it.
    bool failedInTransport() const;
    // The text for the user's message box.
    QString errorText() const;
    qint64 bytesReceived() const { return m_reader.bytesReceived(); }
    // The caller's answer, typed: `then` runs once, when the request started next (or the
    // one running) ends, with whether it failed; this request's results and errors are
    // readable in it. It is a connection of `context`: it goes with the context, and with
    // disconnect(context) for a caller that no longer wants to hear of the request. A start
    // that returns false drops it (no request, no answer); a second whenDone() replaces it.
    void whenDone(QObject *context, std::function<void(bool failed)> then);

    // What the last XML reply held; owned by the request's parser.
    KVN *record() const;
    const QHash<QString, QString> &parameters() const;
    const QStringList &strings() const;
    QList<Printer *> printers() const;
    QList<Driver *> drivers() const;
    int progress() const;
    QString response() const;

    // Process-wide state shared by every request, kept by RequestContext.
    // Stores the device's "admin" password (never logged) when the host resolves.
    static void setPasswordCache(const QString &host, const QString &password);
    static bool hasCachedPassword(const QString &host);
    static void clearPasswordCache();
    static void setHostSsl(const QString &host, bool secure);
    static bool hostSsl(const QString &host);
    // Applies to connections created afterwards.
    static void setProxy(const QString &address, int port, const QStringList &exceptions,
                         bool exceptionsEnabled);
    // How long a request may go without a byte moving either way (default 60 s).
    static void setIdleTimeout(int milliseconds);
    static int idleTimeout();
    // How long a device may take to answer once it has a whole upload, or a request that
    // awaits its work (default 15 minutes): writing a large image takes minutes.
    static void setReplyTimeout(int milliseconds);
    static int replyTimeout();
    // How many bytes an XML or HTML reply may hold (default 256 MiB); downloads go to their
    // file and have no limit.
    static void setMaxReplySize(qint64 bytes);
    static qint64 maxReplySize();

    static constexpr int connectTimeout = 5000;

signals:
    void connected();
    void transmitted(int done, int total);
    // An upload's last bytes are about to leave (from the body as it is read, before they
    // reach the connection): the device may take the upload whole from here on, even if
    // this process ends. Once per sending.
    void uploadEnding();
    void done(int id, bool error);

public slots:
    void responseHeaderReceived();
    void authenticate(const QString &hostname, quint16 port, QAuthenticator *authenticator);
    void abort();
    // With a file name, an upload of that file wrapped in a part of its own (field name, or
    // "userfile"); see doUploadRequest().
    bool doFileRequest(const QString &host, const QString &uri, const QString &filename = QString(),
                       const QString &name = QString());
    // A multipart upload of the file, framed as the caller says: a plain file goes in a
    // part of its own (field name, or "userfile"), a body framed beforehand as it is. A file
    // checked beforehand goes only as it was checked: otherwise the request fails unsent.
    bool doUploadRequest(const QString &host, const QString &uri, const QString &filename,
                         MultipartFraming::Mode framing, const QString &name = QString(),
                         const MultipartFileBody::Checked &checked = MultipartFileBody::Checked());
    bool doRequest(const QString &host, const QString &uri, const QString &data = QString());
    bool doDownloadRequest(const QString &host, const QString &uri, QIODevice *output);

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    void requestDone(bool error);
    void readData();
    void getStateChange(int state);
    void updateProgress(int done, int total);
    void uploadProgress(int done, int total);

private:
    enum State { Unconnected, HostLookup, Connecting, Sending, Reading, Connected, Closing };

    bool start(const QString &host, const QString &uri);
    void addressFound(const QHostAddress &address);
    void dispatch();
    void timeout();
    void idleTimerFired();
    QNetworkReply *send(const QByteArray &method, const QByteArray &body, QIODevice *bodyDevice,
                        const DeviceConnection::Fields &fields);
    void watch(QNetworkReply *reply, bool bodyless);
    bool resendUpload(QNetworkReply *reply);
    void wholeRequestSent(QNetworkReply *reply);
    void replyFinished(QNetworkReply *reply);
    void judgeEnd(QNetworkReply *reply);
    void onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);
    bool askPassword(const QString &host, bool refused);
    void startUpload();
    void sendUploadBody();
    void finishSoon(int errorCode, const QString &httpErrorText);
    void startConnectTimer();
    void restartIdleTimer();

    QMetaObject::Connection m_completion; // whenDone()'s, until it runs
    int m_id = 0;
    ProgressIndicator *m_progressDialog = nullptr;
    DeviceConnection *m_connection;       // a child; decided by the first request
    QPointer<QNetworkReply> m_reply;      // the request now on the wire
    QPointer<QNetworkReply> m_dummyReply; // "/admin/home1.php" before an upload
    QPointer<QNetworkReply> m_loginReply; // the last login POST
    QString m_host;
    QHostAddress m_address;
    QString m_addressText;
    bool m_resolving = false; // the host's address is being looked up
    int m_generation = 0;     // which request start a look-up belongs to
    QString m_uri;
    // Basic timers: two objects fewer for every request than QTimers would be.
    QBasicTimer m_connectTimer;
    QBasicTimer m_idleTimer;
    QDeadlineTimer m_idleDeadline; // silence until then ends the request
    QDeadlineTimer m_idleTimerDue; // when m_idleTimer fires
    QElapsedTimer m_startTime;
    RequestError m_error;
    ReplyReader m_reader;
    UploadSource m_upload;
    DeviceCredentials m_credentials;
    QByteArray m_postData;
    bool m_awaitsWork = false;
    bool m_wholeSent = false;      // the device has all of the request
    bool m_waitingForWork = false; // ... and is at work on it: no answer yet
    int m_state = Unconnected;     // the last state reported
    bool m_running = false;
};
