// The preferences dialog driven through the device tree: its form, every setting through
// the settings file and back, intervals that are none of the choices, the columns, moving
// the database, input the dialog refuses, and the proxy taking effect through a real
// forwarding proxy in front of the simulated device.
#include "app/startup.h"
#include "base/appsettings.h"
#include "base/uihooks.h"
#include "device/kvnrequest.h"
#include "fleet/fleetalerts.h"
#include "forwardingproxy.h"
#include "namedchild.h"
#include "queues/database.h"
#include "simfleet.h"
#include "uianswers.h"
#include "views/kvnpreferencesdlg.h"
#include "views/kvntree.h"
#include "views/kvntreeitem.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace {

// initTestCase lets the forwarding proxy listen on this port and proxyTakesEffect types it into
// the dialog, so the two ends have to share the value.
constexpr quint16 proxyPort = 3128;
// Appends a last octet to the block's prefix, which gives the proxy an address in the simulated
// fleet's own range. The result must parse as an IP address, because initTestCase hands it to
// QHostAddress.
QString proxyAddress()
{
    return SimFleet::block() + ".250";
}

// Runs the tree's preferences; step fills the dialog and ends it.
void runPreferences(KVNTree &tree, std::function<void(KVNPreferencesDlg *)> step)
{
    // Set from inside the dialog's event loop and read after preferences() has returned. It tells
    // a step that ran from a dialog that never came up, which would otherwise pass without a
    // single check.
    bool ran = false;
    // Has to be queued before preferences() is called: that call blocks in the modal dialog's own
    // event loop, and it is this loop that delivers the timer. The lambda works on the caller's
    // locals by reference while the call is still on the stack.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<KVNPreferencesDlg *>(QApplication::activeModalWidget());
        if (!dialog) {
            qWarning("no preferences dialog");
            return;
        }
        ran = true;
        step(dialog);
        // A failed QCOMPARE inside step returns from step alone and leaves the dialog open.
        // Without the reject here preferences() would go on waiting and the test would hang
        // instead of failing. Steps that only look at the form also rely on this to close it.
        if (dialog->isVisible())
            dialog->reject();
    });
    tree.preferences();
    // QVERIFY returns from the function it stands in, so a failure here marks the test as failed
    // but the test function still carries on after its call to runPreferences.
    QVERIFY(ran);
}

// The dialog's widgets, found by the names its form gives them.
struct PreferencesForm
{
    // Looks every widget up when it is built, so a form can be made on the spot from a dialog
    // pointer, as clickOk and columnRow do. The dialog keeps ownership of the widgets; a form must
    // not be used once its dialog is gone.
    explicit PreferencesForm(KVNPreferencesDlg *dialog)
        : tabWidget(namedChild<QTabWidget>(dialog, "tabWidget")),
          tab_2(namedChild<QWidget>(dialog, "tab_2")), proxy(namedChild<QWidget>(dialog, "proxy")),
          gbAutoRefresh(namedChild<QGroupBox>(dialog, "gbAutoRefresh")),
          cbIval(namedChild<QComboBox>(dialog, "cbIval")),
          tvColumns(namedChild<QTreeWidget>(dialog, "tvColumns")),
          label_3(namedChild<QLabel>(dialog, "label_3")),
          cbAutoLoad(namedChild<QGroupBox>(dialog, "cbAutoLoad")),
          leDownloadDir(namedChild<QLineEdit>(dialog, "leDownloadDir")),
          label_4(namedChild<QLabel>(dialog, "label_4")),
          leDatabaseDir(namedChild<QLineEdit>(dialog, "leDatabaseDir")),
          cbHttp(namedChild<QCheckBox>(dialog, "cbHttp")),
          leHttp(namedChild<QLineEdit>(dialog, "leHttp")),
          leHttpPort(namedChild<QLineEdit>(dialog, "leHttpPort")),
          cbNoProxy(namedChild<QCheckBox>(dialog, "cbNoProxy")),
          teNoProxy(namedChild<QTextEdit>(dialog, "teNoProxy")),
          cbUpdateCheck(namedChild<QCheckBox>(dialog, "cbUpdateCheck")),
          cbAlertDown(namedChild<QCheckBox>(dialog, "cbAlertDown")),
          cbAlertBack(namedChild<QCheckBox>(dialog, "cbAlertBack")),
          cbAlertVersion(namedChild<QCheckBox>(dialog, "cbAlertVersion")),
          buttonBox(namedChild<QDialogButtonBox>(dialog, "buttonBox"))
    {
    }

