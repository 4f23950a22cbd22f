// kvnctl's framework and its read commands against a mixed simulated fleet, run as the
// built program: hosts from arguments, files and the manager's list; passwords from a
// file or nowhere (no terminal); table and JSON output; exit codes; scan, status,
// details and reboot.
#include "simfleet.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// The generated fleet: the first twelve are one of each kind, then the first kinds again.
enum Kind {
    Plain,
    Session,
    Basic,
    Old,
    SessionAdmin,
    Refusing,
    NeverConnects,
    Hanging,
    Slow,
    Status500,
    Malformed,
    ErrorElement,
    SecondPlain,
    SecondSession,
    SecondBasic,
    FleetSize
};

// Longer than the slow device's 3 s, short enough for the hanging one.
const QString timeoutSeconds = QStringLiteral("8");

QString address(int device)
{
    return SimFleet::deviceAddress(device);
}

QStringList addresses(int from, int to)
{
    QStringList list;
    for (int device = from; device <= to; ++device)
        list << address(device);
    return list;
}

struct CtlRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QList<QJsonObject> lines; // the JSON lines of standard output

    QStringList hosts() const
    {
        QStringList list;
        for (const QJsonObject &line : lines)
            list << line.value("host").toString();
        return list;
    }
};

QStringList methodsAndUris(const QJsonArray &requests)
{
    QStringList list;
    for (const QJsonValue &request : requests) {
        list << request.toObject().value("method").toString() + ' ' +
                    request.toObject().value("uri").toString();
    }
    return list;
}

// A table as kvnctl prints it: each row's cells cut at the header's column starts.
QList<QHash<QString, QString>> parseTable(const QByteArray &text)
{
    QList<QByteArray> rows = text.split('\n');
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    QList<QHash<QString, QString>> table;
    if (rows.isEmpty())
        return table;
    const QString header = QString::fromUtf8(rows.takeFirst());
    QList<int> starts;
    QStringList names;
    static const QRegularExpression word(QStringLiteral("\\S+( \\S+)*"));
    auto it = word.globalMatch(header);
    while (it.hasNext()) {
        const auto match = it.next();
        starts << int(match.capturedStart());
        names << match.captured();
    }
    for (const QByteArray &row : rows) {
        const QString line = QString::fromUtf8(row);
        QHash<QString, QString> cells;
        for (int i = 0; i < starts.size(); ++i) {
            const int end = i + 1 < starts.size() ? starts.at(i + 1) : int(line.size());
            cells.insert(names.at(i), line.mid(starts.at(i), end - starts.at(i)).trimmed());
        }
        table << cells;
    }
    return table;
}

} // namespace

class TestKvnctl : public QObject
{
    Q_OBJECT
private:
    SimFleet m_fleet;
    QTemporaryDir m_work;
    CtlRun m_statusJson;   // the whole fleet, default parallel
    CtlRun m_statusSerial; // the same with --parallel 1
    CtlRun m_statusTable;

    QString configFile() const
    {
        return m_work.filePath(QStringLiteral("config/Korvath/Korvath KVN Manager.conf"));
    }

    QString writeFile(const QString &name, const QByteArray &content,
                      QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        const QString path = m_work.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(content);
        file.close();
        file.setPermissions(permissions);
        return path;
    }

