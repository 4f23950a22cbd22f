// Installing queues and drivers from the local database on simulated devices: what arrives
// on each target is what was chosen (driver files byte for byte, read back with curl), each
// device logs in by its own version, one failing device is named and the others served,
// and the main window's entry points give their boxes and keep one duplication at a time.
#include "../database/databasetest.h"
#include "app/orragui.h"
#include "app/startup.h"
#include "base/appsettings.h"
#include "base/eventlog.h"
#include "device/kvnrequest.h"
#include "fleethosts.h"
#include "modalstep.h"
#include "namedchild.h"
#include "queues/exportdialog.h"
#include "queues/import2dialog.h"
#include "queues/packagedialog.h"
#include "queues/qaddialog.h"
#include "queues/queueexport.h"
#include "queues/queueimport.h"
#include "queuetest.h"
#include "simjson.h"
#include "uianswers.h"
#include "views/kvntree.h"
#include "views/kvntreeitem.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace QueueTest;

namespace {

// Filled by the sink from initTestCase as "kind text" and emptied in init. An entry that starts
// with "0 " reports a failure in these tests, as for the device that was not logged in.
QStringList g_log;

// The values are indexes into the device array of initTestCase, and host() turns them into
// addresses. A new device has to be added at the same place in both.
enum Device { Source, Plain, Session, Failing, Hanging };

// QIcon has no comparison of its own, so icons are compared by the pixels they draw at 16 by 16.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

} // namespace

// A test first fills the local database, by duplicating from the Source device or by storing
// records directly, then sends a selection to one or more targets through ExportDialog, QaDDialog
// or the main window, and reads the targets' state back. Source, Plain and Session are reset
// before each test; Failing and Hanging keep the upload faults they were started with.
class TestQueueInstall : public QObject
{
    Q_OBJECT
private:
    // Runs from initTestCase on for all tests; starting it anew for each would only repeat what
    // init resets.
    SimFleet m_fleet;
    // Deleted when the next init assigns a new one, after cleanup has closed the database in it.
    std::unique_ptr<QTemporaryDir> m_database;

    // Copies the keys from the source device into the database.
    void duplicate(const QStringList &keys)
    {
        // Uses the importer without a dialog. The keys have an empty source, ":Q4:" for example;
        // the stored queue then has the address of Source as its source, and the install keys must
        // name it.
        QueueImport import;
        import.setSource(host(Source), keys);
        // Has to be attached before start, so that the end of the import cannot be missed.
        QSignalSpy finished(&import, &QueueImport::finished);
        import.start();
        // A failed check leaves only this helper, not the test that called it. The failure is
        // still recorded, but the test goes on with whatever is stored.
        QVERIFY(finished.wait(30000));
        QVERIFY2(!import.failed(), qPrintable(import.errorText()));
    }

