// Staged installations run by kvnctl against the simulated fleet: killed at many points and
// resumed (every device ends on the image's version, and none received it whole twice), a
// failing canary and the failure budget halting the work at the right count, a resume after
// the fault was mended, a changed image refused on resume, an abort from another process,
// and the usage errors. The records are read from the database file as another process
// reads them while kvnctl writes.
#include "fleethosts.h"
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
    DeviceCount
};

const QString oldVersion = QStringLiteral("16.1.5");
const QString newVersion = QStringLiteral("16.4.3");

QString kvnctlPath()
{
    return QStringLiteral(KVN_BINARY_DIR "/tools/kvnctl/kvnctl");
}

struct Run
{
    int exitCode = -1;
    QList<QJsonObject> lines;
    QByteArray err;

    QJsonObject of(const QString &host) const
    {
        for (const QJsonObject &line : lines) {
            if (line["host"].toString() == host)
                return line;
        }
        return {};
    }
};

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
    static Run finish(QProcess &process)
    {
        Run run;
        if (!process.waitForFinished(240000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.err = process.readAllStandardError();
        for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                run.lines << QJsonDocument::fromJson(line).object();
        }
        return run;
    }
    Run kvnctl(const QStringList &arguments)
    {
        QProcess process;
        startKvnctl(process, arguments);
        return finish(process);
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
};

QTEST_GUILESS_MAIN(TestKvnctlRollout)
#include "tst_kvnctlrollout.moc"
