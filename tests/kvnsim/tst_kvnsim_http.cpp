// The simulator's current-protocol operations, driven with curl.
#include "curlclient.h"
#include "devicereply.h"
#include "peertool.h"
#include "simfleet.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

namespace {

DeviceReply fetchReply(int device, const QString &path, const QStringList &options = {})
{
    const CurlReply reply = curlFetch(options + QStringList{deviceUrl(device, path)});
    if (reply.exitCode != 0 || reply.status != 200)
        return DeviceReply();
    return DeviceReply::parse(reply.body);
}

} // namespace

class TestKvnsimHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void summaryCarriesTheTreeColumns();
    void detailsCarryEveryPropertyAndRecord();
    void backupProcessListDownloadDelete();
    void backupErrors_data();
    void backupErrors();
    void queueAndDriverQueries_data();
    void queueAndDriverQueries();
    void driverFiles_data();
    void driverFiles();
    void webPages();
    void rebootGoesOfflineAndComesBack();
    void recordHoldsMethodHeadersLengthAndDigest();

private:
    SimFleet m_fleet;
};

void TestKvnsimHttp::initTestCase()
{
    if (!PeerTool::available("curl"))
        QFAIL("curl is not installed (scripts/install-deps.sh installs it)");
    const QJsonObject laser{{"name", "Laser1"},
                            {"printer-info", "R&D printer"},
                            {"printer-location", "Building A"},
                            {"device-uri", "socket://192.0.2.10:9100"},
                            {"driver", "HP LaserJet 4"},
                            {"raw-port", "9100"},
                            {"data", "AAEC"},
                            {"secdesc", "O:BAG:DU"}};
    const QJsonObject copier{{"name", "Copier"}, {"driver", "Kyocera FS-C5100"}};
    const QJsonObject hp{{"name", "HP LaserJet 4"},
                         {"files", QJsonArray{"hpljdrv.dll", "unidrv.hlp"}},
                         {"data", "hpljdrv.dll"}};
    const QJsonObject hp64{{"name", "HP LaserJet 4"},
                           {"environment", "Windows x64"},
                           {"files", QJsonArray{"hplj64.dll"}}};
    const QJsonObject first{
        {"hostname", "kvn-http"},
        {"swversion", "16.1.5"},
        {"mac", "02:00:00:12:AB:CD"},
        {"params", QJsonObject{{"role", "DOMAIN"}, {"bakdays", "67"}, {"custom-key", "x"}}},
        {"printers", QJsonArray{laser, copier}},
        {"drivers", QJsonArray{hp, hp64}},
        {"files",
         QJsonArray{QJsonObject{{"name", "unidrv.hlp"}, {"time", 1700000123}, {"size", 5000}},
                    QJsonObject{{"name", "my driver&co.dll"}, {"size", 100}}}},
        {"backups", QJsonArray{"backup-2015-04-07-10-00-1", "backup-2015-04-08-16-52-1"}},
        // Long enough for two curl runs on a loaded machine while the backup runs or the
        // device is down.
        {"backupSeconds", 6},
        {"rebootSeconds", 6},
    };
    const QJsonObject second{{"swversion", "16.0.7"}, {"missingFile", "404"}};
    QVERIFY2(m_fleet.start(QJsonObject{{"devices", QJsonArray{first, second}}}),
             qPrintable(m_fleet.errorString()));
}

void TestKvnsimHttp::cleanupTestCase()
{
    QVERIFY2(m_fleet.stop(), qPrintable(m_fleet.output()));
}

