// The engine against an SNMP agent that nobody here wrote: Debian's net-snmp snmpd,
// started on loopback addresses of this test's block with fixed values of the types the
// appliances use. Whatever snmpd encodes on its own must decode as the appliances do.
#include "../foundation/stderrcapture.h"
#include "base/debuglog.h"
#include "discovery/device.h"
#include "discovery/server.h"
#include "searchrecorder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

QString block()
{
    const QByteArray value = qgetenv("KVN_TEST_BLOCK");
    return value.isEmpty() ? QStringLiteral("127.0.72") : QString::fromLatin1(value);
}

QString address(int last)
{
    return block() + "." + QString::number(last);
}

// "snmpd-name-" padded with digits to exactly `length` bytes.
QString nameOfLength(int length)
{
    // Each added digit is the length so far modulo 10. The prefix has 11 characters, so length 13
    // gives snmpd-name-12, and a cut or shifted name is easy to spot. A length below 11 returns
    // the prefix unshortened.
    QString name = QStringLiteral("snmpd-name-");
    while (name.size() < length)
        name += QString::number(name.size() % 10);
    return name;
}

struct AgentValues
{
    QString address;
    QString name;
    int type;
    QString hardwareAddress; // hex
    int minor;
    int patch;
};

// One snmpd in the foreground, configured from scratch (-C: no system configuration),
// logging to its standard output, which also says when it is ready.
class Snmpd
{
public:
    // Returns true once the agent has printed its version line. On failure it returns false with
    // the reason in *error, so error must not be null.
    bool start(const AgentValues &values, QString *error)
    {
        // With explicit paths only these directories are searched, not PATH, which often lacks the
        // sbin directories for ordinary users.
        const QString program = QStandardPaths::findExecutable(
            QStringLiteral("snmpd"), {"/usr/sbin", "/usr/local/sbin", "/sbin", "/usr/bin"});
        if (program.isEmpty()) {
            *error = QStringLiteral("snmpd is not installed (scripts/install-deps.sh)");
            return false;
        }
        const QString config = m_dir.filePath(QStringLiteral("snmpd.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            *error = file.errorString();
            return false;
        }
        // The appliances' private subtree is 1.3.6.1.4.1.7734.
        file.write(QStringLiteral("agentaddress udp:%1:161\n"
                                  "rocommunity public 127.0.0.0/8\n"
                                  "override .1.3.6.1.2.1.1.5.0 octet_str \"%2\"\n"
                                  "override .1.3.6.1.4.1.7734.2.1.4.0 integer %3\n"
                                  "override .1.3.6.1.4.1.7734.2.1.3.0 octet_str 0x%4\n"
                                  "override .1.3.6.1.4.1.7734.2.1.12.0 integer %5\n"
                                  "override .1.3.6.1.4.1.7734.2.1.13.0 integer %6\n")
                       .arg(values.address, values.name)
                       .arg(values.type)
                       .arg(values.hardwareAddress)
                       .arg(values.minor)
                       .arg(values.patch)
                       .toLatin1());
        // Closing flushes the text to disk before snmpd is started to read it.
        file.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Keeps the agent's persistent state in the temporary directory, so runs share nothing
        // with each other or with an installed agent.
        environment.insert(QStringLiteral("SNMP_PERSISTENT_DIR"), m_dir.filePath("persist"));
        environment.insert(QStringLiteral("MIBS"), QString());
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // With -f the started process is the agent itself. If it went into the background,
        // QProcess would see its child exit and the destructor could no longer stop the agent.
        m_process.start(program, {"-f", "-Lo", "-C", "-c", config});
        if (!m_process.waitForStarted(5000)) {
            *error = m_process.errorString();
            return false;
        }
        QByteArray output;
        QDeadlineTimer deadline(10000);
        // The output is accumulated because the version line may arrive split over several reads.
        // It also goes into the error text if the agent exits early or ten seconds pass.
        while (!output.contains("NET-SNMP version")) {
            if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
                *error = QStringLiteral("snmpd on %1 did not start: %2")
                             .arg(values.address, QString::fromLocal8Bit(output));
                return false;
            }
            // Waits in short slices so that the deadline and the process state are checked again
            // even when nothing is printed.
            m_process.waitForReadyRead(100);
            output += m_process.readAll();
        }
        return true;
    }

    // Whether the agent answers the discovery request within several seconds, so that a
    // slow first answer on a loaded machine does not fall outside the search.
    static bool answers(const QString &address)
    {
        QUdpSocket socket;
        if (!socket.bind(QHostAddress::AnyIPv4, 0))
            return false;
        // Any datagram that arrives counts as an answer; its content is left to the search to
        // judge.
        socket.writeDatagram(Device::request(), QHostAddress(address), 161);
        return socket.waitForReadyRead(10000);
    }

