#pragma once

#include "ctlcommand.h"

// kvnctl status HOST...: each device's summary, as the device tree's refresh asks for it,
// five devices at a time like the tree unless --parallel says otherwise.
class CtlStatus : public CtlCommand
{
    Q_OBJECT
public:
    using CtlCommand::CtlCommand;

    QString name() const override { return QStringLiteral("status"); }
    QString synopsis() const override;
    QString description() const override;
    bool configure(const QCommandLineParser &parser, QStringList positional, CtlContext &context,
                   QString *error) override;
    int defaultParallel() const override { return 5; }
    QList<CtlColumn> columns() const override;
    CtlJob *createJob(const QString &host, CtlContext &context) override;
};
