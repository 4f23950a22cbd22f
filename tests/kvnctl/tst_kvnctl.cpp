// kvnctl's framework and its read commands against a mixed simulated fleet, run as the
// built program: hosts from arguments, files, standard input and the manager's list;
// passwords from a file, a pipe, a terminal or nowhere (no terminal); table and JSON
// output, ordered or not, quiet or not; standard output that cannot be written; signals
// and a terminal left as it was; the total time a device may take; exit codes; scan,
// status, details and reboot.
#include "base/version.h"
#include "forwardingproxy.h"
#include "peertool.h"
#include "simfleet.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The generated fleet: the first twelve are one of each kind, then the first kinds again.
enum Kind {
    // The numbers are positions in the fleet that SimFleet generates, starting at 0, and they are
    // used as addresses, as row numbers and as indexes into the JSON lines. Inserting a kind in
    // the middle shifts everything after it.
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
    // The reboot and password tests work on the second devices of these three kinds, so that the
    // first ones stay online for the tests that read the fleet.
    SecondPlain,
    SecondSession,
    SecondBasic,
    // Not a device but the count, 15, that initTestCase() passes to the fleet.
    FleetSize
};

// Longer than the slow device's 3 s, short enough for the hanging one.
const QString timeoutSeconds = QStringLiteral("8");

// Device 0 has the address ending in .2 and device 11 the one ending in .13, which the ranges in
// the scan tests depend on. The address ending in .1 belongs to no device.
QString address(int device)
{
    return SimFleet::deviceAddress(device);
}

// Both ends are included: addresses(Plain, ErrorElement) gives twelve addresses, in the order of
// the enum.
QStringList addresses(int from, int to)
{
    QStringList list;
    for (int device = from; device <= to; ++device)
        list << address(device);
    return list;
}

// The result of one run. An exit code of -1 means that the process was ended by a signal or had to
// be killed, which is different from an exit status of 128 + signal that kvnctl returns by itself.
struct CtlRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QList<QJsonObject> lines; // the JSON lines of standard output

    // Keeps the order in which the lines were printed, so comparing this list checks the order of
    // the output as well as its content.
    QStringList hosts() const
    {
        QStringList list;
        for (const QJsonObject &line : lines)
            list << line.value("host").toString();
        return list;
    }
};

// Turns recorded requests into strings such as "GET /binary/info", in the order of the record, so
// that a test can compare a whole conversation with a device in one step.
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
    // The text ends with a line break, so split() leaves an empty last element that would
    // otherwise count as a row.
    QList<QByteArray> rows = text.split('\n');
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    QList<QHash<QString, QString>> table;
    if (rows.isEmpty())
        return table;
    const QString header = QString::fromUtf8(rows.takeFirst());
    QList<int> starts;
    QStringList names;
    // Words with a single space between them count as one column name; only two or more blanks
    // separate columns. "HOST  ADDRESS" gives two columns starting at 0 and 6, while "HOST
    // ADDRESS" would give one.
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
            // A cell reaches to the start of the next column, and the last one to the end of its
            // line. A row that ends before a column starts gives an empty cell, which matters
            // because the last column is not padded.
            const int end = i + 1 < starts.size() ? starts.at(i + 1) : int(line.size());
            cells.insert(names.at(i), line.mid(starts.at(i), end - starts.at(i)).trimmed());
        }
        table << cells;
    }
    return table;
}

// Terminal columns of a test string: the wide characters the tests use (CJK, emoji)
// take two, combining marks none.
int testWidth(char32_t c)
{
    // The combining diaeresis U+0308 is such a mark: it is drawn over the letter before it.
    if (QChar::category(c) == QChar::Mark_NonSpacing)
        return 0;
    // A coarse rule that fits the strings used here: U+30D7 and U+1F600 give 2, Latin letters give
    // 1. Everything from U+1100 upwards counts as wide, so a test string with, say, an ellipsis
    // (U+2026) would be measured as two columns for it.
    return c >= 0x1100 ? 2 : 1;
}

// A table line with each wide character followed by a filler, so that string positions are
// terminal columns; the fillers are removed from the cells again.
QString byColumns(const QString &line)
{
    QString expanded;
    // Goes through whole code points, because a character beyond U+FFFF is two units in a QString
    // and must be measured once.
    for (const char32_t c : QStringView(line).toUcs4()) {
        expanded += QString::fromUcs4(&c, 1);
        // U+FFFF is a noncharacter that no device name here contains, so removing it later takes
        // away nothing but fillers.
        if (testWidth(c) == 2)
            expanded += QChar(0xFFFF);
    }
    return expanded;
}

// A pseudo-terminal that a kvnctl run has as its controlling terminal, as at a shell.
class PseudoTerminal
{
public:
    // Opens both ends: the test reads and types on the master, the program sees the slave as its
    // terminal. When openpty() fails, both descriptors stay -1 and isOpen() returns false, so a
    // test has to check that first.
    PseudoTerminal() { m_open = ::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) == 0; }
    ~PseudoTerminal()
    {
        if (m_open) {
            ::close(m_master);
            ::close(m_slave);
        }
    }
    bool isOpen() const { return m_open; }
    // For QProcess::setChildProcessModifier(): a session of its own with this terminal.
    std::function<void()> controlling() const
    {
        // The descriptor is copied into the function, which runs in the child process between fork
        // and exec. setsid() has to come first: only the leader of a session that has no terminal
        // yet can take one with TIOCSCTTY.
        const int slave = m_slave;
        return [slave] {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
        };
    }
    // For a run that should have just one of its streams on the terminal, given to QProcess as a
    // file name.
    QString slaveName() const { return QString::fromLocal8Bit(::ttyname(m_slave)); }
    // Echo is a setting of the terminal and not of a descriptor, so the test sees through its own
    // slave descriptor what the program has changed, also after the program has ended. A failed
    // tcgetattr() counts as echo off.
    bool echoOn() const
    {
        termios settings;
        return ::tcgetattr(m_slave, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    // Bytes written to the master arrive as if typed on the keyboard. The terminal treats control
    // characters accordingly: 0x03 becomes SIGINT for the program in the foreground and 0x04 the
    // end of input.
    void type(const QByteArray &bytes) const
    {
        [[maybe_unused]] const ssize_t written =
            ::write(m_master, bytes.constData(), size_t(bytes.size()));
    }
    // Reads what the program writes on the terminal until text shows; false after
    // timeoutMs without it.
    bool waitFor(const QByteArray &text, int timeoutMs)
    {
        // m_seen keeps everything read so far, so a text that arrived during an earlier call is
        // found at once. A text split over two reads is found too, because the search covers the
        // whole buffer.
        QDeadlineTimer deadline(timeoutMs);
        while (!m_seen.contains(text)) {
            pollfd fd{m_master, POLLIN, 0};
            // The wait is at least 1 ms, since remainingTime() is 0 once the deadline has passed.
            // A poll() that returns early, for example because of a signal, is simply repeated
            // until then.
            const int ready = ::poll(&fd, 1, int(qMax<qint64>(1, deadline.remainingTime())));
            if (ready <= 0 && deadline.hasExpired())
                return false;
            if (ready > 0) {
                char buffer[4096];
                // The test holds the slave open itself, so the end of the program does not end
                // this reading. If the program exits without writing the text, the wait runs to
                // its full time-out.
                const ssize_t got = ::read(m_master, buffer, sizeof buffer);
                if (got <= 0)
                    return false;
                m_seen.append(buffer, got);
            }
        }
        return true;
    }
    QByteArray seen() const { return m_seen; }

private:
    int m_master = -1;
    int m_slave = -1;
    bool m_open = false;
    QByteArray m_seen;
};

} // namespace

