// The manager's own update check against kvnsim's update server: newer, same and older
// versions and odd version files, silent checks that show nothing, failures, redirects and
// time-outs, the release notes, and the installer: downloaded whole, started only after its
// signature verified, and deleted (not started) when it fails; an installation from the
// Debian package hands a signed package to the package tools (replaced by a recorder) or
// only keeps what the server offered instead.
#include "app/startup.h"
#include "base/appsettings.h"
#include "modalstep.h"
#include "namedchild.h"
#include "simfleet.h"
#include "uianswers.h"
#include "update/cupdatecheckdlg.h"
#include "update/installerstarter.h"
#include "update/managerupdatecheck.h"
#include "update/packagedinstallation.h"
#include "update/packageinstaller.h"
#include "update/updatesite.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <optional>

namespace {

// The rows in which the server hangs end through the check's own time-out, so this limit has to
// stay longer than that one or they fail here first.
constexpr int waitMs = 20000;
// Given to the simulated server at start, compared with what the starter received, and halved to
// 100000 bytes as the cut-off point in failedDownloadLeavesNothing().
constexpr int installerSize = 200000;

// The windows that were shown, by class name.
class ShowRecorder : public QObject
{
public:
    QStringList shown;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Show events also reach child widgets and objects that are no widgets. The type test has
        // to come before the cast, and isWindow() then leaves just the top-level windows.
        if (event->type() == QEvent::Show && object->isWidgetType() &&
            static_cast<QWidget *>(object)->isWindow())
            shown << QString::fromLatin1(object->metaObject()->className());
        // False lets the event travel on to its receiver; true would swallow it, and the window
        // would miss its own show event.
        return false;
    }
};

// What the result dialog showed when it opened.
struct SeenDialog
{
    // Stays false when no dialog came up, which lets the tests tell a missing dialog from one with
    // empty texts.
    bool opened = false;
    QString info;
    QString installed;
    QString latest;
    bool updateEnabled = false;
    bool notesShown = false;
    QString notes;
};

// Copies the texts while the dialog is open, because the tests compare them after runCheck() has
// returned. A failed QVERIFY here leaves this function, not the test, so the callers check
// seen.opened themselves.
void noteDialog(QWidget *widget, SeenDialog *seen)
{
    auto *dialog = qobject_cast<CUpdateCheckDlg *>(widget);
    QVERIFY(dialog);
    seen->opened = true;
    seen->info = namedChild<QLabel>(dialog, "m_updateInfo")->text();
    seen->installed = namedChild<QLabel>(dialog, "m_installedVers")->text();
    seen->latest = namedChild<QLabel>(dialog, "m_latestVers")->text();
    seen->updateEnabled = namedChild<QPushButton>(dialog, "m_updateButton")->isEnabled();
    // isVisibleTo() reports whether the box itself was hidden inside the dialog, independent of
    // whether the dialog is on screen at that moment.
    seen->notesShown = namedChild<QGroupBox>(dialog, "m_infoGroupBox")->isVisibleTo(dialog);
    seen->notes = namedChild<QTextEdit>(dialog, "m_infoText")->toPlainText();
}

// Compared with the label's complete text, markup included, so a change of wording or colour in
// the dialog has to be repeated here.
const QString newer = "<b><font color=\"darkred\">A new version is available.</font></b>";
// Also expected when no version could be read: the rows with an empty shownLatest have isNewer
// false and so end up with this text.
const QString latest = "<b><font color=\"darkred\">You already have the latest version.</font></b>";

} // namespace

// One simulated fleet serves the whole run, while init() gives every test and every data row
// default server settings, empty recordings and a new check object. The hooks installed in
// initTestCase() capture this object and write into its recording members, so whatever they
// collect has to be cleared between rows.
class TestManagerUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    // Qt Test pairs the two slots by the _data suffix: the table is filled first, then the test
    // runs once for each row, with init() and cleanup() around each of these runs.
    void versions_data();
    void versions();
    void silentCheckWithoutNewsShowsNothing_data();
    void silentCheckWithoutNewsShowsNothing();
    void failures_data();
    void failures();
    void missingNotesLeaveTheDialogWithout();
    void installer_data();
    void installer();
    void failedDownloadLeavesNothing();
    void unusableServerSetting_data();
    void unusableServerSetting();
    void packagedInstallationIsRecognised_data();
    void packagedInstallationIsRecognised();
    void environmentDecidesThePackage_data();
    void environmentDecidesThePackage();
    void updateByInstallationKind_data();
    void updateByInstallationKind();
    void packageToolsOutcome_data();
    void packageToolsOutcome();

