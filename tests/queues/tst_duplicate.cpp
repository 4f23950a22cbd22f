// Duplicating queues and drivers from a simulated device into the local database: what is
// chosen arrives whole (driver files byte for byte), what the device does not deliver is
// named and not stored, and a cancel or a failed request leaves no temporary file and no
// driver without its files. Also the selection dialog's tick rules.
#include "app/startup.h"
#include "base/eventlog.h"
#include "device/kvninfo.h"
#include "device/kvnrequest.h"
#include "namedchild.h"
#include "queues/import2dialog.h"
#include "queues/packagedialog.h"
#include "queues/queueimport.h"
#include "queuetest.h"
#include "uianswers.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace QueueTest;

namespace {

// Entries have the form "kind text", for example "2 Store 1 printers in database". The sink set in
// initTestCase appends to this list and init empties it, so a test can look up only what it caused
// itself.
QStringList g_log;

// A driver key is "/3/", the environment, "/" and the driver name. storedRecords turns the last
// two round: this key ends up as the record "Laser 5/Windows NT x86".
const QString laserKey = QStringLiteral("/3/Windows NT x86/Laser 5");
const QString colorKey = QStringLiteral("/3/Windows x64/Color: A&B");
const QString goneKey = QStringLiteral("/3/Windows NT x86/Gone");
const QString brokenKey = QStringLiteral("/3/Windows NT x86/Broken");

// The fleet has a single device, so index 0 is the source in each test. Its address also serves as
// the source of the stored queues, as in "Q1@" + host().
QString host()
{
    return SimFleet::deviceAddress(0);
}

// A queue listed by the device itself has no source yet.
QString queueKey(const QString &name)
{
    // The part after the second colon is the source and is empty here: "Q1" gives ":Q1:". A stored
    // queue's key carries its source there, as in preselection.
    return ':' + name + ':';
}

// Looks at top-level rows only, by the text of column 0. Without a match value(0) yields a null
// pointer, and the callers use the result unchecked, so the name has to be one the simulated
// device lists.
QTreeWidgetItem *rowNamed(QTreeWidget *tree, const QString &name)
{
    const QList<QTreeWidgetItem *> rows = tree->findItems(name, Qt::MatchExactly, 0);
    return rows.value(0);
}

} // namespace

// Each test gets a fresh database directory and the device in its usual state from init, runs an
// Import2Dialog or a PackageDialog, and compares what the database then holds with what the device
// serves. The fleet, the log list and the recorded UI answers are shared by the tests, so whatever
// a test changes there has to be put back by init or by the test itself.
class TestDuplicate : public QObject
{
    Q_OBJECT
private:
    // Started once in initTestCase and kept for all tests. Tests change its state and faults
    // freely because init sets both again.
    SimFleet m_fleet;
    // Replaced in init for each test and each data row. The assignment deletes the previous
    // directory, by which time cleanup has closed the database inside it.
    std::unique_ptr<QTemporaryDir> m_database;

    // Runs the duplication dialog to its end (it closes itself once finished).
    void duplicate(Import2Dialog &dialog, const QStringList &keys)
    {
        // Source and keys have to be in place before exec, which runs the transfer in its own
        // event loop. With auto-close on, exec returns without anybody pressing a button.
        dialog.setSource(host(), keys);
        dialog.setAutoClose(true);
        dialog.showResult = false;
        dialog.exec();
    }

