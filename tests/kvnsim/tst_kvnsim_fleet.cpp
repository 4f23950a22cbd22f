// kvnsim as a program: the generated fleet, fleet files, the control interface, the
// request record, the command line and a clean end on SIGINT and SIGTERM.
#include "curlclient.h"
#include "devicereply.h"
#include "peertool.h"
#include "scratchfile.h"
#include "simfleet.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <csignal>

namespace {

// Addresses of this block that the shared fleet does not use.
QString spareAddress(int offset)
{
    // Offset 0 is the address ending in .100 and offset 50 the one ending in .150; offsets above
    // 155 would leave the range of an address. The tests use offsets far enough apart that their
    // own fleets do not meet.
    return SimFleet::block() + "." + QString::number(100 + offset);
}

// Starts kvnsim as its own process and reads its output until it is ready (or gives up).
QByteArray startKvnsim(QProcess *process, const QStringList &arguments)
{
    // Error messages land in the same text as the listing, so a failed start shows its reason when
    // the caller prints the output.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral(KVNSIM_PATH), arguments);
    QByteArray output;
    if (!process->waitForStarted())
        return output;
    // Searches all output so far, since the ready line may arrive in pieces. The limit of 10 s
    // applies to each wait for more output, and the loop also ends when the program does; the
    // caller therefore has to look for "kvnsim: ready" itself.
    while (!output.contains("kvnsim: ready") && process->waitForReadyRead(10000))
        output += process->readAllStandardOutput();
    return output;
}

} // namespace

// Most tests question one generated fleet of twelve devices, through its control interface and
// with curl. Those about the command line, signals and start failures run further kvnsim processes
// on spare addresses beside it, so the shared fleet stays up throughout.
class TestKvnsimFleet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void dozenOfEveryKind();
    void listingSaysWhereEverythingIs();
    void controlChangesState();
    void controlRefusesBadChanges_data();
    void controlRefusesBadChanges();
    void recordFileHasEveryRequest();
    void endsCleanlyOnSignal_data();
    void endsCleanlyOnSignal();
    void managerVersionOption();
    void badFleetsAreRefused_data();
    void badFleetsAreRefused();
    void takenAddressFailsTheStart_data();
    void takenAddressFailsTheStart();

private:
    SimFleet m_fleet;
    // Holds the fleet files of badFleetsAreRefused() and is removed with the test object.
    QTemporaryDir m_directory;
};

void TestKvnsimFleet::initTestCase()
{
    if (!PeerTool::available("curl"))
        QFAIL("curl is not installed (scripts/install-deps.sh installs it)");
    QVERIFY2(m_fleet.start(12), qPrintable(m_fleet.errorString()));
}

void TestKvnsimFleet::cleanupTestCase()
{
    QVERIFY2(m_fleet.stop(), qPrintable(m_fleet.output()));
}