    ~Snmpd()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Asks the agent to end, and kills it if it has not done so within five seconds. The last
        // wait lets QProcess notice the end before it is destroyed.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

private:
    // Declared before the process so that it is destroyed after it: the directory must exist for
    // as long as the agent may use it.
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace

class TestSnmpd : public QObject
{
    Q_OBJECT
private slots:
    void engineFindsAndDecodesNetSnmp()
    {
        // snmpd picks the shortest INTEGER encoding. Types 241 and 243 need two bytes, as the
        // decoder demands, but 100 fits in one, so that agent answers and is still refused. A
        // minor of -1 is the single byte FF.
        const QList<AgentValues> agents = {
            {address(9), "snmpd-peer", 241, "02000012ABCD", 7, 3},
            {address(10), "snmpd-type-100", 100, "020000ABCDEF", 1, 1},
            {address(11), "snmpd-minor-minus-1", 243, "0200000A0B0C", -1, 0},
            // From 22 bytes the PDU's length takes the long form; from 128 the name's too.
            {address(12), nameOfLength(22), 243, "020000000001", 1, 1},
            {address(13), nameOfLength(40), 243, "020000000002", 2, 2},
            {address(14), nameOfLength(200), 243, "020000000003", 3, 3},
        };
        // Held by pointer because QProcess can be neither copied nor moved. The vector also stops
        // all agents when a failed check leaves the test early.
        std::vector<std::unique_ptr<Snmpd>> running;
        for (const AgentValues &values : agents) {
            running.push_back(std::make_unique<Snmpd>());
            QString error;
            QVERIFY2(running.back()->start(values, &error), qPrintable(error));
        }
        for (const AgentValues &values : agents)
            QVERIFY2(Snmpd::answers(values.address), qPrintable(values.address));

        setDebugLevel(1);
        // Capturing starts after the readiness checks, so the log holds only what the search
        // writes.
        StderrCapture capture;
        Server server;
        SearchRecorder recorder(&server);
        // Eight addresses for six agents: the first and the last have none and must be scanned
        // without being found.
        QVERIFY(server.addRange(QHostAddress(address(8)), QHostAddress(address(15))));
        server.startSearch();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.doneCount, 1, 20000);
        const QString log = QString::fromLatin1(capture.text());
        setDebugLevel(0);

        QCOMPARE(recorder.scanned.size(), 8);
        QCOMPARE(recorder.foundAddresses(),
                 (QStringList{address(9), address(11), address(12), address(13), address(14)}));
        const Device &peer = recorder.found.at(0);
        QCOMPARE(peer.hostName, QStringLiteral("snmpd-peer"));
        QCOMPARE(peer.typeCode, QStringLiteral("241"));
        QCOMPARE(peer.defaultName, QStringLiteral("KVN12ABCD"));
        QCOMPARE(peer.swVersion, QStringLiteral("15.7.3"));
        const Device &minus = recorder.found.at(1);
        QCOMPARE(minus.hostName, QStringLiteral("snmpd-minor-minus-1"));
        QCOMPARE(minus.defaultName, QStringLiteral("KVN0A0B0C"));
        QCOMPARE(minus.swVersion, QStringLiteral("16.-1.0"));
        // The refused agent at index 1 is absent from the found devices, so found entry i belongs
        // to agent i + 1: entry 2 is agent 3, the 22-byte name.
        for (int i = 2; i < 5; ++i) {
            const Device &named = recorder.found.at(i);
            const AgentValues &values = agents.at(i + 1);
            QCOMPARE(named.hostName, values.name);
            QCOMPARE(named.typeCode, QStringLiteral("243"));
            // The last three address bytes are 00 00 and a number from 01 to 03, so 020000000001
            // gives KVN000001.
            QCOMPARE(named.defaultName, "KVN0000" + values.hardwareAddress.right(2));
            // These agents have equal minor and patch, and arg() fills both %1 places: 2 gives
            // 16.2.2.
            QCOMPARE(named.swVersion, QStringLiteral("16.%1.%1").arg(values.minor));
        }

        // Every agent answered; the type-100 agent's one-byte type was refused.
        for (int last = 9; last <= 14; ++last)
            QVERIFY2(log.contains(QStringLiteral(" bytes from %1:161\n").arg(address(last))),
                     qPrintable(log));
        // The refusal must come from the length check; the next line rules out that any value was
        // read with a wrong tag.
        QVERIFY2(log.contains("Invalid SNMP length 1 (expected 2)\n"), qPrintable(log));
        QVERIFY2(!log.contains("Invalid SNMP tag"), qPrintable(log));
        // All of them got as far as the error status, without an error.
        QCOMPARE(log.count(QStringLiteral("SNMP error :      No\n")), 6);
        QVERIFY(!log.contains(QStringLiteral("SNMP error :      Yes")));
    }
};

QTEST_GUILESS_MAIN(TestSnmpd)
#include "tst_snmpd.moc"
