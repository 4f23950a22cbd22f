// Staged installations run by kvnctl against the simulated fleet: killed at many points and
// resumed (every device ends on the image's version, and none received it whole twice), a
// failing canary and the failure budget halting the work at the right count, a resume after
// the fault was mended, a changed image refused on resume, an abort from another process,
// and the usage errors. The records are read from the database file as another process
// reads them while kvnctl writes.
#include "fleethosts.h"
#include "kvnctlrun.h"
#include "simfleet.h"
#include "testimage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <unistd.h>

namespace {

// The fleet below, in address order.
constexpr int slowCount = 30; // 0..29: slow links, slow answers
enum Device {
    FailsOnce = slowCount, // its next installation fails, then they succeed
    Healthy1,
    Failing1, // its uploads are answered with status 500
    Failing2,
    Failing3,
    Healthy2,
    Healthy3,
    KeepsVersion, // takes the image and goes on reporting 16.1.5
    Old,          // the old protocol: no summary, so no version to check
    DeviceCount
};

const QString oldVersion = QStringLiteral("16.1.5");
const QString newVersion = QStringLiteral("16.4.3");

QString kvnctlPath()
{
    return QStringLiteral(KVN_BINARY_DIR "/tools/kvnctl/kvnctl");
}

using Run = KvnctlRun;

// The states of one installation's devices as the records hold them, by position.
using States = QStringList;

} // namespace

class TestKvnctlRollout : public QObject
{
    Q_OBJECT

private:
    SimFleet m_fleet;
    QTemporaryDir m_work;
    QString m_image;
    QString m_database;

    void startKvnctl(QProcess &process, const QStringList &arguments) const
    {
        process.setWorkingDirectory(m_work.path());
        // No controlling terminal: nothing can be asked.
        process.setChildProcessModifier([] { ::setsid(); });
        process.setStandardInputFile(QProcess::nullDevice());
        QStringList all = arguments;
        all.insert(1, m_database);
        all.insert(1, QStringLiteral("--database"));
        all.insert(1, QStringLiteral("--json"));
        process.start(kvnctlPath(), all);
    }
    Run kvnctl(const QStringList &arguments)
    {
        QProcess process;
        startKvnctl(process, arguments);
        return KvnctlRun::collect(process, 240000);
    }

    // The newest installation's id and its devices' states, read as another process reads
    // the file while kvnctl writes it.
    qint64 newestId()
    {
        QSqlDatabase db = records();
        if (!db.isValid())
            return 0;
        QSqlQuery query(db);
        if (!query.exec("SELECT max(id) FROM rollouts") || !query.next())
            return 0;
        return query.value(0).toLongLong();
    }
    States states(qint64 id)
    {
        QSqlDatabase db = records();
        if (!db.isValid())
            return {};
        QSqlQuery query(db);
        query.prepare("SELECT state FROM rollout_devices WHERE rollout = ? ORDER BY position");
        query.addBindValue(id);
        States result;
        if (query.exec()) {
            while (query.next())
                result << query.value(0).toString();
        }
        return result;
    }
    QSqlDatabase records()
    {
        const QString name = QStringLiteral("reader");
        if (!QFile::exists(m_database + "/kvndb"))
            return QSqlDatabase();
        if (!QSqlDatabase::contains(name)) {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(m_database + "/kvndb");
            db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY");
        }
        QSqlDatabase db = QSqlDatabase::database(name);
        return db;
    }

