// The device software the maker offers, read from kvnsim's update server: the version
// list and its hostile lines, the digest list, failures and time-outs, transfers side by
// side, the version each device is offered, and the tree's update icons after the first
// refresh of a run.
#include "app/orragui.h"
#include "app/startup.h"
#include "base/appsettings.h"
#include "namedchild.h"
#include "queues/database.h"
#include "simfleet.h"
#include "update/chttp.h"
#include "update/deviceversioncheck.h"
#include "update/deviceversionlist.h"
#include "update/updatesite.h"
#include "views/kvntree.h"
#include "views/kvntreeitem.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Upper limit in milliseconds for each wait. It has to exceed the client's own time-out, or the
// "no answer" row would end in runCheck() instead of in a reported error.
constexpr int waitMs = 20000;

// "version=path" of every image the list offers, oldest first.
QStringList offered(const DeviceVersionList &list)
{
    QStringList entries;
    for (const QString &version : list.versions())
        entries << version + '=' + list.image(version).path;
    return entries;
}

// Keeps the bare uri without the method, so that a path such as listPath can be counted directly.
// requests() fails the test when kvnsim is silent, so an empty result means that nothing was
// recorded.
QStringList requestedUris(SimFleet &fleet)
{
    QStringList uris;
    for (const QJsonValue &request : fleet.requests("update"))
        uris << request.toObject().value("uri").toString();
    return uris;
}

// Finds a row by exact host text and gives nullptr when there is none. The caller uses the result
// unchecked, so the host must have been added first.
KVNTreeItem *rowOf(KVNTree *tree, const QString &host)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->row(i)->host == host)
            return tree->row(i);
    }
    return nullptr;
}

} // namespace

// One simulated fleet serves all the tests. initTestCase() starts it once, and init() puts the
// settings and the update server back before each test and each data row, so a row may change
// either without cleaning up.
class TestDeviceVersions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void versionList_data();
    void versionList();
    void digestsDescribeTheImagesServed();
    void failures_data();
    void failures();
    void errorsLandOnTheirOwnTransfer();
    void latestVersionFor_data();
    void latestVersionFor();
    void firstRefreshMarksRowsWithANewerVersion();
    void serverSetting_data();
    void serverSetting();

private:
    // Runs a check to its end; false when it never ended.
    bool runCheck(DeviceVersionCheck *check, bool *error);

    SimFleet m_fleet;
};

// Returns false when checkDone does not arrive within waitMs, and then leaves *error untouched.
// Callers must therefore test the return value before they look at the flag.
bool TestDeviceVersions::runCheck(DeviceVersionCheck *check, bool *error)
{
    QSignalSpy done(check, &DeviceVersionCheck::checkDone);
    check->start();
    // wait() counts only signals that arrive while it runs. A check has to report from the event
    // loop, even when it fails at once; a checkDone emitted inside start() would be missed here.
    if (!done.wait(waitMs))
        return false;
    *error = done.first().first().toBool();
    return true;
}

void TestDeviceVersions::initTestCase()
{
    setApplicationNames();
    // Comes before anything is sent: a failure in initTestCase() keeps all the tests from running,
    // so none of them can ask a host other than the simulated one.
    QCOMPARE(UpdateSite::host(), SimFleet::updateServerAddress());
    // They get .2, .3 and .4 in this order, which firstRefreshMarksRowsWithANewerVersion() relies
    // on: one device with newer software on offer, one at the newest version, and one of another
    // major version.
    const QJsonArray devices{
        QJsonObject{{"swversion", "16.4.2"}, {"type", 243}},
        QJsonObject{{"swversion", "16.5.0"}, {"type", 243}},
        QJsonObject{{"swversion", "15.2.0"}, {"type", 239}},
    };
    // The size expected of a downloaded image, 128 + 3000, depends on this imageSize.
    const QJsonObject update{{"managerVersion", "1.0.28"}, {"imageSize", 3000}};
    QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}, {"updateServer", update}}),
             qPrintable(m_fleet.errorString()));
}