// Each test runs the built kvnctl as a separate process and compares its exit code, its output and
// the requests recorded by the fleet. Fleet, work folder and settings file are shared by all
// tests. Whoever changes a device name or password, or writes the settings file, has to put it
// back before the next test.
class TestKvnctl : public QObject
{
    Q_OBJECT
private:
    SimFleet m_fleet;
    QTemporaryDir m_work;
    // Filled by whichever test needs it first, since a run over the whole fleet waits for several
    // time-outs. Each user checks "finished" and runs it if necessary, so a test can also be
    // started alone.
    CtlRun m_statusJson;   // the whole fleet, default parallel
    CtlRun m_statusSerial; // the same with --parallel 1
    CtlRun m_statusTable;

    // The place where a QSettings file lies under the XDG_CONFIG_HOME given to kvnctl. A settings
    // file left here would give later runs a device list, groups or a proxy, so the tests that
    // write it also remove it.
    QString configFile() const
    {
        return m_work.filePath(QStringLiteral("config/Korvath/Korvath KVN Manager.conf"));
    }

    // Returns an empty path when the file cannot be opened. By default only the owner may read and
    // write it, because kvnctl refuses a password file that is open to group or others. The same
    // name can be used again: its old content is cut off.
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

    // Starts the built kvnctl in a session of its own: it has no controlling terminal, as
    // under cron, so that a password prompt can only be cancelled. Standard input is
    // empty unless a file is given.
    void startKvnctl(QProcess &process, const QStringList &arguments,
                     const QString &input = QString())
    {
        // All folders in which the run could find or leave personal data lie in m_work, so the
        // user's own device list and settings do not affect the result.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_work.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_work.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_work.filePath(QStringLiteral("data")));
        process.setProcessEnvironment(env);
        // setsid() separates the child from the terminal on which the tests are run. Otherwise a
        // password prompt could appear there and wait for somebody to type.
        process.setChildProcessModifier([] { ::setsid(); });
        // With the null device a read from standard input ends at once. A test that wants to pipe
        // something in passes the path of a file with the content.
        process.setStandardInputFile(input.isEmpty() ? QProcess::nullDevice() : input);
        process.start(QStringLiteral(KVN_BINARY_DIR "/tools/kvnctl/kvnctl"), arguments);
    }

    // Runs the built kvnctl to its end (see startKvnctl()).
    CtlRun kvnctl(const QStringList &arguments, const QString &input = QString())
    {
        QProcess process;
        startKvnctl(process, arguments, input);
        return finish(process);
    }

