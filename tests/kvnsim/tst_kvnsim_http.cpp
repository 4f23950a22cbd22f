// The simulator's current-protocol operations, driven with curl.
#include "curlclient.h"
#include "devicereply.h"
#include "peertool.h"
#include "scratchfile.h"
#include "simfleet.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Turns one curl run into a parsed reply for the device at the given index in the fleet. A curl
// failure or any status other than 200 gives a default-constructed reply, so a test that needs the
// exit code, the status or the headers calls curlFetch itself.
DeviceReply fetchReply(int device, const QString &path, const QStringList &options = {})
{
    const CurlReply reply = curlFetch(options + QStringList{deviceUrl(device, path)});
    if (reply.exitCode != 0 || reply.status != 200)
        return DeviceReply();
    return DeviceReply::parse(reply.body);
}

} // namespace

// Runs curl against one simulated fleet shared by the whole class: initTestCase starts it and
// cleanupTestCase stops it. Qt Test runs the slots in declaration order, and the state of device 0
// carries over. The summary test needs the two configured backups; the backup test then leaves
// just one, and the backup error rows rely on that one. A new test that changes a device must
// restore it or fit into this order.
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
    void methodsAreTheDocumentedOnes_data();
    void methodsAreTheDocumentedOnes();
    void webPages();
    void rebootGoesOfflineAndComesBack();
    void recordHoldsMethodHeadersLengthAndDigest();

private:
    // Both a launcher and a control channel: the tests use it to read and set device state and to
    // read recorded requests without going through the device's own HTTP address.
    SimFleet m_fleet;
    // Holds the request bodies that curl reads from a file; Qt removes the directory when the test
    // object is destroyed.
    QTemporaryDir m_directory;
};

void TestKvnsimHttp::initTestCase()
{
    // Checked before anything starts, so a missing tool is reported once with its remedy instead
    // of as a failure in each test.
    if (!PeerTool::available("curl"))
        QFAIL("curl is not installed (scripts/install-deps.sh installs it)");
    // Every value here except the driver and the raw port is read back by a test. The bare
    // ampersand in the description is deliberate, since the details test expects it unchanged.
    const QJsonObject laser{{"name", "Laser1"},
                            {"printer-info", "R&D printer"},
                            {"printer-location", "Building A"},
                            {"device-uri", "socket://192.0.2.10:9100"},
                            {"driver", "HP LaserJet 4"},
                            {"raw-port", "9100"},
                            {"data", "AAEC"},
                            {"secdesc", "O:BAG:DU"}};
    const QJsonObject copier{{"name", "Copier"}, {"driver", "Kyocera FS-C5100"}};
    // Leaves out environment and version on purpose: the details test expects "Windows NT x86" and
    // "3", the values the simulator fills in. The two files come back joined as
    // "hpljdrv.dll|unidrv.hlp".
    const QJsonObject hp{{"name", "HP LaserJet 4"},
                         {"files", QJsonArray{"hpljdrv.dll", "unidrv.hlp"}},
                         {"data", "hpljdrv.dll"}};
    // Same name as the driver above with another environment, so the name alone cannot identify a
    // driver.
    const QJsonObject hp64{{"name", "HP LaserJet 4"},
                           {"environment", "Windows x64"},
                           {"files", QJsonArray{"hplj64.dll"}}};
    // Device 0. Several expectations derive from these values: the default name from the last
    // three bytes of the MAC, the printer count from the two queues, and the last backup from the
    // later of the two entries. The file sizes all differ, so the length of an answer tells which
    // file was served; that is how "a+b.dll" (60) is told from "a b.dll" (70).
    const QJsonObject first{
        {"hostname", "kvn-http"},
        {"swversion", "16.1.5"},
        {"mac", "02:00:00:12:AB:CD"},
        {"params", QJsonObject{{"role", "DOMAIN"}, {"bakdays", "67"}, {"custom-key", "x"}}},
        {"printers", QJsonArray{laser, copier}},
        {"drivers", QJsonArray{hp, hp64}},
        {"files",
         QJsonArray{QJsonObject{{"name", "unidrv.hlp"}, {"time", 1700000123}, {"size", 5000}},
                    QJsonObject{{"name", "my driver&co.dll"}, {"size", 100}},
                    QJsonObject{{"name", "a+b.dll"}, {"size", 60}},
                    QJsonObject{{"name", "a b.dll"}, {"size", 70}}}},
        {"backups", QJsonArray{"backup-2015-04-07-10-00-1", "backup-2015-04-08-16-52-1"}},
        // Long enough for two curl runs on a loaded machine while the backup runs or the
        // device is down.
        {"backupSeconds", 6},
        {"rebootSeconds", 6},
    };
    // Device 1 holds the cases that would disturb device 0: it answers 404 for a missing driver
    // file, where device 0 sends an empty 200, and its queue names need character encoding or XML
    // escaping.
    const QJsonObject second{
        {"swversion", "16.0.7"},
        {"missingFile", "404"},
        {"printers", QJsonArray{QJsonObject{{"name", QStringLiteral("B\u00fcro")}},
                                QJsonObject{{"name", "R&D \"1\""}}}}};
    // The position in the array is the index that deviceUrl and deviceAddress take, so swapping
    // the two devices would break the tests.
    QVERIFY2(m_fleet.start(QJsonObject{{"devices", QJsonArray{first, second}}}),
             qPrintable(m_fleet.errorString()));
}

