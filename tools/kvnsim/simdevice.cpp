/*
 * Simulates one device: web pages, protocol, SNMP identity, reboots and faults, all driven by
 * m_state. headReceived() sees a request before its body and may refuse it, slow or cut the
 * upload, or attach a sink for it; requestReceived() sees the whole request, applies faults,
 * checks refusal() again and passes the rest to route(). Its answers leave through RequestFaults,
 * which adds latency and damage. reboot() closes the HTTP side and comeBack() reopens it when the
 * timer fires, while the SNMP agent stays bound and learns from m_online whether to answer.
 */
#include "simdevice.h"

#include "currentprotocol.h"
#include "formdata.h"
#include "htmlpages.h"
#include "httpexchange.h"
#include "methodrules.h"
#include "multipartsink.h"
#include "oldprotocol.h"
#include "requestfaults.h"
#include "serviceendpoint.h"
#include "snmpagent.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

SimDevice::SimDevice(const DeviceState &state, const DeviceContext &context, QObject *parent)
    : QObject(parent), m_state(state), m_context(context),
      m_endpoint(new ServiceEndpoint(state.address.toString(), this, context.recorder, this)),
      m_current(new CurrentProtocol(this)), m_old(new OldProtocol(this)),
      m_rebootTimer(new QTimer(this)), m_bootTime(QDateTime::currentDateTime())
{
    m_snmp = new SnmpAgent(
        state.address.toString(), context.recorder,
        [this] {
            // Built anew on each call, so the agent sees the current name, version and faults
            // without being told of a change.
            SnmpIdentity identity;
            identity.name = m_state.hostname;
            identity.type = m_state.type;
            identity.mac = m_state.mac;
            identity.minor = m_state.versionPart(1);
            identity.patch = m_state.versionPart(2);
            // SNMP counts uptime in hundredths of a second: 12340 ms become 1234.
            identity.uptimeCentiseconds = m_bootTime.msecsTo(QDateTime::currentDateTime()) / 10;
            identity.description =
                QStringLiteral("KVN %1, software %2").arg(m_state.hostname, m_state.swversion);
            identity.online = m_online;
            identity.faults = m_state.faults;
            return identity;
        },
        this);
    m_rebootTimer->setSingleShot(true);
    connect(m_rebootTimer, &QTimer::timeout, this, &SimDevice::comeBack);
}

SimDevice::~SimDevice() = default;

bool SimDevice::start(QString *error)
{
    // The agent stays bound while the device reboots and just keeps silent, as a device
    // that is not there yet.
    return m_snmp->open(m_state.address, m_context.snmpPort, error) && openServices(error);
}

bool SimDevice::openServices(QString *error)
{
    return m_endpoint->open(m_state.address, m_context.httpPort, m_state.faults.connect, error);
}

bool SimDevice::applyState(const QJsonObject &json, QString *error)
{
    QJsonObject change = json;
    // Naming the present address is accepted. Comparing QHostAddress values rather than text lets
    // another spelling of it pass too.
    const bool addressChange = change.contains("address") &&
                               QHostAddress(change.value("address").toString()) != m_state.address;
    if (addressChange) {
        *error = QStringLiteral("a device cannot change its address");
        return false;
    }
    // Reopening drops the open connections, so it is done only when the connection fault really
    // changed. While the device is rebooting nothing is opened here; comeBack() will use the new
    // setting.
    const Faults::Connect before = m_state.faults.connect;
    if (!DeviceState::applyJson(change, &m_state, error))
        return false;
    if (m_online && before != m_state.faults.connect)
        return openServices(error);
    return true;
}

bool SimDevice::setFaults(const QJsonObject &json, QString *error)
{
    // Read into a fresh object that replaces the old faults as a whole, so JSON that is refused
    // leaves the present ones in force.
    Faults faults;
    if (!Faults::fromJson(json, &faults, error))
        return false;
    const Faults::Connect before = m_state.faults.connect;
    m_state.faults = faults;
    if (m_online && before != faults.connect)
        return openServices(error);
    return true;
}

QJsonObject SimDevice::status() const
{
    QJsonObject json = m_state.toJson();
    json.insert("online", m_online);
    json.insert("bootTime", m_bootTime.toString(Qt::ISODateWithMs));
    json.insert("sessions", int(m_sessions.size()));
    json.insert("backupActive", m_current->backupActive());
    json.insert("requiresSessionLogin", m_state.requiresSessionLogin());
    return json;
}

void SimDevice::reboot()
{
    // A reboot during a reboot is ignored and does not extend the time offline.
    if (!m_online)
        return;
    m_online = false;
    m_endpoint->close();
    m_current->cancelBackup();
    // Cookies from before the reboot are worthless afterwards; clients have to log in again.
    m_sessions.clear();
    // A negative time counts as 0. Even then comeBack() runs from the event loop and not inside
    // this call.
    m_rebootTimer->start(qMax(0, m_state.rebootSeconds) * 1000);
}