    // Gives a default-constructed record when nothing arrives within 15 seconds or the signal's
    // first argument is true. QVERIFY cannot be used here, because it expands to a plain return
    // and this function returns a value; the callers have to notice through their own checks.
    KVN loadRecord()
    {
        KVNInfo loader;
        // Attached before load so that no signal can be missed. The arguments in the condition
        // below are read only after wait has succeeded; on an empty spy first() would be invalid.
        QSignalSpy loaded(&loader, &KVNInfo::loaded);
        loader.load(host());
        if (!loaded.wait(15000) || loaded.first().first().toBool())
            return KVN();
        return loader.record();
    }

private slots:
    // A failed check here makes Qt Test skip all test functions, so a missing curl or a fleet that
    // does not start is reported once and not by every test.
    void initTestCase()
    {
        setApplicationNames();
        UiAnswers::install();
        // The lambda captures nothing and reaches the list only because the list has namespace
        // scope.
        EventLog::setSink(
            [](int kind, const QString &text) { g_log << QString::number(kind) + ' ' + text; });
        QVERIFY(PeerTool::available("curl"));
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", QJsonArray{sourceDevice()}}}),
                 qPrintable(m_fleet.errorString()));
    }

    // Runs before each test function and again before each data row. The new directory must exist
    // before the database is opened in it.
    void init()
    {
        UiAnswers::clear();
        g_log.clear();
        m_database = std::make_unique<QTemporaryDir>();
        QVERIFY(openDatabase(m_database->path()));
        QVERIFY(m_fleet.setDeviceState(host(), sourceDevice()));
        // An empty object removes the faults that failedRequest, cancel or the password test left
        // behind.
        QVERIFY(m_fleet.setFaults(host(), {}));
        // Comes last, so the request counts in the tests start at zero.
        m_fleet.clearRequests();
    }

    // Runs after failed tests too, so the rule that no temporary file stays behind is checked for
    // each test and not just for the cancelled ones.
    void cleanup()
    {
        QCOMPARE(leftovers(), QStringList());
        closeDatabase();
    }

    // The order of the expected values matters: records follow the order storedRecords gives,
    // files must be ascending because they are compared with the keys of a QMap, and missing
    // follows the order in which the import names the items.
    void duplicate_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("missing");

        // One letter beyond ASCII and one character beyond ISO 8859-1: a conversion to either on
        // the way to the database would change the name.
        const QString buero = QStringLiteral("B\u00fcro \u4e2d");
        QTest::newRow("queues and their drivers")
            << QStringList{laserKey, colorKey, queueKey("Q1"), queueKey("R&D west"),
                           queueKey(buero)}
            << QStringList{buero + '@' + host(), "Color: A&B/Windows x64", "Laser 5/Windows NT x86",
                           "Q1@" + host(), "R&D west@" + host()}
            << QStringList{"color.dll", "common.hlp", "laser.dll"} << QStringList();
        // Without a driver key no file may be fetched or stored, although the queues themselves
        // name drivers.
        QTest::newRow("queues only")
            << QStringList{queueKey("Q4"), queueKey(buero)}
            << QStringList{buero + '@' + host(), "Q4@" + host()} << QStringList() << QStringList();
        // Two of the three drivers lack a file. Both are named first and their files after them,
        // while Laser 5 still arrives with its two files.
        QTest::newRow("a driver without its file is not stored")
            << QStringList{laserKey, goneKey, brokenKey} << QStringList{"Laser 5/Windows NT x86"}
            << QStringList{"common.hlp", "laser.dll"}
            << QStringList{"driver Gone", "driver Broken", "driver file absent.dll",
                           "driver file broken.dll"};
    }

    // Shares its name with the helper above; the arguments pick the overload. Qt Test runs only
    // this one, since the helper is not declared as a slot.
    void duplicate()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, records);
        QFETCH(QStringList, files);
        QFETCH(QStringList, missing);

        Import2Dialog dialog;
        duplicate(dialog, keys);
        QVERIFY2(!dialog.hasError(), qPrintable(dialog.import()->errorText()));
        // Joined into one string each, so a mismatch prints both lists whole and not just the
        // first differing entry.
        QCOMPARE(storedRecords().join('|'), records.join('|'));
        // A file two drivers share was fetched once.
        int commonFetches = 0;
        // The comparison counts as 1 or 0. In the first row Laser 5 and Color: A&B both need
        // common.hlp and the sum must still be 1; in "queues only" it must be 0.
        for (const QJsonValue &request : m_fleet.requests(host()))
            commonFetches += request["uri"].toString() == "/binary/getfile?fn=common.hlp";
        QCOMPARE(commonFetches, files.contains("common.hlp") ? 1 : 0);
        const QMap<QString, QByteArray> stored = storedFiles();
        QCOMPARE(stored.keys(), files);
        // Compared with == inside QVERIFY2, so that a difference is reported by file name and not
        // as a dump of bytes.
        for (const QString &name : files)
            QVERIFY2(stored.value(name) == deviceFile(host(), name), qPrintable(name));
        QCOMPARE(dialog.import()->missingItems(), missing);
        if (missing.isEmpty()) {
            QCOMPARE(dialog.resultText(),
                     QStringLiteral("Queues and drivers have been duplicated."));
        } else {
            for (const QString &item : missing)
                QVERIFY2(dialog.resultText().contains(item), qPrintable(dialog.resultText()));
            // These counts belong to the one row with missing items: no queue was asked for, Laser
            // 5 was stored, and laser.dll and common.hlp came with it. Another row with missing
            // items would need its own numbers.
            QVERIFY(dialog.resultText().startsWith("Duplicated 0 queues, 1 drivers and 2 new"));
        }
    }

    // A device that wants its password on its queue and driver lists and its driver files
    // too: with the password known (a login or the device list asked for it) all arrives as
    // from any other device, and the device took each of those requests with the password.
    void fromADeviceThatWantsItsPassword()
    {
        // Only the password is given; the queues and drivers set by init stay, as the copy below
        // shows.
        QVERIFY(m_fleet.setDeviceState(host(), {{"password", "secret"}}));
        QVERIFY(m_fleet.setFaults(host(), {{"protectDataPaths", true}}));
        // Runs on an early return from a failed check as well. The password cache is static and
        // outlives the dialog, so later tests would otherwise go on sending the password.
        const auto restore = qScopeGuard([this] {
            m_fleet.setDeviceState(host(), {{"password", ""}});
            KVNRequest::clearPasswordCache();
        });
        // Has to be filled before the dialog starts, because its first request already needs the
        // password.
        KVNRequest::setPasswordCache(host(), "secret");
        Import2Dialog dialog;
        duplicate(dialog, {laserKey, queueKey("Q1")});
        QVERIFY2(!dialog.hasError(), qPrintable(dialog.import()->errorText()));
        QCOMPARE(storedRecords(), (QStringList{"Laser 5/Windows NT x86", "Q1@" + host()}));
        const QString credentials = "Basic " + QByteArray("admin:secret").toBase64();
        QStringList taken;
        // Each recorded header is a pair of name and value. Header names are case-insensitive in
        // HTTP, the credentials are not. A request sent without them adds nothing to the list, so
        // it would show up below as a missing entry.
        for (const QJsonValue &request : m_fleet.requests(host())) {
            for (const QJsonValue &header : request["headers"].toArray()) {
                if (header[0].toString().compare("Authorization", Qt::CaseInsensitive) == 0 &&
                    header[1].toString() == credentials)
                    taken << request["uri"].toString();
            }
        }
        // This also fixes the order: queues, drivers, then the files in the order the driver lists
        // them. The stored files further down come in ascending order instead, because they are
        // map keys.
        QCOMPARE(taken,
                 (QStringList{"/binary/printers", "/binary/drivers", "/binary/getfile?fn=laser.dll",
                              "/binary/getfile?fn=common.hlp"}));
        const QMap<QString, QByteArray> stored = storedFiles();
        QCOMPARE(stored.keys(), (QStringList{"common.hlp", "laser.dll"}));
        for (auto file = stored.begin(); file != stored.end(); ++file)
            QVERIFY2(file.value() == deviceFile(host(), file.key()), qPrintable(file.key()));
    }

    // Names with "<", ">" and "&", as the device lists them: read whole, asked for whole
    // (escaped in the request body) and stored whole.
    void markupInNames()
    {
        const QString sales = QStringLiteral("Sales <2nd floor>");
        const QString laser = QStringLiteral("A<B> & C");
        // Replaces both lists of the device. The driver needs laser.dll only, so no other file
        // comes into play.
        QVERIFY(m_fleet.setDeviceState(
            host(), {{"printers", QJsonArray{queue(sales, laser), queue("R&D", laser)}},
                     {"drivers", QJsonArray{driver(laser, "Windows NT x86", {"laser.dll"})}}}));
        const KVN record = loadRecord();
        QStringList listed;
        for (const Printer *printer : record.printers())
            listed << QStringList{printer->name, printer->location, printer->info, printer->driver}
                          .join('|');
        // Sorted so that the comparison does not depend on the order in which the device lists its
        // queues.
        listed.sort();
        QCOMPARE(listed, (QStringList{"R&D|Floor <2>|R&D & info|" + laser,
                                      sales + "|Floor <2>|" + sales + " & info|" + laser}));
        QCOMPARE(record.driverCount(), 1);
        QCOMPARE(record.driver(0)->name, laser);
        QList<Printer> asked(2);
        asked[0].name = sales;
        asked[1].name = QStringLiteral("R&D");
        // In the body "<" becomes "&lt;", ">" becomes "&gt;" and "&" becomes "&amp;", so "R&D" is
        // asked for as "R&amp;D". The line break at the end is part of the body.
        QCOMPARE(QueueImport::printerRequest(asked),
                 QByteArray("<xml><printer name=\"Sales &lt;2nd floor&gt;\"/>"
                            "<printer name=\"R&amp;D\"/></xml>\n"));

        Import2Dialog dialog;
        duplicate(dialog, {"/3/Windows NT x86/" + laser, queueKey(sales), queueKey("R&D")});
        QVERIFY2(!dialog.hasError(), qPrintable(dialog.import()->errorText()));
        QCOMPARE(dialog.import()->missingItems(), QStringList());
        QCOMPARE(storedRecords(),
                 (QStringList{laser + "/Windows NT x86", "R&D@" + host(), sales + '@' + host()}));
        // storedRecords gives only names with source or environment, so the location is checked on
        // a record read back from the database.
        const std::unique_ptr<KVN> stored = loadDatabase();
        QVERIFY(stored);
        for (const Printer *printer : stored->printers())
            QCOMPARE(printer->location, QStringLiteral("Floor <2>"));
    }

    // The device lost a queue and a driver between the listing and the copy: they are named,
    // the rest is stored and counted as stored.
    void shortReply()
    {
        // The keys below still come from the full listing, while the device now serves these
        // shortened copies. Changing the arrays alone has no effect on the device until
        // setDeviceState hands them over.
        QJsonObject fewer = sourceDevice();
        QJsonArray printers = fewer["printers"].toArray();
        printers.removeAt(0); // Q1
        QJsonArray drivers = fewer["drivers"].toArray();
        drivers.removeAt(1); // Color: A&B
        QVERIFY(m_fleet.setDeviceState(host(), {{"printers", printers}, {"drivers", drivers}}));

        Import2Dialog dialog;
        duplicate(dialog, {laserKey, colorKey, queueKey("Q1"), queueKey("Q4")});
        QVERIFY(!dialog.hasError());
        QCOMPARE(storedRecords(), (QStringList{"Laser 5/Windows NT x86", "Q4@" + host()}));
        QCOMPARE(dialog.import()->missingItems(), (QStringList{"queue Q1", "driver Color: A&B"}));
        // Two queues and two drivers were asked for; one of each is counted, with laser.dll and
        // common.hlp as the two files. The log entries checked next count the stored items in the
        // same way.
        QVERIFY(dialog.resultText().startsWith("Duplicated 1 queues, 1 drivers and 2 new"));
        QVERIFY(g_log.contains("2 Store 1 printers in database"));
        QVERIFY(g_log.contains("2 Store 1 drivers in database"));
    }

    // A failed request: a box titled "Error", an error entry, the dialog closes with the
    // error flag; no driver is stored.
    void failedRequest_data()
    {
        // Path selects the requests that fail, text is how the message must begin. What follows
        // the colon is left open.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("queues") << "/binary/printers"
                                << "Error loading queues: ";
        QTest::newRow("drivers") << "/binary/drivers"
                                 << "Error loading drivers: ";
        QTest::newRow("file") << "/binary/getfile"
                              << "Error loading driver file laser.dll: ";
    }

    void failedRequest()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        // Requests to other paths are answered as usual, so the import gets as far as the named
        // step before it fails.
        QVERIFY(m_fleet.setFaults(host(), {{"status", 500}, {"match", path}}));
        Import2Dialog dialog;
        // Auto-close is not set here: after an error the dialog has to end by itself all the same,
        // and it does so with Accepted. Only hasError tells this from success.
        dialog.setSource(host(), {laserKey, queueKey("Q1")});
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(dialog.hasError());
        QCOMPARE(UiAnswers::warnings.size(), 1);
        QVERIFY2(UiAnswers::warnings.first().startsWith("Error: " + text),
                 qPrintable(UiAnswers::warnings.first()));
        // A recorded warning is the title, ": " and the text. mid(7) cuts off the seven characters
        // of "Error: ", and what remains must be in the log as an entry of kind 0.
        QVERIFY(g_log.contains("0 " + UiAnswers::warnings.first().mid(7)));
        QCOMPARE(dialog.resultText(),
                 QStringLiteral("An error occured while duplicating queues and drivers."));
        // Only the driver is ruled out. Q1 may already be stored when a later request fails.
        for (const QString &record : storedRecords())
            QVERIFY2(!record.startsWith("Laser 5"), qPrintable(record));
    }

    // Cancel while the device holds the request of each state.
    void cancel_data()
    {
        // Each row pairs the path the device hangs on with the state the import is in while it
        // waits there.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("state");
        QTest::newRow("queues") << "/binary/printers" << int(QueueImport::Printers);
        QTest::newRow("drivers") << "/binary/drivers" << int(QueueImport::Drivers);
        QTest::newRow("files") << "/binary/getfile" << int(QueueImport::Files);
    }

    void cancel()
    {
        QFETCH(QString, path);
        QFETCH(int, state);
        QVERIFY(m_fleet.setFaults(host(), {{"hang", true}, {"match", path}}));
        Import2Dialog dialog;
        dialog.setSource(host(), {laserKey, queueKey("Q1")});
        QueueImport *import = dialog.import();
        // Cancelled once the state's request has gone out and the device sits on it.
        bool cancelled = false;
        // The signal comes for each request, so the state picks the right one, and the flag stops
        // a second click when a state sends several requests.
        connect(import->request(), &KVNRequest::connected, &dialog, [&] {
            if (import->state() != state || cancelled)
                return;
            cancelled = true;
            // Queued, so the click is handled only after this signal has returned and not in the
            // middle of the request that is emitting it.
            QMetaObject::invokeMethod(dialog.findChild<QPushButton *>("buAbort"), "click",
                                      Qt::QueuedConnection);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(cancelled);
        QCOMPARE(import->state(), QueueImport::State(state));
        // Checked while the dialog still exists: the cancel itself must have removed the temporary
        // files, not the destructor.
        QCOMPARE(leftovers(), QStringList());
        QCOMPARE(storedFiles().size(), 0);
        // Queues stored before the cancel stay; a driver never goes in without its files.
        const QStringList expected =
            state > QueueImport::Printers ? QStringList{"Q1@" + host()} : QStringList();
        QCOMPARE(storedRecords(), expected);
    }

    // The whole flow as the main window runs it: load, tick a queue with automatic driver
    // selection, duplicate.
    void loadSelectDuplicate()
    {
        const KVN record = loadRecord();
        QCOMPARE(record.printerCount(), 4);
        PackageDialog selection;
        selection.setKVN(record);
        QCOMPARE(selection.windowTitle(), host() + " Duplicate Queues and Drivers");
        // Switched on before the queue is ticked, so that the tick brings in the driver.
        namedChild<QCheckBox>(&selection, "cbAutoSelectDrivers")->setChecked(true);
        rowNamed(namedChild<QTreeWidget>(&selection, "twPrinters"),
                 QStringLiteral("B\u00fcro \u4e2d"))
            ->setCheckState(0, Qt::Checked);
        const QStringList keys = selection.selectedKeys();
        // Only the queue was ticked by hand; colorKey is there because this queue uses that
        // driver. Driver keys come before queue keys.
        QCOMPARE(keys, (QStringList{colorKey, queueKey(QStringLiteral("B\u00fcro \u4e2d"))}));

        Import2Dialog dialog;
        duplicate(dialog, keys);
        QVERIFY(!dialog.hasError());
        QCOMPARE(storedRecords(), (QStringList{QStringLiteral("B\u00fcro \u4e2d@") + host(),
                                               "Color: A&B/Windows x64"}));
        QCOMPARE(storedFiles().keys(), (QStringList{"color.dll", "common.hlp"}));
        QVERIFY(g_log.contains("2 All 2 driver files successfully loaded from the KVN."));
    }

    // The tick rules: automatic driver selection follows the queues; "Select all" boxes.
    void tickRules()
    {
        const KVN record = loadRecord();
        PackageDialog dialog;
        dialog.setKVN(record);
        auto *printers = namedChild<QTreeWidget>(&dialog, "twPrinters");
        auto *drivers = namedChild<QTreeWidget>(&dialog, "twDrivers");
        auto *autoSelect = namedChild<QCheckBox>(&dialog, "cbAutoSelectDrivers");
        auto *allDrivers = namedChild<QCheckBox>(&dialog, "cbSelectAllDrivers");
        // Q1 and R&D west both use Laser 5, and neither uses Broken. The steps below depend on
        // that.
        QTreeWidgetItem *q1 = rowNamed(printers, "Q1");
        QTreeWidgetItem *rd = rowNamed(printers, "R&D west");
        QTreeWidgetItem *laser = rowNamed(drivers, "Laser 5");
        QTreeWidgetItem *broken = rowNamed(drivers, "Broken");

        broken->setCheckState(0, Qt::Checked);
        q1->setCheckState(0, Qt::Checked);
        QCOMPARE(laser->checkState(0), Qt::Unchecked); // auto-select is off
        autoSelect->setChecked(true);
        // Turning it on keeps only the drivers ticked queues use.
        QCOMPARE(laser->checkState(0), Qt::Checked);
        QCOMPARE(broken->checkState(0), Qt::Unchecked);
        // The second queue is ticked before the first is unticked, so Laser 5 is in use throughout
        // and must stay ticked until the last of the two goes.
        rd->setCheckState(0, Qt::Checked);
        q1->setCheckState(0, Qt::Unchecked);
        QCOMPARE(laser->checkState(0), Qt::Checked); // R&D still uses it
        rd->setCheckState(0, Qt::Unchecked);
        QCOMPARE(laser->checkState(0), Qt::Unchecked);

        // A real click near the left edge, where the box itself is drawn. The middle of a wide
        // check box can lie beyond its label, where a click does nothing.
        QTest::mouseClick(allDrivers, Qt::LeftButton, {}, QPoint(5, allDrivers->height() / 2));
        QCOMPARE(dialog.selectedDriverRows().size(), 4);
        // Unticking one row clears the "Select all" box, but ticking the row again does not set
        // it, although all four drivers are then ticked.
        broken->setCheckState(0, Qt::Unchecked);
        QVERIFY(!allDrivers->isChecked());
        broken->setCheckState(0, Qt::Checked);
        QVERIFY(!allDrivers->isChecked());
        QCOMPARE(dialog.selectedKeys().first(), laserKey);
    }

    // Keys from an earlier pick tick their rows again, a source with ":" in it included.
    void preselection()
    {
        // The queue name ends at the second colon of the key and everything after it is the
        // source: ":Q1:printhost:8080" means Q1 from "printhost:8080".
        KVN record;
        record.setName("printhost:8080");
        Printer printer;
        printer.name = "Q1";
        printer.source = "printhost:8080";
        record.addPrinter(printer);
        Driver driver;
        // Only the name is set. That laserKey matches below shows that a new Driver starts out
        // with "Windows NT x86" and the 3 of the key.
        driver.name = "Laser 5";
        record.addDriver(driver);
        PackageDialog dialog(nullptr, {}, PackageDialog::Install);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Install Queues and Drivers"));
        dialog.setKVN(record);
        const QStringList keys{laserKey, ":Q1:printhost:8080"};
        dialog.setSelected(keys);
        QCOMPARE(dialog.selectedKeys(), keys);
        // value(0) gives an empty list or string when nothing is selected, so a failure shows as a
        // mismatch and not as a crash.
        QCOMPARE(dialog.selectedPrinterRows().value(0).value(0), QStringLiteral("Q1"));
    }
};

// Supplies main with the application object that the dialogs need. The moc output is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDuplicate)
#include "tst_duplicate.moc"
