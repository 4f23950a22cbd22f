#pragma once

#include "ctlcommand.h"

#include "update/deviceversionlist.h"

#include <QPointer>

class DeviceVersionCheck;

// kvnctl updates [HOST...]: the device software the update server offers (the version and
// digest lists the update wizard reads), one row per version, and for each device given
// the version it could be updated to by the wizard's rule (its summary's software
// version), one row per device.
class CtlUpdatesCommand : public CtlCommand
{
    Q_OBJECT
public:
    using CtlCommand::CtlCommand;

    QString name() const override { return QStringLiteral("updates"); }
    QString synopsis() const override { return QStringLiteral("[HOST...]"); }
    QString description() const override;
    bool configure(const QCommandLineParser &parser, QStringList positional, CtlContext &context,
                   QString *error) override;
    bool needsHosts() const override { return false; }
    int defaultParallel() const override { return 5; }
    QList<CtlColumn> columns() const override;
    void run(CtlContext &context) override;
    CtlJob *createJob(const QString &host, CtlContext &context) override;

private:
    void checkDone(CtlContext &context, bool error);

    QPointer<DeviceVersionCheck> m_check;
    DeviceVersionList m_list;
};
