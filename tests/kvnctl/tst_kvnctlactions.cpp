// kvnctl's device actions run as a program against the simulated fleet: installation (the
// body each device receives, the protocol per device, devices left out and why, the final
// version checks side by side, a retried upload, a dry run that sends nothing but
// summaries, a failed summary that sends nothing, old-protocol answers that report a
// failure), backup images (list, create, a whole download that stays in its directory,
// delete, what a partial delete did), queues and drivers copied into a database, listed and
// installed from it, the update server's offer and a server setting that cannot be used,
// local problems found before anything is sent, and temporary files gone after a signal.
// Results are read from the JSON lines field by field, and exit codes checked.
#include "../queues/queuetest.h"
#include "fleethosts.h"
#include "kvnctlrun.h"
#include "queues/database.h"
#include "records/devicehistory.h"
#include "records/recordsdatabase.h"
#include "simjson.h"
#include "testimage.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace QueueTest;

namespace {

// The devices of the fleet below, in address order.
enum Device {
    Plain,      // 16.1.5, no password
    Session,    // 16.4.2, session login
    Basic,      // 16.1.5, Basic authentication
    Failing,    // its upload is answered with status 500
    Old,        // the old protocol
    Unsuitable, // 15.1.9: a major 16 image does not suit it
    Down,       // refuses connections
    Cutting,    // drops the first upload after a few bytes
    Stuck,      // reports 16.1.5 whatever it installs
    Hanging,    // never answers an upload
    Source,     // queues and drivers worth copying
    Target,     // receives them; session login
    DeviceCount
};

const QString password = QStringLiteral("secret");

QString kvnctlPath()
{
    return QStringLiteral(KVN_BINARY_DIR "/tools/kvnctl/kvnctl");
}

QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The stored form of a time just past: what is written after it sorts after it.
QString pastNow()
{
    QTest::qWait(2);
    const QString now = HistoryEntry::timeText(QDateTime::currentDateTimeUtc());
    QTest::qWait(2);
    return now;
}

QStringList strings(const QJsonArray &array)
{
    QStringList result;
    for (const QJsonValue &value : array)
        result << value.toString();
    return result;
}

using Run = KvnctlRun;

} // namespace

