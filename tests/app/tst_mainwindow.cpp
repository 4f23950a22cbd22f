// The main window: first start, layout settings, the database at start-up and its
// failure, the menu rules and mnemonics, help and about, the display version; and its
// everyday use against simulated devices: double click, the tree's context menu, the
// Delete key, status line messages and the discovery dialog.
#include "actions/backupdialog.h"
#include "actions/kvninstaller.h"
#include "actions/kvnupdater.h"
#include "actions/prrebootdialog.h"
#include "actions/updatedialog.h"
#include "app/orragui.h"
#include "app/startup.h"
#include "base/appsettings.h"
#include "base/uihooks.h"
#include "base/version.h"
#include "discovery/finder.h"
#include "fleet/fleetalerts.h"
#include "mainwindowparts.h"
#include "modalstep.h"
#include "queues/database.h"
#include "queues/packagedialog.h"
#include "queues/qaddialog.h"
#include "simfleet.h"
#include "testimage.h"
#include "records/recordsdatabase.h"
#include "views/devicehistorywidget.h"
#include "views/emptylisthint.h"
#include "views/kvninfowidget.h"
#include "views/kvntree.h"
#include "views/kvntreeitem.h"
#include "views/passworddialog.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Filled from inside the step while the box is open and compared by the test after it has closed.
// Both strings stay null when no box came up, so a comparison with the expected title fails then.
struct SeenBox
{
    QString title;
    QString text;
};

// A step that notes the title and text of a message box and closes it.
std::function<void(QMessageBox *)> noteAndClose(SeenBox *seen)
{
    // The step keeps the bare pointer, so the SeenBox has to outlive the ModalStep that runs it:
    // tests declare it first. Title and text are copied before accept() closes the box.
    return [seen](QMessageBox *box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        box->accept();
    };
}

// Asks QSettings for the path, which differs between platforms. Organisation and application have
// to be the same strings that machineWideScope() writes with, or init() would remove some other
// file and a leftover scope would reach the following tests.
QString machineSettingsFile()
{
    return QSettings(QSettings::SystemScope, "Korvath", "Korvath KVN Manager").fileName();
}

// The URIs a simulated device was asked for.
QStringList askedUris(SimFleet &fleet, const QString &address)
{
    // Order and repeats of the requests are kept. A test can therefore compare the whole list, as
    // the reboot test does to prove that a single request was sent, or just look for one URI in
    // it.
    QStringList uris;
    for (const QJsonValue &request : fleet.requests(address))
        uris << request.toObject().value("uri").toString();
    return uris;
}

// A menu or action text without its mnemonic marker.
QString plain(QString text)
{
    // The text is taken by value because remove() changes it in place. "&Quit" becomes "Quit", and
    // "A&dd" becomes "Add".
    return text.remove(QLatin1Char('&'));
}

// Opens the tree's context menu as a right click does and picks the entry with this
// text from the keyboard; false when the menu did not offer it.
bool chooseFromContextMenu(KVNTree *tree, const QString &text)
{
    // The pick is queued before the signal is emitted, because it has to happen while the menu is
    // open, within the emit: `chosen` is returned straight after it. `chosen` is captured by
    // reference for that reason, the text by value.
    bool chosen = false;
    QTimer::singleShot(0, [&chosen, text] {
        // Without an open menu there is nothing to pick from, and the function returns false,
        // which the callers' QVERIFY reports.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            // Compared without the marker, so that callers write "Reboot" whichever letter is its
            // mnemonic. Making the action the active one first is what lets Return choose it.
            if (plain(action->text()) == text) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                chosen = true;
                return;
            }
        }
        // A menu that lacks the entry is closed here, as nobody else would do it and the test
        // would wait on the open menu. `chosen` is still false then.
        menu->close();
    });
    // The signal is emitted directly, with the centre of the first row in viewport coordinates, so
    // no mouse event is involved. The list needs at least one device, and the callers select the
    // row they mean beforehand.
    emit tree->customContextMenuRequested(tree->visualItemRect(tree->topLevelItem(0)).center());
    return chosen;
}

// The entries of the log pane, oldest first.
QStringList logEntries(const OrraGui &window)
{
    // Reads the text in column 2 of every top-level row. The result is a copy, so a test that
    // waits for an entry calls this again on each try.
    QStringList entries;
    const auto *log = namedChild<QTreeWidget>(&window, "logTree");
    for (int i = 0; i < log->topLevelItemCount(); ++i)
        entries << log->topLevelItem(i)->text(2);
    return entries;
}

// What is wrong with the mnemonics of the buttons a dialog shows: each needs exactly one,
// and no two the same letter. The buttons Enter and Escape stand for (a button box's accept
// and reject buttons with the texts Qt gives them) need none.
QString mnemonicProblems(QWidget *dialog)
{
    // The letters already taken, in lower case, because Alt with a letter does not tell "&Close"
    // from "&close".
    QString letters;
    QStringList problems;
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        // isVisibleTo() asks whether the button shows whenever the dialog does, so buttons hidden
        // in the dialog's present state are left out. Buttons with no text, such as those with an
        // icon alone, have nothing to carry a mnemonic.
        if (!button->isVisibleTo(dialog) || button->text().isEmpty())
            continue;
        const QString text = button->text();
        auto *box = qobject_cast<QDialogButtonBox *>(button->parentWidget());
        // The exemption is for button box buttons without a marker. One that does have a marker
        // goes through the checks below and takes up its letter like any other button.
        if (box && !text.contains(QLatin1Char('&')) &&
            (box->buttonRole(button) == QDialogButtonBox::AcceptRole ||
             box->buttonRole(button) == QDialogButtonBox::RejectRole))
            continue;
        const qsizetype marker = text.indexOf(QLatin1Char('&'));
        // Three ways to fail: no marker at all, a marker at the very end with no letter after it
        // ("Save&"), or more than one ampersand. The continue keeps such a text away from the at()
        // below, which needs a character after the marker.
        if (marker < 0 || marker + 1 >= text.size() || text.count(QLatin1Char('&')) != 1) {
            problems << QStringLiteral("no single mnemonic: ") + text;
            continue;
        }
        // The character after the marker: "&Find KVNs..." gives 'f' and "A&dd KVN..." gives 'd',
        // so these two can stand in one dialog.
        const QChar letter = text.at(marker + 1).toLower();
        if (letters.contains(letter))
            problems << QStringLiteral("repeated mnemonic: ") + text;
        letters += letter;
    }
    // Empty when nothing is wrong. The problems are gathered instead of stopping at the first, so
    // one failed run names them all.
    return problems.join(QStringLiteral("; "));
}

// Press, release, double click, release: what a mouse sends (QTest's own double click
// leaves out the first release, which an item view needs).
void doubleClick(QWidget *widget, const QPoint &pos)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    // The position is in the widget's own coordinates, with the global one worked out from it. For
    // an item view the widget has to be its viewport, which is what receives the mouse events and
    // what visualItemRect() refers to.
    QMouseEvent event(QEvent::MouseButtonDblClick, pos, widget->mapToGlobal(pos), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, unlike a posted event, so the window's reaction has already
    // run before the release is sent.
    QApplication::sendEvent(widget, &event);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

// A shown window that has the keyboard.
bool activate(QWidget *window)
{
    // Focus and shortcuts need an active window, so tests that send keys call this first. The
    // result has to be checked with QVERIFY: in a window that never became active the keys would
    // have no effect, and later checks would fail for a misleading reason.
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

} // namespace

// Receives what the window asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // In the order the URLs were opened. init() empties it, so a test sees its own URLs alone.
    QList<QUrl> urls;
public slots:
    // Has to stay a slot with this name, as QDesktopServices calls it by the string "open". It
    // just records, so no browser starts during the tests.
    void open(const QUrl &url) { urls << url; }
};