    // Waits for the end of a started run; run holds what was read of it before.
    static CtlRun finish(QProcess &process, CtlRun run = CtlRun())
    {
        // Far beyond any run here: a run that takes this long hangs.
        run.finished = process.waitForFinished(240000);
        // The process is killed and waited for, so that its output up to then can still be read.
        // "finished" stays false, which is what the tests check.
        if (!run.finished) {
            process.kill();
            process.waitForFinished();
        }
        // Only a normal end has an exit code of its own. A process that died from a signal gives
        // -1, so the tests for signals can tell that kvnctl caught the signal and left with 128 +
        // signal.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out += process.readAllStandardOutput();
        run.err += process.readAllStandardError();
        // Every line is tried as JSON, and what is not an object is passed over. A table or an
        // error text therefore leaves "lines" empty, which statusTable() uses to show that no JSON
        // was printed.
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

    // The twelve different kinds, once each and in the order of the enum, so the results can be
    // indexed with a Kind. The options stand before the hosts.
    QStringList fleetStatusArguments(const QStringList &options)
    {
        return QStringList{QStringLiteral("status"), QStringLiteral("--timeout"), timeoutSeconds} +
               options + addresses(Plain, ErrorElement);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        // Some tests write the settings file with QFile, which does not create folders.
        QVERIFY(QDir(m_work.path()).mkpath(QStringLiteral("config/Korvath")));
        QVERIFY2(m_fleet.start(FleetSize), qPrintable(m_fleet.errorString()));
    }

    // The expected line of eleven kinds. SessionAdmin has no row of its own, but its host is in
    // the run and is covered by the comparison of the host order. Several kinds share a code, such
    // as 104 for "old protocol" and "status 500", so only the error text tells these apart.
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
        // This also makes the index below valid: once the hosts come in the order of the enum,
        // line number "device" belongs to that device.
        QCOMPARE(m_statusJson.hosts(), addresses(Plain, ErrorElement));

        const QJsonObject line = m_statusJson.lines.at(device);
        QCOMPARE(line.value("host").toString(), address(device));
        QCOMPARE(line.value("ok").toBool(), ok);
        QCOMPARE(line.value("code").toInt(), code);
        QCOMPARE(line.value("error").toString(), error);
        QCOMPARE(line.value("state").toString(), state);
        QCOMPARE(line.value("address").toString(), address(device));
        // The expected values come from the simulator. For a failed device the fields must be
        // empty, so that half an answer is not presented as data.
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
        // With one device at a time the order of the output follows from the order of work. It
        // serves as the reference for the runs that ask several devices at once.
        m_statusSerial = kvnctl(
            fleetStatusArguments({QStringLiteral("--json"), QStringLiteral("--parallel"), "1"}));
        QVERIFY(m_statusSerial.finished);
        QCOMPARE(m_statusSerial.exitCode, m_statusJson.exitCode);
        // ErrorElement is 11, so twelve lines. Without this count two equally empty outputs would
        // pass the comparison below.
        QCOMPARE(m_statusSerial.lines.size(), int(ErrorElement) + 1);
        // Compares bytes, not parsed lines, so a different order of the fields or different
        // spacing would show as well.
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
        // simplified() reduces the padding between the columns to single blanks, since the widths
        // depend on the content.
        QCOMPARE(QString::fromUtf8(header).simplified(),
                 QStringLiteral("HOST ADDRESS NAME SOFTWARE FIRMWARE STATE RESULT"));
        const auto table = parseTable(m_statusTable.out);
        // The JSON run is the reference for the table: the same number of rows, in the same order,
        // with the same values. RESULT joins two JSON fields: "ok" for a success, otherwise the
        // error text.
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

    // The same results as comma-separated values: a name with a comma, quotes, a line
    // break and non-ASCII letters, read back by Python's csv module, is the name the
    // device gave; the header names the fields.
    void statusCsv()
    {
        const QString awkward = QStringLiteral("Halle 3, \"Nord\"\nLager Süd");
        const QString oldName = m_fleet.device(address(Plain)).value("hostname").toString();
        // The name has a comma, quotes and a line break, so the field is only read back correctly
        // if it is quoted and its quotes are doubled.
        QVERIFY(m_fleet.setDeviceState(address(Plain), {{"hostname", awkward}}));
        const QStringList hosts{address(Plain), address(Refusing), address(SecondPlain)};
        const CtlRun json = kvnctl(QStringList{"status", "--json"} + hosts);
        const CtlRun csv = kvnctl(QStringList{"status", "--csv"} + hosts);
        // The old name is restored before the first check of the results, because a failing
        // QCOMPARE leaves the function and the following tests would find the changed name.
        QVERIFY(m_fleet.setDeviceState(address(Plain), {{"hostname", oldName}}));
        QCOMPARE(csv.exitCode, 1);
        QVERIFY(csv.out.endsWith("\r\n"));

        // An independent reader is used, so a mistake in writing cannot be hidden by the same
        // mistake in reading. newline='' keeps Python from translating line breaks, so the one
        // inside the name arrives unchanged.
        const PeerToolResult read = PeerTool::run(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv, io, json, sys\n"
                            "rows = list(csv.reader(io.StringIO(sys.stdin.buffer.read()"
                            ".decode('utf-8'), newline='')))\n"
                            "print(json.dumps(rows))")},
            30000, csv.out);
        QVERIFY2(read.exitCode == 0, read.err.constData());
        const QJsonArray rows = QJsonDocument::fromJson(read.out).array();
        QCOMPARE(rows.size(), 1 + hosts.size());
        QCOMPARE(rows.at(0).toArray().toVariantList(),
                 (QVariantList{"host", "address", "name", "software", "firmware", "state",
                               "result"}));
        QCOMPARE(json.lines.size(), hosts.size());
        for (int i = 0; i < hosts.size(); ++i) {
            const QJsonObject &line = json.lines.at(i);
            const QJsonArray row = rows.at(i + 1).toArray();
            QCOMPARE(row.at(0).toString(), line.value("host").toString());
            QCOMPARE(row.at(1).toString(), line.value("address").toString());
            QCOMPARE(row.at(2).toString(), line.value("name").toString());
            QCOMPARE(row.at(5).toString(), line.value("state").toString());
            QCOMPARE(row.at(6).toString(), line.value("ok").toBool()
                                               ? QStringLiteral("ok")
                                               : line.value("error").toString());
        }
        // The rows above are compared with kvnctl's own JSON. This one is compared with the name
        // that was set, which also catches an error common to both formats.
        QCOMPARE(rows.at(1).toArray().at(2).toString(), awkward);
    }

    // The exit codes fall into three groups: 0 when every device did well, 1 when at least one
    // failed, and 2 when the command line is refused before any device is asked. A new row with
    // code 2 also has to meet the stricter checks in exitCodes().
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
        QTest::newRow("json and csv")
            << QStringList{"status", "--json", "--csv", address(Plain)} << 2
            << "--json and --csv exclude each other";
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
            << QStringList{"status", "kvn;reboot"} << 2 << "host argument 1 (\"kvn;reboot\")";
        QTest::newRow("path in a host argument") << QStringList{"status", address(Plain), "../etc"}
                                                 << 2 << "host argument 2 (\"../etc\")";
        // The escape character appears as a question mark in the message. Printed as it is, it
        // would let a host name send commands to the user's terminal.
        QTest::newRow("control character in a host argument")
            << QStringList{"status", "kvn\x1b[2J"} << 2 << "host argument 1 (\"kvn?[2J\")";
        QTest::newRow("max-time 0")
            << QStringList{"status", "--max-time", "0", address(Plain)} << 2 << "--max-time";
        QTest::newRow("max-time text")
            << QStringList{"status", "--max-time", "soon", address(Plain)} << 2 << "--max-time";
        // Loopback addresses no test fleet uses.
        QTest::newRow("scan of a /9 without --yes")
            << QStringList{"scan", "127.128.0.0/9"} << 2 << "8323072 addresses";
        // The range covers 131073 addresses, just over twice the 65536 of a /16. The count of the
        // /9 above is 32768 blocks of 256 with 254 addresses each, 8323072: the ones ending in .0
        // and .255 are not asked.
        QTest::newRow("scan of more than a /16 without --yes")
            << QStringList{"scan", "127.200.0.0-127.202.0.0"} << 2 << "need --yes";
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
        // The only address of this range ends in .0 and is one of those left out, so nothing
        // remains to be asked. That is reported as an error rather than as an empty result.
        QTest::newRow("scan of an address never asked")
            << QStringList{"scan", "10.0.0.0/32"} << 2 << "no address to ask";
        QTest::newRow("scan host") << QStringList{"scan", "kvn-0001"} << 2 << "range";
        // A host file without any host must not be taken for success, least of all for a reboot.
        QTest::newRow("empty host file")
            << QStringList{"reboot", "--hosts", "/dev/null"} << 2 << "no host given";
    }

    void exitCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // The record of the fleet goes on over all tests. Clearing it here makes the count below
        // refer to this run only.
        m_fleet.clearRequests();
        const CtlRun run = kvnctl(arguments);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
        // Refused arguments leave standard output empty, so that a script reading it does not take
        // a message for data. No request at all may have been recorded, not even for a good host
        // that stands before the bad one.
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
                                << QStringList{"status HOST", "--hosts",    "--from-list",
                                               "--group",     "--max-time", "--quiet",
                                               "--unordered", "--version"};
        // The line break is part of the expected text, so nothing may follow the version on its
        // line.
        QTest::newRow("version") << QStringList{"--version"}
                                 << QStringList{"kvnctl " + displayVersion() + "\n"};
    }

    // Help that was asked for goes to standard output with exit code 0. The usage errors in
    // exitCodes() write to standard error instead.
    void help()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        const CtlRun run = kvnctl(arguments);
        QCOMPARE(run.exitCode, 0);
        for (const QString &text : expected)
            QVERIFY2(run.out.contains(text.toUtf8()), qPrintable(text));
    }

    // Beyond the owner's two bits, each row adds one permission for group or others, and each
    // alone must lead to a refusal, including execute.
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
        // The file has a line only for the Session device, while the run asks Plain. A refusal
        // therefore comes from checking the file itself and not from using one of its passwords.
        const QString path =
            writeFile(QStringLiteral("passwords"), address(Session).toUtf8() + " secret\n",
                      QFile::Permissions(permissions));
        m_fleet.clearRequests();
        const CtlRun run = kvnctl({"status", "--json", "--password-file", path, address(Plain)});
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 2) {
            QVERIFY2(run.err.contains(path.toUtf8()), run.err.constData());
            // The message has to name the file as well as the command that repairs its
            // permissions.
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
        // The literal is split in two because a hexadecimal escape takes in every hexadecimal
        // digit that follows: written together, the "a" would become part of the number.
        QTest::newRow("control character") << QByteArray("kvn\x01"
                                                         "a");
        QTest::newRow("escape sequence") << QByteArray("\x1b[2J");
        // Every character is allowed here; only the length is wrong, since a DNS name has at most
        // 253 characters.
        QTest::newRow("very long") << QByteArray(300, 'a');
        QTest::newRow("url") << QByteArray("http://kvn/");
    }

    void hostileHostFileLine()
    {
        QFETCH(QByteArray, line);
        // The bad line is the fourth: a comment, a good host and a blank line come before it. The
        // message has to count all of them, so that the number is the one an editor shows. The
        // good host must not be asked either.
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
        // Basic is indented, has a comment behind it and appears a second time at the end. Session
        // stands in the file and is also given as an argument.
        const QString path =
            writeFile(QStringLiteral("hosts"),
                      "# devices\n  " + address(Basic).toUtf8() + "  # the Basic one\n\n" +
                          address(Plain).toUtf8() + "\n" + address(Session).toUtf8() + "\n" +
                          address(Basic).toUtf8() + "\n");
        const CtlRun run = kvnctl({"status", "--json", "--hosts", path, address(Session)});
        QCOMPARE(run.exitCode, 0);
        // Session comes first because it is an argument, and its line in the file is skipped as a
        // repeat. The rest follows in the order of the file, each host at its first place.
        QCOMPARE(run.hosts(), (QStringList{address(Session), address(Basic), address(Plain)}));
    }

    void fromListLeavesTheSettingsUnchanged()
    {
        // Written as plain bytes, not through QSettings, so that the file can be compared byte for
        // byte after the run. Even a rewrite with the same values could change the order or the
        // notation.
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
        // Opened again without cutting off the content, since setFileTime() needs an open file.
        // The time is set after the writing, which would otherwise replace it.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        file.close();
        // The names of the files are kept too, so that a lock file or a temporary file left beside
        // the settings would show.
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

    void groupOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QString>("error");
        QTest::newRow("one group") << QStringList{"--group", "Hamburg"} << 0
                                   << QStringList{address(Basic), address(Plain)} << "";
        // The groups are given as Bremen, Hamburg, but the hosts come in the order of the device
        // list: Basic and Plain from Hamburg, then SecondPlain from Bremen.
        QTest::newRow("repeated, in the list's order")
            << QStringList{"--group", "Bremen", "--group", "Hamburg"} << 0
            << QStringList{address(Basic), address(Plain), address(SecondPlain)} << "";
        QTest::newRow("after a host argument")
            << QStringList{address(Refusing), "--group", "Bremen"} << 1
            << QStringList{address(Refusing), address(SecondPlain)} << "";
        // The whole list already contains the device of the group, which must not be asked twice.
        QTest::newRow("with the whole list")
            << QStringList{"--from-list", "--group", "Bremen"} << 0
            << QStringList{address(Basic), address(Plain), address(SecondPlain)} << "";
        // One known group does not save the call: the unknown one stops it before any device is
        // asked. The expected text ends with a line break, so the list of groups has to be
        // complete.
        QTest::newRow("unknown group")
            << QStringList{"--group", "Hamburg", "--group", "Kiel"} << 2 << QStringList{}
            << "kvnctl: unknown group \"Kiel\"; the groups are \"Hamburg\", \"Bremen\"\n";
        QTest::newRow("names are exact") << QStringList{"--group", "hamburg"} << 2 << QStringList{}
                                         << "unknown group \"hamburg\"";
    }

    // --group takes the devices of a group of the manager's list, as the window keeps them
    // beside the list; an unknown group is a usage error that names the groups there are.
    void groupOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, hosts);
        QFETCH(QString, error);
        {
            // The block around this object matters: QSettings writes its file at the latest when
            // it is destroyed, and that has to happen before kvnctl starts.
            QSettings settings(configFile(), QSettings::IniFormat);
            settings.beginGroup("KVNTree");
            const QStringList listed{address(Basic), address(Plain), address(SecondPlain)};
            settings.beginWriteArray("server", int(listed.size()));
            for (int i = 0; i < listed.size(); ++i) {
                settings.setArrayIndex(i);
                settings.setValue("host", listed.at(i));
                settings.setValue("ssl", false);
            }
            settings.endArray();
            settings.beginWriteArray("devicegroups", 2);
            settings.setArrayIndex(0);
            settings.setValue("name", "Hamburg");
            // The group holds its hosts in the opposite order to the device list. The expected
            // order Basic, Plain can therefore only come from the list.
            settings.setValue("hosts", QStringList{address(Plain), address(Basic)});
            settings.setArrayIndex(1);
            settings.setValue("name", "Bremen");
            settings.setValue("hosts", QStringList{address(SecondPlain)});
            settings.endArray();
        }
        m_fleet.clearRequests();
        const CtlRun run = kvnctl(QStringList{"status", "--json"} + arguments);
        // Removed before the first check, so that a failing row does not leave the groups to the
        // following ones.
        QVERIFY(QFile::remove(configFile()));
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.hosts(), hosts);
        QVERIFY2(run.err.contains(error.toUtf8()), run.err.constData());
        if (exitCode == 2)
            QCOMPARE(m_fleet.requests().size(), 0);
    }

    void managersProxy_data()
    {
        QTest::addColumn<bool>("exceptions");
        QTest::newRow("exception list on") << true;
        QTest::newRow("exception list off") << false;
    }

    // The manager's proxy carries kvnctl's device requests as it carries the window's: a
    // device behind it is reached through it, a device on the exception list directly.
    void managersProxy()
    {
        QFETCH(bool, exceptions);
        ForwardingProxy proxy;
        // An address well above the fleet, whose fifteen devices end at .16, so the proxy cannot
        // be confused with a device.
        const QString proxyHost = SimFleet::block() + ".250";
        QVERIFY(proxy.listen(QHostAddress(proxyHost), 3128));
        {
            QSettings settings(configFile(), QSettings::IniFormat);
            settings.beginGroup("KVNTree");
            settings.setValue("use_proxy", true);
            settings.setValue("proxy_addr", proxyHost);
            settings.setValue("proxy_port", 3128);
            settings.setValue("use_noproxy", exceptions);
            settings.setValue("no_proxy", QStringList{"192.0.2.1", address(SecondPlain)});
        }
        // Runs on every way out of the function, also when a check fails. Left behind, these
        // settings would send the requests of later tests to a proxy that no longer exists.
        const auto removeSettings = qScopeGuard([this] { QFile::remove(configFile()); });
        m_fleet.clearRequests();

        QProcess process;
        startKvnctl(process, {"details", "--json", address(Plain), address(SecondPlain)});
        // The proxy answers from this event loop: wait on the run without blocking it.
        QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 240000);
        // The process has already ended here, and waitForFinished() returns false for such a
        // process. run.finished is therefore false in this test, and only the exit code and the
        // output are checked.
        const CtlRun run = finish(process);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.hosts(), (QStringList{address(Plain), address(SecondPlain)}));

        // The slash at the end marks the end of the address: without it, an address ending in .2
        // would also match one ending in .20.
        const QByteArray plainTarget = "http://" + address(Plain).toLatin1() + '/';
        const QByteArray listedTarget = "http://" + address(SecondPlain).toLatin1() + '/';
        int plainLines = 0;
        int listedLines = 0;
        for (const QByteArray &line : proxy.requestLines()) {
            plainLines += line.contains(plainTarget) ? 1 : 0;
            listedLines += line.contains(listedTarget) ? 1 : 0;
        }
        const QJsonArray plainRequests = m_fleet.requests(address(Plain));
        const QJsonArray listedRequests = m_fleet.requests(address(SecondPlain));
        QVERIFY(!plainRequests.isEmpty());
        QVERIFY(!listedRequests.isEmpty());
        // As many lines at the proxy as requests at the device: none went past the proxy, and none
        // was lost on the way.
        QCOMPARE(plainLines, plainRequests.size());
        // With the exception list on, the second device is reached directly and the proxy must not
        // see a single request for it. With the list off, its entry has no effect.
        QCOMPARE(listedLines, exceptions ? 0 : listedRequests.size());
        // The second proof comes from the device's side: each request that came through the proxy
        // carries the proxy's Via header, and a direct one carries none.
        const QStringList forwarded{QString::fromLatin1(ForwardingProxy::via)};
        for (const QJsonValue &request : plainRequests)
            QCOMPARE(ForwardingProxy::viaHeaders(request.toObject()), forwarded);
        for (const QJsonValue &request : listedRequests)
            QCOMPARE(ForwardingProxy::viaHeaders(request.toObject()),
                     exceptions ? QStringList() : forwarded);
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
        // An empty list would equal an empty result and would leave the loops over the text output
        // without anything to check.
        QVERIFY(!expectedQueues.isEmpty());
        QStringList queues;
        for (const QJsonValue &queue : line.value("queues").toArray())
            queues << queue.toObject().value("name").toString();
        QCOMPARE(queues, expectedQueues);
        // Two fields have another name in the output than in the device's data: "comment" comes
        // from printer-info and "uri" from device-uri.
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
        // The text format puts parameters on indented lines of the form "name = value", below the
        // line that names the device.
        QVERIFY(text.out.contains(
            "  hostname = " + simulated.value("hostname").toString().toUtf8() + '\n'));
        for (const QString &queue : std::as_const(expectedQueues))
            QVERIFY(text.out.contains("queue: " + queue.toUtf8() + '\n'));
        for (const QString &driver : std::as_const(expectedDrivers))
            QVERIFY(text.out.contains("driver: " + driver.toUtf8() + '\n'));

        // A failed device still gets its line, with the same code 101 that "status" reports for
        // it.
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
        // Without --rate, so at the pace kvnctl uses by default. The thirteen addresses from .1 to
        // .13 hold twelve devices, as .1 is not one of them.
        QTest::newRow("range at the documented pace")
            << QStringList{block + ".1-" + block + ".13"} << int(Plain) << int(ErrorElement);
        // A /29 from .0 covers .0 to .7. The devices begin at .2, so the last one inside is .7,
        // which is device 5.
        QTest::newRow("cidr at a faster rate")
            << QStringList{"--rate", "200", block + ".0/29"} << int(Plain) << 5;
        // Together the two ranges cover .1 to .5, which are the devices 0 to 3.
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
            // These devices give no usable SNMP answer by design, so the scan must not list them.
            // Because they are left out of the expected addresses, finding one makes the
            // comparison below fail.
            if (snmp == QLatin1String("silent") || snmp == QLatin1String("error-status"))
                continue;
            expected << address(device);
            // For a device that was not found this is an empty object, so the check of "ok" in the
            // next line fails.
            const QJsonObject line = found.value(address(device));
            QCOMPARE(line.value("ok").toBool(), true);
            QCOMPARE(line.value("name").toString(), simulated.value("hostname").toString());
            QCOMPARE(line.value("software").toString(), simulated.value("swversion").toString());
            QCOMPARE(line.value("type").toInt(), simulated.value("type").toInt());
        }
        // The keys of a hash come in no particular order, so both lists are sorted before they are
        // compared.
        QStringList foundAddresses = found.keys();
        std::sort(foundAddresses.begin(), foundAddresses.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(foundAddresses, expected);
        // The hash keeps one line per address and would hide a device printed twice; the number of
        // lines does not.
        QCOMPARE(run.lines.size(), expected.size());
    }

    void scanTable_data()
    {
        QTest::addColumn<QStringList>("groups"); // the list's groups; Session is in the first
        QTest::newRow("a list without groups") << QStringList{};
        QTest::newRow("a list with groups") << QStringList{"Hamburg", "Bremen"};
    }

    // The table, and which devices the manager's list holds already (as written there), with
    // the group of each when the list has groups.
    void scanTable()
    {
        QFETCH(QStringList, groups);
        const QString block = SimFleet::block();
        // QSettings would merge its values into a file that is still there, and groups from an
        // earlier row could show up in this one.
        QFile::remove(configFile());
        {
            QSettings list(configFile(), QSettings::IniFormat);
            list.beginWriteArray("KVNTree/server");
            list.setArrayIndex(0);
            // The blanks around the address are intended: the entry must be recognized although it
            // is not written exactly like the address found.
            list.setValue("host", " " + address(Session) + " ");
            list.setArrayIndex(1);
            list.setValue("host", "kvn-elsewhere");
            list.endArray();
            list.beginWriteArray("KVNTree/devicegroups");
            for (int i = 0; i < groups.size(); ++i) {
                list.setArrayIndex(i);
                list.setValue("name", groups.at(i));
                // Session is a member of the first group only; the other group exists but is
                // empty.
                list.setValue("hosts", i == 0 ? QStringList{address(Session)} : QStringList{});
            }
            list.endArray();
        }
        const CtlRun run = kvnctl({"scan", "--rate", "500", block + ".1-" + block + ".4"});
        QFile::remove(configFile());
        QCOMPARE(run.exitCode, 0);
        const auto table = parseTable(run.out);
        QCOMPARE(table.size(), 3);
        // The addresses .1 to .4 hold the devices 0 to 2. The rows are expected in this order, so
        // the device number is also the row number.
        for (int device = Plain; device <= Basic; ++device) {
            QCOMPARE(table.at(device).value("ADDRESS"), address(device));
            QCOMPARE(table.at(device).value("NAME"),
                     m_fleet.device(address(device)).value("hostname").toString());
            QCOMPARE(table.at(device).value("LISTED"), device == Session ? "yes" : "no");
            // The column appears only when the list has groups. Without them groups.value(0) is an
            // empty string, just like the cell of a column that does not exist.
            QCOMPARE(table.at(device).contains("GROUP"), !groups.isEmpty());
            QCOMPARE(table.at(device).value("GROUP"),
                     device == Session ? groups.value(0) : QString());
        }
    }

    // Without a terminal a refused password fails the device at once: no second login,
    // no reboot, no waiting for input.
    void rejectedPasswordWithoutTerminal_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("logins");
        // The session device is asked once on its login page and refuses. The Basic device has no
        // login request at all, because its password travels in a header of the request itself.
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
        // A wrong password may be a real one with a typing error, so it must not appear in either
        // output.
        QVERIFY(!run.out.contains("wrong"));
        QVERIFY(!run.err.contains("wrong"));
        const QStringList requests = methodsAndUris(m_fleet.requests(address(device)));
        QCOMPARE(requests.count(QStringLiteral("POST /checklogin.php")), logins);
        // A device that is rebooting would be offline, so being online shows that the refused run
        // had no effect.
        QVERIFY(m_fleet.device(address(device)).value("online").toBool());
    }

    void reboot()
    {
        // The two passwords are separated from their hosts by a blank and by a tab; both must
        // work.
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
        // These comparisons are exact: the device is asked for its information first, then comes a
        // login if it needs one, then a single reboot. A repeated request would fail the test.
        QCOMPARE(plain, (QStringList{"GET /binary/info", reboot}));
        const QStringList session = methodsAndUris(m_fleet.requests(address(SecondSession)));
        QCOMPARE(session, (QStringList{"GET /binary/info", "POST /checklogin.php", reboot}));
        const QStringList basic = methodsAndUris(m_fleet.requests(address(SecondBasic)));
        // Only the first and the last request are fixed for Basic authentication, because a
        // request that is refused without a password may be sent again with one.
        QCOMPARE(basic.first(), QStringLiteral("GET /binary/info"));
        QCOMPARE(basic.last(), reboot);
        QVERIFY(!basic.contains(QStringLiteral("POST /checklogin.php")));
        // The request the device took carried the password from the file.
        bool authorized = false;
        const QJsonObject last = m_fleet.requests(address(SecondBasic)).last().toObject();
        for (const QJsonValue &header : last.value("headers").toArray()) {
            // A recorded header is a pair of name and value. HTTP header names do not depend on
            // upper or lower case, so the comparison ignores it.
            if (header.toArray().first().toString().compare("Authorization", Qt::CaseInsensitive) ==
                0)
                authorized = header.toArray().last().toString() ==
                             "Basic " + QByteArray("admin:secret").toBase64();
        }
        QVERIFY(authorized);
    }

    // A full disk, or a reader that went away: the run fails and says so, as jq and curl
    // do, instead of ending 0 with the results lost.
    void standardOutputFull_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("json lines") << QStringList{"status", "--json", address(Plain)};
        QTest::newRow("table") << QStringList{"status", address(Plain), address(Basic)};
        QTest::newRow("details") << QStringList{"details", address(Plain)};
        QTest::newRow("help") << QStringList{"--help"};
        QTest::newRow("version") << QStringList{"--version"};
    }

    void standardOutputFull()
    {
        QFETCH(QStringList, arguments);
        QProcess process;
        // Linux lets every write to /dev/full fail with "No space left on device". Such an error
        // can stay unnoticed until buffered output is flushed, so the rows include short outputs
        // such as the version.
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        startKvnctl(process, arguments);
        const CtlRun run = finish(process);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("cannot write standard output: No space left on device"),
                 run.err.constData());
    }

    // The reader of a pipe stops after the first line: the next write fails, nothing more
    // is sent, and the run ends with the reason.
    void standardOutputClosedPipe()
    {
        m_fleet.clearRequests();
        // kvnctl writes into a pipe of the test's own, whose reading end only the test has.
        int ends[2];
        // O_CLOEXEC keeps both ends out of the child. If kvnctl inherited the reading end, the
        // pipe would still have a reader after the test closes its own, and no write would fail.
        QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
        QProcess process;
        // QProcess opens this path for itself at the start and gives the result to kvnctl as
        // standard output. The test can therefore close its own writing end once the process has
        // started.
        process.setStandardOutputFile(QStringLiteral("/dev/fd/%1").arg(ends[1]));
        // The order of the devices sets the timing. Plain gives the first line, Hanging then takes
        // up to 8 seconds in which the test closes the pipe, and its result is the write that
        // fails. With --parallel 1, SecondPlain would only be asked after that.
        startKvnctl(process, {"status", "--json", "--timeout", timeoutSeconds, "--parallel", "1",
                              address(Plain), address(Hanging), address(SecondPlain)});
        QVERIFY(process.waitForStarted());
        ::close(ends[1]);
        QByteArray first;
        QDeadlineTimer deadline(60000);
        while (!first.contains('\n') && !deadline.hasExpired()) {
            pollfd readable{ends[0], POLLIN, 0};
            if (::poll(&readable, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
            // A result of 0 means that kvnctl has ended without completing a line; the check after
            // the loop then shows what had arrived.
            if (got <= 0)
                break;
            first.append(buffer, got);
        }
        // The reader goes away after the first line.
        ::close(ends[0]);
        QVERIFY2(first.startsWith("{\"host\":\"" + address(Plain).toUtf8()), first.constData());
        const CtlRun run = finish(process);
        QVERIFY(run.finished);
        // An exit code of 1 also shows that kvnctl survived SIGPIPE, which ends a process by
        // default and would give -1 here.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("cannot write standard output: Broken pipe"),
                 run.err.constData());
        // The device after the failed write was never asked.
        QCOMPARE(m_fleet.requests(address(SecondPlain)).size(), 0);
    }

    void interrupted_data()
    {
        QTest::addColumn<bool>("json");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("json, SIGINT") << true << int(SIGINT) << "SIGINT";
        QTest::newRow("table, SIGINT") << false << int(SIGINT) << "SIGINT";
        QTest::newRow("table, SIGTERM") << false << int(SIGTERM) << "SIGTERM";
        QTest::newRow("json, SIGHUP") << true << int(SIGHUP) << "SIGHUP";
    }

    // A signal stops the run: the rows that finished are printed in either format, the
    // devices left are named, nothing more is sent, and the exit status is 128 + signal.
    void interrupted()
    {
        QFETCH(bool, json);
        QFETCH(int, signal);
        QFETCH(QString, name);
        m_fleet.clearRequests();
        // One device at a time and in this order: two that finish, one that does not answer, and
        // one that must not be reached any more.
        QStringList arguments{
            "status",         "--parallel",        "1", address(Plain), address(Basic),
            address(Hanging), address(SecondPlain)};
        // Position 1 is right after the command "status".
        if (json)
            arguments.insert(1, "--json");
        QProcess process;
        startKvnctl(process, arguments);
        // The first two are done once the hanging one has its request.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fleet.requests(address(Hanging)).isEmpty(), 60000);
        ::kill(pid_t(process.processId()), signal);
        const CtlRun run = finish(process);
        QVERIFY(run.finished);
        // Gives 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP, as a shell reports a program
        // ended by that signal.
        QCOMPARE(run.exitCode, 128 + signal);
        if (json) {
            QCOMPARE(run.hosts(), (QStringList{address(Plain), address(Basic)}));
        } else {
            const auto table = parseTable(run.out);
            QCOMPARE(table.size(), 2);
            QCOMPARE(table.at(0).value("HOST"), address(Plain));
            QCOMPARE(table.at(1).value("HOST"), address(Basic));
            QCOMPARE(table.at(1).value("RESULT"), QStringLiteral("ok"));
        }
        // The message names the device that was being asked as well as the one not yet begun, so
        // that the user can continue with exactly these.
        QVERIFY2(run.err.contains("interrupted by " + name.toUtf8() + "; left unfinished: " +
                                  address(Hanging).toUtf8() + ", " + address(SecondPlain).toUtf8()),
                 run.err.constData());
        QCOMPARE(m_fleet.requests(address(SecondPlain)).size(), 0);
    }

    // An interrupted scan prints the devices it found so far and says how far it got.
    void interruptedScan()
    {
        m_fleet.clearRequests();
        const QString block = SimFleet::block();
        QProcess process;
        // At two requests a second the twelve addresses take about six seconds. Basic is the
        // third, asked about one second after Plain, and ErrorElement is the last, so the signal
        // falls well inside the scan.
        startKvnctl(process, {"scan", "--rate", "2", block + ".2-" + block + ".13"});
        // The first device has had its request and the time to answer it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fleet.requests(address(Basic)).isEmpty(), 60000);
        ::kill(pid_t(process.processId()), SIGINT);
        const CtlRun run = finish(process);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 130);
        const auto table = parseTable(run.out);
        QVERIFY(!table.isEmpty());
        // Only the first row is certain. Whether the second or third device has answered by the
        // time of the signal depends on the timing.
        QCOMPARE(table.first().value("ADDRESS"), address(Plain));
        QVERIFY2(run.err.contains(" of 12 addresses"), run.err.constData());
        // Nothing was asked after the signal.
        QVERIFY(m_fleet.requests(address(ErrorElement)).isEmpty());
    }

    // The prompt turns echo off; every way out of it turns it on again, Ctrl-C and the
    // other signals too.
    void passwordPromptLeavesTheTerminal_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<int>("signal"); // sent instead of typing when not 0
        QTest::addColumn<int>("exitCode");
        // The terminal turns the typed character into SIGINT, hence 128 + 2 = 130. The end of
        // input in the row further down is no signal: the device fails for want of a password, and
        // the exit code is 1.
        QTest::newRow("Ctrl-C") << QByteArray("\x03") << 0 << 130;
        QTest::newRow("SIGTERM") << QByteArray() << int(SIGTERM) << 143;
        QTest::newRow("SIGHUP") << QByteArray() << int(SIGHUP) << 129;
        QTest::newRow("end of input") << QByteArray("\x04") << 0 << 1;
        QTest::newRow("a password") << QByteArray("secret\n") << 0 << 0;
    }

    void passwordPromptLeavesTheTerminal()
    {
        QFETCH(QByteArray, typed);
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        PseudoTerminal terminal;
        QVERIFY(terminal.isOpen());
        QVERIFY(terminal.echoOn());
        m_fleet.clearRequests();
        QProcess process;
        // startKvnctl() is not used here because it sets a modifier that leaves the child without
        // a terminal, while this test needs one that gives it this terminal.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_work.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_work.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(env);
        process.setChildProcessModifier(terminal.controlling());
        // Standard input is empty, so the password can only be read from the controlling terminal.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral(KVN_BINARY_DIR "/tools/kvnctl/kvnctl"),
                      {"reboot", "--json", address(SecondSession)});
        QVERIFY2(terminal.waitFor("Password: ", 60000), terminal.seen().constData());
        // The prompt can be visible a moment before echo is switched off. Typing earlier could
        // show the password and fail the test by chance, so the test waits for the change.
        QTRY_VERIFY_WITH_TIMEOUT(!terminal.echoOn(), 10000);
        if (signal != 0)
            ::kill(pid_t(process.processId()), signal);
        else
            terminal.type(typed);
        const CtlRun run = finish(process);
        QVERIFY(run.finished);
        // The test's own slave descriptor keeps the terminal and its settings alive after kvnctl
        // has ended, so this is the state a shell would find.
        QVERIFY(terminal.echoOn());
        QCOMPARE(run.exitCode, exitCode);
        // A password typed is not shown.
        QVERIFY(!terminal.seen().contains("secret"));
        if (exitCode > 128) {
            QVERIFY2(run.err.contains("left unfinished: " + address(SecondSession).toUtf8()),
                     run.err.constData());
            QVERIFY(run.lines.isEmpty());
        }
        const QStringList sent = methodsAndUris(m_fleet.requests(address(SecondSession)));
        // The reboot is sent only in the row with the right password. In all others the prompt
        // ends without one.
        QCOMPARE(sent.contains(QStringLiteral("GET /binary/bin/reboot")), exitCode == 0);
        // After the successful row the device restarts. The test waits until it is back, because
        // later tests use the same device.
        QTRY_VERIFY_WITH_TIMEOUT(m_fleet.device(address(SecondSession)).value("online").toBool(),
                                 60000);
    }

    // A device that never answers is given up after --max-time in all, whatever the idle
    // time-out; the others are not held up by it.
    void maxTime()
    {
        // The two devices are asked at the same time, so Plain is done long before Hanging is
        // given up. Its line still comes second, as the output keeps the order of the arguments.
        const CtlRun run = kvnctl({"status", "--json", "--max-time", "2", "--parallel", "2",
                                   address(Hanging), address(Plain)});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.hosts(), (QStringList{address(Hanging), address(Plain)}));
        const QJsonObject hanging = run.lines.at(0);
        QCOMPARE(hanging.value("ok").toBool(), false);
        // The code is the same 7 as for an ordinary time-out; only the text says that --max-time
        // ended it.
        QCOMPARE(hanging.value("code").toInt(), 7);
        QCOMPARE(hanging.value("error").toString(),
                 QStringLiteral("Operation timed out after 2 seconds (--max-time)"));
        QCOMPARE(hanging.value("state").toString(), QStringLiteral("no response"));
        QCOMPARE(run.lines.at(1).value("ok").toBool(), true);
    }

    // --unordered prints each device as it is done: the one that never answers comes last.
    void unordered()
    {
        const QStringList hosts{address(Hanging), address(Plain), address(Basic)};
        // With --parallel 3 all devices start together, and Hanging needs the full 4 seconds until
        // its time-out. In a smaller number of slots a host could still be waiting behind it.
        const CtlRun run = kvnctl(
            QStringList{"status", "--json", "--unordered", "--timeout", "4", "--parallel", "3"} +
            hosts);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines.size(), 3);
        QCOMPARE(run.lines.last().value("host").toString(), address(Hanging));
        // The order of the two quick devices is not fixed, so apart from the last line only the
        // set of hosts is compared.
        QStringList finished = run.hosts();
        std::sort(finished.begin(), finished.end());
        QStringList expected = hosts;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(finished, expected);
    }

    void quiet_data()
    {
        QTest::addColumn<bool>("json");
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("json, one failed") << true << QStringList{address(Plain), address(Refusing)}
                                          << QStringList{address(Refusing)};
        QTest::newRow("table, one failed")
            << false << QStringList{address(Plain), address(Refusing)}
            << QStringList{address(Refusing)};
        QTest::newRow("json, all ok") << true << QStringList{address(Plain)} << QStringList{};
        QTest::newRow("table, all ok") << false << QStringList{address(Plain)} << QStringList{};
    }

    // --quiet shows only what went wrong: nothing at all when every device is fine (cron
    // then mails nothing).
    void quiet()
    {
        QFETCH(bool, json);
        QFETCH(QStringList, hosts);
        QFETCH(QStringList, shown);
        QStringList arguments = QStringList{"status", "--quiet"} + hosts;
        if (json)
            arguments.insert(1, "--json");
        const CtlRun run = kvnctl(arguments);
        // --quiet changes what is shown and not the exit code: a failed device still gives 1.
        QCOMPARE(run.exitCode, shown.isEmpty() ? 0 : 1);
        QCOMPARE(run.err, QByteArray());
        if (shown.isEmpty()) {
            // Not even the header of the table may be printed, since cron sends a mail for any
            // output.
            QCOMPARE(run.out, QByteArray());
        } else if (json) {
            QCOMPARE(run.hosts(), shown);
        } else {
            const auto table = parseTable(run.out);
            QCOMPARE(table.size(), shown.size());
            QCOMPARE(table.first().value("HOST"), shown.first());
        }
    }

    // "--hosts -" reads the list from standard input, as from a pipe.
    void hostsFromStandardInput()
    {
        // The last line has no line break at its end, as in the output of many programs, and must
        // still count.
        const QString list =
            writeFile(QStringLiteral("piped-hosts"),
                      "# from a pipe\n" + address(Basic).toUtf8() + "\n" + address(Plain).toUtf8());
        const CtlRun run = kvnctl({"status", "--json", "--hosts", "-", address(Session)}, list);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.hosts(), (QStringList{address(Session), address(Basic), address(Plain)}));
    }

    // Names of any script line up: columns are measured in terminal columns.
    void wideNamesKeepTheColumns()
    {
        // In terminal columns the first name takes 12 with its six wide characters, the second 5
        // and the third 4, although the third has five code points.
        const QString wide = QStringLiteral("\u30d7\u30ea\u30f3\u30bf\u4e8c\u968e");
        const QString emoji = QStringLiteral("kvn\U0001F600");
        const QString combining = QStringLiteral("Bu\u0308ro");
        QVERIFY(m_fleet.setDeviceState(address(SecondPlain), {{"hostname", wide}}));
        QVERIFY(m_fleet.setDeviceState(address(SecondBasic), {{"hostname", emoji}}));
        QVERIFY(m_fleet.setDeviceState(address(Basic), {{"hostname", combining}}));
        const QStringList hosts{address(SecondPlain), address(SecondBasic), address(Basic),
                                address(Plain)};
        const CtlRun run = kvnctl(QStringList{"status"} + hosts);
        const CtlRun json = kvnctl(QStringList{"status", "--json"} + hosts);
        // These are the names the fleet generated, numbered from 1: device 12 is kvn-0013. They
        // are set back after both runs and before the checks, as a failing check would skip it.
        QVERIFY(m_fleet.setDeviceState(address(SecondPlain), {{"hostname", "kvn-0013"}}));
        QVERIFY(m_fleet.setDeviceState(address(SecondBasic), {{"hostname", "kvn-0015"}}));
        QVERIFY(m_fleet.setDeviceState(address(Basic), {{"hostname", "kvn-0003"}}));
        QCOMPARE(run.exitCode, 0);
        QStringList lines;
        for (const QByteArray &line : run.out.split('\n')) {
            if (!line.isEmpty())
                lines << byColumns(QString::fromUtf8(line));
        }
        const auto table = parseTable(lines.join('\n').toUtf8());
        QCOMPARE(table.size(), hosts.size());
        const QStringList names{wide, emoji, combining};
        for (int i = 0; i < names.size(); ++i) {
            QString name = table.at(i).value("NAME");
            name.remove(QChar(0xFFFF));
            QCOMPARE(name, names.at(i));
            // The columns behind the name are the actual test: if the padding counted characters
            // instead of terminal columns, the cells would be cut in the wrong place.
            QCOMPARE(table.at(i).value("SOFTWARE"), json.lines.at(i).value("software").toString());
            QCOMPARE(table.at(i).value("STATE"), QStringLiteral("ok"));
        }
    }

    void passwordLines_data()
    {
        QTest::addColumn<QString>("password"); // the device's
        QTest::addColumn<QByteArray>("lines"); // HOST stands for the device
        QTest::newRow("own line") << "secret" << QByteArray("HOST secret\n");
        // The first blank after the host is the separator. Everything after it belongs to the
        // password, including the second blank and the one at the end.
        QTest::newRow("blanks inside and around")
            << " se cret " << QByteArray("# blanks are kept\nHOST  se cret \n");
        // The first tab separates and the second is part of the password. The line ends with CR
        // LF, and neither of the two may be added to the password.
        QTest::newRow("tab as the separator") << "\tx" << QByteArray("HOST\t\tx\r\n");
        QTest::newRow("every other host") << "secret" << QByteArray("10.9.9.9 other\n* secret\n");
        // The host's own line wins although the one with the asterisk comes first, so the order of
        // the lines does not matter.
        QTest::newRow("own line before every other host")
            << "secret" << QByteArray("* wrong\nHOST secret\n");
    }

    // What the device is given is the password as the file holds it; "*" serves hosts
    // without a line of their own.
    void passwordLines()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, lines);
        const QString device = address(SecondSession);
        // The simulated device gets the password of the row, so a reboot succeeds only if kvnctl
        // read exactly the same characters.
        QVERIFY(m_fleet.setDeviceState(device, {{"password", password}}));
        lines.replace("HOST", device.toUtf8());
        const QString path = writeFile(QStringLiteral("passwords-lines"), lines);
        m_fleet.clearRequests();
        const CtlRun run = kvnctl({"reboot", "--json", "--password-file", path, device});
        // Back to the common password before the checks, because the other tests log in to this
        // device with it.
        QVERIFY(m_fleet.setDeviceState(device, {{"password", "secret"}}));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(methodsAndUris(m_fleet.requests(device)).contains("GET /binary/bin/reboot"));
        QTRY_VERIFY_WITH_TIMEOUT(m_fleet.device(device).value("online").toBool(), 60000);
    }

    void passwordPipe_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("the user's own") << 0600 << false << 0 << "";
        QTest::newRow("readable by others") << 0644 << false << 2 << "may be read by others";
        QTest::newRow("another user's") << 0600 << true << 2 << "belongs to another user";
    }

    // A password file given as a pipe (<(pass show kvn)) is taken when it is the user's
    // and nobody else may read it.
    void passwordPipe()
    {
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        int ends[2];
        QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
        // Only the reading end goes to kvnctl, as a shell's process substitution gives it.
        QVERIFY(::fcntl(ends[0], F_SETFD, 0) == 0);
        const QByteArray content = address(SecondSession).toUtf8() + " secret\n";
        // The content is far smaller than the pipe's buffer, so this write does not block although
        // nobody reads yet. Closing the writing end afterwards lets kvnctl find the end of the
        // file.
        QCOMPARE(::write(ends[1], content.constData(), size_t(content.size())),
                 ssize_t(content.size()));
        ::close(ends[1]);
        QVERIFY(::fchmod(ends[0], mode_t(mode)) == 0);
        // Giving the pipe to another user takes the right to change owners, so this row needs to
        // run as root or with that capability. The group stays as it is.
        if (otherOwner)
            QVERIFY(::fchown(ends[0], 4242, gid_t(-1)) == 0);
        m_fleet.clearRequests();
        const CtlRun run =
            kvnctl({"reboot", "--json", "--password-file",
                    QStringLiteral("/dev/fd/%1").arg(ends[0]), address(SecondSession)});
        ::close(ends[0]);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
        // When the pipe is refused, the device must not have been rebooted; when it is accepted,
        // it must have been.
        QCOMPARE(methodsAndUris(m_fleet.requests(address(SecondSession)))
                     .contains("GET /binary/bin/reboot"),
                 exitCode == 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_fleet.device(address(SecondSession)).value("online").toBool(),
                                 60000);
    }

    // Before the first request the scan says how many addresses it asks and how long
    // that takes, and it asks only those.
    void scanSaysItsSize_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("asked");
        const QString block = SimFleet::block();
        QTest::newRow("one address as /32") << block + ".2/32" << 1 << QStringList{address(Plain)};
        QTest::newRow("one address alone") << block + ".3" << 1 << QStringList{address(Session)};
        QTest::newRow("one address as a range")
            << block + ".4-" + block + ".4" << 1 << QStringList{address(Basic)};
        QTest::newRow("a range") << block + ".2-" + block + ".4" << 3
                                 << QStringList{address(Plain), address(Session), address(Basic)};
    }

    void scanSaysItsSize()
    {
        QFETCH(QString, range);
        QFETCH(int, count);
        QFETCH(QStringList, asked);
        m_fleet.clearRequests();
        const CtlRun run = kvnctl({"scan", "--json", "--rate", "100", range});
        QCOMPARE(run.exitCode, 0);
        // The division is between integers: for 1 and for 3 addresses, count / 100 is 0, so both
        // rows expect "about 4 seconds".
        const QString said =
            QStringLiteral("Addresses to ask: %1 (about %2 seconds at 100 requests a second).")
                .arg(count)
                .arg(count / 100 + 4);
        QVERIFY2(run.err.contains(said.toUtf8()), run.err.constData());
        QStringList found = run.hosts();
        std::sort(found.begin(), found.end());
        QCOMPARE(found, asked);
        QStringList snmp;
        // The record also holds requests that are not SNMP. Only the SNMP ones show which
        // addresses the scan tried, and comparing the whole list also demands exactly one for each
        // address.
        for (const QJsonValue &request : m_fleet.requests()) {
            if (request.toObject().value("protocol").toString() == QLatin1String("snmp"))
                snmp << request.toObject().value("device").toString();
        }
        std::sort(snmp.begin(), snmp.end());
        QCOMPARE(snmp, asked);
    }

    // On a terminal the scan's progress counts addresses, not bytes.
    void scanProgressOnATerminal()
    {
        PseudoTerminal terminal;
        QVERIFY(terminal.isOpen());
        QProcess process;
        // Only standard error is on the terminal. Standard output stays a pipe, so the JSON lines
        // do not mix with the progress text.
        process.setStandardErrorFile(terminal.slaveName());
        startKvnctl(process, {"scan", "--json", "--rate", "100",
                              SimFleet::block() + ".2-" + SimFleet::block() + ".4"});
        // Also keeps the terminal read while the scan is running. The text is the final state of
        // the display, with every address of the range asked.
        QVERIFY(terminal.waitFor("3 of 3 addresses asked (100 %)", 60000));
        const CtlRun run = finish(process);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!terminal.seen().contains("bytes"), terminal.seen().constData());
    }
};

QTEST_GUILESS_MAIN(TestKvnctl)
#include "tst_kvnctl.moc"
