// The simulated devices' SNMP agents, asked with net-snmp's snmpget and with the
// discovery datagram itself: SNMPv1 agents that answer GetRequests and nothing else.
#include "peertool.h"
#include "simfleet.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

namespace {

// The order is that of discoveryRequest() and expectedReply(): name, type, address, minor, patch.
// The tests compare printed values by position, so a change here must be made there too.
const QStringList fiveOids{"1.3.6.1.2.1.1.5.0", "1.3.6.1.4.1.7734.2.1.4.0",
                           "1.3.6.1.4.1.7734.2.1.3.0", "1.3.6.1.4.1.7734.2.1.12.0",
                           "1.3.6.1.4.1.7734.2.1.13.0"};

// The discovery request, 111 bytes, as the manager sends it.
QByteArray discoveryRequest()
{
    // The literals join before decoding, and the first cut falls inside a byte: "3" and "0"
    // together are the tag 30. Tests rely on two offsets: 4 holds the version value and 13 the PDU
    // tag a0.
    const QByteArray hex = "306d02010004067075626c6963a06002042880704202010002010030523"
                           "00c06082b060102010105000500"
                           "300f060b2b06010401bc36020104000500"
                           "300f060b2b06010401bc36020103000500"
                           "300f060b2b06010401bc360201"
                           "0c000500"
                           "300f060b2b06010401bc360201"
                           "0d000500";
    return QByteArray::fromHex(hex);
}

// Tag, one length byte, value: tlv(0x04, "public") gives 04 06 and the six letters. The value may
// have at most 127 bytes, since a length byte with its top bit set announces the long form.
QByteArray tlv(char tag, const QByteArray &value)
{
    return QByteArray(1, tag) + char(value.size()) + value;
}

// The reply a device of this name, type, address and version must give: every length
// in the short form, type two bytes, address six, minor and patch one byte each.
QByteArray expectedReply(const QByteArray &name, quint16 type, const QByteArray &mac, char minor,
                         char patch)
{
    const QByteArray prefix = QByteArray::fromHex("2b06010401bc360201"); // 1.3.6.1.4.1.7734.2.1
    auto binding = [](const QByteArray &oid, const QByteArray &value) {
        return tlv(0x30, tlv(0x06, oid) + value);
    };
    // The closing zero is the instance: oid(4) is 1.3.6.1.4.1.7734.2.1.4.0, the second entry of
    // fiveOids.
    auto oid = [&](char last) { return prefix + last + '\0'; };
    // The type needs both bytes because an INTEGER is signed: 243 is 00 F3, while F3 alone would
    // read as -13.
    const QByteArray bindings =
        binding(QByteArray::fromHex("2b06010201010500"), tlv(0x04, name)) +
        binding(oid(4), tlv(0x02, QByteArray(1, char(type >> 8)) + char(type & 0xFF))) +
        binding(oid(3), tlv(0x04, mac)) + binding(oid(12), tlv(0x02, QByteArray(1, minor))) +
        binding(oid(13), tlv(0x02, QByteArray(1, patch)));
    // The request id is the one in discoveryRequest(), which a reply has to echo. The two zeros
    // after it are error status and error index.
    const QByteArray pdu = tlv(0x02, QByteArray::fromHex("28807042")) +
                           tlv(0x02, QByteArray(1, '\0')) + tlv(0x02, QByteArray(1, '\0')) +
                           tlv(0x30, bindings);
    // For "kvn-snmp" the parts are 3 + 8 + 116 = 127 bytes, the most that the short form can
    // state. A name longer than eight bytes would need another encoding here.
    return tlv(0x30, tlv(0x02, QByteArray(1, '\0')) + tlv(0x04, "public") + tlv(char(0xA2), pdu));
}

// Sends one datagram from a socket of our own; the reply, or empty after the wait.
QByteArray exchange(const QString &address, const QByteArray &datagram, int waitMs = 1500)
{
    // Port 0 lets the system choose a free port for each call, so a late reply to an earlier call
    // cannot be taken for this one's.
    QUdpSocket socket;
    socket.bind(QHostAddress::AnyIPv4, 0);
    socket.writeDatagram(datagram, QHostAddress(address), 161);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs) {
        // The second condition catches a datagram that is already queued although the wait
        // reported nothing new.
        if (socket.waitForReadyRead(50) || socket.hasPendingDatagrams())
            return socket.receiveDatagram().data();
    }
    return QByteArray();
}