void TestKvnsimHttp::summaryCarriesTheTreeColumns()
{
    const CurlReply raw = curlFetch({deviceUrl(0, "/binary/info")});
    QCOMPARE(raw.status, 200);
    QVERIFY(raw.header("Content-Type").startsWith("text/xml"));
    const DeviceReply reply = DeviceReply::parse(raw.body);
    QVERIFY2(reply.wellFormed, qPrintable(reply.parseError));
    QCOMPARE(reply.root, QString("kvnxml"));
    QCOMPARE(reply.infoName, QString("kvn-http"));
    const QStringList columns{"ipaddr",    "hostname", "swversion", "state",     "fwversion",
                              "mac",       "serial",   "hwversion", "#printers", "netmask",
                              "gateway",   "domain",   "longtime",  "date",      "#jobs",
                              "#smbconns", "uptime",   "lastbak",   "lastbackup"};
    for (const QString &key : columns)
        QVERIFY2(reply.params.contains(key), qPrintable(key));
    QCOMPARE(reply.params.value("ipaddr"), SimFleet::deviceAddress(0));
    QCOMPARE(reply.params.value("swversion"), QString("16.1.5"));
    QCOMPARE(reply.params.value("mac"), QString("02:00:00:12:AB:CD"));
    QCOMPARE(reply.params.value("#printers"), QString("2"));
    QCOMPARE(reply.params.value("lastbak"), QString("20150408"));
    QCOMPARE(reply.params.value("lastbackup"), QString("backup-2015-04-08-1.bin"));
    QVERIFY(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\d$").match(reply.params.value("date")).hasMatch());
    // The summary is not the details.
    QVERIFY(!reply.params.contains("role"));
    QVERIFY(reply.printers.isEmpty());
}

void TestKvnsimHttp::detailsCarryEveryPropertyAndRecord()
{
    const DeviceReply reply = fetchReply(0, "/binary/details");
    QVERIFY2(reply.wellFormed, qPrintable(reply.parseError));
    const QStringList properties{
        "hostname",   "defaultname", "swversion",   "fwversion",  "hwversion",  "mac",
        "ipaddr",     "netmask",     "gateway",     "domain",     "nameserver", "nameserver2",
        "searchlist", "date",        "time",        "timeserver", "timezone",   "role",
        "dc",         "workgroup",   "adsdomain",   "joinstatus", "memusage",   "hddusage",
        "smbconns",   "mail-level",  "smtp-server", "recipient",  "bakdays",    "bakstart",
        "bakend",     "hdd"};
    for (const QString &key : properties)
        QVERIFY2(reply.params.contains(key), qPrintable(key));
    QCOMPARE(reply.params.value("defaultname"), QString("KVN12ABCD"));
    QCOMPARE(reply.params.value("role"), QString("DOMAIN"));
    QCOMPARE(reply.params.value("bakdays"), QString("67"));
    QCOMPARE(reply.params.value("custom-key"), QString("x"));

    QCOMPARE(reply.printers.size(), 2);
    QCOMPARE(reply.printers[0].value("name"), QString("Laser1"));
    // A bare ampersand in a device text reaches the reader unchanged.
    QCOMPARE(reply.printers[0].value("printer-info"), QString("R&D printer"));
    QCOMPARE(reply.printers[0].value("device-uri"), QString("socket://192.0.2.10:9100"));
    QCOMPARE(reply.printers[0].value("data"), QString("AAEC"));
    QCOMPARE(reply.printers[0].value("secdesc"), QString("O:BAG:DU"));
    QCOMPARE(reply.drivers.size(), 2);
    QCOMPARE(reply.drivers[0].value("version"), QString("3"));
    QCOMPARE(reply.drivers[0].value("environment"), QString("Windows NT x86"));
    QCOMPARE(reply.drivers[0].value("files"), QString("hpljdrv.dll|unidrv.hlp"));
    QCOMPARE(reply.drivers[1].value("environment"), QString("Windows x64"));
}

void TestKvnsimHttp::backupProcessListDownloadDelete()
{
    DeviceReply list = fetchReply(0, "/binary/backups");
    QCOMPARE(list.strings, QStringList({"backup-2015-04-07-10-00-1", "backup-2015-04-08-16-52-1"}));

    const DeviceReply started = fetchReply(0, "/binary/bin/backup", {"--data", "ac=create"});
    QVERIFY2(started.wellFormed && !started.hasError, qPrintable(started.error));
    list = fetchReply(0, "/binary/backups");
    QVERIFY(list.strings.contains("backup-active"));
    QCOMPARE(fetchReply(0, "/binary/info").params.value("state"), QString("Backup running"));

    // The process runs for the device's backup time, then adds its image.
    QTRY_VERIFY_WITH_TIMEOUT(!fetchReply(0, "/binary/backups").strings.contains("backup-active"),
                             30000);
    list = fetchReply(0, "/binary/backups");
    QCOMPARE(list.strings.size(), 3);
    const QString created = list.strings.last();
    const QRegularExpression entry("^backup-(\\d{4})-(\\d\\d)-(\\d\\d)-\\d\\d-\\d\\d-(\\d+)$");
    const QRegularExpressionMatch match = entry.match(created);
    QVERIFY2(match.hasMatch(), qPrintable(created));
    const QString downloadName =
        QStringLiteral("backup-%1-%2-%3-%4.bin")
            .arg(match.captured(1), match.captured(2), match.captured(3), match.captured(4));
    QCOMPARE(fetchReply(0, "/binary/info").params.value("lastbackup"), downloadName);

    // The image is a valid backup image: magic, kind "bak", payload size.
    const CurlReply image = curlFetch({deviceUrl(0, "/backups/" + downloadName)});
    QCOMPARE(image.status, 200);
    QVERIFY(image.body.size() > 128);
    QCOMPARE(image.body.left(4), QByteArray("KVNI"));
    QCOMPARE(image.body.mid(4, 4), QByteArray("bak\0", 4));
    QCOMPARE(qint64(qFromBigEndian<quint32>(image.body.constData() + 12)),
             qint64(image.body.size() - 128));
    // The list entry names the same image.
    QCOMPARE(curlFetch({deviceUrl(0, "/backups/" + created)}).body, image.body);

    const DeviceReply deleted =
        fetchReply(0, "/binary/bin/backup",
                   {"--data", "ac=del&img=backup-2015-04-07-1.bin&img=" + downloadName});
    QVERIFY2(deleted.wellFormed && !deleted.hasError, qPrintable(deleted.error));
    QCOMPARE(fetchReply(0, "/binary/backups").strings, QStringList({"backup-2015-04-08-16-52-1"}));
    QCOMPARE(curlFetch({deviceUrl(0, "/backups/" + downloadName)}).status, 404);
}

void TestKvnsimHttp::backupErrors_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown image") << "ac=del&img=backup-1999-01-01-1.bin"
                                   << "Backup image backup-1999-01-01-1.bin not found";
    QTest::newRow("no image") << "ac=del"
                              << "No backup image given";
    QTest::newRow("unknown action") << "ac=format"
                                    << "Unknown backup action \"format\"";
}