void TestDeviceVersions::init()
{
    // Also removes the host that serverSetting() stores, which would otherwise redirect the checks
    // of later rows.
    ScopedSettings().clear();
    QVERIFY(m_fleet.setUpdateServerFaults(QJsonObject()));
    // The null versionList has to withdraw a list set by versionList(), so that the server offers
    // deviceVersions again. Tests that set no list expect exactly these three versions.
    QVERIFY(
        m_fleet.setUpdateServer({{"versionList", QJsonValue()},
                                 {"redirects", QJsonObject()},
                                 {"deviceVersions", QJsonArray{"15.2.0", "16.4.3", "16.5.0"}}}));
    // Done last, so that requestedUris() sees only what the current row sends.
    m_fleet.clearRequests();
}

// Each row gives the raw text of the list and the entries that must survive, in the "version=path"
// form of offered(), ordered from oldest to newest.
void TestDeviceVersions::versionList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("expected");
    const QString good = "/download/kvn/16.4.3/kvnsw-16.4.3.bin";
    QTest::newRow("two-digit major") << good << QStringList{"16.4.3=" + good};
    // The second comment line is indented and the last line ends in CR LF; neither the blanks nor
    // the carriage return may reach the path.
    QTest::newRow("comments and blanks")
        << "# " + good + "\n\n   # /download/kvn/16.5.0/kvnsw-16.5.0.bin\n" + good + "\r\n"
        << QStringList{"16.4.3=" + good};
    // Nothing here ends in ".bin", so the result is empty. versionList() still demands a check
    // without error: an empty offer is not a failure.
    QTest::newRow("not an image")
        << "/download/kvn/16.4.3/kvnsw-16.4.3.zip\n/download/kvn/16.4.3/readme-16.4.3.html\n"
           "/download/kvn/16.4.3/kvnsw-16.4.3.bin.txt"
        << QStringList();
    QTest::newRow("later duplicate wins")
        << good + "\n/download/kvn/new/kvnsw-16.4.3.bin"
        << QStringList{"16.4.3=/download/kvn/new/kvnsw-16.4.3.bin"};
    // A suffixed version is left out altogether, not offered as 16.6.0.
    QTest::newRow("pre-release") << "/download/kvn/16.6.0/kvnsw-16.6.0-rc1.bin\n" + good
                                 << QStringList{"16.4.3=" + good};
    // Compared as text, 16.10.0 would come before 16.9.2, and 16.9.12 before it too.
    QTest::newRow("ordered as numbers")
        << "/d/kvnsw-16.10.0.bin\n/d/kvnsw-16.9.12.bin\n/d/kvnsw-16.9.2.bin"
        << QStringList{"16.9.2=/d/kvnsw-16.9.2.bin", "16.9.12=/d/kvnsw-16.9.12.bin",
                       "16.10.0=/d/kvnsw-16.10.0.bin"};
    QTest::newRow("text after the path")
        << good + "  262272 released" << QStringList{"16.4.3=" + good};
    // Only the last line counts, and as 116.4.3, never as 16.4.3 found inside it. The others have
    // an "x" after the number, a dot before it, or a first number of seven digits.
    QTest::newRow("version at a digit boundary only")
        << "/d/kvn116.4.3x.bin\n/d/kvn.16.4.3.bin\n/d/kvnsw-1234567.1.1.bin\n/d/kvnsw116.4.3.bin"
        << QStringList{"116.4.3=/d/kvnsw116.4.3.bin"};
    // Refused are relative paths, parent steps (plain or percent-encoded), full URLs, "//host"
    // forms, backslashes and queries. Each refused line has a version number of its own, so a
    // wrongly accepted one shows up by number in the comparison.
    QTest::newRow("hostile paths")
        << "../../etc/kvnsw-16.4.3.bin\n/download/../../etc/kvnsw-16.4.4.bin\n"
           "http://evil.example/kvnsw-16.4.5.bin\n//evil.example/kvnsw-16.4.6.bin\n"
           "\\download\\kvnsw-16.4.7.bin\n/download/kvn?x=/kvnsw-16.4.8.bin\n"
           "download/kvnsw-16.4.9.bin\n/download/%2e%2e/kvnsw-16.4.10.bin\n"
           "/download/kvn/16.5.0/kvnsw-16.5.0.bin"
        << QStringList{"16.5.0=/download/kvn/16.5.0/kvnsw-16.5.0.bin"};
}