private:
    // Runs a check to its end (the dialog answered by step, if one opens).
    void runCheck(bool silent, std::function<void(QWidget *)> step = nullptr);

    SimFleet m_fleet;
    QTemporaryDir m_directory;
    std::unique_ptr<QWidget> m_window;
    // Observes the check without owning it, and turns null by itself once the object has been
    // deleted.
    QPointer<ManagerUpdateCheck> m_check;
    ShowRecorder m_recorder;
    QStringList m_started;            // installers the starter was given
    QList<QByteArray> m_startedBytes; // what they held at that moment
    // One entry for each time a file name was asked for, as "caption|proposed path".
    QStringList m_saveRequests;
    // What the file chooser answers, whatever was proposed to it. The proposal and the file really
    // written can therefore be checked separately.
    QString m_savePath;
    QStringList m_packageToolCalls;       // "program argument..." the package tools were given
    QList<QByteArray> m_packageToolBytes; // what the package held at that moment
    PackageInstaller::Outcome m_packageOutcome; // what the package tools answer
};

void TestManagerUpdate::initTestCase()
{
    setApplicationNames();
    // A failure in initTestCase() makes Qt Test skip the test functions, so no check is sent
    // unless the program already looks to the simulated server.
    QCOMPARE(UpdateSite::host(), SimFleet::updateServerAddress());
    UiAnswers::install();
    UiHooks::setSaveFileChooser(
        [this](QWidget *, const QString &caption, const QString &start, const QString &) {
            m_saveRequests << caption + '|' + start;
            return m_savePath;
        });
    // The file is read during the call because the test needs its content at the moment of
    // starting. One that cannot be opened adds an empty entry, which keeps both lists the same
    // length. True reports a successful start although nothing is run.
    InstallerStarter::setStarter([this](const QString &path) {
        m_started << path;
        QFile file(path);
        m_startedBytes << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        return true;
    });
    PackageInstaller::setRunner([this](const QString &program, const QStringList &arguments) {
        m_packageToolCalls << QStringList(QStringList{program} + arguments).join(' ');
        QFile file(arguments.value(arguments.size() - 1));
        m_packageToolBytes << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        return m_packageOutcome;
    });
    QVERIFY2(
        m_fleet.start(QJsonObject{{"devices", QJsonArray{QJsonObject()}},
                                  {"updateServer", QJsonObject{{"installerSize", installerSize}}}}),
        qPrintable(m_fleet.errorString()));
    // A filter on the application object sees the events of the widgets in this thread, so windows
    // the check creates later are recorded without being registered.
    qApp->installEventFilter(&m_recorder);
}

// The order matters at the end: the recordings, the save path and the directory are in their
// starting state before the new check object exists.
void TestManagerUpdate::init()
{
    ScopedSettings settings;
    settings.clear();
    // Makes the simulated server's signing key one the program accepts. Without it a correctly
    // signed installer is refused, as the "signed with an unknown key" row expects.
    settings.setValue(UpdateSite::keysKey, QStringList{m_fleet.publicKeyPath()});
    QVERIFY(m_fleet.setUpdateServerFaults(QJsonObject()));
    // Names each server setting that a test here changes, since the rows pass just their
    // differences: {"tamperInstaller", true} keeps version 1.0.30 and package kind "exe" from
    // here. A setting newly used in a row needs its default added to this list, or it leaks into
    // the rows that follow.
    QVERIFY(m_fleet.setUpdateServer({{"managerVersion", "1.0.30"},
                                     {"managerPackage", "exe"},
                                     {"versionFile", QJsonValue()},
                                     {"signature", "good"},
                                     {"tamperInstaller", false},
                                     {"redirects", QJsonObject()}}));
    UiAnswers::clear();
    m_recorder.shown.clear();
    m_started.clear();
    m_startedBytes.clear();
    m_saveRequests.clear();
    m_packageToolCalls.clear();
    m_packageToolBytes.clear();
    m_packageOutcome = PackageInstaller::Outcome();
    // Fits the default version and package kind above; updateByInstallationKind() replaces it
    // where a .deb file is expected.
    m_savePath = m_directory.filePath("kvnmanager-1.0.30.exe");
    QDir saved(m_directory.path());
    // The temporary directory lives as long as the test object, and several tests compare its
    // complete file list, so files saved by the row before must go.
    for (const QString &name : saved.entryList(QDir::Files))
        QVERIFY(saved.remove(name));
    m_window = std::make_unique<QWidget>();
    m_check = new ManagerUpdateCheck(m_window.get());
}

