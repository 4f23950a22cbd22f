#include "device/kvnrequest.h"

#include "base/debuglog.h"
#include "base/eventlog.h"
#include "base/progressindicator.h"
#include "base/uihooks.h"
#include "device/deviceoperations.h"
#include "device/hostresolver.h"
#include "device/kvn.h"
#include "device/multipartfilebody.h"
#include "device/requestcontext.h"

#include <QAuthenticator>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimerEvent>
#include <QUrl>
#include <climits>

namespace {

int clampToInt(qint64 value)
{
    return value > INT_MAX ? INT_MAX : int(value);
}

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

KVNRequest::KVNRequest(QWidget *parentWidget)
    : m_connection(new DeviceConnection(this)), m_credentials(parentWidget)
{
    connect(m_connection, &DeviceConnection::authenticationRequired, this,
            &KVNRequest::onAuthenticationRequired);
    connect(
        m_connection, &DeviceConnection::authorizationAccepted, this,
        [this](const QByteArray &authorization) { m_credentials.accepted(m_host, authorization); });
}

KVNRequest::~KVNRequest()
{
    for (QNetworkReply *reply : {m_reply.data(), m_dummyReply.data()}) {
        if (!reply)
            continue;
        reply->disconnect(this);
        if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
            reply->abort();
    }
    closeProgressDialog();
}

// ---------------------------------------------------------------- process-wide state

void KVNRequest::setPasswordCache(const QString &host, const QString &password)
{
    if (host.isNull() || password.isNull())
        return;
    if (HostResolver::resolve(host).isNull()) {
        EventLog::error(tr("Failed to resolve name %1").arg(host));
        return;
    }
    RequestContext::instance().setPassword(host, password);
}

bool KVNRequest::hasCachedPassword(const QString &host)
{
    return RequestContext::instance().hasPassword(host);
}

void KVNRequest::clearPasswordCache()
{
    RequestContext::instance().clearPasswords();
}

void KVNRequest::setHostSsl(const QString &host, bool secure)
{
    RequestContext::instance().setHostSecure(host, secure);
}

bool KVNRequest::hostSsl(const QString &host)
{
    return RequestContext::instance().hostSecure(host);
}

void KVNRequest::setProxy(const QString &address, int port, const QStringList &exceptions,
                          bool exceptionsEnabled)
{
    ProxySettings proxy;
    proxy.use = !address.isEmpty();
    proxy.address = address;
    proxy.port = port;
    proxy.exceptions = exceptions;
    proxy.useExceptions = exceptionsEnabled;
    RequestContext::instance().setProxy(proxy);
}

void KVNRequest::setIdleTimeout(int milliseconds)
{
    RequestContext::instance().setIdleTimeout(milliseconds);
}

int KVNRequest::idleTimeout()
{
    return RequestContext::instance().idleTimeout();
}

void KVNRequest::setReplyTimeout(int milliseconds)
{
    RequestContext::instance().setReplyTimeout(milliseconds);
}

int KVNRequest::replyTimeout()
{
    return RequestContext::instance().replyTimeout();
}

void KVNRequest::setMaxReplySize(qint64 bytes)
{
    RequestContext::instance().setMaxReplySize(bytes);
}

qint64 KVNRequest::maxReplySize()
{
    return RequestContext::instance().maxReplySize();
}

bool KVNRequest::failedInTransport() const
{
    if (m_error.code == ConnectionRefused || m_error.code == UnexpectedClose)
        return true;
    return m_error.code == Aborted && m_error.timedOut && !m_wholeSent;
}

// ---------------------------------------------------------------- results

KVN *KVNRequest::record() const
{
    return m_reader.parser() ? m_reader.parser()->record() : nullptr;
}

const QHash<QString, QString> &KVNRequest::parameters() const
{
    static const QHash<QString, QString> none;
    return m_reader.parser() ? m_reader.parser()->parameters() : none;
}

const QStringList &KVNRequest::strings() const
{
    static const QStringList none;
    return m_reader.parser() ? m_reader.parser()->strings() : none;
}

QList<Printer *> KVNRequest::printers() const
{
    return m_reader.parser() ? m_reader.parser()->printers() : QList<Printer *>();
}

QList<Driver *> KVNRequest::drivers() const
{
    return m_reader.parser() ? m_reader.parser()->drivers() : QList<Driver *>();
}

int KVNRequest::progress() const
{
    return m_reader.parser() ? m_reader.parser()->progress() : 0;
}

QString KVNRequest::response() const
{
    return m_reader.parser() ? m_reader.parser()->response() : QString();
}

void KVNRequest::whenDone(QObject *context, std::function<void(bool failed)> then)
{
    disconnect(m_completion);
    m_completion =
        connect(this, &KVNRequest::done, context, [this, then = std::move(then)](int, bool failed) {
            disconnect(std::exchange(m_completion, {}));
            then(failed);
        });
}

QString KVNRequest::errorText() const
{
    return m_error.text(m_reader.parser() ? m_reader.parser()->errorString() : QString());
}

// ---------------------------------------------------------------- progress window

void KVNRequest::createProgressDialog(const QString &label, const QString &cancelText,
                                      QWidget *parent)
{
    closeProgressDialog();
    m_progressDialog = UiHooks::createProgress(label, cancelText, parent);
    if (m_progressDialog)
        connect(m_progressDialog, &ProgressIndicator::canceled, this, &KVNRequest::abort);
}

void KVNRequest::closeProgressDialog()
{
    if (!m_progressDialog)
        return;
    disconnect(m_progressDialog, &ProgressIndicator::canceled, this, &KVNRequest::abort);
    m_progressDialog->cancel();
    delete m_progressDialog;
    m_progressDialog = nullptr;
}

void KVNRequest::closeOutput(bool remove)
{
    m_reader.closeOutput(remove);
}

// ---------------------------------------------------------------- starting

bool KVNRequest::doRequest(const QString &host, const QString &uri, const QString &data)
{
    m_postData = data.isNull() ? QByteArray() : data.toLatin1();
    m_reader.setDownload(false, nullptr);
    return doFileRequest(host, uri);
}

bool KVNRequest::doDownloadRequest(const QString &host, const QString &uri, QIODevice *output)
{
    m_postData.clear();
    m_reader.setDownload(true, output);
    return doFileRequest(host, uri);
}

bool KVNRequest::doFileRequest(const QString &host, const QString &uri, const QString &filename,
                               const QString &name)
{
    m_upload.begin(filename, name, MultipartFraming::FilePart);
    return start(host, uri);
}

bool KVNRequest::doUploadRequest(const QString &host, const QString &uri, const QString &filename,
                                 MultipartFraming::Mode framing, const QString &name,
                                 const MultipartFileBody::Checked &checked)
{
    m_upload.begin(filename, name, framing, checked);
    return start(host, uri);
}

bool KVNRequest::start(const QString &host, const QString &uri)
{
    debugLog(0, "<1>doFileRequest(%s, %s)\n", qPrintable(host), qPrintable(uri));
    m_error.clear();
    m_state = Unconnected;
    m_wholeSent = false;
    m_waitingForWork = false;
    m_reader.start();
    m_id = RequestContext::instance().nextRequestId();
    m_host = host;
    m_uri = uri;

    m_credentials.start(host);
    const bool login = uri == QLatin1String(DeviceOperations::sessionLogin.uri);
    if (!m_credentials.hasPassword() && login && !askPassword(host, false)) {
        disconnect(std::exchange(m_completion, {}));
        return false;
    }

    if (m_progressDialog) {
        m_progressDialog->setWindowTitle(host);
        m_progressDialog->show();
    }
    m_running = true;
    m_resolving = true;
    const int generation = ++m_generation;
    // An address goes out at once (the reply itself starts from the event loop). A name is
    // looked up without holding up the event loop; the request goes to the IPv4 address
    // found, which is the one the device list shows.
    QHostAddress known;
    if (HostResolver::knownAtOnce(host, &known)) {
        addressFound(known);
        return true;
    }
    HostResolver::lookup(host, this, [this, generation](const QHostAddress &address) {
        if (generation == m_generation && m_resolving)
            addressFound(address);
    });
    return true;
}

void KVNRequest::addressFound(const QHostAddress &address)
{
    m_resolving = false;
    if (address.isNull()) {
        finishSoon(HostNotFound, tr("Host %1 not found").arg(m_host));
        return;
    }
    m_address = address;
    m_addressText = HostResolver::addressText(address);
    dispatch();
}

// Sends the request prepared by start(), once the device's address is known.
void KVNRequest::dispatch()
{
    if (!m_connection->decided())
        m_connection->decide(m_host, m_address);
    const bool login = m_uri == QLatin1String(DeviceOperations::sessionLogin.uri);
    if (login) {
        const QByteArray body =
            "username=admin&password=" + QUrl::toPercentEncoding(m_credentials.password()) +
            "&login=Login&lang=en_EN.UTF-8";
        m_loginReply = send("POST", body, nullptr,
                            {{"Cache-Control", "no-cache"},
                             {"Accept", "*/*"},
                             {"Content-Type", "application/x-www-form-urlencoded"}});
        m_reply = m_loginReply;
    } else if (m_upload.active()) {
        startUpload();
    } else if (m_postData.isEmpty()) {
        startConnectTimer();
        m_reply = send("GET", QByteArray(), nullptr, {{"Connection", "Keep-Alive"}});
    } else {
        startConnectTimer();
        m_reply = send(
            "POST", m_postData, nullptr,
            {{"Connection", "Keep-Alive"}, {"Content-Type", "application/x-www-form-urlencoded"}});
    }
}

QNetworkReply *KVNRequest::send(const QByteArray &method, const QByteArray &body,
                                QIODevice *bodyDevice, const DeviceConnection::Fields &fields)
{
    DeviceConnection::Request request = DeviceConnection::prepare(
        m_host, m_addressText, m_uri, fields, m_credentials.cookieHeader(m_host));
    // Credentials that go with the request from the start (DeviceCredentials), so that a
    // body is not refused or cut off by a challenge.
    const QByteArray authorization =
        m_credentials.authorizationFor(m_host, m_uri, m_upload.resent());
    QNetworkReply *reply = m_connection->send(method, std::move(request), body, bodyDevice,
                                              authorization, m_reader.downloadMode());
    watch(reply, method == "GET");
    restartIdleTimer();
    return reply;
}

void KVNRequest::watch(QNetworkReply *reply, bool bodyless)
{
    connect(reply, &QNetworkReply::metaDataChanged, this, &KVNRequest::responseHeaderReceived);
    connect(reply, &QNetworkReply::readyRead, this, &KVNRequest::readData);
    connect(reply, &QNetworkReply::socketStartedConnecting, this,
            [this] { getStateChange(Connecting); });
    connect(reply, &QNetworkReply::requestSent, this, [this, reply, bodyless] {
        // Without a body the request is whole once its head has gone.
        if (bodyless)
            wholeRequestSent(reply);
        getStateChange(Sending);
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this, reply](qint64 sent, qint64 total) {
        // The HTTP client's closing (0, 0) says nothing of the body.
        if (sent == 0 && total <= 0)
            return;
        // A streamed body's size is known here, not to the HTTP client.
        if (total <= 0 && reply == m_reply && m_upload.active() && m_upload.body())
            total = m_upload.body()->size();
        if (total > 0 && sent == total)
            wholeRequestSent(reply);
        uploadProgress(clampToInt(sent), clampToInt(total));
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (received > 0)
            m_waitingForWork = false;
        restartIdleTimer();
        if (m_reader.downloadMode())
            updateProgress(clampToInt(received), clampToInt(total));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
}

void KVNRequest::startUpload()
{
    QString error;
    if (!m_upload.open(&error)) {
        // Nothing can be sent; the caller learns why instead of hearing of a success.
        finishSoon(UnknownError, error);
        return;
    }
    connect(m_upload.body(), &MultipartFileBody::endReached, this, &KVNRequest::uploadEnding);
    startConnectTimer();
    if (m_credentials.cookieHeader(m_host).isEmpty()) {
        // Without a login cookie, let the device ask for its password before the body goes.
        const QString uri = m_uri;
        m_uri = QString::fromLatin1(DeviceOperations::authenticationProbe.uri);
        m_dummyReply = send("GET", QByteArray(), nullptr, {{"Connection", "Keep-Alive"}});
        m_uri = uri;
    } else {
        sendUploadBody();
    }
}

void KVNRequest::wholeRequestSent(QNetworkReply *reply)
{
    if (reply != m_reply || reply == m_dummyReply)
        return;
    m_wholeSent = true;
    // A device that writes what it got answers when it is done, which may take minutes.
    if (m_upload.active() || m_awaitsWork)
        m_waitingForWork = true;
    restartIdleTimer();
}

void KVNRequest::sendUploadBody()
{
    const QList<QPair<QByteArray, QByteArray>> headers = {
        {"Content-type", MultipartFraming::contentType()},
        {"Cache-Control", "no-cache"},
        {"Accept", "*/*"},
    };
    m_reply = send("POST", QByteArray(), m_upload.body(), headers);
}

void KVNRequest::finishSoon(int errorCode, const QString &httpErrorText)
{
    m_running = true;
    m_error.set(errorCode, httpErrorText);
    QMetaObject::invokeMethod(
        this, [this] { requestDone(m_error.code != NoError); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- timers

void KVNRequest::startConnectTimer()
{
    if (connectTimeout < 3000)
        return;
    m_startTime.start();
    m_connectTimer.start(connectTimeout, this);
}

// Every sign of life moves the deadline on, which is only a clock reading: restarting the
// timer itself each time (several times a request) cost more than the rest of a short
// request's bookkeeping. The timer is started again only when the deadline comes before it
// would fire, and re-armed when it fires before the deadline.
void KVNRequest::restartIdleTimer()
{
    if (!m_running)
        return;
    const int limit = qMax(0, m_waitingForWork ? replyTimeout() : idleTimeout());
    m_idleDeadline.setRemainingTime(limit);
    if (!m_idleTimer.isActive() || m_idleDeadline < m_idleTimerDue) {
        m_idleTimer.start(limit, this);
        m_idleTimerDue = m_idleDeadline;
    }
}

// Both timers fire once: a basic timer repeats until it is stopped.
void KVNRequest::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_connectTimer.timerId()) {
        m_connectTimer.stop();
        timeout();
    } else if (event->timerId() == m_idleTimer.timerId()) {
        m_idleTimer.stop();
        idleTimerFired();
    } else {
        QObject::timerEvent(event);
    }
}

void KVNRequest::idleTimerFired()
{
    const qint64 left = m_idleDeadline.remainingTime();
    if (left > 0) {
        m_idleTimer.start(int(qMin<qint64>(left, INT_MAX)), this);
        m_idleTimerDue = m_idleDeadline;
        return;
    }
    timeout();
}

void KVNRequest::timeout()
{
    debugLog(0, "<1>request %d timed out after %lld ms\n", m_id,
             static_cast<long long>(m_startTime.isValid() ? m_startTime.elapsed() : -1));
    m_error.timedOut = true;
    abort();
}

void KVNRequest::getStateChange(int state)
{
    static const char *const names[] = {"Unconnected", "HostLookup", "Connecting", "Sending",
                                        "Reading",     "Connected",  "Closing"};
    m_state = state;
    debugLog(1, "<1>state: %s\n", state >= 0 && state <= Closing ? names[state] : "<unknown>");
    restartIdleTimer();
    if (state == Sending) {
        if (m_connectTimer.isActive()) {
            m_connectTimer.stop();
            debugLog(1, "<1>connected after %lld ms\n",
                     static_cast<long long>(m_startTime.elapsed()));
        }
        emit connected();
    }
}

// ---------------------------------------------------------------- authentication

void KVNRequest::onAuthenticationRequired(QNetworkReply *, QAuthenticator *authenticator)
{
    // The cached password answers the first challenge; a rejected one asks the user.
    if (!m_credentials.answerFromCache(authenticator))
        authenticate(m_host, DeviceOperations::httpPort, authenticator);
}

void KVNRequest::authenticate(const QString &hostname, quint16, QAuthenticator *authenticator)
{
    m_idleTimer.stop(); // the user may take their time
    // Credentials were given and the device asks again: it refused them.
    const bool entered = askPassword(hostname, m_credentials.tried());
    restartIdleTimer();
    if (entered)
        m_credentials.answer(authenticator);
}

// Asks the user for the device's password; work that comes back by itself asks once, and
// a refused answer then ends the request.
bool KVNRequest::askPassword(const QString &host, bool refused)
{
    return m_credentials.ask(host, refused);
}

// ---------------------------------------------------------------- cookies and login

void KVNRequest::responseHeaderReceived()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    m_waitingForWork = false;
    restartIdleTimer();
    const int status = statusOf(reply);
    debugLog(1, "<1>response %d for %s\n", status, qPrintable(reply->url().path()));

    m_credentials.storeCookies(m_host, reply->rawHeader("Set-Cookie"));

    if (status == 302 && reply == m_loginReply) {
        if (reply->rawHeader("Location").contains("/home1.php")) {
            debugLog(0, "<1>login on %s succeeded\n", qPrintable(m_host));
        } else {
            debugLog(0, "<1>login on %s refused\n", qPrintable(m_host));
            m_error.code = LoginRefused;
            RequestContext::instance().forgetPassword(m_host);
        }
    }
}

// ---------------------------------------------------------------- reading

void KVNRequest::readData()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    m_waitingForWork = false;
    restartIdleTimer();
    // Reading is reported once a reply, not once a chunk.
    if (m_state != Reading)
        getStateChange(Reading);
    const int status = statusOf(reply);
    if (status == 200) {
        if (reply == m_dummyReply) {
            reply->readAll();
            return;
        }
        QString text;
        const int error = m_reader.read(reply, &text);
        if (error == NoError)
            return;
        m_error.code = error;
        if (!text.isNull())
            m_error.httpErrorText = text;
        abort();
        return;
    }
    // A login's redirection was judged by its header, and a challenge's page is the
    // HTTP client's business: neither body means anything here.
    if ((reply == m_loginReply && status == 302) || status == 401 || status == 407) {
        reply->readAll();
        return;
    }
    // The error page is dropped as it comes. The reply is left to end on its own: the
    // HTTP client fails an error status itself once the page is in, and a reply aborted
    // before that would be failed twice (Qt warns of it on standard error).
    reply->readAll();
    if (m_error.code == NoError) {
        m_error.code = BadStatus;
        m_error.httpStatus = status;
    }
}

void KVNRequest::updateProgress(int done, int total)
{
    if (m_progressDialog) {
        m_progressDialog->setRange(0, total);
        m_progressDialog->setValue(done);
    }
}

void KVNRequest::uploadProgress(int done, int total)
{
    restartIdleTimer();
    if (sender() == m_dummyReply || !m_reply || m_reply == m_dummyReply)
        return;
    emit transmitted(done, total);
}

// ---------------------------------------------------------------- ending

void KVNRequest::abort()
{
    if (m_resolving) {
        // Nothing has been sent yet: the request ends as an aborted one.
        m_resolving = false;
        finishSoon(Aborted, tr("Operation canceled"));
        return;
    }
    for (QNetworkReply *reply : {m_dummyReply.data(), m_reply.data()}) {
        // A reply the HTTP client has already failed ends on its own; aborting it too would
        // fail it a second time.
        if (!reply || reply->isFinished() || reply->error() != QNetworkReply::NoError)
            continue;
        disconnect(reply, &QNetworkReply::readyRead, this, nullptr);
        disconnect(reply, &QNetworkReply::metaDataChanged, this, nullptr);
        disconnect(reply, &QNetworkReply::uploadProgress, this, nullptr);
        disconnect(reply, &QNetworkReply::downloadProgress, this, nullptr);
        disconnect(reply, &QNetworkReply::requestSent, this, nullptr);
        disconnect(reply, &QNetworkReply::socketStartedConnecting, this, nullptr);
        reply->abort();
    }
}

void KVNRequest::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const int status = statusOf(reply);

    if (reply == m_dummyReply) {
        m_dummyReply = nullptr;
        // The probe only has to pass; its page is thrown away.
        if (m_error.code == NoError && reply->error() == QNetworkReply::NoError && status == 200) {
            sendUploadBody();
            return;
        }
    } else if (reply != m_reply) {
        return;
    } else if (resendUpload(reply)) {
        return;
    }

    if (m_error.code == NoError)
        judgeEnd(reply);
    // Ended from the event loop, never from inside a reply's own signal.
    QMetaObject::invokeMethod(
        this, [this] { requestDone(m_error.code != NoError); }, Qt::QueuedConnection);
}

// The error code of a reply that ended without one of this side's.
void KVNRequest::judgeEnd(QNetworkReply *reply)
{
    const int status = statusOf(reply);
    const bool transportError = reply->error() != QNetworkReply::NoError;
    const bool challenge = status == 401 || status == 407;
    const bool loginRedirect = reply == m_loginReply && status == 302;
    if (status != 0 && status != 200 && !challenge && !loginRedirect &&
        !(transportError && m_error.timedOut)) {
        m_error.code = BadStatus;
        m_error.httpStatus = status;
    } else if (transportError && m_upload.cutShort()) {
        m_error.set(UnknownError, m_upload.body()->errorString());
    } else if (transportError) {
        m_error.set(RequestError::clientErrorNumber(reply->error()),
                    m_error.timedOut ? tr("Request timeout")
                                     : RequestError::transportText(reply, m_connection->proxy()));
    } else if (!m_reader.downloadMode() && status == 200) {
        m_error.code = m_reader.endError();
    }
}

// An upload that a device refused for want of credentials is sent once more, the body read
// again from its file, with the cached password if it did not go with the upload, else
// with the one the user gives. (The HTTP client cannot send a streamed body again itself.)
bool KVNRequest::resendUpload(QNetworkReply *reply)
{
    if (!m_upload.active() || !m_upload.bodyOpen() || m_upload.resent() ||
        m_error.code != NoError || statusOf(reply) != 401)
        return false;
    if (!m_credentials.unsentPassword()) {
        m_idleTimer.stop(); // the user may take their time
        // Credentials that went with the upload were refused.
        if (!askPassword(m_host, m_credentials.hasPassword()))
            return false;
    }
    debugLog(0, "<1>upload to %s sent again with credentials\n", qPrintable(m_host));
    m_upload.setResent();
    m_reply = nullptr;
    m_wholeSent = false;
    m_waitingForWork = false;
    m_state = Unconnected;
    startUpload();
    return true;
}

void KVNRequest::requestDone(bool error)
{
    if (!m_running)
        return;
    m_running = false;
    m_connectTimer.stop();
    m_idleTimer.stop();
    for (QNetworkReply *reply : {m_dummyReply.data(), m_reply.data()}) {
        if (reply)
            reply->disconnect(this);
    }
    m_reply = nullptr;
    m_dummyReply = nullptr;
    m_loginReply = nullptr;

    m_reader.finish();
    closeProgressDialog();
    m_upload.closeBody();

    if (error) {
        const QString parserError =
            m_reader.parser() ? m_reader.parser()->errorString() : QString();
        EventLog::warning(tr("%1: ").arg(m_host) + m_error.logText(parserError));
    }
    m_postData.clear();
    emit done(m_id, m_error.code != NoError);
}
