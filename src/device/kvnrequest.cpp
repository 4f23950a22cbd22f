#include "device/kvnrequest.h"

#include "app/debuglog.h"
#include "app/eventlog.h"
#include "app/progressindicator.h"
#include "app/uihooks.h"
#include "app/version.h"
#include "device/deviceoperations.h"
#include "device/devicereply.h"
#include "device/hostresolver.h"
#include "device/kvn.h"
#include "device/multipartfilebody.h"
#include "device/passwordprompt.h"
#include "device/requestcontext.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <climits>

namespace {

const QByteArray multipartBoundary = "8fzn2L";
const qint64 downloadReadBuffer = 1024 * 1024;
const QByteArray htmlErrorMarker = "Error:&nbsp;</font>";

int clampToInt(qint64 value)
{
    return value > INT_MAX ? INT_MAX : int(value);
}

// The old HTTP client's error numbers, which callers and the event log still speak.
int clientErrorNumber(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
        return KVNRequest::NoError;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return KVNRequest::HostNotFound;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return KVNRequest::ConnectionRefused;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    // An upload whose connection broke and that cannot be sent again unasked (MultipartFileBody).
    case QNetworkReply::ContentReSendError:
        return KVNRequest::UnexpectedClose;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
        return KVNRequest::InvalidResponseHeader;
    case QNetworkReply::OperationCanceledError:
        return KVNRequest::Aborted;
    case QNetworkReply::AuthenticationRequiredError:
        return KVNRequest::AuthenticationRequired;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return KVNRequest::ProxyAuthenticationRequired;
    default:
        return KVNRequest::UnknownError;
    }
}

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Whether an answer of the old protocol is no HTML page but a device's XML reply, whose
// root is "kvnxml" or "kvninfo" (after a byte order mark, the declaration and comments).
bool isKvnXmlDocument(const QByteArray &page)
{
    static const QRegularExpression start(
        QStringLiteral("^(\\x{FEFF})?\\s*(<\\?xml[^>]*\\?>\\s*)?(<!--.*?-->\\s*)*"
                       "<(kvnxml|kvninfo)[\\s/>]"),
        QRegularExpression::DotMatchesEverythingOption);
    return start.match(QString::fromLatin1(page.left(4096))).hasMatch();
}

} // namespace

KVNRequest::KVNRequest(QWidget *parentWidget)
    : m_parentWidget(parentWidget)
{
    m_connectTimer.setSingleShot(true);
    m_idleTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &KVNRequest::timeout);
    connect(&m_idleTimer, &QTimer::timeout, this, &KVNRequest::timeout);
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
    delete m_xmlReader;
    delete m_parser;
    delete m_uploadFile;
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
    if (m_errorCode == ConnectionRefused || m_errorCode == UnexpectedClose)
        return true;
    return m_errorCode == Aborted && m_timedOut && !m_wholeSent;
}

// ---------------------------------------------------------------- results

KVN *KVNRequest::record() const
{
    return m_parser ? m_parser->record() : nullptr;
}

const QHash<QString, QString> &KVNRequest::parameters() const
{
    static const QHash<QString, QString> none;
    return m_parser ? m_parser->parameters() : none;
}

const QStringList &KVNRequest::strings() const
{
    static const QStringList none;
    return m_parser ? m_parser->strings() : none;
}

QList<Printer *> KVNRequest::printers() const
{
    return m_parser ? m_parser->printers() : QList<Printer *>();
}

QList<Driver *> KVNRequest::drivers() const
{
    return m_parser ? m_parser->drivers() : QList<Driver *>();
}

int KVNRequest::progress() const
{
    return m_parser ? m_parser->progress() : 0;
}

QString KVNRequest::response() const
{
    return m_parser ? m_parser->response() : QString();
}