void TestManagerUpdate::cleanup()
{
    m_window.reset();
}

void TestManagerUpdate::runCheck(bool silent, std::function<void(QWidget *)> step)
{
    // Lives until the check has ended: the dialog opens once the version file is in.
    std::optional<ModalStep<CUpdateCheckDlg>> answer;
    // Tests that expect no result dialog pass no step, and then no answer is prepared.
    if (step)
        answer.emplace(step, __FILE__, __LINE__);
    // The spy has to be connected before the check starts, or an early signal would be missed.
    QSignalSpy finished(m_check.data(), &ManagerUpdateCheck::finished);
    m_check->checkForUpdates(silent);
    // wait() counts signals that arrive while it is running, so finished has to come from the
    // event loop, even for a check that sends no request. One emitted inside checkForUpdates()
    // would let this run into the time limit and fail.
    QVERIFY(finished.wait(waitMs));
}

// The rows are judged against 1.0.28, the installed version that versions() expects. For 1.1.0 the
// higher minor number outweighs the lower patch number, 0 against 28; for 0.9.99 the lower major
// number outweighs the higher patch number, 99 against 28.
void TestManagerUpdate::versions_data()
{
    QTest::addColumn<QString>("offered");     // the server's manager version
    QTest::addColumn<QString>("versionFile"); // null: the server's own
    QTest::addColumn<QString>("shownLatest");
    QTest::addColumn<bool>("isNewer");
    QTest::newRow("newer patch") << "1.0.30" << QString() << "1.0.30" << true;
    QTest::newRow("same") << "1.0.28" << QString() << "1.0.28" << false;
    QTest::newRow("newer minor") << "1.1.0" << QString() << "1.1.0" << true;
    QTest::newRow("older") << "0.9.99" << QString() << "0.9.99" << false;
    // Compared as text, "1.0.100" would sort before "1.0.28" because '1' comes before '2'; as
    // numbers, 100 is greater than 28.
    QTest::newRow("numbers, not text") << "1.0.100" << QString() << "1.0.100" << true;
    // The comment line names 9.9.9 and would win if it were read. The second line also shows that
    // a capital V and missing spaces around the signs are accepted.
    QTest::newRow("comment line ignored")
        << "1.0.30"
        << "# 2026/12/01 : version = 9.9.9\n2026/12/01:Version=1.0.30\n"
        << "1.0.30" << true;
    QTest::newRow("lower-case version") << "1.0.30"
                                        << "2026/12/01 : version = 1.0.30"
                                        << "1.0.30" << true;
    // This spelling is not recognised, so the file counts as holding no version: the latest
    // version is shown empty and no update is offered.
    QTest::newRow("upper-case VERSION") << "1.0.30"
                                        << "2026/12/01 : VERSION = 1.0.30"
                                        << "" << false;
    // The text after the number spoils the whole entry. The leading 1.0.30 is not cut out and
    // used, although it would be newer than 1.0.28.
    QTest::newRow("hostile version") << "1.0.30"
                                     << "2026/12/01 : version = 1.0.30/../../evil"
                                     << "" << false;
}