// Sends the text through the server and a whole check instead of calling the parser, so the
// transfer is covered as well.
void TestDeviceVersions::versionList()
{
    QFETCH(QString, list);
    QFETCH(QStringList, expected);
    QVERIFY(m_fleet.setUpdateServer({{"versionList", list}}));
    DeviceVersionCheck check;
    bool error = true;
    QVERIFY(runCheck(&check, &error));
    QVERIFY2(!error, qPrintable(check.errorString()));
    QCOMPARE(offered(check.list()), expected);
    for (const QString &version : check.availableVersions()) {
        const DeviceVersionList::Image image = check.list().image(version);
        // The file name must be the last part of the path and nothing more, so it can carry no
        // directory.
        QCOMPARE(image.fileName, image.path.section('/', -1));
        QVERIFY(!image.fileName.contains('/'));
    }
}

// Downloads each offered image through the check's own client and compares its size and SHA-256
// with what the check reported for that version.
void TestDeviceVersions::digestsDescribeTheImagesServed()
{
    DeviceVersionCheck check;
    bool error = true;
    QVERIFY(runCheck(&check, &error));
    QVERIFY(!error);
    QCOMPARE(check.availableVersions(), (QStringList{"15.2.0", "16.4.3", "16.5.0"}));
    QCOMPARE(check.list().readmePath("16.4.3"), QString("/download/kvn/16.4.3/readme-16.4.3.html"));
    for (const QString &version : check.availableVersions()) {
        const DeviceVersionList::Image image = check.list().image(version);
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        // A new spy for each image, so that first() is this transfer's result: the id at 0 and the
        // error flag at 1.
        QSignalSpy finished(check.client(), &CHttp::requestFinished);
        const int id = check.client()->get(image.path, &body);
        QVERIFY(finished.wait(waitMs));
        QCOMPARE(finished.first().at(0).toInt(), id);
        QCOMPARE(finished.first().at(1).toBool(), false);
        // imageSize counts the payload alone; with the 128-byte header the file has 3128 bytes.
        QCOMPARE(image.size, qint64(128 + 3000));
        QCOMPARE(body.data().size(), image.size);
        QCOMPARE(
            image.sha256,
            QString(QCryptographicHash::hash(body.data(), QCryptographicHash::Sha256).toHex()));
    }
}

// Each row pairs a change of the update server with a fault. An empty object leaves that side as
// init() set it.
void TestDeviceVersions::failures_data()
{
    QTest::addColumn<QJsonObject>("server");
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QString>("error"); // empty: the check succeeds
    QTest::addColumn<bool>("timedOut");
    const QString list = DeviceVersionCheck::listPath;
    QTest::newRow("error status") << QJsonObject() << QJsonObject{{"status", 404}}
                                  << "Error 404 - Not Found" << false;
    QTest::newRow("no answer") << QJsonObject() << QJsonObject{{"hang", true}}
                               << "The server did not answer in time." << true;
    // The target stays on the same host, so the redirect is followed and the usual three versions
    // must come out.
    QTest::newRow("redirect on the server")
        << QJsonObject{{"redirects", QJsonObject{{list, "/mirror" + list}}}} << QJsonObject()
        << QString() << false;
    QTest::newRow("redirect elsewhere")
        << QJsonObject{{"redirects", QJsonObject{{list, "http://127.0.0.99" + list}}}}
        << QJsonObject()
        << "Redirected to http://127.0.0.99" + list + ", which is not the update server." << false;
    // The list redirects to itself, so only a limit on redirects can end this check.
    QTest::newRow("redirect loop") << QJsonObject{{"redirects", QJsonObject{{list, list}}}}
                                   << QJsonObject() << "Too many redirects." << false;
}