// Each private slot is a test, apart from the four that Qt Test calls itself: initTestCase() and
// cleanupTestCase() once, init() and cleanup() around every test and every data row. A slot ending
// in _data supplies the rows of the test it is named after. A typical test writes its settings,
// builds an OrraGui on the stack, sets up a ModalStep before the call that opens a dialog, and
// compares afterwards. The settings, the open database, the URL catcher and the simulated fleet
// are shared between tests, and the fleet is not reset by init().
class TestMainWindow : public QObject
{
    Q_OBJECT
private:
    // A member because QDesktopServices keeps a pointer to it for as long as the handlers are set.
    UrlCatcher m_catcher;
    // Started once for the whole run. What a test sets with setDeviceState() stays in force
    // afterwards, so a test that depends on a device's state sets it itself at its beginning.
    SimFleet m_fleet;

private slots:
    void initTestCase()
    {
        setApplicationNames();
        // The two schemes the window opens: "file" for the help pages and "http" for a device's
        // homepage. A URL with another scheme would go past the catcher to the desktop.
        QDesktopServices::setUrlHandler("file", &m_catcher, "open");
        QDesktopServices::setUrlHandler("http", &m_catcher, "open");
        // One simulated device is enough: tests that need an answer use deviceAddress(0), the
        // others take addresses from block(). A failure here makes Qt Test skip all the tests.
        QVERIFY2(m_fleet.start(1), qPrintable(m_fleet.errorString()));
    }

    void cleanupTestCase()
    {
        // The handlers are taken back before m_catcher is destroyed, since a handler left set
        // would point at a dead object.
        QDesktopServices::unsetUrlHandler("file");
        QDesktopServices::unsetUrlHandler("http");
    }

    void init()
    {
        // With empty settings every window starts as on its first start, unless the test writes
        // something before building it.
        ScopedSettings().clear();
        // Needed although machineWideScope() tidies up itself: a failed QVERIFY or QCOMPARE
        // returns from the test at once, and the lines after it do not run. The same goes for the
        // scope flag below, which lives outside the window.
        QFile::remove(machineSettingsFile());
        AppSettings::setMachineWide(false);
        m_catcher.urls.clear();
    }

    // Runs after failed tests as well. The window, a local of the test, is gone by then, and the
    // next one can open a database in its own directory.
    void cleanup() { closeDatabase(); }

    void firstStart()
    {
        OrraGui window;
        const MainWindowParts ui(window);
        QCOMPARE(window.windowTitle(), QStringLiteral("Korvath KVN Manager 1.0.28"));
        QCOMPARE(window.pos(), QPoint(200, 200));
        // Says that the window is at least 400 by 400: expandedTo() raises what is smaller, so a
        // size of 380 by 600 would be compared with 400 by 600 and fail.
        QCOMPARE(window.size(), window.size().expandedTo(QSize(400, 400)));
        // With the position at (200, 200) this limits the size to 1080 by 600.
        QVERIFY(QRect(0, 0, 1280, 800).contains(QRect(window.pos(), window.size())));
        // The window is not shown in this test, so isVisible() would be false for every child.
        // isHidden() tells whether the child itself was hidden.
        QVERIFY(ui.kvnInfo->isHidden());
        QVERIFY(ui.logTree->isHidden());
        QVERIFY(!ui.actionShow_Eventlog->isChecked());
        QVERIFY(ui.buTest->isHidden());
        QCOMPARE(ui.actionRefresh->shortcut(), QKeySequence(Qt::Key_F5));
        QCOMPARE(ui.actionE_xit->shortcut(), QKeySequence("Ctrl+Q"));
        QCOMPARE(window.styleSheet(),
                 QStringLiteral("QMainWindow, QSplitter {background-image: url(:gui/blue.png);}"));
        // QIcon has no comparison, so both icons are rendered at the same size and compared as
        // images. The left arrow goes with a hidden properties pane; the right arrow, checked in
        // other tests, with a shown one.
        QCOMPARE(ui.buView->icon().pixmap(16).toImage(),
                 QIcon(":/buttons/left_arrow.png").pixmap(16).toImage());
        const QString expected =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            "/Korvath/Korvath KVN Manager/db";
        QCOMPARE(window.databaseDirectory(), expected);
        QVERIFY(QDir(expected).exists());
        // Exactly one entry, as no devices are stored. Warnings from reading a stored list would
        // come before it, see startUpWarningsReachTheLog().
        QCOMPARE(ui.logTree->topLevelItemCount(), 1);
        QCOMPARE(ui.logTree->topLevelItem(0)->text(2),
                 QStringLiteral("Korvath KVN Manager started"));
        // Nothing is selected yet, which is the "none" row of menuRules_data().
        QVERIFY(!ui.menuKVN->isEnabled());
        QVERIFY(!ui.menuAction->isEnabled());

        // The start-up runs from the event loop: database open, first reload half a second on.
        QTRY_COMPARE(databaseDirectory(), expected);
        // Looked for only after databaseDirectory() has named the directory: the directory exists
        // as soon as the window is built, but the file is made when the database is opened, which
        // happens later in the event loop.
        QVERIFY(QFile::exists(expected + "/kvndb"));
    }

    void menus()
    {
        OrraGui window;
        const MainWindowParts ui(window);
        QStringList titles;
        for (QAction *menu : ui.menubar->actions())
            titles << plain(menu->text());
        // An exact comparison of names and order. mnemonics() relies on the same order for its
        // letters.
        QCOMPARE(titles, (QStringList{"Program", "List", "KVN", "Action", "Help"}));
        // The visible texts; the mnemonic markers are checked in mnemonics().
        auto texts = [](QMenu *menu) {
            // A separator is noted as "-", so its place in the menu is compared too and an entry
            // cannot slip into the other group unnoticed.
            QStringList result;
            for (QAction *action : menu->actions())
                result << (action->isSeparator() ? "-" : plain(action->text()));
            return result;
        };
        QCOMPARE(ui.actionE_xit->text(), QStringLiteral("&Quit"));
        QCOMPARE(texts(ui.menuFile), (QStringList{"Preferences", "Show eventlog", "Quit"}));
        // The blank at the end of "Add KVN " is part of the entry's text and counts in the
        // comparison.
        QCOMPARE(texts(ui.menuList),
                 (QStringList{"Refresh", "Add KVN ", "Find KVNs", "-", "Adjust columns"}));
        QCOMPARE(texts(ui.menuKVN), (QStringList{"Refresh", "Remove from list",
                                                 "Enter HTTP password", "-", "Homepage"}));
        QCOMPARE(texts(ui.menuAction),
                 (QStringList{"Install software", "Manage backup images",
                              "Install queues and drivers", "Duplicate queues and drivers",
                              "Check for software updates", "-", "Reboot"}));
        QCOMPARE(texts(ui.menuHelp), (QStringList{"Online Help", "Check for updates", "About"}));
        // These are looked up by object name, which the texts above say nothing about. findChild()
        // returns null, and so fails the check, when the window has no such action.
        for (const char *name :
             {"actionAutorefresh", "actionEdit", "actionSettings", "actionStart_backup_process"})
            QVERIFY(window.findChild<QAction *>(name));
    }

    // Every menu and entry has one mnemonic, unique within its menu, and Alt with the
    // letter opens the menu.
    void mnemonics()
    {
        OrraGui window;
        const MainWindowParts ui(window);
        // Returns the menu's letters in order, or a message at the first entry that breaks the
        // rule. The messages contain blanks, which is how the loop below tells them from a plain
        // row of letters.
        auto letters = [](const QList<QAction *> &actions) {
            QString result;
            for (QAction *action : actions) {
                if (action->isSeparator())
                    continue;
                const QString text = action->text();
                const qsizetype marker = text.indexOf(QLatin1Char('&'));
                // The same three conditions as in mnemonicProblems(): a marker, a character after
                // it, and no second ampersand.
                if (marker < 0 || marker + 1 >= text.size() || text.count(QLatin1Char('&')) != 1)
                    return QStringLiteral("no single mnemonic in ") + text;
                const QChar letter = text.at(marker + 1).toLower();
                if (result.contains(letter))
                    return QStringLiteral("repeated mnemonic in ") + text;
                result += letter;
            }
            return result;
        };
        // One letter for each of Program, List, KVN, Action and Help, in the order of the menu
        // bar; the next line does the same for Preferences, Show eventlog and Quit. For the
        // remaining menus it is enough that the letters are there and differ.
        QCOMPARE(letters(ui.menubar->actions()), QStringLiteral("plkah"));
        QCOMPARE(letters(ui.menuFile->actions()), QStringLiteral("psq"));
        for (QMenu *menu : {ui.menuList, ui.menuKVN, ui.menuAction, ui.menuHelp}) {
            const QString result = letters(menu->actions());
            QVERIFY2(!result.contains(' '), qPrintable(result));
        }

        emit ui.kvnTree->kvnsSelected(1, 0); // the KVN menu is enabled with a selection
        QVERIFY(activate(&window));
        QTest::keyClick(&window, Qt::Key_K, Qt::AltModifier);
        // Waits because the menu may come up only after the key event has been handled.
        QTRY_COMPARE(QApplication::activePopupWidget(), ui.menuKVN);
        // An open popup would stay the application's active one, which chooseFromContextMenu() and
        // later key events go by.
        QApplication::activePopupWidget()->close();
    }