void TestKvnsimHttp::cleanupTestCase()
{
    // A fleet that does not stop properly fails the run here, with the simulator's own output as
    // the message.
    QVERIFY2(m_fleet.stop(), qPrintable(m_fleet.output()));
}

void TestKvnsimHttp::summaryCarriesTheTreeColumns()
{
    // Fetched with curlFetch because fetchReply drops the headers, and the content type is checked
    // here.
    const CurlReply raw = curlFetch({deviceUrl(0, "/binary/info")});
    QCOMPARE(raw.status, 200);
    QVERIFY(raw.header("Content-Type").startsWith("text/xml"));
    const DeviceReply reply = DeviceReply::parse(raw.body);
    QVERIFY2(reply.wellFormed, qPrintable(reply.parseError));
    QCOMPARE(reply.root, QString("kvnxml"));
    QCOMPARE(reply.infoName, QString("kvn-http"));
    // Just the presence of these keys is checked, since values such as the uptime change from run
    // to run. Those fixed by the configuration are compared below.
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
    // Both values come from the newest entry, backup-2015-04-08-16-52-1. This one is its date
    // without separators; the next is the download name, which drops the hour and minute and adds
    // ".bin", giving backup-2015-04-08-1.bin.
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
    // Built from the end of the configured MAC: 12:AB:CD without the colons, after the prefix KVN.
    QCOMPARE(reply.params.value("defaultname"), QString("KVN12ABCD"));
    QCOMPARE(reply.params.value("role"), QString("DOMAIN"));
    QCOMPARE(reply.params.value("bakdays"), QString("67"));
    // A parameter with an arbitrary key is passed through to the details as configured.
    QCOMPARE(reply.params.value("custom-key"), QString("x"));

    // QCOMPARE returns from the test on a mismatch, so the indexing below cannot run past the end
    // of a short list. The same holds for the driver count further down.
    QCOMPARE(reply.printers.size(), 2);
    QCOMPARE(reply.printers[0].value("name"), QString("Laser1"));
    // A bare ampersand in a device text reaches the reader unchanged.
    QCOMPARE(reply.printers[0].value("printer-info"), QString("R&D printer"));
    QCOMPARE(reply.printers[0].value("device-uri"), QString("socket://192.0.2.10:9100"));
    QCOMPARE(reply.printers[0].value("data"), QString("AAEC"));
    QCOMPARE(reply.printers[0].value("secdesc"), QString("O:BAG:DU"));
    QCOMPARE(reply.drivers.size(), 2);
    // Neither this version nor the environment on the next line is set in the configuration; they
    // are the simulator's defaults.
    QCOMPARE(reply.drivers[0].value("version"), QString("3"));
    QCOMPARE(reply.drivers[0].value("environment"), QString("Windows NT x86"));
    QCOMPARE(reply.drivers[0].value("files"), QString("hpljdrv.dll|unidrv.hlp"));
    QCOMPARE(reply.drivers[1].value("environment"), QString("Windows x64"));
}

