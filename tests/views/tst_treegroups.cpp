// Device groups in the tree, driven as the user drives them: moves by the context menu
// and by drag and drop, renaming and deleting a group from its folder, and two running
// copies that change groups on one settings file.
#include "app/startup.h"
#include "base/appsettings.h"
#include "fleet/devicelist.h"
#include "views/kvntree.h"
#include "views/kvntreefolder.h"
#include "views/kvntreeitem.h"

#include "uianswers.h"

#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QStringList hosts{"10.9.0.1", "10.9.0.2", "10.9.0.3", "10.9.0.4"};

// The stored groups as "host=group" for each listed device (sorted) and the group names,
// read from a copy of the settings file as another process would read it.
struct Stored
{
    QStringList membership;
    QStringList names;
};

Stored stored()
{
    const QString fileName = ScopedSettings().fileName();
    QTemporaryDir snapshotDir;
    const QString snapshot = snapshotDir.filePath(QStringLiteral("snapshot.conf"));
    if (QFile::exists(fileName) && !QFile::copy(fileName, snapshot))
        qWarning("cannot copy %s", qPrintable(fileName));
    QSettings settings(snapshot, QSettings::IniFormat);
    const DeviceList::Groups groups = DeviceList::readGroups(settings);
    Stored result;
    for (const DeviceList::Entry &entry : DeviceList::read(settings))
        result.membership << entry.host + '=' + groups.groupOf.value(entry.host);
    result.membership.sort();
    result.names = groups.names;
    return result;
}

QStringList storedMembership()
{
    return stored().membership;
}

QStringList storedNames()
{
    return stored().names;
}

// Each row as "host=group", sorted.
QStringList shownMembership(const KVNTree &tree)
{
    QStringList membership;
    for (const KVNTreeItem *row : tree.deviceRows())
        membership << row->host + '=' + tree.groupOfRow(row);
    membership.sort();
    return membership;
}

KVNTreeItem *rowOf(const KVNTree &tree, const QString &host)
{
    for (KVNTreeItem *row : tree.deviceRows()) {
        if (row->host == host)
            return row;
    }
    return nullptr;
}

QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

class TestTreeGroups : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<KVNTree> m_tree;

    // A shown tree of the four hosts, each answering (several rows go together only then).
    KVNTree &shownTree()
    {
        m_tree = std::make_unique<KVNTree>();
        m_tree->loadSettings();
        for (const QString &host : hosts) {
            m_tree->addHost(host, false, QString());
            rowOf(*m_tree, host)->ok = true;
        }
        m_tree->resize(800, 600);
        m_tree->show();
        if (!QTest::qWaitForWindowExposed(m_tree.get()))
            qWarning("the tree was not shown");
        return *m_tree;
    }

    static void select(KVNTree &tree, const QStringList &selected)
    {
        tree.clearSelection();
        for (const QString &host : selected)
            rowOf(tree, host)->setSelected(true);
    }

    // Opens the context menu on the item, as a right click there does (or Shift+F10 on it
    // as the current item), and goes down the entries named by `path` with the keyboard (a
    // submenu opens with the right arrow key). *offered receives the entries of the last
    // menu opened, a checked one marked "[x] ".
    static void chooseFromContextMenu(KVNTree &tree, QTreeWidgetItem *item, const QStringList &path,
                                      QStringList *offered = nullptr, bool byKeyboard = false)
    {
        QTimer walker;
        walker.setInterval(10);
        int step = 0;
        QMenu *last = nullptr;
        connect(&walker, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (menu == nullptr || menu == last)
                return;
            last = menu;
            QAction *entry = nullptr;
            QStringList texts;
            for (QAction *action : menu->actions()) {
                texts << (action->isChecked() ? "[x] " : "") + plain(action->text());
                if (plain(action->text()) == path.value(step))
                    entry = action;
            }
            if (offered)
                *offered = texts;
            if (entry == nullptr) {
                menu->close();
                walker.stop();
                return;
            }
            menu->setActiveAction(entry);
            ++step;
            QTest::keyClick(menu, entry->menu() ? Qt::Key_Right : Qt::Key_Return);
            if (!entry->menu())
                walker.stop();
        });
        walker.start();
        if (byKeyboard) {
            tree.setCurrentItem(item);
            QTest::keyClick(&tree, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            emit tree.customContextMenuRequested(tree.visualItemRect(item).center());
        }
        QTRY_VERIFY(!walker.isActive());
        QCOMPARE(step, int(path.size()));
    }

    // Drags the rows of the selected hosts and drops them at `position` of the viewport:
    // whether the tree took the drop.
    static bool dragSelectedTo(KVNTree &tree, const QPoint &position)
    {
        std::unique_ptr<QMimeData> data(
            tree.model()->mimeData(tree.selectionModel()->selectedIndexes()));
        QDragEnterEvent enter(position, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &enter);
        QDragMoveEvent move(position, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &move);
        if (!move.isAccepted())
            return false;
        QDropEvent drop(position, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &drop);
        return drop.isAccepted();
    }