void TestDeviceVersions::failures()
{
    QFETCH(QJsonObject, server);
    QFETCH(QJsonObject, faults);
    QFETCH(QString, error);
    QFETCH(bool, timedOut);
    QVERIFY(m_fleet.setUpdateServer(server));
    QVERIFY(m_fleet.setUpdateServerFaults(faults));
    DeviceVersionCheck check;
    bool failed = false;
    QVERIFY(runCheck(&check, &failed));
    // The flag and the text must agree: an error has a message, and a success has none.
    QCOMPARE(failed, !error.isEmpty());
    QCOMPARE(check.errorString(), error);
    QCOMPARE(check.timedOut(), timedOut);
    // A redirect page or an error page never passes for a list.
    const QStringList expected =
        error.isEmpty() ? QStringList{"15.2.0", "16.4.3", "16.5.0"} : QStringList();
    QCOMPARE(check.availableVersions(), expected);
}

// Queues three transfers on one client, the middle one bound to fail, and checks that status and
// message stay with the id that get() returned for it.
void TestDeviceVersions::errorsLandOnTheirOwnTransfer()
{
    // The readme of one version is missing; the images around it are fine.
    QVERIFY(
        m_fleet.setUpdateServerFaults({{"status", 404}, {"match", "/download/kvn/16.4.3/readme"}}));
    DeviceVersionCheck check;
    bool error = true;
    QVERIFY(runCheck(&check, &error));
    CHttp *http = check.client();
    QBuffer first, missing, last;
    for (QBuffer *buffer : {&first, &missing, &last})
        buffer->open(QIODevice::WriteOnly);
    // Made only after the check has ended, since the check shares this client; the spy then sees
    // nothing but the batch below.
    QSignalSpy done(http, &CHttp::done);
    const int a = http->get(check.list().image("15.2.0").path, &first);
    const int b = http->get(check.list().readmePath("16.4.3"), &missing);
    const int c = http->get(check.list().readmePath("16.5.0"), &last);
    QVERIFY(done.wait(waitMs));
    // done speaks for the whole batch, so one failure in three sets its flag; the ids tell which
    // one it was.
    QCOMPARE(done.first().first().toBool(), true);
    QCOMPARE(http->errorString(a), QString());
    QCOMPARE(http->errorString(b), QString("Error 404 - Not Found"));
    QCOMPARE(http->status(b), 404);
    QCOMPARE(http->errorString(c), QString());
    QCOMPARE(first.data().size(), 128 + 3000);
    QVERIFY(missing.data().isEmpty()); // the error page is no readme
    QVERIFY(last.data().contains("16.5.0"));
}

// The rule behind the rows: the highest newer patch of the device's own major.minor line comes
// first, then the highest newer minor of the same major version. An empty result means no offer.
void TestDeviceVersions::latestVersionFor_data()
{
    QTest::addColumn<QString>("offer");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("latest");
    // A device at 2.4.3 is first led to 2.4.7, the end of its line, and only from there to 2.5.0;
    // 3.0.0 is never offered to a 2.x device.
    const QString offer = "/d/kvnsw-2.4.7.bin\n/d/kvnsw-2.5.0.bin\n/d/kvnsw-3.0.0.bin";
    QTest::newRow("own line first") << offer << "2.4.3"
                                    << "2.4.7";
    QTest::newRow("then a newer minor") << offer << "2.4.7"
                                        << "2.5.0";
    QTest::newRow("never another major") << offer << "1.9.9"
                                         << "";
    QTest::newRow("newest already") << offer << "3.0.0"
                                    << "";
    QTest::newRow("not three numbers") << offer << "2.4"
                                       << "";
    // 16.9.10 beats 16.9.9 by number, and also 16.10.0, because the device's own 16.9 line still
    // has something newer.
    QTest::newRow("numbers, not text")
        << "/d/kvnsw-16.9.0.bin\n/d/kvnsw-16.10.0.bin\n/d/kvnsw-16.9.10.bin\n/d/kvnsw-16.9.9.bin"
        << "16.9.1"
        << "16.9.10";
    // The 16.8 line offers nothing, so the highest minor wins: 10 over 9, although text order
    // would say otherwise and the list is not in ascending order.
    QTest::newRow("highest minor") << "/d/kvnsw-16.10.0.bin\n/d/kvnsw-16.9.0.bin"
                                   << "16.8.5"
                                   << "16.10.0";
}

