#pragma once

#include "fleetconfig.h"
#include "simoptions.h"

#include <QList>
#include <QObject>

class ControlServer;
class RequestRecorder;
class SimDevice;
class UpdateServer;
class UpdateSigner;

// The whole simulation: the devices of a fleet, the update server, the request record
// and the control interface, started together.
class Simulator : public QObject
{
    Q_OBJECT
public:
    Simulator(const FleetConfig &fleet, const SimOptions &options, QObject *parent = nullptr);
    ~Simulator() override;

    bool start(QString *error);
    // Where everything is, for the start-up message.
    QString describe() const;

    const QList<SimDevice *> &devices() const { return m_devices; }
    SimDevice *device(const QString &address) const;
    UpdateServer *updateServer() const { return m_updateServer; }
    RequestRecorder *recorder() const { return m_recorder; }
    const UpdateSigner *signer() const { return m_signer.get(); }

signals:
    void quitRequested();

private:
    bool prepareSigner(QString *error);
    static QString describeDevice(const SimDevice *device);

    FleetConfig m_fleet;
    SimOptions m_options;
    std::unique_ptr<UpdateSigner> m_signer;
    RequestRecorder *m_recorder;
    UpdateServer *m_updateServer = nullptr;
    ControlServer *m_control = nullptr;
    QList<SimDevice *> m_devices;
};
