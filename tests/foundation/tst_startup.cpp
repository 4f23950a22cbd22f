/*
 * Checks how command-line arguments become options, how applying them sets the debug level and the
 * log window mode, and how these two steer what debugLog writes. Messages end up on standard error
 * or, in log window mode, in the EventLog sink, for which captureEntry stands in here. Level, mode
 * and sink outlast a single test, so cleanup() resets them. The switches that print and exit are
 * tested by running the built program as a separate process.
 */
#include "app/startup.h"
#include "base/commandline.h"
#include "base/debuglog.h"
#include "base/eventlog.h"
#include "stderrcapture.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>

namespace {

// Logs a format that is the test's own data: the marker it starts with is what is tested,
// and it holds no conversions.
void logFormat(unsigned level, const QByteArray &format)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The compiler warns about a format that is not a literal and comes without arguments. The
    // push and pop around this call keep both warnings active for the rest of the file.
    debugLog(level, format.constData());
#pragma GCC diagnostic pop
}

// The two lists grow together: the same index in both belongs to one log entry.
QStringList g_entries;
QList<int> g_kinds;
void captureEntry(int kind, const QString &text)
{
    g_kinds.append(kind);
    g_entries.append(text);
}

// Builds an argument vector as main() would get it, with the program name first, so the arguments
// under test begin at index 1.
CommandLineOptions parse(const QStringList &arguments)
{
    QList<QByteArray> bytes{"kvnmanager"};
    for (const QString &argument : arguments)
        bytes.append(argument.toLocal8Bit());
    // argv points into the byte arrays held by bytes, so bytes must outlive the parseCommandLine
    // call and stay unchanged once the pointers are taken.
    QList<const char *> argv;
    for (const QByteArray &b : bytes)
        argv.append(b.constData());
    return parseCommandLine(int(argv.size()), argv.data());
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, even a failed one. Without it
    // a level, mode or sink would leak into the next row.
    void cleanup()
    {
        setDebugLevel(0);
        setLogWindowMode(false);
        EventLog::setSink(nullptr);
        g_entries.clear();
        g_kinds.clear();
    }

    // Switches are read from left to right and a later one overrides an earlier one. "/l" sets the
    // level to 10, so "/l /d 2" ends at 2 but "/d 2 /l" ends at 10.
    void switches_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<uint>("level");
        QTest::addColumn<bool>("logWindow");
        QTest::addColumn<bool>("usage");
        QTest::newRow("none") << QStringList() << 0u << false << false;
        QTest::newRow("/d 5") << QStringList{"/d", "5"} << 5u << false << false;
        QTest::newRow("-d 3") << QStringList{"-d", "3"} << 3u << false << false;
        QTest::newRow("/l") << QStringList{"/l"} << 10u << true << false;
        QTest::newRow("/l /d 2") << QStringList{"/l", "/d", "2"} << 2u << true << false;
        QTest::newRow("/d 2 /l") << QStringList{"/d", "2", "/l"} << 10u << true << false;
        QTest::newRow("/l /d 0 silences") << QStringList{"/l", "/d", "0"} << 0u << true << false;
        // Text without leading digits gives level 0, while "3abc" further down gives 3.
        QTest::newRow("/d x") << QStringList{"/d", "x"} << 0u << false << false;
        // A longer word after the sign works as its first letter does, so "/debug 4" means the
        // same as "/d 4".
        QTest::newRow("/debug 4") << QStringList{"/debug", "4"} << 4u << false << false;
        // A "/d" with nothing after it changes nothing, so the earlier 7 stays.
        QTest::newRow("/d last") << QStringList{"/d", "7", "/d"} << 7u << false << false;
        // The word after "/d" is not used up. Here "/l" is first read as a number and then again
        // as a switch, which raises the level to 10.
        QTest::newRow("value is looked at again") << QStringList{"/d", "/l"} << 10u << true << false;
        QTest::newRow("/d 3abc") << QStringList{"/d", "3abc"} << 3u << false << false;
        QTest::newRow("/o /s accepted") << QStringList{"/o", "/s", "-x"} << 0u << false << false;
        QTest::newRow("plain words skipped") << QStringList{"d", "5"} << 0u << false << false;
        QTest::newRow("upper case is another letter") << QStringList{"/D", "5"} << 0u << false << false;
        QTest::newRow("-h") << QStringList{"-h"} << 0u << false << true;
        QTest::newRow("/h") << QStringList{"/h"} << 0u << false << true;
        QTest::newRow("/?") << QStringList{"/?"} << 0u << false << true;
        QTest::newRow("/help after /l") << QStringList{"/l", "/help"} << 10u << true << true;
    }

    void switches()
    {
        QFETCH(QStringList, arguments);
        const CommandLineOptions options = parse(arguments);
        QTEST(options.debugLevel, "level");
        QTEST(options.logWindow, "logWindow");
        QTEST(options.showUsage, "usage");
    }

    // applyCommandLine blocks while the usage box is open, so the code that reads and closes the
    // box must be scheduled before the call.
    void usageBoxEndsTheStart()
    {
        QString title;
        QString text;
        // The timer fires once the box runs its event loop, while this function is still active,
        // so capturing the local strings by reference works.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        const char *argv[] = {"kvnmanager", "/d", "3", "/?"};
        // False tells the caller to end the start. The first argument must match the number of
        // entries in argv.
        QVERIFY(!applyCommandLine(4, argv));
        QCOMPARE(title, QStringLiteral("Usage"));
        QCOMPARE(text, QStringLiteral("kvnmanager [/d debug_level] [/l]\n"
                                      "/d debug_level : 0 - 5\n"
                                      "/l             : show debug output in log window\n"));
        // Nothing of the switches before it was applied.
        QCOMPARE(debugLevel(), 0u);
    }

    // The expected text is the complete standard output, so it must be updated together with the
    // program's version or help text.
    void printingSwitches_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("output");
        QTest::newRow("--version") << "--version"
                                   << "kvnmanager 1.0.28\n";
        QTest::newRow("--help") << "--help"
                                << "Usage: kvnmanager [/d debug_level] [/l]\n"
                                   "Finds and manages Korvath KVN print servers.\n"
                                   "\n"
                                   "/d debug_level : 0 - 5\n"
                                   "/l             : show debug output in log window\n"
                                   "/h, /?         : show the usage in a window\n"
                                   "--help         : print this help and exit\n"
                                   "--version      : print the version and exit\n"
                                   "\n"
                                   "Switches may also begin with \"-\" (-d 3).\n";
    }

    // "--help" and "--version" print and end, as command-line programs do: no window, so
    // no display is needed either (the platform named here does not exist).
    void printingSwitches()
    {
        QFETCH(QString, argument);
        QFETCH(QString, output);
        QProcess program;
        // LC_ALL would override LANG, and LANGUAGE can choose a translation of its own. Both are
        // removed so that the C locale decides and the output stays in English.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "no-such-platform");
        environment.insert("LANG", "C");
        environment.remove("LANGUAGE");
        environment.remove("LC_ALL");
        program.setProcessEnvironment(environment);
        // KVN_PROGRAM must be a string literal supplied by the build. The "/l" in front shows that
        // the printing switch is also found after another one.
        program.start(QStringLiteral(KVN_PROGRAM), {"/l", argument});
        QVERIFY2(program.waitForFinished(60000), "the program did not end");
        // The exit code means something only after a normal exit, so the exit status is checked
        // first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), output);
    }

    void switchesApplied()
    {
        const char *argv[] = {"kvnmanager", "/l", "/d", "2"};
        QVERIFY(applyCommandLine(4, argv));
        QCOMPARE(debugLevel(), 2u);
        QVERIFY(logWindowMode());
        setApplicationNames();
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Korvath"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Korvath KVN Manager"));
    }

    // Category numbers start at 1, so tags[i] belongs to category i + 1. The rows 0 and 17 lie
    // just outside the range and expect an empty tag.
    void tags_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QByteArray>("tag");
        const char *tags[] = {"[request]  ", "[info]     ", "[tree]     ", "[xml]      ",
                              "[busy]     ", "[kvn]      ", "[profiler] ", "[fileld.]  ",
                              "[orragui]  ", "[types]    ", "[dialog]   ", "[database] ",
                              "[action]   ", "[finder]   ", "[updatechk] ", "[updatewzd] "};
        for (int i = 0; i < 16; ++i)
            QTest::addRow("%d", i + 1) << i + 1 << QByteArray(tags[i]);
        QTest::newRow("0 has none") << 0 << QByteArray();
        QTest::newRow("17 has none") << 17 << QByteArray();
    }

    void tags()
    {
        QFETCH(int, category);
        QFETCH(QByteArray, tag);
        QCOMPARE(QByteArray(debugCategoryTag(category)), tag);
        // Tags are padded to 11 characters so that the messages line up. Categories 15 and 16 have
        // longer names and take 12.
        if (!tag.isEmpty())
            QCOMPARE(tag.size(), category <= 14 ? 11 : 12);

        // A message is written only when its level is below the debug level, so 1 is the lowest
        // setting that lets level 0 through.
        setDebugLevel(1);
        StderrCapture capture;
        // The marker is replaced by the tag. For 0 and 17 it is removed and nothing takes its
        // place, which leaves "value 42".
        const QByteArray format = "<" + QByteArray::number(category) + ">value %d\n";
        debugLog(0, format.constData(), 42);
        QCOMPARE(capture.text(), tag + "value 42\n");
    }

    // A message needs a level below the debug level and a marker of one or two digits in angle
    // brackets. If either is missing it is dropped whole.
    void dropping_data()
    {
        QTest::addColumn<uint>("debug");
        QTest::addColumn<uint>("level");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("level 0 writes nothing") << 0u << 0u << QByteArray("<3>x\n") << QByteArray();
        QTest::newRow("below") << 5u << 4u << QByteArray("<3>x\n") << QByteArray("[tree]     x\n");
        QTest::newRow("equal dropped") << 5u << 5u << QByteArray("<3>x\n") << QByteArray();
        // The levels are compared as unsigned numbers. As a signed value this one would be -1,
        // which is below 5, and the message would be written.
        QTest::newRow("huge level dropped") << 5u << 0xffffffffu << QByteArray("<3>x\n")
                                            << QByteArray();
        QTest::newRow("no marker") << 5u << 0u << QByteArray("x\n") << QByteArray();
        QTest::newRow("three digits") << 5u << 0u << QByteArray("<123>x\n") << QByteArray();
        QTest::newRow("unclosed") << 5u << 0u << QByteArray("<1") << QByteArray();
        QTest::newRow("only <") << 5u << 0u << QByteArray("<") << QByteArray();
        QTest::newRow("two digits") << 5u << 0u << QByteArray("<12>db\n")
                                    << QByteArray("[database] db\n");
        QTest::newRow("without newline") << 5u << 0u << QByteArray("<9>x") << QByteArray("[orragui]  x");
    }

    void dropping()
    {
        QFETCH(uint, debug);
        QFETCH(uint, level);
        QFETCH(QByteArray, format);
        setDebugLevel(debug);
        StderrCapture capture;
        // Must add nothing to the captured text in any row: the marker is looked for in the
        // format, and "%s" does not have one.
        debugLog(level, "%s", "never written: no marker");
        logFormat(level, format);
        QTEST(capture.text(), "expected");
    }

    // The message is cut to 1024 characters and its newline is lost with the rest. The tag does
    // not count towards the limit, so 12 + 1024 bytes are written.
    void formatterLimit()
    {
        setDebugLevel(1);
        const QByteArray longText(3000, 'a');
        StderrCapture capture;
        debugLog(0, "<16>%s\n", longText.constData());
        const QByteArray written = capture.text();
        QCOMPARE(written, "[updatewzd] " + QByteArray(1024, 'a'));
    }

    void debugLinesInTheLog_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("entry");
        QTest::newRow("newline removed") << QByteArray("<1>hello\n") << QStringLiteral("[request]  hello");
        QTest::newRow("only one newline") << QByteArray("<1>two\n\n") << QStringLiteral("[request]  two\n");
        QTest::newRow("no newline") << QByteArray("<2>x") << QStringLiteral("[info]     x");
        QTest::newRow("latin-1") << QByteArray("<0>caf\xe9\n") << QStringLiteral("caf\u00e9");
    }

    void debugLinesInTheLog()
    {
        QFETCH(QByteArray, format);
        QFETCH(QString, entry);
        EventLog::setSink(&captureEntry);
        const char *argv[] = {"kvnmanager", "/l"};
        QVERIFY(applyCommandLine(2, argv));
        StderrCapture capture;
        // "/l" sets the level to 10, so 9 is the highest level that still gets through and the
        // next call, at 10, is dropped.
        logFormat(9, format);
        debugLog(10, "<1>level 10 is dropped\n");
        // In log window mode the text goes to the sink instead of standard error, so the capture
        // stays empty.
        QCOMPARE(capture.text(), QByteArray());
        QCOMPARE(g_entries, QStringList{entry});
        QCOMPARE(g_kinds, QList<int>{EventLog::DebugOutput});
    }
};

// The usage box is a widget and needs a QApplication, which this macro creates in a program built
// with Qt Widgets.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