// Follows one backup through its life: start, running, listed, downloaded, deleted. It expects the
// backup list exactly as initTestCase configured it and leaves one entry behind for the tests that
// follow.
void TestKvnsimHttp::backupProcessListDownloadDelete()
{
    DeviceReply list = fetchReply(0, "/binary/backups");
    QCOMPARE(list.strings, QStringList({"backup-2015-04-07-10-00-1", "backup-2015-04-08-16-52-1"}));

    // The --data option makes curl send a POST with a form body, which is what the backup action
    // reads.
    const DeviceReply started = fetchReply(0, "/binary/bin/backup", {"--data", "ac=create"});
    QVERIFY2(started.wellFormed && !started.hasError, qPrintable(started.error));
    // While the process runs, the list carries the extra entry "backup-active" and the summary
    // reports the state. Both requests must finish within the configured six seconds of backup
    // time.
    list = fetchReply(0, "/binary/backups");
    QVERIFY(list.strings.contains("backup-active"));
    QCOMPARE(fetchReply(0, "/binary/info").params.value("state"), QString("Backup running"));

    // The process runs for the device's backup time, then adds its image.
    QTRY_VERIFY_WITH_TIMEOUT(!fetchReply(0, "/binary/backups").strings.contains("backup-active"),
                             30000);
    // Fetched again because the replies used for polling are discarded. The two configured entries
    // and the new one make three, with the new one last.
    list = fetchReply(0, "/binary/backups");
    QCOMPARE(list.strings.size(), 3);
    const QString created = list.strings.last();
    // Captures year, month, day and the final counter. Hour and minute must be present but are not
    // captured, because the download name leaves them out.
    const QRegularExpression entry("^backup-(\\d{4})-(\\d\\d)-(\\d\\d)-\\d\\d-\\d\\d-(\\d+)$");
    const QRegularExpressionMatch match = entry.match(created);
    QVERIFY2(match.hasMatch(), qPrintable(created));
    // An entry backup-2015-04-07-10-00-1 would give backup-2015-04-07-1.bin, the form used for the
    // other image in the delete request below.
    const QString downloadName =
        QStringLiteral("backup-%1-%2-%3-%4.bin")
            .arg(match.captured(1), match.captured(2), match.captured(3), match.captured(4));
    QCOMPARE(fetchReply(0, "/binary/info").params.value("lastbackup"), downloadName);

    // The image is a valid backup image: magic, kind "bak", payload size.
    const CurlReply image = curlFetch({deviceUrl(0, "/backups/" + downloadName)});
    QCOMPARE(image.status, 200);
    // The header takes 128 bytes, so this ensures that there is a payload and that the fixed
    // offsets read below lie inside the body.
    QVERIFY(image.body.size() > 128);
    QCOMPARE(image.body.left(4), QByteArray("KVNI"));
    // The explicit length keeps the terminating zero byte in the comparison; without it the array
    // would end after three characters.
    QCOMPARE(image.body.mid(4, 4), QByteArray("bak\0", 4));
    // The payload size is a big-endian 32-bit number at offset 12 and excludes the header: a
    // 1128-byte image would carry 1000. Both sides are cast to the same type because QCOMPARE
    // requires it.
    QCOMPARE(qint64(qFromBigEndian<quint32>(image.body.constData() + 12)),
             qint64(image.body.size() - 128));
    // The list entry is not the image's name.
    QCOMPARE(curlFetch({deviceUrl(0, "/backups/" + created)}).status, 404);

    // Repeating the img field deletes several images in one request. The oldest and the new one
    // go, so the middle entry must be the one that survives.
    const DeviceReply deleted =
        fetchReply(0, "/binary/bin/backup",
                   {"--data", "ac=del&img=backup-2015-04-07-1.bin&img=" + downloadName});
    QVERIFY2(deleted.wellFormed && !deleted.hasError, qPrintable(deleted.error));
    QCOMPARE(fetchReply(0, "/binary/backups").strings, QStringList({"backup-2015-04-08-16-52-1"}));
    QCOMPARE(curlFetch({deviceUrl(0, "/backups/" + downloadName)}).status, 404);
}

