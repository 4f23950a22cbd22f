// The device tree without devices on the network: columns, settings, adding hosts,
// selection rules, menus, passwords, the version rule and the local backup store.
#include "actions/backupstore.h"
#include "app/startup.h"
#include "base/appsettings.h"
#include "base/eventlog.h"
#include "device/deviceversion.h"
#include "device/hostresolver.h"
#include "device/kvnrequest.h"
#include "fleet/devicelist.h"
#include "views/kvntree.h"
#include "views/kvntreeitem.h"
#include "views/kvntreemenu.h"
#include "views/passworddialog.h"

#include "modalstep.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A name that only the test's own table of names answers.
const QString namedHost = QStringLiteral("kvn-named.test");

// Log entries the program made during the running test, in the order they came, as "kind text".
// init() empties the list, so a test can compare the whole of it without seeing what an earlier
// test left.
QStringList g_entries;
// Installed as the EventLog sink. Number and text are joined so that one string comparison checks
// both: a failed lookup, logged with kind 1, becomes "1 Failed to resolve host name ...".
void captureEntry(int kind, const QString &text)
{
    g_entries << QString::number(kind) + QLatin1Char(' ') + text;
}

// The path is asked of a short-lived ScopedSettings instead of being spelled out here, so the
// tests remove and read the same file that ScopedSettings names.
QString settingsFile()
{
    return ScopedSettings().fileName();
}

// Titles of the visible columns from left to right as they stand on the screen. A moved column
// therefore changes the result, not just a hidden one.
QStringList shownTitles(const KVNTree &tree)
{
    QStringList titles;
    for (int visual = 0; visual < tree.columnCount(); ++visual) {
        // The header knows two numberings. The loop counts screen positions, while
        // isColumnHidden() and the header item's text want the column's own number, which stays
        // the same when the user moves it.
        const int logical = tree.header()->logicalIndex(visual);
        if (!tree.isColumnHidden(logical))
            titles << tree.headerItem()->text(logical);
    }
    return titles;
}

// The device list as stored, in stored order, as "host|ssl": read from a copy of the
// settings file as it stands on disk, as another process would read it. A settings object
// of this process would share Qt's cache of the file with the list's writer thread and could
// see a list that the writer is rewriting at that moment, half written.
QStringList storedDevices()
{
    const QString fileName = ScopedSettings().fileName();
    QTemporaryDir snapshotDir;
    const QString snapshot = snapshotDir.filePath(QStringLiteral("snapshot.conf"));
    // A missing file is no fault: init() removes it, and a test may ask before the first write.
    // The settings object below then opens a path with no file, finds an array of size 0, and the
    // result is an empty list.
    if (QFile::exists(fileName) && !QFile::copy(fileName, snapshot))
        qWarning("cannot copy %s", qPrintable(fileName));
    QSettings settings(snapshot, QSettings::IniFormat);
    QStringList devices;
    const int size = settings.beginReadArray("KVNTree/server");
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        devices << settings.value("host").toString() + '|' +
                       QString::number(settings.value("ssl").toBool());
    }
    settings.endArray();
    return devices;
}

// Keeps the part before the first '|' of each stored device, for tests that compare hosts and
// their order but not the SSL flag.
QStringList storedHosts()
{
    QStringList hosts;
    for (const QString &device : storedDevices())
        hosts << device.section('|', 0, 0);
    return hosts;
}

// Writes the list as an older version would, with the host key alone. Just the array size and the
// hosts are set: keys from an earlier list, such as an "ssl" at the same index, stay in the file,
// and entries beyond the new size are no longer read. The settings object writes the file out at
// the latest when it goes at the end of the function.
void writeStoredHosts(const QStringList &hosts)
{
    ScopedSettings settings;
    settings.beginWriteArray("KVNTree/server", int(hosts.size()));
    for (int i = 0; i < hosts.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue("host", hosts.at(i));
    }
    settings.endArray();
}