// With "-r 0" a call sends one request and never repeats it, which datagramsAreRecorded() counts
// on. "-Oqv" prints bare values, one to a line, so the output can be compared directly. A silent
// agent costs the full five seconds and ends in exit code 1.
PeerToolResult snmpget(const QString &address, const QStringList &oids,
                       const QString &community = "public", const QString &version = "1")
{
    // Five seconds: a loaded machine can take longer than one to answer.
    return PeerTool::run(
        "snmpget",
        QStringList{"-v" + version, "-c", community, "-t", "5", "-r", "0", "-Oqv", address} + oids);
}

} // namespace

// Two ways of asking are used side by side: snmpget shows that a foreign client understands the
// agent, and raw datagrams show the exact bytes. Where silence is expected, sendUntilRecorded()
// proves that the agent has read the datagram, which a timed wait cannot.
class TestKvnsimSnmp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void snmpgetReadsTheFiveValues();
    void discoveryReplyHasTheDocumentedLayout();
    void otherRequestsGetErrorsOrSilence_data();
    void otherRequestsGetErrorsOrSilence();
    void garbageDoesNotSilenceTheAgent();
    void onlyVersionOneGetRequests_data();
    void onlyVersionOneGetRequests();
    void systemNameIsLatin1();
    void faults_data();
    void faults();
    void silentWhileRebooting();
    void datagramsAreRecorded();

private:
    // Sends one datagram and waits until the agent has read it (kvnsim records it before
    // it answers); reply receives what the agent sent back, or stays empty.
    void sendUntilRecorded(int device, const QByteArray &datagram, QByteArray *reply);

    SimFleet m_fleet;
};

void TestKvnsimSnmp::initTestCase()
{
    if (!PeerTool::available("snmpget"))
        QFAIL("net-snmp's snmpget is not installed (scripts/install-deps.sh installs it)");
    // The position in this array is the number given to SimFleet::deviceAddress(). The first
    // device takes part in most tests and reboots within two seconds; the second uses the old
    // protocol; the third has a name outside ASCII.
    const QJsonArray devices{
        QJsonObject{{"hostname", "kvn-snmp"},
                    {"type", 243},
                    {"mac", "02:00:00:12:AB:CD"},
                    {"swversion", "16.4.2"},
                    {"rebootSeconds", 2}},
        QJsonObject{
            {"hostname", "old-one"}, {"type", 153}, {"swversion", "11.6.20"}, {"protocol", "old"}},
        QJsonObject{{"hostname", QStringLiteral("B\u00fcro-1")},
                    {"type", 243},
                    {"mac", "02:00:00:00:00:07"},
                    {"swversion", "16.3.1"}},
    };
    QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}), qPrintable(m_fleet.errorString()));
}

void TestKvnsimSnmp::cleanupTestCase()
{
    QVERIFY2(m_fleet.stop(), qPrintable(m_fleet.output()));
}

void TestKvnsimSnmp::init()
{
    // faults() leaves its last fault in place, so it is removed here, before the next row or test
    // begins.
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), QJsonObject()));
}

void TestKvnsimSnmp::snmpgetReadsTheFiveValues()
{
    PeerToolResult result = snmpget(SimFleet::deviceAddress(0), fiveOids);
    QCOMPARE(result.exitCode, 0);
    // snmpget prints the address as hex bytes with a space after each, hence the space before the
    // closing quote.
    QCOMPARE(QString::fromLatin1(result.out).split('\n', Qt::SkipEmptyParts),
             QStringList({"\"kvn-snmp\"", "243", "\"02 00 00 12 AB CD \"", "4", "2"}));
    result = snmpget(SimFleet::deviceAddress(1), fiveOids);
    QCOMPARE(result.exitCode, 0);
    // The second device is configured without an address, so the checks cover just the lines
    // before and after that value.
    QVERIFY(result.out.contains("\"old-one\"\n153\n"));
    QVERIFY(result.out.endsWith("6\n20\n"));
}

void TestKvnsimSnmp::discoveryReplyHasTheDocumentedLayout()
{
    const QByteArray request = discoveryRequest();
    // fromHex() skips characters that are not hex digits without complaint, so the size check
    // would reveal a slip in the literal.
    QCOMPARE(request.size(), 111);
    const QByteArray reply = exchange(SimFleet::deviceAddress(0), request);
    // Both sides are compared as spaced hex, so a mismatch prints readable bytes.
    QCOMPARE(reply.toHex(' '),
             expectedReply("kvn-snmp", 243, QByteArray::fromHex("02000012ABCD"), 4, 2).toHex(' '));
}

