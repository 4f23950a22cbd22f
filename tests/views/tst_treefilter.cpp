// The device tree's filter over a kvnsim fleet: the forms of the filter text, hidden rows
// and the selection, a refresh while the filter is on, and the tree written out as shown;
// the same with the rows in group folders, whose counts follow the refresh.

#include "app/startup.h"
#include "base/appsettings.h"
#include "fleet/fleetfilter.h"
#include "simfleet.h"
#include "views/kvntree.h"
#include "views/kvntreefolder.h"
#include "views/kvntreeitem.h"
#include "views/treefilter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

enum Device { NorthStore, SouthStore, Office, Hall, Absent };
const char *const names[] = {"lager-nord", "lager-süd", "büro", "Halle, 3"};

QString address(Device device)
{
    return SimFleet::deviceAddress(device == Absent ? 20 : int(device));
}

} // namespace

class TestTreeFilter : public QObject
{
    Q_OBJECT
private:
    SimFleet m_fleet;

    // A tree of the whole fleet and one address where nothing answers, refreshed once.
    void fill(KVNTree &tree)
    {
        tree.loadSettings();
        FleetPreferences preferences = tree.preferenceValues();
        preferences.autoRefresh = false;
        tree.applyPreferences(preferences);
        for (Device device : {NorthStore, SouthStore, Office, Hall, Absent})
            QVERIFY(tree.addHost(address(device), false, QString()));
        runCycle(tree);
    }

    static void runCycle(KVNTree &tree)
    {
        QSignalSpy completed(&tree, &KVNTree::requestsCompleted);
        tree.reload();
        QVERIFY(completed.wait(60000));
    }

    static QStringList shownHosts(const KVNTree &tree)
    {
        QStringList hosts;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            if (!tree.topLevelItem(i)->isHidden())
                hosts << tree.row(i)->host;
        }
        hosts.sort();
        return hosts;
    }

    // Groups: the stores at the harbour, the office in the administration; the hall and the
    // absent device in no group.
    static void group(KVNTree &tree)
    {
        QVERIFY(tree.createGroup(QStringLiteral("Hafen")));
        QVERIFY(tree.createGroup(QStringLiteral("Verwaltung")));
        tree.moveToGroup({address(NorthStore), address(SouthStore)}, QStringLiteral("Hafen"));
        tree.moveToGroup({address(Office)}, QStringLiteral("Verwaltung"));
    }

    // The rows shown, in folders or not.
    static QStringList shownRows(const KVNTree &tree)
    {
        QStringList hosts;
        for (const KVNTreeItem *row : tree.deviceRows()) {
            if (!row->isHidden() && !(row->parent() && row->parent()->isHidden()))
                hosts << row->host;
        }
        hosts.sort();
        return hosts;
    }

    static QStringList shownFolders(const KVNTree &tree)
    {
        QStringList groups;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            const KVNTreeFolder *folder = KVNTreeFolder::of(tree.topLevelItem(i));
            if (folder && !folder->isHidden())
                groups << folder->group();
        }
        groups.sort();
        return groups;
    }

    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