void TestManagerUpdate::versions()
{
    QFETCH(QString, offered);
    QFETCH(QString, versionFile);
    QFETCH(QString, shownLatest);
    QFETCH(bool, isNewer);
    // A null string becomes JSON null, which makes the server produce its own version file from
    // managerVersion. Any other string is served as the file itself.
    QVERIFY(m_fleet.setUpdateServer(
        {{"managerVersion", offered},
         {"versionFile", versionFile.isNull() ? QJsonValue() : versionFile}}));
    SeenDialog seen;
    // The state is noted before the click, since cancelling closes the dialog. Cancelling also
    // keeps the check from going on to a download, so m_started must be empty below.
    runCheck(false, [&seen](QWidget *widget) {
        noteDialog(widget, &seen);
        QTest::mouseClick(widget->findChild<QPushButton *>("m_cancelButton"), Qt::LeftButton);
    });
    QVERIFY(seen.opened);
    QCOMPARE(seen.installed, QString("1.0.28"));
    QCOMPARE(seen.latest, shownLatest);
    QCOMPARE(seen.info, isNewer ? newer : latest);
    QCOMPARE(seen.updateEnabled, isNewer);
    QCOMPARE(seen.notesShown, isNewer);
    if (isNewer)
        QVERIFY2(seen.notes.contains("KVN Manager " + offered), qPrintable(seen.notes));
    QVERIFY(m_started.isEmpty());
    QVERIFY(UiAnswers::information.isEmpty());
}

// The first row is a good answer without news. In the other two the server still has 1.0.30 to
// offer, but the check cannot learn of it and must keep quiet about the failure.
void TestManagerUpdate::silentCheckWithoutNewsShowsNothing_data()
{
    QTest::addColumn<QJsonObject>("server");
    QTest::addColumn<QJsonObject>("faults");
    QTest::newRow("same version") << QJsonObject{{"managerVersion", "1.0.28"}} << QJsonObject();
    QTest::newRow("server hangs") << QJsonObject() << QJsonObject{{"hang", true}};
    QTest::newRow("error status") << QJsonObject() << QJsonObject{{"status", 500}};
}

void TestManagerUpdate::silentCheckWithoutNewsShowsNothing()
{
    QFETCH(QJsonObject, server);
    QFETCH(QJsonObject, faults);
    QVERIFY(m_fleet.setUpdateServer(server));
    QVERIFY(m_fleet.setUpdateServerFaults(faults));
    runCheck(true);
    // The complete list is compared, so a window of any class fails the test, not just the result
    // dialog.
    QCOMPARE(m_recorder.shown, QStringList());
    QCOMPARE(UiAnswers::information, QStringList());
    QVERIFY(!m_check->isRunning());
}

void TestManagerUpdate::failures_data()
{
    QTest::addColumn<QJsonObject>("server");
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QString>("reason");
    const QString path = ManagerUpdateCheck::versionPath;
    QTest::newRow("error status") << QJsonObject() << QJsonObject{{"status", 404}}
                                  << "Error 404 - Not Found";
    QTest::newRow("no answer") << QJsonObject() << QJsonObject{{"hang", true}}
                               << "The server did not answer in time.";
    // The target is a loopback address too, but a different host from the update server. The check
    // has to end with this reason instead of taking the version file from there.
    QTest::newRow("redirect elsewhere")
        << QJsonObject{{"redirects", QJsonObject{{path, "http://127.0.0.99" + path}}}}
        << QJsonObject()
        << "Redirected to http://127.0.0.99" + path + ", which is not the update server.";
    // The path is redirected to itself, so each answer leads back to the same request and the
    // limit on redirects alone ends the check.
    QTest::newRow("redirect loop") << QJsonObject{{"redirects", QJsonObject{{path, path}}}}
                                   << QJsonObject() << "Too many redirects.";
}

void TestManagerUpdate::failures()
{
    QFETCH(QJsonObject, server);
    QFETCH(QJsonObject, faults);
    QFETCH(QString, reason);
    QVERIFY(m_fleet.setUpdateServer(server));
    QVERIFY(m_fleet.setUpdateServerFaults(faults));
    runCheck(false);
    // Comparing the whole list also proves that the failure is reported once, not once for each
    // attempt.
    QCOMPARE(UiAnswers::information,
             QStringList{"Korvath KVN Manager: Update failed.\n(" + reason + ")"});
    QVERIFY(!m_recorder.shown.contains("CUpdateCheckDlg"));
}

