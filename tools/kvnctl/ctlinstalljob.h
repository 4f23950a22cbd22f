#pragma once

#include "ctljob.h"

#include "rollout/deviceinstallation.h"

#include <QJsonObject>

#include <memory>

// kvnctl install on one device: the installation as the dialogs decide it (see
// DeviceInstallation), its result in kvnctl's fields and exit codes. The final version check
// runs beside the next devices' uploads (sendingDone()).
class CtlInstallJob : public CtlJob
{
    Q_OBJECT
public:
    CtlInstallJob(const QString &host, const DeviceInstallationOptions &options,
                  QObject *parent = nullptr);
    ~CtlInstallJob() override;

    void start() override;
    QJsonObject fieldsSoFar() const override;

private:
    void installationDone();

    std::unique_ptr<DeviceInstallation> m_installation;
    QJsonObject m_fields;
};
