// Staged installations in the window against the simulated fleet: the installation dialog's
// "Install in stages…", the plan dialog recording the plan it shows, the rollout window
// running one to its end, halting on a failing canary, holding back at Pause and at the
// go-ahead, aborting, stopping when closed, and the start-up offer to resume one.
#include "actions/kvninstaller.h"
#include "actions/kvnupdater.h"
#include "app/orragui.h"
#include "app/startup.h"
#include "base/appsettings.h"
#include "fleethosts.h"
#include "modalstep.h"
#include "namedchild.h"
#include "queues/database.h"
#include "records/recordsdatabase.h"
#include "rollout/rolloutrunner.h"
#include "rollout/rolloutstore.h"
#include "simfleet.h"
#include "testimage.h"
#include "uianswers.h"
#include "views/rolloutplandialog.h"
#include "views/kvntree.h"
#include "views/kvntreeitem.h"
#include "views/rolloutwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The fleet below, in address order.
enum Device { Healthy0, Healthy1, Healthy2, Healthy3, Canary, Slow0, Slow1, DeviceCount };

// What init() sets each device back to. It is older than the 16.4.3 of the image, so an
// installation always has something to change.
const QString oldVersion = QStringLiteral("16.1.5");
// An upper limit, not a delay: the QTRY macros return as soon as their condition holds, so a
// generous value costs time only when a test fails.
constexpr int timeoutMs = 60000;
// The image crosses a slow link in about two seconds: long enough to act while it does.
constexpr qint64 imageSize = 256 * 1024;
// Given to Slow0 and Slow1 alone. With 256 KiB to send at 128 KiB a second, a test has roughly two
// seconds in which to click Pause, Abort or close the window during the upload.
constexpr int slowBytesPerSecond = 128 * 1024;

// The values are used as column indexes of the twDevices tree, so their order must follow the
// order of the columns in the window.
enum Column { NameColumn, StateColumn, TransferColumn, ReasonColumn };

// The top level of the tree holds the stages and the devices are their children, so both levels
// are walked. Null when the host is in none of the stages.
QTreeWidgetItem *rowOf(const RolloutWindow &window, const QString &host)
{
    auto *tree = namedChild<QTreeWidget>(&window, "twDevices");
    for (int stage = 0; stage < tree->topLevelItemCount(); ++stage) {
        QTreeWidgetItem *item = tree->topLevelItem(stage);
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->text(NameColumn) == host)
                return item->child(i);
        }
    }
    return nullptr;
}

// Takes the number from the Device enum and gives a readable text for a missing row. A comparison
// then fails with "(no row)" in its message instead of crashing on a null pointer.
QString stateOf(const RolloutWindow &window, int device)
{
    const QTreeWidgetItem *row = rowOf(window, host(device));
    return row ? row->text(StateColumn) : QStringLiteral("(no row)");
}

QString stateLine(const RolloutWindow &window)
{
    return namedChild<QLabel>(&window, "lbState")->text();
}

QPushButton *button(const RolloutWindow &window, const QString &name)
{
    return namedChild<QPushButton>(&window, name);
}

} // namespace

class TestRolloutWindow : public QObject
{
    Q_OBJECT

private:
    SimFleet m_fleet;
    QTemporaryDir m_work;
    // Written once in initTestCase and used by all tests, whether they put it in a plan directly
    // or click buChoose, which the file chooser set there answers with this path.
    QString m_image;
    // A fresh directory for each test and data row. Tests with a main window also store it as
    // Config/databasedir, so that the window and m_records work on the same records.
    QString m_directory;
    RecordsDatabase m_records{QStringLiteral("test-records")};