    // Builds addresses and rows in step, one row per device: address, host name, software version,
    // firmware version. The order given here is also the row order in the dialog's device list,
    // which installOnThree relies on for its icons.
    void fillTargets(QaDDialog &dialog, const QList<int> &devices)
    {
        QStringList addresses;
        QList<QStringList> rows;
        for (int device : devices) {
            // Read from the simulator and not written out, so the versions shown to the dialog are
            // those the device really reports.
            const QJsonObject state = m_fleet.device(host(device));
            addresses << host(device);
            rows << QStringList{host(device), state["hostname"].toString(),
                                state["swversion"].toString(), state["fwversion"].toString()};
        }
        dialog.setDevices(addresses, rows);
    }

private slots:
    void initTestCase()
    {
        setApplicationNames();
        UiAnswers::install();
        // Answers each password question at once with the password Session is set up with. Without
        // an answer in place the login on that device could not go through unattended.
        UiHooks::setPasswordPrompt(
            [](QWidget *, const QString &, const QString &, QString *answer) {
                *answer = QStringLiteral("secret");
                return true;
            });
        EventLog::setSink(
            [](int kind, const QString &text) { g_log << QString::number(kind) + ' ' + text; });
        QVERIFY(PeerTool::available("curl"));
        // In the order of the Device enum. Plain has no password; Session has a newer version and
        // a password; Failing answers the upload with status 500; Hanging never answers it.
        const QJsonArray devices{
            sourceDevice(),
            QJsonObject{{"swversion", "16.1.5"}},
            QJsonObject{{"swversion", "16.4.2"}, {"password", "secret"}},
            QJsonObject{{"swversion", "16.1.5"},
                        {"faults", QJsonObject{{"status", 500}, {"match", "/binary/bin/upload"}}}},
            QJsonObject{{"swversion", "16.1.5"},
                        {"faults", QJsonObject{{"hang", true}, {"match", "/binary/bin/upload"}}}},
        };
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}),
                 qPrintable(m_fleet.errorString()));
    }

    // The faults of Session are cleared because statusLineAndLoginFailure sets some. Those of
    // Failing and Hanging must stay, as later tests count on them.
    void init()
    {
        UiAnswers::clear();
        g_log.clear();
        m_database = std::make_unique<QTemporaryDir>();
        QVERIFY(openDatabase(m_database->path()));
        QVERIFY(m_fleet.setDeviceState(host(Source), sourceDevice()));
        QVERIFY(m_fleet.setFaults(host(Session), {}));
        // Both targets are emptied, so anything a test finds on them was put there by that test.
        // Without this the files left by an earlier install would hide one that failed to arrive.
        for (int device : {Plain, Session})
            QVERIFY(m_fleet.setDeviceState(
                host(device),
                {{"printers", QJsonArray()}, {"drivers", QJsonArray()}, {"files", QJsonArray()}}));
        // Last, so that the tests which expect no request at all on a target see only their own
        // traffic.
        m_fleet.clearRequests();
    }

    void cleanup() { closeDatabase(); }

    // Duplicate everything worth copying, then install all of it on three devices: a plain
    // one first, one that needs a session login, one whose upload fails.
    void installOnThree()
    {
        // Two drivers and three queues, which gives the five picks, two driver rows and three
        // queue rows checked further down.
        duplicate({"/3/Windows NT x86/Laser 5", "/3/Windows x64/Color: A&B",
                   ":Q1:", ":R&D west:", QStringLiteral(":B\u00fcro \u4e2d:")});
        // Declared before the dialog and so destroyed after it: the dialog is handed a plain
        // pointer to this record.
        const std::unique_ptr<KVN> content = loadDatabase();
        QVERIFY(content);
        QaDDialog dialog;
        dialog.setDatabase(content.get());
        fillTargets(dialog, {Plain, Session, Failing});
        auto *buttons = namedChild<QDialogButtonBox>(&dialog, "buttonBox");
        auto *picks = namedChild<QTabWidget>(&dialog, "twContent");
        auto *choose = namedChild<QPushButton>(&dialog, "buChoose");
        QPushButton *install = buttons->button(QDialogButtonBox::Ok);
        // Nothing is chosen yet, so there must be nothing to install.
        QVERIFY(!install->isEnabled());
        // isHidden asks for the widget's own flag. isVisible would be false in any case here,
        // because the dialog is never shown.
        QVERIFY(picks->isHidden());

        {
            // Must exist before the click: the click opens a modal dialog and does not return
            // until that dialog has been closed.
            ModalStep<PackageDialog> pick(pickAll);
            choose->click();
        }
        QCOMPARE(dialog.selection().size(), 5);
        QVERIFY(!picks->isHidden());
        QCOMPARE(namedChild<QTreeWidget>(&dialog, "twDrivers")->topLevelItemCount(), 2);
        QCOMPARE(namedChild<QTreeWidget>(&dialog, "twPrinters")->topLevelItemCount(), 3);
        QVERIFY(install->isEnabled());

        // Blocks until all three devices have been tried, so the results can be checked directly
        // afterwards.
        install->click(); // runs the transmission to its end; it closes itself
        QCOMPARE(install->text(), QStringLiteral("&Close"));
        QVERIFY(!buttons->button(QDialogButtonBox::Cancel)->isVisible());
        QVERIFY(!choose->isEnabled());

        // Failing is left out: its upload was refused. Session comes before it in the list and
        // must be complete in spite of that.
        for (int device : {Plain, Session}) {
            const QJsonObject state = m_fleet.device(host(device));
            QCOMPARE(names(state["printers"].toArray()),
                     (QStringList{QStringLiteral("B\u00fcro \u4e2d"), "Q1", "R&D west"}));
            QCOMPARE(names(state["drivers"].toArray()), (QStringList{"Color: A&B", "Laser 5"}));
            // Compared with the file on the source device, so the check covers the whole way
            // through the database and the install image.
            for (const char *file : {"laser.dll", "color.dll", "common.hlp"}) {
                QVERIFY2(deviceFile(host(device), file) == deviceFile(host(Source), file),
                         qPrintable(host(device) + ' ' + QLatin1String(file)));
            }
        }
        // Each device logged in by its own version.
        QVERIFY(!uris(m_fleet.requests(host(Plain))).contains("POST /checklogin.php"));
        // Only the device with the newer version is logged in through this page; the check before
        // it makes sure that Plain never sees the request.
        QVERIFY(uris(m_fleet.requests(host(Session))).contains("POST /checklogin.php"));
        // One box for three devices: the successes are not announced by a box, and the failure is
        // reported once, with the address.
        QCOMPARE(UiAnswers::warnings.size(), 1);
        QVERIFY2(UiAnswers::warnings.first().startsWith(
                     "Install queues and drivers: Failed to install queues and drivers on " +
                     host(Failing) + ": "),
                 qPrintable(UiAnswers::warnings.first()));
        QVERIFY(g_log.contains("2 Successfully transmitted KVN configuration file to " +
                               host(Session)));
        // Row 2 is Failing, because the targets were filled in the order Plain, Session, Failing.
        for (int row = 0; row < 3; ++row) {
            const QString icon = row == 2 ? ":/tree/error.png" : ":/tree/ok.png";
            QVERIFY(
                iconImage(namedChild<QTreeWidget>(&dialog, "twKVNs")->topLevelItem(row)->icon(0)) ==
                iconImage(QIcon(icon)));
        }
    }

    // In "some" the failing device comes first, so the count of 2 of 3 is reached only if the
    // devices after a failure are still served.
    void results_data()
    {
        QTest::addColumn<QList<int>>("devices");
        QTest::addColumn<QString>("text");
        QTest::newRow("all") << QList<int>{Plain, Session}
                             << "The KVN configuration file has been successfully transmitted "
                                "to all selected devices.";
        QTest::newRow("some") << QList<int>{Failing, Plain, Session}
                              << "The KVN configuration file has been transmitted to 2 of 3 "
                                 "selected devices.";
        QTest::newRow("none") << QList<int>{Failing}
                              << "Failed to transmit the KVN configuration file to the "
                                 "selected device(s)!";
    }

    // While the image goes out the status line names the device in hand and its place in
    // the list; a session login that fails is said in a box titled like the dialog, and the
    // next device is served.
    void statusLineAndLoginFailure()
    {
        // The login request gets status 500, so the upload to this device is never started.
        QVERIFY(m_fleet.setFaults(host(Session), {{"status", 500}, {"match", "/checklogin.php"}}));
        duplicate({":Q4:"});
        ExportDialog dialog;
        for (int device : {Session, Plain})
            dialog.setVersion(host(device), m_fleet.device(host(device))["swversion"].toString());
        // The key now ends with the source address, since it names a queue in the database and not
        // one in the source device's own list.
        dialog.setTargets({host(Session), host(Plain)}, {":Q4:" + host(Source)});
        QStringList shown;
        // Both labels are read at the moment a transmission starts. Session never gets that far,
        // which is why a single entry is expected below.
        connect(dialog.exportAction(), &DeviceAction::requestStarted, &dialog, [&] {
            shown << dialog.findChild<QLabel *>("lbAction")->text() + " | " +
                         dialog.findChild<QLabel *>("lbStatistic")->text();
        });
        QSignalSpy done(&dialog, &ExportDialog::installDone);
        dialog.setAutoClose(true);
        dialog.exec();
        // One signal for each device, in list order, whatever the outcome. The second argument is
        // true for a failure.
        QCOMPARE(done.size(), 2);
        QCOMPARE(done.at(0), (QVariantList{host(Session), true}));
        QCOMPARE(done.at(1), (QVariantList{host(Plain), false}));
        // The number is the place in the list and not a count of transmissions: Plain is the first
        // to be sent anything, yet it is shown as 2 of 2.
        QCOMPARE(shown, QStringList{"Transmitting KVN configuration file ... | " + host(Plain) +
                                    " (2/2) ..."});
        QCOMPARE(
            UiAnswers::warnings,
            QStringList{"Install queues and drivers: Failed to login on " + host(Session) + "."});
        QVERIFY(g_log.contains("0 Failed to install queues and drivers on " + host(Session) +
                               ": not logged in"));
    }

    // A queue-only selection: no drivers element and no files reach the device.
    void results()
    {
        // Rows come from results_data. Q4 is duplicated for each of them, because init starts with
        // an empty database.
        QFETCH(QList<int>, devices);
        QFETCH(QString, text);
        duplicate({":Q4:"});
        ExportDialog dialog;
        QStringList addresses;
        for (int device : devices) {
            addresses << host(device);
            dialog.setVersion(host(device), m_fleet.device(host(device))["swversion"].toString());
        }
        dialog.setTargets(addresses, {":Q4:" + host(Source)});
        QSignalSpy done(&dialog, &ExportDialog::installDone);
        QString shown;
        // Taken when the action reports its end and not after exec, when the dialog has already
        // closed itself.
        connect(dialog.exportAction(), &DeviceAction::finished, &dialog,
                [&] { shown = dialog.findChild<QLabel *>("lbAction")->text(); });
        dialog.setAutoClose(true);
        dialog.exec();
        QCOMPARE(shown, text);
        // Devices that failed are counted too, so this holds for all three rows.
        QCOMPARE(done.size(), devices.size());
        // The "none" row has only the failing device and leaves nothing to look at on Plain. In
        // the other rows the driver that Q4 names must not be sent along, since only the queue was
        // chosen.
        if (devices.contains(Plain)) {
            const QJsonObject state = m_fleet.device(host(Plain));
            QCOMPARE(names(state["printers"].toArray()), QStringList{"Q4"});
            QCOMPARE(state["drivers"].toArray().size(), 0);
            QCOMPARE(state["files"].toArray().size(), 0);
        }
    }

    // Names and texts with "<", ">" and "&" arrive on the target as they are on the source:
    // read whole from the source's replies, carried escaped in the install image.
    void markupInNames()
    {
        const QString sales = QStringLiteral("Sales <2nd floor>");
        const QString laser = QStringLiteral("A<B> & C");
        // The same driver key serves for the copy and for the install, as it contains no source.
        // The queue keys differ: the source is empty for the copy and is the device's address for
        // the install.
        const QString laserKey = "/3/Windows NT x86/" + laser;
        // Location and info of the queues contain markup characters as well, as the texts expected
        // further down show.
        QVERIFY(m_fleet.setDeviceState(
            host(Source),
            {{"printers", QJsonArray{queue(sales, laser), queue("R&D", laser)}},
             {"drivers", QJsonArray{driver(laser, "Windows NT x86", {"laser.dll"})}}}));
        duplicate({laserKey, ':' + sales + ':', ":R&D:"});
        ExportDialog dialog;
        dialog.setTargets({host(Plain)},
                          {laserKey, ':' + sales + ':' + host(Source), ":R&D:" + host(Source)});
        dialog.setAutoClose(true);
        dialog.exec();
        QVERIFY(!dialog.hasError());
        // hasError speaks for the dialog as a whole, errors() counts what went wrong during the
        // transmission. Both are checked, so a single failed device cannot go unnoticed.
        QCOMPARE(dialog.exportAction()->errors(), 0);

        const QJsonObject state = m_fleet.device(host(Plain));
        QStringList arrived;
        for (const QJsonValue &printer : state["printers"].toArray())
            arrived << QStringList{printer["name"].toString(),
                                   printer["printer-location"].toString(),
                                   printer["printer-info"].toString(),
                                   printer["thinprint-driver"].toString()}
                           .join('|');
        // Sorted because the order in which the target lists its queues is not what is tested.
        arrived.sort();
        QCOMPARE(arrived, (QStringList{"R&D|Floor <2>|R&D & info|" + laser,
                                       sales + "|Floor <2>|" + sales + " & info|" + laser}));
        QCOMPARE(names(state["drivers"].toArray()), QStringList{laser});
        QVERIFY(deviceFile(host(Plain), "laser.dll") == deviceFile(host(Source), "laser.dll"));
    }

    // Nothing is sent when the image cannot be made: a queue no longer stored, a driver
    // name the image cannot carry.
    void refusedBeforeSending_data()
    {
        // An empty warning stands for a case that opens no box and is only logged.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("warning");
        QTest::newRow("queue not stored") << ":Gone:" << QString();
        QTest::newRow("name outside ISO 8859-1")
            << QStringLiteral("/3/Windows NT x86/Drucker \u4e2d")
            << QStringLiteral("Install queues and drivers: These drivers have names that cannot "
                              "be sent to a KVN: Drucker \u4e2d (Windows NT x86)");
    }

    void refusedBeforeSending()
    {
        QFETCH(QString, key);
        QFETCH(QString, warning);
        // Stored for both rows, although only the second asks for it. The environment is not set
        // here and comes out as "Windows NT x86", as the key and the warning text show.
        Driver driver;
        driver.name = QStringLiteral("Drucker \u4e2d");
        QVERIFY(storeDrivers({driver}));
        ExportDialog dialog;
        dialog.setTargets({host(Plain)}, {key});
        QSignalSpy done(&dialog, &ExportDialog::installDone);
        dialog.setAutoClose(true);
        dialog.exec();
        QVERIFY(dialog.hasError());
        // The target is reported as failed although it was never contacted, so a listener on
        // installDone gets its answer in this case too.
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().value(1).toBool(), true);
        QCOMPARE(UiAnswers::warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
        if (warning.isEmpty())
            QVERIFY(g_log.contains("2 Error: failed to create configuration file for KVN(s)"));
        // Not even a login may have been sent: the image is made before the first device is
        // contacted.
        QCOMPARE(m_fleet.requests(host(Plain)).size(), 0);
    }

    // A queue copied from a device whose name holds ":" (an address with a port) is found by
    // its key.
    void sourceWithColon()
    {
        // Stored directly, because the source is only a name here and no device to copy from. The
        // queue has no driver, so the image needs no files.
        Printer printer;
        printer.name = "Q9";
        printer.uri = "lpd://printhost/q9";
        QVERIFY(storePrinters({printer}, "printhost:8080"));
        ExportDialog dialog;
        // The name ends at the second colon; the rest, "printhost:8080", is the source. Cutting at
        // the last colon instead would look for a source "8080" and find nothing.
        dialog.setTargets({host(Plain)}, {":Q9:printhost:8080"});
        dialog.setAutoClose(true);
        dialog.exec();
        QVERIFY(!dialog.hasError());
        QCOMPARE(dialog.exportAction()->errors(), 0);
        QCOMPARE(names(m_fleet.device(host(Plain))["printers"].toArray()), QStringList{"Q9"});
    }

    // Cancel while a device sits on the upload: the image goes with the dialog.
    void cancelWhileTransmitting()
    {
        duplicate({"/3/Windows NT x86/Laser 5"});
        QString image;
        {
            // The inner block ends the dialog's life before the image is looked for again.
            ExportDialog dialog;
            dialog.setTargets({host(Hanging), host(Plain)}, {"/3/Windows NT x86/Laser 5"});
            // The path is read while the transmission is running, which is when the image must
            // exist. A failed check in here leaves only the lambda.
            connect(dialog.request(), &KVNRequest::connected, &dialog, [&] {
                image = dialog.imagePath();
                QVERIFY(QFile::exists(image));
                // Queued, so the cancel is not carried out inside the signal of the very request
                // it ends.
                QMetaObject::invokeMethod(dialog.findChild<QPushButton *>("buAbort"), "click",
                                          Qt::QueuedConnection);
            });
            QCOMPARE(dialog.exec(), int(QDialog::Rejected));
            // Markers sent now come back after all that the cancel led to (the hanging
            // device's first): the next device got nothing.
            m_fleet.requestsBeforeMarker(host(Hanging));
            QCOMPARE(uris(m_fleet.requestsBeforeMarker(host(Plain))), QStringList());
        }
        // Shows that the handler ran. With an empty path the next check would pass without saying
        // anything about the image.
        QVERIFY(!image.isEmpty());
        QVERIFY(!QFile::exists(image));
        // The marker only.
        QCOMPARE(uris(m_fleet.requests(host(Plain))), QStringList{"GET /binary/info?marker"});
    }

    // The main window: boxes for an empty and an unreadable database; a duplication runs
    // its dialogs after the loader's signal, and a second one meanwhile is ignored.
    void mainWindowEntries()
    {
        ScopedSettings().clear(); // no device list of an earlier run
        // Set before the window is created, so that it opens this test's directory and not a
        // default one.
        ScopedSettings().setValue("Config/databasedir", m_database->path());
        OrraGui window;
        auto *tree = namedChild<KVNTree>(&window, "kvnTree");
        QVERIFY(tree->addHost(host(Source), false, QString()));
        // Row 0 exists at once, but its data arrives later. Waiting until nothing is running keeps
        // this first load out of the requests counted below.
        QTRY_VERIFY_WITH_TIMEOUT(tree->row(0)->loaded && tree->runningCount() == 0, 15000);
        QTRY_VERIFY(!databaseDirectory().isEmpty());
        tree->row(0)->setSelected(true);

        // The database was opened in a fresh directory and is still empty, hence the hint to
        // duplicate first.
        namedChild<QAction>(&window, "actionExport_settings")->trigger();
        QCOMPARE(UiAnswers::warnings,
                 QStringList{"Install queues and drivers: First you need to duplicate queues and "
                             "driver from an KVN into the local database."});

        // From here on the requests belong to the duplication alone.
        m_fleet.clearRequests();
        bool sawImport = false;
        // The selection, then the transfer it starts: both open after the loader's signal.
        ModalStep<Import2Dialog> transfer([&](Import2Dialog *import) {
            sawImport = true;
            auto *close = import->findChild<QPushButton *>("buAbort");
            // The abort button turns into "&Close" when the transfer is over. Clicking it earlier
            // would cancel the transfer.
            QTRY_COMPARE_WITH_TIMEOUT(close->text(), QStringLiteral("&Close"), 30000);
            close->click();
        });
        ModalStep<PackageDialog> selection([&](PackageDialog *dialog) {
            // A second duplication while this one is open changes nothing.
            namedChild<QAction>(&window, "actionImport_queues_and_drivers")->trigger();
            // The click switches automatic driver selection on before the queue is ticked. Row 0
            // is Q1, and its driver Laser 5 comes with it, which explains the two records expected
            // below.
            dialog->findChild<QCheckBox *>("cbAutoSelectDrivers")->click();
            dialog->findChild<QTreeWidget *>("twPrinters")
                ->topLevelItem(0)
                ->setCheckState(0, Qt::Checked);
            dialog->accept();
        });
        // Returns before the dialogs have been worked through, so the results are waited for and
        // not checked at once.
        namedChild<QAction>(&window, "actionImport_queues_and_drivers")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(sawImport, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(
            storedRecords(), (QStringList{"Laser 5/Windows NT x86", "Q1@" + host(Source)}), 30000);
        // Each duplication loads the device's details first. Exactly one such request means that
        // the second trigger did not even start loading.
        int loads = 0;
        for (const QJsonValue &request : m_fleet.requests(host(Source)))
            loads += request["uri"].toString() == "/binary/details";
        QCOMPARE(loads, 1);

        // Removes the box about the empty database, so that the comparison below sees only the new
        // one.
        UiAnswers::clear();
        // Damages the database behind the program's back; an empty result means the statement went
        // through. The table is needed for loading, so the answer must now be the load failure and
        // no longer the hint about an empty database.
        QCOMPARE(DatabaseTest::sqlite(m_database->path() + "/kvndb", "DROP TABLE drivers;"),
                 QString());
        namedChild<QAction>(&window, "actionExport_settings")->trigger();
        QCOMPARE(UiAnswers::warnings,
                 QStringList{"Install queues and drivers: Failed to load information from "
                             "database!"});
    }
};

// Provides main and the application object. The moc output has to follow in this source file,
// because the class with Q_OBJECT is defined here.
QTEST_MAIN(TestQueueInstall)
#include "tst_queueinstall.moc"
