#pragma once

#include "ctlcommand.h"

// kvnctl reboot HOST...: sends each device the reboot request, after a session login
// where its software needs one (the version comes from the device's summary).
class CtlReboot : public CtlCommand
{
    Q_OBJECT
public:
    using CtlCommand::CtlCommand;

    QString name() const override { return QStringLiteral("reboot"); }
    QString synopsis() const override;
    QString description() const override;
    bool configure(const QCommandLineParser &parser, QStringList positional, CtlContext &context,
                   QString *error) override;
    bool usesRecords() const override { return true; }
    QList<CtlColumn> columns() const override;
    CtlJob *createJob(const QString &host, CtlContext &context) override;
};