QString KVNRequest::errorText() const
{
    const QString parserError = m_parser ? m_parser->errorString() : QString();
    switch (m_errorCode) {
    case NoError:
        return tr("No error");
    case DeviceError:
        return tr("Error from server: %1").arg(parserError);
    case InvalidXml:
        return tr("Returned data is not in valid format");
    case BadStatus:
        return m_httpStatus == 404 ? tr("KVN Manager not supported")
                                   : tr("HTTP response: %1").arg(m_httpStatus);
    case HtmlError:
        return m_httpErrorText;
    case ReplyTooLarge:
        return replyTooLargeText();
    default:
        return m_errorCode < 100 ? m_httpErrorText : tr("Unknown Error");
    }
}

QString KVNRequest::replyTooLargeText() const
{
    return tr("The device's reply is larger than %1, the limit for a reply")
        .arg(QLocale().formattedDataSize(maxReplySize(), 0));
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
    if (!m_downloadMode || !m_output)
        return;
    if (m_output->isOpen())
        m_output->close();
    // The end of the request has closed an output it opened itself; a partial file
    // must still go.
    if (remove) {
        if (auto *file = qobject_cast<QFile *>(m_output.data()))
            file->remove();
    }
}

// ---------------------------------------------------------------- starting

bool KVNRequest::doRequest(const QString &host, const QString &uri, const QString &data)
{
    m_postData = data.isNull() ? QByteArray() : data.toLatin1();
    m_downloadMode = false;
    m_output = nullptr;
    return doFileRequest(host, uri);
}

bool KVNRequest::doDownloadRequest(const QString &host, const QString &uri, QIODevice *output)
{
    m_postData.clear();
    m_bytesReceived = 0;
    m_output = output;
    m_outputOpenedHere = false;
    m_downloadMode = true;
    return doFileRequest(host, uri);
}

bool KVNRequest::doFileRequest(const QString &host, const QString &uri, const QString &filename,
                               const QString &name)
{
    debugLog(0, "<1>doFileRequest(%s, %s)\n", qPrintable(host), qPrintable(uri));
    m_errorCode = NoError;
    m_timedOut = false;
    m_httpErrorText.clear();
    m_htmlPage.clear();
    m_replyBytes = 0;
    m_cachedCredentialsTried = false;
    m_passwordAsked = false;
    m_state = Unconnected;
    m_wholeSent = false;
    m_waitingForWork = false;
    m_uploading = !filename.isNull();
    m_uploadResent = false;

    if (m_parser) {
        m_parser->clear();
    } else {
        m_parser = new KVNXmlHandler;
        m_xmlReader = new KVNXmlReader(m_parser);
    }
    m_xmlReader->reset();

    m_id = RequestContext::instance().nextRequestId();
    m_host = host;
    m_uri = uri;

    const bool login = uri == QLatin1String(DeviceOperations::sessionLogin.uri);
    m_connectionUser.clear();
    m_connectionPassword.clear();
    const RequestContext &context = RequestContext::instance();
    if (context.hasPassword(host)) {
        m_connectionUser = QStringLiteral("admin");
        m_connectionPassword = context.password(host);
    } else if (login && !askPassword(host, false)) {
        return false;
    }

    if (m_progressDialog) {
        m_progressDialog->setWindowTitle(host);
        m_progressDialog->show();
    }
    m_running = true;
    m_resolving = true;
    const int generation = ++m_generation;
    // A name is looked up without holding up the event loop; the request goes to the IPv4
    // address found, which is the one the device list shows.
    HostResolver::lookup(host, this, [this, generation, filename, name](const QHostAddress &address) {
        if (generation != m_generation || !m_resolving)
            return;
        m_resolving = false;
        if (address.isNull()) {
            finishSoon(HostNotFound, tr("Host %1 not found").arg(m_host));
            return;
        }
        m_address = address;
        dispatch(filename, name);
    });
    return true;
}