class TestKvnctlActions : public QObject
{
    Q_OBJECT
private:
    SimFleet m_fleet;
    QTemporaryDir m_work;
    QString m_image;     // sw 16.4.3
    QString m_passwords; // the password file
    QString m_tempDir;   // kvnctl's temporary directory

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), m_tempDir);
        env.insert(QStringLiteral("KVN_UPDATE_SERVER"), SimFleet::updateServerAddress());
        return env;
    }

    void startKvnctl(QProcess &process, const QStringList &arguments) const
    {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(m_work.path());
        // A session of its own: without a controlling terminal a password prompt is
        // cancelled at once instead of waiting on the terminal of whoever runs the tests.
        process.setChildProcessModifier([] { ::setsid(); });
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(kvnctlPath(), arguments);
    }

    // Runs kvnctl to its end with the password file and JSON output.
    Run kvnctl(const QStringList &arguments, const QString &passwords = QString())
    {
        QStringList all = arguments;
        all.insert(1, QStringLiteral("--json"));
        all.insert(1, passwords.isEmpty() ? m_passwords : passwords);
        all.insert(1, QStringLiteral("--password-file"));
        QProcess process;
        startKvnctl(process, all);
        return KvnctlRun::collect(process, 180000);
    }

    QJsonArray requestsTo(int device, const QString &uri)
    {
        QJsonArray found;
        for (const QJsonValue &request : m_fleet.requests(host(device))) {
            if (request["uri"].toString() == uri)
                found.append(request);
        }
        return found;
    }

    QJsonArray uploadsOf(int device) { return requestsTo(device, "/binary/bin/upload"); }

    static QJsonObject device(const QString &swversion, const QJsonObject &more = {})
    {
        QJsonObject entry = more;
        entry.insert("swversion", swversion);
        entry.insert("fwversion", swversion.section('.', 0, 0) + ".0.3");
        if (!entry.contains("password"))
            entry.insert("password", "");
        return entry;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(kvnctlPath()));
        // The manager's names, as kvnctl has them: its database is found where kvnctl's is.
        QCoreApplication::setOrganizationName(QStringLiteral("Korvath"));
        QCoreApplication::setApplicationName(QStringLiteral("Korvath KVN Manager"));
        QVERIFY(PeerTool::available("curl"));
        QJsonArray devices;
        devices << device("16.1.5")
                << device("16.4.2", {{"password", password}})
                // Basic: one that wants its password on backup images and queue lists too.
                << device("16.1.5", {{"password", password},
                                     {"faults", QJsonObject{{"protectDataPaths", true}}}})
                << device("16.1.5", {{"faults", QJsonObject{{"status", 500},
                                                            {"match", "/binary/bin/upload"}}}})
                << device("11.6.20", {{"protocol", "old"}}) << device("15.1.9")
                << device("16.1.5", {{"faults", QJsonObject{{"connect", "refuse"}}}})
                << device("16.1.5")
                << device("16.1.5", {{"params", QJsonObject{{"swversion", "16.1.5"}}}})
                << device("16.1.5", {{"faults", QJsonObject{{"hang", true},
                                                            {"match", "/binary/bin/upload"}}}});
        QJsonObject source = sourceDevice();
        source.insert("password", "");
        devices << source << device("16.4.2", {{"password", password}});
        QCOMPARE(devices.size(), int(DeviceCount));
        const QJsonObject update{{"deviceVersions", QJsonArray{"16.1.7", "16.4.3", "16.5.0"}}};
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}, {"updateServer", update}}),
                 qPrintable(m_fleet.errorString()));

        m_image = m_work.filePath("kvnsw-16.4.3.bin");
        writeImage(m_image, "sw", 16, 4, 3, 300000);
        m_tempDir = m_work.filePath("tmp");
        QVERIFY(QDir().mkpath(m_tempDir));
        m_passwords = m_work.filePath("passwords");
        QFile file(m_passwords);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int device : {Session, Basic, Target})
            file.write(host(device).toLatin1() + ' ' + password.toLatin1() + '\n');
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }

    void init()
    {
        for (int device : {Plain, Basic, Failing, Cutting, Stuck, Hanging})
            QVERIFY(m_fleet.setDeviceState(host(device), {{"swversion", "16.1.5"}}));
        QVERIFY(m_fleet.setDeviceState(host(Session), {{"swversion", "16.4.2"}}));
        QVERIFY(m_fleet.setDeviceState(host(Old), {{"swversion", "11.6.20"}, {"protocol", "old"}}));
        for (int device : {Plain, Old, Cutting, Stuck})
            QVERIFY(m_fleet.setFaults(host(device), {}));
        m_fleet.clearRequests();
    }

    // The image goes to each device by the protocol it speaks; unsuitable and failing devices
    // are named, and only devices that come back with the version count as installed.
    void installMixedFleet()
    {
        const QList<int> chosen{Plain, Session, Basic, Failing, Old, Unsuitable};
        const Run run =
            kvnctl(QStringList{"install", "--check-time", "60", m_image} + hosts(chosen));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines.size(), chosen.size());
        for (int i = 0; i < chosen.size(); ++i)
            QCOMPARE(run.lines.at(i)["host"].toString(), host(chosen.at(i)));

        for (int device : {Plain, Session, Basic}) {
            const QJsonObject line = run.of(host(device));
            QVERIFY2(line["ok"].toBool(), qPrintable(line["error"].toString()));
            QCOMPARE(line["code"].toInt(), 0);
            QCOMPARE(line["error"].toString(), QString());
            QCOMPARE(line["outcome"].toString(), QString("installed"));
            QCOMPARE(line["protocol"].toString(), QString("current"));
            QCOMPARE(line["from"].toString(), device == Session ? QString("16.4.2") : "16.1.5");
            QCOMPARE(line["to"].toString(), QString("16.4.3"));
            QCOMPARE(line["kind"].toString(), QString("software"));
            QCOMPARE(line["address"].toString(), host(device));
            QCOMPARE(line["checked"].toBool(), true);
            QCOMPARE(m_fleet.device(host(device))["swversion"].toString(), QString("16.4.3"));
        }
        const QJsonObject failing = run.of(host(Failing));
        QCOMPARE(failing["ok"].toBool(), false);
        QCOMPARE(failing["code"].toInt(), 104);
        QCOMPARE(failing["outcome"].toString(), QString("failed"));
        QVERIFY(!failing["error"].toString().isEmpty());
        // A device's own answer is not tried again.
        QCOMPARE(uploadsOf(Failing).size(), 1);

        const QJsonObject old = run.of(host(Old));
        QVERIFY2(old["ok"].toBool(), qPrintable(old["error"].toString()));
        QCOMPARE(old["protocol"].toString(), QString("old"));
        QCOMPARE(old["outcome"].toString(), QString("installed"));
        QCOMPARE(uris(m_fleet.requests(host(Old))),
                 (QStringList{"GET /binary/info", "GET /admin/home1.php",
                              "POST /admin/sw_upload.php", "POST /cgi-bin/apply.cgi"}));
        QCOMPARE(requestsTo(Old, "/admin/sw_upload.php").first()["sha256"].toString(),
                 expectedDigest(m_image.toUtf8(), m_image));

        const QJsonObject unsuitable = run.of(host(Unsuitable));
        QCOMPARE(unsuitable["ok"].toBool(), false);
        QCOMPARE(unsuitable["code"].toInt(), 1);
        QCOMPARE(unsuitable["outcome"].toString(), QString("unsuitable"));
        QCOMPARE(uris(m_fleet.requests(host(Unsuitable))), QStringList{"GET /binary/info"});

        // One body for every device of the current protocol; the session device logged in.
        const QString digest = uploadsOf(Plain).first()["sha256"].toString();
        QCOMPARE(digest, expectedDigest(m_image.toUtf8(), m_image));
        for (int device : {Session, Basic, Failing}) {
            QCOMPARE(uploadsOf(device).last()["sha256"].toString(), digest);
            QVERIFY(uploadsOf(device).last()["complete"].toBool());
        }
        QVERIFY(uris(m_fleet.requests(host(Session))).contains("POST /checklogin.php"));
        QVERIFY(!uris(m_fleet.requests(host(Plain))).contains("POST /checklogin.php"));
        // No copy of the image was written.
        QCOMPARE(QDir(m_tempDir).entryList({"kvnupload*"}, QDir::Files), QStringList());
    }

    // The body a device receives is the installation dialogs' body, byte for byte: the image
    // in the part "binfile" named by its path, streamed from the image while kvnctl waits
    // for a device that never answers, with no copy of the image on the disk.
    void uploadBodyIsTheWindows()
    {
        QProcess process;
        startKvnctl(process, {"install", "--json", "--check-time", "0", m_image, host(Hanging)});
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!uploadsOf(Hanging).isEmpty() &&
                                     uploadsOf(Hanging).first()["complete"].toBool(),
                                 60000);
        QCOMPARE(QDir(m_tempDir).entryList({"kvnupload*"}, QDir::Files), QStringList());
        QCOMPARE(uploadsOf(Hanging).first()["sha256"].toString(),
                 expectedDigest(m_image.toUtf8(), m_image));
        process.kill();
        process.waitForFinished();
    }

    void alreadyOnVersion_data()
    {
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("uploads");
        QTest::newRow("left alone") << false << "already installed" << 0;
        QTest::newRow("forced") << true << "installed" << 1;
    }

    // A device that runs the image's version already is left out unless forced; either
    // way it counts as a success.
    void alreadyOnVersion()
    {
        QFETCH(bool, force);
        QFETCH(QString, outcome);
        QFETCH(int, uploads);
        // At 16.4.3 the device wants a session login, with the password from the file.
        QVERIFY(m_fleet.setDeviceState(host(Basic), {{"swversion", "16.4.3"}}));
        QStringList arguments{"install", "--check-time", "30", m_image, host(Basic)};
        if (force)
            arguments.insert(1, "--force");
        const Run run = kvnctl(arguments);
        QCOMPARE(run.exitCode, 0);
        const QJsonObject line = run.of(host(Basic));
        QVERIFY2(line["ok"].toBool(), qPrintable(line["error"].toString()));
        QCOMPARE(line["outcome"].toString(), outcome);
        QCOMPARE(line["from"].toString(), QString("16.4.3"));
        QCOMPARE(uploadsOf(Basic).size(), uploads);
    }

    // A dry run reads the summaries, says what it would do, and sends nothing else.
    void dryRun()
    {
        const QList<int> chosen{Plain, Session, Old, Unsuitable, Down};
        const Run run = kvnctl(QStringList{"install", "--dry-run", m_image} + hosts(chosen));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines.size(), chosen.size());
        const QStringList outcomes{"would install", "would install", "would install", "unsuitable",
                                   "not answering"};
        const QList<bool> oks{true, true, true, false, false};
        for (int i = 0; i < chosen.size(); ++i) {
            const QJsonObject line = run.lines.at(i);
            QCOMPARE(line["host"].toString(), host(chosen.at(i)));
            QCOMPARE(line["outcome"].toString(), outcomes.at(i));
            QCOMPARE(line["ok"].toBool(), oks.at(i));
        }
        QCOMPARE(run.of(host(Old))["protocol"].toString(), QString("old"));
        QCOMPARE(run.of(host(Down))["code"].toInt(), 3);
        for (int device : {Plain, Session, Old, Unsuitable})
            QCOMPARE(uris(m_fleet.requests(host(device))), QStringList{"GET /binary/info"});
        QCOMPARE(m_fleet.device(host(Plain))["swversion"].toString(), QString("16.1.5"));
        // Not even the body was built.
        QCOMPARE(QDir(m_tempDir).entryList({"kvnupload*"}, QDir::Files), QStringList());
    }

    void finalCheck_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("checkTime");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("readAfterUpload");
        QTest::newRow("comes back with the version")
            << int(Plain) << "30" << true << "installed" << true << true;
        QTest::newRow("keeps its old version")
            << int(Stuck) << "2" << false << "not confirmed" << true << true;
        QTest::newRow("no check") << int(Stuck) << "0" << true << "installed" << false << false;
    }

    // Only a device that reports the image's version counts as installed; with no check
    // time the upload's answer is the last word.
    void finalCheck()
    {
        QFETCH(int, device);
        QFETCH(QString, checkTime);
        QFETCH(bool, ok);
        QFETCH(QString, outcome);
        QFETCH(bool, checked);
        QFETCH(bool, readAfterUpload);
        const Run run = kvnctl({"install", "--check-time", checkTime, m_image, host(device)});
        QCOMPARE(run.exitCode, ok ? 0 : 1);
        const QJsonObject line = run.of(host(device));
        QCOMPARE(line["ok"].toBool(), ok);
        QCOMPARE(line["outcome"].toString(), outcome);
        QCOMPARE(line["checked"].toBool(), checked);
        if (!ok)
            QCOMPARE(line["error"].toString(),
                     host(device) + " still reports 16.1.5 after installing 16.4.3");
        const QStringList sent = uris(m_fleet.requests(host(device)));
        const qsizetype upload = sent.indexOf("POST /binary/bin/upload");
        QVERIFY(upload > 0);
        QCOMPARE(sent.mid(upload + 1).contains("GET /binary/info"), readAfterUpload);
    }

    // An upload cut off by the connection is sent again, and then goes through.
    void cutUploadRetried()
    {
        QVERIFY(
            m_fleet.setFaults(host(Cutting), {{"cutUploadAfterBytes", 4096}, {"cutUploads", 1}}));
        const Run run = kvnctl({"install", "--check-time", "30", m_image, host(Cutting)});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.of(host(Cutting))["outcome"].toString(), QString("installed"));
        const QJsonArray uploads = uploadsOf(Cutting);
        QCOMPARE(uploads.size(), 2);
        QVERIFY(!uploads.at(0)["complete"].toBool());
        QVERIFY(uploads.at(1)["complete"].toBool());
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("install without image") << QStringList{"install"};
        QTest::newRow("negative check time")
            << QStringList{"install", "--check-time", "-1", "IMAGE", "127.0.0.1"};
        QTest::newRow("check time not a number")
            << QStringList{"install", "--check-time", "soon", "IMAGE", "127.0.0.1"};
        QTest::newRow("backup without action") << QStringList{"backup", "127.0.0.1"};
        QTest::newRow("download of two names")
            << QStringList{"backup", "download", "127.0.0.1", "a.bin", "b.bin"};
        QTest::newRow("delete without names") << QStringList{"backup", "delete", "127.0.0.1"};
        QTest::newRow("output for a list")
            << QStringList{"backup", "list", "--output", "/tmp", "127.0.0.1"};
        QTest::newRow("queues without action") << QStringList{"queues", "127.0.0.1"};
        QTest::newRow("copy from two devices")
            << QStringList{"queues", "copy", "127.0.0.1", "127.0.0.2"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        for (QString &argument : arguments) {
            if (argument == "IMAGE")
                argument = m_image;
        }
        const Run run = kvnctl(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!run.err.isEmpty());
        QCOMPARE(m_fleet.requests().size(), 0);
    }

    // List, create, download whole, delete; each checked against the device's own state.
    void backups()
    {
        const QStringList entries{"backup-2026-03-01-10-15-1", "backup-2026-03-02-09-00-1"};
        QVERIFY(
            m_fleet.setDeviceState(host(Basic), {{"backups", QJsonArray::fromStringList(entries)},
                                                 {"backupSeconds", 600},
                                                 {"backupSize", 70000}}));
        Run run = kvnctl({"backup", "list", host(Basic), host(Down)});
        QCOMPARE(run.exitCode, 1);
        QJsonObject line = run.of(host(Basic));
        QVERIFY(line["ok"].toBool());
        QCOMPARE(line["count"].toInt(), 2);
        QCOMPARE(line["active"].toBool(), false);
        QCOMPARE(strings(line["names"].toArray()),
                 (QStringList{"backup-2026-03-01-1.bin", "backup-2026-03-02-1.bin"}));
        const QJsonObject first = line["images"].toArray().first().toObject();
        QCOMPARE(first["name"].toString(), QString("backup-2026-03-01-1.bin"));
        QCOMPARE(first["date"].toString(), QString("2026-03-01"));
        QCOMPARE(first["entry"].toString(), entries.first());
        QCOMPARE(run.of(host(Down))["code"].toInt(), 3);

        // Without a name the newest image, into the directory given, whole.
        const QString directory = m_work.filePath("downloads");
        run = kvnctl({"backup", "download", "--output", directory, host(Basic)});
        QCOMPARE(run.exitCode, 0);
        line = run.of(host(Basic));
        QCOMPARE(line["name"].toString(), QString("backup-2026-03-02-1.bin"));
        const QString target = directory + "/backup-2026-03-02-1.bin";
        QCOMPARE(line["file"].toString(), target);
        QCOMPARE(line["size"].toInt(), 128 + 70000);
        const PeerToolResult curl =
            PeerTool::run("curl", {"-sS", "--fail", "-u", "admin:" + password,
                                   "http://" + host(Basic) + "/backups/backup-2026-03-02-1.bin"});
        QCOMPARE(curl.exitCode, 0);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == curl.out);
        QCOMPARE(QDir(directory).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"backup-2026-03-02-1.bin"});

        run = kvnctl({"backup", "create", host(Basic)});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(m_fleet.device(host(Basic))["backupActive"].toBool());
        const QJsonArray posts = requestsTo(Basic, "/binary/bin/backup");
        QVERIFY(!posts.isEmpty());
        QCOMPARE(posts.last()["method"].toString(), QString("POST"));
        QCOMPARE(posts.last()["sha256"].toString(), sha256Of("ac=create"));

        run = kvnctl({"backup", "delete", host(Basic), "backup-2026-03-01-1.bin"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(strings(run.of(host(Basic))["deleted"].toArray()),
                 QStringList{"backup-2026-03-01-1.bin"});
        QVERIFY(
            !strings(m_fleet.device(host(Basic))["backups"].toArray()).contains(entries.first()));
        QVERIFY(strings(m_fleet.device(host(Basic))["backups"].toArray()).contains(entries.last()));
    }

    void sessionPassword_data()
    {
        QTest::addColumn<QByteArray>("line"); // the password file's line for the device
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << QByteArray(" wrong\n") << 106 << "Login refused";
        QTest::newRow("none") << QByteArray() << 1
                              << "No password for the session login: give it in a "
                                 "--password-file line \"HOST PASSWORD\" (HOST alone on its "
                                 "line for an empty password), or run kvnctl on a terminal to "
                                 "be asked";
    }

    // Without a terminal a device whose login fails is failed at once, never asked again;
    // nothing is sent past the login.
    void sessionPassword()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, code);
        QFETCH(QString, error);
        const QString path = m_work.filePath("other-passwords");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (!line.isEmpty())
            file.write(host(Session).toLatin1() + line);
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        const Run run = kvnctl({"backup", "create", host(Session)}, path);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.of(host(Session))["code"].toInt(), code);
        QCOMPARE(run.of(host(Session))["error"].toString(), error);
        QVERIFY(requestsTo(Session, "/binary/bin/backup").isEmpty());
        QVERIFY(!m_fleet.device(host(Session))["backupActive"].toBool());
    }

    void hostileBackupName_data()
    {
        QTest::addColumn<QString>("entry"); // what the device lists
        QTest::addColumn<QString>("name");  // what the user names, if anything
        QTest::addColumn<int>("exitCode");
        // The device serves the image it lists; the user's name is one it does not have.
        QTest::newRow("from the device")
            << "backup-2031-01-01-10-00-1/../../escaped" << QString() << 0;
        QTest::newRow("from the user") << "backup-2031-01-01-10-00-1"
                                       << "../../escaped.bin" << 1;
    }

    // A name that climbs out of the directory stays inside it.
    void hostileBackupName()
    {
        QFETCH(QString, entry);
        QFETCH(QString, name);
        QFETCH(int, exitCode);
        QVERIFY(m_fleet.setDeviceState(host(Plain), {{"backups", QJsonArray{entry}}}));
        QTemporaryDir outside;
        const QString directory = outside.filePath("a/b");
        QStringList arguments{"backup", "download", "--output", directory, host(Plain)};
        if (!name.isEmpty())
            arguments << name;
        const Run run = kvnctl(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.lines.size(), 1);
        // A failed row names no file: none was stored.
        QCOMPARE(run.lines.first().contains("file"), exitCode == 0);
        const QString file = run.lines.first()["file"].toString();
        if (exitCode == 0)
            QVERIFY2(QFileInfo(file).absolutePath() == QFileInfo(directory).absoluteFilePath(),
                     qPrintable(file));
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"a"});
        QCOMPARE(QDir(outside.filePath("a")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"b"});
        // A whole image under its plain name; nothing of a failed one.
        const QStringList stored = QDir(directory).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(stored, exitCode == 0 ? QStringList{"escaped.bin"} : QStringList());
        if (exitCode == 0)
            QCOMPARE(QFileInfo(file).size(), qint64(run.lines.first()["size"].toInteger()));
    }

    // Queues and drivers copied into a database of their own, then the chosen ones installed
    // on another device: what arrives there is what was chosen.
    void queuesCopyThenInstall()
    {
        QVERIFY(m_fleet.setDeviceState(
            host(Target),
            {{"printers", QJsonArray()}, {"drivers", QJsonArray()}, {"files", QJsonArray()}}));
        const QString database = m_work.filePath("database");
        Run run = kvnctl({"queues", "copy", "--database", database, host(Source)});
        // What was asked for and not stored fails the copy; what was stored is counted.
        QCOMPARE(run.exitCode, 1);
        QJsonObject line = run.of(host(Source));
        QCOMPARE(line["ok"].toBool(), false);
        QCOMPARE(line["error"].toString(),
                 QString("Not copied: driver Gone, driver Broken, driver file absent.dll, "
                         "driver file broken.dll"));
        QCOMPARE(line["queues"].toInt(), 4);
        QCOMPARE(line["drivers"].toInt(), 2);
        QCOMPARE(line["files"].toInt(), 3);
        // Gone needs a file the device lacks, Broken one that is no driver file.
        QCOMPARE(strings(line["missing"].toArray()),
                 (QStringList{"driver Gone", "driver Broken", "driver file absent.dll",
                              "driver file broken.dll"}));

        QVERIFY(openDatabase(database));
        QCOMPARE(storedRecords(), (QStringList{QStringLiteral("B\u00fcro \u4e2d@") + host(Source),
                                               "Color: A&B/Windows x64", "Laser 5/Windows NT x86",
                                               "Q1@" + host(Source), "Q4@" + host(Source),
                                               "R&D west@" + host(Source)}));
        closeDatabase();

        const QStringList keys{":Q1:" + host(Source), "/3/Windows NT x86/Laser 5"};
        run = kvnctl(QStringList{"queues", "install", "--database", database, host(Target)} + keys);
        QCOMPARE(run.exitCode, 0);
        line = run.of(host(Target));
        QVERIFY2(line["ok"].toBool(), qPrintable(line["error"].toString()));
        QCOMPARE(line["queues"].toInt(), 1);
        QCOMPARE(line["drivers"].toInt(), 1);
        const QJsonObject state = m_fleet.device(host(Target));
        QCOMPARE(names(state["printers"].toArray()), QStringList{"Q1"});
        QCOMPARE(names(state["drivers"].toArray()), QStringList{"Laser 5"});
        for (const char *file : {"laser.dll", "common.hlp"})
            QVERIFY2(deviceFile(host(Target), file) == deviceFile(host(Source), file), file);
        QVERIFY(uris(m_fleet.requests(host(Target))).contains("POST /checklogin.php"));

        // The keys to choose from, as the database holds them.
        run = kvnctl({"queues", "list", "--database", database});
        QCOMPARE(run.exitCode, 0);
        QStringList listed;
        for (const QJsonObject &record : std::as_const(run.lines)) {
            QVERIFY(record["ok"].toBool());
            listed << record["kind"].toString() + ' ' + record["key"].toString();
        }
        QStringList expected{"queue :Q1:" + host(Source),
                             "queue :Q4:" + host(Source),
                             "queue :R&D west:" + host(Source),
                             QStringLiteral("queue :B\u00fcro \u4e2d:") + host(Source),
                             "driver /3/Windows x64/Color: A&B",
                             "driver /3/Windows NT x86/Laser 5"};
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(listed, expected);
        for (const QString &key : keys)
            QVERIFY2(listed.contains("queue " + key) || listed.contains("driver " + key),
                     qPrintable(key));

        // A key the database does not hold is a local problem: nothing is sent.
        m_fleet.clearRequests();
        run = kvnctl({"queues", "install", "--database", database, host(Target), ":Nope:"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.lines.isEmpty());
        QVERIFY2(run.err.contains("Not in the local database: :Nope:"), run.err.constData());
        QCOMPARE(m_fleet.requests(host(Target)).size(), 0);

        // A device that does not take the image has no counts of what it did not take.
        run = kvnctl({"queues", "install", "--database", database, host(Down)});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.of(host(Down))["code"].toInt(), 3);
        QVERIFY(!run.of(host(Down)).contains("queues"));
        QVERIFY(!run.of(host(Down)).contains("drivers"));
    }

    // The update server's versions with their digests, and what each device could use.
    void updates()
    {
        const Run run = kvnctl({"updates", host(Plain), host(Unsuitable), host(Down)});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines.size(), 6);
        const PeerToolResult digests =
            PeerTool::run("curl", {"-sS", "--fail",
                                   "http://" + SimFleet::updateServerAddress() +
                                       "/download/tools/kvnxxx-digests"});
        QCOMPARE(digests.exitCode, 0);
        const QStringList versions{"16.1.7", "16.4.3", "16.5.0"};
        for (int i = 0; i < versions.size(); ++i) {
            const QJsonObject line = run.lines.at(i);
            QCOMPARE(line["host"].toString(), SimFleet::updateServerAddress());
            QCOMPARE(line["kind"].toString(), QString("version"));
            QCOMPARE(line["version"].toString(), versions.at(i));
            const QString path =
                "/download/kvn/" + versions.at(i) + "/kvnsw-" + versions.at(i) + ".bin";
            QCOMPARE(line["path"].toString(), path);
            const QByteArray listed = line["sha256"].toString().toLatin1() + ' ' +
                                      QByteArray::number(line["size"].toInteger()) + ' ' +
                                      path.toLatin1();
            QVERIFY2(digests.out.split('\n').contains(listed), listed.constData());
        }
        const QJsonObject plain = run.lines.at(3);
        QCOMPARE(plain["host"].toString(), host(Plain));
        QCOMPARE(plain["kind"].toString(), QString("device"));
        QCOMPARE(plain["swversion"].toString(), QString("16.1.5"));
        QCOMPARE(plain["update"].toString(), QString("16.1.7"));
        const QJsonObject unsuitable = run.lines.at(4);
        QCOMPARE(unsuitable["swversion"].toString(), QString("15.1.9"));
        QCOMPARE(unsuitable["update"].toString(), QString());
        QCOMPARE(run.lines.at(5)["ok"].toBool(), false);
        QCOMPARE(run.lines.at(5)["code"].toInt(), 3);
    }

    void summaryFailureSendsNothing_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<bool>("dryRun");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("outcome");
        const QJsonObject busy{{"errorReply", "device busy"}};
        const QJsonObject full{{"error", "disk full"}};
        const QJsonObject broken{{"status", 500}};
        const QJsonObject malformed{{"xml", "malformed"}};
        for (const bool dryRun : {false, true}) {
            const char *suffix = dryRun ? ", dry run" : "";
            QTest::addRow("busy device%s", suffix)
                << busy << dryRun << 101 << "Error from server: device busy"
                << "failed";
            QTest::addRow("error element%s", suffix)
                << full << dryRun << 101 << "Error from server: disk full"
                << "failed";
            QTest::addRow("status 500%s", suffix) << broken << dryRun << 104 << "HTTP response: 500"
                                                  << "failed";
            // An answer that cannot be read is no answer, as the status command says.
            QTest::addRow("malformed reply%s", suffix)
                << malformed << dryRun << 103 << "Returned data is not in valid format"
                << "not answering";
        }
    }

    // Only a summary answered 404 means the old protocol: a device whose summary failed
    // otherwise fails with its own error and is sent nothing, in a dry run too.
    void summaryFailureSendsNothing()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(bool, dryRun);
        QFETCH(int, code);
        QFETCH(QString, error);
        QFETCH(QString, outcome);
        QVERIFY(m_fleet.setFaults(host(Plain), faults));
        QStringList arguments{"install", "--check-time", "0", m_image, host(Plain)};
        if (dryRun)
            arguments.insert(1, "--dry-run");
        const Run run = kvnctl(arguments);
        QCOMPARE(run.exitCode, 1);
        const QJsonObject line = run.of(host(Plain));
        QCOMPARE(line["ok"].toBool(), false);
        QCOMPARE(line["code"].toInt(), code);
        QCOMPARE(line["error"].toString(), error);
        QCOMPARE(line["outcome"].toString(), outcome);
        QVERIFY(!line.contains("protocol"));
        QCOMPARE(uris(m_fleet.requests(host(Plain))), QStringList{"GET /binary/info"});
    }

    void oldProtocolFailure_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("applied");
        QTest::newRow("upload answered with an error element")
            << QJsonObject{{"errorReply", "device busy"}, {"match", "/admin/sw_upload.php"}} << 101
            << "Error from server: device busy" << false;
        QTest::newRow("apply answered with an error element")
            << QJsonObject{{"errorReply", "device busy"}, {"match", "/cgi-bin/apply.cgi"}} << 101
            << "Error from server: device busy" << true;
        QTest::newRow("upload answered 500")
            << QJsonObject{{"status", 500}, {"match", "/admin/sw_upload.php"}} << 104
            << "HTTP response: 500" << false;
        QTest::newRow("apply answered 403")
            << QJsonObject{{"status", 403}, {"match", "/cgi-bin/apply.cgi"}} << 104
            << "HTTP response: 403" << true;
    }

    // An old-protocol answer that reports a failure is a failure, never "installed".
    void oldProtocolFailure()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(int, code);
        QFETCH(QString, error);
        QFETCH(bool, applied);
        QVERIFY(m_fleet.setFaults(host(Old), faults));
        const Run run = kvnctl({"install", m_image, host(Old)});
        QCOMPARE(run.exitCode, 1);
        const QJsonObject line = run.of(host(Old));
        QCOMPARE(line["ok"].toBool(), false);
        QCOMPARE(line["protocol"].toString(), QString("old"));
        QCOMPARE(line["outcome"].toString(), QString("failed"));
        QCOMPARE(line["code"].toInt(), code);
        QCOMPARE(line["error"].toString(), error);
        QCOMPARE(requestsTo(Old, "/cgi-bin/apply.cgi").size(), applied ? 1 : 0);
        QCOMPARE(m_fleet.device(host(Old))["swversion"].toString(), QString("11.6.20"));
    }

    void localProblems_data()
    {
        QTest::addColumn<QStringList>("arguments"); // IMAGE, FILE and DIR stand for the files
        QTest::addColumn<QByteArray>("image");      // written to IMAGE; null: none
        QTest::addColumn<QString>("message");
        QByteArray valid;
        {
            const QString path = m_work.filePath("valid-image");
            writeImage(path, "sw", 16, 4, 3, 1000);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            valid = file.readAll();
        }
        QByteArray wrongMagic = valid;
        wrongMagic[0] = 'X';
        QTest::newRow("image missing")
            << QStringList{"install", "IMAGE", host(Plain)} << QByteArray()
            << "IMAGE cannot be installed: the file does not exist";
        QTest::newRow("image with a wrong header")
            << QStringList{"install", "IMAGE", host(Plain)} << wrongMagic
            << "does not begin with the header of a KVN image";
        QTest::newRow("image cut short")
            << QStringList{"install", "--dry-run", "IMAGE", host(Plain)} << valid.left(600)
            << "its header announces 1128 bytes, the file has 600";
        QTest::newRow("image too small")
            << QStringList{"install", "IMAGE", host(Plain)} << valid.left(20)
            << "it is too short (20 bytes; an image has at least 128)";
        QTest::newRow("output directory is a file")
            << QStringList{"backup", "download", "--output", "FILE", host(Plain)} << QByteArray()
            << "FILE";
        QTest::newRow("output directory below a file")
            << QStringList{"backup", "download", "--output", "FILE/sub", host(Plain)}
            << QByteArray() << "cannot create the output directory FILE/sub";
        QTest::newRow("database that does not open")
            << QStringList{"queues", "install", "--database", "FILE/db", host(Plain)}
            << QByteArray() << "Failed to open the database in FILE/db";
        QTest::newRow("empty database")
            << QStringList{"queues", "install", "--database", "DIR", host(Plain)} << QByteArray()
            << "First you need to duplicate queues and driver";
    }

    // A problem on this side is found before any device is asked: the reason is said, the
    // exit status is 2, and nothing is sent.
    void localProblems()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, image);
        QFETCH(QString, message);
        QTemporaryDir local;
        const QString imagePath = local.filePath("kvnsw-local.bin");
        if (!image.isNull()) {
            QFile file(imagePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(image);
        }
        const QString filePath = local.filePath("a-file");
        QFile file(filePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir().mkpath(local.filePath("empty-db")));
        const auto fill = [&](QString text) {
            return text.replace("IMAGE", imagePath)
                .replace("FILE", filePath)
                .replace("DIR", local.filePath("empty-db"));
        };
        for (QString &argument : arguments)
            argument = fill(argument);
        const Run run = kvnctl(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(fill(message).toUtf8()), run.err.constData());
        QCOMPARE(m_fleet.requests().size(), 0);
        QCOMPARE(QDir(m_tempDir).entryList({"kvnupload*"}, QDir::Files), QStringList());
    }

    // A device that deletes the images it knows and refuses the others: the result says
    // which are gone and which are not, as the device's list shows them afterwards.
    void partialBackupDelete()
    {
        const QStringList entries{"backup-2026-04-01-10-15-1", "backup-2026-04-02-09-00-1"};
        QVERIFY(m_fleet.setDeviceState(host(Plain),
                                       {{"backups", QJsonArray::fromStringList(entries)}}));
        const QStringList asked{"backup-2026-04-01-1.bin", "nosuch.bin"};
        const Run run = kvnctl(QStringList{"backup", "delete", host(Plain)} + asked);
        QCOMPARE(run.exitCode, 1);
        const QJsonObject line = run.of(host(Plain));
        QCOMPARE(line["ok"].toBool(), false);
        QCOMPARE(line["code"].toInt(), 101);
        const QStringList left = strings(m_fleet.device(host(Plain))["backups"].toArray());
        QStringList deleted;
        if (!left.contains(entries.first()))
            deleted << asked.first();
        QCOMPARE(strings(line["deleted"].toArray()), deleted);
        QStringList notDeleted = asked;
        for (const QString &name : std::as_const(deleted))
            notDeleted.removeAll(name);
        QCOMPARE(strings(line["notdeleted"].toArray()), notDeleted);
        QVERIFY(strings(line["notdeleted"].toArray()).contains("nosuch.bin"));
        // Read once before and once after the delete.
        QCOMPARE(requestsTo(Plain, "/binary/backups").size(), 2);
    }

    void downloadFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("blocked"); // a directory stands where the image would go
        QTest::addColumn<QString>("error");
        QTest::newRow("image not on the device")
            << "backup-2031-01-01-9.bin" << false
            << "Backup image backup-2031-01-01-9.bin not found on the device";
        QTest::newRow("file cannot be written")
            << "backup-2031-01-01-1.bin" << true << "Cannot write DIR/backup-2031-01-01-1.bin: ";
    }

    // A download that fails says why, and its row names no file.
    void downloadFailures()
    {
        QFETCH(QString, name);
        QFETCH(bool, blocked);
        QFETCH(QString, error);
        QVERIFY(m_fleet.setDeviceState(host(Plain),
                                       {{"backups", QJsonArray{"backup-2031-01-01-10-00-1"}}}));
        QTemporaryDir output;
        if (blocked)
            QVERIFY(QDir().mkpath(output.filePath(name)));
        const Run run =
            kvnctl({"backup", "download", "--output", output.path(), host(Plain), name});
        QCOMPARE(run.exitCode, 1);
        const QJsonObject line = run.of(host(Plain));
        QVERIFY2(line["error"].toString().startsWith(QString(error).replace("DIR", output.path())),
                 qPrintable(line["error"].toString()));
        QVERIFY(!line.contains("file"));
        QVERIFY(!line.contains("size"));
        // Nothing is left of the download.
        QCOMPARE(QDir(output.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The final checks wait for the devices, not for each other: the second device's
    // upload goes out while the first is still being checked.
    void checksRunTogether()
    {
        const Run run = kvnctl({"install", "--parallel", "1", "--check-time", "12", m_image,
                                host(Stuck), host(Plain)});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.of(host(Stuck))["outcome"].toString(), QString("not confirmed"));
        QCOMPARE(run.of(host(Plain))["outcome"].toString(), QString("installed"));
        for (int device : {Stuck, Plain})
            QCOMPARE(run.of(host(device))["checked"].toBool(), true);
        const qint64 secondUpload = uploadsOf(Plain).first()["seq"].toInteger();
        const QJsonArray polls = requestsTo(Stuck, "/binary/info");
        QVERIFY(polls.size() >= 3);
        QVERIFY2(polls.last()["seq"].toInteger() > secondUpload,
                 "the first device's check ended before the second device's upload");
    }

    void interruptedInstall_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    // A signal in the middle of an upload: the device is named as left unfinished, the rows
    // that finished are printed, and no file is left behind (the image is streamed).
    void interruptedInstall()
    {
        QFETCH(int, signal);
        QProcess process;
        startKvnctl(process, {"install", "--json", "--check-time", "0", m_image, host(Plain),
                              host(Hanging), host(Basic)});
        QTRY_VERIFY_WITH_TIMEOUT(!uploadsOf(Hanging).isEmpty() &&
                                     uploadsOf(Hanging).first()["complete"].toBool(),
                                 60000);
        QCOMPARE(QDir(m_tempDir).entryList({"kvnupload*"}, QDir::Files), QStringList());
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signal);
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        QCOMPARE(QJsonDocument::fromJson(lines.first()).object()["host"].toString(), host(Plain));
        QCOMPARE(lines.size(), 2); // one line and its end
        QVERIFY(process.readAllStandardError().contains(
            "left unfinished: " + host(Hanging).toUtf8() + ", " + host(Basic).toUtf8()));
        QCOMPARE(QDir(m_tempDir).entryList({"kvnupload*"}, QDir::Files), QStringList());
        QCOMPARE(uploadsOf(Basic).size(), 0);
    }

    // A signal in the middle of a download: nothing of it is left in the directory.
    void interruptedDownload()
    {
        QVERIFY(m_fleet.setDeviceState(
            host(Plain),
            {{"backups", QJsonArray{"backup-2031-02-01-10-00-1"}}, {"backupSize", 200000}}));
        // Past the file's write buffer, so that part of it is on the disk.
        QVERIFY(m_fleet.setFaults(
            host(Plain),
            {{"splitAfterBytes", 60000}, {"splitDelayMs", 600000}, {"match", "/backups/"}}));
        QTemporaryDir output;
        // The size of the partial file, once there is one.
        const auto partSize = [&output] {
            const QDir directory(output.path());
            const QStringList parts = directory.entryList({"*.part"}, QDir::Files | QDir::Hidden);
            return parts.isEmpty() ? qint64(0)
                                   : QFileInfo(directory.filePath(parts.first())).size();
        };
        QProcess process;
        startKvnctl(process, {"backup", "download", "--output", output.path(), host(Plain)});
        QTRY_VERIFY_WITH_TIMEOUT(partSize() > 0, 60000);
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 128 + SIGTERM);
        QCOMPARE(QDir(output.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void unusableUpdateServer_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("a URL") << "http://" + SimFleet::updateServerAddress() + "/";
        QTest::newRow("a path") << SimFleet::updateServerAddress() + "/mirror";
        QTest::newRow("a user") << "user@" + SimFleet::updateServerAddress();
        QTest::newRow("a port out of range") << SimFleet::updateServerAddress() + ":70000";
        QTest::newRow("blanks") << "update server";
    }

    // A server setting that cannot be used is a local problem: no other server is asked
    // in its place, and no device either.
    void unusableUpdateServer()
    {
        QFETCH(QString, value);
        QProcess process;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("KVN_UPDATE_SERVER"), value);
        process.setProcessEnvironment(env);
        process.setChildProcessModifier([] { ::setsid(); });
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(kvnctlPath(), {"updates", "--json", host(Plain)});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(err.contains("KVN_UPDATE_SERVER") && err.contains(value.toUtf8()),
                 err.constData());
        QCOMPARE(m_fleet.requests().size(), 0);
    }

    // Every action kvnctl carries out leaves one row per device in the manager's history,
    // which "kvnctl history" reads back by time and host; no password is ever stored.
    void historyOfEveryAction()
    {
        const QString start = pastNow();
        // A reboot ends a backup process an earlier test may have left running.
        QVERIFY(m_fleet.setDeviceState(host(Basic),
                                       {{"backups", QJsonArray{"backup-2026-03-01-10-15-1"}},
                                        {"backupSeconds", 600},
                                        {"backupSize", 1000},
                                        {"rebootSeconds", 0}}));
        QVERIFY(m_fleet.setDeviceState(
            host(Target),
            {{"printers", QJsonArray()}, {"drivers", QJsonArray()}, {"files", QJsonArray()}}));
        QCOMPARE(kvnctl(QStringList{"install", "--check-time", "30", m_image} +
                        hosts({Plain, Session, Unsuitable, Down}))
                     .exitCode,
                 1);
        const QString middle = pastNow();
        QCOMPARE(kvnctl({"reboot", host(Session), host(Basic)}).exitCode, 0);
        QTRY_VERIFY(!m_fleet.device(host(Basic))["backupActive"].toBool());
        QCOMPARE(kvnctl({"backup", "create", host(Basic)}).exitCode, 0);
        QCOMPARE(kvnctl({"backup", "download", "--output", m_work.filePath("history"), host(Basic)})
                     .exitCode,
                 0);
        QCOMPARE(kvnctl({"backup", "delete", host(Basic), "backup-2026-03-01-1.bin"}).exitCode, 0);
        // Into the manager's own database this time, and from there to a device.
        QCOMPARE(kvnctl({"queues", "copy", host(Source)}).exitCode, 1);
        QCOMPARE(kvnctl({"queues", "install", host(Target)}).exitCode, 0);

        Run run = kvnctl({"history", "--since", start});
        QCOMPARE(run.exitCode, 0);
        QMap<QString, QList<QJsonObject>> rows; // "host action"
        for (const QJsonObject &line : std::as_const(run.lines))
            rows[line["host"].toString() + ' ' + line["action"].toString()] << line;
        const QMap<QString, QString> expected{
            {host(Plain) + " install", "ok"},        {host(Session) + " install", "ok"},
            {host(Unsuitable) + " install", "skipped"}, {host(Down) + " install", "failed"},
            {host(Session) + " reboot", "ok"},       {host(Basic) + " reboot", "ok"},
            {host(Basic) + " backup create", "ok"},
            {host(Basic) + " backup download", "ok"}, {host(Basic) + " backup delete", "ok"},
            {host(Source) + " queues copy", "failed"}, {host(Target) + " queues install", "ok"}};
        QCOMPARE(QStringList(rows.keys()), QStringList(expected.keys()));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // Once per device and action, however many objects took part in it.
            QCOMPARE(rows[it.key()].size(), 1);
            const QJsonObject row = rows[it.key()].first();
            QCOMPARE(row["outcome"].toString(), it.value());
            QCOMPARE(row["ok"].toBool(), it.value() == "ok");
            // A device left alone says why; a failure always does.
            if (it.value() == "ok")
                QCOMPARE(row["error"].toString(), QString());
            else if (it.value() == "failed")
                QVERIFY(!row["error"].toString().isEmpty());
            QVERIFY(row["time"].toString() >= start);
            QVERIFY(row["duration_ms"].toInt(-1) >= 0);
            QCOMPARE(row["workstation"].toString(), QSysInfo::machineHostName());
            QVERIFY(!row["user"].toString().isEmpty());
        }
        QCOMPARE(rows[host(Session) + " install"].first()["details"].toObject(), (QJsonObject{{"image", "kvnsw-16.4.3.bin"},
                                         {"kind", "software"},
                                         {"from", "16.4.2"},
                                         {"to", "16.4.3"}}));
        const auto details = [&rows](const QString &key) {
            return rows[key].first()["details"].toObject();
        };
        QCOMPARE(details(host(Basic) + " backup download")["name"].toString(),
                 QString("backup-2026-03-01-1.bin"));
        QCOMPARE(strings(details(host(Basic) + " backup delete")["names"].toArray()),
                 QStringList{"backup-2026-03-01-1.bin"});
        QVERIFY(!details(host(Target) + " queues install")["queues"].toArray().isEmpty());

        // --since leaves out what came before; hosts choose the devices.
        run = kvnctl({"history", "--since", middle, host(Session)});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines.size(), 1);
        QCOMPARE(run.lines.first()["action"].toString(), QString("reboot"));
        run = kvnctl({"history", "--since", "2999-01-01", host(Session)});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());

        // The devices' password is in no column of any row, as an outside reader sees them.
        run = kvnctl({"history"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.out.contains(password.toUtf8()));
        QProcess shell;
        shell.start("sqlite3", {"-batch",
                                RecordsDatabase::managerDirectory() + "/" + RecordsDatabase::fileName,
                                "SELECT * FROM history"});
        QVERIFY(shell.waitForFinished(60000));
        const QByteArray stored = shell.readAllStandardOutput();
        QVERIFY2(stored.contains("backup delete"), shell.readAllStandardError().constData());
        QVERIFY(!stored.contains(password.toUtf8()));
    }

    // kvnctl and another process (the window) write to the history at the same time: both
    // keep every row. The window writes as fast as it can but, as a real one, lets go of the
    // database between its rows: a writer that takes the lock again at once can keep the
    // other one waiting beyond its busy time-out on a loaded machine.
    void historyFromTwoProcessesAtOnce()
    {
        const QString start = pastNow();
        RecordsDatabase records(QStringLiteral("test-history"));
        QVERIFY2(records.open(RecordsDatabase::managerDirectory()),
                 qPrintable(records.errorString()));
        const QList<int> devices{Plain, Basic, Failing, Stuck, Cutting};
        QProcess process;
        startKvnctl(process, QStringList{"reboot", "--password-file", m_passwords, "--parallel",
                                         "5"} + hosts(devices));
        QVERIFY(process.waitForStarted());
        int written = 0;
        while (written < 40 || process.state() != QProcess::NotRunning) {
            HistoryEntry entry(QStringLiteral("window.example"), HistoryEntry::reboot);
            entry.setResult(true, QString());
            QVERIFY2(DeviceHistory::append(records, entry), qPrintable(records.errorString()));
            ++written;
            QTest::qWait(1);
            QVERIFY(written < 100000);
        }
        QVERIFY2(process.exitCode() == 0, process.readAllStandardOutput().constData());

        const Run run = kvnctl({"history", "--since", start});
        QCOMPARE(run.exitCode, 0);
        int fromWindow = 0;
        QMap<QString, int> fromKvnctl;
        for (const QJsonObject &line : run.lines) {
            if (line["host"].toString() == "window.example")
                ++fromWindow;
            else
                ++fromKvnctl[line["host"].toString()];
        }
        QCOMPARE(fromWindow, written);
        QCOMPARE(fromKvnctl.size(), devices.size());
        for (int device : devices)
            QCOMPARE(fromKvnctl.value(host(device)), 1);
    }

    // A row the records refuse (as when the window held them past the busy time-out) does
    // not fail the reboot, but kvnctl says that it is lost.
    void historyRowLostIsSaid()
    {
        const QString file = RecordsDatabase::managerDirectory() + "/" + RecordsDatabase::fileName;
        const auto sql = [&file](const QString &statement) {
            QProcess shell;
            shell.start("sqlite3", {"-batch", file, statement});
            return shell.waitForFinished(60000) && shell.exitCode() == 0;
        };
        QVERIFY(sql("CREATE TRIGGER refuse BEFORE INSERT ON history "
                    "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END;"));
        const auto dropTrigger = qScopeGuard([&sql] { sql("DROP TRIGGER refuse"); });
        // Back from an earlier test's reboot first.
        QTRY_VERIFY_WITH_TIMEOUT(m_fleet.device(host(Plain))["online"].toBool(), 60000);
        const Run run = kvnctl({"reboot", host(Plain)});
        QVERIFY2(run.exitCode == 0, (run.err + run.out).constData());
        const QByteArray said = "kvnctl: the history lost the row of " + host(Plain).toUtf8();
        QVERIFY2(run.err.contains(said) && run.err.contains("refused for the test"),
                 run.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestKvnctlActions)
#include "tst_kvnctlactions.moc"