// The query is appended to the path and the data is sent as the form body. The deleted column
// holds list entries, not download names, because the test compares it with the backup list.
void TestKvnsimHttp::backupErrors_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("deleted");
    // Download name of the entry backup-2015-04-08-16-52-1, the one the backup test leaves on
    // device 0.
    const QString known = "backup-2015-04-08-1.bin";
    QTest::newRow("unknown image")
        << ""
        << "ac=del&img=backup-1999-01-01-1.bin"
        << "Backup image backup-1999-01-01-1.bin not found" << QStringList();
    QTest::newRow("the list entry is no name")
        << ""
        << "ac=del&img=backup-2015-04-08-16-52-1"
        << "Backup image backup-2015-04-08-16-52-1 not found" << QStringList();
    // A partial failure still deletes what it can: the known image goes, while the error names
    // both missing ones in request order.
    QTest::newRow("known and unknown")
        << ""
        << "ac=del&img=a.bin&img=" + known + "&img=b.bin"
        << "Backup images a.bin, b.bin not found" << QStringList{"backup-2015-04-08-16-52-1"};
    QTest::newRow("no image") << ""
                              << "ac=del"
                              << "No backup image given" << QStringList();
    QTest::newRow("unknown action") << ""
                                    << "ac=format"
                                    << "Unknown backup action \"format\"" << QStringList();
    // The form is the body: the same fields in the query string are not read.
    QTest::newRow("form in the query") << "?ac=del&img=" + known << ""
                                       << "Unknown backup action \"\"" << QStringList();
}

void TestKvnsimHttp::backupErrors()
{
    QFETCH(QString, query);
    QFETCH(QString, data);
    QFETCH(QString, error);
    QFETCH(QStringList, deleted);
    // Each row starts from the current list and puts it back. The guard also runs when a failed
    // check returns early; without it, the row that deletes the known image would leave an empty
    // list to the rows after it. The list is captured by reference, so it must be declared before
    // the guard.
    const QStringList before = fetchReply(0, "/binary/backups").strings;
    const auto restore = qScopeGuard([&] {
        m_fleet.setDeviceState(SimFleet::deviceAddress(0),
                               {{"backups", QJsonArray::fromStringList(before)}});
    });
    const DeviceReply reply = fetchReply(0, "/binary/bin/backup" + query, {"--data", data});
    QVERIFY(reply.hasError);
    QCOMPARE(reply.error, error);
    // The expected list is the earlier one minus the row's deleted entries, so a refused request
    // must leave the list untouched and in the same order.
    QStringList after = before;
    for (const QString &entry : deleted)
        after.removeAll(entry);
    QCOMPARE(fetchReply(0, "/binary/backups").strings, after);
}

