// Rebooting devices against the simulated fleet: the session login rule, the requests
// each kind of device gets, the results on the right rows, the texts, the event log, and
// every way of stopping a running action.
#include "actions/actiondialog.h"
#include "actions/deviceaction.h"
#include "actions/prrebootdialog.h"
#include "actions/rebootdialog.h"
#include "app/startup.h"
#include "base/eventlog.h"
#include "base/uihooks.h"
#include "device/kvnrequest.h"
#include "fleethosts.h"
#include "simfleet.h"
#include "simjson.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

namespace {

QStringList g_log;
QStringList g_warnings;
QStringList g_answers; // what the password prompt answers, in turn; none left: cancel
int g_prompts = 0;

// The device kinds of the fleet below.
enum Device { Plain, Session, Basic, Refusing, FailingReboot, ErringReboot, Slow };

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

bool hasHeader(const QJsonObject &request, const QString &name)
{
    for (const QJsonValue &header : request.value("headers").toArray()) {
        if (header.toArray().first().toString().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

class TestReboot : public QObject
{
    Q_OBJECT
private:
    SimFleet m_fleet;

    // Sets up a reboot of the given devices as the main window does.
    void fillDialog(RebootDialog &dialog, const QList<int> &devices)
    {
        QStringList addresses;
        for (int device : devices)
            addresses << host(device);
        dialog.setDevices(addresses);
        for (int device : devices)
            dialog.setVersion(host(device),
                              m_fleet.device(host(device)).value("swversion").toString());
    }

    QJsonArray rebootsOf(int device)
    {
        QJsonArray reboots;
        for (const QJsonValue &request : m_fleet.requests(host(device))) {
            if (request.toObject().value("uri").toString() == "/binary/bin/reboot")
                reboots.append(request);
        }
        return reboots;
    }

private slots:
    void initTestCase()
    {
        setApplicationNames();
        EventLog::setSink(
            [](int kind, const QString &text) { g_log << QString::number(kind) + ' ' + text; });
        UiHooks::setWarning([](QWidget *, const QString &title, const QString &text) {
            g_warnings << title + ": " + text;
        });
        UiHooks::setPasswordPrompt(
            [](QWidget *, const QString &, const QString &, QString *answer) {
                ++g_prompts;
                if (g_answers.isEmpty())
                    return false;
                *answer = g_answers.takeFirst();
                return true;
            });
        const QJsonArray devices{
            QJsonObject{{"swversion", "16.1.5"}},
            QJsonObject{{"swversion", "16.4.2"}, {"password", "secret"}},
            QJsonObject{{"swversion", "15.1.9"}, {"password", "secret"}},
            QJsonObject{{"swversion", "16.1.5"}},
            QJsonObject{{"swversion", "16.1.5"}},
            QJsonObject{{"swversion", "16.1.5"}},
            QJsonObject{{"swversion", "16.1.5"}},
        };
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}),
                 qPrintable(m_fleet.errorString()));
    }

    void init()
    {
        g_log.clear();
        g_warnings.clear();
        g_answers.clear();
        g_prompts = 0;
        KVNRequest::clearPasswordCache();
        QVERIFY(m_fleet.setFaults(host(Refusing), {{"connect", "refuse"}}));
        QVERIFY(m_fleet.setFaults(host(FailingReboot),
                                  {{"status", 500}, {"match", "/binary/bin/reboot"}}));
        QVERIFY(m_fleet.setFaults(host(ErringReboot),
                                  {{"error", "busy printing"}, {"match", "/binary/bin/reboot"}}));
        QVERIFY(m_fleet.setFaults(host(Slow), {{"latencyMs", 1500}}));
        for (int device : {Plain, Session, Basic})
            QVERIFY(m_fleet.setFaults(host(device), {}));
        // Devices come back from a reboot at once.
        for (int device = Plain; device <= Slow; ++device)
            QVERIFY(m_fleet.setDeviceState(host(device), {{"rebootSeconds", 0}}));
        m_fleet.clearRequests();
    }

    void sessionLoginRule_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("required");
        QTest::newRow("15.2.0") << "15.2.0" << true;
        QTest::newRow("16.10.1") << "16.10.1" << true;
        QTest::newRow("16.2.1") << "16.2.1" << true;
        QTest::newRow("15.1.9") << "15.1.9" << false;
        QTest::newRow("14.5.0") << "14.5.0" << false;
        QTest::newRow("17.3.0") << "17.3.0" << false;
        QTest::newRow("11.6.20") << "11.6.20" << false;
        QTest::newRow("missing") << "" << false;
        QTest::newRow("not a number") << "x.y.z" << false;
    }

    void sessionLoginRule()
    {
        QFETCH(QString, version);
        QTEST(ActionDialog::requiresSessionLogin(version), "required");
    }

