// Faults of the simulated devices, set from the fleet file and changed while kvnsim runs,
// as curl sees them.
#include "curlclient.h"
#include "devicereply.h"
#include "peertool.h"
#include "simfleet.h"

#include <QJsonArray>
#include <QTest>

class TestKvnsimFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void connectionFaults_data();
    void connectionFaults();
    void latencyDelaysOnlyMatchingPaths();
    void statusFaults_data();
    void statusFaults();
    void xmlFaults_data();
    void xmlFaults();
    void faultsFromTheFleetFile();
    void unknownFaultsAreRefused_data();
    void unknownFaultsAreRefused();

private:
    SimFleet m_fleet;
};

void TestKvnsimFaults::initTestCase()
{
    if (!PeerTool::available("curl"))
        QSKIP("curl is not installed");
    const QJsonArray devices{
        QJsonObject{{"swversion", "16.1.5"}},
        QJsonObject{{"swversion", "16.1.5"},
                    {"faults", QJsonObject{{"status", 503}, {"match", "/binary/details"}}}},
    };
    QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}), qPrintable(m_fleet.errorString()));
}

void TestKvnsimFaults::cleanupTestCase()
{
    QVERIFY2(m_fleet.stop(), qPrintable(m_fleet.output()));
}

void TestKvnsimFaults::init()
{
    QVERIFY2(m_fleet.setFaults(SimFleet::deviceAddress(0), QJsonObject()),
             qPrintable(m_fleet.errorString()));
    m_fleet.clearRequests();
}

void TestKvnsimFaults::connectionFaults_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("recorded");
    QTest::newRow("refuse") << QJsonObject{{"connect", "refuse"}} << 7 << "Couldn't connect" << 0;
    // The connection itself never completes: curl's connect time-out fires.
    QTest::newRow("never connect")
        << QJsonObject{{"connect", "timeout"}} << 28 << "Failed to connect" << 0;
    // Connected, request read, never answered: the transfer time-out fires.
    QTest::newRow("accept and hang")
        << QJsonObject{{"hang", true}} << 28 << "Operation timed out" << 1;
}

void TestKvnsimFaults::connectionFaults()
{
    QFETCH(QJsonObject, faults);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, recorded);
    QVERIFY2(m_fleet.setFaults(SimFleet::deviceAddress(0), faults),
             qPrintable(m_fleet.errorString()));
    const CurlReply reply =
        curlFetch({"--connect-timeout", "1", "--max-time", "2", deviceUrl(0, "/binary/info")});
    QCOMPARE(reply.exitCode, exitCode);
    QVERIFY2(reply.error.contains(message), qPrintable(reply.error));
    QCOMPARE(m_fleet.requests(SimFleet::deviceAddress(0)).size(), recorded);
    // Healthy again as soon as the fault is gone.
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), QJsonObject()));
    QCOMPARE(curlFetch({"--max-time", "5", deviceUrl(0, "/binary/info")}).status, 200);
}

void TestKvnsimFaults::latencyDelaysOnlyMatchingPaths()
{
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0),
                              {{"latencyMs", 1500}, {"match", "/binary/details"}}));
    const CurlReply slow = curlFetch({deviceUrl(0, "/binary/details")});
    QCOMPARE(slow.status, 200);
    QVERIFY2(slow.elapsedMs >= 1500, qPrintable(QString::number(slow.elapsedMs)));
    const CurlReply other = curlFetch({deviceUrl(0, "/binary/info")});
    QCOMPARE(other.status, 200);
    QVERIFY2(other.elapsedMs < 1500, qPrintable(QString::number(other.elapsedMs)));
}

void TestKvnsimFaults::statusFaults_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("match");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("expected");
    QTest::newRow("404 everywhere") << 404 << ""
                                    << "/binary/info" << 404;
    QTest::newRow("500 everywhere") << 500 << ""
                                    << "/index.html" << 500;
    QTest::newRow("503 on its path") << 503 << "/binary/b"
                                     << "/binary/backups" << 503;
    QTest::newRow("503 elsewhere") << 503 << "/binary/b"
                                   << "/binary/info" << 200;
}

void TestKvnsimFaults::statusFaults()
{
    QFETCH(int, status);
    QFETCH(QString, match);
    QFETCH(QString, path);
    QFETCH(int, expected);
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), {{"status", status}, {"match", match}}));
    QCOMPARE(curlFetch({deviceUrl(0, path)}).status, expected);
}

void TestKvnsimFaults::xmlFaults_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<QString>("error");
    QTest::newRow("malformed") << QJsonObject{{"xml", "malformed"}} << "/binary/info" << false
                               << "";
    QTest::newRow("truncated") << QJsonObject{{"xml", "truncated"}} << "/binary/details" << false
                               << "";
    QTest::newRow("error element")
        << QJsonObject{{"error", "disk full"}} << "/binary/info" << true << "disk full";
    QTest::newRow("error on another path")
        << QJsonObject{{"error", "disk full"}, {"match", "/binary/backups"}} << "/binary/info"
        << true << "";
}

void TestKvnsimFaults::xmlFaults()
{
    QFETCH(QJsonObject, faults);
    QFETCH(QString, path);
    QFETCH(bool, wellFormed);
    QFETCH(QString, error);
    const QByteArray healthy = curlFetch({deviceUrl(0, path)}).body;
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), faults));
    const CurlReply reply = curlFetch({deviceUrl(0, path)});
    QCOMPARE(reply.status, 200);
    const DeviceReply parsed = DeviceReply::parse(reply.body);
    QCOMPARE(parsed.wellFormed, wellFormed);
    QCOMPARE(parsed.error, error);
    if (faults.value("xml") == "truncated")
        QVERIFY(reply.body.size() < healthy.size() * 3 / 4);
    if (wellFormed)
        QCOMPARE(parsed.params.value("ipaddr"), SimFleet::deviceAddress(0));
}

void TestKvnsimFaults::faultsFromTheFleetFile()
{
    QCOMPARE(curlFetch({deviceUrl(1, "/binary/info")}).status, 200);
    QCOMPARE(curlFetch({deviceUrl(1, "/binary/details")}).status, 503);
    const QJsonObject faults =
        m_fleet.device(SimFleet::deviceAddress(1)).value("faults").toObject();
    QCOMPARE(faults.value("status").toInt(), 503);
    QCOMPARE(faults.value("match").toString(), QString("/binary/details"));
}

void TestKvnsimFaults::unknownFaultsAreRefused_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QString>("message");
    QTest::newRow("misspelt key") << QJsonObject{{"conect", "refuse"}} << "unknown fault";
    QTest::newRow("unknown mode") << QJsonObject{{"connect", "maybe"}} << "unknown connect fault";
    QTest::newRow("no status") << QJsonObject{{"status", 42}} << "no HTTP status";
    QTest::newRow("unknown xml") << QJsonObject{{"xml", "garbled"}} << "unknown xml fault";
}

void TestKvnsimFaults::unknownFaultsAreRefused()
{
    QFETCH(QJsonObject, faults);
    QFETCH(QString, message);
    QVERIFY(!m_fleet.setFaults(SimFleet::deviceAddress(0), faults));
    QVERIFY2(m_fleet.errorString().contains(message), qPrintable(m_fleet.errorString()));
    QCOMPARE(curlFetch({deviceUrl(0, "/binary/info")}).status, 200);
}

QTEST_GUILESS_MAIN(TestKvnsimFaults)
#include "tst_kvnsim_faults.moc"
