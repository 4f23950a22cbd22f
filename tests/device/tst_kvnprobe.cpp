// kvnprobe, the command-line check of a device, against a simulated device.
#include "peertool.h"
#include "simfleet.h"

#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// Runs the built program as a separate process and judges it by exit code, standard output and
// standard error. The simulated devices are shared by all tests, so a test that sets faults on one
// has to remove them again.
class TestKvnProbe : public QObject
{
    Q_OBJECT
private:
    SimFleet m_fleet;
    // KVN_BINARY_DIR is a string literal supplied by the build and joined to the path at compile
    // time. The program must have been built before this test runs.
    const QString m_probe = QStringLiteral(KVN_BINARY_DIR "/tools/kvnprobe/kvnprobe");

private slots:
    void initTestCase()
    {
        // The tests address devices by index, 0 to 3, and rely on the different kinds the fleet
        // generates, so a smaller number would break them.
        QVERIFY2(m_fleet.start(4), qPrintable(m_fleet.errorString()));
    }

    void printsTheFullSettings()
    {
        const QString host = SimFleet::deviceAddress(0);
        const PeerToolResult result = PeerTool::run(m_probe, {host, "/binary/details"});
        // Checked first, since the exit code means nothing for a process that did not finish.
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        const QString out = QString::fromUtf8(result.out);
        // The name is generated, so the expected value is asked of the fleet.
        const QString name = m_fleet.device(host).value("hostname").toString();
        // The indentation before and the line break after make this match a whole output line, not
        // just a part of a longer value.
        QVERIFY2(out.contains("  hostname = " + name + "\n"), qPrintable(out));
        QVERIFY(out.contains("  ipaddr = " + host + "\n"));
        QVERIFY(out.contains("\nqueue: "));
        QVERIFY(out.contains("\ndriver: "));
        QVERIFY(out.contains("error code: 0\nerror text: No error\n"));
    }

    void reportsErrors_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("status");
        // The fourth generated device speaks the old protocol: 404 to every "/binary/" path.
        QTest::newRow("404") << 3 << QJsonObject() << QByteArray("KVN Manager not supported")
                             << 404;
        // The third device is otherwise sound and is made to answer with status 500 by a fault.
        QTest::newRow("500") << 2 << QJsonObject{{"status", 500}}
                             << QByteArray("HTTP response: 500") << 500;
    }

    // Both failures give exit code 1 and error code 104. The texts differ: for a 404 the output
    // explains that the device is not supported, while the log line on standard error still names
    // the HTTP status.
    void reportsErrors()
    {
        QFETCH(int, device);
        QFETCH(QJsonObject, faults);
        QFETCH(QByteArray, text);
        QFETCH(int, status);
        const QString host = SimFleet::deviceAddress(device);
        QVERIFY(m_fleet.setFaults(host, faults));
        const PeerToolResult result = PeerTool::run(m_probe, {host, "/binary/info"});
        // Removed before the checks, because a failed QCOMPARE leaves the function at once and
        // would leave the fault in place for later tests.
        QVERIFY(m_fleet.setFaults(host, QJsonObject()));
        QCOMPARE(result.exitCode, 1);
        QVERIFY(result.out.contains("error code: 104\nerror text: " + text + "\n"));
        // The event log's line and nothing else: no complaint from Qt about the reply.
        QCOMPARE(result.err, "[warning] " + host.toLatin1() +
                                 ": HTTP response: " + QByteArray::number(status) + "\n");
    }

    // The same request is sent twice, without and then with the password, to show that the refusal
    // comes from the missing password and that the password stays out of the output.
    void passwordFromStandardInput()
    {
        // The second generated device is protected with "secret"; here also its queue list.
        const QString host = SimFleet::deviceAddress(1);
        QVERIFY(m_fleet.setFaults(host, {{"protectDataPaths", true}}));
        // The guard runs on every way out of the function, including a failed check, so the extra
        // protection does not reach other tests.
        const auto restore = qScopeGuard([&] { m_fleet.setFaults(host, QJsonObject()); });
        const QStringList queueList{host, "/binary/printers", "--post", "<xml></xml>"};
        const PeerToolResult refused = PeerTool::run(m_probe, queueList);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.out.contains("error code: 8\n"), refused.out.constData());
        // With "-" the password is read from standard input, here one line, and so does not appear
        // among the arguments. --debug is given so that the two checks below cover the debug lines
        // as well.
        const PeerToolResult allowed = PeerTool::run(
            m_probe, queueList + QStringList{"--password", "-", "--debug"}, 30000, "secret\n");
        QCOMPARE(allowed.exitCode, 0);
        QVERIFY(!allowed.err.contains("secret"));
        QVERIFY(!allowed.out.contains("secret"));
    }

    void downloads()
    {
        // The folder and the downloaded file are removed when the function ends.
        QTemporaryDir dir;
        const QString host = SimFleet::deviceAddress(0);
        const QString target = dir.filePath("index.html");
        const PeerToolResult result =
            PeerTool::run(m_probe, {host, "/index.html", "--download", target});
        QCOMPARE(result.exitCode, 0);
        // Rules out an empty file, for which the size comparison below would hold as well, with
        // "bytes: 0" on both sides.
        QVERIFY(QFileInfo(target).size() > 0);
        QVERIFY(result.out.contains("bytes: " + QByteArray::number(QFileInfo(target).size())));
    }
};

QTEST_GUILESS_MAIN(TestKvnProbe)
#include "tst_kvnprobe.moc"