    // What the main window's "Reboot" does, from the confirmation to "Close".
    void mixedSelection()
    {
        g_answers = {"secret", "secret"};
        const QList<int> chosen{Plain, Session, Basic, Refusing, FailingReboot, ErringReboot};
        QStringList addresses;
        QList<QStringList> rows;
        for (int device : chosen) {
            const QJsonObject state = m_fleet.device(host(device));
            addresses << host(device);
            // The address column may show what the device reports, not the host asked.
            rows << QStringList{"10.99.0." + QString::number(device),
                                state.value("hostname").toString(),
                                state.value("swversion").toString(), "16.0.3"};
        }
        PrRebootDialog confirm;
        confirm.setDevices(addresses, rows);
        QCOMPARE(confirm.windowTitle(), QStringLiteral("Reboot"));
        auto *list = confirm.findChild<QTreeWidget *>("twKVNs");
        QCOMPARE(list->topLevelItemCount(), 6);
        QCOMPARE(list->columnCount(), 2);
        QCOMPARE(confirm.findChild<QLabel *>("lbInfo")->text(),
                 QStringLiteral("You are about to send reboot requests to the following KVN(s)."));
        auto *buttons = confirm.findChild<QDialogButtonBox *>("buttonBox");
        QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
        QCOMPARE(ok->text(), QStringLiteral("&Ok"));

        // The result text is read while it is shown, before the dialog closes by itself.
        QString result;
        QString barFormat;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<RebootDialog *>(QApplication::activeModalWidget())) {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Reboot KVNs"));
                barFormat = dialog->findChild<QProgressBar *>("pbTotal")->format();
                if (dialog->findChild<QProgressBar *>("pbTotal")->isHidden())
                    result = dialog->findChild<QLabel *>("lbAction")->text();
            }
        });
        watcher.start(20);
        confirm.show();
        QTest::mouseClick(ok, Qt::LeftButton); // returns once the reboot dialog has closed
        watcher.stop();

        QCOMPARE(barFormat, QStringLiteral("KVN %v of %m"));
        QCOMPARE(result, QStringLiteral("Sent reboot request to 6 devices with 3 errors"));
        QCOMPARE(ok->text(), QStringLiteral("&Close"));
        QVERIFY(buttons->button(QDialogButtonBox::Cancel)->isHidden());
        QVERIFY(confirm.isVisible());

        // Each device got what its kind needs.
        QCOMPARE(uris(m_fleet.requests(host(Plain))), QStringList{"GET /binary/bin/reboot"});
        QCOMPARE(uris(m_fleet.requests(host(Session))),
                 (QStringList{"POST /checklogin.php", "GET /binary/bin/reboot"}));
        // Challenged first, then sent again with the password.
        const QJsonArray basic = rebootsOf(Basic);
        QCOMPARE(basic.size(), 2);
        QVERIFY(!hasHeader(basic.first().toObject(), "authorization"));
        QVERIFY(hasHeader(basic.last().toObject(), "authorization"));
        QCOMPARE(m_fleet.requests(host(Refusing)).size(), 0);
        QCOMPARE(rebootsOf(FailingReboot).size(), 1);
        QCOMPARE(rebootsOf(ErringReboot).size(), 1);
        QCOMPARE(g_prompts, 2);

        // The icons sit on the rows of the hosts asked, whatever the rows show.
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const bool failed = row >= 3;
            const QString icon = failed ? ":/tree/error.png" : ":/tree/ok.png";
            QVERIFY2(iconImage(list->topLevelItem(row)->icon(0)) == iconImage(QIcon(icon)),
                     qPrintable(QString::number(row)));
        }

        QCOMPARE(g_warnings,
                 (QStringList{"Reboot KVN: Failed to send reboot request to " + host(Refusing) +
                                  ": Connection refused",
                              "Reboot KVN: Failed to send reboot request to " +
                                  host(FailingReboot) + ": HTTP response: 500",
                              "Reboot KVN: Failed to send reboot request to " + host(ErringReboot) +
                                  ": Error from server: busy printing"}));
        for (int device : {Plain, Session, Basic})
            QVERIFY(g_log.contains("2 Successfully sent reboot request to " + host(device)));
        for (int device : {Refusing, FailingReboot, ErringReboot})
            QVERIFY(g_log.contains("2 Failed to send reboot request to " + host(device) + "."));

        QSignalSpy accepted(&confirm, &QDialog::accepted);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(accepted.size(), 1);
    }

    void resultTexts_data()
    {
        QTest::addColumn<QList<int>>("devices");
        QTest::addColumn<QString>("text");
        QTest::newRow("all") << QList<int>{Plain, Plain}
                             << "All devices have received the reboot request.";
        QTest::newRow("none") << QList<int>{Refusing, FailingReboot}
                              << "Failed to send reboot request to the selected devices";
        QTest::newRow("some") << QList<int>{FailingReboot, Plain, Plain}
                              << "Sent reboot request to 3 devices with 1 errors";
    }

    // Without the automatic close the dialog waits for "Close" with the result.
    void resultTexts()
    {
        QFETCH(QList<int>, devices);
        RebootDialog dialog;
        fillDialog(dialog, devices);
        QSignalSpy results(&dialog, &RebootDialog::rebootDone);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.show();
        auto *button = dialog.findChild<QPushButton *>("buAbort");
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("&Close"), 15000);
        QTEST(dialog.findChild<QLabel *>("lbAction")->text(), "text");
        QVERIFY(dialog.findChild<QProgressBar *>("pbTotal")->isHidden());
        QVERIFY(dialog.findChild<QLabel *>("lbStatistic")->isHidden());
        QCOMPARE(results.size(), devices.size());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(accepted.size(), 1);
    }

    void autoCloseWithoutTheResult()
    {
        RebootDialog dialog;
        fillDialog(dialog, {Plain});
        dialog.setAutoClose(true);
        dialog.showResult = false;
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.show();
        QVERIFY(accepted.wait(10000));
        QVERIFY(dialog.findChild<QLabel *>("lbAction")->text().isEmpty());
    }

    void loginFailures_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("loginStatus");
        QTest::addColumn<int>("prompts");
        // A wrong password is asked again; cancelling the prompt fails the device.
        QTest::newRow("wrong password, then cancel") << QStringList{"wrong"} << 0 << 2;
        // A login that fails for another reason than the password is not tried again.
        QTest::newRow("status 500") << QStringList{"secret"} << 500 << 1;
    }

    // The bar counts the devices and the status line names the device in hand.
    void progressCountsDevices()
    {
        RebootDialog dialog;
        fillDialog(dialog, {Plain, Slow});
        QStringList shown;
        auto note = [&] {
            shown << dialog.findChild<QLabel *>("lbStatistic")->text() + " | " +
                         dialog.findChild<QProgressBar *>("pbTotal")->text();
        };
        connect(dialog.action(), &DeviceAction::requestStarted, &dialog, note);
        connect(dialog.action(), &DeviceAction::deviceDone, &dialog, note);
        QSignalSpy results(&dialog, &RebootDialog::rebootDone);
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 15000);
        QCOMPARE(shown,
                 (QStringList{host(Plain) + "... | KVN 1 of 2", host(Plain) + "... | KVN 1 of 2",
                              host(Slow) + "... | KVN 2 of 2", host(Slow) + "... | KVN 2 of 2"}));
    }

    // A failed login fails its device once, and the next device is handled.
    void loginFailures()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, loginStatus);
        g_answers = answers;
        if (loginStatus != 0)
            QVERIFY(m_fleet.setFaults(host(Session),
                                      {{"status", loginStatus}, {"match", "/checklogin.php"}}));
        RebootDialog dialog;
        fillDialog(dialog, {Session, Plain});
        QSignalSpy results(&dialog, &RebootDialog::rebootDone);
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 15000);
        QCOMPARE(results.at(0), (QVariantList{host(Session), true}));
        QCOMPARE(results.at(1), (QVariantList{host(Plain), false}));
        QTEST(g_prompts, "prompts");
        QCOMPARE(g_warnings, QStringList{"Reboot KVNs: Failed to login on " + host(Session) + "."});
        QCOMPARE(uris(m_fleet.requests(host(Session))), QStringList{"POST /checklogin.php"});
        QCOMPARE(rebootsOf(Plain).size(), 1);
    }

    void stoppingARunningAction_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close button") << "close";
    }

    // Every way of closing a running action stops it: nothing more is sent, and nothing
    // is reported for the device in hand or afterwards.
    void stoppingARunningAction()
    {
        QFETCH(QString, how);
        auto dialog = std::make_unique<RebootDialog>();
        fillDialog(*dialog, {Slow, Plain});
        QSignalSpy results(dialog.get(), &RebootDialog::rebootDone);
        QSignalSpy rejected(dialog.get(), &QDialog::rejected);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QTRY_VERIFY_WITH_TIMEOUT(
            dialog->request() &&
                dialog->findChild<QLabel *>("lbStatistic")->text().startsWith(host(Slow)),
            10000);
        if (how == "cancel")
            QTest::mouseClick(dialog->findChild<QPushButton *>("buAbort"), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            dialog->close();
        QCOMPARE(rejected.size(), 1);
        QVERIFY(dialog->action()->isAborted());
        // The slow device answers a marker sent after the cancel only once the answer to
        // the cancelled request has fallen due; a request still running would have had that
        // answer and gone on to the next device, which is asked the same way.
        m_fleet.requestsBeforeMarker(host(Slow));
        QCOMPARE(uris(m_fleet.requestsBeforeMarker(host(Plain))), QStringList());
        QCOMPARE(results.size(), 0);
        QVERIFY(g_warnings.isEmpty());
        dialog.reset();
        // What the dialog handed to deleteLater() goes before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(results.size(), 0);
    }
};

QTEST_MAIN(TestReboot)
#include "tst_reboot.moc"
