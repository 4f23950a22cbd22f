#include "ctlscan.h"

#include "ctlcontext.h"
#include "ctloutput.h"
#include "ctlscanrange.h"
#include "discovery/server.h"

#include <QCommandLineParser>
#include <algorithm>

namespace {

const QString rateOption = QStringLiteral("rate");

} // namespace

QString CtlScan::synopsis() const
{
    return tr("RANGE...");
}

QString CtlScan::description() const
{
    return tr("Finds devices in address ranges (a.b.c.d-e.f.g.h or a.b.c.d/n).");
}

void CtlScan::addOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(
        rateOption,
        tr("Send at most N requests per second (1 to %1; default 10) where the network's "
           "owner allows it.")
            .arg(maximumRate),
        QStringLiteral("N")));
}

bool CtlScan::configure(const QCommandLineParser &parser, QStringList positional,
                        CtlContext &context, QString *error)
{
    if (parser.isSet(rateOption)) {
        bool ok = false;
        const int rate = parser.value(rateOption).toInt(&ok, 10);
        if (!ok || rate < 1 || rate > maximumRate) {
            *error = tr("--rate takes a number from 1 to %1").arg(maximumRate);
            return false;
        }
        // Whole milliseconds between requests, rounded up: never faster than asked.
        m_interval = (1000 + rate - 1) / rate;
    }
    if (!context.hosts.isEmpty()) {
        *error = tr("scan takes ranges, not hosts");
        return false;
    }
    if (positional.isEmpty()) {
        *error = tr("no range given");
        return false;
    }
    m_server = new Server(this);
    if (m_interval > 0)
        m_server->setInterval(m_interval);
    for (const QString &text : std::as_const(positional)) {
        CtlScanRange range;
        if (!range.parse(text, error))
            return false;
        m_server->addRange(range.from(), range.to());
    }
    return true;
}

QList<CtlColumn> CtlScan::columns() const
{
    return {{QStringLiteral("address"), tr("ADDRESS")},
            {QStringLiteral("name"), tr("NAME")},
            {QStringLiteral("software"), tr("SOFTWARE")},
            {QStringLiteral("type"), tr("TYPE")},
            {QStringLiteral("defaultname"), tr("DEFAULT NAME")}};
}

CtlJob *CtlScan::createJob(const QString &, CtlContext &)
{
    return nullptr; // not per device
}

void CtlScan::run(CtlContext &context)
{
    context.output->setColumns(columns());
    qint64 asked = 0;
    connect(m_server, &Server::scanned, this, [&context, asked](const QString &address) mutable {
        context.output->progress(address, ++asked, 0);
    });
    connect(m_server, &Server::found, this, [this, &context](const Device &device) {
        found(context,
              CtlResult::success(device.ip, {{QStringLiteral("address"), device.ip},
                                             {QStringLiteral("name"), device.hostName},
                                             {QStringLiteral("software"), device.swVersion},
                                             {QStringLiteral("type"), device.typeCode.toInt()},
                                             {QStringLiteral("defaultname"), device.defaultName}}));
    });
    connect(m_server, &Server::done, this, [this, &context] { searchDone(context); });
    m_server->startSearch();
}

void CtlScan::found(CtlContext &context, const CtlResult &result)
{
    // A device that answers twice (a repeated datagram) is one device.
    if (m_addresses.contains(result.host))
        return;
    m_addresses.append(result.host);
    if (context.json)
        context.output->add(result);
    else
        m_found.append(result);
}

void CtlScan::searchDone(CtlContext &context)
{
    std::sort(m_found.begin(), m_found.end(), [](const CtlResult &a, const CtlResult &b) {
        return QHostAddress(a.host).toIPv4Address() < QHostAddress(b.host).toIPv4Address();
    });
    for (const CtlResult &result : std::as_const(m_found))
        context.output->add(result);
    context.output->finish();
    emit done(0);
}