void TestKvnsimSnmp::otherRequestsGetErrorsOrSilence_data()
{
    QTest::addColumn<QString>("community");
    QTest::addColumn<QString>("oid");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // An unknown object is answered with an error, exit code 2. A wrong community gets no answer,
    // and snmpget gives up with exit code 1.
    QTest::newRow("unknown object") << "public"
                                    << "1.3.6.1.2.1.1.9.0" << 2 << "noSuchName";
    QTest::newRow("wrong community") << "private"
                                     << "1.3.6.1.2.1.1.5.0" << 1 << "Timeout";
}

void TestKvnsimSnmp::otherRequestsGetErrorsOrSilence()
{
    QFETCH(QString, community);
    QFETCH(QString, oid);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const PeerToolResult result = snmpget(SimFleet::deviceAddress(0), {oid}, community);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(message.toLatin1()) || result.out.contains(message.toLatin1()),
             result.err.constData());
}

void TestKvnsimSnmp::garbageDoesNotSilenceTheAgent()
{
    const QByteArray request = discoveryRequest();
    // The cases are an empty datagram, plain text, a near-maximal datagram of 0xFF, a request cut
    // off at 50 bytes although its header promises 109 more, and a sequence whose four length
    // bytes claim 4294967295.
    const QList<QByteArray> garbage{
        QByteArray(),
        QByteArray("hello"),
        QByteArray(60000, '\xff'),
        request.left(50),
        QByteArray::fromHex("3084ffffffff"),
    };
    for (const QByteArray &datagram : garbage) {
        QByteArray reply;
        sendUntilRecorded(0, datagram, &reply);
        QVERIFY2(reply.isEmpty(), reply.toHex().constData());
    }
    QCOMPARE(snmpget(SimFleet::deviceAddress(0), fiveOids).exitCode, 0);
}

void TestKvnsimSnmp::sendUntilRecorded(int device, const QByteArray &datagram, QByteArray *reply)
{
    const QString address = SimFleet::deviceAddress(device);
    // The count must be taken before sending. Taken later, it could already include the new
    // record, and the wait below would run out.
    const qsizetype before = m_fleet.requests(address).size();
    QUdpSocket socket;
    QVERIFY(socket.bind(QHostAddress::AnyIPv4, 0));
    // An empty datagram is valid too: zero bytes written equals its size, so it passes this check.
    QCOMPARE(socket.writeDatagram(datagram, QHostAddress(address), 161), qint64(datagram.size()));
    QTRY_VERIFY_WITH_TIMEOUT(m_fleet.requests(address).size() > before, 15000);
    // On loopback an answer is in the socket's queue before the record can be read.
    if (socket.hasPendingDatagrams())
        *reply = socket.receiveDatagram().data();
}

// An SNMPv1 agent answers a v1 GetRequest; other versions and other PDUs are dropped.
void TestKvnsimSnmp::onlyVersionOneGetRequests_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("answered");
    const QByteArray request = discoveryRequest();
    // The lambda changes one byte in a copy, so lengths stay right and the changed byte is the
    // sole reason for a refusal.
    auto withByte = [&request](int offset, char value) {
        QByteArray changed = request;
        changed[offset] = value;
        return changed;
    };
    QTest::newRow("v1 GetRequest") << request << true;
    // Version values on the wire are 0 for v1, 1 for v2c and 3 for v3.
    QTest::newRow("v2c GetRequest") << withByte(4, 1) << false;
    QTest::newRow("v3 header") << withByte(4, 3) << false;
    QTest::newRow("v1 GetNextRequest") << withByte(13, char(0xA1)) << false;
    QTest::newRow("v1 GetResponse") << withByte(13, char(0xA2)) << false;
    QTest::newRow("v1 SetRequest") << withByte(13, char(0xA3)) << false;
    QTest::newRow("v1 Trap") << withByte(13, char(0xA4)) << false;
    QTest::newRow("GetBulkRequest") << withByte(13, char(0xA5)) << false;
    // This row changes both bytes, which gives a GetBulkRequest in the version that defines it;
    // the row above has the same PDU under v1.
    QTest::newRow("v2c GetBulkRequest") << withByte(13, char(0xA5)).replace(4, 1, "\x01") << false;
    // The replacement has the same six characters in capitals, so the lengths still fit and the
    // case of the letters decides.
    QTest::newRow("another community") << QByteArray(request).replace("public", "PUBLIC") << false;
}