void TestManagerUpdate::missingNotesLeaveTheDialogWithout()
{
    // The notes answer 404 with an HTML error page, which must not pass for notes; the
    // version file reaches the manager through a redirect on the same server.
    const QString path = ManagerUpdateCheck::versionPath;
    // The target has no host and so stays on the same server. Such a redirect is followed, unlike
    // the one to another host in failures().
    QVERIFY(m_fleet.setUpdateServer({{"redirects", QJsonObject{{path, "/mirror" + path}}}}));
    // The match confines the 404 to the release notes; the version file is still answered and the
    // dialog opens.
    QVERIFY(m_fleet.setUpdateServerFaults(
        {{"status", 404}, {"match", "/download/tools/readme-kvnmanager"}}));
    SeenDialog seen;
    runCheck(false, [&seen](QWidget *widget) {
        noteDialog(widget, &seen);
        QTest::mouseClick(widget->findChild<QPushButton *>("m_cancelButton"), Qt::LeftButton);
    });
    QVERIFY(seen.opened);
    QCOMPARE(seen.info, newer);
    QCOMPARE(seen.latest, QString("1.0.30"));
    QVERIFY(!seen.notesShown);
    QCOMPARE(seen.notes, QString());
}

// "tampered" changes the installer and "signature of other bytes" changes the signature. In the
// last row the server behaves as in the first, and what differs is the keys the program accepts.
void TestManagerUpdate::installer_data()
{
    QTest::addColumn<QJsonObject>("server");
    QTest::addColumn<bool>("trusted"); // the test's key is one of the program's keys
    QTest::addColumn<bool>("starts");
    QTest::newRow("signed") << QJsonObject() << true << true;
    QTest::newRow("tampered") << QJsonObject{{"tamperInstaller", true}} << true << false;
    QTest::newRow("signature of other bytes")
        << QJsonObject{{"signature", "wrong"}} << true << false;
    QTest::newRow("no signature") << QJsonObject{{"signature", "missing"}} << true << false;
    QTest::newRow("signed with an unknown key") << QJsonObject() << false << false;
}

void TestManagerUpdate::installer()
{
    QFETCH(QJsonObject, server);
    QFETCH(bool, trusted);
    QFETCH(bool, starts);
    QVERIFY(m_fleet.setUpdateServer(server));
    // Takes back the key that init() entered, which leaves the test server's signature without a
    // matching key.
    if (!trusted)
        ScopedSettings().remove(UpdateSite::keysKey);
    UiAnswers::questionAnswers = {true};
    QSignalSpy started(m_check.data(), &ManagerUpdateCheck::installerStarted);
    // The check is silent, yet the dialog opens: silence covers missing news and failures, not a
    // newer version.
    runCheck(true, [](QWidget *widget) {
        QTest::mouseClick(widget->findChild<QPushButton *>("m_updateButton"), Qt::LeftButton);
    });
    // The file name is asked for in the failing rows too, because the signature is verified after
    // the download.
    QCOMPARE(m_saveRequests,
             QStringList{"Korvath KVN Manager|" + CUpdateCheckDlg::downloadDirectory() +
                         "/kvnmanager-1.0.30.exe"});
    // The question comes only for an installer whose signature verified; another one is
    // gone before anything is said of it but that the update failed.
    QCOMPARE(UiAnswers::questions,
             starts ? QStringList{"Korvath KVN Manager: Close Korvath KVN Manager and start the "
                                  "installation now?"}
                    : QStringList());
    if (starts) {
        QCOMPARE(m_started, QStringList{m_savePath});
        // These bytes were read when the starter was called, so their number shows that the
        // download was complete by then.
        QCOMPARE(m_startedBytes.first().size(), installerSize);
        QVERIFY(m_startedBytes.first().startsWith("MZ KVN Manager installer 1.0.30"));
        QCOMPARE(started.size(), 1);
        QVERIFY(UiAnswers::information.isEmpty());
    } else {
        QCOMPARE(m_started, QStringList());
        QCOMPARE(started.size(), 0);
        QVERIFY(!QFile::exists(m_savePath));
        QCOMPARE(UiAnswers::information.size(), 1);
        // The comparison stops after the common beginning because the rows are refused for
        // different reasons.
        QVERIFY2(UiAnswers::information.first().startsWith(
                     "Korvath KVN Manager: Update failed.\n(The installer"),
                 qPrintable(UiAnswers::information.first()));
    }
    // Nothing is left beside the installer.
    QCOMPARE(QDir(m_directory.path()).entryList(QDir::Files),
             starts ? QStringList{"kvnmanager-1.0.30.exe"} : QStringList());
}

