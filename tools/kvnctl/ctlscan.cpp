/*
 * Checks the given ranges, then has a Server search them and turns its signals into output rows.
 * configure() has to succeed before run(), because it fills m_total and creates the server that
 * run() starts. From then on the server's signals drive everything: progress, one result per
 * device, and the end of the search. With JSON a result goes out as it comes; otherwise it waits
 * in m_found until printFound() sorts the table. A scan ends through searchDone() or stop(), and
 * m_ended keeps the second of them from printing again.
 */
#include "ctlscan.h"

#include "ctlcontext.h"
#include "ctloutput.h"
#include "ctlscanrange.h"
#include "base/appsettings.h"
#include "discovery/server.h"
#include "fleet/devicelist.h"

#include <QCommandLineParser>
#include <algorithm>

namespace {

const QString rateOption = QStringLiteral("rate");
const QString yesOption = QStringLiteral("yes");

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
    parser.addOption(QCommandLineOption(
        yesOption, tr("Scan more than %1 addresses (the size of a /16).").arg(maximumUnconfirmed)));
}

// Checks everything before the server is created, so a refused command line leaves m_server null.
// A refusal sets *error and returns false; a bad range gets its text from CtlScanRange::parse().
bool CtlScan::configure(const QCommandLineParser &parser, QStringList positional,
                        CtlContext &context, QString *error)
{
    // Without --rate both m_interval and m_rate stay 0, which the other methods read as the
    // engine's own pace. With it the interval is rounded up: --rate 3 gives (1000 + 2) / 3 = 334
    // ms, where plain division would give 333 and go slightly too fast.
    if (parser.isSet(rateOption)) {
        bool ok = false;
        const int rate = parser.value(rateOption).toInt(&ok, 10);
        if (!ok || rate < 1 || rate > maximumRate) {
            *error = tr("--rate takes a number from 1 to %1").arg(maximumRate);
            return false;
        }
        // Whole milliseconds between requests, rounded up: never faster than asked.
        m_interval = (1000 + rate - 1) / rate;
        m_rate = rate;
    }
    if (!context.hosts.isEmpty()) {
        *error = tr("scan takes ranges, not hosts");
        return false;
    }
    if (positional.isEmpty()) {
        *error = tr("no range given");
        return false;
    }
    QList<CtlScanRange> ranges;
    for (const QString &text : std::as_const(positional)) {
        CtlScanRange range;
        if (!range.parse(text, error))
            return false;
        // Sums into the member, so addresses shared by overlapping ranges count twice, and a
        // second configure() on the same object would count on from the first.
        m_total += range.count();
        ranges << range;
    }
    // Exactly 65536 addresses still pass without --yes; 65537 do not. The message can already give
    // the duration because m_interval and m_total are set by now.
    if (m_total > maximumUnconfirmed && !parser.isSet(yesOption)) {
        *error = tr("the ranges hold %1 addresses, which take about %2 at %3 requests a second; "
                    "more than %4 addresses need --yes")
                     .arg(m_total)
                     .arg(durationText(estimatedSeconds()))
                     .arg(requestsPerSecond())
                     .arg(maximumUnconfirmed);
        return false;
    }
    m_server = new Server(this);
    if (m_interval > 0)
        m_server->setInterval(m_interval);
    for (const CtlScanRange &range : std::as_const(ranges))
        range.addTo(*m_server);
    return true;
}

// The pace as told to the user: the number given with --rate, or one request per engine tick. A
// tick of 100 ms, for example, makes 10.
int CtlScan::requestsPerSecond() const
{
    return m_rate > 0 ? m_rate : 1000 / int(Server::TickMilliseconds);
}

// Uses the rounded interval and not the rate, since the interval is what paces the server. At
// --rate 600 the interval is 2 ms, so 65536 addresses give 131 seconds plus the final timeout. The
// product is taken in 64 bits before the division, which drops the fraction.
qint64 CtlScan::estimatedSeconds() const
{
    const qint64 interval = m_interval > 0 ? m_interval : Server::TickMilliseconds;
    return qint64(m_total) * interval / 1000 + Server::FinalTimeoutSeconds;
}

// A unit is used from two of it upwards, which avoids "1 minutes" and keeps short times precise:
// 119 stays in seconds, 120 becomes 2 minutes. Adding half a unit rounds to the nearest, so 150
// seconds are (150 + 30) / 60 = 3 minutes.
QString CtlScan::durationText(qint64 seconds)
{
    constexpr qint64 minute = 60;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    if (seconds < 2 * minute)
        return tr("%1 seconds").arg(seconds);
    if (seconds < 2 * hour)
        return tr("%1 minutes").arg((seconds + minute / 2) / minute);
    if (seconds < 2 * day)
        return tr("%1 hours").arg((seconds + hour / 2) / hour);
    return tr("%1 days").arg((seconds + day / 2) / day);
}