void TestKvnsimSnmp::onlyVersionOneGetRequests()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, answered);
    QByteArray reply;
    sendUntilRecorded(0, datagram, &reply);
    // A failed check inside sendUntilRecorded() returns from that helper alone. Without this test
    // the function would go on and compare a reply that was never collected.
    if (QTest::currentTestFailed())
        return;
    if (answered) {
        QCOMPARE(
            reply.toHex(' '),
            expectedReply("kvn-snmp", 243, QByteArray::fromHex("02000012ABCD"), 4, 2).toHex(' '));
    } else {
        QVERIFY2(reply.isEmpty(), reply.toHex(' ').constData());
    }
}

// The appliances send the system name as ISO 8859-1 bytes, which discovery decodes so.
void TestKvnsimSnmp::systemNameIsLatin1()
{
    QByteArray reply;
    sendUntilRecorded(2, discoveryRequest(), &reply);
    // The u-umlaut is the single byte FC here. UTF-8 would send C3 BC, and the name would have
    // length 7 and not 6.
    QCOMPARE(reply.toHex(' '),
             expectedReply("B\xfcro-1", 243, QByteArray::fromHex("020000000007"), 3, 1).toHex(' '));
}

void TestKvnsimSnmp::faults_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("silent") << "silent" << 1;
    QTest::newRow("wrong version") << "wrong-version" << 1;
    QTest::newRow("error status") << "error-status" << 2;
    QTest::newRow("long name") << "long-name" << 0;
}

void TestKvnsimSnmp::faults()
{
    QFETCH(QString, mode);
    QFETCH(int, exitCode);
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), {{"snmp", mode}}));
    // The name alone is requested, since that is the value the "long-name" fault changes.
    const PeerToolResult result = snmpget(SimFleet::deviceAddress(0), {fiveOids.first()});
    QCOMPARE(result.exitCode, exitCode);
    const QByteArray reply = exchange(SimFleet::deviceAddress(0), discoveryRequest(), 500);
    if (mode == "silent") {
        QVERIFY(reply.isEmpty());
    } else if (mode == "wrong-version") {
        // Bytes 0 and 1 are the outer header, so the version starts at 2. Its value 1 means v2c,
        // although the request was v1.
        QCOMPARE(reply.mid(2, 3), QByteArray::fromHex("020101"));
    } else if (mode == "error-status") {
        QVERIFY(result.err.contains("genError"));
        // Outer header 2, version 3, community 8 and PDU header 2 make 15; the request id takes 6
        // more. The error status is therefore at 21, and 5 is genError.
        QCOMPARE(reply.mid(15 + 6, 3), QByteArray::fromHex("020105"));
    } else {
        // The name no longer fits a one-byte PDU length: the PDU takes the long form,
        // which snmpget reads, and so does the discovery decoder.
        QVERIFY(result.out.startsWith("\"kvn-snmp-"));
        QCOMPARE(reply.at(0), char(0x30));
        QCOMPARE(reply.at(1), char(0x81));
        // The byte 81 makes the outer header three bytes long, so the PDU tag moves from 13 to 3 +
        // 3 + 8 = 14.
        QCOMPARE(reply.mid(14, 2), QByteArray::fromHex("a281"));
    }
}

void TestKvnsimSnmp::silentWhileRebooting()
{
    QVERIFY(m_fleet.reboot(SimFleet::deviceAddress(0)));
    // The wait of 500 ms has to stay well below the two seconds that the reboot lasts, or the
    // device could answer again.
    QVERIFY(exchange(SimFleet::deviceAddress(0), discoveryRequest(), 500).isEmpty());
    // Each attempt sends a new datagram, because one that arrives during the reboot is not
    // expected to be answered later.
    QTRY_VERIFY_WITH_TIMEOUT(
        !exchange(SimFleet::deviceAddress(0), discoveryRequest(), 300).isEmpty(), 10000);
}

void TestKvnsimSnmp::datagramsAreRecorded()
{
    // Earlier tests have asked this device as well, and their records would spoil the count.
    m_fleet.clearRequests();
    QCOMPARE(snmpget(SimFleet::deviceAddress(1), fiveOids).exitCode, 0);
    const QJsonArray records = m_fleet.requests(SimFleet::deviceAddress(1));
    // Five objects travel in one request, so there is one record and its uri lists all five.
    QCOMPARE(records.size(), 1);
    const QJsonObject record = records.first().toObject();
    QCOMPARE(record.value("protocol").toString(), QString("snmp"));
    QCOMPARE(record.value("uri").toString(), "v1 GetRequest " + fiveOids.join(' '));
}

QTEST_GUILESS_MAIN(TestKvnsimSnmp)
#include "tst_kvnsim_snmp.moc"
