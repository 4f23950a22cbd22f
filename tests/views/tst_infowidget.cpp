// The properties view against simulated devices: what it shows, and its cache.
#include "app/startup.h"
#include "base/appsettings.h"
#include "base/uihooks.h"
#include "simfleet.h"
#include "simjson.h"
#include "views/kvninfowidget.h"
#include "views/qinfo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

// Drives the properties view over simulated devices and compares the rows it builds with the
// values those devices were given; the last test checks a banner widget by its pixels and needs no
// device. The fleet is started once and shared by the tests, so state put on a device stays there
// until something sets it again. A view test usually sets a device's params, makes its own view,
// shows it, loads the device through loadAndWait() and reads the result with rows() or labels().
// Showing the widget comes first because a hidden view sends no request. The cache tests combine
// the displayed address with the fleet's request log to tell a cached answer from a fresh one.
class TestInfoWidget : public QObject
{
    Q_OBJECT
private:
    // Shared by the whole run: its request log also holds what earlier tests caused, so a test
    // that counts requests from zero calls clearRequests() first.
    SimFleet m_fleet;
    // The cache test needs this many: eleven devices that stay cached, one pushed out (index 0)
    // and one it never loads (index 12). Lowering the count would drop one of these cases from
    // kept().
    static constexpr int deviceCount = 13;

    QString host(int device) const { return SimFleet::deviceAddress(device); }

    // Label -> text of every top-level row; groups map to "<group>".
    QMap<QString, QString> rows(const KVNInfoWidget &view)
    {
        // Labels can repeat: "Status" is both the Windows join state and a later group heading.
        // The first row wins, so rows(view).value("Status") gives the join state whenever that row
        // exists.
        QMap<QString, QString> result;
        for (int i = 0; i < view.topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = view.topLevelItem(i);
            if (!result.contains(item->text(0)))
                result.insert(item->text(0), item->text(1));
        }
        return result;
    }

    // The device shown: its address as the view lists it; empty when it shows none.
    QString shownAddress(const KVNInfoWidget &view) { return rows(view).value("IP Address"); }

    // The devices the view shows at a click without asking them again: those it keeps.
    QStringList kept(KVNInfoWidget &view)
    {
        // Relies on show() clearing the view for a device that isn't cached, so the address comes
        // back empty and doesn't match. The probing changes the display: afterwards the view is on
        // the last device tried, or empty if that one wasn't kept. The result is in device order,
        // not in order of loading.
        QStringList result;
        for (int i = 0; i < deviceCount; ++i) {
            view.show(host(i));
            if (shownAddress(view) == host(i))
                result << host(i);
        }
        return result;
    }

    QStringList labels(const KVNInfoWidget &view)
    {
        // Keeps duplicates and display order, which rows() loses; use this where the layout itself
        // is checked.
        QStringList result;
        for (int i = 0; i < view.topLevelItemCount(); ++i)
            result << view.topLevelItem(i)->text(0);
        return result;
    }

    void loadAndWait(KVNInfoWidget &view, const QString &address)
    {
        // The address alone proves nothing if the view already showed this device. Requiring the
        // log to grow beyond the earlier count means a new request really reached the device. The
        // count is relative, so callers needn't clear the log first.
        const int before = int(m_fleet.requests(address).size());
        view.forceLoad(address);
        QTRY_VERIFY_WITH_TIMEOUT(
            shownAddress(view) == address && m_fleet.requests(address).size() > before, 10000);
    }