void SimDevice::comeBack()
{
    // Starting from now makes the uptime reported over SNMP begin at zero again.
    m_bootTime = QDateTime::currentDateTime();
    m_online = true;
    QString error;
    if (!openServices(&error))
        qWarning("kvnsim: %s cannot come back: %s", qPrintable(label()), qPrintable(error));
    emit rebooted();
}

bool SimDevice::isProtected(const QByteArray &path) const
{
    // Works on a copy, so the paths added by the fault do not end up in the device's own list.
    // Entries match as prefixes: "/binary" covers "/binary/bin/upload" as well.
    QStringList prefixes = m_state.protect;
    if (m_state.faults.protectDataPaths)
        prefixes += DeviceState::dataPaths();
    for (const QString &prefix : std::as_const(prefixes)) {
        if (path.startsWith(prefix.toUtf8()))
            return true;
    }
    return false;
}

bool SimDevice::hasSession(const HttpRequest &request) const
{
    // A request may carry several Cookie headers with several cookies each; one known session
    // among them is enough.
    for (const auto &field : request.headers) {
        if (field.first.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &cookie : field.second.split(';')) {
            const QByteArray trimmed = cookie.trimmed();
            // The 10 is the length of "PHPSESSID=". The cookie name is compared with its case,
            // unlike the header name.
            if (trimmed.startsWith("PHPSESSID=") && m_sessions.contains(trimmed.mid(10)))
                return true;
        }
    }
    return false;
}

bool SimDevice::basicAuthorized(const HttpRequest &request) const
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.toLower().startsWith("basic "))
        return false;
    // Skips the 6 characters of "basic ", whose case does not matter; the credentials after it
    // must match exactly, with the fixed user admin.
    const QByteArray credentials = QByteArray::fromBase64(authorization.mid(6).trimmed());
    return credentials == "admin:" + m_state.password.toUtf8();
}

// In the order a device's web server checks: HTTP authentication (a session cookie is no
// password), the method, then the session the device's actions need.
std::optional<HttpResponse> SimDevice::refusal(const HttpRequest &request) const
{
    const bool current = m_state.protocol == DeviceState::Protocol::Current;
    const bool sessionDevice = current && m_state.requiresSessionLogin();
    // A session counts only on a device that demands a login; elsewhere the cookie is ignored.
    const bool session = sessionDevice && hasSession(request);
    const bool authenticated =
        basicAuthorized(request) || (session && m_state.faults.sessionAuthenticates);
    // An empty password switches HTTP authentication off, whatever paths are listed as protected.
    if (!m_state.password.isEmpty() && isProtected(request.path) && !authenticated) {
        HttpResponse challenge = HttpResponse::error(401);
        challenge.setHeader("WWW-Authenticate",
                            "Basic realm=\"KVN " + m_state.hostname.toUtf8() + '"');
        return challenge;
    }
    const QList<QByteArray> methods = MethodRules::allowed(request.path, current);
    if (!MethodRules::permits(methods, request.method))
        return MethodRules::refusal(methods);
    // A missing login is reported in the protocol's own error reply and not as a 401, which is
    // kept for HTTP authentication.
    if (sessionDevice && request.path.startsWith("/binary/bin/") && !session)
        return CurrentProtocol::errorReply(QStringLiteral("not logged in"));
    return std::nullopt;
}

HttpResponse SimDevice::login(const QByteArray &body)
{
    const FormData form(body);
    // A failed login is answered with a redirect back to the form, so a client has to look at the
    // target to tell it from a success.
    if (form.value("username") != "admin" || form.value("password") != m_state.password)
        return HttpResponse::redirect("/login.php?failed=1");
    // Each 64-bit number is padded to 16 hex digits, so a token always has 32 characters, even if
    // a number starts with zeros.
    const QByteArray token =
        QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0') +
        QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0');
    m_sessions.insert(token);
    HttpResponse response = HttpResponse::redirect("/home1.php");
    response.setHeader("Set-Cookie", "PHPSESSID=" + token + "; path=/");
    return response;
}

void SimDevice::headReceived(HttpExchange *exchange)
{
    const HttpRequest &request = exchange->request();
    // Comes before the checks below, so that the speed limit and the cut also apply to an upload
    // that ends up refused.
    cutUpload(exchange);
    const Faults &faults = m_state.faults;
    // A device with a fault on this path shows it before anything else.
    if (faults.appliesTo(request.path) &&
        (faults.hang || faults.status || !faults.errorReply.isEmpty()))
        return;
    if (const auto refused = refusal(request)) {
        // A slow device refuses as slowly as it answers: the refusal comes with the
        // delayed answer to the whole request.
        if (!(faults.appliesTo(request.path) && faults.latencyMs))
            exchange->respond(*refused);
        // No sink is attached on this way out. If the refusal was held back for latency,
        // requestReceived() reaches it through the same check.
        return;
    }
    const bool current = m_state.protocol == DeviceState::Protocol::Current;
    const QByteArray uploadPath = current ? "/binary/bin/upload" : "/admin/sw_upload.php";
    // The sink has to be in place before the body arrives, because the upload handler reads the
    // parts from it and not from a stored body.
    if (request.method == "POST" && request.path == uploadPath)
        MultipartSink::attachTo(exchange, m_context.spoolDirectory);
}