void TestManagerUpdate::failedDownloadLeavesNothing()
{
    // The installer is cut off half-way: the download fails and no file is left.
    QVERIFY(m_fleet.setUpdateServerFaults({{"cutAfterBytes", installerSize / 2},
                                           {"match", "/download/tools/kvnmanager-1.0.30.exe"}}));
    // The answer is ready in case the start question should come; the empty question list below
    // shows that it was not needed.
    UiAnswers::questionAnswers = {true};
    QSignalSpy started(m_check.data(), &ManagerUpdateCheck::installerStarted);
    runCheck(false, [](QWidget *widget) {
        QTest::mouseClick(widget->findChild<QPushButton *>("m_updateButton"), Qt::LeftButton);
    });
    QCOMPARE(UiAnswers::information.size(), 1);
    QVERIFY2(UiAnswers::information.first().startsWith("Korvath KVN Manager: Update failed.\n("),
             qPrintable(UiAnswers::information.first()));
    QVERIFY(UiAnswers::questions.isEmpty());
    QCOMPARE(m_started, QStringList());
    QCOMPARE(started.size(), 0);
    QCOMPARE(QDir(m_directory.path()).entryList(QDir::Files), QStringList());
}

// The test functions defined below this line are found as well, because Qt Test goes by the slots
// declared in the class, not by the place of their definitions.
QTEST_MAIN(TestManagerUpdate)
#include "tst_managerupdate.moc"

void TestManagerUpdate::unusableServerSetting_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("asked for") << false;
    QTest::newRow("silent") << true;
}

// A server setting that cannot be used is said in a warning (in the event log only for the
// silent check), and nothing is sent anywhere.
void TestManagerUpdate::unusableServerSetting()
{
    QFETCH(bool, silent);
    const QByteArray environment = qgetenv(UpdateSite::environmentVariable);
    // Restores the variable on every way out, including the early return of a failed comparison.
    // The guard is declared after the saved value and so runs before that value is destroyed.
    const auto restore =
        qScopeGuard([&environment] { qputenv(UpdateSite::environmentVariable, environment); });
    // The scheme and the slash make the setting unusable, but the address in it is the simulated
    // server's. A request sent in spite of that would show up in m_fleet.requests().
    const QString value = "http://" + SimFleet::updateServerAddress() + "/";
    qputenv(UpdateSite::environmentVariable, value.toUtf8());
    // No server to fall back to, so that nothing can be looked up.
    QCOMPARE(UpdateSite::host(), QString());
    m_fleet.clearRequests();
    runCheck(silent);
    if (silent) {
        QCOMPARE(UiAnswers::warnings, QStringList());
    } else {
        QCOMPARE(UiAnswers::warnings.size(), 1);
        QVERIFY2(UiAnswers::warnings.first().contains('"' + value + '"'),
                 qPrintable(UiAnswers::warnings.first()));
    }
    QCOMPARE(m_recorder.shown, QStringList());
    QCOMPARE(m_fleet.requests().size(), 0);
}

void TestManagerUpdate::packagedInstallationIsRecognised_data()
{
    QTest::addColumn<QString>("binary");
    QTest::addColumn<QString>("list"); // dpkg's file list of the package; null: none
    QTest::addColumn<bool>("packaged");
    const QString list = "/.\n/usr\n/usr/bin\n/usr/bin/kvnctl\n/usr/bin/kvnmanager\n";
    QTest::newRow("the package's binary") << "/usr/bin/kvnmanager" << list << true;
    QTest::newRow("a build tree") << "/home/admin/kvn/build/src/kvnmanager" << list << false;
    // The null string means that no list file is written at all, which differs from a list without
    // the binary.
    QTest::newRow("no package installed") << "/usr/bin/kvnmanager" << QString() << false;
    // "/usr/bin/kvnmanager.old" begins with the binary's path, so a search for the text would find
    // it; the entry has to match as a whole line.
    QTest::newRow("the package holds no manager")
        << "/usr/bin/kvnmanager"
        << "/.\n/usr/bin/kvnctl\n/usr/bin/kvnmanager.old\n"
        << false;
}

