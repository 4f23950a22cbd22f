#pragma once

#include "ctlcommand.h"
#include "ctlresult.h"

#include <QHash>
#include <QList>

class Server;

// kvnctl scan RANGE...: the window's discovery from the command line. The engine sends
// its SNMP request to every usable address of the ranges, at its documented pace unless
// --rate asks for another one, and reports every appliance that answers. Found devices
// are printed as they answer with --json, sorted by address in the table.
//
// Before the first request the number of addresses and the time they take are said; more
// than maximumUnconfirmed addresses (a /16) are refused unless --yes confirms them.
class CtlScan : public CtlCommand
{
    Q_OBJECT
public:
    using CtlCommand::CtlCommand;

    static constexpr int maximumRate = 1000;
    static constexpr quint64 maximumUnconfirmed = 65536;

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
    QStringList stop(CtlContext &context) override;

    // "45 seconds", "12 minutes", "3 hours", "19 days": a duration as the estimate says it.
    static QString durationText(qint64 seconds);

private:
    void found(CtlContext &context, const CtlResult &result);
    // The addresses the manager's list holds, each with its group (empty for none).
    QHash<QString, QString> listedDevices();
    void searchDone(CtlContext &context);
    void printFound(CtlContext &context);
    // What the scan will take, from the addresses, the pace and the wait for late answers.
    qint64 estimatedSeconds() const;
    int requestsPerSecond() const;

    Server *m_server = nullptr;
    int m_interval = 0;  // milliseconds between requests; 0: the engine's own pace
    int m_rate = 0;      // --rate, requests a second; 0: the engine's own pace
    quint64 m_total = 0; // addresses to ask
    qint64 m_asked = 0;
    bool m_ended = false;
    bool m_listHasGroups = false; // the table shows each listed device's group
    QList<CtlResult> m_found;
    QStringList m_addresses;
};