void TestKvnsimFleet::dozenOfEveryKind()
{
    QJsonObject status;
    QVERIFY(m_fleet.control("GET", "/status", QJsonObject(), &status));
    QCOMPARE(status.value("devices").toInt(), 12);
    // Each device counts for one kind at most, in the order of the tests below: an old device with
    // a password counts as old only. A faulty device that fits none of the first three kinds is
    // not counted.
    int session = 0, basic = 0, old = 0, healthy = 0;
    QStringList faults;
    for (int i = 0; i < 12; ++i) {
        const QJsonObject device = m_fleet.device(SimFleet::deviceAddress(i));
        QCOMPARE(device.value("address").toString(), SimFleet::deviceAddress(i));
        const QJsonObject fault = device.value("faults").toObject();
        // "normal" is the connect mode of a device without a connection fault, so this key is
        // compared with that word while the others count as set when they are not empty, zero or
        // false.
        const bool faulty =
            fault.value("connect").toString() != "normal" || fault.value("hang").toBool() ||
            fault.value("latencyMs").toInt() || fault.value("status").toInt() ||
            !fault.value("xml").toString().isEmpty() || !fault.value("error").toString().isEmpty();
        if (device.value("protocol").toString() == "old")
            ++old;
        else if (device.value("requiresSessionLogin").toBool())
            ++session;
        else if (!device.value("password").toString().isEmpty())
            ++basic;
        else if (!faulty)
            ++healthy;
        for (const char *key : {"connect", "hang", "latencyMs", "status", "xml", "error"}) {
            const QJsonValue value = fault.value(QLatin1String(key));
            // Each type has its own "not set" value. What remains is noted as key=value, so a
            // latency of 3000 becomes "latencyMs=3000" and a hang "hang=true".
            if ((value.isString() && !value.toString().isEmpty() && value.toString() != "normal") ||
                (value.isBool() && value.toBool()) || (value.isDouble() && value.toInt() != 0))
                faults << QString::fromLatin1(key) + "=" + value.toVariant().toString();
        }
    }
    QVERIFY(session >= 1 && basic >= 1 && old >= 1 && healthy >= 1);
    // Sorted, so the test does not depend on which device carries which fault. The comparison is
    // exact: each of the seven faults occurs once in the fleet and no other value of these six
    // keys does.
    faults.sort();
    QCOMPARE(faults, QStringList({"connect=refuse", "connect=timeout", "error=disk full",
                                  "hang=true", "latencyMs=3000", "status=500", "xml=malformed"}));
    // The kinds behave as they say.
    QCOMPARE(curlFetch({deviceUrl(0, "/binary/info")}).status, 200);
    for (int i = 0; i < 12; ++i) {
        const QJsonObject device = m_fleet.device(SimFleet::deviceAddress(i));
        // An old device does not know this path, which is how a client can tell it from a current
        // one.
        if (device.value("protocol").toString() == "old")
            QCOMPARE(curlFetch({deviceUrl(i, "/binary/info")}).status, 404);
        if (device.value("faults").toObject().value("connect").toString() == "refuse")
            QCOMPARE(curlFetch({deviceUrl(i, "/binary/info")}).exitCode, 7);
    }
}

void TestKvnsimFleet::listingSaysWhereEverythingIs()
{
    const QString output = m_fleet.output();
    // The space behind the address matters: without it an address ending in .1 would also be found
    // in one ending in .10.
    for (int i = 0; i < 12; ++i)
        QVERIFY2(output.contains(SimFleet::deviceAddress(i) + " "), qPrintable(output));
    QVERIFY(output.contains("update server http://" + SimFleet::updateServerAddress() + ":80/"));
    QVERIFY(output.contains("control http://" + SimFleet::updateServerAddress() + ":8000/"));
    QVERIFY(output.contains("kvnsim: ready"));
}

void TestKvnsimFleet::controlChangesState()
{
    const QString address = SimFleet::deviceAddress(0);
    // One change may touch several keys at once, and "params" overrides single settings of the
    // reply. The device keeps these values for the tests that follow, as nothing here sets them
    // back.
    QVERIFY2(
        m_fleet.setDeviceState(address, {{"hostname", "renamed"},
                                         {"params", QJsonObject{{"state", "Busy"}}},
                                         {"backups", QJsonArray{"backup-2026-01-02-03-04-1"}}}),
        qPrintable(m_fleet.errorString()));
    const DeviceReply info = DeviceReply::parse(curlFetch({deviceUrl(0, "/binary/info")}).body);
    QCOMPARE(info.params.value("hostname"), QString("renamed"));
    QCOMPARE(info.params.value("state"), QString("Busy"));
    // Both settings are derived from the stored entry "backup-2026-01-02-03-04-1": the date alone
    // gives 20260102, and the date with the final number gives the image name, without the 03-04
    // of the time.
    QCOMPARE(info.params.value("lastbak"), QString("20260102"));
    QCOMPARE(info.params.value("lastbackup"), QString("backup-2026-01-02-1.bin"));
    QCOMPARE(m_fleet.device(address).value("hostname").toString(), QString("renamed"));
    // Other settings stay as they were.
    QCOMPARE(info.params.value("swversion"), m_fleet.device(address).value("swversion").toString());
}

void TestKvnsimFleet::controlRefusesBadChanges_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QJsonObject>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown key") << SimFleet::deviceAddress(0) << QJsonObject{{"colour", "red"}}
                                 << "unknown device key";
    QTest::newRow("bad version") << SimFleet::deviceAddress(0) << QJsonObject{{"swversion", "16.4"}}
                                 << "not major.minor.patch";
    QTest::newRow("bad protocol") << SimFleet::deviceAddress(0) << QJsonObject{{"protocol", "new"}}
                                  << "neither current nor old";
    // The change itself is valid here, so only the address can be the reason for the refusal.
    QTest::newRow("no such device")
        << spareAddress(50) << QJsonObject{{"hostname", "x"}} << "no device at";
}

