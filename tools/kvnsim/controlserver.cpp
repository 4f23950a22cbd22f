/*
 * Lets a test read and change the running simulator through JSON requests. A complete request
 * arrives in requestReceived(), and route() picks the answer by the first path segment, handing
 * devices and the update server to their own functions. Those act directly on the simulator's
 * objects and answer with the status after the change, so a client sees the effect at once. Errors
 * are JSON objects as well, built by failure().
 */
#include "controlserver.h"

#include "formdata.h"
#include "httpexchange.h"
#include "httplistener.h"
#include "requestrecorder.h"
#include "simdevice.h"
#include "simulator.h"
#include "updateserver.h"
#include "updatesigner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

ControlServer::ControlServer(Simulator *simulator, QObject *parent)
    : QObject(parent), m_simulator(simulator),
      m_listener(new HttpListener(QStringLiteral("control"), this, nullptr, this))
{
}

bool ControlServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    return m_listener->listenOn(address, port, QStringLiteral("control"), error);
}

// Nothing is decided on the headers alone, because the routes that change something need the
// complete body.
void ControlServer::headReceived(HttpExchange *) {}

void ControlServer::requestReceived(HttpExchange *exchange)
{
    exchange->respond(route(exchange));
}

// A JSON document holds an array or an object. Any other value would come out as an empty object,
// so callers wrap plain values in one.
HttpResponse ControlServer::json(const QJsonValue &value, int status)
{
    HttpResponse response;
    response.status = status;
    response.setHeader("Content-Type", "application/json");
    response.body = value.isArray()
                        ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                        : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    response.body += '\n';
    return response;
}

HttpResponse ControlServer::failure(int status, const QString &message)
{
    return json(QJsonObject{{"error", message}}, status);
}

// Leaves the object untouched on failure. Malformed text gives the parser's own message;
// well-formed JSON of another kind, such as [1], gives the fixed one.
bool ControlServer::parseObject(const QByteArray &body, QJsonObject *object, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (!document.isObject()) {
        *error = document.isNull() ? parseError.errorString()
                                   : QStringLiteral("a JSON object is expected");
        return false;
    }
    *object = document.object();
    return true;
}

HttpResponse ControlServer::route(HttpExchange *exchange)
{
    const HttpRequest &request = exchange->request();
    const QByteArray &method = request.method;
    // Checked before routing, so an incomplete body is not parsed as if it were the whole request.
    if (exchange->bodyOverflowed())
        return failure(413, "request body too large");
    // Empty segments are dropped, so /devices/ equals /devices. /devices/A/state gives three
    // parts: the resource, the device and the action.
    const QStringList parts = QString::fromUtf8(request.path).split('/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return failure(404, "no such resource");
    const QString resource = parts.first();

    if (resource == "status" && method == "GET") {
        // The sequence number below is sent as a double, the number type of QJsonValue, which is
        // exact up to 2^53.
        const UpdateServerConfig &update = m_simulator->updateServer()->config();
        return json(QJsonObject{
            {"ready", true},
            {"devices", int(m_simulator->devices().size())},
            {"lastRecord", double(m_simulator->recorder()->lastSequence())},
            {"update", QStringLiteral("%1:%2").arg(update.address.toString()).arg(update.port)}});
    }
    if (resource == "devices")
        return deviceRoute(method, parts, exchange->body());
    // value(1) is an empty string when the path ends at /update, and updateRoute() takes that as
    // the request for the status.
    if (resource == "update")
        return updateRoute(method, parts.value(1), exchange->body());
    if (resource == "record" && method == "GET") {
        // A missing since converts to 0. The last number in the reply can be passed as since in
        // the next query to continue from there.
        const FormData query(request.query);
        const QJsonArray records = m_simulator->recorder()->recordsSince(
            query.value("since").toLongLong(), query.value("device"));
        return json(QJsonObject{{"last", double(m_simulator->recorder()->lastSequence())},
                                {"records", records}});
    }
    if (resource == "record" && method == "DELETE") {
        m_simulator->recorder()->clear();
        return json(QJsonObject{{"last", double(m_simulator->recorder()->lastSequence())}});
    }
    if (resource == "quit" && method == "POST") {
        HttpResponse response = json(QJsonObject{{"quitting", true}});
        response.close = true;
        // The signal waits until the reply is sent, and then for one more turn of the event loop.
        // Whoever reacts by tearing the server down therefore does not do so inside the
        // connection's own callback.
        response.afterSent = [this] { QTimer::singleShot(0, this, &ControlServer::quitRequested); };
        return response;
    }
    // A known resource with an unsupported method also ends here: PUT /status gives 404, not 405.
    return failure(404, "no such resource");
}

HttpResponse ControlServer::deviceRoute(const QByteArray &method, const QStringList &parts,
                                        const QByteArray &body)
{
    if (parts.size() == 1) {
        if (method != "GET")
            return failure(405, "GET only");
        QJsonArray devices;
        for (const SimDevice *device : m_simulator->devices())
            devices.append(device->status());
        return json(devices);
    }
    SimDevice *device = m_simulator->device(parts[1]);
    if (!device)
        return failure(404, QStringLiteral("no device at %1").arg(parts[1]));
    // Empty for /devices/A, which then means the device's status.
    const QString action = parts.value(2);
    if (action.isEmpty() && method == "GET")
        return json(device->status());
    if (action == "reboot" && method == "POST") {
        device->reboot();
        return json(device->status());
    }
    if ((action == "state" || action == "faults") && (method == "POST" || method == "PUT")) {
        QJsonObject object;
        QString error;
        if (!parseObject(body, &object, &error))
            return failure(400, error);
        // Both calls report a rejected object through the same error string, which goes back to
        // the client with status 400.
        const bool ok = action == "state" ? device->applyState(object, &error)
                                          : device->setFaults(object, &error);
        if (!ok)
            return failure(400, error);
        return json(device->status());
    }
    return failure(404, "no such resource");
}

HttpResponse ControlServer::updateRoute(const QByteArray &method, const QString &action,
                                        const QByteArray &body)
{
    UpdateServer *server = m_simulator->updateServer();
    if (action.isEmpty() && method == "GET")
        return json(server->status());
    if (action == "public-key" && method == "GET") {
        HttpResponse response = HttpResponse::plain(200, m_simulator->signer()->publicKeyPem());
        response.setHeader("Content-Type", "application/x-pem-file");
        return response;
    }
    if ((action == "state" || action == "faults") && (method == "POST" || method == "PUT")) {
        QJsonObject object;
        QString error;
        if (!parseObject(body, &object, &error))
            return failure(400, error);
        // The update server takes faults as a member of its state, so a bare faults object is
        // wrapped first: {"x": 1} becomes {"faults": {"x": 1}}. Both actions then share one call.
        const QJsonObject change = action == "faults" ? QJsonObject{{"faults", object}} : object;
        if (!server->applyState(change, &error))
            return failure(400, error);
        return json(server->status());
    }
    return failure(404, "no such resource");
}
