#pragma once

#include "ctlcommand.h"

#include <QDateTime>
#include <QHostAddress>
#include <QPointer>

class CtlFleetPoller;
class CtlMetricsServer;

// kvnctl exporter [HOST...]: polls the devices over and over and serves the last poll to a
// Prometheus server on /metrics, until it is stopped. A scrape never waits on devices. It
// listens on loopback unless told otherwise; passwords come from the password file or the
// manager's list, never from the command line.
class CtlExporter : public CtlCommand
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 9567;
    static constexpr int defaultIntervalSeconds = 60;
    static constexpr int maximumIntervalSeconds = 86400;

    using CtlCommand::CtlCommand;

    QString name() const override { return QStringLiteral("exporter"); }
    QString synopsis() const override { return QStringLiteral("[HOST...]"); }
    QString description() const override;
    void addOptions(QCommandLineParser &parser) override;
    bool configure(const QCommandLineParser &parser, QStringList positional, CtlContext &context,
                   QString *error) override;
    // Five devices at a time, as the window asks them.
    int defaultParallel() const override { return 5; }
    QList<CtlColumn> columns() const override;
    void run(CtlContext &context) override;
    CtlJob *createJob(const QString &host, CtlContext &context) override;
    QStringList stop(CtlContext &context) override;

    // "ADDRESS:PORT", "[IPv6]:PORT" or ":PORT" (loopback); the address is numeric, never a
    // name to look up. false when the text is none of them.
    static bool parseListen(const QString &text, QHostAddress *address, quint16 *port);

private:
    QHostAddress m_address = QHostAddress(QHostAddress::LocalHost);
    quint16 m_port = defaultPort;
    int m_intervalSeconds = defaultIntervalSeconds;
    QPointer<CtlFleetPoller> m_poller;
    QPointer<CtlMetricsServer> m_server;
    quint64 m_polls = 0;
};