void TestKvnsimHttp::queueAndDriverQueries_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");      // null: no body at all
    QTest::addColumn<QStringList>("expected"); // names, or name/environment for drivers
    QTest::addColumn<QString>("error");
    const QString laserX86 = "<driver name=\"HP LaserJet 4\" environment=\"Windows NT x86\" "
                             "version=\"3\" />";
    QTest::newRow("one queue") << 0 << "/binary/printers"
                               << QByteArray("<xml><printer name=\"Laser1\" /></xml>\n")
                               << QStringList{"Laser1"} << "";
    // A name the device does not have is no error: the reply is well formed and simply contains no
    // record.
    QTest::newRow("unknown queue")
        << 0 << "/binary/printers" << QByteArray("<xml><printer name=\"Nope\" /></xml>\n")
        << QStringList{} << "";
    QTest::newRow("an empty list")
        << 0 << "/binary/printers" << QByteArray("<xml/>") << QStringList{} << "";
    QTest::newRow("names as sent: case")
        << 0 << "/binary/printers" << QByteArray("<xml><printer name=\"laser1\"/></xml>")
        << QStringList{} << "";
    QTest::newRow("names as sent: blank")
        << 0 << "/binary/printers" << QByteArray("<xml><printer name=\"Laser1 \"/></xml>")
        << QStringList{} << "";
    // A device that answers every queue to a request it cannot read hides a client fault.
    QTest::newRow("no body") << 0 << "/binary/printers" << QByteArray() << QStringList{}
                             << "Empty request";
    QTest::newRow("blank body") << 0 << "/binary/printers" << QByteArray("\n") << QStringList{}
                                << "Empty request";
    // The error column is matched as a prefix, so the detail after "Invalid request: " is left
    // open.
    QTest::newRow("malformed") << 0 << "/binary/printers"
                               << QByteArray("<xml><printer name=\"Laser1\"></xml>")
                               << QStringList{} << "Invalid request: ";
    QTest::newRow("not xml") << 0 << "/binary/printers" << QByteArray("name=Laser1")
                             << QStringList{} << "Invalid request: ";
    QTest::newRow("another root") << 0 << "/binary/printers"
                                  << QByteArray("<list><printer name=\"Laser1\"/></list>")
                                  << QStringList{} << "Invalid request: ";
    QTest::newRow("queue without a name")
        << 0 << "/binary/printers" << QByteArray("<xml><printer /></xml>") << QStringList{}
        << "Invalid request: ";
    QTest::newRow("a driver in a queue list")
        << 0 << "/binary/printers" << ("<xml>" + laserX86.toLatin1() + "</xml>") << QStringList{}
        << "Invalid request: ";
    // The body is ISO 8859-1: one byte per letter, references for the rest.
    QTest::newRow("latin-1 name") << 1 << "/binary/printers"
                                  << QByteArray("<xml><printer name=\"B\xfcro\"/></xml>\n")
                                  << QStringList{QStringLiteral("B\u00fcro")} << "";
    // The bytes C3 and BC are read as two separate letters, which makes a name of five letters
    // that matches no queue.
    QTest::newRow("utf-8 bytes are two letters")
        << 1 << "/binary/printers" << QByteArray("<xml><printer name=\"B\xc3\xbcro\"/></xml>\n")
        << QStringList{} << "";
    // 252 is the decimal code of the same letter that the Latin-1 row sends as the byte FC, so
    // both rows must find the same queue.
    QTest::newRow("character reference")
        << 1 << "/binary/printers" << QByteArray("<xml><printer name=\"B&#252;ro\"/></xml>\n")
        << QStringList{QStringLiteral("B\u00fcro")} << "";
    QTest::newRow("escaped markup")
        << 1 << "/binary/printers"
        << QByteArray("<xml><printer name=\"R&amp;D &quot;1&quot;\"/></xml>\n")
        << QStringList{"R&D \"1\""} << "";
    QTest::newRow("bare ampersand")
        << 1 << "/binary/printers" << QByteArray("<xml><printer name=\"R&D\"/></xml>\n")
        << QStringList{} << "Invalid request: ";
    QTest::newRow("driver by triple")
        << 0 << "/binary/drivers"
        << QByteArray("<xml><driver name=\"HP LaserJet 4\" environment=\"Windows x64\" "
                      "version=\"3\" /></xml>\n")
        << QStringList{"HP LaserJet 4/Windows x64"} << "";
    // A version that differs simply matches nothing, whereas leaving the version out, as in the
    // next row, makes the request invalid.
    QTest::newRow("driver wrong version")
        << 0 << "/binary/drivers"
        << QByteArray("<xml><driver name=\"HP LaserJet 4\" environment=\"Windows x64\" "
                      "version=\"2\" /></xml>\n")
        << QStringList{} << "";
    QTest::newRow("driver without its version")
        << 0 << "/binary/drivers"
        << QByteArray("<xml><driver name=\"HP LaserJet 4\" environment=\"Windows x64\"/></xml>")
        << QStringList{} << "Invalid request: ";
    QTest::newRow("two drivers")
        << 0 << "/binary/drivers"
        << ("<xml>" + laserX86.toLatin1() +
            "<driver name=\"HP LaserJet 4\" environment=\"Windows x64\" version=\"3\" />"
            "</xml>\n")
        << QStringList{"HP LaserJet 4/Windows NT x86", "HP LaserJet 4/Windows x64"} << "";
    QTest::newRow("no driver body")
        << 0 << "/binary/drivers" << QByteArray() << QStringList{} << "Empty request";
}

void TestKvnsimHttp::queueAndDriverQueries()
{
    QFETCH(int, device);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);
    // A null body becomes a POST without data, while a body that merely holds a newline is still
    // sent. The body goes through a file and --data-binary so that single bytes such as FC and the
    // final newline reach the device unchanged; --data would strip newlines from a file.
    const QStringList options =
        body.isNull()
            ? QStringList{"-X", "POST"}
            : QStringList{"--data-binary", "@" + writeScratchFile(m_directory, "query.xml", body)};
    const DeviceReply reply = fetchReply(device, path, options);
    // Applies to the error rows too: errors travel inside a well-formed reply with status 200,
    // since fetchReply parses nothing else.
    QVERIFY2(reply.wellFormed, qPrintable(reply.parseError));
    QVERIFY2(error.isEmpty() ? !reply.hasError : reply.error.startsWith(error),
             qPrintable(reply.error));
    // Queues and drivers are gathered into one list in reply order, so the comparison also catches
    // records of the wrong kind, extra records and a changed order.
    QStringList names;
    for (const auto &printer : reply.printers)
        names << printer.value("name");
    for (const auto &driver : reply.drivers)
        names << driver.value("name") + "/" + driver.value("environment");
    QCOMPARE(names, expected);
}

