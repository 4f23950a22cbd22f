/*
 * Polls the hosts again and again and serves the latest state as a metrics page over HTTP.
 * configure() checks the options and stores address, port and interval; run() sets up a server and
 * a poller in place of the base class's jobs, and each poll that ends replaces the page. Once
 * serving, the command does not emit done() itself and goes on until stop().
 */
#include "ctlexporter.h"

#include "ctlcontext.h"
#include "ctlfleetpoller.h"
#include "ctlmetrics.h"
#include "ctlmetricsserver.h"
#include "ctloutput.h"

#include <QCommandLineParser>

namespace {
const QString listenOption = QStringLiteral("listen");
const QString intervalOption = QStringLiteral("interval");
} // namespace

QString CtlExporter::description() const
{
    return tr("Polls the devices every interval and serves their state to Prometheus on "
              "/metrics.");
}

void CtlExporter::addOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(
        listenOption,
        tr("Serve the metrics on ADDRESS:PORT (a numeric address; default 127.0.0.1:%1).")
            .arg(defaultPort),
        tr("ADDRESS:PORT")));
    parser.addOption(QCommandLineOption(
        intervalOption,
        tr("Poll the devices every SECONDS (1 to %1; default %2).")
            .arg(maximumIntervalSeconds)
            .arg(defaultIntervalSeconds),
        tr("SECONDS")));
}

// Splits at the last colon, so that an IPv6 address keeps its own: [::1]:9100 gives the host
// [::1], which becomes ::1, and the port 9100. ::1:9100 is refused, as the address has colons but
// no brackets. The two outputs are written only when everything is valid.
bool CtlExporter::parseListen(const QString &text, QHostAddress *address, quint16 *port)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    QString host = text.left(colon);
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok, 10);
    if (!ok || number < 1 || number > 65535)
        return false;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return false; // an IPv6 address goes in brackets
    // An empty host, as in :9100, keeps the loopback address. A name such as localhost is refused,
    // because setAddress() only parses numeric addresses and looks nothing up.
    QHostAddress parsed(QHostAddress::LocalHost);
    if (!host.isEmpty() && !parsed.setAddress(host))
        return false;
    *address = parsed;
    *port = quint16(number);
    return true;
}

bool CtlExporter::configure(const QCommandLineParser &parser, QStringList, CtlContext &context,
                            QString *error)
{
    // The context holds the command's default when --parallel is not given, so a different value
    // can be told as coming from the option.
    if (context.parallel != defaultParallel()) {
        *error = tr("exporter asks five devices at a time; --parallel does not apply");
        return false;
    }
    if (parser.isSet(listenOption) &&
        !parseListen(parser.value(listenOption), &m_address, &m_port)) {
        *error = tr("--listen takes ADDRESS:PORT with a numeric address and a port from 1 to "
                    "65535");
        return false;
    }
    if (parser.isSet(intervalOption)) {
        bool ok = false;
        const int seconds = parser.value(intervalOption).toInt(&ok, 10);
        // 30s makes toInt() clear ok, and 0 falls below the range; both leave m_intervalSeconds as
        // it was.
        if (!ok || seconds < 1 || seconds > maximumIntervalSeconds) {
            *error = tr("--interval takes a number of seconds from 1 to %1")
                         .arg(maximumIntervalSeconds);
            return false;
        }
        m_intervalSeconds = seconds;
    }
    return true;
}

QList<CtlColumn> CtlExporter::columns() const
{
    return {};
}

void CtlExporter::run(CtlContext &context)
{
    m_server = new CtlMetricsServer(this);
    // A page without samples is set before listening, so that a request arriving before the first
    // poll has ended finds one.
    m_server->setPage(CtlMetrics::render());
    if (!m_server->listen(m_address, m_port)) {
        context.output->error(tr("kvnctl: cannot listen on %1 port %2: %3")
                                  .arg(m_address.toString())
                                  .arg(m_port)
                                  .arg(m_server->errorString()));
        emit done(2);
        return;
    }
    m_poller = new CtlFleetPoller(context.hosts, m_intervalSeconds, this);
    connect(m_poller, &CtlFleetPoller::pollEnded, this,
            [this](const QList<CtlFleetPoller::Sample> &samples, qint64 durationMs, int failures) {
                // The counter is raised before rendering, so that the page includes the poll just
                // ended.
                m_server->setPage(CtlMetrics::render(samples, durationMs, failures,
                                                     QDateTime::currentDateTimeUtc(), ++m_polls));
            });
    // An IPv6 address needs brackets in a URL, to keep its colons apart from the port: ::1 is
    // shown as [::1].
    const QString address = m_address.protocol() == QAbstractSocket::IPv6Protocol
                                ? QLatin1Char('[') + m_address.toString() + QLatin1Char(']')
                                : m_address.toString();
    context.output->note(tr("kvnctl: serving %n device(s) on http://%1:%2/metrics, polled every "
                            "%3 s",
                            nullptr, int(context.hosts.size()))
                             .arg(address)
                             .arg(m_port)
                             .arg(m_intervalSeconds));
    m_poller->start();
}

CtlJob *CtlExporter::createJob(const QString &, CtlContext &)
{
    return nullptr; // run() polls the devices itself
}

QStringList CtlExporter::stop(CtlContext &)
{
    // run() creates the poller only after listening has succeeded, hence the check. No host is
    // returned as unfinished, since polling has no final result per host.
    if (m_poller)
        m_poller->stop();
    return {};
}