void TestKvnsimFleet::controlRefusesBadChanges()
{
    QFETCH(QString, address);
    QFETCH(QJsonObject, change);
    QFETCH(QString, message);
    QVERIFY(!m_fleet.setDeviceState(address, change));
    QVERIFY2(m_fleet.errorString().contains(message), qPrintable(m_fleet.errorString()));
}

void TestKvnsimFleet::recordFileHasEveryRequest()
{
    // Leaves just the three requests below in the list that the control interface returns. The
    // file is searched for them and may hold further lines.
    m_fleet.clearRequests();
    for (int i = 0; i < 3; ++i)
        curlFetch({deviceUrl(i, "/index.html")});
    const QJsonArray records = m_fleet.requests();
    QCOMPARE(records.size(), 3);
    QFile file(m_fleet.recordPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    qint64 previous = 0;
    int found = 0;
    for (const QByteArray &line : file.readAll().trimmed().split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        // A line that is not a JSON object, such as one written only in part, parses to an empty
        // object and fails here.
        QVERIFY2(!record.isEmpty(), line.constData());
        const qint64 seq = qint64(record.value("seq").toDouble());
        // Numbers must rise from line to line, but gaps are allowed. With previous starting at 0,
        // the first one is at least 1.
        QVERIFY(seq > previous);
        previous = seq;
        // Whole records are compared, sequence number included. As no number occurs twice in the
        // file, each record matches one line at most, and a total of 3 means that all three were
        // found.
        for (const QJsonValue &expected : records)
            found += expected.toObject() == record;
    }
    QCOMPARE(found, 3);
    // Filtered by device.
    QCOMPARE(m_fleet.requests(SimFleet::deviceAddress(1)).size(), 1);
}

void TestKvnsimFleet::endsCleanlyOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestKvnsimFleet::endsCleanlyOnSignal()
{
    QFETCH(int, signalNumber);
    // No control interface and no update server, so the two device addresses are all this process
    // needs beside the shared fleet.
    const QStringList arguments{
        "--fleet", "2", "--base", spareAddress(0), "--control", "none", "--no-update-server",
        "--quiet"};
    // Twice on the same addresses: the first run must have given them back.
    for (int run = 0; run < 2; ++run) {
        QProcess process;
        const QByteArray output = startKvnsim(&process, arguments);
        QVERIFY2(output.contains("kvnsim: ready"), output.constData());
        QCOMPARE(process.state(), QProcess::Running);
        // Shows that the addresses are really served in this run, the second time after the first
        // process has released them.
        QCOMPARE(curlFetch({"http://" + spareAddress(0) + "/binary/info"}).status, 200);
        ::kill(pid_t(process.processId()), signalNumber);
        QVERIFY(process.waitForFinished(10000));
        // A process that the signal itself had ended would count as crashed, so a normal exit with
        // code 0 shows that kvnsim handled the signal and left by its own way out.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }
}

// The demo's switch: the update server announces the manager version of the command line,
// which must be major.minor.patch.
void TestKvnsimFleet::managerVersionOption()
{
    // The list ends with the option and without its value, so that each of the two runs below can
    // append its own.
    const QStringList arguments{"--fleet", "1",      "--base",  spareAddress(50),
                          "--update-server", spareAddress(51), "--control", "none",
                          "--quiet",         "--manager-version"};
    // The text begins like a version, so a check of the beginning alone would let it through.
    // kvnsim must end by itself with code 2 before it serves anything.
    const PeerToolResult refused = PeerTool::run(QStringLiteral(KVNSIM_PATH),
                                                 arguments + QStringList{"1.0.28/../x"}, 10000);
    QVERIFY(refused.finished);
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("--manager-version needs major.minor.patch"),
             refused.err.constData());

    QProcess process;
    const QByteArray output = startKvnsim(&process, arguments + QStringList{"1.0.28"});
    QVERIFY2(output.contains("kvnsim: ready"), output.constData());
    // Fetched before the process is told to end and checked after it has ended, so a wrong reply
    // does not leave it running.
    const CurlReply reply =
        curlFetch({"http://" + spareAddress(51) + "/download/tools/kvnmanager-version"});
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(reply.status, 200);
    // The line feeds at both ends make this a comparison of the whole line: a version such as
    // 1.0.280 would not match.
    QVERIFY2(reply.body.contains("\n2026/12/01 : version = 1.0.28\n"), reply.body.constData());
}

void TestKvnsimFleet::badFleetsAreRefused_data()
{
    QTest::addColumn<QByteArray>("fleet");
    QTest::addColumn<QString>("message");
    const QByteArray a = spareAddress(10).toLatin1();
    QTest::newRow("not JSON") << QByteArray("{devices: [") << "fleet file:";
    QTest::newRow("unknown top key") << QByteArray(R"({"devics": []})") << "unknown key \"devics\"";
    // Devices are counted from 1 in the messages, unlike the index from 0 that SimFleet uses.
    QTest::newRow("unknown device key")
        << QByteArray(R"({"devices": [{"adress": "x"}]})") << "device 1: unknown device key";
    QTest::newRow("same address twice")
        << QByteArray(R"({"devices": [{"address": ")" + a + R"("}, {"address": ")" + a + R"("}]})")
        << "two devices at";
    QTest::newRow("not loopback") << QByteArray(R"({"devices": [{"address": "192.0.2.1"}]})")
                                  << "not a loopback address";
    QTest::newRow("bad fault") << QByteArray(R"({"devices": [{"faults": {"snmp": "loud"}}]})")
                               << "unknown snmp fault";
    // The shared fleet holds this address for as long as the tests run, so it is certain to be
    // taken.
    QTest::newRow("address in use")
        << QByteArray(R"({"devices": [{"address": ")" + SimFleet::deviceAddress(0).toLatin1() +
                      R"("}]})")
        << SimFleet::deviceAddress(0) + ":161: The bound address is already in use";
}