    void menuRules_data()
    {
        // The first two columns go to kvnsSelected() as they are. "menus" is the expected state of
        // both the KVN and the Action menu, and the two lists name actions expected to be enabled
        // and disabled.
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("o");
        QTest::addColumn<bool>("menus");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        // The four that switch between the rows "one" and "two": enabled with (1, 0), disabled
        // with (2, 0), while the actions in `always` stay enabled in both.
        const QStringList oneOnly{"actionImport_queues_and_drivers", "actionManage_backup",
                                  "actionRefreshKVN", "actionOpen_Homepage"};
        const QStringList always{"actionExport_settings", "actionReboot", "actionSoftware_update",
                                 "actionEnter_HTTP_password"};
        QTest::newRow("one") << 1 << 0 << true << always + oneOnly << QStringList();
        QTest::newRow("two") << 2 << 0 << true << always << oneOnly;
        QTest::newRow("incompatible")
            << 0 << 1 << true << QStringList{"actionEnter_HTTP_password", "actionSoftware_update"}
            << QStringList{"actionRefreshKVN",
                           "actionOpen_Homepage",
                           "actionImport_queues_and_drivers",
                           "actionManage_backup",
                           "actionExport_settings",
                           "actionReboot"};
        // Both lists are empty because the menus as a whole are disabled here, and nothing is
        // asked of their single entries.
        QTest::newRow("none") << 0 << 0 << false << QStringList() << QStringList();
    }

    void menuRules()
    {
        QFETCH(int, n);
        QFETCH(int, o);
        QFETCH(bool, menus);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        OrraGui window;
        const MainWindowParts ui(window);
        // Start from the opposite state, so that every rule must act.
        emit ui.kvnTree->kvnsSelected(2, 0);
        // The signal stands in for a real selection, so the rules are tested without any device in
        // the list.
        emit ui.kvnTree->kvnsSelected(n, o);
        QCOMPARE(ui.menuKVN->isEnabled(), menus);
        QCOMPARE(ui.menuAction->isEnabled(), menus);
        // Each name in the table has to be the object name of an existing action, as the pointer
        // is used without a check.
        for (const QString &name : enabled)
            QVERIFY2(window.findChild<QAction *>(name)->isEnabled(), qPrintable(name));
        for (const QString &name : disabled)
            QVERIFY2(!window.findChild<QAction *>(name)->isEnabled(), qPrintable(name));
        // These two do not depend on the selection and stay enabled in every row, "none" included.
        QVERIFY(ui.actionRemove_from_view->isEnabled());
        QVERIFY(ui.actionKvnUpdateCheck->isEnabled());
    }

    void layoutRoundTrip()
    {
        {
            // The inner block ends the first window before the second is built, so the second can
            // get the layout from the settings alone.
            OrraGui window;
            const MainWindowParts ui(window);
            window.show();
            // Size, position and pane sizes are set only once the window is really on the screen,
            // so that the first layout does not overwrite them.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.resize(900, 600);
            window.move(50, 60);
            ui.actionShow_Eventlog->trigger();
            QVERIFY(ui.logTree->isVisible());
            ui.buView->click();
            QVERIFY(ui.kvnInfo->isVisible());
            QVERIFY(ui.kvnTree->shortView());
            // Done after the properties pane was opened, because a splitter gives a hidden pane no
            // room.
            ui.splitter->setSizes({300, 500});
            // quit() is what saves the layout. Without it the settings read below would not be
            // there.
            window.quit();
        }
        {
            ScopedSettings settings;
            QCOMPARE(settings.value("MainWindow/infovisible").toBool(), true);
            QCOMPARE(settings.value("MainWindow/logvisible").toBool(), true);
            // The splitter keys are written only for panes that have been shown, which
            // hiddenPaneKeepsItsSplitterState() checks from the other side.
            QVERIFY(settings.contains("MainWindow/splitter"));
            QVERIFY(settings.contains("MainWindow/splitter2"));
            QCOMPARE(settings.value("MainWindow/pos").toPoint(), QPoint(50, 60));
            QVERIFY(settings.value("KVNTree/Magic").toInt() == 3);
        }
        OrraGui window;
        const MainWindowParts ui(window);
        // The second window is not shown, hence isHidden() instead of isVisible(), as in
        // firstStart(). Everything from here on was restored by the constructor.
        QVERIFY(!ui.kvnInfo->isHidden());
        QVERIFY(!ui.logTree->isHidden());
        QVERIFY(ui.actionShow_Eventlog->isChecked());
        QVERIFY(ui.kvnTree->shortView());
        QCOMPARE(ui.buView->icon().pixmap(16).toImage(),
                 QIcon(":/buttons/right_arrow.png").pixmap(16).toImage());
        QCOMPARE(window.size(), QSize(900, 600));
    }

    void hiddenPaneKeepsItsSplitterState()
    {
        {
            // A first run in which no pane is ever opened, to see that quit() writes no splitter
            // state for it.
            OrraGui window;
            window.quit();
        }
        // Never shown: no key.
        QVERIFY(!ScopedSettings().contains("MainWindow/splitter"));
        QVERIFY(!ScopedSettings().contains("MainWindow/splitter2"));
        QByteArray hiddenState;
        {
            OrraGui window;
            const MainWindowParts ui(window);
            window.show();
            // Shown, resized and hidden again before quit(): the pane is closed when the layout is
            // saved, and its splitter state has to be stored all the same.
            ui.buView->click(); // shown
            ui.splitter->setSizes({200, 400});
            ui.buView->click(); // hidden again: its state is kept
            window.quit();
        }
        QVERIFY(!ScopedSettings().value("MainWindow/splitter").toByteArray().isEmpty());
    }

    void machineWideScope()
    {
        {
            // The block ends the QSettings object, which writes its changes out when destroyed,
            // before the window looks for the scope.
            QSettings machine(QSettings::SystemScope, "Korvath", "Korvath KVN Manager");
            machine.setValue("Scope", 1);
        }
        OrraGui window;
        QVERIFY(AppSettings::machineWide());
        // standardLocations() lists the user's writable directory first and the shared ones after
        // it. The last entry is therefore a different place from the one firstStart() expects.
        const QStringList data =
            QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        QCOMPARE(window.databaseDirectory(), data.last() + "/Korvath/Korvath KVN Manager/db");
        window.quit();
        // The layout has to follow the scope: it is looked for in the machine's own store, not
        // through ScopedSettings.
        QVERIFY(QSettings(QSettings::SystemScope, "Korvath", "Korvath KVN Manager")
                    .contains("MainWindow/size"));
        // The scope flag is static and would outlast the window, so later tests would go on using
        // the machine's settings.
        AppSettings::setMachineWide(false);
        QFile::remove(machineSettingsFile());
    }

    void databaseFailureEndsTheStart()
    {
        // On Linux /proc/version is a file, so no directory can be made below it, whatever rights
        // the test runs with.
        ScopedSettings().setValue("Config/databasedir", "/proc/version/db");
        SeenBox seen;
        // Set up before the window is built, so that it is ready when the start-up reports the
        // failure. QTRY_VERIFY below then runs the event loop in which the box appears.
        ModalStep<QMessageBox> box(noteAndClose(&seen));
        OrraGui window;
        QTRY_VERIFY(box.ran());
        QCOMPARE(seen.title, QStringLiteral("Database Initialization"));
        QVERIFY(seen.text.startsWith("Failed to initialize database: "));
        // Longer than the fixed part, so an actual reason must follow the colon. Its wording is
        // left open.
        QVERIFY(seen.text.size() > QStringLiteral("Failed to initialize database: ").size());
        // quit() ran: the layout was saved.
        QTRY_VERIFY(ScopedSettings().contains("MainWindow/size"));
    }