void SimDevice::cutUpload(HttpExchange *exchange)
{
    // Not const, since the countdown of cuts below is kept in the device's own state.
    Faults &faults = m_state.faults;
    const HttpRequest &request = exchange->request();
    if (faults.uploadBytesPerSecond > 0 && faults.appliesTo(request.path))
        exchange->throttleBody(faults.uploadBytesPerSecond);
    // A negative value means no cut. A request that announces no body is left alone and does not
    // use up one of the counted cuts: with cutUploads at 2, two uploads are cut and the third goes
    // through, while 0 cuts without a count.
    if (faults.cutUploadAfterBytes < 0 || !faults.appliesTo(request.path) ||
        !(request.hasHeader("Content-Length") || request.hasHeader("Transfer-Encoding")))
        return;
    exchange->dropAfterBody(faults.cutUploadAfterBytes);
    if (faults.offlineAfterCut)
        // Queued: the connection that drops is still in its own call.
        connect(exchange, &HttpExchange::bodyDropped, this, &SimDevice::reboot,
                Qt::QueuedConnection);
    // A fault for a number of uploads is used up by them.
    if (faults.cutUploads > 0 && --faults.cutUploads == 0)
        faults.cutUploadAfterBytes = -1;
}

bool SimDevice::writesImage(const HttpRequest &request) const
{
    if (request.method != "POST")
        return false;
    if (m_state.protocol == DeviceState::Protocol::Current)
        return request.path == "/binary/bin/upload";
    // The old protocol spreads the work over two requests, and both count as writing.
    return request.path == "/admin/sw_upload.php" || request.path == "/cgi-bin/apply.cgi";
}

void SimDevice::requestReceived(HttpExchange *exchange)
{
    // Faults come before the device's own checks, so a hanging path hangs even for a request that
    // would be refused.
    if (RequestFaults::intercept(exchange, m_state.faults))
        return;
    if (exchange->bodyOverflowed()) {
        RequestFaults::deliver(exchange, HttpResponse::error(413), m_state.faults);
        return;
    }
    // Checked again because headReceived() leaves slow refusals to this point, and the device's
    // state may have changed while the body came in.
    if (const auto refused = refusal(exchange->request())) {
        RequestFaults::deliver(exchange, *refused, m_state.faults);
        return;
    }
    // The request takes effect here, before the wait; only the answer is held back for writeMs.
    const HttpResponse response = route(exchange);
    if (m_state.writeMs > 0 && writesImage(exchange->request())) {
        // Writing the image: the device says nothing until it is done.
        QPointer<HttpExchange> guard(exchange);
        // The timer belongs to the device, so the connection may be gone when it fires, hence the
        // guard. Latency is added on top: a writeMs of 2000 and a latency of 500 answer after 2500
        // ms.
        QTimer::singleShot(m_state.writeMs, Qt::PreciseTimer, this, [this, guard, response] {
            if (guard)
                RequestFaults::deliver(guard, response, m_state.faults);
        });
        return;
    }
    RequestFaults::deliver(exchange, response, m_state.faults);
}

HttpResponse SimDevice::route(HttpExchange *exchange)
{
    const HttpRequest &request = exchange->request();
    const QByteArray &path = request.path;
    const bool current = m_state.protocol == DeviceState::Protocol::Current;
    // These two pages exist under both protocols; the login pages that follow only under the
    // current one.
    if (path == "/" || path == "/index.html")
        return HttpResponse::html(200, HtmlPages::index(m_state.hostname, m_state.swversion));
    if (path == "/admin/home1.php")
        return HttpResponse::html(200, HtmlPages::adminHome(m_state.hostname));
    if (current && path == "/login.php")
        return HttpResponse::html(200, HtmlPages::loginForm(m_state.hostname));
    if (current && path == "/checklogin.php")
        return login(exchange->body());
    if (current && path == "/home1.php") {
        // Without a session the page leads to the login form; a device that needs no login shows
        // it at once.
        if (m_state.requiresSessionLogin() && !hasSession(request))
            return HttpResponse::redirect("/login.php");
        return HttpResponse::html(200, HtmlPages::adminHome(m_state.hostname));
    }
    // Paths that are not pages go to the handler of the device's protocol, and an empty result
    // from it becomes the 404.
    const std::optional<HttpResponse> response =
        current ? m_current->handle(exchange) : m_old->handle(exchange);
    return response ? *response : HttpResponse::error(404);
}