void TestKvnsimHttp::backupErrors()
{
    QFETCH(QString, data);
    QFETCH(QString, error);
    const QStringList before = fetchReply(0, "/binary/backups").strings;
    const DeviceReply reply = fetchReply(0, "/binary/bin/backup", {"--data", data});
    QVERIFY(reply.hasError);
    QCOMPARE(reply.error, error);
    QCOMPARE(fetchReply(0, "/binary/backups").strings, before);
}

void TestKvnsimHttp::queueAndDriverQueries_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("expected"); // names, or name/environment for drivers
    QTest::newRow("one queue") << "/binary/printers"
                               << "<xml><printer name=\"Laser1\" /></xml>\n"
                               << QStringList{"Laser1"};
    QTest::newRow("unknown queue") << "/binary/printers"
                                   << "<xml><printer name=\"Nope\" /></xml>\n"
                                   << QStringList{};
    QTest::newRow("all queues") << "/binary/printers"
                                << "" << QStringList{"Laser1", "Copier"};
    QTest::newRow("driver by triple") << "/binary/drivers"
                                      << "<xml><driver name=\"HP LaserJet 4\" "
                                         "environment=\"Windows x64\" version=\"3\" /></xml>\n"
                                      << QStringList{"HP LaserJet 4/Windows x64"};
    QTest::newRow("driver wrong version") << "/binary/drivers"
                                          << "<xml><driver name=\"HP LaserJet 4\" "
                                             "environment=\"Windows x64\" version=\"2\" /></xml>\n"
                                          << QStringList{};
    QTest::newRow("two drivers")
        << "/binary/drivers"
        << "<xml><driver name=\"HP LaserJet 4\" environment=\"Windows NT x86\" version=\"3\" />"
           "<driver name=\"HP LaserJet 4\" environment=\"Windows x64\" version=\"3\" /></xml>\n"
        << QStringList{"HP LaserJet 4/Windows NT x86", "HP LaserJet 4/Windows x64"};
}

void TestKvnsimHttp::queueAndDriverQueries()
{
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(QStringList, expected);
    const QStringList options =
        body.isEmpty() ? QStringList{"-X", "POST"} : QStringList{"--data-binary", body};
    const DeviceReply reply = fetchReply(0, path, options);
    QVERIFY2(reply.wellFormed, qPrintable(reply.parseError));
    QStringList names;
    for (const auto &printer : reply.printers)
        names << printer.value("name");
    for (const auto &driver : reply.drivers)
        names << driver.value("name") + "/" + driver.value("environment");
    QCOMPARE(names, expected);
}

void TestKvnsimHttp::driverFiles_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("size");
    QTest::newRow("known file") << 0 << "unidrv.hlp" << 200 << 5000;
    QTest::newRow("encoded name") << 0 << "my%20driver%26co.dll" << 200 << 100;
    QTest::newRow("unknown, empty answer") << 0 << "nothere.dll" << 200 << 0;
    QTest::newRow("unknown, 404") << 1 << "nothere.dll" << 404 << -1;
}