void TestManagerUpdate::packagedInstallationIsRecognised()
{
    QFETCH(QString, binary);
    QFETCH(QString, list);
    QFETCH(bool, packaged);
    QTemporaryDir info;
    if (!list.isNull()) {
        // The file object ends with this block, which closes the file and writes out its buffer
        // before belongsToPackage() reads it.
        QFile file(info.filePath("kvnmanager.list"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(list.toUtf8());
    }
    QCOMPARE(PackagedInstallation::belongsToPackage(binary, info.path()), packaged);
}

void TestManagerUpdate::environmentDecidesThePackage_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("packaged");
    // Unset, the test program is no packaged binary.
    QTest::newRow("unset") << QByteArray() << false;
    // The test program is no packaged binary, so true can come from the variable alone.
    // updateByInstallationKind() relies on this to play both kinds of installation.
    QTest::newRow("package") << QByteArray("1") << true;
    QTest::newRow("source") << QByteArray("0") << false;
}

void TestManagerUpdate::environmentDecidesThePackage()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, packaged);
    const char *name = PackagedInstallation::environmentVariable;
    const QByteArray environment = qgetenv(name);
    const auto restore = qScopeGuard([&] { qputenv(name, environment); });
    qputenv(name, value);
    QCOMPARE(PackagedInstallation::isPackaged(), packaged);
}

void TestManagerUpdate::updateByInstallationKind_data()
{
    QTest::addColumn<bool>("packaged");
    QTest::addColumn<QString>("offer");      // the server's managerPackage
    QTest::addColumn<QJsonObject>("server"); // further changes of the server
    QTest::addColumn<int>("toolsExit");      // -2: the package tools cannot be started
    QTest::addColumn<QString>("savedAs");    // the file name proposed and saved
    QTest::addColumn<QString>("question");   // "" none
    QTest::addColumn<bool>("toolsCalled");
    QTest::addColumn<bool>("installerStarted");
    QTest::addColumn<QString>("box"); // %1: the saved file; "" none
    QTest::addColumn<bool>("kept");

    // The two kinds follow different naming patterns, so the proposed name already tells which of
    // the two files the check chose.
    const QString deb = "kvnmanager_1.0.30-1_amd64.deb";
    const QString exe = "kvnmanager-1.0.30.exe";
    const QString install = "Install the package " + deb + " now with the system's package tools?";
    QTest::newRow("package: installed")
        << true << "deb" << QJsonObject() << 0 << deb << install << true << false
        << "The package %1 was installed. Restart Korvath KVN Manager to use the new version."
        << true;
    QTest::newRow("package: the tools fail")
        << true << "deb" << QJsonObject() << 100 << deb << install << true << false
        << "The package tools could not install %1 (exit status 100)." << true;
    // toolsCalled is true although nothing starts: the recorder notes the call first and then
    // answers with the failure.
    QTest::newRow("package: no tools")
        << true << "deb" << QJsonObject() << -2 << deb << install << true << false
        << "The package tools could not be started: No such file or directory" << true;
    // The signature is verified before anything is asked, so there is no question and no call of
    // the tools, and the file is deleted. The exit status 0 in this row is not used.
    QTest::newRow("package: tampered")
        << true << "deb" << QJsonObject{{"tamperInstaller", true}} << 0 << deb << QString() << false
        << false
        << "Update failed.\n(The installer's signature does not match: it may have been "
           "altered.)"
        << false;
    QTest::newRow("package: unsigned")
        << true << "deb" << QJsonObject{{"signature", "missing"}} << 0 << deb << QString() << false
        << false << "Update failed.\n(The installer has no valid signature.)" << false;
    QTest::newRow("package: installer offered")
        << true << "exe" << QJsonObject() << 0 << exe << QString() << false << false
        << "The update was saved as %1. This installation of Korvath KVN Manager comes from a "
           "Debian package and is updated through the system's package tools, so nothing was "
           "started."
        << true;
    // An installation from source takes the installer even though the server has a package, and
    // goes the usual way of asking and starting.
    QTest::newRow("source: package offered")
        << false << "deb" << QJsonObject() << 0 << exe
        << "Close Korvath KVN Manager and start the installation now?" << false << true << QString()
        << true;
}