// Parses the offer directly, without the server, as only the choice of version is in question.
void TestDeviceVersions::latestVersionFor()
{
    QFETCH(QString, offer);
    QFETCH(QString, current);
    QFETCH(QString, latest);
    QCOMPARE(DeviceVersionList::parse(offer.toUtf8()).latestVersionFor(current), latest);
}

// Adds the three devices to a real main window and lets the event loop read both them and the
// version list. The icons are then compared, and a reload must not fetch the list again.
void TestDeviceVersions::firstRefreshMarksRowsWithANewerVersion()
{
    OrraGui window;
    auto *tree = namedChild<KVNTree>(&window, "kvnTree");
    // init() has cleared the settings, so the update check has to be on by default; the rest of
    // the test depends on it.
    QVERIFY(tree->preferenceValues().updateCheck);
    for (int i = 0; i < 3; ++i)
        QVERIFY(tree->addHost(SimFleet::deviceAddress(i), false, QString()));
    // These pointers are read again after reload(), which therefore has to keep the row objects.
    KVNTreeItem *older = rowOf(tree, SimFleet::deviceAddress(0));
    KVNTreeItem *newest = rowOf(tree, SimFleet::deviceAddress(1));
    KVNTreeItem *otherMajor = rowOf(tree, SimFleet::deviceAddress(2));
    QTRY_VERIFY_WITH_TIMEOUT(!otherMajor->updateVersions.isEmpty(), waitMs);
    QCOMPARE(older->text(3), QString("16.4.2"));
    // updateVersions holds what is offered for the device's major version, newer or not: the row
    // at 16.5.0 gets the same two entries as the one at 16.4.2. The icon therefore needs a
    // comparison with the running version as well.
    QCOMPARE(older->updateVersions, (QStringList{"16.4.3", "16.5.0"}));
    QCOMPARE(newest->updateVersions, (QStringList{"16.4.3", "16.5.0"}));
    QCOMPARE(otherMajor->updateVersions, QStringList{"15.2.0"});
    // Only 16.4.2 has something newer to go to; 16.5.0 and 15.2.0 already run the highest version
    // offered for their major number.
    QVERIFY(!older->icon(3).isNull());
    QVERIFY(newest->icon(3).isNull());
    QVERIFY(otherMajor->icon(3).isNull());
    QCOMPARE(older->data(3, Qt::ToolTipRole).toString(),
             QString("A software update is available."));
    QCOMPARE(newest->data(3, Qt::ToolTipRole).toString(), QString());

    // Once per run: the next refresh reads the devices, not the list.
    QCOMPARE(requestedUris(m_fleet).count(DeviceVersionCheck::listPath), 1);
    // Created after the first refresh, so that the wait below ends with the reload's own
    // completion.
    QSignalSpy completed(tree, &KVNTree::requestsCompleted);
    tree->reload();
    QVERIFY(completed.wait(waitMs));
    QCOMPARE(requestedUris(m_fleet).count(DeviceVersionCheck::listPath), 1);
    QVERIFY(!older->icon(3).isNull()); // the refresh keeps the icon from the versions
    closeDatabase();
}

