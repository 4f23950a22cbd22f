// kvnctl exporter: the page it serves from a kvnsim fleet, its options, and a real Prometheus
// server scraping it.

#include "peertool.h"
#include "simfleet.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// A device of the fleet whose name needs every escape of the text format, with two backup
// images; a plain one; one that will stop answering; and an address where nothing listens.
enum Device { Named, Plain, Leaving, Absent };
// Holds the three characters that must be escaped in a label value: the double quote, the
// backslash and the line feed. servesTheLastPoll() looks for the same name in its escaped form, so
// both strings have to change together.
const QString awkwardName = QStringLiteral("Lager \"Süd\"\\Halle\n2");

// Named, Plain and Leaving are 0, 1 and 2, and these numbers are also the positions in the
// "devices" array that initTestCase() builds. Reordering either one makes the tests look at the
// wrong device. Absent is 3 in the enum but is mapped to index 20, well past the three devices
// started.
QString host(Device device)
{
    return SimFleet::deviceAddress(device == Absent ? 20 : int(device));
}

// The exporter, Prometheus and the port blocker of saysWhenItCannotListen() all bind here, each on
// a port of its own, so a test does not collide with a server left from the one before.
QString listenAddress()
{
    return SimFleet::block() + QStringLiteral(".1");
}

// The samples of a page: "name{labels}" -> value.
QHash<QString, QString> samples(const QByteArray &page)
{
    QHash<QString, QString> values;
    for (const QByteArray &line : page.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The value is cut off at the last space, not the first, because label values may hold
        // spaces themselves, as the "Lager ..." name does. The format's optional timestamp after
        // the value would be mistaken for the value here.
        const qsizetype space = line.lastIndexOf(' ');
        // A series that appears twice keeps only its last value, so this map cannot show
        // duplicates.
        values.insert(QString::fromUtf8(line.left(space)), QString::fromUtf8(line.mid(space + 1)));
    }
    return values;
}

// The whole label set is part of the key. If the exporter added a label to kvn_up, lookups with
// this key would give an empty string instead of a value.
QString upSeries(Device device)
{
    return QStringLiteral("kvn_up{host=\"%1\"}").arg(host(device));
}

} // namespace

// One simulated fleet and one work folder serve all tests, while each test starts its own exporter
// process. Faults that a test sets on a device are the state that could leak into the next test,
// and init() clears them before each one.
class TestExporter : public QObject
{
    Q_OBJECT
private:
    SimFleet m_fleet;
    QTemporaryDir m_work;