private slots:
    void initTestCase()
    {
        setApplicationNames();
        UiAnswers::install();
    }

    void init()
    {
        QFile::remove(ScopedSettings().fileName());
        UiAnswers::clear();
    }

    void cleanup() { m_tree.reset(); }

    // "New group..." makes the group and moves the selected rows into it; the menu then
    // offers every group, marks the rows' own, and moves back to no group.
    void menuMovesRows()
    {
        KVNTree &tree = shownTree();
        select(tree, {"10.9.0.1", "10.9.0.2"});
        UiAnswers::textAnswers = QStringList{" Hamburg "};
        chooseFromContextMenu(tree, rowOf(tree, "10.9.0.1"), {"Move to group", "New group..."});
        QCOMPARE(UiAnswers::textRequests, QStringList{"New Group: Name of the new group:|"});
        QCOMPARE(tree.groupNames(), QStringList{"Hamburg"});
        QCOMPARE(shownMembership(tree),
                 (QStringList{"10.9.0.1=Hamburg", "10.9.0.2=Hamburg", "10.9.0.3=", "10.9.0.4="}));
        QCOMPARE(tree.topLevelItemCount(), 2); // the group's folder and "Ungrouped"
        QVERIFY(tree.rootIsDecorated());
        QCOMPARE(tree.selectedHosts().size(), 2); // the moved rows stay in hand
        // A folder closed takes its rows out of the selection: actions take rows in sight.
        tree.collapseItem(tree.folder("Hamburg"));
        QCOMPARE(tree.selectedHosts(), QStringList());
        tree.expandItem(tree.folder("Hamburg"));
        QTRY_COMPARE(storedMembership(), shownMembership(tree));

        QVERIFY(tree.createGroup("Bremen"));
        select(tree, {"10.9.0.2"});
        QStringList offered;
        chooseFromContextMenu(tree, rowOf(tree, "10.9.0.2"), {"Move to group", "Bremen"}, &offered);
        QCOMPARE(offered, (QStringList{"[x] Hamburg", "Bremen", "Ungrouped", "", "New group..."}));
        QCOMPARE(tree.groupOfRow(rowOf(tree, "10.9.0.2")), QStringLiteral("Bremen"));

        // Rows of several groups: none is marked.
        select(tree, {"10.9.0.1", "10.9.0.2"});
        chooseFromContextMenu(tree, rowOf(tree, "10.9.0.1"), {"Move to group", "Ungrouped"},
                              &offered);
        QCOMPARE(offered, (QStringList{"Hamburg", "Bremen", "Ungrouped", "", "New group..."}));
        tree.moveToGroup({"10.9.0.2"}, "Bremen");
        QCOMPARE(shownMembership(tree),
                 (QStringList{"10.9.0.1=", "10.9.0.2=Bremen", "10.9.0.3=", "10.9.0.4="}));
        QTRY_COMPARE(storedMembership(), shownMembership(tree));
        QCOMPARE(storedNames(), (QStringList{"Hamburg", "Bremen"})); // an empty group stays

        // A name in use makes no second group; the user is told.
        select(tree, {"10.9.0.3"});
        UiAnswers::textAnswers = QStringList{"Bremen"};
        chooseFromContextMenu(tree, rowOf(tree, "10.9.0.3"), {"Move to group", "New group..."});
        QCOMPARE(UiAnswers::warnings,
                 QStringList{"New Group: There is a group named \"Bremen\" already."});
        QCOMPARE(tree.groupOfRow(rowOf(tree, "10.9.0.3")), QString());
        QCOMPARE(tree.groupNames(), (QStringList{"Hamburg", "Bremen"}));
    }

    void dragAndDropMoves_data()
    {
        QTest::addColumn<QString>("target"); // "folder:NAME", "row:HOST" or "empty"
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("membership");
        QTest::newRow("onto a folder")
            << "folder:Bremen" << true
            << QStringList{"10.9.0.1=Bremen", "10.9.0.2=Bremen", "10.9.0.3=Hamburg", "10.9.0.4="};
        QTest::newRow("onto a row of a group")
            << "row:10.9.0.3" << true
            << QStringList{"10.9.0.1=Hamburg", "10.9.0.2=Hamburg", "10.9.0.3=Hamburg", "10.9.0.4="};
        QTest::newRow("onto the folder of no group")
            << "folder:" << true
            << QStringList{"10.9.0.1=", "10.9.0.2=", "10.9.0.3=Hamburg", "10.9.0.4="};
        QTest::newRow("onto empty space")
            << "empty" << false
            << QStringList{"10.9.0.1=Hamburg", "10.9.0.2=", "10.9.0.3=Hamburg", "10.9.0.4="};
    }

    // Rows dropped onto a folder, or onto a row in it, go into its group; nowhere else is a
    // drop taken, and no row is ever lost.
    void dragAndDropMoves()
    {
        QFETCH(QString, target);
        QFETCH(bool, taken);
        QFETCH(QStringList, membership);
        KVNTree &tree = shownTree();
        QVERIFY(tree.createGroup("Hamburg"));
        QVERIFY(tree.createGroup("Bremen"));
        tree.moveToGroup({"10.9.0.1", "10.9.0.3"}, "Hamburg");
        select(tree, {"10.9.0.1", "10.9.0.2"});
        QPoint position(5, tree.viewport()->height() - 5);
        if (target.startsWith("folder:"))
            position = tree.visualItemRect(tree.folder(target.mid(7))).center();
        else if (target.startsWith("row:"))
            position = tree.visualItemRect(rowOf(tree, target.mid(4))).center();
        QCOMPARE(tree.itemAt(position) == nullptr, target == "empty");
        QCOMPARE(dragSelectedTo(tree, position), taken);
        QCOMPARE(shownMembership(tree), membership);
        QCOMPARE(tree.deviceCount(), 4);
        QTRY_COMPARE(storedMembership(), membership);
    }

    // Deleting a group from its folder, once the user agrees, leaves its devices in no
    // group; with the last group the folders go and the list is as without groups.
    void deleteGroupKeepsItsDevices()
    {
        KVNTree &tree = shownTree();
        QVERIFY(tree.createGroup("Hamburg"));
        QVERIFY(tree.createGroup("Bremen"));
        tree.moveToGroup({"10.9.0.1", "10.9.0.2"}, "Hamburg");
        tree.moveToGroup({"10.9.0.3"}, "Bremen");

        UiAnswers::questionAnswers = {false};
        chooseFromContextMenu(tree, tree.folder("Hamburg"), {"Delete group"});
        QCOMPARE(UiAnswers::questions,
                 QStringList{"Delete Group: Delete the group \"Hamburg\"? Its 2 device(s) stay "
                             "in the list, in no group."});
        QCOMPARE(tree.groupNames(), (QStringList{"Hamburg", "Bremen"}));

        UiAnswers::questionAnswers = {true};
        chooseFromContextMenu(tree, tree.folder("Hamburg"), {"Delete group"});
        QCOMPARE(tree.groupNames(), QStringList{"Bremen"});
        QCOMPARE(tree.folder("Hamburg"), nullptr);
        QCOMPARE(shownMembership(tree),
                 (QStringList{"10.9.0.1=", "10.9.0.2=", "10.9.0.3=Bremen", "10.9.0.4="}));
        QTRY_COMPARE(storedNames(), QStringList{"Bremen"});
        QCOMPARE(storedMembership(), shownMembership(tree));

        // The folder of no group offers no deleting.
        QStringList offered;
        chooseFromContextMenu(tree, tree.folder(QString()), {}, &offered);
        QCOMPARE(offered, QStringList{"New group..."});

        UiAnswers::questionAnswers = {true};
        chooseFromContextMenu(tree, tree.folder("Bremen"), {"Delete group"});
        QCOMPARE(tree.topLevelItemCount(), 4);
        QCOMPARE(tree.folder(QString()), nullptr);
        QVERIFY(!tree.rootIsDecorated());
        QCOMPARE(tree.columnWidth(0), 20);
        QCOMPARE(tree.deviceCount(), 4);
        QTRY_COMPARE(storedNames(), QStringList());
        // Nothing of the groups is left in the file: it is as an older version writes it.
        ScopedSettings settings;
        settings.sync();
        QVERIFY(!settings.allKeys().join(',').contains("devicegroups"));
        QCOMPARE(DeviceList::read(settings).size(), 4);
    }

    // Renaming from the folder's menu keeps the group's devices; a name in use is refused.
    void renameGroup()
    {
        KVNTree &tree = shownTree();
        QVERIFY(tree.createGroup("Hamburg"));
        QVERIFY(tree.createGroup("Bremen"));
        tree.moveToGroup({"10.9.0.1", "10.9.0.2"}, "Hamburg");

        UiAnswers::textAnswers = QStringList{"Hamburg-Altona"};
        QStringList offered;
        chooseFromContextMenu(tree, tree.folder("Hamburg"), {"Rename group..."}, &offered, true);
        QCOMPARE(offered, (QStringList{"New group...", "Rename group...", "Delete group"}));
        QCOMPARE(UiAnswers::textRequests,
                 QStringList{"Rename Group: New name of the group \"Hamburg\":|Hamburg"});
        QCOMPARE(tree.groupNames(), (QStringList{"Hamburg-Altona", "Bremen"}));
        QCOMPARE(tree.folder("Hamburg-Altona")->text(0), QStringLiteral("Hamburg-Altona (2 / 0)"));
        QCOMPARE(shownMembership(tree),
                 (QStringList{"10.9.0.1=Hamburg-Altona", "10.9.0.2=Hamburg-Altona",
                              "10.9.0.3=", "10.9.0.4="}));
        QTRY_COMPARE(storedMembership(), shownMembership(tree));
        QCOMPARE(storedNames(), (QStringList{"Hamburg-Altona", "Bremen"}));

        UiAnswers::textAnswers = QStringList{"Bremen"};
        chooseFromContextMenu(tree, tree.folder("Hamburg-Altona"), {"Rename group..."});
        QCOMPARE(UiAnswers::warnings,
                 QStringList{"Rename Group: There is a group named \"Bremen\" already."});
        QCOMPARE(tree.groupNames(), (QStringList{"Hamburg-Altona", "Bremen"}));
        QVERIFY(!tree.renameGroup(QString(), "Anything")); // the folder of no group
    }

    // Two running copies on one settings file: each writes its own group changes onto the
    // stored groups, so that the other's stay; a restart shows what both did.
    void twoCopiesChangeGroups()
    {
        {
            DeviceList list;
            for (const QString &host : hosts)
                list.noteAdded(host, false);
        }
        KVNTree first;
        first.loadSettings();
        KVNTree second;
        second.loadSettings();
        QVERIFY(first.createGroup("Hamburg"));
        first.moveToGroup({"10.9.0.1"}, "Hamburg");
        QVERIFY(second.createGroup("Bremen"));
        second.moveToGroup({"10.9.0.2", "10.9.0.3"}, "Bremen");
        QTRY_COMPARE(storedMembership(), (QStringList{"10.9.0.1=Hamburg", "10.9.0.2=Bremen",
                                                      "10.9.0.3=Bremen", "10.9.0.4="}));
        // The copies write side by side: either group may have been stored first.
        QStringList names = storedNames();
        names.sort();
        QCOMPARE(names, (QStringList{"Bremen", "Hamburg"}));

        QVERIFY(first.deleteGroup("Hamburg"));
        QVERIFY(second.renameGroup("Bremen", "Bremerhaven"));
        second.moveToGroup({"10.9.0.3"}, QString());
        first.saveSettings();
        second.saveSettings();
        const QStringList expected{"10.9.0.1=", "10.9.0.2=Bremerhaven", "10.9.0.3=", "10.9.0.4="};
        QCOMPARE(storedMembership(), expected);
        QCOMPARE(storedNames(), QStringList{"Bremerhaven"});

        KVNTree restarted;
        restarted.loadSettings();
        QCOMPARE(restarted.groupNames(), QStringList{"Bremerhaven"});
        QCOMPARE(shownMembership(restarted), expected);
        QCOMPARE(restarted.topLevelItemCount(), 2);
    }
};

QTEST_MAIN(TestTreeGroups)
#include "tst_treegroups.moc"