// The window test needs the QApplication that this macro creates in a widgets program. The moc
// file included next must be part of this source, because the Q_OBJECT class is declared here;
// through it Qt Test finds the slots.
QTEST_MAIN(TestDeviceVersions)
#include "tst_deviceversions.moc"

void TestDeviceVersions::serverSetting_data()
{
    QTest::addColumn<bool>("fromEnvironment"); // else from the setting
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("host"); // empty: not usable
    QTest::addColumn<int>("port");
    const QString server = SimFleet::updateServerAddress();
    // Runs the same nine values through both sources, 18 rows in all, so that the environment
    // variable and the stored setting are held to the same rules.
    for (const bool environment : {true, false}) {
        const char *where = environment ? "environment" : "setting";
        // Without a port the value means port 80.
        QTest::addRow("%s: address", where) << environment << server << server << 80;
        QTest::addRow("%s: address and port", where)
            << environment << server + ":80" << server << 80;
        QTest::addRow("%s: name and port", where) << environment << "updates.example:8080"
                                                  << "updates.example" << 8080;
        QTest::addRow("%s: URL", where) << environment << "http://" + server + "/"
                                        << "" << 0;
        QTest::addRow("%s: path", where) << environment << server + "/mirror"
                                         << "" << 0;
        QTest::addRow("%s: user", where) << environment << "user@" + server << "" << 0;
        // 0 and 65536 lie just outside the usable range of 1 to 65535.
        QTest::addRow("%s: port 0", where) << environment << server + ":0"
                                           << "" << 0;
        QTest::addRow("%s: port too large", where) << environment << server + ":65536"
                                                   << "" << 0;
        QTest::addRow("%s: blank inside", where) << environment << "update server"
                                                 << "" << 0;
    }
}

// Only a bare host (and port) names the update server; any other value is an error that
// sends nothing, never a reason to ask the maker's server instead.
void TestDeviceVersions::serverSetting()
{
    QFETCH(bool, fromEnvironment);
    QFETCH(QString, value);
    QFETCH(QString, host);
    QFETCH(int, port);
    // Saved first and put back by the guard on every way out, including the early returns that a
    // failed QVERIFY or QCOMPARE makes; later rows would otherwise inherit this row's value.
    const QByteArray environment = qgetenv(UpdateSite::environmentVariable);
    const auto restore =
        qScopeGuard([&environment] { qputenv(UpdateSite::environmentVariable, environment); });
    if (fromEnvironment) {
        qputenv(UpdateSite::environmentVariable, value.toUtf8());
    } else {
        // With the variable gone, only the stored setting can supply the host.
        qunsetenv(UpdateSite::environmentVariable);
        ScopedSettings().setValue(QLatin1String(UpdateSite::hostKey), value);
    }
    // Checked first: a usable name would be looked up by a check.
    QCOMPARE(UpdateSite::host(), host);
    const QString problem = UpdateSite::configurationError();
    if (!host.isEmpty()) {
        QCOMPARE(problem, QString());
        QCOMPARE(int(UpdateSite::port()), port);
        return;
    }
    // The message has to quote the refused value and name the variable or key it came from, so
    // that the user knows which one to correct.
    QVERIFY2(problem.contains('"' + value + '"'), qPrintable(problem));
    QVERIFY2(
        problem.contains(fromEnvironment ? UpdateSite::environmentVariable : UpdateSite::hostKey),
        qPrintable(problem));
    DeviceVersionCheck check;
    bool error = false;
    // Even with nothing to send, the check must end normally through checkDone and carry the
    // configuration problem as its error.
    QVERIFY(runCheck(&check, &error));
    QVERIFY(error);
    QVERIFY(check.siteUnusable());
    QCOMPARE(check.errorString(), problem);
    // init() emptied the record, so no entry here shows that the refused value led to no request
    // to the simulated server.
    QCOMPARE(requestedUris(m_fleet), QStringList());
}