// Sends the request prepared by doFileRequest(), once the device's address is known.
void KVNRequest::dispatch(const QString &filename, const QString &name)
{
    if (!m_connectionDecided)
        createConnection();
    const bool login = m_uri == QLatin1String(DeviceOperations::sessionLogin.uri);
    if (login) {
        const QByteArray body = "username=admin&password=" +
                                QUrl::toPercentEncoding(m_connectionPassword) +
                                "&login=Login&lang=en_EN.UTF-8";
        m_loginReply = send("POST", body, nullptr,
                            {{"Cache-Control", "no-cache"},
                             {"Accept", "*/*"},
                             {"Content-Type", "application/x-www-form-urlencoded"}});
        m_reply = m_loginReply;
    } else if (filename.isNull() && m_postData.isEmpty()) {
        startConnectTimer();
        m_reply = send("GET", QByteArray(), nullptr, {{"Connection", "Keep-Alive"}});
    } else if (filename.isNull()) {
        startConnectTimer();
        m_reply = send("POST", m_postData, nullptr,
                       {{"Connection", "Keep-Alive"},
                        {"Content-Type", "application/x-www-form-urlencoded"}});
    } else {
        startUpload(filename, name);
    }
}

void KVNRequest::createConnection()
{
    m_connectionDecided = true;
    m_proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    // The proxy is decided once, for the device this object talks to first.
    const ProxySettings &proxy = RequestContext::instance().proxy();
    if (!proxy.isActive())
        return;
    if (proxy.excepts(m_host, m_address)) {
        debugLog(0, "<1>Do not set http proxy for %s.\n", qPrintable(m_host));
        return;
    }
    m_proxy = proxy.networkProxy();
}

QNetworkAccessManager *KVNRequest::manager()
{
    if (!m_connection) {
        m_connection = new QNetworkAccessManager(this);
        m_connection->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        connect(m_connection, &QNetworkAccessManager::authenticationRequired, this,
                &KVNRequest::onAuthenticationRequired);
        m_connection->setProxy(m_proxy);
    }
    return m_connection;
}

QNetworkReply *KVNRequest::send(const QByteArray &method, const QByteArray &body,
                                QIODevice *bodyDevice,
                                const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(m_address.toString(), m_uri),
                                 QUrl::TolerantMode));
    request.setRawHeader("Host", m_host.toLatin1());
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    const QByteArray cookie = cookieHeader();
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    // Identity encoding: bodies reach files and the parser exactly as the device sent them.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("User-Agent",
                         QStringLiteral("KVN Manager/%1").arg(displayVersion()).toLatin1());
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    QNetworkReply *reply;
    // Downloads stay with the network access manager, which hands a large body over
    // faster than the own socket does yet.
    if (m_proxy.type() == QNetworkProxy::NoProxy && !m_downloadMode) {
        if (method != "GET")
            request.setHeader(QNetworkRequest::ContentLengthHeader,
                              bodyDevice ? bodyDevice->size() : body.size());
        addAuthorization(&request);
        auto *own = new DeviceReply(method, request, body, bodyDevice, this);
        connect(own, &DeviceReply::authenticationRequired, this,
                [this, own](QAuthenticator *authenticator) {
                    onAuthenticationRequired(own, authenticator);
                });
        connect(own, &QNetworkReply::finished, this, [this, own] {
            if (!own->acceptedAuthorization().isEmpty()) {
                m_authorization = own->acceptedAuthorization();
                m_authorizationHost = m_host;
            }
        });
        reply = own;
    } else if (method == "GET") {
        addAuthorization(&request);
        reply = manager()->get(request);
    } else {
        const qint64 length = bodyDevice ? bodyDevice->size() : body.size();
        request.setHeader(QNetworkRequest::ContentLengthHeader, length);
        addAuthorization(&request);
        // A streamed body goes out as it is read, never gathered in memory first.
        if (bodyDevice)
            request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        reply = bodyDevice ? manager()->post(request, bodyDevice)
                           : manager()->post(request, body);
    }
    // Without a bound, Qt's network thread reads a large download as fast as the network
    // delivers it and queues all of it for this thread, which writes it out more slowly:
    // memory grew with the body.
    if (m_downloadMode)
        reply->setReadBufferSize(downloadReadBuffer);
    watch(reply, method == "GET");
    restartIdleTimer();
    return reply;
}

