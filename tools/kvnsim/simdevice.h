#pragma once

#include "devicestate.h"
#include "httphandler.h"
#include "httpresponse.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QSet>

#include <optional>

class CurrentProtocol;
class OldProtocol;
class RequestRecorder;
class ServiceEndpoint;
class SnmpAgent;
class QTimer;

// What every device of a fleet shares: where requests are recorded, the ports, and
// where uploads are spooled.
struct DeviceContext
{
    RequestRecorder *recorder = nullptr;
    quint16 httpPort = 80;
    quint16 snmpPort = 161;
    QString spoolDirectory;
};

// One simulated device on its own address: web server and SNMP agent, its state, its
// faults, its password and login sessions, its reboots. The operations themselves are
// CurrentProtocol's or, for a device the manager cannot handle, OldProtocol's.
class SimDevice : public QObject, public HttpHandler
{
    Q_OBJECT
public:
    SimDevice(const DeviceState &state, const DeviceContext &context, QObject *parent = nullptr);
    ~SimDevice() override;

    bool start(QString *error);

    const DeviceState &state() const { return m_state; }
    DeviceState &state() { return m_state; }
    const DeviceContext &context() const { return m_context; }
    QString label() const { return m_state.address.toString(); }
    bool isOnline() const { return m_online; }
    QDateTime bootTime() const { return m_bootTime; }

    // Partial changes from the control interface, in the fleet file's terms.
    bool applyState(const QJsonObject &json, QString *error);
    bool setFaults(const QJsonObject &json, QString *error);
    QJsonObject status() const;

    // Goes offline for the reboot time (connections refused, SNMP silent), then comes
    // back with a new boot time. Running backups and login sessions do not survive it.
    void reboot();

    void headReceived(HttpExchange *exchange) override;
    void requestReceived(HttpExchange *exchange) override;

signals:
    void rebooted();

private:
    bool openServices(QString *error);
    void comeBack();
    // What the device answers instead when it does not take the request.
    std::optional<HttpResponse> refusal(const HttpRequest &request) const;
    bool isProtected(const QByteArray &path) const;
    bool hasSession(const HttpRequest &request) const;
    bool basicAuthorized(const HttpRequest &request) const;
    HttpResponse login(const QByteArray &body);
    HttpResponse route(HttpExchange *exchange);
    // Applies the upload-cut fault to a request with a body.
    void cutUpload(HttpExchange *exchange);
    // An upload or apply after which the device writes an image.
    bool writesImage(const HttpRequest &request) const;

    DeviceState m_state;
    DeviceContext m_context;
    ServiceEndpoint *m_endpoint;
    SnmpAgent *m_snmp;
    CurrentProtocol *m_current;
    OldProtocol *m_old;
    QTimer *m_rebootTimer;
    QDateTime m_bootTime;
    bool m_online = true;
    QSet<QByteArray> m_sessions;
};