    // Runs the built kvnctl to its end, in a session of its own: it has no controlling
    // terminal, as under cron, so that a password prompt can only be cancelled.
    CtlRun kvnctl(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_work.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_work.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_work.filePath(QStringLiteral("data")));
        process.setProcessEnvironment(env);
        process.setChildProcessModifier([] { ::setsid(); });
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral(KVN_BINARY_DIR "/tools/kvnctl/kvnctl"), arguments);
        CtlRun run;
        // Far beyond any run here: a run that takes this long hangs.
        run.finished = process.waitForFinished(240000);
        if (!run.finished) {
            process.kill();
            process.waitForFinished();
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        for (const QByteArray &line : run.out.split('\n')) {
            if (line.isEmpty())
                continue;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            if (document.isObject())
                run.lines << document.object();
        }
        return run;
    }

    QStringList fleetStatusArguments(const QStringList &options)
    {
        return QStringList{QStringLiteral("status"), QStringLiteral("--timeout"), timeoutSeconds} +
               options + addresses(Plain, ErrorElement);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        QVERIFY(QDir(m_work.path()).mkpath(QStringLiteral("config/Korvath")));
        QVERIFY2(m_fleet.start(FleetSize), qPrintable(m_fleet.errorString()));
    }

    void statusJson_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("error");

        QTest::newRow("plain") << int(Plain) << true << 0 << "ok"
                               << "";
        QTest::newRow("session login") << int(Session) << true << 0 << "ok"
                                       << "";
        QTest::newRow("basic password") << int(Basic) << true << 0 << "ok"
                                        << "";
        QTest::newRow("old protocol") << int(Old) << false << 104 << "not compatible"
                                      << "KVN Manager not supported";
        QTest::newRow("refusing") << int(Refusing) << false << 3 << "no response"
                                  << "Connection refused";
        QTest::newRow("never connects") << int(NeverConnects) << false << 7 << "no response"
                                        << "Request timeout";
        QTest::newRow("hanging") << int(Hanging) << false << 7 << "no response"
                                 << "Request timeout";
        QTest::newRow("slow") << int(Slow) << true << 0 << "ok"
                              << "";
        QTest::newRow("status 500") << int(Status500) << false << 104 << "not compatible"
                                    << "HTTP response: 500";
        QTest::newRow("malformed xml") << int(Malformed) << false << 103 << "no response"
                                       << "Returned data is not in valid format";
        QTest::newRow("error element") << int(ErrorElement) << false << 101 << "not compatible"
                                       << "Error from server: disk full";
    }

    void statusJson()
    {
        QFETCH(int, device);
        QFETCH(bool, ok);
        QFETCH(int, code);
        QFETCH(QString, state);
        QFETCH(QString, error);
        if (!m_statusJson.finished)
            m_statusJson = kvnctl(fleetStatusArguments({QStringLiteral("--json")}));
        QVERIFY(m_statusJson.finished);
        QCOMPARE(m_statusJson.exitCode, 1); // some devices failed
        QCOMPARE(m_statusJson.hosts(), addresses(Plain, ErrorElement));

        const QJsonObject line = m_statusJson.lines.at(device);
        QCOMPARE(line.value("host").toString(), address(device));
        QCOMPARE(line.value("ok").toBool(), ok);
        QCOMPARE(line.value("code").toInt(), code);
        QCOMPARE(line.value("error").toString(), error);
        QCOMPARE(line.value("state").toString(), state);
        QCOMPARE(line.value("address").toString(), address(device));
        const QJsonObject simulated = m_fleet.device(address(device));
        QCOMPARE(line.value("name").toString(),
                 ok ? simulated.value("hostname").toString() : QString());
        QCOMPARE(line.value("software").toString(),
                 ok ? simulated.value("swversion").toString() : QString());
        QCOMPARE(line.value("firmware").toString(),
                 ok ? simulated.value("fwversion").toString() : QString());
    }

    // Devices finish in another order at five at a time; the output may not show it.
    void parallelGivesTheSameOutput()
    {
        if (!m_statusJson.finished)
            m_statusJson = kvnctl(fleetStatusArguments({QStringLiteral("--json")}));
        m_statusSerial = kvnctl(
            fleetStatusArguments({QStringLiteral("--json"), QStringLiteral("--parallel"), "1"}));
        QVERIFY(m_statusSerial.finished);
        QCOMPARE(m_statusSerial.exitCode, m_statusJson.exitCode);
        QCOMPARE(m_statusSerial.lines.size(), int(ErrorElement) + 1);
        QCOMPARE(m_statusSerial.out, m_statusJson.out);
        const CtlRun five = kvnctl(
            fleetStatusArguments({QStringLiteral("--json"), QStringLiteral("--parallel"), "5"}));
        QCOMPARE(five.out, m_statusJson.out);
    }

    void statusTable()
    {
        if (!m_statusJson.finished)
            m_statusJson = kvnctl(fleetStatusArguments({QStringLiteral("--json")}));
        m_statusTable = kvnctl(fleetStatusArguments({}));
        QVERIFY(m_statusTable.finished);
        QCOMPARE(m_statusTable.exitCode, 1);
        QVERIFY(m_statusTable.lines.isEmpty());
        const QByteArray header = m_statusTable.out.left(m_statusTable.out.indexOf('\n'));
        QCOMPARE(QString::fromUtf8(header).simplified(),
                 QStringLiteral("HOST ADDRESS NAME SOFTWARE FIRMWARE STATE RESULT"));
        const auto table = parseTable(m_statusTable.out);
        QCOMPARE(table.size(), m_statusJson.lines.size());
        for (int i = 0; i < table.size(); ++i) {
            const QJsonObject &line = m_statusJson.lines.at(i);
            const auto &row = table.at(i);
            QCOMPARE(row.value("HOST"), line.value("host").toString());
            QCOMPARE(row.value("ADDRESS"), line.value("address").toString());
            QCOMPARE(row.value("NAME"), line.value("name").toString());
            QCOMPARE(row.value("SOFTWARE"), line.value("software").toString());
            QCOMPARE(row.value("FIRMWARE"), line.value("firmware").toString());
            QCOMPARE(row.value("STATE"), line.value("state").toString());
            QCOMPARE(row.value("RESULT"), line.value("ok").toBool()
                                              ? QStringLiteral("ok")
                                              : line.value("error").toString());
        }
        // No trailing blanks: the last column is not padded.
        for (const QByteArray &row : m_statusTable.out.split('\n'))
            QVERIFY2(!row.endsWith(' '), row.constData());
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        QTest::newRow("every device answers")
            << QStringList{"status", address(Plain), address(Basic)} << 0 << "";
        QTest::newRow("one device fails")
            << QStringList{"status", address(Plain), address(Refusing)} << 1 << "";
        QTest::newRow("no command") << QStringList{} << 2 << "no command given";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "unknown command";
        QTest::newRow("no host") << QStringList{"status"} << 2 << "no host given";
        QTest::newRow("unknown option")
            << QStringList{"status", "--bogus", address(Plain)} << 2 << "bogus";
        QTest::newRow("parallel 0")
            << QStringList{"status", "--parallel", "0", address(Plain)} << 2 << "--parallel";
        QTest::newRow("parallel 33")
            << QStringList{"status", "--parallel", "33", address(Plain)} << 2 << "--parallel";
        QTest::newRow("parallel text")
            << QStringList{"status", "--parallel", "x", address(Plain)} << 2 << "--parallel";
        QTest::newRow("timeout 0")
            << QStringList{"status", "--timeout", "0", address(Plain)} << 2 << "--timeout";
        QTest::newRow("shell in a host argument")
            << QStringList{"status", "kvn;reboot"} << 2 << "host argument 1";
        QTest::newRow("path in a host argument")
            << QStringList{"status", address(Plain), "../etc"} << 2 << "host argument 2";
        QTest::newRow("missing password file")
            << QStringList{"status", "--password-file", "/nonexistent/pw", address(Plain)} << 2
            << "/nonexistent/pw";
        QTest::newRow("missing host file")
            << QStringList{"status", "--hosts", "/nonexistent/hosts"} << 2 << "/nonexistent/hosts";
        QTest::newRow("scan without range") << QStringList{"scan"} << 2 << "no range given";
        QTest::newRow("scan rate 0")
            << QStringList{"scan", "--rate", "0", "10.0.0.1-10.0.0.5"} << 2 << "--rate";
        QTest::newRow("scan rate 1001")
            << QStringList{"scan", "--rate", "1001", "10.0.0.1-10.0.0.5"} << 2 << "--rate";
        QTest::newRow("scan range downwards")
            << QStringList{"scan", "10.0.0.5-10.0.0.1"} << 2 << "lower";
        QTest::newRow("scan prefix 33") << QStringList{"scan", "10.0.0.0/33"} << 2 << "range";
        QTest::newRow("scan single address") << QStringList{"scan", "10.0.0.0/32"} << 2 << "range";
        QTest::newRow("scan host") << QStringList{"scan", "kvn-0001"} << 2 << "range";
        QTest::newRow("empty host file")
            << QStringList{"reboot", "--hosts", "/dev/null"} << 2 << "no host given";
    }

    void exitCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        m_fleet.clearRequests();
        const CtlRun run = kvnctl(arguments);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
        if (exitCode == 2) {
            // A usage error sends nothing.
            QVERIFY(run.out.isEmpty());
            QCOMPARE(m_fleet.requests().size(), 0);
        }
    }

    void help_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("general") << QStringList{"--help"}
                                 << QStringList{"scan RANGE",  "status HOST",     "details HOST",
                                                "reboot HOST", "--password-file", "--json",
                                                "--parallel",  "Exit status"};
        QTest::newRow("scan") << QStringList{"scan", "--help"}
                              << QStringList{"scan RANGE", "--rate"};
        QTest::newRow("status") << QStringList{"status", "--help"}
                                << QStringList{"status HOST", "--hosts", "--from-list"};
    }

    void help()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        const CtlRun run = kvnctl(arguments);
        QCOMPARE(run.exitCode, 0);
        for (const QString &text : expected)
            QVERIFY2(run.out.contains(text.toUtf8()), qPrintable(text));
    }

    void passwordFilePermissions_data()
    {
        QTest::addColumn<int>("permissions");
        QTest::addColumn<int>("exitCode");
        const int owner = int(QFile::ReadOwner | QFile::WriteOwner);
        QTest::newRow("owner only") << owner << 0;
        QTest::newRow("owner read only") << int(QFile::ReadOwner) << 0;
        QTest::newRow("group read") << (owner | int(QFile::ReadGroup)) << 2;
        QTest::newRow("group write") << (owner | int(QFile::WriteGroup)) << 2;
        QTest::newRow("group execute") << (owner | int(QFile::ExeGroup)) << 2;
        QTest::newRow("others read") << (owner | int(QFile::ReadOther)) << 2;
        QTest::newRow("others write") << (owner | int(QFile::WriteOther)) << 2;
        QTest::newRow("others execute") << (owner | int(QFile::ExeOther)) << 2;
    }

    void passwordFilePermissions()
    {
        QFETCH(int, permissions);
        QFETCH(int, exitCode);
        const QString path =
            writeFile(QStringLiteral("passwords"), address(Session).toUtf8() + " secret\n",
                      QFile::Permissions(permissions));
        m_fleet.clearRequests();
        const CtlRun run = kvnctl({"status", "--json", "--password-file", path, address(Plain)});
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 2) {
            QVERIFY2(run.err.contains(path.toUtf8()), run.err.constData());
            QVERIFY2(run.err.contains("chmod 600"), run.err.constData());
            QCOMPARE(m_fleet.requests().size(), 0);
        } else {
            QCOMPARE(run.hosts(), QStringList{address(Plain)});
        }
    }

    void hostileHostFileLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("blank inside") << QByteArray("kvn a");
        QTest::newRow("semicolon") << QByteArray("kvn;reboot");
        QTest::newRow("command substitution") << QByteArray("$(id)");
        QTest::newRow("backquotes") << QByteArray("`id`");
        QTest::newRow("pipe") << QByteArray("kvn|cat");
        QTest::newRow("redirection") << QByteArray("kvn>out");
        QTest::newRow("parent folder") << QByteArray("../../etc/passwd");
        QTest::newRow("option") << QByteArray("-rf");
        QTest::newRow("control character") << QByteArray("kvn\x01"
                                                         "a");
        QTest::newRow("escape sequence") << QByteArray("\x1b[2J");
        QTest::newRow("very long") << QByteArray(300, 'a');
        QTest::newRow("url") << QByteArray("http://kvn/");
    }

    void hostileHostFileLine()
    {
        QFETCH(QByteArray, line);
        const QString path =
            writeFile(QStringLiteral("hosts"),
                      "# devices\n" + address(Plain).toUtf8() + "\n\n" + line + "\n");
        m_fleet.clearRequests();
        const CtlRun run = kvnctl({"status", "--hosts", path});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("line 4"), run.err.constData());
        // The line itself is never echoed.
        QVERIFY2(!run.err.contains(line), run.err.constData());
        QVERIFY(run.out.isEmpty());
        QCOMPARE(m_fleet.requests().size(), 0);
    }

    // Arguments first, then the file's hosts; comments, blank lines and repeats skipped.
    void hostFile()
    {
        const QString path =
            writeFile(QStringLiteral("hosts"),
                      "# devices\n  " + address(Basic).toUtf8() + "  # the Basic one\n\n" +
                          address(Plain).toUtf8() + "\n" + address(Session).toUtf8() + "\n" +
                          address(Basic).toUtf8() + "\n");
        const CtlRun run = kvnctl({"status", "--json", "--hosts", path, address(Session)});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.hosts(), (QStringList{address(Session), address(Basic), address(Plain)}));
    }

    void fromListLeavesTheSettingsUnchanged()
    {
        const QByteArray settings = "[KVNTree]\nautorefresh=true\nrefreshival=60\n"
                                    "server\\1\\host=" +
                                    address(Basic).toUtf8() +
                                    "\nserver\\1\\ssl=false\n"
                                    "server\\2\\host=" +
                                    address(Refusing).toUtf8() +
                                    "\nserver\\2\\ssl=false\n"
                                    "server\\3\\host=" +
                                    address(Plain).toUtf8() +
                                    "\nserver\\3\\ssl=false\n"
                                    "server\\size=3\n";
        const QString path = configFile();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(settings);
        file.close();
        // An old time stamp, so that any rewrite shows.
        const QDateTime stamp = QDateTime::currentDateTime().addDays(-3);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        file.close();
        const QStringList before = QDir(QFileInfo(path).path()).entryList(QDir::Files);

        const CtlRun run = kvnctl({"status", "--json", "--from-list"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1); // the refusing device
        QCOMPARE(run.hosts(), (QStringList{address(Basic), address(Refusing), address(Plain)}));
        QCOMPARE(run.lines.at(0).value("name").toString(),
                 m_fleet.device(address(Basic)).value("hostname").toString());

        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), settings);
        QCOMPARE(QFileInfo(path).lastModified(), stamp);
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files), before);
        QVERIFY(QFile::remove(path));
    }

    void details()
    {
        const CtlRun run = kvnctl({"details", "--json", address(Plain)});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines.size(), 1);
        const QJsonObject line = run.lines.first();
        const QJsonObject simulated = m_fleet.device(address(Plain));
        const QJsonObject parameters = line.value("parameters").toObject();
        QCOMPARE(parameters.value("hostname").toString(), simulated.value("hostname").toString());
        QCOMPARE(parameters.value("swversion").toString(), simulated.value("swversion").toString());
        QCOMPARE(parameters.value("mac").toString(), simulated.value("mac").toString());
        QStringList expectedQueues;
        for (const QJsonValue &printer : simulated.value("printers").toArray())
            expectedQueues << printer.toObject().value("name").toString();
        QVERIFY(!expectedQueues.isEmpty());
        QStringList queues;
        for (const QJsonValue &queue : line.value("queues").toArray())
            queues << queue.toObject().value("name").toString();
        QCOMPARE(queues, expectedQueues);
        const QJsonObject firstPrinter = simulated.value("printers").toArray().first().toObject();
        const QJsonObject firstQueue = line.value("queues").toArray().first().toObject();
        QCOMPARE(firstQueue.value("comment").toString(),
                 firstPrinter.value("printer-info").toString());
        QCOMPARE(firstQueue.value("uri").toString(), firstPrinter.value("device-uri").toString());
        QStringList expectedDrivers;
        for (const QJsonValue &driver : simulated.value("drivers").toArray())
            expectedDrivers << driver.toObject().value("name").toString();
        QStringList drivers;
        for (const QJsonValue &driver : line.value("drivers").toArray())
            drivers << driver.toObject().value("name").toString();
        QCOMPARE(drivers, expectedDrivers);

        const CtlRun text = kvnctl({"details", address(Plain)});
        QCOMPARE(text.exitCode, 0);
        QVERIFY(text.out.startsWith("device: " + address(Plain).toUtf8() + '\n'));
        QVERIFY(text.out.contains(
            "  hostname = " + simulated.value("hostname").toString().toUtf8() + '\n'));
        for (const QString &queue : std::as_const(expectedQueues))
            QVERIFY(text.out.contains("queue: " + queue.toUtf8() + '\n'));
        for (const QString &driver : std::as_const(expectedDrivers))
            QVERIFY(text.out.contains("driver: " + driver.toUtf8() + '\n'));

        const CtlRun failed = kvnctl({"details", "--json", address(ErrorElement)});
        QCOMPARE(failed.exitCode, 1);
        QCOMPARE(failed.lines.size(), 1);
        QCOMPARE(failed.lines.first().value("code").toInt(), 101);
    }

    void scan_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        const QString block = SimFleet::block();
        QTest::newRow("range at the documented pace")
            << QStringList{block + ".1-" + block + ".13"} << int(Plain) << int(ErrorElement);
        QTest::newRow("cidr at a faster rate")
            << QStringList{"--rate", "200", block + ".0/29"} << int(Plain) << 5;
        QTest::newRow("two ranges") << QStringList{"--rate", "500", block + ".1-" + block + ".3",
                                                   block + ".4-" + block + ".5"}
                                    << int(Plain) << int(Old);
    }

    void scan()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, first);
        QFETCH(int, last);
        const CtlRun run = kvnctl(QStringList{"scan", "--json"} + arguments);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QHash<QString, QJsonObject> found;
        for (const QJsonObject &line : run.lines)
            found.insert(line.value("address").toString(), line);
        QStringList expected;
        for (int device = first; device <= last; ++device) {
            const QJsonObject simulated = m_fleet.device(address(device));
            const QString snmp = simulated.value("faults").toObject().value("snmp").toString();
            if (snmp == QLatin1String("silent") || snmp == QLatin1String("error-status"))
                continue;
            expected << address(device);
            const QJsonObject line = found.value(address(device));
            QCOMPARE(line.value("ok").toBool(), true);
            QCOMPARE(line.value("name").toString(), simulated.value("hostname").toString());
            QCOMPARE(line.value("software").toString(), simulated.value("swversion").toString());
            QCOMPARE(line.value("type").toInt(), simulated.value("type").toInt());
        }
        QStringList foundAddresses = found.keys();
        std::sort(foundAddresses.begin(), foundAddresses.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(foundAddresses, expected);
        QCOMPARE(run.lines.size(), expected.size());
    }

    void scanTable()
    {
        const QString block = SimFleet::block();
        const CtlRun run = kvnctl({"scan", "--rate", "500", block + ".1-" + block + ".4"});
        QCOMPARE(run.exitCode, 0);
        const auto table = parseTable(run.out);
        QCOMPARE(table.size(), 3);
        for (int device = Plain; device <= Basic; ++device) {
            QCOMPARE(table.at(device).value("ADDRESS"), address(device));
            QCOMPARE(table.at(device).value("NAME"),
                     m_fleet.device(address(device)).value("hostname").toString());
        }
    }

    // Without a terminal a refused password fails the device at once: no second login,
    // no reboot, no waiting for input.
    void rejectedPasswordWithoutTerminal_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("logins");
        QTest::newRow("session login") << int(SecondSession) << 106 << 1;
        QTest::newRow("basic password") << int(SecondBasic) << 8 << 0;
    }

    void rejectedPasswordWithoutTerminal()
    {
        QFETCH(int, device);
        QFETCH(int, code);
        QFETCH(int, logins);
        const QString path =
            writeFile(QStringLiteral("wrong-passwords"), address(device).toUtf8() + " wrong\n");
        m_fleet.clearRequests();
        const CtlRun run = kvnctl({"reboot", "--json", "--password-file", path, address(device)});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines.size(), 1);
        QCOMPARE(run.lines.first().value("ok").toBool(), false);
        QCOMPARE(run.lines.first().value("code").toInt(), code);
        QVERIFY(!run.out.contains("wrong"));
        QVERIFY(!run.err.contains("wrong"));
        const QStringList requests = methodsAndUris(m_fleet.requests(address(device)));
        QCOMPARE(requests.count(QStringLiteral("POST /checklogin.php")), logins);
        QVERIFY(m_fleet.device(address(device)).value("online").toBool());
    }

    void reboot()
    {
        const QString path =
            writeFile(QStringLiteral("passwords"),
                      "# the fleet's passwords\n" + address(SecondSession).toUtf8() + " secret\n" +
                          address(SecondBasic).toUtf8() + "\tsecret\n");
        m_fleet.clearRequests();
        const QStringList hosts{address(SecondPlain), address(SecondSession), address(SecondBasic)};
        const CtlRun run = kvnctl(QStringList{"reboot", "--json", "--password-file", path} + hosts);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.hosts(), hosts);
        for (const QJsonObject &line : run.lines) {
            QCOMPARE(line.value("ok").toBool(), true);
            QCOMPARE(line.value("software").toString(),
                     m_fleet.device(line.value("host").toString()).value("swversion").toString());
        }
        const QString reboot = QStringLiteral("GET /binary/bin/reboot");
        const QStringList plain = methodsAndUris(m_fleet.requests(address(SecondPlain)));
        QCOMPARE(plain, (QStringList{"GET /binary/info", reboot}));
        const QStringList session = methodsAndUris(m_fleet.requests(address(SecondSession)));
        QCOMPARE(session, (QStringList{"GET /binary/info", "POST /checklogin.php", reboot}));
        const QStringList basic = methodsAndUris(m_fleet.requests(address(SecondBasic)));
        QCOMPARE(basic.first(), QStringLiteral("GET /binary/info"));
        QCOMPARE(basic.last(), reboot);
        QVERIFY(!basic.contains(QStringLiteral("POST /checklogin.php")));
        // The request the device took carried the password from the file.
        bool authorized = false;
        const QJsonObject last = m_fleet.requests(address(SecondBasic)).last().toObject();
        for (const QJsonValue &header : last.value("headers").toArray()) {
            if (header.toArray().first().toString().compare("Authorization", Qt::CaseInsensitive) ==
                0)
                authorized = header.toArray().last().toString() ==
                             "Basic " + QByteArray("admin:secret").toBase64();
        }
        QVERIFY(authorized);
    }
};

QTEST_GUILESS_MAIN(TestKvnctl)
#include "tst_kvnctl.moc"