    // Home and configuration folder point into m_work, so the run does not pick up the settings of
    // the user who runs the tests. The function returns without waiting: the caller has to wait
    // for the start message or for the exit.
    void startExporter(QProcess &process, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_work.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_work.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral(KVN_BINARY_DIR "/tools/kvnctl/kvnctl"),
                      QStringList{QStringLiteral("exporter")} + arguments);
    }

    // Starts the exporter on the fleet and waits for its line saying where it serves.
    bool serve(QProcess &process, quint16 port, const QStringList &more = {})
    {
        // One second between polls keeps the tests short. The time-out of 5 seconds limits how
        // long a silent device can hold up a poll, which answersWithoutWaitingForDevices() relies
        // on.
        startExporter(process, QStringList{QStringLiteral("--listen"),
                                           listenAddress() + ':' + QString::number(port),
                                           QStringLiteral("--interval"), QStringLiteral("1"),
                                           QStringLiteral("--timeout"), QStringLiteral("5")} +
                                   more + QStringList{host(Named), host(Plain), host(Leaving),
                                                      host(Absent)});
        QByteArray err;
        QDeadlineTimer deadline(60000);
        while (!err.contains("/metrics") && process.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            // waitForReadyRead() reports on standard output, but the awaited line comes on
            // standard error. The wait is therefore cut into slices of 100 ms, and standard error
            // is collected after each one. The loop ends on the text, on an early exit or after 60
            // seconds.
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
        }
        if (!err.contains("/metrics"))
            qWarning("exporter did not start: %s", err.constData());
        // The loop above is content with "/metrics" anywhere. The result also demands the exact
        // address and port, so an exporter that announces another place counts as a failure.
        return err.contains(QByteArray("http://" + listenAddress().toUtf8() + ':' +
                                       QByteArray::number(port) + "/metrics"));
    }

    // The exporter has to catch SIGTERM and exit by itself with 128 + 15 = 143. A QVERIFY that
    // fails in here leaves only this helper, not the calling test, so it belongs at the end of a
    // test.
    static void stopExporter(QProcess &process)
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 128 + SIGTERM);
    }

    // "--noproxy *" keeps a proxy from the environment out of these requests. "-sS" drops the
    // progress meter but still reports errors, so the output holds only what was asked for.
    static PeerToolResult curl(const QStringList &arguments)
    {
        return PeerTool::run(QStringLiteral("curl"),
                             QStringList{QStringLiteral("-sS"), QStringLiteral("--noproxy"),
                                         QStringLiteral("*")} +
                                 arguments);
    }

    static QByteArray page(quint16 port)
    {
        return curl({QStringLiteral("http://%1:%2/metrics").arg(listenAddress()).arg(port)}).out;
    }

    // Gives -1 when the page has no such series, for instance when curl got no page at all. That
    // differs from 0, the count on a page served before the first poll has ended, so waiting for
    // ">= 1" goes on in both cases.
    static int polls(const QByteArray &page)
    {
        return samples(page).value(QStringLiteral("kvn_polls_total"), QStringLiteral("-1")).toInt();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        QVERIFY(PeerTool::available(QStringLiteral("curl")));
        // The order named, plain, leaving must match the Device enum. The image names carry the
        // date and time that servesTheLastPoll() expects back as a timestamp.
        const QJsonObject named{{"hostname", awkwardName},
                                {"backups", QJsonArray{"backup-2026-03-01-08-15-1",
                                                       "backup-2026-03-02-22-05-1"}}};
        const QJsonObject plain{{"hostname", "plain"}, {"backups", QJsonArray{}}};
        const QJsonObject leaving{{"hostname", "leaving"}, {"backups", QJsonArray{}}};
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", QJsonArray{named, plain, leaving}}}),
                 qPrintable(m_fleet.errorString()));
    }

    // Qt Test runs this before every test function and every data row, so a test that fails
    // halfway does not leave its latency or refused connections to the next one.
    void init()
    {
        for (Device device : {Named, Plain, Leaving})
            QVERIFY(m_fleet.setFaults(host(device), {}));
    }

    // Every device's series from one poll, the labels escaped as the format asks, and a page
    // that Prometheus's own checker accepts.
    void servesTheLastPoll()
    {
        QProcess exporter;
        QVERIFY(serve(exporter, 9567));
        QByteArray text;
        // The page is assigned inside the condition so that the text checked below is the very
        // page that passed. Fetching it again afterwards could return the result of a later poll.
        QTRY_VERIFY_WITH_TIMEOUT(polls(text = page(9567)) >= 1, 60000);
        const QHash<QString, QString> values = samples(text);

        QCOMPARE(values.value(upSeries(Named)), QStringLiteral("1"));
        QCOMPARE(values.value(upSeries(Plain)), QStringLiteral("1"));
        QCOMPARE(values.value(upSeries(Absent)), QStringLiteral("0"));
        const QString info = QStringLiteral("kvn_info{host=\"%1\",name=\"%2\",software=\"%3\","
                                            "firmware=\"%4\",type=\"%5\"}");
        const QJsonObject named = m_fleet.device(host(Named));
        // The C++ literal is escaped twice: on the page the name reads Lager \"Süd\"\\Halle\n2,
        // with a backslash and the letter n in place of the line feed. The five values are filled
        // in by one arg() call, so a percent sign in one of them is not taken for a placeholder.
        QCOMPARE(values.value(info.arg(host(Named), QStringLiteral("Lager \\\"Süd\\\"\\\\Halle\\n2"),
                                       named.value("swversion").toString(),
                                       named.value("fwversion").toString(),
                                       named.value("hwversion").toString())),
                 QStringLiteral("1"));
        // A device that did not answer has no kvn_info series at all, rather than one with empty
        // labels. The search is for the start of the series, since its other labels could not be
        // predicted.
        QVERIFY(!values.keys().join('|').contains(QStringLiteral("kvn_info{host=\"%1\"")
                                                      .arg(host(Absent))));
        QCOMPARE(values.value(QStringLiteral("kvn_backup_images{host=\"%1\"}").arg(host(Named))),
                 QStringLiteral("2"));
        QCOMPARE(values.value(QStringLiteral("kvn_backup_images{host=\"%1\"}").arg(host(Plain))),
                 QStringLiteral("0"));
        // 2026-03-02 22:05 UTC, the newer image's entry.
        QCOMPARE(values.value(QStringLiteral("kvn_newest_backup_timestamp_seconds{host=\"%1\"}")
                                  .arg(host(Named))),
                 QString::number(QDateTime(QDate(2026, 3, 2), QTime(22, 5), Qt::UTC)
                                     .toSecsSinceEpoch()));
        // With no backup image there is no newest one, so the series is left out. A value of 0
        // would read as a backup from 1970.
        QVERIFY(!values.contains(
            QStringLiteral("kvn_newest_backup_timestamp_seconds{host=\"%1\"}").arg(host(Plain))));
        // Of the four devices only Absent fails, hence exactly one error.
        QCOMPARE(values.value(QStringLiteral("kvn_poll_errors")), QStringLiteral("1"));
        QVERIFY(values.contains(QStringLiteral("kvn_poll_duration_seconds")));

        QVERIFY(PeerTool::available(QStringLiteral("promtool")));
        // promtool reads the page from its standard input and exits with 0 only when it finds
        // nothing to complain about.
        const PeerToolResult check = PeerTool::run(
            QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")},
            30000, text);
        QVERIFY2(check.finished && check.exitCode == 0, check.out + check.err);

        stopExporter(exporter);
    }

    // Only the page is served; a scrape is answered at once from the last poll, also while
    // a device keeps the running poll waiting.
    void answersWithoutWaitingForDevices()
    {
        // A latency of 120 seconds is far beyond the exporter's time-out of 5 seconds, so the
        // first poll stays open for about that long. The page fetched next has to arrive within
        // this time to still show a poll count of 0.
        QVERIFY(m_fleet.setFaults(host(Plain), {{"latencyMs", 120000}}));
        QProcess exporter;
        QVERIFY(serve(exporter, 9568));
        const QByteArray first = page(9568);
        QCOMPARE(polls(first), 0);
        // Before the first poll has ended, a device has no kvn_up sample; a 0 would report it as
        // down without having asked it.
        QVERIFY(!first.contains("kvn_up{"));

        struct Case
        {
            QStringList arguments;
            QByteArray status;
        };
        const QString base = QStringLiteral("http://%1:9568").arg(listenAddress());
        const QList<Case> cases{
            {{base + "/metrics"}, "200"},
            {{base + "/"}, "200"},
            {{base + "/other"}, "404"},
            {{"-X", "POST", base + "/metrics"}, "405"},
            {{"-I", base + "/metrics"}, "200"},
        };
        for (const Case &test : cases) {
            const PeerToolResult result =
                curl(QStringList{"-o", "/dev/null", "-w", "%{http_code}"} + test.arguments);
            QVERIFY2(result.out == test.status, qPrintable(test.arguments.join(' ')));
        }
        stopExporter(exporter);
    }

    void refusesBadOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString listenText = QStringLiteral("--listen takes ADDRESS:PORT");
        QTest::newRow("a name") << QStringList{"--listen", "localhost:9567"} << listenText;
        QTest::newRow("no port") << QStringList{"--listen", "127.0.0.1"} << listenText;
        QTest::newRow("port 0") << QStringList{"--listen", "127.0.0.1:0"} << listenText;
        QTest::newRow("port too large") << QStringList{"--listen", "127.0.0.1:65536"} << listenText;
        // "::1:9567" is itself a valid IPv6 address, so without brackets the port cannot be told
        // from the address.
        QTest::newRow("IPv6 without brackets") << QStringList{"--listen", "::1:9567"} << listenText;
        QTest::newRow("interval 0") << QStringList{"--interval", "0"}
                                    << QStringLiteral("--interval takes");
        QTest::newRow("interval text") << QStringList{"--interval", "often"}
                                       << QStringLiteral("--interval takes");
        QTest::newRow("parallel") << QStringList{"--parallel", "3"}
                                  << QStringLiteral("--parallel does not apply");
    }

    // The host added to the arguments is a good one, so the option alone can cause the refusal. An
    // exporter that accepted the option would go on serving, and the wait for its end would fail
    // after 30 seconds.
    void refusesBadOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess exporter;
        startExporter(exporter, arguments + QStringList{host(Plain)});
        QVERIFY(exporter.waitForFinished(30000));
        QCOMPARE(exporter.exitCode(), 2);
        const QByteArray err = exporter.readAllStandardError();
        QVERIFY2(err.contains(message.toUtf8()), err.constData());
    }

    void saysWhenItCannotListen()
    {
        // Listening is enough to occupy the port; no connection has to be accepted. The object
        // must live until the exporter has exited.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress(listenAddress()), 9569));
        QProcess exporter;
        startExporter(exporter, {QStringLiteral("--listen"), listenAddress() + QStringLiteral(":9569"),
                                 host(Plain)});
        QVERIFY(exporter.waitForFinished(30000));
        QCOMPARE(exporter.exitCode(), 2);
        const QByteArray err = exporter.readAllStandardError();
        QVERIFY2(err.contains(QByteArray("cannot listen on " + listenAddress().toUtf8() +
                                         " port 9569")),
                 err.constData());
    }

    // A real Prometheus server scrapes the exporter: it sees every device, and a device that
    // stops answering shows kvn_up 0 there within two polls of the exporter.
    void prometheusSeesTheFleet()
    {
        QVERIFY(PeerTool::available(QStringLiteral("prometheus")));
        QProcess exporter;
        QVERIFY(serve(exporter, 9570));

        QTemporaryDir data;
        QVERIFY(data.isValid());
        const QString config = data.filePath(QStringLiteral("prometheus.yml"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                                  "scrape_configs:\n  - job_name: kvn\n    static_configs:\n"
                                  "      - targets: ['%1:9570']\n")
                       .arg(listenAddress())
                       .toUtf8());
        // Closing writes out the buffered text; Prometheus reads the file as soon as it starts.
        file.close();
        const QString prometheusAddress = listenAddress() + QStringLiteral(":9571");
        QProcess prometheus;
        prometheus.setProcessChannelMode(QProcess::MergedChannels);
        prometheus.start(QStringLiteral("prometheus"),
                         {QStringLiteral("--config.file=") + config,
                          QStringLiteral("--storage.tsdb.path=") + data.filePath("tsdb"),
                          QStringLiteral("--web.listen-address=") + prometheusAddress,
                          QStringLiteral("--log.level=warn")});
        QVERIFY(prometheus.waitForStarted());

        // {host: value} of a query, and the exporter's poll count in the same evaluation.
        const auto query = [&prometheusAddress](const QString &expression) {
            const PeerToolResult result =
                curl({QStringLiteral("-G"), QStringLiteral("http://%1/api/v1/query").arg(prometheusAddress),
                      QStringLiteral("--data-urlencode"), QStringLiteral("query=") + expression});
            QHash<QString, QString> values;
            const QJsonArray series = QJsonDocument::fromJson(result.out)
                                          .object()
                                          .value("data")
                                          .toObject()
                                          .value("result")
                                          .toArray();
            for (const QJsonValue &one : series) {
                // Each result's "value" is a pair of evaluation time and value, and the value is a
                // string, hence at(1) and toString(). A failed query parses to an empty array and
                // so gives an empty hash, which lets the callers simply try again.
                values.insert(one.toObject().value("metric").toObject().value("host").toString(),
                              one.toObject().value("value").toArray().at(1).toString());
            }
            return values;
        };
        const QHash<QString, QString> allUp{{host(Named), "1"}, {host(Plain), "1"},
                                            {host(Leaving), "1"}, {host(Absent), "0"}};
        QTRY_COMPARE_WITH_TIMEOUT(query(QStringLiteral("kvn_up")), allUp, 120000);

        // The poll counted after the change may have begun before it; the one after that
        // began after it and no longer finds the device.
        QVERIFY(m_fleet.setFaults(host(Leaving), {{"connect", "refuse"}}));
        // Example: with 7 polls counted here, poll 8 may already have been running when the device
        // was changed, so the test waits for a page that counts 9.
        const int pollsBefore = polls(page(9570));
        // Without this check a page that could not be fetched would give -1, and the wait below
        // would already end at a count of 1.
        QVERIFY(pollsBefore >= 1);
        QByteArray later;
        QTRY_VERIFY_WITH_TIMEOUT(polls(later = page(9570)) >= pollsBefore + 2, 120000);
        QCOMPARE(samples(later).value(upSeries(Leaving)), QStringLiteral("0"));
        // Prometheus learns of the change only with its next scrape, so this check has to be
        // repeated even though the exporter's own page already shows 0.
        QTRY_COMPARE_WITH_TIMEOUT(query(QStringLiteral("kvn_up")).value(host(Leaving)),
                                  QStringLiteral("0"), 120000);

        prometheus.terminate();
        QVERIFY(prometheus.waitForFinished(30000));
        stopExporter(exporter);
    }
};

QTEST_GUILESS_MAIN(TestExporter)
#include "tst_exporter.moc"