QList<CtlColumn> CtlScan::columns() const
{
    QList<CtlColumn> columns{{QStringLiteral("address"), tr("ADDRESS")},
                             {QStringLiteral("name"), tr("NAME")},
                             {QStringLiteral("software"), tr("SOFTWARE")},
                             {QStringLiteral("type"), tr("TYPE")},
                             {QStringLiteral("defaultname"), tr("DEFAULT NAME")},
                             {QStringLiteral("listed"), tr("LISTED")}};
    // m_listHasGroups is set by listedDevices(), so that has to run first or the group column is
    // left out.
    if (m_listHasGroups)
        columns.append({QStringLiteral("group"), tr("GROUP")});
    return columns;
}

// The addresses the manager's device list holds, as written there (a name in the list is
// not looked up: a scan asks no name server). Without groups in the list the output stays
// as it was before there were any.
QHash<QString, QString> CtlScan::listedDevices()
{
    ScopedSettings settings;
    const DeviceList::Groups groups = DeviceList::readGroups(settings);
    m_listHasGroups = !groups.names.isEmpty();
    QHash<QString, QString> listed;
    for (const DeviceList::Entry &entry : DeviceList::read(settings)) {
        const QString host = entry.host.trimmed();
        // A host without a group gets an empty string but is still a key, so contains() tells
        // whether it is listed and value() gives its group.
        listed.insert(host, groups.groupOf.value(host));
    }
    return listed;
}

// run() is overridden here and starts no jobs, so there is no job to make.
CtlJob *CtlScan::createJob(const QString &, CtlContext &)
{
    return nullptr; // not per device
}

void CtlScan::run(CtlContext &context)
{
    // Has to come before columns(), which depends on the flag this call sets.
    const QHash<QString, QString> listed = listedDevices();
    context.output->setColumns(columns());
    context.output->note(tr("Addresses to ask: %1 (about %2 at %3 requests a second).")
                             .arg(m_total)
                             .arg(durationText(estimatedSeconds()))
                             .arg(requestsPerSecond()));
    // The signals are connected before startSearch(), so that none sent from there on is missed.
    // The lambdas hold context by reference: it has to outlive the scan, which goes on after run()
    // has returned.
    connect(m_server, &Server::scanned, this,
            [this, &context] { context.output->scanProgress(++m_asked, qint64(m_total)); });
    // The list is captured by value because the local one is gone by the time devices answer.
    connect(m_server, &Server::found, this, [this, &context, listed](const Device &device) {
        QJsonObject fields{{QStringLiteral("address"), device.ip},
                           {QStringLiteral("name"), device.hostName},
                           {QStringLiteral("software"), device.swVersion},
                           {QStringLiteral("type"), device.typeCode.toInt()},
                           {QStringLiteral("defaultname"), device.defaultName},
                           {QStringLiteral("listed"), listed.contains(device.ip)}};
        if (m_listHasGroups)
            fields.insert(QStringLiteral("group"), listed.value(device.ip));
        found(context, CtlResult::success(device.ip, fields));
    });
    connect(m_server, &Server::done, this, [this, &context] { searchDone(context); });
    m_server->startSearch();
}

// Takes each address once, by its text, and either prints the result or keeps it for the sorted
// table.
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

// Ends the output for both ways a scan can finish. With JSON m_found is empty, as found() has
// passed the results on already, so only finish() has an effect.
void CtlScan::printFound(CtlContext &context)
{
    m_ended = true;
    std::sort(m_found.begin(), m_found.end(), [](const CtlResult &a, const CtlResult &b) {
        return QHostAddress(a.host).toIPv4Address() < QHostAddress(b.host).toIPv4Address();
    });
    for (const CtlResult &result : std::as_const(m_found))
        context.output->add(result);
    context.output->finish();
}

// The regular end of the search. It reports 0 even if no device answered.
void CtlScan::searchDone(CtlContext &context)
{
    if (m_ended)
        return;
    printFound(context);
    emit done(0);
}

// The devices found so far are printed; the addresses not yet asked are said in numbers.
QStringList CtlScan::stop(CtlContext &context)
{
    if (m_ended)
        return {};
    // Disconnected before cancel(), so that nothing the server emits while cancelling comes back
    // here as a result or as a regular end.
    m_server->disconnect(this);
    m_server->cancel();
    printFound(context);
    context.output->error(
        tr("kvnctl: the scan asked %1 of %2 addresses").arg(m_asked).arg(m_total));
    return {};
}