void TestKvnsimHttp::driverFiles()
{
    QFETCH(int, device);
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(int, size);
    const CurlReply reply = curlFetch({deviceUrl(device, "/binary/getfile?fn=" + query)});
    QCOMPARE(reply.status, status);
    if (size < 0)
        return;
    QCOMPARE(reply.body.size(), size);
    if (size >= 40) {
        // 40-byte little-endian header: magic, whole size, name, time stamp.
        QCOMPARE(qFromLittleEndian<quint32>(reply.body.constData()) & ~1u, 0xDEAD0010u);
        QCOMPARE(int(qFromLittleEndian<quint32>(reply.body.constData() + 4)), size);
    }
    if (query == "unidrv.hlp") {
        QCOMPARE(qFromLittleEndian<quint32>(reply.body.constData() + 36), 1700000123u);
        QCOMPARE(reply.body.mid(8, 10), QByteArray("unidrv.hlp"));
    }
}

void TestKvnsimHttp::webPages()
{
    const CurlReply index = curlFetch({deviceUrl(0, "/index.html")});
    QCOMPARE(index.status, 200);
    QVERIFY(index.header("Content-Type").startsWith("text/html"));
    QVERIFY(index.body.contains("kvn-http"));
    QCOMPARE(curlFetch({deviceUrl(0, "/admin/home1.php")}).status, 200);
    QCOMPARE(curlFetch({deviceUrl(0, "/no/such/page")}).status, 404);
    // HEAD answers the head only (curl -I prints that head as its output).
    const CurlReply head = curlFetch({"-I", deviceUrl(0, "/index.html")});
    QCOMPARE(head.status, 200);
    QVERIFY(!head.body.contains("<html"));
    QCOMPARE(head.header("Content-Length").toInt(), index.body.size());
}

void TestKvnsimHttp::rebootGoesOfflineAndComesBack()
{
    const QString bootBefore =
        m_fleet.device(SimFleet::deviceAddress(0)).value("bootTime").toString();
    const DeviceReply reply = fetchReply(0, "/binary/bin/reboot");
    QVERIFY(reply.wellFormed && !reply.hasError);
    // Offline: the address refuses connections (curl exit code 7).
    QCOMPARE(curlFetch({"--connect-timeout", "2", deviceUrl(0, "/binary/info")}).exitCode, 7);
    QCOMPARE(m_fleet.device(SimFleet::deviceAddress(0)).value("online").toBool(), false);
    // Back after the reboot time with a new boot time.
    QTRY_COMPARE_WITH_TIMEOUT(curlFetch({deviceUrl(0, "/binary/info")}).status, 200, 30000);
    const QJsonObject state = m_fleet.device(SimFleet::deviceAddress(0));
    QVERIFY(state.value("online").toBool());
    QVERIFY(state.value("bootTime").toString() > bootBefore);
    QVERIFY(fetchReply(0, "/binary/info").params.value("uptime").startsWith("0 days 00:00:0"));
}

void TestKvnsimHttp::recordHoldsMethodHeadersLengthAndDigest()
{
    m_fleet.clearRequests();
    const QByteArray body = "<xml><printer name=\"Laser1\" /></xml>\n";
    QCOMPARE(curlFetch({"--data-binary", QString::fromLatin1(body), "-H", "X-Test: 42",
                        deviceUrl(1, "/binary/printers")})
                 .status,
             200);
    const QJsonArray records = m_fleet.requests(SimFleet::deviceAddress(1));
    QCOMPARE(records.size(), 1);
    const QJsonObject record = records.first().toObject();
    QCOMPARE(record.value("method").toString(), QString("POST"));
    QCOMPARE(record.value("uri").toString(), QString("/binary/printers"));
    QCOMPARE(record.value("device").toString(), SimFleet::deviceAddress(1));
    QCOMPARE(record.value("bodyLength").toInt(), int(body.size()));
    QCOMPARE(record.value("sha256").toString().toLatin1(),
             QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    QVERIFY(record.value("complete").toBool());
    QVERIFY(QJsonDocument(record.value("headers").toArray()).toJson().contains("X-Test"));
    QVERIFY(!record.value("time").toString().isEmpty());
    // The JSON-lines file holds the same record.
    QFile file(m_fleet.recordPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(QJsonDocument::fromJson(lines.last()).object().value("sha256"),
             record.value("sha256"));
}

QTEST_GUILESS_MAIN(TestKvnsimHttp)
#include "tst_kvnsim_http.moc"