// Goes through the top-level items in their current order, so it shows the result of sorting. Rows
// inside a group are not visited; the tests that use it make no groups.
QStringList columnTexts(const KVNTree &tree, int column)
{
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        texts << tree.topLevelItem(i)->text(column);
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and init() before each test and
// before each of its data rows. A slot ending in "_data" is no test: it fills the table from which
// the slot of the same name draws its values.
class TestTreeBasics : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, ahead of the first init(), which already asks for the settings file. The
    // application names, the log sink and the table of host names are shared by the whole process,
    // so they are set here and not per test.
    void initTestCase()
    {
        setApplicationNames();
        EventLog::setSink(&captureEntry);
        // Names come from this table alone: no test asks the machine's name server.
        HostResolver::setKnownNames({{namedHost, QHostAddress(QHostAddress::LocalHost)}});
    }

    // Gives each test the state of a first start. The password cache is reached through static
    // calls and outlives the trees, so without clearing it a password from one test could turn up
    // in the next.
    void init()
    {
        // The result is not checked, since the file need not exist, for instance before the very
        // first test.
        QFile::remove(settingsFile());
        g_entries.clear();
        KVNRequest::clearPasswordCache();
    }

    // With the settings file gone, loadSettings() has nothing to read, so these are the built-in
    // values: 18 columns, of which eight are shown.
    void defaults()
    {
        KVNTree tree;
        tree.loadSettings();
        QCOMPARE(tree.columnCount(), 18);
        QCOMPARE(shownTitles(tree), (QStringList{" ", "IP Address", "Host Name", "SW Version",
                                                 "Status", "HW Address", "Time", "Date"}));
        QCOMPARE(tree.preferenceValues().refreshInterval, 60);
        QVERIFY(tree.preferenceValues().autoRefresh);
        QVERIFY(tree.preferenceValues().updateCheck);
        QVERIFY(!tree.preferenceValues().autoDownload);
        const QString expected =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            "/Korvath/Korvath KVN Manager/backups";
        QCOMPARE(tree.backupDirectory(), expected);
        // The test does not create this directory itself; it must be there once the settings are
        // loaded, without the user having chosen one.
        QVERIFY(QDir(expected).exists());
        QCOMPARE(tree.columnWidth(0), 20);
        QCOMPARE(tree.header()->sectionResizeMode(0), QHeaderView::Fixed);
        // Column 1 is the IP address. Many tests below count on this default when they expect
        // row(0) to be the lowest address.
        QCOMPARE(tree.header()->sortIndicatorSection(), 1);
        QCOMPARE(tree.selectionMode(), QAbstractItemView::ExtendedSelection);
    }

    // A stored interval below the floor is raised on loading: 10 becomes 30. The settings object
    // is closed before the tree loads, so the tree finds the value in place.
    void refreshIntervalFloor()
    {
        {
            ScopedSettings settings;
            settings.setValue("KVNTree/refreshival", 10);
        }
        KVNTree tree;
        tree.loadSettings();
        QCOMPARE(tree.preferenceValues().refreshInterval, 30);
    }

    // One tree changes hosts, passwords, columns and preferences and saves; then the raw file is
    // searched, and a second tree loads it. Everything but the passwords has to come back.
    void settingsRoundTripWithoutPasswords()
    {
        {
            KVNTree tree;
            tree.loadSettings();
            QVERIFY(tree.addHost("10.20.30.40", true, "s3cr3t-one"));
            QVERIFY(tree.addHost("10.20.30.41", false, QString()));
            // The two passwords take the two ways in, one with addHost() and one through
            // setPassword(). Both contain "s3cr3t", so a single search of the file covers them.
            tree.setPassword("10.20.30.41", "s3cr3t-two");
            tree.setColumnHidden(5, false); // FW Version shown
            tree.setColumnWidth(2, 222);
            // moveSection() takes screen positions, not column numbers, so the present position of
            // column 4 is looked up first. The check further down expects column 4 at position 1
            // again.
            tree.header()->moveSection(tree.header()->visualIndex(4), 1);
            // A copy is changed and handed back whole, so the preferences not touched here are
            // applied with the values they had.
            FleetPreferences preferences = tree.preferenceValues();
            preferences.backupDirectory = QDir::tempPath() + "/kvn-backups-test";
            preferences.autoRefresh = false;
            preferences.refreshInterval = 45;
            tree.applyPreferences(preferences);
            tree.saveSettings();
        }
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        // The raw bytes are searched, not the parsed keys, so a password under another key would
        // be found as well. "passwd" is the key that olderPasswordStillRead() uses for stored
        // passwords.
        QVERIFY(!stored.contains("s3cr3t"));
        QVERIFY(!stored.contains("passwd"));
        QVERIFY(stored.contains("10.20.30.40"));

        // Without this the second tree could find the passwords in the cache of this process, and
        // the empty password below would prove nothing about the file.
        KVNRequest::clearPasswordCache();
        KVNTree tree;
        tree.loadSettings();
        QCOMPARE(tree.topLevelItemCount(), 2);
        QCOMPARE(tree.row(0)->host, QStringLiteral("10.20.30.40"));
        QVERIFY(tree.row(0)->ssl);
        QVERIFY(KVNRequest::hostSsl("10.20.30.40"));
        QVERIFY(tree.row(0)->password.isEmpty());
        QVERIFY(!tree.isColumnHidden(5));
        QCOMPARE(tree.columnWidth(2), 222);
        QCOMPARE(tree.header()->visualIndex(4), 1);
        QCOMPARE(tree.preferenceValues().refreshInterval, 45);
        QVERIFY(!tree.preferenceValues().autoRefresh);
        QCOMPARE(tree.backupDirectory(), QDir::tempPath() + "/kvn-backups-test");
    }

    // A password and cipher stored in the list are still loaded, and the password also goes into
    // the KVNRequest cache. The next save then takes it out of the file, so such a file loses its
    // passwords the first time it is saved.
    void olderPasswordStillRead()
    {
        {
            ScopedSettings settings;
            settings.beginGroup("KVNTree");
            settings.beginWriteArray("server");
            settings.setArrayIndex(0);
            settings.setValue("host", "10.9.9.9");
            settings.setValue("passwd", "legacy");
            // The length is given so that the array is exactly the two bytes, not cut or extended
            // by how the literal ends.
            settings.setValue("cipher", QByteArray("\x01\x02", 2));
            settings.endArray();
        }
        KVNTree tree;
        tree.loadSettings();
        QCOMPARE(tree.row(0)->password, QStringLiteral("legacy"));
        QCOMPARE(tree.row(0)->cipher, QByteArray("\x01\x02", 2));
        QVERIFY(KVNRequest::hasCachedPassword("10.9.9.9"));
        tree.saveSettings();
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("legacy"));
    }

    // No saveSettings() here: adding and removing must reach the file by themselves. The write
    // happens some time after the change, hence the QTRY_COMPARE, which keeps the event loop
    // turning while it waits.
    void deviceListWrittenOnEveryChange()
    {
        KVNTree tree;
        tree.loadSettings();
        // Opens a new settings object for each poll and returns the size of the stored array.
        auto stored = [] { return ScopedSettings().beginReadArray("KVNTree/server"); };
        tree.addHost("10.1.1.1", false, QString());
        tree.addHost("10.1.1.2", false, QString());
        QTRY_COMPARE(stored(), 2);
        tree.row(0)->setSelected(true);
        tree.removeSelected();
        QTRY_COMPARE(stored(), 1);
        ScopedSettings settings;
        settings.beginReadArray("KVNTree/server");
        settings.setArrayIndex(0);
        QCOMPARE(settings.value("host").toString(), QStringLiteral("10.1.1.2"));
    }

    // The event loop does not turn between addHost() and the end of the scope, so the write may
    // still be pending when the tree is destroyed. The tree's end has to complete it: the check
    // after the scope does not wait.
    void pendingListWrittenWhenTheTreeGoes()
    {
        {
            KVNTree tree;
            tree.loadSettings();
            tree.addHost("10.1.1.3", false, QString());
        }
        QCOMPARE(ScopedSettings().beginReadArray("KVNTree/server"), 1);
    }

    // "address" and "name" are the texts expected in columns 1 and 2. They are not looked at when
    // "added" is false, so those rows leave them empty.
    void addHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("dotted") << "192.168.0.10" << true << "192.168.0.10" << "";
        QTest::newRow("name") << namedHost << true << "127.0.0.1" << namedHost;
        // The lookup disregards case, but the row keeps the name as it was typed, here in
        // capitals.
        QTest::newRow("name in capitals")
            << namedHost.toUpper() << true << "127.0.0.1" << namedHost.toUpper();
        // Octets are decimal whatever their leading zeros: not 10.0.0.8, and not refused.
        QTest::newRow("leading zero") << "10.0.0.010" << true << "10.0.0.10" << "";
        QTest::newRow("leading zero, no octal digit") << "10.0.0.08" << true << "10.0.0.8" << "";
        QTest::newRow("blanks around") << "  10.0.0.7 " << true << "10.0.0.7" << "";
        QTest::newRow("name with blanks") << " " + namedHost + "  " << true << "127.0.0.1" << namedHost;
        // Not a dotted address, so it is looked up as a name. The table set in initTestCase() does
        // not hold it, and the host is refused.
        QTest::newRow("four digits are a name") << "192.168.0.1000" << false << "" << "";
        QTest::newRow("out of range") << "999.1.1.1" << false << "" << "";
        QTest::newRow("unknown name") << "no-such-host.invalid" << false << "" << "";
    }

    // A host that is taken shows its address and name and makes no noise; one that is refused
    // leaves no row, one log entry and one status message.
    void addHost()
    {
        QFETCH(QString, host);
        QFETCH(bool, added);
        KVNTree tree;
        tree.loadSettings();
        // Set up after loadSettings(), so that it counts just the messages of the one addHost()
        // call.
        QSignalSpy status(&tree, &KVNTree::statusMessage);
        QCOMPARE(tree.addHost(host, false, QString()), added);
        if (added) {
            QTEST(tree.topLevelItem(0)->text(1), "address");
            QTEST(tree.topLevelItem(0)->text(2), "name");
            QCOMPARE(tree.row(0)->host, host.trimmed());
            QVERIFY(g_entries.isEmpty());
            QCOMPARE(status.size(), 0);
        } else {
            // The same sentence goes two ways: into the log with kind 1 in front, and plain as the
            // argument of statusMessage().
            const QString warning =
                QStringLiteral("Failed to resolve host name \"%1\".").arg(host);
            QCOMPARE(tree.topLevelItemCount(), 0);
            QCOMPARE(g_entries, QStringList{"1 " + warning});
            QCOMPARE(status.size(), 1);
            QCOMPARE(status.first().first().toString(), warning);
        }
    }

    void duplicatesByAddressIgnored()
    {
        KVNTree tree;
        tree.loadSettings();
        QSignalSpy status(&tree, &KVNTree::statusMessage);
        QVERIFY(tree.addHost("127.0.0.1", false, QString()));
        QVERIFY(!tree.addHost(namedHost, false, QString()));
        QVERIFY(!tree.addHost("127.0.0.001", false, QString()));
        QCOMPARE(tree.topLevelItemCount(), 1);
        QVERIFY(g_entries.isEmpty());
        QCOMPARE(status.size(), 2);
        QCOMPARE(status.at(0).first().toString(), namedHost + " is already in the list");
        QCOMPARE(status.at(1).first().toString(),
                 QStringLiteral("127.0.0.001 is already in the list"));
    }

    // A laptop started offline: a stored name that does not resolve now keeps its row,
    // and the list written later still holds it.
    void storedNamesStayWithoutAnAddress()
    {
        const QString offline = QStringLiteral("kvn-offline.invalid");
        writeStoredHosts({offline, "10.0.0.1"});
        {
            KVNTree tree;
            tree.loadSettings();
            QCOMPARE(tree.topLevelItemCount(), 2);
            // Finds the row by its host, so the test does not depend on where a row without an
            // address is sorted.
            const KVNTreeItem *named = tree.row(0)->host == offline ? tree.row(0) : tree.row(1);
            QCOMPARE(named->host, offline);
            QCOMPARE(named->text(2), offline);
            QCOMPARE(named->text(1), QString());
            // Looked up without holding up the start; its failure is told when it is known.
            QTRY_VERIFY_WITH_TIMEOUT(
                g_entries.contains("1 Failed to resolve host name \"" + offline + "\"."), 30000);
            // A change is needed here: it makes the list be written while the name still has no
            // address.
            QVERIFY(tree.addHost("10.0.0.2", false, QString()));
        }
        // The tree is gone, so its writes are done and no waiting is needed. The new device stands
        // at the end of the stored order, although the tree shows its rows sorted by address.
        QCOMPARE(storedHosts(), (QStringList{offline, "10.0.0.1", "10.0.0.2"}));
        KVNTree again;
        again.loadSettings();
        QCOMPARE(again.topLevelItemCount(), 3);
    }

    // Changes one after another, each its own write, none waited for: the stored list ends
    // as the changes say, in their order; a write never overtakes the one before it, and
    // none reads the list before the one ahead has written it. Two copies of the program
    // on one settings file do the same side by side.
    void deviceListWritesBackToBack_data()
    {
        QTest::addColumn<int>("copies");
        QTest::newRow("one copy") << 1;
        QTest::newRow("two copies") << 2;
    }

    // Makes 90 quick rounds of changes, spread over one or two trees, and keeps in "expected" what
    // should be left. First the file must come to that list; then the first tree's devices are
    // removed in a burst, and its reload must respect removals still on their way.
    void deviceListWritesBackToBack()
    {
        QFETCH(int, copies);
        std::vector<std::unique_ptr<KVNTree>> trees;
        for (int i = 0; i < copies; ++i) {
            trees.push_back(std::make_unique<KVNTree>());
            trees.back()->loadSettings();
        }
        // removeSelected() works on the selection, so the old selection is cleared and just the
        // row with this host is selected.
        const auto removeRow = [](KVNTree &tree, const QString &host) {
            tree.clearSelection();
            for (int i = 0; i < tree.topLevelItemCount(); ++i)
                tree.row(i)->setSelected(tree.row(i)->host == host);
            tree.removeSelected();
        };
        // A single pass through the event loop, without waiting for the file, so the next change
        // may come while an earlier write is still running.
        const auto burst = [] { QCoreApplication::processEvents(); }; // starts its write
        QStringList expected;
        for (int i = 0; i < 90; ++i) {
            KVNTree &tree = *trees.at(i % copies);
            const QString host = QStringLiteral("10.3.%1.%2").arg(i % copies).arg(i + 1);
            const bool secure = i % 2;
            QVERIFY(tree.addHost(host, secure, QString()));
            burst();
            if (i % 3 == 2) {
                removeRow(tree, host);
                burst();
            } else if (i % 5 == 0) {
                // Stored again with the other secure-connection flag.
                removeRow(tree, host);
                burst();
                QVERIFY(tree.addHost(host, !secure, QString()));
                burst();
                expected << host + '|' + QString::number(!secure);
            } else {
                expected << host + '|' + QString::number(secure);
            }
        }
        const auto stored = [] { return storedDevices(); };
        // Takes the list by value, so sorting does not disturb the caller's copy, whose order
        // still matters for the single copy.
        const auto sorted = [](QStringList list) {
            list.sort();
            return list;
        };
        // Each copy's changes keep their order; the copies' writes may interleave. Every
        // change is a write of the whole list, which takes its time on a busy machine. The
        // list may pass through its final state more than once (a device added and removed
        // again by the last changes), so the state that matched is the one compared.
        QStringList last;
        QDeadlineTimer deadline(120000);
        // "last" is assigned in the condition itself. The last round, i = 89, adds a device and
        // removes it again, so the list can match before the add, differ, and match once more.
        // Reading the file anew after the loop could catch the moment in between.
        while (sorted(last = stored()) != sorted(expected) && !deadline.hasExpired())
            QTest::qWait(20);
        QCOMPARE(sorted(last), sorted(expected));
        // One writer has one order, and there a device stored again goes back to its old place,
        // since it was the last one in the list.
        if (copies == 1)
            QCOMPARE(last, expected);

        // The other copy quits, which ends its writes; then every device of the first one
        // removed in a burst of its own, and the list read again at once: it must not bring
        // back a device whose removal is still on its way to the file.
        trees.resize(1);
        KVNTree &first = *trees.front();
        // Row 0 is taken each time until none is left, which gives one list change per device.
        while (first.topLevelItemCount() > 0) {
            removeRow(first, first.row(0)->host);
            burst();
        }
        // No wait before this: the removals may not have reached the file yet, and the reload
        // still must not show those devices.
        first.loadSettings();
        QStringList rows;
        for (int i = 0; i < first.topLevelItemCount(); ++i)
            rows << first.row(i)->host;
        // What comes back is the other copy's devices, none of the first one's.
        QStringList othersHosts;
        // The first tree's addresses begin with "10.3.0.". With one copy nothing remains, so the
        // reloaded tree must be empty; with two, the 30 devices left by the second copy are
        // expected.
        for (const QString &device : std::as_const(expected)) {
            if (!device.startsWith(QLatin1String("10.3.0.")))
                othersHosts << device.section('|', 0, 0);
        }
        QCOMPARE(sorted(rows), sorted(othersHosts));
    }

    void storedListAcrossVersions_data()
    {
        // Four columns describe how the list came about and what the tree should make of it.
        // "rows" is given in sorted order, as the test sorts what it loads; "groups" is in the
        // order the groups were created.
        QTest::addColumn<bool>("writtenWithGroups"); // by this version, or by an older one
        QTest::addColumn<bool>("rewrittenByOlder");  // an older version changed the list after
        QTest::addColumn<QStringList>("rows");       // "host=group" as the tree loads them
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("older list")
            << false << false << QStringList{"10.8.0.1=", "10.8.0.2=", "10.8.0.3="}
            << QStringList{};
        QTest::newRow("list with groups")
            << true << false << QStringList{"10.8.0.1=Nord", "10.8.0.2=Nord", "10.8.0.3="}
            << QStringList{"Nord", "Leer"};
        QTest::newRow("list with groups, then changed by an older version")
            << true << true << QStringList{"10.8.0.2=Nord", "10.8.0.3=", "10.8.0.4="}
            << QStringList{"Nord", "Leer"};
    }

    // The groups are kept in keys beside the list: an older version still reads every
    // device, in the keys it knows, and a list an older version wrote or changed loads with
    // its devices in no group, or in the groups they had.
    void storedListAcrossVersions()
    {
        QFETCH(bool, writtenWithGroups);
        QFETCH(bool, rewrittenByOlder);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, groups);
        if (writtenWithGroups) {
            KVNTree tree;
            tree.loadSettings();
            // The host ending in '2' gets SSL, so one device in the list differs from the others
            // in that flag.
            for (const char *host : {"10.8.0.1", "10.8.0.2", "10.8.0.3"})
                QVERIFY(tree.addHost(host, QByteArray(host).endsWith('2'), QString()));
            QVERIFY(tree.createGroup("Nord"));
            QVERIFY(tree.createGroup("Leer"));
            tree.moveToGroup({"10.8.0.1", "10.8.0.2"}, "Nord");
            tree.saveSettings();
        } else {
            writeStoredHosts({"10.8.0.1", "10.8.0.2", "10.8.0.3"});
        }
        // What the older reader reads: every device, by the keys it has always had.
        QCOMPARE(storedDevices(),
                 (QStringList{"10.8.0.1|0", QString("10.8.0.2|%1").arg(int(writtenWithGroups)),
                              "10.8.0.3|0"}));
        {
            ScopedSettings settings;
            QCOMPARE(DeviceList::read(settings).size(), 3);
            settings.beginReadArray("KVNTree/server");
            for (int i = 0; i < 3; ++i) {
                settings.setArrayIndex(i);
                // Any other key inside a list entry fails the test, above all one for the group.
                // "ssl" may be absent, as it is in the older list.
                for (const QString &key : settings.childKeys())
                    QVERIFY2(key == "host" || key == "ssl", qPrintable(key));
            }
            settings.endArray();
        }
        // The older version knows nothing of the groups and so leaves their keys as they are. The
        // tree must match them to the devices by host, as the places in the list have shifted by
        // one.
        if (rewrittenByOlder)
            writeStoredHosts({"10.8.0.2", "10.8.0.3", "10.8.0.4"});

        KVNTree tree;
        tree.loadSettings();
        QStringList loaded;
        // deviceRows() also reaches the rows inside groups, which a walk over the top-level items
        // would miss. The group is empty for a device in none.
        for (const KVNTreeItem *row : tree.deviceRows())
            loaded << row->host + '=' + tree.groupOfRow(row);
        loaded.sort();
        QCOMPARE(loaded, rows);
        QCOMPARE(tree.groupNames(), groups);
        // Without groups the rows are at the top, as they have always been.
        QCOMPARE(tree.topLevelItemCount(),
                 groups.isEmpty() ? int(rows.size()) : int(groups.size()) + 1);
        QCOMPARE(tree.rootIsDecorated(), !groups.isEmpty());
    }

    // Two running copies on one settings file: each writes its own changes, not its view.
    void twoCopiesKeepEachOthersDevices()
    {
        // Both trees load an empty list, and neither is told later what the other adds.
        KVNTree first;
        first.loadSettings();
        KVNTree second;
        second.loadSettings();
        QVERIFY(first.addHost("10.2.0.1", false, QString()));
        // Waiting here puts the first copy's device on disk before the second copy writes, so the
        // order expected next is certain.
        QTRY_COMPARE(storedHosts(), QStringList{"10.2.0.1"});
        QVERIFY(second.addHost("10.2.0.2", true, QString()));
        QTRY_COMPARE(storedHosts(), (QStringList{"10.2.0.1", "10.2.0.2"}));
        QVERIFY(second.addHost("10.2.0.3", false, QString()));
        second.row(0)->setSelected(true); // 10.2.0.2 sorts first in the second copy
        second.removeSelected();
        QTRY_COMPARE(storedHosts(), (QStringList{"10.2.0.1", "10.2.0.3"}));
        first.saveSettings(); // the first copy quits: it changed nothing more
        QCOMPARE(storedHosts(), (QStringList{"10.2.0.1", "10.2.0.3"}));
        second.saveSettings();
        QCOMPARE(storedHosts(), (QStringList{"10.2.0.1", "10.2.0.3"}));
    }

    // Covers the sort rules per column: addresses by number, names without regard to case, the
    // rest as text.
    void addressesSortAsNumbers()
    {
        KVNTree tree;
        tree.loadSettings();
        for (const char *host : {"127.0.0.10", "127.0.0.2", "10.0.0.1", "127.0.0.9"})
            QVERIFY(tree.addHost(host, false, QString()));
        // These rows are put in directly, without addHost(), so there is no lookup and column 1
        // stays empty.
        tree.addTopLevelItem(new KVNTreeItem("zeta", false, QString(), QByteArray()));
        tree.addTopLevelItem(new KVNTreeItem("Alpha", false, QString(), QByteArray()));
        tree.row(0)->setText(2, "beta");
        QCOMPARE(columnTexts(tree, 1),
                 (QStringList{"10.0.0.1", "127.0.0.2", "127.0.0.9", "127.0.0.10", "", ""}));
        tree.sortByColumn(1, Qt::DescendingOrder);
        QCOMPARE(columnTexts(tree, 1).mid(0, 4),
                 (QStringList{"", "", "127.0.0.10", "127.0.0.9"}));
        // Host names without regard to case; other columns by their text.
        tree.sortByColumn(2, Qt::AscendingOrder);
        // Three of the six rows have no host name and come first; mid(3) skips them.
        QCOMPARE(columnTexts(tree, 2).mid(3), (QStringList{"Alpha", "beta", "zeta"}));
        // The sort stands on column 2 at this point, so setting a version does not move the rows,
        // and row(1) is still the row meant.
        tree.row(0)->setText(3, "16.10.0");
        tree.row(1)->setText(3, "16.9.0");
        tree.sortByColumn(3, Qt::AscendingOrder);
        // A plain text comparison puts "16.10.0" before "16.9.0", as '1' comes before '9'. The
        // four rows without a version are skipped.
        QCOMPARE(columnTexts(tree, 3).mid(4), (QStringList{"16.10.0", "16.9.0"}));
    }

    // The stored list read at start-up: each device once, however it was stored, also when
    // the list is read again into a tree that holds it already; the rows in the stored order.
    void storedDuplicatesReadOnce()
    {
        writeStoredHosts({"10.0.0.2", "kvn-a.invalid", "10.0.0.10", "10.0.0.002", "kvn-a.invalid",
                          "10.0.0.1", "KVN-B.invalid"});
        {
            ScopedSettings settings;
            settings.setValue("KVNTree/sortcolumn", 1);
            settings.setValue("KVNTree/sortorder", int(Qt::DescendingOrder));
        }
        KVNTree tree;
        tree.loadSettings();
        const QStringList expected{"", "", "10.0.0.10", "10.0.0.2", "10.0.0.1"};
        QCOMPARE(columnTexts(tree, 1), expected);
        // The two names both have an empty address, so their order is left open and the names are
        // compared as a set. The empty string stands for the three rows with an address.
        const QStringList names = columnTexts(tree, 2);
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()),
                 (QSet<QString>{"kvn-a.invalid", "KVN-B.invalid", ""}));
        QCOMPARE(tree.header()->sortIndicatorOrder(), Qt::DescendingOrder);
        // The second load finds each device in the tree already and must add nothing and keep the
        // order.
        tree.loadSettings();
        QCOMPARE(columnTexts(tree, 1), expected);
        // Devices added later are still checked against every row.
        QVERIFY(!tree.addHost("10.0.0.010", false, QString()));
        QVERIFY(tree.addHost("10.0.0.3", false, QString()));
        QCOMPARE(tree.topLevelItemCount(), 6);
    }

    // An address a row shows later (a stored name resolved, a device that reports another
    // address than it was asked at) takes the row to its place by that address.
    void addressShownLaterSortsByIt()
    {
        KVNTree tree;
        tree.loadSettings();
        for (const char *host : {"10.0.0.5", "10.0.0.20"})
            QVERIFY(tree.addHost(host, false, QString()));
        auto *named = new KVNTreeItem("kvn-c.invalid", false, QString(), QByteArray());
        tree.addTopLevelItem(named);
        QCOMPARE(columnTexts(tree, 1), (QStringList{"10.0.0.5", "10.0.0.20", ""}));
        // Setting the text is enough to move the row; the test does not call for a new sort. By
        // number 9 falls between 5 and 20.
        named->setText(1, "10.0.0.9");
        QCOMPARE(columnTexts(tree, 1), (QStringList{"10.0.0.5", "10.0.0.9", "10.0.0.20"}));
        tree.row(2)->setText(1, "10.0.0.1");
        QCOMPARE(columnTexts(tree, 1), (QStringList{"10.0.0.1", "10.0.0.5", "10.0.0.9"}));
        QCOMPARE(tree.row(2)->text(2), QStringLiteral("kvn-c.invalid"));
        tree.sortByColumn(1, Qt::DescendingOrder);
        QCOMPARE(columnTexts(tree, 1), (QStringList{"10.0.0.9", "10.0.0.5", "10.0.0.1"}));
    }

    // A column and order other than the defaults, so that a setting that was not stored would
    // show.
    void sortKeptAcrossRestarts()
    {
        {
            KVNTree tree;
            tree.loadSettings();
            tree.sortByColumn(4, Qt::DescendingOrder);
            tree.saveSettings();
        }
        KVNTree tree;
        tree.loadSettings();
        QCOMPARE(tree.header()->sortIndicatorSection(), 4);
        QCOMPARE(tree.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    void headerMenuChoosesColumns()
    {
        KVNTree tree;
        tree.loadSettings();
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QStringList offered;
        QStringList fixed;
        // Opens the header menu, notes its entries and the disabled ones, and picks the entry with
        // the given title. The lists are emptied on each call and then describe the latest menu.
        auto choose = [&](const QString &title) {
            // Queued before the menu is asked for, because the menu is worked from within the emit
            // below. The timer fires while it is open, and the Return key picks the entry and ends
            // it.
            QTimer::singleShot(0, [&, title] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                QVERIFY(menu);
                offered.clear();
                fixed.clear();
                for (QAction *action : menu->actions()) {
                    offered << action->text();
                    if (!action->isEnabled())
                        fixed << action->text();
                    if (action->text() == title)
                        menu->setActiveAction(action);
                }
                QTest::keyClick(menu, Qt::Key_Return);
            });
            emit tree.header()->customContextMenuRequested(QPoint(5, 5));
        };
        QVERIFY(tree.isColumnHidden(15));
        choose("Jobs");
        // 18 columns less column 0, whose title is blank. The address and the host name are
        // offered but disabled, so the user cannot hide them.
        QCOMPARE(offered.size(), 17);
        QCOMPARE(offered.first(), QStringLiteral("IP Address"));
        QCOMPARE(fixed, (QStringList{"IP Address", "Host Name"}));
        QVERIFY(!tree.isColumnHidden(15));
        choose("HW Address");
        QVERIFY(tree.isColumnHidden(6));

        // Saved with the columns at once.
        KVNTree restarted;
        // The first tree is still alive and saveSettings() was not called, so what this one loads
        // was stored by the menu choice itself.
        restarted.loadSettings();
        QVERIFY(!restarted.isColumnHidden(15));
        QVERIFY(restarted.isColumnHidden(6));
    }

    void keyboardShowsAndOpensRows()
    {
        KVNTree tree;
        tree.loadSettings();
        for (const char *host : {"10.0.0.1", "10.0.0.2", "10.0.0.3"})
            QVERIFY(tree.addHost(host, false, QString()));
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        // The current row is set before the spies exist, so a signal it may cause is not counted
        // below.
        tree.setCurrentItem(tree.row(0));
        QSignalSpy clicked(&tree, &KVNTree::clicked);
        QSignalSpy doubleClicked(&tree, &KVNTree::doubleClicked);
        QTest::keyClick(&tree, Qt::Key_Down);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().first().toString(), QStringLiteral("10.0.0.2"));
        QTest::keyClick(&tree, Qt::Key_Return);
        QCOMPARE(doubleClicked.size(), 1);
        QCOMPARE(doubleClicked.first().first().toString(), QStringLiteral("10.0.0.2"));
        // With Control the current row moves on but the selection stays, so no second clicked()
        // may come.
        QTest::keyClick(&tree, Qt::Key_Down, Qt::ControlModifier); // moves without selecting
        QCOMPARE(clicked.size(), 1);
    }

    void selection()
    {
        KVNTree tree;
        tree.loadSettings();
        for (const char *host : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"})
            tree.addHost(host, false, QString());
        QSignalSpy spy(&tree, &KVNTree::kvnsSelected);
        // Two rows count as answering, the third has neither mark, and the fourth is not
        // compatible. kvnsSelected() reports the selected rows as two counts: the answering ones,
        // then the incompatible ones.
        tree.row(0)->ok = tree.row(1)->ok = true;
        tree.row(3)->notCompatible = true;

        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        // As the user does it: a click, then control-clicks.
        auto click = [&tree](int row, Qt::KeyboardModifiers modifiers) {
            // The click is aimed by the row's place on the screen, which is why the tree is shown
            // first; ten pixels from the left edge keeps it inside the row.
            const QRect rect = tree.visualItemRect(tree.row(row));
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, modifiers,
                              QPoint(rect.left() + 10, rect.center().y()));
        };
        click(0, Qt::NoModifier);
        click(1, Qt::ControlModifier);
        click(2, Qt::ControlModifier); // never answered: taken out again
        QCOMPARE(spy.last(), (QVariantList{2, 0}));
        QCOMPARE(tree.selectedHosts(), (QStringList{"10.0.0.1", "10.0.0.2"}));

        // A plain click replaces the selection, so the two earlier rows drop out and the counts
        // turn from 2, 0 to 0, 1.
        click(3, Qt::NoModifier);
        QCOMPARE(spy.last(), (QVariantList{0, 1}));
        tree.clearSelection();
        QCOMPARE(spy.last(), (QVariantList{0, 0}));
        QCOMPARE(tree.selectedHosts(), QStringList());
    }

    void menus_data()
    {
        // Entries stand in menu order, with their '&' marks and an empty text for a separator.
        // Compared with one device, two devices lose backup images, duplicating and the homepage.
        // The mixed case expects an empty menu.
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("c");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("one device") << 1 << 0
                                    << QStringList{"&Install software",
                                                   "Manage &backup images",
                                                   "Install &queues and drivers",
                                                   "&Duplicate queues and drivers",
                                                   "Check for software &updates",
                                                   "",
                                                   "&Reboot",
                                                   "&Homepage",
                                                   "",
                                                   "Remove from &list",
                                                   "Enter HTTP &password",
                                                   "Re&fresh"};
        QTest::newRow("two devices") << 2 << 0
                                     << QStringList{"&Install software",
                                                    "Install &queues and drivers",
                                                    "Check for software &updates",
                                                    "",
                                                    "&Reboot",
                                                    "",
                                                    "Remove from &list",
                                                    "Enter HTTP &password",
                                                    "Re&fresh"};
        QTest::newRow("one incompatible")
            << 0 << 1
            << QStringList{"&Install software", "Check for software &updates", "&Homepage", "",
                           "Remove from &list", "Enter HTTP &password",        "Re&fresh"};
        QTest::newRow("mixed") << 1 << 1 << QStringList();
    }

    // Each entry has its own mnemonic, so that the keyboard reaches every one.
    void menus()
    {
        QFETCH(int, n);
        QFETCH(int, c);
        QFETCH(QStringList, entries);
        KVNTreeMenu menu(nullptr, n, c);
        QStringList texts;
        for (QAction *action : menu.actions())
            texts << action->text();
        QCOMPARE(texts, entries);
        // The mixed case is not passed over silently: it leaves one log entry of kind 0.
        if (n >= 1 && c >= 1)
            QCOMPARE(g_entries, QStringList{"0 Context menu error!"});
        // The number carried by each entry, keyed by its text without the '&'. The same entry has
        // the same number in whichever menu it appears.
        const QHash<QString, int> codes = {{"Install software", 0},
                                           {"Remove from list", 3},
                                           {"Reboot", 4},
                                           {"Install queues and drivers", 5},
                                           {"Homepage", 7},
                                           {"Enter HTTP password", 8},
                                           {"Manage backup images", 9},
                                           {"Duplicate queues and drivers", 11},
                                           {"Refresh", 12},
                                           {"Check for software updates", 13}};
        QSet<QChar> letters;
        for (QAction *action : menu.actions()) {
            if (action->isSeparator())
                continue;
            QString text = action->text();
            const qsizetype marker = text.indexOf(QLatin1Char('&'));
            QVERIFY2(marker >= 0 && text.count(QLatin1Char('&')) == 1, qPrintable(text));
            // The letter after the '&' is the mnemonic, so "Re&fresh" gives 'f' and leaves 'r' to
            // "&Reboot". Lower case is compared because the keyboard makes no difference between
            // the two.
            const QChar letter = text.at(marker + 1).toLower();
            QVERIFY2(!letters.contains(letter), qPrintable(text));
            letters.insert(letter);
            // remove() changes the local text and returns it. The default of -1 matters: 0 is the
            // code of "Install software" and also what an entry without data would give, so an
            // unknown entry must not pass as 0.
            QCOMPARE(action->data().toInt(), codes.value(text.remove(QLatin1Char('&')), -1));
        }
    }

    void shortViewKeepsTheLayout()
    {
        KVNTree tree;
        tree.loadSettings();
        tree.show();
        tree.setColumnWidth(4, 133);
        // Column 6 goes to screen position 2, so the order differs from the default, and a view
        // that merely restored the defaults would fail.
        tree.header()->moveSection(tree.header()->visualIndex(6), 2);
        QList<int> order;
        for (int i = 0; i < 18; ++i)
            order << tree.header()->logicalIndex(i);
        // The short view leaves at most the first three columns and hides 3 to 17. Leaving it must
        // bring back the width, the order and the eight shown titles.
        tree.setView(true);
        for (int column = 3; column < 18; ++column)
            QVERIFY(tree.isColumnHidden(column));
        tree.setView(false);
        QCOMPARE(tree.columnWidth(4), 133);
        QList<int> after;
        for (int i = 0; i < 18; ++i)
            after << tree.header()->logicalIndex(i);
        QCOMPARE(after, order);
        QCOMPARE(shownTitles(tree).size(), 8);
    }

    void itemTextsAndReloadMarks()
    {
        KVNTree tree;
        tree.loadSettings();
        tree.addHost("10.0.0.7", false, QString());
        KVNTreeItem *item = tree.row(0);
        item->setText(3, "16.2.1");
        item->setText(5, "3.1");
        // Texts come in the order of the keys asked for. The unknown key is skipped, not answered
        // with an empty text, so four keys give three texts.
        QCOMPARE(tree.itemTexts(item, {"ipaddr", "nokey", "swversion", "fwversion"}),
                 (QStringList{"10.0.0.7", "16.2.1", "3.1"}));
        item->loaded = true;
        // A host without a row is ignored, and the one after it is still marked: its loaded flag
        // goes back to false.
        tree.markForReload({"10.0.0.8", "10.0.0.7"});
        QVERIFY(!item->loaded);
        QCOMPARE(item->data(3, Qt::ToolTipRole).toString(), QString());
        // The tooltip of the version column depends on its icon: empty without one, the update
        // hint with the warning icon. The host name column shows no hint.
        item->setIcon(3, QIcon(":/res/mini_pix_warning.xpm"));
        QCOMPARE(item->data(3, Qt::ToolTipRole).toString(),
                 QStringLiteral("A software update is available."));
        QCOMPARE(item->data(2, Qt::ToolTipRole).toString(), QString());
    }

    // The dialog takes three shapes: without arguments it asks for a new device, with one host the
    // title names it, and with several there is one password field per host under a pair of column
    // titles.
    void passwordDialogShapes()
    {
        PasswordDialog add;
        QCOMPARE(add.windowTitle(), QStringLiteral("Add KVN"));
        QVERIFY(add.findChild<QDialogButtonBox *>("buttonBox"));
        QCOMPARE(add.findChildren<QLineEdit *>().size(), 2);

        PasswordDialog one({"kvn-a"}, {"old"});
        QCOMPARE(one.windowTitle(), QStringLiteral("kvn-a Enter HTTP Password"));
        QCOMPARE(one.passwordList(), QStringList{"old"});
        QCOMPARE(one.findChildren<QLineEdit *>().first()->echoMode(), QLineEdit::Password);

        PasswordDialog two({"a", "b"}, {"1"});
        QCOMPARE(two.windowTitle(), QStringLiteral("Enter HTTP Password"));
        QStringList labels;
        for (QLabel *label : two.findChildren<QLabel *>())
            labels << label->text();
        QCOMPARE(labels, (QStringList{"KVN", "Password", "a", "b"}));
        // Lists of different lengths: every field starts empty.
        QCOMPARE(two.passwordList(), (QStringList{"", ""}));
    }

    void editPasswords()
    {
        KVNTree tree;
        tree.loadSettings();
        tree.addHost("10.0.0.1", false, "first");
        tree.addHost("10.0.0.2", false, QString());
        tree.row(0)->ok = tree.row(1)->ok = true;
        tree.row(0)->loaded = tree.row(1)->loaded = true;
        tree.row(0)->setSelected(true);
        tree.row(1)->setSelected(true);
        // Prepared before editKVN(), since the dialog is filled in and accepted while that call is
        // running.
        ModalStep<PasswordDialog> passwords([](PasswordDialog *dialog) {
            auto edits = dialog->findChildren<QLineEdit *>();
            QCOMPARE(edits.size(), 2);
            QCOMPARE(edits.at(0)->text(), QStringLiteral("first"));
            edits.at(0)->clear(); // emptied: the cache keeps the old password
            edits.at(1)->setText("second");
            dialog->accept();
        });
        tree.editKVN();
        // The emptied field clears the row's password, but the one cached when the host was added
        // stays, as checked below. Both rows lose their loaded mark, the emptied one too.
        QCOMPARE(tree.row(0)->password, QString());
        QCOMPARE(tree.row(1)->password, QStringLiteral("second"));
        QVERIFY(!tree.row(0)->loaded);
        QVERIFY(!tree.row(1)->loaded);
        QVERIFY(KVNRequest::hasCachedPassword("10.0.0.1"));
        QVERIFY(KVNRequest::hasCachedPassword("10.0.0.2"));
    }

    void addFromTheDialog()
    {
        KVNTree tree;
        tree.loadSettings();
        tree.setAutoRefresh(false, 60);
        {
            // Each step lives in its own scope, so the first is gone before the second dialog
            // opens.
            ModalStep<PasswordDialog> add([](PasswordDialog *dialog) {
                dialog->findChild<QLineEdit *>("hostEdit")->setText("10.3.3.3");
                dialog->accept();
            });
            tree.addKVN();
        }
        QCOMPARE(tree.topLevelItemCount(), 1);
        QCOMPARE(tree.row(0)->host, QStringLiteral("10.3.3.3"));
        {
            ModalStep<PasswordDialog> add([](PasswordDialog *dialog) { dialog->accept(); });
            tree.addKVN(); // empty host: nothing
        }
        QCOMPARE(tree.topLevelItemCount(), 1);
    }

    void versions_data()
    {
        // "newer" is the narrow rule, where major and minor number must both agree; "newerWider"
        // asks for the same major number alone. So 15.4.2 to 15.5.0 passes just the wider one, and
        // 16.0.0 passes neither.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("newer");
        QTest::addColumn<bool>("newerWider");
        QTest::newRow("patch") << "15.4.2" << "15.4.3" << true << true;
        QTest::newRow("minor") << "15.4.2" << "15.5.0" << false << true;
        QTest::newRow("major") << "15.4.2" << "16.0.0" << false << false;
        QTest::newRow("older") << "15.4.2" << "15.4.1" << false << false;
        QTest::newRow("same") << "15.4.2" << "15.4.2" << false << false;
        // The minor number decides before the patch number: 15.3.9 is older than 15.4.2, though 9
        // is more than 2.
        QTest::newRow("older minor, newer patch") << "15.4.2" << "15.3.9" << false << false;
        // Compared as text, "10" would come before "9" and the update would be missed.
        QTest::newRow("numbers, not text") << "15.4.9" << "15.4.10" << true << true;
        // From here on one side is not three plain numbers, and the answer is no under both rules.
        QTest::newRow("empty") << "" << "15.4.3" << false << false;
        QTest::newRow("two parts") << "15.4" << "15.4.3" << false << false;
        QTest::newRow("letters") << "15.4.2" << "15.4.3a" << false << false;
        // A case of its own, because '$' in a regular expression also matches just before a line
        // feed at the end of the text.
        QTest::newRow("trailing line feed") << "15.4.2" << "15.4.3\n" << false << false;
        // The last number does not fit a 32-bit integer; it has to be refused, not cut to some
        // other value.
        QTest::newRow("number beyond range") << "15.4.2" << "15.4.99999999999" << false << false;
    }

    void versions()
    {
        QFETCH(QString, current);
        QFETCH(QString, candidate);
        QTEST(isNewerDeviceVersion(current, candidate, false), "newer");
        QTEST(isNewerDeviceVersion(current, candidate, true), "newerWider");
    }

    void plainFileNames_data()
    {
        // "plain" is the last part of the name after a slash or a backslash. It is empty when
        // nothing usable is left, such as "." or ".." or the nothing behind a trailing slash.
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("plain");
        QTest::newRow("plain") << "backup-2015-04-08-1.bin" << "backup-2015-04-08-1.bin";
        QTest::newRow("path") << "/var/backups/b.bin" << "b.bin";
        QTest::newRow("windows path") << "C:\\x\\b.bin" << "b.bin";
        QTest::newRow("dot dot") << "../.." << "";
        QTest::newRow("dot") << "a/." << "";
        QTest::newRow("trailing slash") << "a/" << "";
        QTest::newRow("empty") << "" << "";
    }

    void plainFileNames()
    {
        QFETCH(QString, image);
        QTEST(BackupStore::plainFileName(image), "plain");
    }

    void localBackups()
    {
        QTemporaryDir root;
        // No directory for this device gives a null date, and so does the empty directory made
        // next.
        QCOMPARE(BackupStore::newestLocalBackup("kvn", root.path()), QDate());
        // The directory is in capitals and asked for in small letters, so the match must disregard
        // case even where the file system does not.
        QDir(root.path()).mkdir("KVN-7");
        QCOMPARE(BackupStore::newestLocalBackup("kvn-7", root.path()), QDate());
        // Two names count; the other four fail by month 13, a missing day, another prefix and
        // another suffix. Each of those four bears a later year than 2015, so accepting one would
        // change the result.
        for (const char *name : {"backup-2015-04-07-1.bin", "backup-2015-04-09-2.bin",
                                 "backup-2016-13-01-1.bin", "backup-2017-01.bin",
                                 "other-2018-01-01-1.bin", "backup-2019-01-01-1.txt"}) {
            // The files stay empty: the date comes from the name, not from the content.
            QFile file(root.filePath(QStringLiteral("KVN-7/") + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(BackupStore::newestLocalBackup("kvn-7", root.path()), QDate(2015, 4, 9));
        QCOMPARE(BackupStore::imageDate("backup-2015-04-08-1.bin"), QDate(2015, 4, 8));
        QCOMPARE(BackupStore::newestLocalBackup("kvn-7", QString()), QDate());
    }
};

// Supplies main() with the application object the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestTreeBasics)
#include "tst_treebasics.moc"