    // Records a rollout without any dialog and returns its id, or 0 when it could not be recorded.
    // The order of the devices decides their stage: the first canary hosts form stage one and the
    // rest follow in groups of batch. Four devices with canary 1 and batch 2 make stages of 1, 2
    // and 1.
    qint64 createRollout(const QList<int> &devices, int canary, int batch, bool confirm = false)
    {
        RolloutStore store(m_records);
        RolloutPlan plan;
        plan.imagePath = m_image;
        plan.hosts = hosts(devices);
        plan.canary = canary;
        plan.batch = batch;
        // As many at a time as a batch holds, so the limit on parallel work never splits a stage.
        plan.parallel = batch;
        plan.confirm = confirm;
        plan.checkSeconds = 20;
        QString error;
        const qint64 id = RolloutRunner::create(store, plan, &error);
        if (id == 0)
            qWarning("%s", qPrintable(error));
        return id;
    }

    // Loads through a new store each time, so tests compare what was recorded and not what a
    // window remembers.
    RolloutRecord recordOf(qint64 id)
    {
        RolloutRecord record;
        RolloutStore(m_records).load(id, &record);
        return record;
    }

    // Uploads kvnsim received whole from this device.
    int completeUploads(int device)
    {
        int count = 0;
        for (const QJsonValue &request : m_fleet.requests(host(device))) {
            // An upload cut short by Abort may leave a request behind, but it is not complete and
            // does not count. This is what lets abortEndsIt expect 0 for a device that was already
            // receiving.
            if (request["uri"].toString() == "/binary/bin/upload" && request["complete"].toBool())
                ++count;
        }
        return count;
    }