    // Uploads kvnsim received whole, and all it received, per device address.
    QHash<QString, int> uploads(bool completeOnly)
    {
        QHash<QString, int> count;
        for (const QJsonValue &request : m_fleet.requests()) {
            if (request["uri"].toString() == "/binary/bin/upload" &&
                (!completeOnly || request["complete"].toBool()))
                ++count[request["device"].toString()];
        }
        return count;
    }
    QString versionOf(int device)
    {
        return m_fleet.device(host(device))["swversion"].toString();
    }
    void resetDevices(const QList<int> &devices)
    {
        for (int device : devices)
            QVERIFY(m_fleet.setDeviceState(host(device), {{"swversion", oldVersion}}));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(kvnctlPath()));
        QJsonArray devices;
        const auto device = [](const QJsonObject &faults = {}) {
            return QJsonObject{{"swversion", oldVersion}, {"fwversion", "16.0.3"},
                               {"password", ""}, {"faults", faults}};
        };
        // A second per upload and a quarter of one per answer: long enough that every step of
        // the work can be caught while it lasts, and an image larger than what the kernel's
        // socket buffers take, so that a kill cuts an upload in the middle.
        for (int i = 0; i < slowCount; ++i)
            devices << device({{"uploadBytesPerSecond", 8 << 20}, {"latencyMs", 250}});
        devices << device({{"installFailures", 1}}) << device()
                << device({{"status", 500}, {"match", "/binary/bin/upload"}})
                << device({{"status", 500}, {"match", "/binary/bin/upload"}})
                << device({{"status", 500}, {"match", "/binary/bin/upload"}}) << device()
                << device() << device({{"keepsVersion", true}});
        QJsonObject old = device();
        old.insert("protocol", "old");
        old.insert("swversion", "11.6.20");
        devices << old;
        QCOMPARE(devices.size(), int(DeviceCount));
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}),
                 qPrintable(m_fleet.errorString()));
        m_image = m_work.filePath("kvnsw-16.4.3.bin");
        writeImage(m_image, "sw", 16, 4, 3, 8 << 20);
    }

    void init()
    {
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        m_database = m_work.filePath(QStringLiteral("db-%1").arg(QTest::currentTestFunction()));
        m_fleet.clearRequests();
    }

    // The work survives SIGKILL at any step: while a canary is sent its image, while it is
    // awaited, between stages, while a batch is sent or awaited. In the end every device
    // reports the image's version, and each received it whole exactly once.
    void killedAtTenPointsAndResumed()
    {
        QList<int> all;
        for (int i = 0; i < slowCount; ++i)
            all << i;
        resetDevices(all);
        // Stages: the canary (0), then 1-5, 6-10, 11-15, 16-20, 21-25, 26-29.
        struct Point
        {
            const char *name;
            std::function<bool(const States &)> reached;
        };
        const auto is = [](int position, const char *state) {
            return [position, state](const States &s) {
                return s.size() > position && s[position] == QLatin1String(state);
            };
        };
        const auto between = [](int last, int next) {
            return [last, next](const States &s) {
                return s.size() > next && s[last] == "installed" && s[next] == "pending";
            };
        };
        const QList<Point> points{
            {"canary sending", is(0, "sending")},
            {"canary awaited", is(0, "waiting")},
            {"after the canaries", between(0, 1)},
            {"first batch sending", is(3, "sending")},
            {"first batch awaited", is(2, "waiting")},
            {"after the first batch", between(5, 6)},
            {"second batch sending", is(8, "sending")},
            {"third batch awaited", is(12, "waiting")},
            {"fifth batch sending", is(22, "sending")},
            {"last batch awaited", is(27, "waiting")},
        };
        QStringList seen;
        qint64 id = 0;
        for (const Point &point : points) {
            // A run may halt before the point (a device whose image's end never left fails
            // its check): the next resume goes on.
            bool reached = false;
            for (int run = 0; run < 4 && !reached; ++run) {
                QProcess process;
                startKvnctl(process, id == 0 ? QStringList{"rollout", "start", "--pause", "1",
                                                           "--check-time", "3", m_image} +
                                                   hosts(all)
                                             : QStringList{"rollout", "resume",
                                                           QString::number(id)});
                QVERIFY(process.waitForStarted());
                QElapsedTimer clock;
                clock.start();
                while (!reached && process.state() == QProcess::Running &&
                       clock.elapsed() < 120000) {
                    process.waitForFinished(5);
                    if (id == 0)
                        id = newestId();
                    reached = id != 0 && point.reached(states(id));
                }
                if (reached) {
                    process.kill(); // SIGKILL
                    process.waitForFinished();
                    seen << QString("%1: %2").arg(point.name, states(id).join(' '));
                } else {
                    process.waitForFinished();
                    seen << QString("halted before %1: %2")
                                .arg(point.name, QString::fromUtf8(process.readAllStandardError()));
                }
            }
            QVERIFY2(reached, qPrintable(seen.join("; ")));
        }
        Run last;
        for (int attempt = 0; attempt < 3 && last.exitCode != 0; ++attempt)
            last = kvnctl({"rollout", "resume", QString::number(id)});
        QStringList failures;
        for (const QJsonObject &line : last.lines) {
            if (!line["ok"].toBool())
                failures << line["host"].toString() + ": " + line["error"].toString();
        }
        QVERIFY2(last.exitCode == 0 && failures.isEmpty(),
                 qPrintable(last.err + failures.join("; ") + "; kills: " + seen.join("; ")));
        QCOMPARE(states(id), States(slowCount, "installed"));
        const QHash<QString, int> whole = uploads(true);
        for (int device : all) {
            QCOMPARE(versionOf(device), newVersion);
            QVERIFY2(whole.value(host(device)) == 1,
                     qPrintable(QString("%1 received the image whole %2 times; kills: %3")
                                    .arg(host(device))
                                    .arg(whole.value(host(device)))
                                    .arg(seen.join("; "))));
        }
        // Some uploads were cut by the kills: the points were hit where they were meant.
        QVERIFY(uploads(false).size() == slowCount);
        int cut = 0;
        for (const QJsonValue &request : m_fleet.requests())
            cut += request["uri"] == "/binary/bin/upload" && !request["complete"].toBool();
        QVERIFY2(cut >= 4, qPrintable(seen.join("; ")));
        qInfo("%s", qPrintable(seen.join("\n")));
    }
    // A canary that fails halts the work before the first batch; once the fault is gone, a
    // resume goes on where it stopped. Each step is in the device history.
    void failingCanaryHaltsAndResumeGoesOn()
    {
        const QList<int> chosen{FailsOnce, Healthy1, Healthy2, Healthy3};
        resetDevices(chosen);
        QVERIFY(m_fleet.setFaults(host(FailsOnce), {{"installFailures", 1}}));
        Run run = kvnctl(QStringList{"rollout", "start", "--check-time", "10", m_image} +
                         hosts(chosen));
        QCOMPARE(run.exitCode, 1);
        const qint64 id = newestId();
        QCOMPARE(states(id), (States{"failed", "pending", "pending", "pending"}));
        QVERIFY2(run.err.contains("The canary " + host(FailsOnce).toLatin1() + " failed"),
                 run.err.constData());
        QCOMPARE(uploads(false).keys(), QList<QString>{host(FailsOnce)});

        // The device refused that image: it took none, so the resume sends it again.
        run = kvnctl({"rollout", "resume", QString::number(id)});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(states(id), States(4, "installed"));
        const QHash<QString, int> whole = uploads(true);
        QCOMPARE(whole.value(host(FailsOnce)), 2);
        for (int device : {Healthy1, Healthy2, Healthy3}) {
            QCOMPARE(whole.value(host(device)), 1);
            QCOMPARE(versionOf(device), newVersion);
        }

        run = kvnctl({"history", host(FailsOnce)});
        QCOMPARE(run.exitCode, 0);
        QStringList outcomes;
        for (const QJsonObject &line : run.lines) {
            QCOMPARE(line["action"].toString(), QString("rollout"));
            QCOMPARE(line["rollout"].toInteger(), id);
            outcomes << line["outcome"].toString();
        }
        QCOMPARE(outcomes, (QStringList{"failed", "ok"}));
    }

    // The budget counts the devices after the canaries: the work halts at the first failure
    // beyond it, and the devices after that are sent nothing.
    void budgetHaltsAtTheRightCount_data()
    {
        QTest::addColumn<QString>("budget");
        QTest::addColumn<States>("expected");
        QTest::addColumn<int>("exitCode");
        // Canary Healthy1, then Failing1..3, Healthy2, Healthy3, one at a time.
        QTest::newRow("count 1") << "1"
                                 << States{"installed", "failed", "failed", "pending", "pending",
                                           "pending"}
                                 << 1;
        QTest::newRow("50 % of 5") << "50%"
                                   << States{"installed", "failed", "failed", "failed",
                                             "pending", "pending"}
                                   << 1;
        QTest::newRow("count 3, not exceeded")
            << "3" << States{"installed", "failed", "failed", "failed", "installed", "installed"}
            << 1;
    }
    void budgetHaltsAtTheRightCount()
    {
        QFETCH(QString, budget);
        QFETCH(States, expected);
        QFETCH(int, exitCode);
        const QList<int> chosen{Healthy1, Failing1, Failing2, Failing3, Healthy2, Healthy3};
        resetDevices(chosen);
        const Run run = kvnctl(QStringList{"rollout", "start", "--parallel", "1", "--max-failures",
                                           budget, "--check-time", "10", m_image} +
                               hosts(chosen));
        QCOMPARE(run.exitCode, exitCode);
        const States got = states(newestId());
        QCOMPARE(got, expected);
        const QHash<QString, int> sent = uploads(false);
        for (int i = 0; i < chosen.size(); ++i) {
            if (expected[i] == "pending")
                QVERIFY2(!sent.contains(host(chosen[i])), qPrintable(host(chosen[i])));
        }
        QVERIFY2(run.err.contains(expected.contains("pending") ? "halted" : "finished"),
                 run.err.constData());
    }

    // The image is checked against the digest taken at the start before anything is sent.
    void changedImageRefusesTheResume()
    {
        const QString image = m_work.filePath("changing.bin");
        QFile::remove(image);
        QVERIFY(QFile::copy(m_image, image));
        resetDevices({FailsOnce, Healthy1});
        QVERIFY(m_fleet.setFaults(host(FailsOnce), {{"installFailures", 1}}));
        Run run = kvnctl({"rollout", "start", "--check-time", "10", image, host(FailsOnce),
                          host(Healthy1)});
        QCOMPARE(run.exitCode, 1);
        const qint64 id = newestId();
        QFile file(image);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(4096));
        QVERIFY(file.write("changed") == 7);
        file.close();
        m_fleet.clearRequests();
        run = kvnctl({"rollout", "resume", QString::number(id)});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("has changed since the staged installation"),
                 run.err.constData());
        QVERIFY(uploads(false).isEmpty());
        QCOMPARE(states(id), (States{"failed", "pending"}));
        // Put back as it was, the image is taken again.
        QVERIFY(QFile::remove(image));
        QVERIFY(QFile::copy(m_image, image));
        run = kvnctl({"rollout", "resume", QString::number(id)});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(states(id), (States{"installed", "installed"}));
    }

    // kvnctl rollout abort stops the process that runs the work; what was not sent stays
    // unsent, and the installation cannot be resumed.
    void abortFromAnotherProcess()
    {
        const QList<int> chosen{Healthy1, Healthy2, Healthy3};
        resetDevices(chosen);
        QProcess running;
        startKvnctl(running, QStringList{"rollout", "start", "--pause", "600", m_image} +
                                 hosts(chosen));
        QVERIFY(running.waitForStarted());
        qint64 id = 0;
        QTRY_VERIFY_WITH_TIMEOUT((id = newestId()) != 0 && states(id).value(0) == "installed",
                                 30000);
        const Run listed = kvnctl({"rollout", "list"});
        QCOMPARE(listed.lines.first()["active"].toBool(), true);
        const Run abort = kvnctl({"rollout", "abort", QString::number(id)});
        QVERIFY2(abort.exitCode == 0, abort.err.constData());
        QVERIFY(running.waitForFinished(30000));
        QCOMPARE(running.exitCode(), 1);
        QCOMPARE(states(id), (States{"installed", "pending", "pending"}));
        QCOMPARE(uploads(false).keys(), QList<QString>{host(Healthy1)});
        const Run again = kvnctl({"rollout", "resume", QString::number(id)});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains("nothing to resume"), again.err.constData());
        const Run list = kvnctl({"rollout", "list"});
        QCOMPARE(list.exitCode, 0);
        QCOMPARE(list.lines.first()["state"].toString(), QString("aborted"));
        QCOMPARE(list.lines.first()["active"].toBool(), false);
    }

    // A device that takes the image and goes on reporting its old version fails the check;
    // a resume does not send it the image again unless asked to.
    void deviceThatKeepsItsVersion()
    {
        resetDevices({KeepsVersion});
        Run run = kvnctl({"rollout", "start", "--check-time", "4", m_image, host(KeepsVersion)});
        QCOMPARE(run.exitCode, 1);
        const qint64 id = newestId();
        QCOMPARE(states(id), States{"failed"});
        QCOMPARE(run.of(host(KeepsVersion))["uploads"].toInt(), 1);
        QVERIFY2(run.of(host(KeepsVersion))["error"].toString().contains("still reports 16.1.5"),
                 run.err.constData());

        run = kvnctl({"rollout", "resume", QString::number(id)});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(uploads(true).value(host(KeepsVersion)), 1);

        run = kvnctl({"rollout", "resume", "--retry-failed", QString::number(id)});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(uploads(true).value(host(KeepsVersion)), 2);
        QCOMPARE(run.of(host(KeepsVersion))["uploads"].toInt(), 2);
    }

    // A device of the old protocol reports no version: it is left out, and sent nothing.
    void oldProtocolDeviceIsLeftOut()
    {
        const Run run = kvnctl({"rollout", "start", "--canary", "0", m_image, host(Old)});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(states(newestId()), States{"failed"});
        QVERIFY2(run.of(host(Old))["error"].toString().contains("old protocol"),
                 run.err.constData());
        QVERIFY(uploads(false).isEmpty());
        QVERIFY(m_fleet.requests(host(Old)).size() == 1); // the summary, answered 404
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        const QString image = QStringLiteral("IMAGE");
        const QString device = QStringLiteral("127.0.0.1");
        QTest::newRow("no action") << QStringList{"rollout"};
        QTest::newRow("unknown action") << QStringList{"rollout", "bogus"};
        QTest::newRow("start without image") << QStringList{"rollout", "start"};
        QTest::newRow("confirm without terminal")
            << QStringList{"rollout", "start", "--confirm", image, device};
        QTest::newRow("pause and confirm")
            << QStringList{"rollout", "start", "--pause", "3", "--confirm", image, device};
        QTest::newRow("budget over 100 %")
            << QStringList{"rollout", "start", "--max-failures", "120%", image, device};
        QTest::newRow("batch of none")
            << QStringList{"rollout", "start", "--batch", "0", image, device};
        QTest::newRow("resume without id") << QStringList{"rollout", "resume"};
        QTest::newRow("resume of a word") << QStringList{"rollout", "resume", "latest"};
        QTest::newRow("plan options on status")
            << QStringList{"rollout", "status", "--canary", "2"};
        QTest::newRow("retry on start")
            << QStringList{"rollout", "start", "--retry-failed", image, device};
        QTest::newRow("list with arguments") << QStringList{"rollout", "list", "1"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const Run run = kvnctl(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.lines.isEmpty());
        QCOMPARE(newestId(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestKvnctlRollout)
#include "tst_kvnctlrollout.moc"