// A size of -1 means that the body is not checked.
void TestKvnsimHttp::driverFiles_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("size");
    QTest::newRow("known file") << 0 << "unidrv.hlp" << 200 << 5000;
    // The ampersand has to be encoded as %26, or it would end the fn parameter after "my driver".
    QTest::newRow("encoded name") << 0 << "my%20driver%26co.dll" << 200 << 100;
    // Percent-decoded only: "+" is a plus sign, as in a path.
    QTest::newRow("plus is a plus") << 0 << "a+b.dll" << 200 << 60;
    // Reaches the same 60-byte file as the plain plus above, while the encoded blank in the next
    // row reaches the 70-byte one.
    QTest::newRow("encoded plus") << 0 << "a%2Bb.dll" << 200 << 60;
    QTest::newRow("encoded blank") << 0 << "a%20b.dll" << 200 << 70;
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
    // An answer shorter than the header, here the empty one for an unknown file, has no fields to
    // read. The lowest bit of the magic is masked out, so DEAD0010 and DEAD0011 both pass.
    if (size >= 40) {
        // 40-byte little-endian header: magic, whole size, name, time stamp.
        QCOMPARE(qFromLittleEndian<quint32>(reply.body.constData()) & ~1u, 0xDEAD0010u);
        // The stored size includes the 40-byte header, so it equals the length of the whole
        // answer.
        QCOMPARE(int(qFromLittleEndian<quint32>(reply.body.constData() + 4)), size);
    }
    // The one file configured with a fixed time. The time stamp fills the last four of the 40
    // header bytes, and the name starts at offset 8.
    if (query == "unidrv.hlp") {
        QCOMPARE(qFromLittleEndian<quint32>(reply.body.constData() + 36), 1700000123u);
        QCOMPARE(reply.body.mid(8, 10), QByteArray("unidrv.hlp"));
    }
}

// Each operation answers its documented method (HEAD where GET goes); any other gets 405
// and the methods that would do. A path the device lacks is 404 whatever the method.
void TestKvnsimHttp::methodsAreTheDocumentedOnes_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("allow");
    // Value of the Allow header for operations that are read with GET. Rows with an empty value
    // expect no such header, which includes the 404 for an unknown path.
    const QByteArray get = "GET, HEAD";
    QTest::newRow("summary GET") << "GET"
                                 << "/binary/info" << 200 << QByteArray();
    QTest::newRow("summary HEAD") << "HEAD"
                                  << "/binary/info" << 200 << QByteArray();
    QTest::newRow("summary POST") << "POST"
                                  << "/binary/info" << 405 << get;
    QTest::newRow("details POST") << "POST"
                                  << "/binary/details" << 405 << get;
    QTest::newRow("backup list POST") << "POST"
                                      << "/binary/backups" << 405 << get;
    // The action stands in the query so that a device acting on it despite the method would start
    // a backup, which the test checks for.
    QTest::newRow("backup action GET")
        << "GET"
        << "/binary/bin/backup?ac=create" << 405 << QByteArray("POST");
    QTest::newRow("reboot POST") << "POST"
                                 << "/binary/bin/reboot" << 405 << get;
    QTest::newRow("reboot PUT") << "PUT"
                                << "/binary/bin/reboot" << 405 << get;
    QTest::newRow("upload GET") << "GET"
                                << "/binary/bin/upload" << 405 << QByteArray("POST");
    QTest::newRow("queue list GET") << "GET"
                                    << "/binary/printers" << 405 << QByteArray("POST");
    QTest::newRow("driver list DELETE") << "DELETE"
                                        << "/binary/drivers" << 405 << QByteArray("POST");
    QTest::newRow("driver file POST") << "POST"
                                      << "/binary/getfile?fn=unidrv.hlp" << 405 << get;
    QTest::newRow("backup image POST") << "POST"
                                       << "/backups/backup-2015-04-08-1.bin" << 405 << get;
    QTest::newRow("login GET") << "GET"
                               << "/checklogin.php" << 405 << QByteArray("POST");
    QTest::newRow("web page POST") << "POST"
                                   << "/index.html" << 405 << get;
    QTest::newRow("unknown path") << "POST"
                                  << "/no/such/page" << 404 << QByteArray();
}