    // Builds the table that the installer gets along with the addresses: address, host name,
    // software version and firmware version, in this order. The values are read from the simulator
    // at the time of the call, so they reflect what init() set.
    QList<QStringList> rows(const QList<int> &devices)
    {
        QList<QStringList> result;
        for (int device : devices) {
            const QJsonObject state = m_fleet.device(host(device));
            result << QStringList{host(device), state["hostname"].toString(),
                                  state["swversion"].toString(), state["fwversion"].toString()};
        }
        return result;
    }

private slots:
    void initTestCase()
    {
        setApplicationNames();
        UiAnswers::install();
        QJsonArray devices;
        // The loop counter is the value of the Device enum, so the position in the fleet, the enum
        // name and host(i) agree. DeviceCount stands last in the enum and so equals the number of
        // devices; new ones belong before it.
        for (int i = 0; i < DeviceCount; ++i) {
            QJsonObject faults;
            if (i == Slow0 || i == Slow1)
                faults = {{"uploadBytesPerSecond", slowBytesPerSecond}};
            devices << QJsonObject{{"swversion", oldVersion}, {"fwversion", "16.0.3"},
                                   {"password", ""}, {"faults", faults}};
        }
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}),
                 qPrintable(m_fleet.errorString()));
        m_image = m_work.filePath("kvnsw-16.4.3.bin");
        // The version written into the image is the one the plan dialog must read back as
        // "16.4.3". The path is in a temporary directory that lasts as long as the test object.
        writeImage(m_image, "sw", 16, 4, 3, imageSize);
        UiHooks::setOpenFileChooser(
            [this](QWidget *, const QString &, const QString &, const QString &) {
                return m_image;
            });
    }

    void init()
    {
        ScopedSettings().clear();
        UiAnswers::clear();
        // An installation in an earlier test leaves the new version on its device. Without going
        // back to the old one, the next test would start with devices that already run the image.
        for (int device = 0; device < DeviceCount; ++device)
            QVERIFY(m_fleet.setDeviceState(host(device), {{"swversion", oldVersion}}));
        // Faults are taken back from the canary only, the one device a test gives faults to.
        // Clearing them for the whole fleet would also lift the slow links of Slow0 and Slow1.
        QVERIFY(m_fleet.setFaults(host(Canary), {}));
        m_fleet.clearRequests();
        // The directory is named after the function and, where there is one, the data row, with
        // spaces replaced: the first row of failingCanaryHalts gets
        // "failingCanaryHalts-upload_answered_500". Rows of one function thus never see each
        // other's records.
        QString name = QTest::currentTestFunction();
        if (QTest::currentDataTag())
            name += QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag());
        m_directory = m_work.filePath(name.replace(QLatin1Char(' '), QLatin1Char('_')));
        QVERIFY(QDir().mkpath(m_directory));
        QVERIFY2(m_records.open(m_directory), qPrintable(m_records.errorString()));
    }

    void cleanup()
    {
        // m_records is opened again on another directory by the next init(). The program's own
        // database, which the main window tests open, is closed as well so that it does not carry
        // over.
        m_records.close();
        closeDatabase();
    }

    // The button waits for an image that suits the devices, and hands them over.
    void installerOffersStages()
    {
        const QList<int> devices{Healthy0, Healthy1};
        KVNInstaller installer;
        installer.setDevices(hosts(devices), rows(devices));
        QPushButton *staged = namedChild<QPushButton>(&installer, "buStaged");
        // Without an image there is nothing to judge the devices by, so the button starts
        // disabled. It becomes usable after the choice below, for an image that both devices can
        // take.
        QVERIFY(!staged->isEnabled());
        QSignalSpy requested(&installer, &KVNInstaller::stagedInstallationRequested);
        namedChild<QPushButton>(&installer, "buChoose")->click();
        QCOMPARE(namedChild<QLineEdit>(&installer, "leImage")->text(), m_image);
        QVERIFY(staged->isEnabled());
        staged->click();
        QCOMPARE(requested.count(), 1);
        QCOMPARE(installer.compatibleAddresses(), hosts(devices));

        // Devices of the old protocol report no version a staged installation could check.
        KVNUpdater updater;
        // Asks isHidden() and not isVisible(), because the updater is never shown: isVisible()
        // would be false for each of its children, hidden on purpose or not.
        QVERIFY(namedChild<QPushButton>(&updater, "buStaged")->isHidden());
    }

    // The stage counts follow from four devices. The defaults, canary 1 and batch 5, give 1 + 3,
    // so 2 stages; canary 2 and batch 1 give 2 + 1 + 1, so 3; canary 0 and batch 3 give 3 + 1,
    // again 2.
    void planDialogRecordsThePlan_data()
    {
        QTest::addColumn<int>("canary");
        QTest::addColumn<int>("batch");
        QTest::addColumn<int>("budget");
        QTest::addColumn<bool>("percent");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("pause");
        QTest::addColumn<int>("stages");
        // -1: the dialog's default is kept
        QTest::newRow("defaults") << -1 << -1 << -1 << true << false << -1 << 2;
        QTest::newRow("count budget, pause") << 2 << 1 << 1 << false << false << 30 << 3;
        QTest::newRow("percent, go-ahead") << 0 << 3 << 25 << true << true << -1 << 2;
    }

    void planDialogRecordsThePlan()
    {
        QFETCH(int, canary);
        QFETCH(int, batch);
        QFETCH(int, budget);
        QFETCH(bool, percent);
        QFETCH(bool, confirm);
        QFETCH(int, pause);
        QFETCH(int, stages);
        // Stored before the dialog is built. The dialog has no step for it in this test, so the 42
        // in the recorded plan can only come from the settings.
        ScopedSettings().setValue("Install/checkTime", 42);
        // Not in address order, so the comparison with plan.hosts shows that the dialog keeps the
        // order it was given. That order decides which device is the canary.
        const QStringList devices = hosts({Healthy2, Healthy0, Healthy3, Healthy1});
        RolloutPlanDialog dialog(m_records);
        dialog.setInstallation(m_image, devices);
        if (canary >= 0)
            namedChild<QSpinBox>(&dialog, "sbCanary")->setValue(canary);
        if (batch >= 0)
            namedChild<QSpinBox>(&dialog, "sbBatch")->setValue(batch);
        if (budget >= 0) {
            namedChild<QSpinBox>(&dialog, "sbBudget")->setValue(budget);
            // Index 0 counts devices and index 1 is a percentage. The unit is set only along with
            // a budget, so the first data row tests the unit the dialog starts with.
            namedChild<QComboBox>(&dialog, "cbBudgetUnit")->setCurrentIndex(percent ? 1 : 0);
        }
        if (confirm)
            namedChild<QRadioButton>(&dialog, "rbConfirm")->click();
        if (pause >= 0)
            namedChild<QSpinBox>(&dialog, "sbPause")->setValue(pause);
        QVERIFY(namedChild<QLabel>(&dialog, "lbSummary")
                    ->text()
                    .endsWith(QStringLiteral("in %1 stage(s)").arg(stages)));
        namedChild<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.rolloutId() > 0);

        const RolloutRecord record = recordOf(dialog.rolloutId());
        // A rollout is recorded as running from the moment it is created, before any window has
        // started it. One that is never started is therefore offered for resuming as well, which
        // startOffersUnfinished makes use of.
        QCOMPARE(record.state, RolloutRecord::running);
        const RolloutPlan &plan = record.plan;
        QCOMPARE(plan.hosts, devices);
        QCOMPARE(plan.imagePath, m_image);
        QCOMPARE(plan.imageVersion, QStringLiteral("16.4.3"));
        QCOMPARE(plan.canary, canary >= 0 ? canary : 1);
        QCOMPARE(plan.batch, batch >= 0 ? batch : 5);
        // Only one of the two budgets is in force. A percentage leaves maxFailures at -1 and a
        // count leaves the percentage at 0: a budget of 25 percent is recorded as -1 and 25, a
        // budget of one device as 1 and 0.
        QCOMPARE(plan.maxFailures, percent ? -1 : budget);
        QCOMPARE(plan.maxFailuresPercent, percent ? (budget >= 0 ? budget : 10) : 0);
        QCOMPARE(plan.confirm, confirm);
        QCOMPARE(plan.pauseSeconds, pause >= 0 ? pause : 0);
        QCOMPARE(plan.checkSeconds, 42);
        QCOMPARE(plan.stageCount(), stages);
        QCOMPARE(record.devices.size(), devices.size());
    }

    // An image that cannot be installed leaves the dialog open and records nothing.
    void planDialogRefusesAnUnreadableImage()
    {
        RolloutPlanDialog dialog(m_records);
        dialog.setInstallation(m_work.filePath("missing.bin"), hosts({Healthy0}));
        // Shown with open(), which returns at once. The test can then click OK itself and see from
        // isVisible() that the dialog did not close.
        dialog.open();
        namedChild<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.rolloutId(), 0);
        QCOMPARE(UiAnswers::warnings.size(), 1);
        QVERIFY(UiAnswers::warnings.first().contains("missing.bin"));
        // An id of 0 means that there is no rollout. This holds because init() gave the test an
        // empty records directory of its own.
        QCOMPARE(RolloutStore(m_records).newest(), 0);
    }

    void runsToTheEnd()
    {
        const QList<int> devices{Healthy0, Healthy1, Healthy2, Healthy3};
        const qint64 id = createRollout(devices, 1, 2);
        QVERIFY(id > 0);
        RolloutWindow window(m_records);
        QSignalSpy states(&window, &RolloutWindow::deviceStateChanged);
        // takeOver() claims the recorded rollout and fills the window, and start() sets it going;
        // the tests keep to this order. On a refusal errorString() holds the reason.
        QVERIFY2(window.takeOver(id), qPrintable(window.errorString()));
        QVERIFY(window.windowTitle().contains(QString::number(id)));
        QVERIFY(namedChild<QLabel>(&window, "lbImage")->text().contains("kvnsw-16.4.3.bin"));
        auto *tree = namedChild<QTreeWidget>(&window, "twDevices");
        QCOMPARE(tree->topLevelItemCount(), 3);
        QCOMPARE(tree->topLevelItem(0)->childCount(), 1);
        QCOMPARE(tree->topLevelItem(1)->childCount(), 2);
        window.show();
        window.start();
        // Waits with the event loop running, which the transfers and the window's updates need in
        // order to progress.
        QTRY_VERIFY_WITH_TIMEOUT(!window.isRunning(), timeoutMs);
        QCOMPARE(stateLine(window), QStringLiteral("finished: 4 installed, 0 skipped, 0 failed"));
        QVERIFY(namedChild<QLabel>(&window, "lbTime")->text().contains("elapsed"));
        QSet<QString> installed;
        // Each recorded signal carries the host first and its new state second. Collecting the
        // hosts shows that "installed" was announced for each device and not merely written into
        // its row.
        for (const QList<QVariant> &change : std::as_const(states)) {
            if (change.at(1).toString() == "installed")
                installed << change.at(0).toString();
        }
        for (int device : devices) {
            QCOMPARE(stateOf(window, device), QStringLiteral("installed"));
            QCOMPARE(rowOf(window, host(device))->text(TransferColumn), QStringLiteral("100 %"));
            // Exactly one whole upload for each device: none was left out and none received the
            // image twice.
            QCOMPARE(completeUploads(device), 1);
            QVERIFY(installed.contains(host(device)));
        }
        QCOMPARE(recordOf(id).state, RolloutRecord::finished);
        QVERIFY(!button(window, "buPause")->isEnabled());
        QVERIFY(!button(window, "buAbort")->isEnabled());
        // Finished: closing asks nothing.
        window.close();
        QVERIFY(UiAnswers::questions.isEmpty());
    }

    // The canary can fail at two points: the upload itself is answered with an error, or the
    // installation fails afterwards. Both have to halt the rollout in the same way.
    void failingCanaryHalts_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::newRow("upload answered 500")
            << QJsonObject{{"status", 500}, {"match", "/binary/bin/upload"}};
        QTest::newRow("installation fails") << QJsonObject{{"installFailures", 1}};
    }

    void failingCanaryHalts()
    {
        QFETCH(QJsonObject, faults);
        QVERIFY(m_fleet.setFaults(host(Canary), faults));
        // The faulty device comes first in the list and with canary 1 forms the first stage alone.
        // The two healthy ones would be stage two, which must not begin.
        const qint64 id = createRollout({Canary, Healthy0, Healthy1}, 1, 5);
        RolloutWindow window(m_records);
        QVERIFY2(window.takeOver(id), qPrintable(window.errorString()));
        window.show();
        window.start();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isRunning(), timeoutMs);
        QVERIFY2(stateLine(window).startsWith("halted: The canary " + host(Canary) + " failed"),
                 qPrintable(stateLine(window)));
        QCOMPARE(stateOf(window, Canary), QStringLiteral("failed"));
        QVERIFY(!rowOf(window, host(Canary))->text(ReasonColumn).isEmpty());
        for (int device : {Healthy0, Healthy1}) {
            // Pending in the window is not enough; no request at all may have reached these
            // devices, not even one to read their version.
            QCOMPARE(stateOf(window, device), QStringLiteral("pending"));
            QVERIFY(m_fleet.requests(host(device)).isEmpty());
        }
        QCOMPARE(recordOf(id).state, RolloutRecord::halted);
    }

    // The device at work goes on; the next one is not begun until Resume.
    void pauseHoldsBackTheNextDevice()
    {
        // The slow device is the canary, so its upload is still under way when Pause is clicked
        // right after the start.
        const qint64 id = createRollout({Slow0, Healthy0, Healthy1}, 1, 5);
        RolloutWindow window(m_records);
        QVERIFY2(window.takeOver(id), qPrintable(window.errorString()));
        window.show();
        window.start();
        QVERIFY(!button(window, "buResume")->isEnabled());
        // The canary is at work from the start.
        button(window, "buPause")->click();
        QCOMPARE(stateLine(window), QStringLiteral("paused"));
        QVERIFY(button(window, "buResume")->isEnabled());
        QVERIFY(!button(window, "buPause")->isEnabled());
        // The device at work is finished even though the rollout is paused. Waiting for that first
        // makes the next check meaningful, as stage two would otherwise be due to begin now.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(window, Slow0), QStringLiteral("installed"), timeoutMs);
        // Held back: a while on, the next stage's devices have not even been read.
        QTest::qWait(1500);
        QVERIFY(m_fleet.requests(host(Healthy0)).isEmpty());
        QCOMPARE(stateOf(window, Healthy0), QStringLiteral("pending"));
        // The pause is in the records too and not just in the window's buttons.
        QCOMPARE(recordOf(id).state, RolloutRecord::paused);
        button(window, "buResume")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isRunning(), timeoutMs);
        QCOMPARE(stateOf(window, Healthy0), QStringLiteral("installed"));
        QCOMPARE(stateOf(window, Healthy1), QStringLiteral("installed"));
        QCOMPARE(recordOf(id).state, RolloutRecord::finished);
    }

    void goAheadStartsTheNextStage()
    {
        const qint64 id = createRollout({Healthy0, Healthy1}, 1, 5, true);
        RolloutWindow window(m_records);
        QVERIFY2(window.takeOver(id), qPrintable(window.errorString()));
        window.show();
        window.start();
        QPushButton *goAhead = button(window, "buGoAhead");
        // The button is hidden until a stage has ended and the next one needs consent, so its
        // appearance is the sign that stage one is done.
        QTRY_VERIFY_WITH_TIMEOUT(goAhead->isVisible(), timeoutMs);
        QCOMPARE(goAhead->text(), QStringLiteral("&Continue with stage 2"));
        QCOMPARE(stateOf(window, Healthy0), QStringLiteral("installed"));
        QCOMPARE(stateLine(window), QStringLiteral("waiting for the go-ahead for stage 2"));
        // One device has taken its time: the rest is estimated from it.
        QTRY_VERIFY(namedChild<QLabel>(&window, "lbTime")->text().contains(" left"));
        // Checked before the click, so that requests to the second device can be put down to the
        // go-ahead.
        QVERIFY(m_fleet.requests(host(Healthy1)).isEmpty());
        goAhead->click();
        QVERIFY(goAhead->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!window.isRunning(), timeoutMs);
        QCOMPARE(stateOf(window, Healthy1), QStringLiteral("installed"));
        QCOMPARE(recordOf(id).state, RolloutRecord::finished);
    }

    // Abort asks first; "No" leaves it running.
    void abortEndsIt()
    {
        const qint64 id = createRollout({Slow0, Slow1}, 1, 5);
        RolloutWindow window(m_records);
        QVERIFY2(window.takeOver(id), qPrintable(window.errorString()));
        window.show();
        window.start();
        // Answers are used up in order: the first click on Abort gets No and the second gets Yes.
        UiAnswers::questionAnswers = {false, true};
        button(window, "buAbort")->click();
        QCOMPARE(UiAnswers::questions.size(), 1);
        QVERIFY(window.isRunning());
        button(window, "buAbort")->click();
        QCOMPARE(UiAnswers::questions.size(), 2);
        // No waiting here: the rollout has ended by the time the click returns. The slow upload is
        // cut off midway, so the device has no complete upload to its name.
        QVERIFY(!window.isRunning());
        QCOMPARE(stateLine(window), QStringLiteral("aborted: Aborted"));
        QCOMPARE(recordOf(id).state, RolloutRecord::aborted);
        QCOMPARE(completeUploads(Slow0), 0);
        QVERIFY(m_fleet.requests(host(Slow1)).isEmpty());
        // An aborted rollout is over for good and is not offered again, unlike one whose window
        // was closed.
        QVERIFY(RolloutWindow::resumable(m_records).isEmpty());
    }

    // Closed while it runs, after a "Yes": the records keep it, and it can be resumed.
    void closingStopsItResumably()
    {
        const qint64 id = createRollout({Slow0, Healthy0}, 1, 5);
        RolloutWindow window(m_records);
        QVERIFY2(window.takeOver(id), qPrintable(window.errorString()));
        window.show();
        window.start();
        // Another window cannot take it over while this one runs it.
        RolloutWindow second(m_records);
        // The claim on a running rollout also holds against a second window in the same program,
        // which gets the message about another process.
        QVERIFY(!second.takeOver(id));
        QVERIFY(second.errorString().contains("another process"));
        // While a window is running the rollout it is left out of the list; it appears there once
        // that window has been closed.
        QVERIFY(RolloutWindow::resumable(m_records).isEmpty());

        UiAnswers::questionAnswers = {false, true};
        window.close();
        QVERIFY(window.isVisible());
        QVERIFY(window.isRunning());
        window.close();
        QVERIFY(!window.isVisible());
        QCOMPARE(UiAnswers::questions.size(), 2);
        // Closing leaves the recorded state as it was, and that is what makes the rollout
        // resumable. Abort would have recorded an end.
        QCOMPARE(recordOf(id).state, RolloutRecord::running);
        const QList<RolloutRecord> resumable = RolloutWindow::resumable(m_records);
        QCOMPARE(resumable.size(), 1);
        QCOMPARE(resumable.first().id, id);
        QVERIFY(m_fleet.requests(host(Healthy0)).isEmpty());
    }

    // From the main window: the installation dialog hands its devices to the plan dialog,
    // closes, and the rollout window runs the recorded installation.
    void installationDialogStartsStages()
    {
        // Set before the main window is built, because the window takes the place of its database
        // from the settings.
        ScopedSettings().setValue("Config/databasedir", m_directory);
        OrraGui window;
        auto *tree = namedChild<KVNTree>(&window, "kvnTree");
        for (int device : {Healthy0, Healthy1})
            QVERIFY(tree->addHost(host(device), false, QString()));
        // Both rows have to be read first, since the installer judges whether the image suits a
        // device by the versions in its row, and no request may still be under way.
        QTRY_VERIFY_WITH_TIMEOUT(tree->row(0)->ok && tree->row(1)->ok && tree->runningCount() == 0,
                                 timeoutMs);
        tree->row(0)->setSelected(true);
        tree->row(1)->setSelected(true);
        QStringList compatible;
        // Both steps are in place before the action is triggered, because trigger() does not
        // return until the dialogs have been dealt with. Code placed after it would come too late
        // to fill them in.
        ModalStep<RolloutPlanDialog> plan([](RolloutPlanDialog *dialog) {
            // With the canary at its default of 1, a batch of 1 puts the two devices into two
            // stages, the count checked in the record below.
            namedChild<QSpinBox>(dialog, "sbBatch")->setValue(1);
            namedChild<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        ModalStep<KVNInstaller> install([&compatible](KVNInstaller *installer) {
            namedChild<QPushButton>(installer, "buChoose")->click();
            compatible = installer->compatibleAddresses();
            namedChild<QPushButton>(installer, "buStaged")->click();
        });
        namedChild<QAction>(&window, "actionSoftware_update")->trigger();
        QVERIFY(plan.ran());
        // Compared as sets, since the order in which the selection is handed over is not fixed.
        // The recorded plan is later compared with this same list, order included.
        QCOMPARE(QSet<QString>(compatible.cbegin(), compatible.cend()),
                 QSet<QString>({host(Healthy0), host(Healthy1)}));
        auto *rollout = window.findChild<RolloutWindow *>();
        QVERIFY(rollout);
        QVERIFY(rollout->isVisible());
        auto *reload = window.findChild<QTimer *>("actionReloadTimer");
        // The timer for the reload must not run while devices are still being installed; it is
        // started when the rollout has ended.
        QVERIFY(reload && !reload->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!rollout->isRunning(), timeoutMs);
        // The tree reads the devices again a while after they took the image.
        QVERIFY(reload->isActive());
        const RolloutRecord record = recordOf(RolloutStore(m_records).newest());
        QCOMPARE(record.state, RolloutRecord::finished);
        QCOMPARE(record.plan.hosts, compatible);
        QCOMPARE(record.plan.stageCount(), 2);
        for (int device : {Healthy0, Healthy1}) {
            QCOMPARE(stateOf(*rollout, device), QStringLiteral("installed"));
            QCOMPARE(completeUploads(device), 1);
        }
        // The rows show the installation while its window is open, and no more after.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(tree->row(i)->toolTip(2), QStringLiteral("Staged installation: installed"));
            QVERIFY(tree->row(i)->font(2).italic());
        }
        rollout->close();
        // The window is deleted some time after close(), when the event loop gets to it. The rows
        // lose their tooltip and italics with it, so they are looked at after this wait.
        QTRY_VERIFY(window.findChild<RolloutWindow *>() == nullptr);
        QCOMPARE(tree->row(0)->toolTip(2), QString());
        QVERIFY(!tree->row(0)->font(2).italic());
        window.quit();
    }

    // At start the window offers what was left unfinished and no other process runs;
    // "Resume" opens a rollout window that finishes it.
    void startOffersUnfinished()
    {
        const qint64 left = createRollout({Healthy0, Healthy1}, 1, 5);
        const qint64 held = createRollout({Healthy2}, 1, 5);
        QVERIFY(left > 0 && held > 0);
        RolloutRunner other(m_records);
        // Holds the claim on the second rollout until the end of the test, as another process
        // would. The offer must leave it out although it is recorded as running just like the
        // first.
        QVERIFY(other.open(held));
        ScopedSettings().setValue("Config/databasedir", m_directory);
        QString offer;
        // Prepared before the main window is created, because the offer comes up by itself during
        // the start and would block without an answer.
        ModalStep<QMessageBox> answer([&offer](QMessageBox *box) {
            offer = box->text();
            namedChild<QPushButton>(box, "buResumeRollouts")->click();
        });
        OrraGui window;
        QTRY_VERIFY_WITH_TIMEOUT(answer.ran(), timeoutMs);
        QVERIFY2(offer.contains(QStringLiteral("%1: kvnsw-16.4.3.bin on 2 device(s), running")
                                    .arg(left)),
                 qPrintable(offer));
        QVERIFY(!offer.contains(QStringLiteral("%1: ").arg(held)));
        RolloutWindow *rollout = nullptr;
        // The rollout window is opened after the message box has closed, so the lookup is repeated
        // until it finds one. The pointer is assigned inside the condition and used from there on.
        QTRY_VERIFY((rollout = window.findChild<RolloutWindow *>()) != nullptr);
        QVERIFY(rollout->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!rollout->isRunning(), timeoutMs);
        QCOMPARE(stateOf(*rollout, Healthy0), QStringLiteral("installed"));
        QCOMPARE(stateOf(*rollout, Healthy1), QStringLiteral("installed"));
        QCOMPARE(recordOf(left).state, RolloutRecord::finished);
        // The device of the claimed rollout has not been contacted at all, so resuming one rollout
        // leaves the other alone.
        QCOMPARE(m_fleet.requests(host(Healthy2)).size(), 0);
        window.quit();
    }

    // "Later" opens nothing.
    void startOfferPutOff()
    {
        const qint64 left = createRollout({Healthy0}, 1, 5);
        QVERIFY(left > 0);
        ScopedSettings().setValue("Config/databasedir", m_directory);
        ModalStep<QMessageBox> answer(
            [](QMessageBox *box) { namedChild<QPushButton>(box, "buLater")->click(); });
        OrraGui window;
        QTRY_VERIFY_WITH_TIMEOUT(answer.ran(), timeoutMs);
        QVERIFY(window.findChild<RolloutWindow *>() == nullptr);
        // Putting it off changes nothing in the records, so the rollout keeps the state in which
        // the start-up offer found it.
        QCOMPARE(recordOf(left).state, RolloutRecord::running);
        window.quit();
    }
};

QTEST_MAIN(TestRolloutWindow)
#include "tst_rolloutwindow.moc"