    QTabWidget *tabWidget;
    // This page and the next one are compared with the tab widget's current page in refusedInput,
    // to tell which page a refused input brought to the front.
    QWidget *tab_2; // backups
    QWidget *proxy;
    QGroupBox *gbAutoRefresh;
    QComboBox *cbIval;
    QTreeWidget *tvColumns;
    QLabel *label_3;
    // A group box with a check mark of its own; the mark is the setting that ends up under
    // KVNTree/autoload.
    QGroupBox *cbAutoLoad;
    QLineEdit *leDownloadDir;
    QLabel *label_4;
    QLineEdit *leDatabaseDir;
    QCheckBox *cbHttp;
    QLineEdit *leHttp;
    QLineEdit *leHttpPort;
    QCheckBox *cbNoProxy;
    // One address to a line. Blank lines are entries too: "a", an empty line and "b" become the
    // three strings "a", "" and "b", and come back as the same text.
    QTextEdit *teNoProxy;
    QCheckBox *cbUpdateCheck;
    QCheckBox *cbAlertDown;
    QCheckBox *cbAlertBack;
    QCheckBox *cbAlertVersion;
    QDialogButtonBox *buttonBox;
};

// Clicks the real button, so the dialog's own checks run before it accepts. Refused input leaves
// the dialog visible, and callers test isVisible() afterwards to tell the two outcomes apart.
void clickOk(KVNPreferencesDlg *dialog)
{
    QTest::mouseClick(PreferencesForm(dialog).buttonBox->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
}

// Finds the row by its exact title, because row positions are not the tree's column numbers: the
// list has one row fewer than the tree has columns. Gives null when no title matches, so a caller
// that dereferences the result directly depends on the title being there.
QTreeWidgetItem *columnRow(KVNPreferencesDlg *dialog, const QString &title)
{
    const QList<QTreeWidgetItem *> rows =
        PreferencesForm(dialog).tvColumns->findItems(title, Qt::MatchExactly);
    return rows.isEmpty() ? nullptr : rows.first();
}

// Opens the settings anew for each read, so the answer is what was written and not what a tree
// holds in memory. A missing key converts to false, 0 or an empty string; tests for absence
// therefore ask contains() instead.
QVariant stored(const QString &key)
{
    return ScopedSettings().value(key);
}

// The array is indexed by the tree's column number, the same number isColumnHidden() takes:
// unchecking "Status" hides column 4 and makes entry 4 false here. An entry that was never written
// reads as false as well, so a false result alone does not prove that something was stored.
bool columnStoredVisible(int number)
{
    ScopedSettings settings;
    settings.beginReadArray("KVNTree/columns");
    settings.setArrayIndex(number);
    return settings.value("visible").toBool();
}

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT
private:
    // One simulated device serves all the tests. The requests it recorded are cleared in init(),
    // so counts start from zero for each test and each data row.
    SimFleet m_fleet;
    ForwardingProxy m_proxy;
    QTemporaryDir m_scratch;

    // A tree with its settings read, refreshed only by hand.
    void prepare(KVNTree &tree)
    {
        // The settings are loaded first because the next line passes the loaded interval back
        // unchanged. With any fixed number there, the stored 45 seconds of
        // intervalOutsideTheChoices would be lost before the dialog opened.
        tree.loadSettings();
        tree.setAutoRefresh(false, tree.preferenceValues().refreshInterval);
    }

    // Gives an empty directory even when an earlier test or data row filled one of the same name,
    // so no test finds files left by another.
    QString directory(const QString &name)
    {
        const QString path = m_scratch.filePath(name);
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }

private slots:
    void initTestCase()
    {
        setApplicationNames();
        QVERIFY(m_scratch.isValid());
        // Questions, warnings and directory choices are from now on answered and recorded by
        // UiAnswers. A real message box would wait for a user and block the run.
        UiAnswers::install();
        // The host name given here is what proxyTakesEffect later expects in column 2 of the tree,
        // as evidence that the reply came from this device.
        QVERIFY2(m_fleet.start(
                     QJsonObject{{"devices", QJsonArray{QJsonObject{{"hostname", "kvn-proxied"},
                                                                    {"swversion", "16.1.5"}}}}}),
                 qPrintable(m_fleet.errorString()));
        QVERIFY2(m_proxy.listen(QHostAddress(proxyAddress()), proxyPort),
                 qPrintable(m_proxy.errorString()));
    }

    void init()
    {
        // Runs before each test function and each data row. Several tests depend on the defaults
        // that empty settings give, such as the "1 Minute" interval, and on keys being absent
        // until OK writes them.
        ScopedSettings().clear();
        UiAnswers::clear();
        m_proxy.clear();
        m_fleet.clearRequests();
        // The proxy is set through a static function, so it outlives the tree that set it. Without
        // the reset, a test that follows one with a proxy would send its requests there too.
        KVNRequest::setProxy(QString(), 0, QStringList(), false);
    }

    // Also runs after a failed test, so a database that moveTheDatabase opened is never still in
    // use when the next data row empties its directory.
    void cleanup() { closeDatabase(); }

    // The form as the tree fills it, opening on its first page; Cancel changes nothing.
    void formAndCancel()
    {
        KVNTree tree;
        // Loads the settings without going through prepare(), which switches automatic refresh
        // off; the default checked state of gbAutoRefresh is among the things tested below.
        tree.loadSettings();
        runPreferences(tree, [](KVNPreferencesDlg *dialog) {
            const PreferencesForm form(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Preferences"));
            QCOMPARE(form.tabWidget->currentIndex(), 0);
            // A directory field shows a path of a usual length whole.
            const QString path =
                QDir::toNativeSeparators("/home/administrator/.local/share/Korvath/Korvath KVN "
                                         "Manager/backups");
            for (QLineEdit *field : {form.leDownloadDir, form.leDatabaseDir}) {
                const QMargins margins = field->textMargins() + field->contentsMargins();
                // The width of the text alone is not enough: the field's text and contents margins
                // are added, with 8 pixels to spare.
                const int needed = field->fontMetrics().horizontalAdvance(path) + margins.left() +
                                   margins.right() + 8;
                // The database field lies on a page that has not been shown, where the layout may
                // not have given it its final width yet. The minimum width counts in that case,
                // since the layout will not go below it.
                const int width = qMax(field->width(), field->minimumWidth());
                QVERIFY2(needed <= width, qPrintable(QStringLiteral("%1: %2 of %3 pixels")
                                                         .arg(field->objectName())
                                                         .arg(width)
                                                         .arg(needed)));
            }
            QStringList tabs;
            for (int i = 0; i < form.tabWidget->count(); ++i)
                tabs << form.tabWidget->tabText(i);
            QCOMPARE(tabs, (QStringList{"List", "Backups", "Database", "Proxy", "Program"}));
            QStringList intervals;
            for (int i = 0; i < form.cbIval->count(); ++i)
                intervals << form.cbIval->itemText(i) + '=' + form.cbIval->itemData(i).toString();
            // The item data is the interval in seconds and is what gets stored, while the text is
            // for display. The order matters too: roundTrip picks index 2 and expects 300.
            QCOMPARE(intervals, (QStringList{"30 Seconds=30", "1 Minute=60", "5 Minutes=300",
                                             "20 Minutes=1200", "60 Minutes=3600"}));
            QCOMPARE(form.cbIval->currentText(), QStringLiteral("1 Minute"));
            QVERIFY(form.gbAutoRefresh->isChecked());
            QVERIFY(form.tvColumns->isHeaderHidden());
            QCOMPARE(form.tvColumns->topLevelItemCount(), KVNTree::numberOfColumns - 1);
            QTreeWidgetItem *address = form.tvColumns->topLevelItem(0);
            QCOMPARE(address->text(0), QStringLiteral("IP Address"));
            QCOMPARE(address->checkState(0), Qt::Checked);
            // The address row is checked but disabled, so a user cannot hide that column; "Jobs"
            // below is the opposite case, unchecked and free to change.
            QVERIFY(!(address->flags() & Qt::ItemIsEnabled));
            QTreeWidgetItem *jobs = columnRow(dialog, "Jobs");
            // The null test comes first in the condition, so a missing "Jobs" row fails the test
            // here instead of crashing on the lines that follow.
            QVERIFY(jobs && jobs->checkState(0) == Qt::Unchecked);
            QVERIFY(jobs->flags() & Qt::ItemIsUserCheckable);
            QVERIFY(jobs->flags() & Qt::ItemIsEnabled);
            QCOMPARE(columnRow(dialog, "Status")->checkState(0), Qt::Checked);
            QCOMPARE(form.label_3->text(),
                     QStringLiteral("With automatic backup enabled, new backup files on the "
                                    "monitored KVN(s) in the list will be automatically "
                                    "downloaded and locally stored."));
            QCOMPARE(form.label_4->text(),
                     QStringLiteral("Duplicated queues and drivers will be stored in a local "
                                    "database. Choose the directory, where the database lies."));
            QCOMPARE(form.cbNoProxy->text(),
                     QStringLiteral("Do not use proxy on the addresses below"));
            QCOMPARE(form.cbUpdateCheck->text(), QStringLiteral("Check for updates"));
            QVERIFY(form.cbUpdateCheck->isChecked());
            QVERIFY(!form.cbHttp->isChecked());
            // A port of 0 may stand in the form as long as the proxy is off; refusedInput shows
            // that the same 0 is refused once cbHttp is checked.
            QCOMPARE(form.leHttpPort->text(), QStringLiteral("0"));
            QCOMPARE(form.leHttpPort->maximumWidth(), 80);
            // Two settings are turned away from their defaults before Cancel. If nothing had been
            // changed, the checks after the dialog would pass even with a Cancel that saved
            // everything.
            form.gbAutoRefresh->setChecked(false);
            form.cbUpdateCheck->setChecked(false);
            QTest::mouseClick(form.buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        QVERIFY(tree.preferenceValues().autoRefresh);
        QVERIFY(tree.preferenceValues().updateCheck);
        // A default that was written would read the same as one that was not, so the check is for
        // the key itself: neither loading nor Cancel may have stored it.
        QVERIFY(!ScopedSettings().contains("KVNTree/update_check"));
    }

    // Every setting goes into the settings file and comes back from it.
    void roundTrip()
    {
        const QString backups = directory("backups");
        {
            // This tree lives in a block of its own and is destroyed before the settings are
            // compared, so the second tree further down can take its values from the settings
            // alone.
            KVNTree tree;
            prepare(tree);
            runPreferences(tree, [&](KVNPreferencesDlg *dialog) {
                const PreferencesForm form(dialog);
                form.gbAutoRefresh->setChecked(false);
                // Index 2 is "5 Minutes" with 300 as its data, the number expected in the tree and
                // in the settings below.
                form.cbIval->setCurrentIndex(2);
                columnRow(dialog, "Status")->setCheckState(0, Qt::Unchecked);
                columnRow(dialog, "Jobs")->setCheckState(0, Qt::Checked);
                // Asked to hide, this column stays all the same: column 2 is still shown in the
                // tree, is stored as visible, and its row comes back checked when the dialog opens
                // again.
                columnRow(dialog, "Host Name")->setCheckState(0, Qt::Unchecked);
                form.leDownloadDir->setText(backups);
                form.cbAutoLoad->setChecked(true);
                form.cbHttp->setChecked(true);
                form.leHttp->setText("192.0.2.8");
                form.leHttpPort->setText("8080");
                form.cbNoProxy->setChecked(true);
                form.teNoProxy->setPlainText("a\n\nb");
                form.cbUpdateCheck->setChecked(false);
                // With empty settings all three alerts start switched on. Two are switched off and
                // one is left alone, so a mix-up between the three keys would show in the stored
                // values.
                QVERIFY(form.cbAlertDown->isChecked() && form.cbAlertBack->isChecked() &&
                        form.cbAlertVersion->isChecked());
                form.cbAlertBack->setChecked(false);
                form.cbAlertVersion->setChecked(false);
                clickOk(dialog);
                QVERIFY(!dialog->isVisible());
            });
            QVERIFY(!tree.preferenceValues().autoRefresh);
            QCOMPARE(tree.preferenceValues().refreshInterval, 300);
            // The column choice takes effect on the running tree as soon as the dialog is
            // accepted, here in the long view; columnsInTheShortView covers the other case.
            QVERIFY(tree.isColumnHidden(4));
            QVERIFY(!tree.isColumnHidden(15));
            QVERIFY(!tree.isColumnHidden(2)); // the host name always shows
            QCOMPARE(tree.preferenceValues().proxy.exceptions, (QStringList{"a", "", "b"}));
            QVERIFY(tree.alerts()->isEnabled(FleetAlerts::DeviceDown));
            QVERIFY(!tree.alerts()->isEnabled(FleetAlerts::DeviceBack));
            QVERIFY(!tree.alerts()->isEnabled(FleetAlerts::VersionChanged));
        }
        QCOMPARE(stored("KVNTree/autorefresh").toBool(), false);
        QCOMPARE(stored("KVNTree/refreshival").toInt(), 300);
        QCOMPARE(stored("KVNTree/destdir").toString(), QDir::toNativeSeparators(backups));
        QCOMPARE(stored("KVNTree/autoload").toBool(), true);
        QCOMPARE(stored("KVNTree/use_proxy").toBool(), true);
        QCOMPARE(stored("KVNTree/proxy_addr").toString(), QStringLiteral("192.0.2.8"));
        QCOMPARE(stored("KVNTree/proxy_port").toInt(), 8080);
        QCOMPARE(stored("KVNTree/use_noproxy").toBool(), true);
        QCOMPARE(stored("KVNTree/no_proxy").toStringList(), (QStringList{"a", "", "b"}));
        QCOMPARE(stored("KVNTree/update_check").toBool(), false);
        QCOMPARE(stored("KVNTree/alertDown").toBool(), true);
        QCOMPARE(stored("KVNTree/alertBack").toBool(), false);
        QCOMPARE(stored("KVNTree/alertVersion").toBool(), false);
        QVERIFY(!columnStoredVisible(4));
        QVERIFY(columnStoredVisible(15));
        QVERIFY(columnStoredVisible(2));

        KVNTree again;
        prepare(again);
        // Checked before the dialog is opened, so the directory can only have come from
        // loadSettings().
        QCOMPARE(again.backupDirectory(), QDir::toNativeSeparators(backups));
        // This step neither accepts nor cancels. runPreferences rejects the dialog after the
        // checks, so the second look at the form does not write the settings again.
        runPreferences(again, [&](KVNPreferencesDlg *dialog) {
            const PreferencesForm form(dialog);
            QVERIFY(!form.gbAutoRefresh->isChecked());
            QCOMPARE(form.cbIval->currentText(), QStringLiteral("5 Minutes"));
            QCOMPARE(columnRow(dialog, "Status")->checkState(0), Qt::Unchecked);
            QCOMPARE(columnRow(dialog, "Jobs")->checkState(0), Qt::Checked);
            QCOMPARE(columnRow(dialog, "Host Name")->checkState(0), Qt::Checked);
            QCOMPARE(form.leDownloadDir->text(), QDir::toNativeSeparators(backups));
            QVERIFY(form.cbAutoLoad->isChecked());
            QVERIFY(form.cbHttp->isChecked());
            QCOMPARE(form.leHttp->text(), QStringLiteral("192.0.2.8"));
            QCOMPARE(form.leHttpPort->text(), QStringLiteral("8080"));
            QVERIFY(form.cbNoProxy->isChecked());
            QCOMPARE(form.teNoProxy->toPlainText(), QStringLiteral("a\n\nb"));
            QVERIFY(!form.cbUpdateCheck->isChecked());
            QVERIFY(form.cbAlertDown->isChecked());
            QVERIFY(!form.cbAlertBack->isChecked());
            QVERIFY(!form.cbAlertVersion->isChecked());
        });
        // Loaded with the list, the switches reach the alerts.
        QVERIFY(!again.alerts()->isEnabled(FleetAlerts::VersionChanged));
    }

    // A stored interval that is none of the choices shows none and stays.
    void intervalOutsideTheChoices()
    {
        // Has to be stored before prepare(), which is where the tree reads it.
        ScopedSettings().setValue("KVNTree/refreshival", 45);
        KVNTree tree;
        prepare(tree);
        runPreferences(tree, [](KVNPreferencesDlg *dialog) {
            // An index of -1 means that no entry is selected, and its data would convert to 0. OK
            // must therefore leave the interval alone in this state, or the 45 seconds would
            // become 0.
            QCOMPARE(PreferencesForm(dialog).cbIval->currentIndex(), -1);
            clickOk(dialog);
        });
        QCOMPARE(tree.preferenceValues().refreshInterval, 45);
        QCOMPARE(stored("KVNTree/refreshival").toInt(), 45);
        QVERIFY(UiAnswers::questions.isEmpty()); // the database directory was not touched
    }

    // In the short view the column choice waits for the long view.
    void columnsInTheShortView()
    {
        KVNTree tree;
        prepare(tree);
        // True selects the short view, in which column 4 is hidden whatever the dialog says. The
        // two choices below can be told apart only after setView(false), when "Jobs" appears,
        // "Status" stays hidden and the untouched column 3 is back.
        tree.setView(true);
        runPreferences(tree, [](KVNPreferencesDlg *dialog) {
            columnRow(dialog, "Jobs")->setCheckState(0, Qt::Checked);
            columnRow(dialog, "Status")->setCheckState(0, Qt::Unchecked);
            clickOk(dialog);
        });
        QVERIFY(tree.isColumnHidden(15));
        QVERIFY(tree.isColumnHidden(4));
        tree.setView(false);
        QVERIFY(!tree.isColumnHidden(15));
        QVERIFY(tree.isColumnHidden(4));
        QVERIFY(!tree.isColumnHidden(3));
    }

    // The first two columns are object names, looked up in the dialog with findChild; the third is
    // the title that the directory chooser must be opened with.
    void chooseDirectories_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("caption");
        QTest::newRow("backups") << "buDownloadDir"
                                 << "leDownloadDir"
                                 << "Default Download Directory";
        QTest::newRow("database") << "buDatabaseDir"
                                  << "leDatabaseDir"
                                  << "Database Directory";
    }

    // "Browse" starts at the line edit's text, or the current directory when it is
    // empty; a cancelled choice leaves the text.
    void chooseDirectories()
    {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(QString, caption);
        const QString chosen = directory("chosen");
        // No tree is involved: the dialog is built on its own and never executed, as the browse
        // buttons need nothing but their line edits.
        KVNPreferencesDlg dialog;
        auto *line = dialog.findChild<QLineEdit *>(edit);
        auto *browse = dialog.findChild<QPushButton *>(button);
        QCOMPARE(browse->text(), QStringLiteral("&Browse"));
        line->clear();
        UiAnswers::chosenDirectory = chosen;
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(line->text(), chosen);
        // An empty chosen directory plays the part of a cancelled chooser, so the second click
        // must leave the text of the first one in place.
        UiAnswers::chosenDirectory.clear();
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(line->text(), chosen);
        // Each entry is the caption and the starting directory joined by a bar. The first click
        // started at the current directory because the field was empty, the second at the
        // directory chosen before.
        QCOMPARE(UiAnswers::directoryRequests,
                 (QStringList{caption + '|' + QDir::currentPath(), caption + '|' + chosen}));
    }

    // In the first row nothing moves because the answer is No, in the third because "a-file" is a
    // plain file and no directory can be made below it.
    void moveTheDatabase_data()
    {
        QTest::addColumn<QString>("target"); // below the scratch directory
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("moved");
        QTest::newRow("No") << "moved-db" << false << false;
        QTest::newRow("Yes") << "moved-db" << true << true;
        QTest::newRow("Yes, but it cannot be made there") << "a-file/db" << true << false;
    }

    // A changed database directory is asked about; a move that fails says why and goes on
    // with the database it had.
    void moveTheDatabase()
    {
        QFETCH(QString, target);
        QFETCH(bool, yes);
        QFETCH(bool, moved);
        const QString previous = directory("first-db");
        // The database is opened before the tree exists, so the dialog finds it in use and shows
        // its directory. The call itself stores no setting, which is why the stored directory is
        // still empty after a move that did not happen.
        QVERIFY(openDatabase(previous));
        // A row that moved the database leaves files there, and the check for "kvndb" at the end
        // would then pass or fail on old data.
        QDir(m_scratch.filePath("moved-db")).removeRecursively();
        QFile file(m_scratch.filePath("a-file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString wanted = m_scratch.filePath(target);
        // One answer is supplied for the one question expected; the whole list of questions is
        // compared afterwards, so a second question would fail the test.
        UiAnswers::questionAnswers = {yes};
        KVNTree tree;
        prepare(tree);
        runPreferences(tree, [&](KVNPreferencesDlg *dialog) {
            QCOMPARE(PreferencesForm(dialog).leDatabaseDir->text(),
                     QDir::toNativeSeparators(previous));
            PreferencesForm(dialog).leDatabaseDir->setText(wanted);
            clickOk(dialog);
        });
        QCOMPARE(UiAnswers::questions,
                 QStringList{"Alter database directory: The queues and drivers stored so far "
                             "stay in " +
                             QDir::toNativeSeparators(previous) +
                             " and are not shown while the database in " +
                             QDir::toNativeSeparators(wanted) +
                             " is in use.\nUse the database in " +
                             QDir::toNativeSeparators(wanted) + "?"});
        QCOMPARE(databaseDirectory(), moved ? wanted : previous);
        // The setting changes only with a successful move. After a No or a failed attempt the next
        // start must not look for the database in a place that was never used.
        QCOMPARE(stored("Config/databasedir").toString(),
                 moved ? QDir::toNativeSeparators(wanted) : QString());
        QCOMPARE(QFile::exists(wanted + "/kvndb"), moved);
        if (!yes || moved) {
            QVERIFY(UiAnswers::warnings.isEmpty());
            return;
        }
        QCOMPARE(UiAnswers::warnings.size(), 1);
        const QString text = UiAnswers::warnings.first();
        QVERIFY2(text.startsWith("Alter database directory: Failed to open the database in " +
                                 QDir::toNativeSeparators(wanted) + ": "),
                 qPrintable(text));
        QVERIFY2(text.endsWith("\nThe database in " + QDir::toNativeSeparators(previous) +
                               " stays in use."),
                 qPrintable(text));
        // The database's own reason is in it: its folder cannot be made below a file.
        QCOMPARE(text, "Alter database directory: Failed to open the database in " +
                           QDir::toNativeSeparators(wanted) + ": Failed to create directory " +
                           wanted + "\nThe database in " + QDir::toNativeSeparators(previous) +
                           " stays in use.");
    }

    // The port rows stand on both sides of each limit: 0 and 65536 are refused, 1 and 65535
    // accepted. "b" stands for a usable directory made when the test runs, and 99999 passes with
    // the proxy off because the port is not checked then.
    void refusedInput_data()
    {
        QTest::addColumn<bool>("http");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("backups");
        QTest::addColumn<QString>("warning"); // "" when accepted
        const QString port = "Preferences: The proxy port must be a number from 1 to 65535.";
        const QString folder = "Preferences: Please choose a backup directory.";
        QTest::newRow("port 0") << true << "0"
                                << "b" << port;
        QTest::newRow("port 65536") << true << "65536"
                                    << "b" << port;
        QTest::newRow("negative port") << true << "-1"
                                       << "b" << port;
        QTest::newRow("no number") << true << "http"
                                   << "b" << port;
        QTest::newRow("no port") << true << ""
                                 << "b" << port;
        QTest::newRow("port 1") << true << "1"
                                << "b"
                                << "";
        QTest::newRow("port 65535") << true << "65535"
                                    << "b"
                                    << "";
        QTest::newRow("proxy off, any port") << false << "99999"
                                             << "b"
                                             << "";
        QTest::newRow("no backup directory") << false << "0"
                                             << "" << folder;
        QTest::newRow("blank backup directory") << false << "0"
                                                << "  " << folder;
        // The text names the directory, which the test knows only when it runs.
        QTest::newRow("backup directory that cannot be made") << false << "0"
                                                              << "unmakable"
                                                              << "cannot be created";
    }

    // Input the program cannot use is refused while the dialog stays open to correct it.
    void refusedInput()
    {
        QFETCH(bool, http);
        QFETCH(QString, port);
        QFETCH(QString, backups);
        QFETCH(QString, warning);
        const QString fallback = directory("b");
        QFile blocker(m_scratch.filePath("a-file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Remembered before backups is overwritten with the real path. The check for the page
        // shown after the refusal still needs to know which case this is.
        const bool unmakable = backups == "unmakable";
        if (unmakable) {
            backups = m_scratch.filePath("a-file/backups");
            warning = "Preferences: The backup directory " + QDir::toNativeSeparators(backups) +
                      " cannot be created.";
        }
        KVNTree tree;
        prepare(tree);
        const QString before = tree.backupDirectory();
        runPreferences(tree, [&](KVNPreferencesDlg *dialog) {
            const PreferencesForm form(dialog);
            form.cbHttp->setChecked(http);
            form.leHttp->setText(proxyAddress());
            form.leHttpPort->setText(port);
            form.leDownloadDir->setText(backups == "b" ? fallback : backups);
            clickOk(dialog);
            if (warning.isEmpty()) {
                QVERIFY(!dialog->isVisible());
                return;
            }
            QVERIFY(dialog->isVisible());
            QCOMPARE(UiAnswers::warnings, QStringList{warning});
            // The dialog turns to the page with the offending field: backups for a blank or
            // impossible directory, proxy for a bad port.
            QCOMPARE(form.tabWidget->currentWidget(),
                     backups.trimmed().isEmpty() || unmakable ? form.tab_2 : form.proxy);
            // A refusal must store nothing at all. init() emptied the settings, so the key can
            // only be there if part of the form was saved before the checks were done.
            QVERIFY(!ScopedSettings().contains("KVNTree/proxy_port"));
            // Corrected, it is taken.
            form.leHttpPort->setText("3128");
            form.leDownloadDir->setText(fallback);
            clickOk(dialog);
            QVERIFY(!dialog->isVisible());
        });
        // Makes sure the fallback differs from the directory in use before, since the comparison
        // on the next line would otherwise hold without the dialog having changed anything.
        QVERIFY(tree.backupDirectory() != before);
        QCOMPARE(tree.backupDirectory(), fallback);
        QCOMPARE(tree.preferenceValues().proxy.use, http);
        if (warning.isEmpty())
            QVERIFY(UiAnswers::warnings.isEmpty());
    }

    // The device is in the typed exception list in each row; the exceptions column says whether
    // that list is switched on. With no address the request goes straight to the device even
    // though the proxy is enabled.
    void proxyTakesEffect_data()
    {
        QTest::addColumn<bool>("http");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("exceptions");
        QTest::addColumn<bool>("proxied");
        const QString proxy = proxyAddress();
        QTest::newRow("through the proxy") << true << proxy << false << true;
        QTest::newRow("listed and excepted") << true << proxy << true << false;
        QTest::newRow("listed, exceptions off") << true << proxy << false << true;
        QTest::newRow("no address") << true << "" << false << false;
        QTest::newRow("proxy off") << false << proxy << false << false;
    }

    // What the dialog sets reaches the next request: through a forwarding proxy to the
    // device and back, or straight to a device on the exception list.
    void proxyTakesEffect()
    {
        QFETCH(bool, http);
        QFETCH(QString, address);
        QFETCH(bool, exceptions);
        QFETCH(bool, proxied);
        const QString device = SimFleet::deviceAddress(0);
        KVNTree tree;
        prepare(tree);
        QVERIFY(tree.addHost(device, false, QString()));
        runPreferences(tree, [&](KVNPreferencesDlg *dialog) {
            const PreferencesForm form(dialog);
            form.cbHttp->setChecked(http);
            form.leHttp->setText(address);
            form.leHttpPort->setText(QString::number(proxyPort));
            form.cbNoProxy->setChecked(exceptions);
            // The device stands on the second line, behind an unrelated address, so the list has
            // to be split into lines for the exception to match.
            form.teNoProxy->setPlainText("192.0.2.1\n" + device);
            clickOk(dialog);
        });
        // The spy is connected before reload(), so a reload that completes quickly cannot slip
        // past it.
        QSignalSpy completed(&tree, &KVNTree::requestsCompleted);
        tree.reload();
        QVERIFY(completed.wait(15000));
        QVERIFY(tree.row(0)->ok);
        QCOMPARE(tree.row(0)->text(2), QStringLiteral("kvn-proxied"));
        // A request sent to a forwarding proxy carries the full URL in its first line, while one
        // sent directly to a device has only the path there. The exact line therefore shows that
        // the client treated the other end as a proxy.
        const QByteArrayList expected{"GET http://" + device.toLatin1() + "/binary/info HTTP/1.1"};
        QCOMPARE(m_proxy.requestLines(), proxied ? expected : QByteArrayList());
        const QJsonArray requests = m_fleet.requests(device);
        // One request in either case: the proxied one is not repeated directly, and addHost() has
        // not sent one by itself.
        QCOMPARE(requests.size(), 1);
        // The Via header is looked for in what the device received. Together with the proxy's own
        // record it shows that the request was passed on and that a direct one carries no trace of
        // the proxy.
        QCOMPARE(ForwardingProxy::viaHeaders(requests.first().toObject()),
                 proxied ? QStringList{QString::fromLatin1(ForwardingProxy::via)} : QStringList());
    }
};

// Provides main() with an application object and runs the private slots. The class with Q_OBJECT
// is defined in this source file, so the moc output has to be included after it.
QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