// Which file is fetched, what is asked, what runs and what the box says, by where the
// manager was installed from and what the server offers.
void TestManagerUpdate::updateByInstallationKind()
{
    QFETCH(bool, packaged);
    QFETCH(QString, offer);
    QFETCH(QJsonObject, server);
    QFETCH(int, toolsExit);
    QFETCH(QString, savedAs);
    QFETCH(QString, question);
    QFETCH(bool, toolsCalled);
    QFETCH(bool, installerStarted);
    QFETCH(QString, box);
    QFETCH(bool, kept);
    const char *name = PackagedInstallation::environmentVariable;
    const QByteArray environment = qgetenv(name);
    const auto restore = qScopeGuard([&] { qputenv(name, environment); });
    qputenv(name, packaged ? "1" : "0");
    server.insert("managerPackage", offer);
    QVERIFY(m_fleet.setUpdateServer(server));
    // The error is all that is set; the other members keep the defaults from init(), which stand
    // for tools that did not start. In the other branch the values are started, exit status and
    // error text.
    if (toolsExit == -2)
        m_packageOutcome.error = "No such file or directory";
    else
        m_packageOutcome = {true, toolsExit, QString()};
    m_savePath = m_directory.filePath(savedAs);
    UiAnswers::questionAnswers = {true};
    QSignalSpy started(m_check.data(), &ManagerUpdateCheck::installerStarted);

    runCheck(false, [](QWidget *widget) {
        QTest::mouseClick(widget->findChild<QPushButton *>("m_updateButton"), Qt::LeftButton);
    });

    QCOMPARE(m_saveRequests, QStringList{"Korvath KVN Manager|" +
                                         CUpdateCheckDlg::downloadDirectory() + '/' + savedAs});
    // Nothing is asked about a file whose signature did not verify, nor about one that is
    // only kept.
    QCOMPARE(UiAnswers::questions,
             question.isEmpty() ? QStringList() : QStringList{"Korvath KVN Manager: " + question});
    if (toolsCalled) {
        QCOMPARE(m_packageToolCalls,
                 QStringList{"pkexec /usr/bin/apt-get install -y " + m_savePath});
        // A Debian package is an ar archive: the archive mark is followed by its first member's
        // name, padded with blanks to 16 characters. first() is allowed because the comparison
        // above proved that there was one call.
        QVERIFY(m_packageToolBytes.first().startsWith("!<arch>\ndebian-binary   "));
        QVERIFY(m_packageToolBytes.first().contains("KVN Manager package 1.0.30"));
    } else {
        QCOMPARE(m_packageToolCalls, QStringList());
    }
    QCOMPARE(m_started, installerStarted ? QStringList{m_savePath} : QStringList());
    QCOMPARE(started.size(), installerStarted ? 1 : 0);
    // arg() is applied just to texts holding %1, as Qt prints a warning when there is no place
    // marker to fill.
    QCOMPARE(UiAnswers::information,
             box.isEmpty() ? QStringList()
                           : QStringList{"Korvath KVN Manager: " +
                                         (box.contains("%1") ? box.arg(m_savePath) : box)});
    QCOMPARE(QDir(m_directory.path()).entryList(QDir::Files),
             kept ? QStringList{savedAs} : QStringList());
}

void TestManagerUpdate::packageToolsOutcome_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("started");
    QTest::addColumn<int>("exitStatus");
    QTest::newRow("installed") << "/bin/sh" << QStringList{"-c", "exit 0"} << true << 0;
    QTest::newRow("refused") << "/bin/sh" << QStringList{"-c", "exit 100"} << true << 100;
    // The shell kills itself by its own process number. It did start but has no exit status of its
    // own, so -1 is reported; started is what separates this row from the missing program.
    QTest::newRow("killed") << "/bin/sh" << QStringList{"-c", "kill -9 $$"} << true << -1;
    QTest::newRow("missing") << "/nonexistent/pkexec" << QStringList() << false << -1;
}

// The real runner, on harmless programs in place of the package tools.
void TestManagerUpdate::packageToolsOutcome()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, started);
    QFETCH(int, exitStatus);
    const PackageInstaller::Outcome outcome = PackageInstaller::run(program, arguments);
    QCOMPARE(outcome.started, started);
    QCOMPARE(outcome.exitStatus, exitStatus);
    // The error text describes a failed start and nothing else: a program that ran and returned
    // 100 leaves it empty.
    QCOMPARE(outcome.error.isEmpty(), started);
}