void TestKvnsimHttp::methodsAreTheDocumentedOnes()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, allow);
    // HEAD needs curl's -I, because -X HEAD changes just the method word and leaves curl waiting
    // for a body. POST and PUT carry a real form so that they look like genuine requests.
    QStringList options{"-X", method};
    if (method == "HEAD")
        options = QStringList{"-I"};
    else if (method == "POST" || method == "PUT")
        options << "--data"
                << "ac=create";
    // Taken before the request, since earlier tests have already changed the list from its
    // configured content.
    const QJsonArray backupsBefore =
        m_fleet.device(SimFleet::deviceAddress(0)).value("backups").toArray();
    const CurlReply reply = curlFetch(options + QStringList{deviceUrl(0, path)});
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("Allow"), allow);
    // Refused means not done: no backup process started, no reboot.
    const QJsonObject state = m_fleet.device(SimFleet::deviceAddress(0));
    QVERIFY(state.value("online").toBool());
    QVERIFY(!state.value("backupActive").toBool());
    QCOMPARE(state.value("backups").toArray(), backupsBefore);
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
    // A HEAD answer must still announce the length that GET would deliver, so the size of the page
    // fetched above serves as the reference.
    QCOMPARE(head.header("Content-Length").toInt(), index.body.size());
}

void TestKvnsimHttp::rebootGoesOfflineAndComesBack()
{
    // Read through the fleet, not the device, and kept to prove a real restart. The two values are
    // compared as text further down, which relies on later times sorting after earlier ones.
    const QString bootBefore =
        m_fleet.device(SimFleet::deviceAddress(0)).value("bootTime").toString();
    // The device still answers this request properly before it goes down.
    const DeviceReply reply = fetchReply(0, "/binary/bin/reboot");
    QVERIFY(reply.wellFormed && !reply.hasError);
    // Offline: the address refuses connections (curl exit code 7).
    QCOMPARE(curlFetch({"--connect-timeout", "2", deviceUrl(0, "/binary/info")}).exitCode, 7);
    // The fleet can be asked about a device while the device's own address refuses connections.
    QCOMPARE(m_fleet.device(SimFleet::deviceAddress(0)).value("online").toBool(), false);
    // Back after the reboot time with a new boot time.
    QTRY_COMPARE_WITH_TIMEOUT(curlFetch({deviceUrl(0, "/binary/info")}).status, 200, 30000);
    const QJsonObject state = m_fleet.device(SimFleet::deviceAddress(0));
    QVERIFY(state.value("online").toBool());
    QVERIFY(state.value("bootTime").toString() > bootBefore);
    // The prefix leaves one digit of the seconds open, so the uptime must have restarted and still
    // be below ten seconds.
    QVERIFY(fetchReply(0, "/binary/info").params.value("uptime").startsWith("0 days 00:00:0"));
}

void TestKvnsimHttp::recordHoldsMethodHeadersLengthAndDigest()
{
    // Device 1 has already served queries from earlier tests; clearing them makes the count of
    // exactly one below meaningful.
    m_fleet.clearRequests();
    const QByteArray body = "<xml><printer name=\"Laser1\" /></xml>\n";
    // The device has no queue of this name, but that still gives a 200, and it is the recorded
    // request that matters here. The body is plain ASCII, so passing it as an argument keeps the
    // bytes on which length and digest are based.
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
    // The digest is stored as hexadecimal text, so the hash of the sent bytes is converted to the
    // same form before comparing.
    QCOMPARE(record.value("sha256").toString().toLatin1(),
             QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    QVERIFY(record.value("complete").toBool());
    // The header array is turned back into JSON text and searched, which avoids depending on how
    // each header is stored in it.
    QVERIFY(QJsonDocument(record.value("headers").toArray()).toJson().contains("X-Test"));
    QVERIFY(!record.value("time").toString().isEmpty());
    // The JSON-lines file holds the same record.
    QFile file(m_fleet.recordPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Trimming removes the final newline, which would otherwise leave an empty last element. The
    // newest record is expected on the last line.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(QJsonDocument::fromJson(lines.last()).object().value("sha256"),
             record.value("sha256"));
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestKvnsimHttp)
#include "tst_kvnsim_http.moc"
