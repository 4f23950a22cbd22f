#pragma once

#include "ctlcommand.h"
#include "ctlresult.h"

#include <QList>

class Server;

// kvnctl scan RANGE...: the window's discovery from the command line. The engine sends
// its SNMP request to every usable address of the ranges, at its documented pace unless
// --rate asks for another one, and reports every appliance that answers. Found devices
// are printed as they answer with --json, sorted by address in the table.
class CtlScan : public CtlCommand
{
    Q_OBJECT
public:
    using CtlCommand::CtlCommand;

    static constexpr int maximumRate = 1000;

    QString name() const override { return QStringLiteral("scan"); }
    QString synopsis() const override;
    QString description() const override;
    void addOptions(QCommandLineParser &parser) override;
    bool configure(const QCommandLineParser &parser, QStringList positional, CtlContext &context,
                   QString *error) override;
    bool takesHosts() const override { return false; }
    bool needsHosts() const override { return false; }
    QList<CtlColumn> columns() const override;
    CtlJob *createJob(const QString &host, CtlContext &context) override;
    void run(CtlContext &context) override;

private:
    void found(CtlContext &context, const CtlResult &result);
    void searchDone(CtlContext &context);

    Server *m_server = nullptr;
    int m_interval = 0; // milliseconds between requests; 0: the engine's own pace
    QList<CtlResult> m_found;
    QStringList m_addresses;
};
