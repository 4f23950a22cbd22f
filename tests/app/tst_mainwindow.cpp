// The main window: first start, layout settings, the database at start-up and its
// failure, the menu rules, help and about, the display version.
#include "app/appsettings.h"
#include "app/orragui.h"
#include "app/startup.h"
#include "app/version.h"
#include "queues/database.h"
#include "ui_orragui.h"
#include "views/kvntree.h"
#include "views/kvntreeitem.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

namespace {

void whenModal(std::function<void(QWidget *)> step)
{
    QTimer::singleShot(0, [step] {
        QWidget *widget = QApplication::activeModalWidget();
        if (!widget) {
            whenModal(step);
            return;
        }
        step(widget);
    });
}

QString machineSettingsFile()
{
    return QSettings(QSettings::SystemScope, "Korvath", "Korvath KVN Manager").fileName();
}

} // namespace

// Receives what the window asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class TestMainWindow : public QObject
{
    Q_OBJECT
private:
    UrlCatcher m_catcher;

private slots:
    void initTestCase()
    {
        setApplicationNames();
        QDesktopServices::setUrlHandler("file", &m_catcher, "open");
        QDesktopServices::setUrlHandler("http", &m_catcher, "open");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler("file");
        QDesktopServices::unsetUrlHandler("http");
    }

    void init()
    {
        ScopedSettings().clear();
        QFile::remove(machineSettingsFile());
        AppSettings::setMachineWide(false);
        m_catcher.urls.clear();
    }

    void cleanup()
    {
        closeDatabase();
    }

    void firstStart()
    {
        OrraGui window;
        Ui::OrraGui *ui = window.form();
        QCOMPARE(window.windowTitle(), QStringLiteral("Korvath KVN Manager 1.0.28"));
        QCOMPARE(window.pos(), QPoint(200, 200));
        QCOMPARE(window.size(), window.size().expandedTo(QSize(400, 400)));
        QVERIFY(ui->kvnInfo->isHidden());
        QVERIFY(ui->logTree->isHidden());
        QVERIFY(!ui->actionShow_Eventlog->isChecked());
        QVERIFY(ui->buTest->isHidden());
        QCOMPARE(ui->actionRefresh->shortcut(), QKeySequence(Qt::Key_F5));
        QCOMPARE(ui->actionE_xit->shortcut(), QKeySequence("Ctrl+Q"));
        QCOMPARE(window.styleSheet(),
                 QStringLiteral("QMainWindow, QSplitter {background-image: url(:gui/blue.png);}"));
        QCOMPARE(ui->buView->icon().pixmap(16).toImage(),
                 QIcon(":/buttons/left_arrow.png").pixmap(16).toImage());
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                 "/Korvath/Korvath KVN Manager/db";
        QCOMPARE(window.databaseDirectory(), expected);
        QVERIFY(QDir(expected).exists());
        QCOMPARE(ui->logTree->topLevelItemCount(), 1);
        QCOMPARE(ui->logTree->topLevelItem(0)->text(2), QStringLiteral("Korvath KVN Manager started"));
        QVERIFY(!ui->menuKVN->isEnabled());
        QVERIFY(!ui->menuAction->isEnabled());

        // The start-up runs from the event loop: database open, first reload half a second on.
        QTRY_COMPARE(databaseDirectory(), expected);
        QVERIFY(QFile::exists(expected + "/kvndb"));
    }

    void menus()
    {
        OrraGui window;
        Ui::OrraGui *ui = window.form();
        QStringList titles;
        for (QAction *menu : ui->menubar->actions())
            titles << menu->text();
        QCOMPARE(titles, (QStringList{"Program", "List", "KVN", "Action", "Help"}));
        auto texts = [](QMenu *menu) {
            QStringList result;
            for (QAction *action : menu->actions())
                result << (action->isSeparator() ? "-" : action->text());
            return result;
        };
        QCOMPARE(texts(ui->menuFile), (QStringList{"Preferences", "Show eventlog", "&Quit"}));
        QCOMPARE(texts(ui->menuList),
                 (QStringList{"Refresh", "Add KVN ", "Find KVNs", "-", "Adjust columns"}));
        QCOMPARE(texts(ui->menuKVN), (QStringList{"Refresh", "Remove from list",
                                                  "Enter HTTP password", "-", "Homepage"}));
        QCOMPARE(texts(ui->menuAction),
                 (QStringList{"Install software", "Manage backup images",
                              "Install queues and drivers", "Duplicate queues and drivers",
                              "Check for software updates", "-", "Reboot"}));
        QCOMPARE(texts(ui->menuHelp), (QStringList{"Online Help", "Check for updates", "About"}));
        for (const char *name : {"actionAutorefresh", "actionEdit", "actionSettings",
                                 "actionStart_backup_process"})
            QVERIFY(window.findChild<QAction *>(name));
    }

    void menuRules_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("o");
        QTest::addColumn<bool>("menus");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        const QStringList oneOnly{"actionImport_queues_and_drivers", "actionManage_backup",
                                  "actionRefreshKVN", "actionOpen_Homepage"};
        const QStringList always{"actionExport_settings", "actionReboot", "actionSoftware_update",
                                 "actionEnter_HTTP_password"};
        QTest::newRow("one") << 1 << 0 << true << always + oneOnly << QStringList();
        QTest::newRow("two") << 2 << 0 << true << always << oneOnly;
        QTest::newRow("incompatible")
            << 0 << 1 << true << QStringList{"actionEnter_HTTP_password", "actionSoftware_update"}
            << QStringList{"actionRefreshKVN", "actionOpen_Homepage",
                           "actionImport_queues_and_drivers", "actionManage_backup",
                           "actionExport_settings", "actionReboot"};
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
        Ui::OrraGui *ui = window.form();
        // Start from the opposite state, so that every rule must act.
        emit ui->kvnTree->kvnsSelected(2, 0);
        emit ui->kvnTree->kvnsSelected(n, o);
        QCOMPARE(ui->menuKVN->isEnabled(), menus);
        QCOMPARE(ui->menuAction->isEnabled(), menus);
        for (const QString &name : enabled)
            QVERIFY2(window.findChild<QAction *>(name)->isEnabled(), qPrintable(name));
        for (const QString &name : disabled)
            QVERIFY2(!window.findChild<QAction *>(name)->isEnabled(), qPrintable(name));
        QVERIFY(ui->actionRemove_from_view->isEnabled());
        QVERIFY(ui->actionKvnUpdateCheck->isEnabled());
    }

    void layoutRoundTrip()
    {
        {
            OrraGui window;
            Ui::OrraGui *ui = window.form();
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.resize(900, 600);
            window.move(50, 60);
            ui->actionShow_Eventlog->trigger();
            QVERIFY(ui->logTree->isVisible());
            ui->buView->click();
            QVERIFY(ui->kvnInfo->isVisible());
            QVERIFY(ui->kvnTree->shortView());
            ui->splitter->setSizes({300, 500});
            window.quit();
        }
        {
            ScopedSettings settings;
            QCOMPARE(settings.value("MainWindow/infovisible").toBool(), true);
            QCOMPARE(settings.value("MainWindow/logvisible").toBool(), true);
            QVERIFY(settings.contains("MainWindow/splitter"));
            QVERIFY(settings.contains("MainWindow/splitter2"));
            QCOMPARE(settings.value("MainWindow/pos").toPoint(), QPoint(50, 60));
            QVERIFY(settings.value("KVNTree/Magic").toInt() == 3);
        }
        OrraGui window;
        Ui::OrraGui *ui = window.form();
        QVERIFY(!ui->kvnInfo->isHidden());
        QVERIFY(!ui->logTree->isHidden());
        QVERIFY(ui->actionShow_Eventlog->isChecked());
        QVERIFY(ui->kvnTree->shortView());
        QCOMPARE(ui->buView->icon().pixmap(16).toImage(),
                 QIcon(":/buttons/right_arrow.png").pixmap(16).toImage());
        QCOMPARE(window.size(), QSize(900, 600));
    }

    void hiddenPaneKeepsItsSplitterState()
    {
        {
            OrraGui window;
            window.quit();
        }
        // Never shown: no key.
        QVERIFY(!ScopedSettings().contains("MainWindow/splitter"));
        QVERIFY(!ScopedSettings().contains("MainWindow/splitter2"));
        QByteArray hiddenState;
        {
            OrraGui window;
            Ui::OrraGui *ui = window.form();
            window.show();
            ui->buView->click();               // shown
            ui->splitter->setSizes({200, 400});
            ui->buView->click();               // hidden again: its state is kept
            window.quit();
        }
        QVERIFY(!ScopedSettings().value("MainWindow/splitter").toByteArray().isEmpty());
    }

    void machineWideScope()
    {
        {
            QSettings machine(QSettings::SystemScope, "Korvath", "Korvath KVN Manager");
            machine.setValue("Scope", 1);
        }
        OrraGui window;
        QVERIFY(AppSettings::machineWide());
        const QStringList data = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        QCOMPARE(window.databaseDirectory(), data.last() + "/Korvath/Korvath KVN Manager/db");
        window.quit();
        QVERIFY(QSettings(QSettings::SystemScope, "Korvath", "Korvath KVN Manager")
                    .contains("MainWindow/size"));
        AppSettings::setMachineWide(false);
        QFile::remove(machineSettingsFile());
    }

    void databaseFailureEndsTheStart()
    {
        ScopedSettings().setValue("Config/databasedir", "/proc/version/db");
        QString title;
        QString text;
        whenModal([&](QWidget *widget) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        OrraGui window;
        QTRY_VERIFY(!title.isEmpty());
        QCOMPARE(title, QStringLiteral("Database Initialization"));
        QVERIFY(text.startsWith("Failed to initialize database: "));
        QVERIFY(text.size() > QStringLiteral("Failed to initialize database: ").size());
        // quit() ran: the layout was saved.
        QTRY_VERIFY(ScopedSettings().contains("MainWindow/size"));
    }

    void help_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("installer");
        QTest::addColumn<bool>("germanPresent");
        QTest::addColumn<QString>("opened");
        QTest::newRow("default") << "" << 0 << true << "en";
        QTest::newRow("installer German") << "" << 1031 << true << "de";
        QTest::newRow("German missing") << "" << 1031 << false << "en";
        QTest::newRow("language setting") << "de" << 0 << true << "de";
        QTest::newRow("unknown language") << "fr" << 0 << true << "en";
    }

    void help()
    {
        QFETCH(QString, language);
        QFETCH(int, installer);
        QFETCH(bool, germanPresent);
        const QString doc = QCoreApplication::applicationDirPath() + "/doc";
        QDir(doc).removeRecursively();
        QDir().mkpath(doc + "/en");
        QFile(doc + "/en/index.htm").open(QIODevice::WriteOnly);
        if (germanPresent) {
            QDir().mkpath(doc + "/de");
            QFile(doc + "/de/index.htm").open(QIODevice::WriteOnly);
        }
        {
            ScopedSettings settings;
            settings.setValue("language", language);
            settings.setValue("Installer Language", installer);
        }
        OrraGui window;
        window.form()->actionOnline_Help->trigger();
        QCOMPARE(m_catcher.urls.size(), 1);
        QFETCH(QString, opened);
        QCOMPARE(m_catcher.urls.first().toLocalFile(), doc + "/" + opened + "/index.htm");
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Starting Browser"));
        QDir(doc).removeRecursively();
    }

    void about()
    {
        OrraGui window;
        QString title;
        QSize picture;
        whenModal([&](QWidget *widget) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            QVERIFY(box);
            title = box->windowTitle();
            picture = box->iconPixmap().size();
            box->accept();
        });
        window.form()->actionAbout->trigger();
        QCOMPARE(title, QStringLiteral("About Korvath KVN Manager"));
        QCOMPARE(picture, QSize(64, 64));
    }

    void treeActions()
    {
        OrraGui window;
        KVNTree *tree = window.form()->kvnTree;
        // An address of this test's block where nothing listens.
        const QString host = qEnvironmentVariable("KVN_TEST_BLOCK") + ".9";
        QVERIFY(tree->addHost(host, false, QString()));
        tree->row(0)->loaded = true;
        tree->row(0)->setSelected(true);
        for (int code : {1, 2, 3, 6, 10})
            emit tree->menuAction(code);
        QVERIFY(tree->row(0)->loaded);
        QCOMPARE(tree->topLevelItemCount(), 1);
        QVERIFY(m_catcher.urls.isEmpty());

        emit tree->menuAction(7); // Homepage
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl("http://" + host + "/index.html")});
        emit tree->menuAction(12); // Refresh: marked and asked at once
        QVERIFY(!tree->row(0)->loaded);
        QCOMPARE(tree->runningCount(), 1);
        QTRY_VERIFY(tree->row(0)->loaded);
    }

    void findOpensTheDiscoveryDialog()
    {
        OrraGui window;
        QString opened;
        whenModal([&](QWidget *widget) {
            opened = widget->metaObject()->className();
            static_cast<QDialog *>(widget)->reject();
        });
        window.form()->actionSearch_KVNs->trigger();
        QCOMPARE(opened, QStringLiteral("Finder"));
    }

    void foundDevicesJoinTheTree()
    {
        OrraGui window;
        KVNTree *tree = window.form()->kvnTree;
        QStringList hosts{"10.0.0.7", "10.0.0.8", "10.0.0.7"};
        QMetaObject::invokeMethod(&window, "addKVNs", Q_ARG(QStringList &, hosts));
        QCOMPARE(tree->topLevelItemCount(), 2);
    }

    void versions_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1_0.18") << "1_0.18" << "1.0.28";
        QTest::newRow("2_1.5") << "2_1.5" << "2.1.5";
        QTest::newRow("no dot") << "1_0" << "1_0";
        QTest::newRow("three parts") << "1.0.3" << "1.0.3";
        QTest::newRow("1_0.x") << "1_0.x" << "1.0.10";
    }

    void versions()
    {
        QFETCH(QString, stored);
        QTEST(displayVersion(stored), "shown");
    }

    void buildDates()
    {
        QCOMPARE(buildDate(), QDate(2015, 4, 8));
        QCOMPARE(buildDate("Mon, 01 Dec 2025 10:00:00 +0100"), QDate(2025, 12, 1));
        QCOMPARE(buildDate("nonsense"), QDate());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