// Credentials that go with a request from the start, behind its other header fields: the
// cached password to a path that a device with a password protects (a device refuses an
// upload's body without it, and the body is not sent twice unasked), otherwise what the
// device accepted before, so that a body is not cut off by a challenge.
void KVNRequest::addAuthorization(QNetworkRequest *request)
{
    QByteArray authorization;
    if (!m_connectionUser.isEmpty() && (DeviceOperations::isProtected(m_uri) || m_uploadResent)) {
        authorization = DeviceReply::basicCredentials(m_connectionUser, m_connectionPassword);
        m_cachedCredentialsTried = true; // a challenge now is their refusal
    } else if (m_authorizationHost == m_host) {
        authorization = m_authorization;
    }
    m_sentAuthorization = authorization;
    if (!authorization.isEmpty())
        request->setRawHeader("Authorization", authorization);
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
        if (total <= 0 && reply == m_reply && m_uploading)
            total = m_uploadLength;
        if (total > 0 && sent == total)
            wholeRequestSent(reply);
        uploadProgress(clampToInt(sent), clampToInt(total));
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (received > 0)
            m_waitingForWork = false;
        restartIdleTimer();
        if (m_downloadMode)
            updateProgress(clampToInt(received), clampToInt(total));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
}

bool KVNRequest::startUpload(const QString &filename, const QString &name)
{
    m_uploadFileName = filename;
    m_uploadFieldName = name;
    delete m_uploadFile;
    QFile file(filename);
    if (file.open(QIODevice::ReadOnly) && file.peek(8) == "--" + multipartBoundary) {
        m_uploadFile = new MultipartFileBody(filename, QByteArray(), QByteArray()); // as it is
    } else {
        // Any other file goes inside a part of its own.
        const QByteArray head =
            "--" + multipartBoundary + "\r\n" + "content-disposition: form-data; name=\"" +
            (name.isNull() ? QByteArray("userfile") : name.toUtf8()) + "\"; filename=\"" +
            filename.toUtf8() + "\"\r\n" + "Content-Transfer-Encoding: binary\r\n\r\n";
        const QByteArray tail = "\r\n--" + multipartBoundary + "--\r\n";
        m_uploadFile = new MultipartFileBody(filename, head, tail);
    }
    if (!m_uploadFile->open(QIODevice::ReadOnly)) {
        // Nothing can be sent; the caller learns why instead of hearing of a success.
        finishSoon(UnknownError,
                   tr("Failed to open %1: %2").arg(filename, m_uploadFile->errorString()));
        return true;
    }
    startConnectTimer();
    if (cookieHeader().isEmpty()) {
        // Without a login cookie, let the device ask for its password before the body goes.
        const QString uri = m_uri;
        m_uri = QString::fromLatin1(DeviceOperations::authenticationProbe.uri);
        m_dummyReply = send("GET", QByteArray(), nullptr, {{"Connection", "Keep-Alive"}});
        m_uri = uri;
    } else {
        sendUploadBody();
    }
    return true;
}

void KVNRequest::wholeRequestSent(QNetworkReply *reply)
{
    if (reply != m_reply || reply == m_dummyReply)
        return;
    m_wholeSent = true;
    // A device that writes what it got answers when it is done, which may take minutes.
    if (m_uploading || m_awaitsWork)
        m_waitingForWork = true;
    restartIdleTimer();
}

void KVNRequest::sendUploadBody()
{
    const QList<QPair<QByteArray, QByteArray>> headers = {
        {"Content-type", "multipart/form-data, boundary=" + multipartBoundary},
        {"Cache-Control", "no-cache"},
        {"Accept", "*/*"},
    };
    m_uploadLength = m_uploadFile->size();
    m_reply = send("POST", QByteArray(), m_uploadFile, headers);
}