    void help_data()
    {
        // "language" and "installer" are the two settings that choose the help language, "opened"
        // is the folder expected. The rows together say: a language setting is used if it is
        // known, otherwise the installer's value counts, and English is the answer whenever
        // nothing else fits or the German pages are missing.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("installer");
        QTest::addColumn<bool>("germanPresent");
        QTest::addColumn<QString>("opened");
        QTest::newRow("default") << "" << 0 << true << "en";
        QTest::newRow("installer German") << "" << 1031 << true << "de";
        QTest::newRow("German missing") << "" << 1031 << false << "en";
        QTest::newRow("language setting") << "de" << 0 << true << "de";
        // "fr" has no pages, so the choice falls back to "en" even though German is there.
        QTest::newRow("unknown language") << "fr" << 0 << true << "en";
    }

    void help()
    {
        QFETCH(QString, language);
        QFETCH(int, installer);
        QFETCH(bool, germanPresent);
        // The help pages are looked for beside the program, which here is the test's own
        // directory. The folder is removed first, so that the German page of an earlier row cannot
        // be found in "German missing".
        const QString doc = QCoreApplication::applicationDirPath() + "/doc";
        QDir(doc).removeRecursively();
        QDir().mkpath(doc + "/en");
        // Opening the file for writing creates it empty, and the temporary QFile closes it at the
        // end of the statement. The pages only need to exist, as nothing displays them.
        QFile(doc + "/en/index.htm").open(QIODevice::WriteOnly);
        if (germanPresent) {
            QDir().mkpath(doc + "/de");
            QFile(doc + "/de/index.htm").open(QIODevice::WriteOnly);
        }
        {
            // The settings object is gone before the window is built and reads the two values.
            ScopedSettings settings;
            settings.setValue("language", language);
            settings.setValue("Installer Language", installer);
        }
        OrraGui window;
        triggerAction(window, "actionOnline_Help");
        QCOMPARE(m_catcher.urls.size(), 1);
        QFETCH(QString, opened);
        QCOMPARE(m_catcher.urls.first().toLocalFile(), doc + "/" + opened + "/index.htm");
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Starting Browser"));
        QDir(doc).removeRecursively();
    }

    // Without a browser the user learns which page was meant.
    void helpWithoutABrowser()
    {
        // Without a handler the URL goes on to the platform, which has to fail to open it here for
        // the message box to appear.
        QDesktopServices::unsetUrlHandler("file");
        OrraGui window;
        SeenBox seen;
        {
            ModalStep<QMessageBox> box(noteAndClose(&seen));
            triggerAction(window, "actionOnline_Help");
        }
        // Put back before the comparisons, because a failed one leaves the function at once and
        // the tests after this would run without the catcher.
        QDesktopServices::setUrlHandler("file", &m_catcher, "open");
        QCOMPARE(seen.title, QStringLiteral("Online Help"));
        QCOMPARE(seen.text, QStringLiteral("No web browser started to show the help page %1.")
                                .arg(QCoreApplication::applicationDirPath() + "/doc/en/index.htm"));
    }

    void about()
    {
        OrraGui window;
        QString title;
        QSize picture;
        // Title and picture are copied while the box exists. trigger() returns only after the box
        // has been closed, so the comparisons can follow directly.
        ModalStep<QMessageBox> aboutBox([&](QMessageBox *box) {
            title = box->windowTitle();
            picture = box->iconPixmap().size();
            box->accept();
        });
        triggerAction(window, "actionAbout");
        QCOMPARE(title, QStringLiteral("About Korvath KVN Manager"));
        QCOMPARE(picture, QSize(64, 64));
    }

    // The entries of the tree's context menu reach what they name.
    void contextMenuEntries_data()
    {
        // One column serves both as the text to pick and as the key by which the test decides what
        // to check.
        QTest::addColumn<QString>("entry");
        QTest::newRow("Refresh") << "Refresh";
        QTest::newRow("Remove from list") << "Remove from list";
        QTest::newRow("Homepage") << "Homepage";
        QTest::newRow("Enter HTTP password") << "Enter HTTP password";
    }