    // What every device got before a marker sent now to each of the given ones (those a
    // request would have gone to): the markers themselves left out.
    QStringList requestsBeforeMarkers(const QStringList &devices)
    {
        // A marker arriving at a device shows that requests sent to it earlier have had their
        // turn, so a test can prove nothing was sent without sleeping for a fixed time. The log is
        // then read for the whole fleet, so a request to an unlisted device is reported as well.
        // Callers clear the log beforehand, or older requests would appear here.
        for (const QString &device : devices)
            m_fleet.requestsBeforeMarker(device);
        QStringList sent = uris(m_fleet.requests());
        sent.removeAll(QStringLiteral("GET /binary/info?marker"));
        return sent;
    }

private slots:
    void initTestCase()
    {
        setApplicationNames();
        QJsonArray devices;
        const QJsonArray printers{QJsonObject{{"name", "Laser"}, {"printer-info", "R&D"}},
                                  QJsonObject{{"name", "Colour"}}};
        const QJsonArray drivers{QJsonObject{{"name", "HP LaserJet 4"}}};
        for (int i = 0; i < deviceCount; ++i)
            devices.append(QJsonObject{{"hostname", QStringLiteral("kvn-%1").arg(i)},
                                       {"printers", printers},
                                       {"drivers", drivers}});
        // One device without queues and drivers.
        devices[1] = QJsonObject{{"hostname", "empty"}, {"printers", QJsonArray()},
                                 {"drivers", QJsonArray()}};
        // If this fails, Qt Test skips the test functions, so none of them has to check that the
        // fleet is running.
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}),
                 qPrintable(m_fleet.errorString()));
    }

    void generalLayout()
    {
        // The params are chosen so that the text differs from what is sent: "135" are weekday
        // digits with 1 for Monday, giving "Mon, Wed, Fri", and mail level "2" becomes words. The
        // role "USER" leaves out the domain rows, which fixes the label list below.
        QVERIFY(m_fleet.setDeviceState(host(0), {{"params", QJsonObject{{"role", "USER"},
                                                                      {"memusage", "42"},
                                                                      {"bakdays", "135"},
                                                                      {"bakstart", "20"},
                                                                      {"bakend", "23"},
                                                                      {"mail-level", "2"}}}}));
        KVNInfoWidget view;
        // The view's own show() takes a device address and hides the inherited one, so the widget
        // has to be shown by the qualified name.
        view.QWidget::show();
        QCOMPARE(view.headerItem()->text(0), QStringLiteral("Property"));
        QCOMPARE(view.headerItem()->text(1), QStringLiteral("Value"));
        loadAndWait(view, host(0));
        QCOMPARE(labels(view),
                 (QStringList{"General", "Host name", "Default name", "Software Version",
                              "Firmware Version", "Hardware Version", "Network", "HW Address",
                              "IP Address", "Netmask", "Gateway", "Domain name",
                              "Primary nameserver", "Secondary nameserver", "DNS suffixes",
                              "Date and Time", "Date", "Time", "Time server", "Time zone",
                              "MS Windows", "Server role", "Status", "Memory usage",
                              "Hardisk usage", "Open connections", "Notification",
                              "Notification level", "SMTP server", "Recipient", "Miscellaneous",
                              "Backup settings", "Harddisk model", "Queues", "Drivers"}));
        const QMap<QString, QString> shown = rows(view);
        QCOMPARE(shown.value("Host name"), QStringLiteral("kvn-0"));
        QCOMPARE(shown.value("IP Address"), host(0));
        QCOMPARE(shown.value("Server role"), QStringLiteral("Standalone server"));
        QCOMPARE(shown.value("Memory usage"), QStringLiteral("42%"));
        QCOMPARE(shown.value("Notification level"), QStringLiteral("Warnings and errors"));
        QCOMPARE(shown.value("Backup settings"), QStringLiteral("Mon, Wed, Fri 20 - 23h"));
        // Row 0 is the group heading "General" and row 1 a property in it; only the heading is
        // bold.
        QVERIFY(view.topLevelItem(0)->font(0).bold());
        QVERIFY(!view.topLevelItem(1)->font(0).bold());

        // Queues and drivers are the last two rows, so they are found by counting from the end,
        // whatever rows the role adds further up.
        QTreeWidgetItem *queues = view.topLevelItem(view.topLevelItemCount() - 2);
        QCOMPARE(queues->text(1), QStringLiteral("..."));
        QCOMPARE(queues->childCount(), 2);
        // A queue's name stands in the value column and its label column stays empty; the second
        // queue was given no info text and is listed all the same.
        QVERIFY(queues->child(0)->text(0).isEmpty());
        QCOMPARE(queues->child(0)->text(1), QStringLiteral("Laser"));
        QCOMPARE(queues->child(1)->text(1), QStringLiteral("Colour"));
        QTreeWidgetItem *drivers = view.topLevelItem(view.topLevelItemCount() - 1);
        QCOMPARE(drivers->text(0), QStringLiteral("Drivers"));
        QCOMPARE(drivers->child(0)->text(1), QStringLiteral("HP LaserJet 4"));
        QVERIFY(!queues->isExpanded());
        // Icons have no useful equality, so both sides are rendered at 16 pixels and compared as
        // images. The icon must follow the expanded state in both directions.
        const QImage plus = QIcon(":/buttons/plus.png").pixmap(16).toImage();
        const QImage minus = QIcon(":/buttons/minus.png").pixmap(16).toImage();
        QCOMPARE(queues->icon(0).pixmap(16).toImage(), plus);
        queues->setExpanded(true);
        QCOMPARE(queues->icon(0).pixmap(16).toImage(), minus);
        queues->setExpanded(false);
        QCOMPARE(queues->icon(0).pixmap(16).toImage(), plus);
    }

    void usageInPercent_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::newRow("a bare number") << "37";
        QTest::newRow("with its percent sign") << "37%";
    }

    // Devices send usage values with or without "%"; either way one percent sign shows.
    void usageInPercent()
    {
        QFETCH(QString, sent);
        QVERIFY(m_fleet.setDeviceState(
            host(2), {{"params", QJsonObject{{"memusage", sent}, {"hddusage", sent}}}}));
        KVNInfoWidget view;
        view.QWidget::show();
        loadAndWait(view, host(2));
        const QMap<QString, QString> shown = rows(view);
        QCOMPARE(shown.value("Memory usage"), QStringLiteral("37%"));
        QCOMPARE(shown.value("Hardisk usage"), QStringLiteral("37%"));
        // roles() uses device 2 as well, so its params are set to an empty object once the usage
        // values are checked.
        QVERIFY(m_fleet.setDeviceState(host(2), {{"params", QJsonObject()}}));
    }

    void roles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("windowsRows");
        QTest::addColumn<QString>("roleText");
        QTest::newRow("USER") << "USER" << QStringList{"Server role"} << "Standalone server";
        QTest::newRow("DOMAIN") << "DOMAIN"
                                << QStringList{"Server role", "Domain controler", "Domain", "Status"}
                                << "NT domain member";
        QTest::newRow("ADS") << "ADS"
                             << QStringList{"Server role", "Domain controler", "Domain",
                                            "AD domain name", "Status"}
                             << "Active Directory domain member";
        // An empty role is shown just like "ADS", with the same rows and the same text.
        QTest::newRow("empty") << ""
                               << QStringList{"Server role", "Domain controler", "Domain",
                                              "AD domain name", "Status"}
                               << "Active Directory domain member";
    }

    void roles()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, windowsRows);
        QVERIFY(m_fleet.setDeviceState(
            host(2), {{"params", QJsonObject{{"role", role}, {"joinstatus", "joined"},
                                             {"workgroup", "KVNDOM"}, {"dc", "dc1"}}}}));
        KVNInfoWidget view;
        view.QWidget::show();
        loadAndWait(view, host(2));
        const QStringList all = labels(view);
        // Cuts out the rows between the "MS Windows" heading and the next group. The 2 in the
        // length leaves out the heading itself and the "Status" heading just before "Memory
        // usage". For "USER" these two labels stand at 20 and 23, so the length is 23 - 20 - 2 =
        // 1, just "Server role".
        const QStringList windows =
            all.mid(all.indexOf("MS Windows") + 1,
                    all.indexOf("Memory usage") - all.indexOf("MS Windows") - 2);
        QCOMPARE(windows, windowsRows);
        QTEST(rows(view).value("Server role"), "roleText");
        // For "USER" there is no join state row, and the first "Status" would be the group
        // heading, so the check applies only to the other roles.
        if (windows.contains("Status")) {
            // The first "Status" is the Windows join state.
            QCOMPARE(rows(view).value("Status"), QStringLiteral("Joined"));
            QCOMPARE(rows(view).value("Domain"), QStringLiteral("KVNDOM"));
        }
    }

    void schedulesAndLevels_data()
    {
        QTest::addColumn<QString>("bakdays");
        QTest::addColumn<QString>("mailLevel");
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<QString>("level");
        QTest::newRow("weekend") << "67" << "3" << "Sat, Sun 1 - 5h" << "All messages";
        // Without days the schedule still starts with the space that separates days from hours.
        QTest::newRow("no days") << "" << "0" << " 1 - 5h" << "Disabled";
        // Days are listed in week order, not in the order of the digits sent.
        QTest::newRow("every day") << "7654321" << "1" << "Mon, Tue, Wed, Thu, Fri, Sat, Sun 1 - 5h"
                                   << "Errors only";
        // Digit 8 names no day and is dropped. Levels run from 0 to 3; a value outside that range,
        // or one that isn't a number, shows as "Disabled", the same as 0.
        QTest::newRow("level too high") << "8" << "4" << " 1 - 5h" << "Disabled";
        QTest::newRow("level negative") << "1" << "-1" << "Mon 1 - 5h" << "Disabled";
        QTest::newRow("level not a number") << "1" << "high" << "Mon 1 - 5h" << "Disabled";
    }

    void schedulesAndLevels()
    {
        QFETCH(QString, bakdays);
        QFETCH(QString, mailLevel);
        QVERIFY(m_fleet.setDeviceState(
            host(3), {{"params", QJsonObject{{"bakdays", bakdays}, {"bakstart", "1"},
                                             {"bakend", "5"}, {"mail-level", mailLevel}}}}));
        KVNInfoWidget view;
        view.QWidget::show();
        loadAndWait(view, host(3));
        QTEST(rows(view).value("Backup settings"), "schedule");
        QTEST(rows(view).value("Notification level"), "level");
    }

    void deviceWithoutQueues()
    {
        KVNInfoWidget view;
        view.QWidget::show();
        loadAndWait(view, host(1));
        // An empty group keeps its row, but has neither the "..." nor an expand icon, since there
        // is nothing to open.
        QTreeWidgetItem *queues = view.topLevelItem(view.topLevelItemCount() - 2);
        QCOMPARE(queues->text(0), QStringLiteral("Queues"));
        QCOMPARE(queues->text(1), QString());
        QVERIFY(queues->icon(0).isNull());
        QCOMPARE(queues->childCount(), 0);
    }

    void cacheOfElevenDevices()
    {
        KVNInfoWidget view;
        view.QWidget::show();
        // A click on a device never loaded clears the view and asks nothing.
        m_fleet.clearRequests();
        view.show(host(4));
        QCOMPARE(view.topLevelItemCount(), 0);
        QVERIFY(m_fleet.requests().isEmpty());

        // Loads devices 0 to 11, one more than the cache holds, so loading device 11 pushes out
        // device 0 and leaves 1 to 11.
        for (int i = 0; i < 12; ++i)
            loadAndWait(view, host(i));
        // The eleven loaded last are kept; the oldest went.
        m_fleet.clearRequests();
        QStringList lastEleven;
        for (int i = 1; i < 12; ++i)
            lastEleven << host(i);
        QCOMPARE(kept(view), lastEleven);
        QVERIFY(m_fleet.requests().isEmpty());

        // A click on a cached device shows it without a request.
        m_fleet.clearRequests();
        view.show(host(5));
        QCOMPARE(shownAddress(view), host(5));
        QCOMPARE(rows(view).value("Host name"), QStringLiteral("kvn-5"));
        // load() is content with a cached copy, whereas forceLoad() and refresh() ask the device.
        view.load(host(6));
        QCOMPARE(shownAddress(view), host(6));
        QVERIFY(m_fleet.requests().isEmpty());

        // Refresh always asks the device again.
        view.refresh();
        QTRY_COMPARE(m_fleet.requests(host(6)).size(), 1);
        QTRY_COMPARE(shownAddress(view), host(6));
        m_fleet.clearRequests();
        // Refreshing a cached device renews its own entry and pushes no other out, so the same
        // eleven remain.
        QCOMPARE(kept(view), lastEleven);

        // A click on a device that left the cache clears the view.
        view.show(host(0));
        QCOMPARE(view.topLevelItemCount(), 0);
        QCOMPARE(shownAddress(view), QString());
        // Refresh of an empty view asks nothing.
        m_fleet.clearRequests();
        view.refresh();
        // The markers go to the two devices a stray refresh would most likely ask: the one just
        // clicked and the one refreshed before.
        QCOMPARE(requestsBeforeMarkers({host(0), host(6)}), QStringList());
    }

    void hiddenViewDoesNothing()
    {
        KVNInfoWidget view;
        m_fleet.clearRequests();
        // The view was never shown, so even the forced load must not reach the device.
        view.forceLoad(host(0));
        view.load(host(0));
        QCOMPARE(requestsBeforeMarkers({host(0)}), QStringList());
    }

    void failedLoadKeepsTheDisplay()
    {
        KVNInfoWidget view;
        view.QWidget::show();
        loadAndWait(view, host(0));
        // Only device 7 fails; device 0 stays on display as the content that must survive.
        QVERIFY(m_fleet.setFaults(host(7), {{"status", 404}}));
        QStringList warnings;
        UiHooks::setWarning(
            [&warnings](QWidget *, const QString &, const QString &text) { warnings << text; });
        // The hook refers to the local list, so it must be gone before the list is. The guard is
        // declared after the list and thus runs first, also when a failed check leaves the
        // function early.
        const auto removeHook = qScopeGuard([] { UiHooks::setWarning(nullptr); });
        m_fleet.clearRequests();
        view.forceLoad(host(7));
        // Only once the device has been asked and the failure reported does an unchanged
        // display show anything.
        QTRY_COMPARE_WITH_TIMEOUT(m_fleet.requests(host(7)).size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(warnings.size(), 1, 10000);
        QCOMPARE(shownAddress(view), host(0));
        QVERIFY(view.topLevelItemCount() > 2);
        // Gives device 7 its normal answers back for whatever uses the fleet next.
        QVERIFY(m_fleet.setFaults(host(7), {}));
    }

    void infoBanner_data()
    {
        QTest::addColumn<bool>("highlighted");
        QTest::newRow("white") << false;
        QTest::newRow("highlighted") << true;
    }

    // The banner's 32-pixel icon shows whole: the banner is tall enough for it, and the
    // text begins beside it, not over it.
    void infoBanner()
    {
        QFETCH(bool, highlighted);
        QInfo banner;
        banner.setHighlighted(highlighted);
        // Only the start of the style sheet is compared, so rules after the background image may
        // change freely.
        QVERIFY(banner.styleSheet().startsWith(highlighted
                                                   ? "QInfo { background-color: rgb(255,236,160); "
                                                     "background-image: url(:/res/info.png);"
                                                   : "QInfo { background-color: rgb(255,255,255); "
                                                     "background-image: url(:/res/info.png);"));
        banner.setWordWrap(true);
        banner.setText(QStringLiteral("A backup process is currently active on the KVN."));
        // The style sheet has to be applied before measuring, because it can affect the height
        // computed for a width of 400. Word wrap is switched on earlier, since a label has a
        // height for a given width only when it wraps.
        banner.ensurePolished();
        banner.resize(400, banner.heightForWidth(400));
        QVERIFY2(banner.height() >= 32, qPrintable(QString::number(banner.height())));
        banner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&banner));
        const QImage withText = banner.grab().toImage();
        // Both grabs contain the same background and icon, so whatever differs between them was
        // drawn by the text.
        banner.setText(QString());
        const QImage empty = banner.grab().toImage();
        // The scan reads both images at the same coordinates, which needs equal sizes.
        QCOMPARE(withText.size(), empty.size());
        int firstTextColumn = -1;
        // Goes column by column from the left, so the first difference is the text's left edge.
        // The inner break ends one column; the outer condition then stops the scan.
        for (int x = 0; x < empty.width() && firstTextColumn < 0; ++x) {
            for (int y = 0; y < empty.height(); ++y) {
                if (empty.pixel(x, y) != withText.pixel(x, y)) {
                    firstTextColumn = x;
                    break;
                }
            }
        }
        // Also fails when no pixel differs: the column is then still -1, so a banner that draws no
        // text can't pass.
        QVERIFY2(firstTextColumn >= 32, qPrintable(QString::number(firstTextColumn)));
    }
};

// Supplies main() with the application object widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestInfoWidget)
#include "tst_infowidget.moc"