void KVNRequest::finishSoon(int errorCode, const QString &httpErrorText)
{
    m_running = true;
    m_errorCode = errorCode;
    m_httpErrorText = httpErrorText;
    QMetaObject::invokeMethod(
        this, [this] { requestDone(m_errorCode != NoError); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- timers

void KVNRequest::startConnectTimer()
{
    if (connectTimeout < 3000)
        return;
    m_startTime.start();
    m_connectTimer.start(connectTimeout);
}

void KVNRequest::restartIdleTimer()
{
    if (m_running)
        m_idleTimer.start(m_waitingForWork ? replyTimeout() : idleTimeout());
}

void KVNRequest::timeout()
{
    debugLog(0, "<1>request %d timed out after %lld ms\n", m_id,
             static_cast<long long>(m_startTime.isValid() ? m_startTime.elapsed() : -1));
    m_timedOut = true;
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
    if (!m_connectionUser.isEmpty() && !m_cachedCredentialsTried) {
        m_cachedCredentialsTried = true;
        // An empty cached password is a password too: "admin" with none is tried once.
        authenticator->setUser(m_connectionUser);
        authenticator->setPassword(m_connectionPassword);
        return;
    }
    authenticate(m_host, DeviceOperations::httpPort, authenticator);
}

void KVNRequest::authenticate(const QString &hostname, quint16, QAuthenticator *authenticator)
{
    m_idleTimer.stop(); // the user may take their time
    // Credentials were given and the device asks again: it refused them.
    const bool entered = askPassword(hostname, m_cachedCredentialsTried);
    restartIdleTimer();
    if (!entered)
        return;
    if (!m_connectionPassword.isEmpty()) {
        authenticator->setUser(m_connectionUser);
        authenticator->setPassword(m_connectionPassword);
    }
    m_cachedCredentialsTried = true;
}

// Asks the user for the device's password. An answer, an empty one too, goes into the
// password cache under the host and becomes the connection's credentials.
bool KVNRequest::askPassword(const QString &host, bool refused)
{
    // Work that comes back by itself asks once; a refused answer then ends the request.
    if (m_askPasswordOnce && m_passwordAsked)
        return false;
    m_passwordAsked = true;
    QString password;
    if (!PasswordPrompt::ask(m_parentWidget, host, refused, &password))
        return false;
    RequestContext::instance().setPassword(host, password);
    m_connectionUser = QStringLiteral("admin");
    m_connectionPassword = password;
    return true;
}

// ---------------------------------------------------------------- cookies and login

QByteArray KVNRequest::cookieHeader() const
{
    const QList<QNetworkCookie> cookies =
        m_cookieJar.cookiesForUrl(QUrl(QStringLiteral("http://") + m_host));
    if (cookies.isEmpty())
        return QByteArray();
    return cookies.first().name() + '=' + cookies.first().value();
}

void KVNRequest::responseHeaderReceived()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    m_waitingForWork = false;
    restartIdleTimer();
    const int status = statusOf(reply);
    debugLog(1, "<1>response %d for %s\n", status, qPrintable(reply->url().path()));

    const QByteArray setCookie = reply->rawHeader("Set-Cookie");
    if (!setCookie.isEmpty()) {
        const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(setCookie);
        if (!cookies.isEmpty())
            m_cookieJar.setCookiesFromUrl(cookies, QUrl(QStringLiteral("http://") + m_host));
    }

    if (status == 302 && reply == m_loginReply) {
        if (reply->rawHeader("Location").contains("/home1.php")) {
            debugLog(0, "<1>login on %s succeeded\n", qPrintable(m_host));
        } else {
            debugLog(0, "<1>login on %s refused\n", qPrintable(m_host));
            m_errorCode = LoginRefused;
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
        if (reply == m_dummyReply)
            reply->readAll();
        else if (m_downloadMode)
            readDownload(reply);
        else if (m_oldHtmlMode)
            readHtml(reply);
        else
            readXml(reply);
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
    if (m_errorCode == NoError) {
        m_errorCode = BadStatus;
        m_httpStatus = status;
    }
}

// Counts a piece of an XML or HTML reply; past the limit the request fails, so that a device
// that never stops sending does not fill the memory.
bool KVNRequest::withinReplyLimit(qint64 bytes)
{
    m_replyBytes += bytes;
    if (m_replyBytes <= maxReplySize())
        return true;
    m_errorCode = ReplyTooLarge;
    abort();
    return false;
}

void KVNRequest::readXml(QNetworkReply *reply)
{
    m_bytesReceived = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const QByteArray chunk = reply->readAll();
    if (!withinReplyLimit(chunk.size()))
        return;
    if (!m_xmlReader->addChunk(chunk)) {
        m_errorCode = InvalidXml;
        abort();
    } else if (m_parser->errorSeen()) {
        m_errorCode = DeviceError;
        abort();
    }
}

void KVNRequest::readHtml(QNetworkReply *reply)
{
    const QByteArray chunk = reply->readAll();
    if (!withinReplyLimit(chunk.size()))
        return;
    m_htmlPage += chunk;
    const int marker = m_htmlPage.indexOf(htmlErrorMarker);
    if (marker < 0)
        return;
    const QString rest = QString::fromLatin1(m_htmlPage.mid(marker + htmlErrorMarker.size()));
    const int dot = rest.indexOf(QLatin1Char('.'));
    const int lineFeed = rest.indexOf(QLatin1Char('\n'));
    if (dot >= 0)
        m_httpErrorText = rest.left(dot + 1);
    else if (lineFeed >= 0)
        m_httpErrorText = rest.left(lineFeed + 1);
    else
        m_httpErrorText = tr("HTML Error");
    m_errorCode = HtmlError;
    abort();
}

void KVNRequest::readDownload(QNetworkReply *reply)
{
    if (!m_output) {
        reply->readAll(); // nowhere to go: the body is dropped
        return;
    }
    if (!m_output->isOpen() || !m_output->isWritable()) {
        if (!m_output->open(QIODevice::WriteOnly | QIODevice::Append)) {
            // A download with nowhere to go must not pass for a complete one.
            const auto *file = qobject_cast<const QFileDevice *>(m_output.data());
            m_errorCode = UnknownError;
            m_httpErrorText =
                tr("Failed to open %1: %2")
                    .arg(file ? file->fileName() : QString(), m_output->errorString());
            m_output = nullptr;
            reply->readAll();
            abort();
            return;
        }
        m_outputOpenedHere = true;
    }
    const QByteArray bytes = reply->readAll();
    if (m_output->write(bytes) != bytes.size()) {
        // A short write must not pass for a complete download.
        m_errorCode = UnknownError;
        m_httpErrorText = tr("Failed to write the download: %1").arg(m_output->errorString());
        abort();
        return;
    }
    m_bytesReceived += bytes.size();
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
        if (m_errorCode == NoError && reply->error() == QNetworkReply::NoError && status == 200) {
            sendUploadBody();
            return;
        }
    } else if (reply != m_reply) {
        return;
    } else if (resendUpload(reply)) {
        return;
    }

    if (m_errorCode == NoError) {
        const bool transportError = reply->error() != QNetworkReply::NoError;
        const bool challenge = status == 401 || status == 407;
        const bool loginRedirect = reply == m_loginReply && status == 302;
        if (status != 0 && status != 200 && !challenge && !loginRedirect &&
            !(transportError && m_timedOut)) {
            m_errorCode = BadStatus;
            m_httpStatus = status;
        } else if (transportError && m_uploadFile && m_uploadFile->fileCutShort()) {
            m_errorCode = UnknownError;
            m_httpErrorText = m_uploadFile->errorString();
        } else if (transportError) {
            m_errorCode = clientErrorNumber(reply->error());
            m_httpErrorText = m_timedOut ? tr("Request timeout") : transportErrorText(reply);
        } else if (!m_downloadMode && status == 200) {
            m_errorCode = m_oldHtmlMode ? pageEndError() : replyEndError();
        }
    }
    // Ended from the event loop, never from inside a reply's own signal.
    QMetaObject::invokeMethod(
        this, [this] { requestDone(m_errorCode != NoError); }, Qt::QueuedConnection);
}

// The HTTP client's text; through a proxy, a failure of the connection is one to the proxy
// (the device answers through it with a status), so the text names the proxy: the user has
// to look at the proxy, not at the device.
//
// A connection that closed under a streamed upload is reported by the client as a body it
// cannot send again, with a text that names no cause: it is named as the closed connection.
QString KVNRequest::transportErrorText(const QNetworkReply *reply) const
{
    const bool viaProxy = m_proxy.type() == QNetworkProxy::HttpProxy;
    if (reply->error() == QNetworkReply::ContentReSendError && !viaProxy)
        return tr("Connection closed");
    if (!viaProxy)
        return reply->errorString();
    QString problem;
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        problem = tr("Connection refused");
        break;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ContentReSendError:
        problem = tr("Connection closed");
        break;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        problem = tr("Host not found");
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        problem = tr("Connection timed out");
        break;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        problem = tr("Proxy authentication required");
        break;
    default:
        return reply->errorString();
    }
    return tr("proxy %1:%2: %3").arg(m_proxy.hostName()).arg(m_proxy.port()).arg(problem);
}

// The end of the input can complete what the reader held back (the rest of a reply behind
// a large value), an "error" element included.
int KVNRequest::replyEndError()
{
    if (!m_xmlReader->finish())
        return InvalidXml;
    return m_parser->errorSeen() ? DeviceError : NoError;
}

// An old device's page that reports an error was failed by its marker as it came. A page
// that is a device's XML reply is read as one: its "error" element fails the request.
int KVNRequest::pageEndError()
{
    if (!isKvnXmlDocument(m_htmlPage))
        return NoError;
    if (!m_xmlReader->addChunk(m_htmlPage))
        return InvalidXml;
    return replyEndError();
}

// An upload that a device refused for want of credentials is sent once more, the body read
// again from its file, with the cached password if it did not go with the upload, else
// with the one the user gives. (The HTTP client cannot send a streamed body again itself.)
bool KVNRequest::resendUpload(QNetworkReply *reply)
{
    const bool bodyOpen = m_uploadFile && m_uploadFile->isOpen();
    if (!m_uploading || !bodyOpen || m_uploadResent || m_errorCode != NoError ||
        statusOf(reply) != 401)
        return false;
    const bool cachedUnsent = !m_connectionUser.isEmpty() &&
                              DeviceReply::basicCredentials(
                                  m_connectionUser, m_connectionPassword) != m_sentAuthorization;
    if (!cachedUnsent) {
        m_idleTimer.stop(); // the user may take their time
        // Credentials that went with the upload were refused.
        if (!askPassword(m_host, !m_connectionUser.isEmpty()))
            return false;
    }
    debugLog(0, "<1>upload to %s sent again with credentials\n", qPrintable(m_host));
    m_uploadResent = true;
    m_reply = nullptr;
    m_wholeSent = false;
    m_waitingForWork = false;
    m_state = Unconnected;
    // A finished reply may still hold the file it read.
    m_uploadFile->deleteLater();
    m_uploadFile = nullptr;
    startUpload(m_uploadFileName, m_uploadFieldName);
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

    if (m_downloadMode && m_output && m_output->isOpen() && m_outputOpenedHere)
        m_output->close();
    closeProgressDialog();
    if (m_uploadFile)
        m_uploadFile->close();

    if (error) {
        const QString parserError = m_parser ? m_parser->errorString() : QString();
        QString detail;
        switch (m_errorCode) {
        case DeviceError:
            detail = tr("Error from server: %1").arg(parserError);
            break;
        case InvalidXml:
            detail = tr("XML error: %1").arg(parserError);
            break;
        case BadStatus:
            detail = tr("HTTP response: %1").arg(m_httpStatus);
            break;
        case ReplyTooLarge:
            detail = replyTooLargeText();
            break;
        default:
            detail = m_errorCode < 100 ? tr("HTTP error: %1").arg(m_httpErrorText)
                                       : tr("Unknown error %1").arg(m_errorCode);
            break;
        }
        EventLog::warning(tr("%1: ").arg(m_host) + detail);
    }
    m_postData.clear();
    emit done(m_id, m_errorCode != NoError);
}