private slots:
    void initTestCase()
    {
        setApplicationNames();
        ScopedSettings().clear();
        const QStringList versions{"16.1.5", "16.1.7", "16.0.7", "15.1.9"};
        QJsonArray devices;
        for (int i = 0; i < 4; ++i)
            devices.append(QJsonObject{{"hostname", QString::fromUtf8(names[i])},
                                       {"swversion", versions.at(i)}});
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}),
                 qPrintable(m_fleet.errorString()));
    }

    void init() { ScopedSettings().clear(); }

    void queryForms_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("shown");
        const QList<int> all{NorthStore, SouthStore, Office, Hall, Absent};
        QTest::newRow("nothing") << "" << all;
        QTest::newRow("a word") << "LAGER" << QList<int>{NorthStore, SouthStore};
        QTest::newRow("non-ASCII") << "SÜD" << QList<int>{SouthStore};
        QTest::newRow("two words") << "lager nord" << QList<int>{NorthStore};
        QTest::newRow("a column by a word of its title") << "version:16.1"
                                                         << QList<int>{NorthStore, SouthStore};
        QTest::newRow("a column by its title without blanks") << "SWVersion:15"
                                                              << QList<int>{Hall};
        QTest::newRow("quoted, with a comma") << "\"halle, 3\"" << QList<int>{Hall};
        QTest::newRow("the address column") << "ip:" + address(Office) << QList<int>{Office};
        QTest::newRow("no row") << "nowhere" << QList<int>{};
    }

    // Each form of the text shows the rows it names, and the counts follow.
    void queryForms()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, shown);
        KVNTree tree;
        fill(tree);
        QSignalSpy counts(tree.filter(), &TreeFilter::countsChanged);
        tree.filter()->setText(query);
        QStringList expected;
        for (int device : shown)
            expected << address(Device(device));
        QCOMPARE(shownHosts(tree), sorted(expected));
        QCOMPARE(tree.filter()->shownCount(), int(shown.size()));
        if (!counts.isEmpty())
            QCOMPARE(counts.last(), (QList<QVariant>{int(shown.size()), 5}));
    }

    void foldersFollowTheFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<QStringList>("folders"); // by group, "" for the devices of none
        QTest::newRow("nothing") << "" << QList<int>{NorthStore, SouthStore, Office, Hall, Absent}
                                 << QStringList{"", "Hafen", "Verwaltung"};
        QTest::newRow("the group key")
            << "group:hafen" << QList<int>{NorthStore, SouthStore} << QStringList{"Hafen"};
        QTest::newRow("a group's name as a word")
            << "VERWALTUNG" << QList<int>{Office} << QStringList{"Verwaltung"};
        QTest::newRow("the group key names no host")
            << "group:nord" << QList<int>{} << QStringList{};
        QTest::newRow("one row of a group")
            << "nord" << QList<int>{NorthStore} << QStringList{"Hafen"};
        QTest::newRow("a row of no group") << "halle" << QList<int>{Hall} << QStringList{""};
        QTest::newRow("group and column")
            << "group:hafen version:16.1.7" << QList<int>{SouthStore} << QStringList{"Hafen"};
    }

    // A folder is shown while one of its rows is; the counts are of rows, never of folders.
    void foldersFollowTheFilter()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, shown);
        QFETCH(QStringList, folders);
        KVNTree tree;
        fill(tree);
        group(tree);
        QSignalSpy counts(tree.filter(), &TreeFilter::countsChanged);
        tree.filter()->setText(query);
        QStringList expected;
        for (int device : shown)
            expected << address(Device(device));
        QCOMPARE(shownRows(tree), sorted(expected));
        QCOMPARE(shownFolders(tree), folders);
        QCOMPARE(tree.filter()->shownCount(), int(shown.size()));
        QCOMPARE(tree.filter()->totalCount(), 5);
        if (!counts.isEmpty())
            QCOMPARE(counts.last(), (QList<QVariant>{int(shown.size()), 5}));
    }

    // Rows moved while a filter is on are checked in their new folder: one that now matches
    // by its group appears, and its folder with it; actions take the shown rows only.
    void movesDuringAFilter()
    {
        KVNTree tree;
        fill(tree);
        group(tree);
        tree.filter()->setText(QStringLiteral("group:hafen"));
        tree.moveToGroup({address(Hall)}, QStringLiteral("Hafen"));
        QTRY_COMPARE(shownRows(tree),
                     sorted({address(NorthStore), address(SouthStore), address(Hall)}));
        tree.moveToGroup({address(NorthStore), address(SouthStore), address(Hall)}, QString());
        QTRY_COMPARE(shownRows(tree), QStringList());
        QCOMPARE(shownFolders(tree), QStringList());
        QCOMPARE(tree.filter()->shownCount(), 0);
        tree.filter()->setText(QStringLiteral("group:verwaltung"));
        tree.selectAll();
        QCOMPARE(tree.selectedHosts(), QStringList{address(Office)});
    }

    // Each folder counts its rows that answered and those that did not, after every refresh.
    void folderCountsFollowTheRefresh()
    {
        KVNTree tree;
        fill(tree);
        group(tree);
        tree.moveToGroup({address(Absent)}, QStringLiteral("Hafen"));
        QTRY_COMPARE(tree.folder("Hafen")->text(0), QStringLiteral("Hafen (2 / 1)"));
        QCOMPARE(tree.folder("Verwaltung")->text(0), QStringLiteral("Verwaltung (1 / 0)"));
        QCOMPARE(tree.folder(QString())->text(0), QStringLiteral("Ungrouped (1 / 0)"));
        QVERIFY(m_fleet.setFaults(address(NorthStore), {{"connect", "refuse"}}));
        runCycle(tree);
        QTRY_COMPARE(tree.folder("Hafen")->text(0), QStringLiteral("Hafen (1 / 2)"));
        QVERIFY(m_fleet.setFaults(address(NorthStore), {}));
        runCycle(tree);
        QTRY_COMPARE(tree.folder("Hafen")->text(0), QStringLiteral("Hafen (2 / 1)"));
    }

    // Hidden rows never count as selected: not for the actions, not for the selection rule,
    // even when a range selection takes them in.
    void hiddenRowsLeaveTheSelection()
    {
        KVNTree tree;
        fill(tree);
        tree.filter()->setText(QStringLiteral("lager"));
        QSignalSpy selected(&tree, &KVNTree::kvnsSelected);
        tree.selectAll();
        const QStringList stores{address(NorthStore), address(SouthStore)};
        QCOMPARE(sorted(tree.selectedHosts()), sorted(stores));
        QCOMPARE(sorted(tree.selectedDevices().hosts), sorted(stores));
        QVERIFY(!selected.isEmpty());
        QCOMPARE(selected.last().at(0).toInt(), 2);

        // A row that the filter hides leaves the selection at once.
        tree.filter()->setText(QStringLiteral("nord"));
        QCOMPARE(tree.selectedHosts(), QStringList{address(NorthStore)});
        QCOMPARE(selected.last().at(0).toInt(), 1);
    }

    // The refresh asks every device, hidden or not; a row whose answer now matches appears,
    // one that no longer does goes.
    void refreshDuringAFilter()
    {
        KVNTree tree;
        fill(tree);
        tree.filter()->setText(QStringLiteral("version:16.1"));
        QCOMPARE(shownHosts(tree), sorted({address(NorthStore), address(SouthStore)}));
        QVERIFY(m_fleet.setDeviceState(address(Office), {{"swversion", "16.1.9"}}));
        QVERIFY(m_fleet.setDeviceState(address(SouthStore), {{"swversion", "16.2.0"}}));
        m_fleet.clearRequests();
        QSignalSpy counts(tree.filter(), &TreeFilter::countsChanged);
        runCycle(tree);
        // Changed rows are checked once control is back in the event loop.
        QTRY_COMPARE(shownHosts(tree), sorted({address(NorthStore), address(Office)}));
        QCOMPARE(m_fleet.requests(address(Hall)).size(), 1); // hidden, and asked all the same
        QCOMPARE(tree.filter()->shownCount(), 2);
        QVERIFY(m_fleet.setDeviceState(address(Office), {{"swversion", "16.0.7"}}));
        QVERIFY(m_fleet.setDeviceState(address(SouthStore), {{"swversion", "16.1.7"}}));
    }

    // The list written out is the one shown: the rows the filter shows, the columns shown,
    // the texts as they are (a comma, non-ASCII letters).
    void exportWritesWhatIsShown()
    {
        KVNTree tree;
        fill(tree);
        tree.filter()->setText(QStringLiteral("\"halle, 3\""));
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("list.json"));
        QString error;
        QVERIFY2(tree.exportShownRows(path, &error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.at(0).toObject();
        QCOMPARE(row.value("hostname").toString(), QStringLiteral("Halle, 3"));
        QCOMPARE(row.value("ipaddr").toString(), address(Hall));
        QVERIFY(!row.contains("serial")); // a column not shown
        QVERIFY(!row.contains("icon"));
        QVERIFY(!row.contains("group")); // no groups: the list as it has always been written
    }

    // With groups each row written tells its group, in folders shown or not.
    void exportWritesTheGroups()
    {
        KVNTree tree;
        fill(tree);
        group(tree);
        tree.filter()->setText(QStringLiteral("lager"));
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("list.json"));
        QString error;
        QVERIFY2(tree.exportShownRows(path, &error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList written;
        for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
            const QJsonObject row = value.toObject();
            written << row.value("hostname").toString() + '|' + row.value("group").toString();
        }
        QCOMPARE(sorted(written), (QStringList{"lager-nord|Hafen", "lager-süd|Hafen"}));

        tree.filter()->setText(QString());
        QVERIFY2(tree.exportShownRows(path, &error), qPrintable(error));
        QFile all(path);
        QVERIFY(all.open(QIODevice::ReadOnly));
        QStringList groups;
        for (const QJsonValue &value : QJsonDocument::fromJson(all.readAll()).array())
            groups << value.toObject().value("group").toString();
        QCOMPARE(sorted(groups), (QStringList{"", "", "Hafen", "Hafen", "Verwaltung"}));
    }
};

QTEST_MAIN(TestTreeFilter)
#include "tst_treefilter.moc"
