#pragma once

#include "httphandler.h"
#include "httpresponse.h"

#include <QHostAddress>
#include <QJsonValue>
#include <QObject>

class HttpListener;
class Simulator;

// The control interface: JSON over HTTP on a control address.
//   GET    /status                       {"ready", "devices", "lastRecord", ...}
//   GET    /devices, /devices/A          state of every device, of device A
//   POST   /devices/A/state              change A as a fleet file entry would
//   POST   /devices/A/faults             replace A's faults
//   POST   /devices/A/reboot             reboot A now
//   GET    /update, POST /update/state   the update server
//   POST   /update/faults                replace its faults
//   GET    /update/public-key            the installer signature's public key (PEM)
//   GET    /record?since=N&device=A      requests recorded after sequence number N
//   DELETE /record                       forget the recorded requests
//   POST   /quit                         end kvnsim
class ControlServer : public QObject, public HttpHandler
{
    Q_OBJECT
public:
    ControlServer(Simulator *simulator, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port, QString *error);

    void headReceived(HttpExchange *exchange) override;
    void requestReceived(HttpExchange *exchange) override;

signals:
    void quitRequested();

private:
    HttpResponse route(HttpExchange *exchange);
    HttpResponse deviceRoute(const QByteArray &method, const QStringList &parts,
                             const QByteArray &body);
    HttpResponse updateRoute(const QByteArray &method, const QString &action,
                             const QByteArray &body);
    static HttpResponse json(const QJsonValue &value, int status = 200);
    static HttpResponse failure(int status, const QString &message);
    static bool parseObject(const QByteArray &body, QJsonObject *object, QString *error);

    Simulator *m_simulator;
    HttpListener *m_listener;
};