void TestKvnsimFleet::badFleetsAreRefused()
{
    QFETCH(QByteArray, fleet);
    QFETCH(QString, message);
    const PeerToolResult result =
        PeerTool::run(QStringLiteral(KVNSIM_PATH),
                      {"--fleet", writeScratchFile(m_directory, "bad.json", fleet), "--base",
                       spareAddress(20), "--control", "none", "--no-update-server"},
                      10000);
    // A fleet accepted by mistake would keep running until the 10 s are over, and this check would
    // then fail.
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(message.toUtf8()), result.err.constData());
}

// A fleet whose address another program holds does not start: kvnsim ends at once naming
// the address, port and service, and so does SimFleet::start's error, instead of a test
// failing later on answers from the other program. A UDP port shared by address reuse
// would be such a later failure.
void TestKvnsimFleet::takenAddressFailsTheStart_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("port");
    QTest::newRow("web server") << "HTTP" << 80;
    QTest::newRow("SNMP agent") << "SNMP" << 161;
}

void TestKvnsimFleet::takenAddressFailsTheStart()
{
    QFETCH(QString, service);
    QFETCH(int, port);
    const QHostAddress taken(spareAddress(30));
    // Both sockets live until the end of the function, so the port stays taken during the whole
    // attempt to start. Only the one that the row names is bound.
    QTcpServer web;
    QUdpSocket agent;
    if (service == "HTTP")
        QVERIFY(web.listen(taken, quint16(port)));
    else // as willing to share as a socket can be
        QVERIFY(agent.bind(taken, quint16(port),
                           QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    SimFleet fleet;
    // The shared fleet already serves the usual update server address. With an address of its own
    // here, the taken device address is the only obstacle left.
    fleet.setExtraArguments({"--update-server", spareAddress(31), "--control", "none"});
    const QJsonObject device{{"address", taken.toString()}};
    QVERIFY(!fleet.start(QJsonObject{{"devices", QJsonArray{device}}}));
    // For the first row this is "HTTP", the address and ":80". The same text must appear in the
    // error of start() and, behind "kvnsim: ", in the output of the program.
    const QString named = QStringLiteral("%1 %2:%3").arg(service, taken.toString()).arg(port);
    QVERIFY2(fleet.errorString().contains(named), qPrintable(fleet.errorString()));
    QVERIFY2(fleet.output().contains("kvnsim: " + named), qPrintable(fleet.output()));
    // A failed start must not leave a process behind that still holds other addresses.
    QVERIFY(!fleet.isRunning());
}

QTEST_GUILESS_MAIN(TestKvnsimFleet)
#include "tst_kvnsim_fleet.moc"
