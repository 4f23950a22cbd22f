#pragma once

#include "ctlcommand.h"

// kvnctl details HOST...: a device's full settings, its queues and its drivers. The text
// form lists them as kvnprobe does; the JSON form has "parameters" {name: value},
// "queues" [...] and "drivers" [...].
class CtlDetails : public CtlCommand
{
    Q_OBJECT
public:
    using CtlCommand::CtlCommand;

    QString name() const override { return QStringLiteral("details"); }
    QString synopsis() const override;
    QString description() const override;
    bool configure(const QCommandLineParser &parser, QStringList positional, CtlContext &context,
                   QString *error) override;
    QList<CtlColumn> columns() const override;
    CtlJob *createJob(const QString &host, CtlContext &context) override;
    void run(CtlContext &context) override;

    // The text form of one device's result.
    static QByteArray text(const CtlResult &result);
};