    void contextMenuEntries()
    {
        QFETCH(QString, entry);
        OrraGui window;
        auto *tree = namedChild<KVNTree>(&window, "kvnTree");
        const QString host = SimFleet::deviceAddress(0);
        // The third argument is the password the row starts with, as passwordDialogEscape() shows.
        // Here it is empty.
        QVERIFY(tree->addHost(host, false, QString()));
        // After the first reading of the list at start-up.
        QTRY_VERIFY_WITH_TIMEOUT(tree->row(0)->loaded && tree->runningCount() == 0, 10000);
        tree->row(0)->setSelected(true);
        // The requests of the first reading would otherwise satisfy the check for "Refresh"
        // without the entry having done anything.
        m_fleet.clearRequests();
        // The class name of the dialog that opened. It stays empty if none did, which is what
        // three of the four entries require.
        QString dialog;
        {
            // Only the password entry opens a dialog; any other one is answered and named
            // by the comparisons below.
            ModalStep<QDialog> password([&](QDialog *widget) {
                dialog = widget->metaObject()->className();
                auto *field = widget->findChild<QLineEdit *>();
                // Any other dialog is rejected so that the test goes on; its class name then shows
                // up in the comparison. The field is checked here too, before keys are sent to it.
                if (!qobject_cast<PasswordDialog *>(widget) || !field) {
                    widget->reject();
                    return;
                }
                QTest::keyClicks(field, "secret");
                QTest::keyClick(field, Qt::Key_Return);
            });
            // Three of the entries must open no dialog, so for them the step may end without
            // having run.
            if (entry != "Enter HTTP password")
                password.setOptional();
            QVERIFY(chooseFromContextMenu(tree, entry));
        }

        if (entry == "Refresh") {
            QTRY_VERIFY_WITH_TIMEOUT(askedUris(m_fleet, host).contains("/binary/info"), 10000);
        } else if (entry == "Remove from list") {
            QCOMPARE(tree->topLevelItemCount(), 0);
        } else if (entry == "Homepage") {
            QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl("http://" + host + "/index.html")});
        } else {
            QCOMPARE(dialog, QStringLiteral("PasswordDialog"));
            QCOMPARE(tree->row(0)->password, QStringLiteral("secret"));
            // A new password makes the row count as not read yet, since what it shows was obtained
            // with the former one.
            QVERIFY(!tree->row(0)->loaded);
        }
        // Only what was chosen happened.
        if (entry != "Homepage")
            QVERIFY(m_catcher.urls.isEmpty());
        if (entry != "Remove from list")
            QCOMPARE(tree->topLevelItemCount(), 1);
        if (entry != "Enter HTTP password")
            QCOMPARE(dialog, QString());
    }

    // "Reboot" from the context menu: confirmed, sent, closed with "Close"; the device is
    // read again half a minute later.
    void rebootAndTheReloadAfterIt()
    {
        OrraGui window;
        auto *tree = namedChild<KVNTree>(&window, "kvnTree");
        const QString host = SimFleet::deviceAddress(0);
        // Set before the device joins the list, so it is in force when the reboot is sent.
        QVERIFY(m_fleet.setDeviceState(host, {{"rebootSeconds", 0}}));
        QVERIFY(tree->addHost(host, false, QString()));
        QTRY_VERIFY_WITH_TIMEOUT(tree->row(0)->loaded && tree->runningCount() == 0, 10000);
        tree->row(0)->setSelected(true);
        m_fleet.clearRequests();
        // What the dialog lists, as "address name". It is compared with the tree's own row, where
        // column 2 holds the name.
        QStringList listed;
        ModalStep<PrRebootDialog> reboot([&](PrRebootDialog *confirm) {
            const auto *list = confirm->findChild<QTreeWidget *>("twKVNs");
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                listed << list->topLevelItem(i)->text(0) + ' ' + list->topLevelItem(i)->text(1);
            // The pointer is kept because the same button changes its role: it starts as OK and
            // reads "&Close" when the reboot is over.
            QPushButton *ok = confirm->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
            QTest::mouseClick(ok, Qt::LeftButton); // the reboot runs and closes by itself
            QCOMPARE(ok->text(), QStringLiteral("&Close"));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        QVERIFY(chooseFromContextMenu(tree, "Reboot"));
        QCOMPARE(listed, QStringList{host + ' ' + tree->row(0)->text(2)});
        // The whole list is compared: since clearRequests() the device has been asked for the
        // reboot and nothing else, so it is not read again straight away.
        QCOMPARE(askedUris(m_fleet, host), QStringList{"/binary/bin/reboot"});

        auto *reload = window.findChild<QTimer *>("actionReloadTimer");
        QVERIFY(reload && reload->isActive());
        // 30000 ms is the half minute. The interval has to be checked before start(0) below, which
        // replaces it to spare the test the wait.
        QCOMPARE(reload->interval(), 30000);
        // Marked as not read, so that the reload asks the device again.
        QVERIFY(!tree->row(0)->loaded);
        m_fleet.clearRequests();
        reload->start(0);
        QTRY_VERIFY_WITH_TIMEOUT(askedUris(m_fleet, host).contains("/binary/info"), 10000);
    }

    // An action in the window leaves its row in the history beside the database: the
    // History page shows it for the selected device (newest first), "Export…" saves it, and
    // kvnctl reads the same rows.
    void historyPageShowsTheWindowsActions()
    {
        // A directory of its own, so the history starts empty and the counts below are exact. The
        // setting is written before the window is built, as the start-up takes the path from it.
        QTemporaryDir database;
        ScopedSettings().setValue("Config/databasedir", database.path());
        OrraGui window;
        const MainWindowParts ui(window);
        auto *history = namedChild<DeviceHistoryWidget>(&window, "deviceHistory");
        // Searched for within the history page and not in the whole window, which has other trees.
        auto *list = namedChild<QTreeWidget>(history, "historyList");
        // The database is opened from the event loop after the constructor, so it has to be waited
        // for before anything is recorded.
        QTRY_VERIFY(RecordsDatabase::shared() != nullptr);
        QCOMPARE(RecordsDatabase::shared()->directory(), database.path());
        KVNTree *tree = ui.kvnTree;
        const QString host = SimFleet::deviceAddress(0);
        QVERIFY(m_fleet.setDeviceState(host, {{"rebootSeconds", 0}}));
        QVERIFY(tree->addHost(host, false, QString()));
        QTRY_VERIFY_WITH_TIMEOUT(tree->row(0)->loaded && tree->runningCount() == 0, 10000);
        QVERIFY(activate(&window));
        ui.buView->click();
        auto *pane = namedChild<QTabWidget>(&window, "infoPane");
        QCOMPARE(pane->tabText(1), QStringLiteral("History"));
        // A real click on the tab with index 1, the one just checked to be "History".
        QTest::mouseClick(pane->tabBar(), Qt::LeftButton, {}, pane->tabBar()->tabRect(1).center());
        QVERIFY(history->isVisible());
        // A click on the row, so that the page is told of the device in the way a user's selection
        // does it.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(tree->topLevelItem(0)).center());
        QCOMPARE(history->host(), host);
        QCOMPARE(list->topLevelItemCount(), 0);

        // Two rounds, so that there is an order to check. The first also proves that the open page
        // updates itself, as nothing selects the device again.
        for (int round = 0; round < 2; ++round) {
            ModalStep<PrRebootDialog> reboot([](PrRebootDialog *confirm) {
                QPushButton *ok =
                    confirm->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
                // The first click runs the reboot and returns when it is over; the second presses
                // the same button, by then "Close".
                QTest::mouseClick(ok, Qt::LeftButton);
                QTest::mouseClick(ok, Qt::LeftButton);
            });
            QVERIFY(chooseFromContextMenu(tree, "Reboot"));
            // The page is read again once the action has ended.
            QTRY_COMPARE(list->topLevelItemCount(), round + 1);
        }
        const QTreeWidgetItem *newest = list->topLevelItem(0);
        QCOMPARE(newest->text(DeviceHistoryWidget::ActionColumn), QStringLiteral("Reboot"));
        QCOMPARE(newest->text(DeviceHistoryWidget::OutcomeColumn), QStringLiteral("OK"));
        QVERIFY(!newest->text(DeviceHistoryWidget::TimeColumn).isEmpty());
        QVERIFY(!newest->text(DeviceHistoryWidget::UserColumn).isEmpty());
        QVERIFY(!newest->text(DeviceHistoryWidget::DurationColumn).isEmpty());
        // Two quick reboots may carry the same time, so equal times are allowed. The id has to be
        // strictly greater and settles which one is newer.
        QVERIFY(history->entries().at(0).time >= history->entries().at(1).time);
        QVERIFY(history->entries().at(0).id > history->entries().at(1).id);

        const QString exported = database.filePath("exported.csv");
        // Replaces the file dialog, which the test could not operate. The function refers to
        // locals of this test, so it is taken out again right after the click.
        UiHooks::setSaveFileChooser(
            [&](QWidget *, const QString &, const QString &, const QString &) { return exported; });
        QTest::mouseClick(namedChild<QPushButton>(history, "buExport"), Qt::LeftButton);
        UiHooks::setSaveFileChooser(nullptr);
        QFile file(exported);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 4); // the header, two rows, and the end of the last
        QVERIFY(lines.at(0).startsWith("time,device,action,"));
        QVERIFY(lines.at(1).contains("," + host.toUtf8() + ",reboot,"));

        // kvnctl finds the window's database and reads the rows the window wrote.
        QProcess kvnctl;
        // No directory is passed, so the tool has to find the configured one itself. The window is
        // still running and has the database open.
        kvnctl.start(KVN_BINARY_DIR "/tools/kvnctl/kvnctl", {"history", "--json", host});
        QVERIFY(kvnctl.waitForFinished(60000));
        QCOMPARE(kvnctl.exitCode(), 0);
        // One JSON object per line. trimmed() drops the last line end, which would otherwise add
        // an empty third element.
        const QList<QByteArray> rows = kvnctl.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(rows.size(), 2);
        for (const QByteArray &row : rows) {
            const QJsonObject object = QJsonDocument::fromJson(row).object();
            // The tool and the CSV file carry the stored word "reboot", while the page shows
            // "Reboot"; likewise "ok" and "OK".
            QCOMPARE(object["action"].toString(), QStringLiteral("reboot"));
            QCOMPARE(object["outcome"].toString(), QStringLiteral("ok"));
        }
        window.quit();
    }

    // Cancelled before anything was sent: nothing is read again.
    void rebootCancelled()
    {
        OrraGui window;
        auto *tree = namedChild<KVNTree>(&window, "kvnTree");
        QVERIFY(tree->addHost(SimFleet::block() + ".7", false, QString()));
        tree->row(0)->setSelected(true);
        // Set by hand, as this address is not read before the dialog opens. It gives the last
        // check something to lose: a reboot that had been sent would have cleared it, as
        // rebootAndTheReloadAfterIt() shows.
        tree->row(0)->loaded = true;
        ModalStep<PrRebootDialog> reboot(
            [](PrRebootDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
        triggerAction(window, "actionReboot");
        QVERIFY(!window.findChild<QTimer *>("actionReloadTimer")->isActive());
        QVERIFY(tree->row(0)->loaded);
    }

    // What reading the stored device list has to say reaches the log pane.
    void startUpWarningsReachTheLog()
    {
        {
            ScopedSettings settings;
            // Written in the form the tree stores its list: an array of size 1 whose entry 0 has a
            // "host".
            settings.beginWriteArray("KVNTree/server", 1);
            settings.setArrayIndex(0);
            // No part of an IPv4 address can exceed 255, so this is taken as a host name, and one
            // that does not resolve.
            settings.setValue("host", "999.1.1.1");
            settings.endArray();
        }
        OrraGui window;
        // Read without running the event loop: the warning has to be in the log when the
        // constructor returns, ahead of the entry that reports the start.
        const QStringList entries = logEntries(window);
        QVERIFY(entries.contains("Failed to resolve host name \"999.1.1.1\"."));
        QCOMPARE(entries.last(), QStringLiteral("Korvath KVN Manager started"));
    }

    // Escape cancels the password dialog: nothing changes.
    void passwordDialogEscape()
    {
        OrraGui window;
        auto *tree = namedChild<KVNTree>(&window, "kvnTree");
        QVERIFY(tree->addHost(SimFleet::block() + ".7", false, "old"));
        tree->row(0)->setSelected(true);
        ModalStep<PasswordDialog> password([](PasswordDialog *dialog) {
            // Something is typed first, so the test would notice if Escape kept the text.
            QTest::keyClicks(dialog->findChild<QLineEdit *>(), "new");
            QTest::keyClick(dialog->findChild<QLineEdit *>(), Qt::Key_Escape);
        });
        triggerAction(window, "actionEnter_HTTP_password");
        QCOMPARE(tree->row(0)->password, QStringLiteral("old"));
    }

    // With the pane hidden, a double click shows it and loads the device from the device.
    void doubleClickOpensTheProperties()
    {
        OrraGui window;
        const MainWindowParts ui(window);
        KVNTree *tree = ui.kvnTree;
        const QString host = SimFleet::deviceAddress(0);
        QVERIFY(tree->addHost(host, false, QString()));
        QVERIFY(activate(&window));
        QVERIFY(ui.kvnInfo->isHidden());
        // In viewport coordinates, so the viewport and not the tree receives the double click.
        const QRect row = tree->visualItemRect(tree->topLevelItem(0));
        doubleClick(tree->viewport(), row.center());

        // The double click has to bring the window into the same state as the button: pane open,
        // short view in the tree, right arrow on the button.
        QVERIFY(ui.kvnInfo->isVisible());
        QVERIFY(tree->shortView());
        QCOMPARE(ui.buView->icon().pixmap(16).toImage(),
                 QIcon(":/buttons/right_arrow.png").pixmap(16).toImage());
        // The properties pane shows the device: its address is among the rows.
        QTRY_VERIFY_WITH_TIMEOUT(!ui.kvnInfo->findItems(host, Qt::MatchExactly, 1).isEmpty(),
                                 10000);
        // Of the two URIs the tests see for reading a device, this is the one behind the
        // properties; a refresh of the list asks for "/binary/info".
        QVERIFY(askedUris(m_fleet, host).contains("/binary/details"));
    }

    // Delete removes the selected devices while the list has the focus, and only then.
    void deleteKeyRemovesTheSelection()
    {
        OrraGui window;
        const MainWindowParts ui(window);
        KVNTree *tree = ui.kvnTree;
        const QString block = SimFleet::block();
        for (const QString &host : {block + ".7", block + ".8", block + ".9"})
            QVERIFY(tree->addHost(host, false, QString()));
        // The log pane starts hidden, and a hidden widget cannot take the focus that the first
        // half of the test needs.
        ui.actionShow_Eventlog->trigger();
        QVERIFY(activate(&window));
        QCOMPARE(ui.actionRemove_from_view->shortcut(), QKeySequence(QKeySequence::Delete));

        // Row 1 is ".8". It stays selected while Delete goes to the log, so the only difference
        // between the two key presses is where the focus is.
        tree->row(1)->setSelected(true);
        ui.logTree->setFocus();
        QTest::keyClick(ui.logTree, Qt::Key_Delete);
        QCOMPARE(tree->topLevelItemCount(), 3);

        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Delete);
        QStringList left;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            left << tree->row(i)->host;
        // Just the selected ".8" is gone and the other two keep their order.
        QCOMPARE(left, (QStringList{block + ".7", block + ".9"}));
    }

    // A refused add says why in the status line, for a few seconds.
    void refusedAddsShowInTheStatusLine_data()
    {
        // Hosts of this test's block, .20 to .22 listed at the start.
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QString>("message");
        const QString b = SimFleet::block();
        // A single refused host is named; several are counted instead, as in the next row.
        QTest::newRow("one listed") << QStringList{b + ".20"} << b + ".20 is already in the list";
        QTest::newRow("three listed")
            << QStringList{b + ".20", b + ".22", b + ".21"} << "3 devices are already in the list";
        QTest::newRow("listed and new")
            << QStringList{b + ".23", b + ".21"} << b + ".21 is already in the list";
        // ".24" is new, so its first mention is added and makes the second one a duplicate. The
        // test does not list it beforehand.
        QTest::newRow("twice in one go")
            << QStringList{b + ".24", b + ".24"} << b + ".24 is already in the list";
        // Both kinds of refusal share one line: the duplicates first, counted as two, then the
        // host that could not be resolved. The order does not follow the input, where that host
        // stands between them.
        QTest::newRow("listed and not resolvable")
            << QStringList{b + ".20", "999.1.1.1", b + ".21"}
            << "2 devices are already in the list; Failed to resolve host name \"999.1.1.1\".";
        QTest::newRow("all added") << QStringList{b + ".25"} << QString();
    }

    void refusedAddsShowInTheStatusLine()
    {
        QFETCH(QStringList, hosts);
        OrraGui window;
        auto *tree = namedChild<KVNTree>(&window, "kvnTree");
        for (const char *suffix : {".20", ".21", ".22"})
            QVERIFY(tree->addHost(SimFleet::block() + suffix, false, QString()));
        // Called by name through the meta object. The list is passed by reference, which is why
        // Q_ARG has to spell out the type with its "&". In the same thread the call is finished
        // when this returns, so the note can be read at once.
        QMetaObject::invokeMethod(&window, "addKVNs", Q_ARG(QStringList &, hosts));
        auto *note = window.statusBar()->findChild<QLabel *>("lbStatusNote");
        QVERIFY(note);
        // Compares with the "message" column of the current row. It is empty for "all added": a
        // successful add leaves no note.
        QTEST(note->text(), "message");
    }

    // Ctrl+F takes the user to the filter line; what is typed there filters the list and the
    // status line counts the rows shown; the export button writes what is shown. Alerts of
    // the refresh reach the event log and the status line.
    void filterLineExportAndAlerts()
    {
        OrraGui window;
        const MainWindowParts ui(window);
        const QString b = SimFleet::block();
        for (const char *suffix : {".20", ".21", ".22"})
            QVERIFY(ui.kvnTree->addHost(b + suffix, false, QString()));
        auto *filter = namedChild<QLineEdit>(&window, "leFilter");
        auto *count = namedChild<QLabel>(&window, "lbFilterCount");
        QVERIFY(activate(&window));
        // The tree gets the focus first, so that the filter line can only have received it through
        // Ctrl+F.
        ui.kvnTree->setFocus();
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(filter->hasFocus());
        // Of ".20", ".21" and ".22" one contains the text, hence "1 of 3 shown".
        QTest::keyClicks(filter, ".21");
        QCOMPARE(count->text(), QStringLiteral("1 of 3 shown"));
        // Filtered rows stay in the tree and are merely hidden, so topLevelItemCount() is still 3
        // and the visible ones have to be counted.
        int shown = 0;
        for (int i = 0; i < ui.kvnTree->topLevelItemCount(); ++i)
            shown += ui.kvnTree->topLevelItem(i)->isHidden() ? 0 : 1;
        QCOMPARE(shown, 1);

        QTemporaryDir directory;
        const QString target = directory.filePath("devices"); // the suffix comes by itself
        QStringList asked;
        // Records what the dialog would have been asked and answers with the path. It works on
        // locals of this test and is removed right after the click.
        UiHooks::setSaveFileChooser(
            [&](QWidget *, const QString &caption, const QString &, const QString &filter) {
                asked << caption + '|' + filter;
                return target;
            });
        namedChild<QToolButton>(&window, "buExport")->click();
        UiHooks::setSaveFileChooser(nullptr);
        QCOMPARE(asked, QStringList{"Export device list|CSV files (*.csv);;JSON files (*.json)"});
        QFile file(target + ".csv");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 3); // the header, one row, the end
        // The one row written is the one the filter left, identified by its address in the first
        // field.
        QVERIFY2(lines.at(1).startsWith(QByteArray(b.toUtf8() + ".21,")), lines.at(1).constData());

        filter->clear();
        QCOMPARE(count->text(), QString());

        // Emitted by hand in place of a refresh that finds the device down, so the test needs
        // neither a device nor a wait.
        emit ui.kvnTree->alerts()->alert(FleetAlerts::DeviceDown, b + ".21",
                                         QStringLiteral("KVN %1 does not answer any more.").arg(b + ".21"));
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("KVN %1 does not answer any more.").arg(b + ".21"));
        const QTreeWidgetItem *last = ui.logTree->topLevelItem(ui.logTree->topLevelItemCount() - 1);
        QCOMPARE(last->text(2), QStringLiteral("KVN %1 does not answer any more.").arg(b + ".21"));
    }

    // The discovery dialog knows which devices are listed already.
    void discoveryMarksListedDevices()
    {
        OrraGui window;
        const QString listed = SimFleet::block() + ".20";
        QVERIFY(namedChild<KVNTree>(&window, "kvnTree")->addHost(listed, false, QString()));
        QString listedNote;
        QString newNote;
        ModalStep<Finder> discovery([&](Finder *finder) {
            Device device;
            device.ip = listed;
            // Results are handed to the dialog directly, so no search over the network is needed.
            // The first is listed already, the second is new, and they become rows 0 and 1.
            finder->found(device);
            device.ip = SimFleet::block() + ".21";
            finder->found(device);
            auto *results = finder->findChild<QTreeWidget *>("twKVN");
            listedNote = results->topLevelItem(0)->toolTip(0);
            newNote = results->topLevelItem(1)->toolTip(0);
            finder->reject();
        });
        triggerAction(window, "actionSearch_KVNs");
        QCOMPARE(listedNote, listed + " is already in the list");
        QCOMPARE(newNote, QString());
    }

    // The first window shows a typical row of the default columns whole.
    void defaultSizeFitsTheColumns()
    {
        OrraGui window;
        auto *tree = namedChild<KVNTree>(&window, "kvnTree");
        QVERIFY(tree->addHost(SimFleet::block() + ".30", false, QString()));
        // Keyed by the column's title, so the test does not depend on the order of the columns. A
        // column whose title is missing here keeps its text.
        const QMap<QString, QString> typical{{"IP Address", "192.168.100.200"},
                                             {"Host Name", "kvn-sales-2nd-floor"},
                                             {"SW Version", "16.4.12"},
                                             {"Status", "Backup running"},
                                             {"HW Address", "00:1A:2B:3C:4D:5E"},
                                             {"Time", "23:59:59"},
                                             {"Date", "2025-12-31"}};
        for (int column = 0; column < tree->columnCount(); ++column) {
            const QString title = tree->headerItem()->text(column);
            if (typical.contains(title))
                tree->row(0)->setText(column, typical.value(title));
        }
        QVERIFY(activate(&window));
        // After the window is shown, because only then does the viewport have the width that the
        // columns are compared with.
        tree->adjust();
        // The sum of the visible columns. If it is not above the viewport's width, the list needs
        // no horizontal scrolling.
        int needed = 0;
        for (int column = 0; column < tree->columnCount(); ++column) {
            if (!tree->isColumnHidden(column))
                needed += tree->columnWidth(column);
        }
        QVERIFY2(needed <= tree->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(needed).arg(tree->viewport()->width())));
        QVERIFY(QRect(0, 0, 1280, 800).contains(QRect(window.pos(), window.size())));
    }

    void findOpensTheDiscoveryDialog()
    {
        OrraGui window;
        QString opened;
        {
            ModalStep<QDialog> step([&](QDialog *dialog) {
                opened = dialog->metaObject()->className();
                dialog->reject();
            });
            triggerAction(window, "actionSearch_KVNs");
        }
        QCOMPARE(opened, QStringLiteral("Finder"));
    }

    void foundDevicesJoinTheTree()
    {
        OrraGui window;
        auto *tree = namedChild<KVNTree>(&window, "kvnTree");
        // Addresses of this test's block: the refresh that follows asks them.
        const QString block = SimFleet::block();
        // ".7" appears twice, so three hosts make two rows. A named variable is needed because the
        // slot takes the list by reference.
        QStringList hosts{block + ".7", block + ".8", block + ".7"};
        QMetaObject::invokeMethod(&window, "addKVNs", Q_ARG(QStringList &, hosts));
        QCOMPARE(tree->topLevelItemCount(), 2);
    }

    void finalCheckThroughTheWindow_data()
    {
        QTest::addColumn<bool>("takesIt");
        QTest::newRow("the device comes back with the version") << true;
        QTest::newRow("the device keeps its version") << false;
    }

    // "Install software" through the window's own action: the installation dialog, the
    // upload, "Close"; the result in the status line; then the reading of the device that
    // follows decides, and the row and the log pane show what the version check found.
    void finalCheckThroughTheWindow()
    {
        QFETCH(bool, takesIt);
        const QString host = SimFleet::deviceAddress(0);
        // Set for each data row: the first row leaves the device with 16.4.3, and the second has
        // to start from the old version again.
        QVERIFY(m_fleet.setDeviceState(host, {{"swversion", "16.1.5"}}));
        QTemporaryDir images;
        const QString image = images.filePath("kvnsw-16.4.3.bin");
        // The image states the same version, 16.4.3, as its file name, and that is what the device
        // should report after the upload.
        writeImage(image, "sw", 16, 4, 3, 5000);
        UiHooks::setOpenFileChooser([image](QWidget *, const QString &, const QString &,
                                            const QString &) { return image; });
        ScopedSettings().setValue("Install/checkTime", 3);

        OrraGui window;
        auto *tree = namedChild<KVNTree>(&window, "kvnTree");
        QVERIFY(tree->addHost(host, false, QString()));
        // Waits for `ok` and not just `loaded`, because a device that failed to answer counts as
        // loaded too, see rebootListsNoErrorText().
        QTRY_VERIFY_WITH_TIMEOUT(tree->row(0)->ok && tree->runningCount() == 0, 15000);
        tree->row(0)->setSelected(true);
        bool installed = false;
        ModalStep<KVNInstaller> install([&](KVNInstaller *installer) {
            // "buChoose" asks for a file, and the hook set above answers with the image.
            QTest::mouseClick(installer->findChild<QPushButton *>("buChoose"), Qt::LeftButton);
            QPushButton *ok =
                installer->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
            QTest::mouseClick(ok, Qt::LeftButton); // the upload runs and closes by itself
            // Read while the dialog still exists. The result is kept in a local and checked after
            // trigger() has returned.
            installed = installer->installedHosts() == QStringList{host};
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        triggerAction(window, "actionSoftware_update");
        UiHooks::setOpenFileChooser(nullptr);
        QVERIFY(installed);
        QCOMPARE(window.findChild<QLabel *>("lbStatusNote")->text(),
                 QStringLiteral("Install software: The software image has been transmitted to "
                                "all selected devices."));
        QCOMPARE(m_fleet.device(host).value("swversion").toString(), QString("16.4.3"));
        // The upload itself succeeded in both cases. Putting the old version back before the
        // device is read again is what makes the check fail in the second.
        if (!takesIt) // as if the device had gone back to its former software
            QVERIFY(m_fleet.setDeviceState(host, {{"swversion", "16.1.5"}}));

        // The devices are read again half a minute later; here at once.
        auto *reload = window.findChild<QTimer *>("actionReloadTimer");
        QVERIFY(reload && reload->isActive());
        // start(0) replaces the half minute, and the reading it starts compares the reported
        // version with the installed one.
        reload->start(0);
        if (takesIt) {
            QTRY_VERIFY_WITH_TIMEOUT(
                logEntries(window).contains(host + " runs version 16.4.3 now."), 15000);
            // A success goes to the log alone. The row has a tool tip only when the device still
            // reports another version.
            QCOMPARE(tree->row(0)->toolTip(0), QString());
        } else {
            const QString stale = host + " still reports 16.1.5 after installing 16.4.3";
            QTRY_COMPARE_WITH_TIMEOUT(tree->row(0)->toolTip(0), stale, 30000);
            QVERIFY(logEntries(window).contains(stale));
        }
        ScopedSettings().remove("Install");
    }

    // Shift+F10 opens the device list's context menu, as the menu key does.
    void shiftF10OpensTheContextMenu()
    {
        OrraGui window;
        auto *tree = namedChild<KVNTree>(&window, "kvnTree");
        QVERIFY(tree->addHost(SimFleet::deviceAddress(0), false, QString()));
        QTRY_VERIFY_WITH_TIMEOUT(tree->row(0)->ok && tree->runningCount() == 0, 15000);
        QVERIFY(activate(&window));
        tree->setFocus();
        // Gives the keyboard a row to act on, as the key event carries no position.
        tree->setCurrentItem(tree->topLevelItem(0));
        QStringList entries;
        QTimer reader; // a member of this function: it dies with it, whatever happened
        reader.setSingleShot(true);
        // Runs while the menu is open, collects its entries and closes it so that the test can go
        // on.
        connect(&reader, &QTimer::timeout, [&entries] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                entries << plain(action->text());
            menu->close();
        });
        reader.start(0);
        // The timer is started before the key is sent, because the key may not return until the
        // menu has closed.
        QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(!reader.isActive());
        QVERIFY2(entries.contains("Reboot") && entries.contains("Manage backup images"),
                 qPrintable(entries.join(", ")));
    }

    // An empty list says how to fill it, with both ways at hand; a device added by address
    // takes its place.
    void emptyListShowsHowToFillIt()
    {
        OrraGui window;
        auto *tree = namedChild<KVNTree>(&window, "kvnTree");
        QVERIFY(activate(&window));
        auto *hint = namedChild<EmptyListHint>(tree, "emptyListHint");
        QVERIFY(hint->isVisible());
        // The hint has to lie wholly within the list's area. Its geometry can be compared directly
        // with the viewport's rectangle.
        QVERIFY(tree->viewport()->rect().contains(hint->geometry()));
        QVERIFY(hint->findChild<QLabel *>("lbEmptyHint")->text().contains("empty"));
        auto *find = hint->findChild<QPushButton *>("buFindKVNs");
        auto *add = hint->findChild<QPushButton *>("buAddKVN");
        QCOMPARE(find->text(), QStringLiteral("&Find KVNs..."));
        QCOMPARE(add->text(), QStringLiteral("A&dd KVN..."));

        QString opened;
        {
            ModalStep<QDialog> step([&opened](QDialog *dialog) {
                opened = dialog->metaObject()->className();
                dialog->reject();
            });
            QTest::mouseClick(find, Qt::LeftButton);
        }
        QCOMPARE(opened, QStringLiteral("Finder"));

        const QString host = SimFleet::deviceAddress(0);
        {
            ModalStep<QDialog> step([&opened, host](QDialog *dialog) {
                opened = dialog->metaObject()->className();
                // value(0) yields null when the dialog has no line edit, where at(0) would stop
                // the program. The first one is the address field, as the result below confirms.
                QLineEdit *hostField = dialog->findChildren<QLineEdit *>().value(0);
                QVERIFY(hostField);
                QTest::keyClicks(hostField, host);
                QTest::keyClick(hostField, Qt::Key_Return);
            });
            QTest::mouseClick(add, Qt::LeftButton);
        }
        QCOMPARE(opened, QStringLiteral("PasswordDialog"));
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->row(0)->host, host);
        // The hint goes when the first device is listed and, as the last line checks, comes back
        // when the last one is removed.
        QVERIFY(!hint->isVisible());

        tree->row(0)->setSelected(true);
        tree->removeSelected();
        QVERIFY(hint->isVisible());
    }

    // Every button of the action dialogs has its own mnemonic.
    void actionDialogMnemonics()
    {
        const QStringList hosts{SimFleet::deviceAddress(0)};
        // One row of cells per host, in the order of `hosts`; all the dialogs that take devices
        // are given the same data.
        const QList<QStringList> table{{hosts.first(), "kvn-1", "16.1.5", "16.0.1"}};
        KVNInstaller installer;
        installer.setDevices(hosts, table);
        KVNUpdater updater;
        updater.setNotCompatible(hosts);
        updater.setDevices(hosts, table);
        PrRebootDialog reboot;
        reboot.setDevices(hosts, table);
        BackupDialog backups(nullptr, QDir::tempPath());
        QaDDialog queues;
        queues.setDevices(hosts, table);
        // The package dialog is checked in both its modes, each as a dialog of its own.
        PackageDialog duplicate(nullptr, Qt::WindowFlags(), PackageDialog::Duplicate);
        PackageDialog pick(nullptr, Qt::WindowFlags(), PackageDialog::Install);
        UpdateDialog upload;
        // The element type is spelled out because pointers to different classes have no common
        // type the compiler could deduce.
        for (QDialog *dialog : std::initializer_list<QDialog *>{
                 &installer, &updater, &reboot, &backups, &queues, &duplicate, &pick, &upload}) {
            // show() does not block as exec() would, so the buttons can be examined right here
            // without a ModalStep.
            dialog->show();
            const QString problems = mnemonicProblems(dialog);
            QVERIFY2(problems.isEmpty(),
                     qPrintable(QString::fromLatin1(dialog->metaObject()->className()) + ": " +
                                problems));
            dialog->hide();
        }
    }

    // A row that failed shows its error in place of the host name; the reboot dialog lists
    // the device without it.
    void rebootListsNoErrorText()
    {
        OrraGui window;
        auto *tree = namedChild<KVNTree>(&window, "kvnTree");
        const QString host = SimFleet::block() + ".7"; // nothing listens there
        QVERIFY(tree->addHost(host, false, QString()));
        // `loaded` becomes true after a failed attempt as well; it says that the reading is over,
        // not that it succeeded.
        QTRY_VERIFY_WITH_TIMEOUT(tree->row(0)->loaded && tree->runningCount() == 0, 15000);
        QVERIFY(!tree->row(0)->text(2).isEmpty()); // the error text
        tree->row(0)->setSelected(true);
        QStringList listed;
        ModalStep<PrRebootDialog> reboot([&listed](PrRebootDialog *dialog) {
            const auto *list = dialog->findChild<QTreeWidget *>("twKVNs");
            // The address and the name. The second has to be empty, not the error text that the
            // tree shows in that place.
            for (int column = 0; column < 2; ++column)
                listed << list->topLevelItem(0)->text(column);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        triggerAction(window, "actionReboot");
        QCOMPARE(listed, (QStringList{host, QString()}));
    }

    void versions_data()
    {
        // The stored form has an underscore and one dot. From the expected values, a "1_0."
        // version gets 10 added to its last number: 18 becomes 28, and "x", which is no number and
        // counts as 0, becomes 10. "2_1.5" shows that other versions just have the underscore
        // replaced. A text without a dot, or with three parts already, is shown unchanged.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1_0.18") << "1_0.18"
                                << "1.0.28";
        QTest::newRow("2_1.5") << "2_1.5"
                               << "2.1.5";
        QTest::newRow("no dot") << "1_0"
                                << "1_0";
        QTest::newRow("three parts") << "1.0.3"
                                     << "1.0.3";
        QTest::newRow("1_0.x") << "1_0.x"
                               << "1.0.10";
    }

    void versions()
    {
        QFETCH(QString, stored);
        QTEST(displayVersion(stored), "shown");
    }

    void buildDates()
    {
        QCOMPARE(buildDate(), QDate(2015, 4, 8));
        // The date is taken from a mail-style time stamp, and time and zone play no part in the
        // result. A text that cannot be read gives a null QDate, so callers can test it with
        // isNull().
        QCOMPARE(buildDate("Mon, 01 Dec 2025 10:00:00 +0100"), QDate(2025, 12, 1));
        QCOMPARE(buildDate("nonsense"), QDate());
    }
};

// Creates the QApplication that the widgets need and runs the slots. The include below brings in
// the meta-object code for the two Q_OBJECT classes, which has to be compiled with this source as
// they are defined here and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
