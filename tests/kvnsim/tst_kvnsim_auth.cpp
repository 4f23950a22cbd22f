// Session login, cookies and Basic authentication of the simulated devices, with curl: a
// device asks for what a device as described asks for (the password on its protected paths,
// whatever session a request holds; the session for its actions), in that order.
#include "curlclient.h"
#include "devicereply.h"
#include "peertool.h"
#include "simfleet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// The "&", "+", blank and "%" all change meaning in a form body, so a lost or doubled encoding
// step shows up as a refused login. Encoded by loginForm it reads "p%26ss%2Bw%20rd%25".
const QString sessionPassword = "p&ss+w rd%";

// The login form exactly as the manager posts it.
QByteArray loginForm(const QString &password)
{
    return "username=admin&password=" + QUrl::toPercentEncoding(password) +
           "&login=Login&lang=en_EN.UTF-8";
}

// Posts the form unchanged and does not follow redirects, so callers see the 302 and its Location
// themselves. With a cookieJar path curl saves the cookies it receives there for a later "-b";
// without one the cookie is found only in the Set-Cookie header of the reply.
CurlReply login(int device, const QByteArray &form, const QString &cookieJar = QString())
{
    QStringList options{"-H",
                        "Content-Type: application/x-www-form-urlencoded",
                        "-H",
                        "Cache-Control: no-cache",
                        "--data-binary",
                        QString::fromLatin1(form)};
    if (!cookieJar.isEmpty())
        options << "-c" << cookieJar;
    return curlFetch(options + QStringList{deviceUrl(device, "/checklogin.php")});
}

} // namespace

// All test functions share one running fleet, so sessions opened by one are still there for the
// next. Qt Test runs the slots in the order they are declared, and the first test relies on it: it
// expects exactly one session on device 0 after its own login.
class TestKvnsimAuth : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sessionLoginGivesACookieThatOpensActions();
    void refusedLogins_data();
    void refusedLogins();
    void sessionIsPerDeviceAndEndsWithReboot();
    void accessRules_data();
    void accessRules();
    void challengeThenCredentials();
    void refusalComesBeforeALargeBody();

private:
    SimFleet m_fleet;
    QTemporaryDir m_directory;
};

void TestKvnsimAuth::initTestCase()
{
    if (!PeerTool::available("curl"))
        QFAIL("curl is not installed (scripts/install-deps.sh installs it)");
    // The position in this array is the device number used by the tests. The expectations below
    // treat 0 as having a password and sessions, 1 as having a password but no sessions, 3 as
    // open, 4 as serving the old pages, and 5 as having sessions but no password. Add new devices
    // at the end, or the numbers in the tests shift.
    const QJsonArray devices{
        QJsonObject{{"swversion", "16.4.2"}, {"password", sessionPassword}, {"rebootSeconds", 1}},
        QJsonObject{{"swversion", "15.1.9"}, {"type", 239}, {"password", "secret"}},
        QJsonObject{{"swversion", "15.2.0"}, {"type", 241}, {"password", "other"}},
        QJsonObject{{"swversion", "16.1.5"}},
        QJsonObject{
            {"swversion", "11.6.20"}, {"type", 153}, {"protocol", "old"}, {"password", "secret"}},
        QJsonObject{{"swversion", "16.4.2"}},
    };
    QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}), qPrintable(m_fleet.errorString()));
}

void TestKvnsimAuth::cleanupTestCase()
{
    // A failed stop fails the run too, with the simulator's output as the message.
    QVERIFY2(m_fleet.stop(), qPrintable(m_fleet.output()));
}

void TestKvnsimAuth::sessionLoginGivesACookieThatOpensActions()
{
    const QString jar = m_directory.filePath("session.jar");
    // The same credentials and the same action are sent before and after the login, so the cookie
    // jar is the only difference between the refusal and the success.
    const QStringList basic{"--basic", "-u", "admin:" + sessionPassword};
    const QStringList create{"--data", "ac=create", deviceUrl(0, "/binary/bin/backup")};
    // Without a session the device refuses every action, also with its password.
    QCOMPARE(DeviceReply::parse(curlFetch(basic + create).body).error,
             QStringLiteral("not logged in"));
    // The page redirects to the login form while there is no session; after the login the same
    // address answers 200.
    QCOMPARE(curlFetch({deviceUrl(0, "/home1.php")}).header("Location"), QByteArray("/login.php"));

    const CurlReply reply = login(0, loginForm(sessionPassword), jar);
    QCOMPARE(reply.status, 302);
    QVERIFY(reply.header("Location").contains("/home1.php"));
    QVERIFY(reply.header("Set-Cookie").startsWith("PHPSESSID="));
    // Holds only while no earlier test has logged in on device 0.
    QCOMPARE(m_fleet.device(SimFleet::deviceAddress(0)).value("sessions").toInt(), 1);

    const CurlReply action = curlFetch(QStringList{"-b", jar} + basic + create);
    QCOMPARE(action.status, 200);
    QVERIFY(!DeviceReply::parse(action.body).hasError);
    QCOMPARE(curlFetch({"-b", jar, deviceUrl(0, "/home1.php")}).status, 200);
    // Reading the summary needs neither.
    QCOMPARE(curlFetch({deviceUrl(0, "/binary/info")}).status, 200);
}

void TestKvnsimAuth::refusedLogins_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::newRow("wrong password") << loginForm("wrong");
    QTest::newRow("wrong user") << QByteArray("username=root&password=") +
                                       QUrl::toPercentEncoding(sessionPassword) +
                                       "&login=Login&lang=en_EN.UTF-8";
    // Unencoded, "+" is a blank and "&" ends the field: not the password any more.
    QTest::newRow("password not form-encoded") << QByteArray("username=admin&password=") +
                                                      sessionPassword.toLatin1() +
                                                      "&login=Login&lang=en_EN.UTF-8";
    // An empty form makes refusedLogins() send a bare POST instead of calling login(), so this row
    // has no form content type either.
    QTest::newRow("empty body") << QByteArray();
}

void TestKvnsimAuth::refusedLogins()
{
    QFETCH(QByteArray, form);
    const CurlReply reply = form.isEmpty()
                                ? curlFetch({"-X", "POST", deviceUrl(0, "/checklogin.php")})
                                : login(0, form);
    // A refused login answers 302 just like a successful one. What tells them apart is the target
    // of the redirect, which must not be the home page, and the absence of a cookie.
    QCOMPARE(reply.status, 302);
    QVERIFY(!reply.header("Location").isEmpty());
    QVERIFY(!reply.header("Location").contains("/home1.php"));
    QVERIFY(reply.header("Set-Cookie").isEmpty());
}

void TestKvnsimAuth::sessionIsPerDeviceAndEndsWithReboot()
{
    // Two logins open two sessions on device 0: the one in the jar is tried again after the
    // reboot, the other is carried by hand to device 2.
    const QString jar = m_directory.filePath("per-device.jar");
    QCOMPARE(login(0, loginForm(sessionPassword), jar).status, 302);
    // From "PHPSESSID=abc; path=/" the split keeps "PHPSESSID=abc", and mid(10) drops the ten
    // characters of the name and "=", leaving "abc". The cookie is sent as a plain header below
    // because curl offers jar cookies only to the host that set them.
    const QByteArray cookie =
        "PHPSESSID=" +
        login(0, loginForm(sessionPassword)).header("Set-Cookie").split(';').first().mid(10);
    // Another device does not know the session.
    const CurlReply foreign =
        curlFetch({"-H", "Cookie: " + QString::fromLatin1(cookie), "--basic", "-u", "admin:other",
                   "--data", "ac=del", deviceUrl(2, "/binary/bin/backup")});
    // The request carries device 2's own password, so it passes the password check and the refusal
    // is about the session alone.
    QCOMPARE(foreign.status, 200);
    QCOMPARE(DeviceReply::parse(foreign.body).error, QStringLiteral("not logged in"));
    QVERIFY(m_fleet.reboot(SimFleet::deviceAddress(0)));
    // The summary needs neither password nor session, so a 200 shows just that the device answers
    // again. Polling allows up to ten seconds for a reboot configured to take one.
    QTRY_COMPARE_WITH_TIMEOUT(curlFetch({deviceUrl(0, "/binary/info")}).status, 200, 10000);
    // Jar and correct password are both sent, which leaves the lost session as the reason for the
    // error.
    const CurlReply after = curlFetch({"-b", jar, "--basic", "-u", "admin:" + sessionPassword,
                                       "--data", "ac=del", deviceUrl(0, "/binary/bin/backup")});
    QCOMPARE(DeviceReply::parse(after.body).error, QStringLiteral("not logged in"));
}

// What a request gets, by device, method, path, credentials and session: a challenge
// (401 with Basic) where a password is wanted and missing, whatever the session; then 405
// for another method; then the error "not logged in" for an action without a session.
void TestKvnsimAuth::accessRules_data()
{
    // Each row is one request. Empty credentials mean that no "-u" is passed, session asks for a
    // login first, and faults are switched on for that row alone.
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("credentials");
    QTest::addColumn<bool>("session");
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // the reply's error element, if it is XML
    const QString password = "admin:" + sessionPassword;
    // The action rows post "ac=del" without naming an image, so this message proves that the
    // request passed the password and session checks.
    const QString noImage = "No backup image given"; // ac=del reached the device's work
    const QJsonObject none;
    const QJsonObject lenient{{"sessionAuthenticates", true}};
    const QJsonObject data{{"protectDataPaths", true}};
    const QString action = "/binary/bin/backup";
    // The rows for device 0 change one condition at a time. A missing password shows in the
    // status, but a missing session comes as status 200 with an error element, so those rows need
    // the error column to tell refusal from success.
    QTest::newRow("action: nothing") << 0 << "POST" << action << "" << false << none << 401 << "";
    QTest::newRow("action: session is no password")
        << 0 << "POST" << action << "" << true << none << 401 << "";
    // The same request as in the row before; only the fault turns the 401 into a 200.
    QTest::newRow("action: lenient device takes the session")
        << 0 << "POST" << action << "" << true << lenient << 200 << noImage;
    QTest::newRow("action: password without session")
        << 0 << "POST" << action << password << false << none << 200 << "not logged in";
    QTest::newRow("action: password and session")
        << 0 << "POST" << action << password << true << none << 200 << noImage;
    QTest::newRow("action: wrong password and session")
        << 0 << "POST" << action << "admin:wrong" << true << none << 401 << "";
    // The session is missing as well, so getting 405 rather than "not logged in" shows that the
    // method is checked first. The password must be right here, or a 401 would hide the 405.
    QTest::newRow("action: wrong method before the session")
        << 0 << "GET" << action << password << false << none << 405 << "";
    // With no password configured there is no challenge, and the request goes straight on to the
    // session check.
    QTest::newRow("action: no password, no session")
        << 5 << "POST" << action << "" << false << none << 200 << "not logged in";
    QTest::newRow("action: no password, session")
        << 5 << "POST" << action << "" << true << none << 200 << noImage;
    // The password alone is enough here, while device 0 answers the same kind of request with "not
    // logged in".
    QTest::newRow("action: device without sessions")
        << 1 << "POST" << action << "admin:secret" << false << none << 200 << noImage;
    QTest::newRow("action: device without sessions, nothing")
        << 1 << "POST" << action << "" << false << none << 401 << "";
    QTest::newRow("probe: nothing") << 1 << "GET"
                                    << "/admin/home1.php"
                                    << "" << false << none << 401 << "";
    QTest::newRow("probe: password") << 1 << "GET"
                                     << "/admin/home1.php"
                                     << "admin:secret" << false << none << 200 << "";
    // Differs from the right password only in the case of one letter.
    QTest::newRow("probe: wrong password") << 1 << "GET"
                                           << "/admin/home1.php"
                                           << "admin:Secret" << false << none << 401 << "";
    QTest::newRow("probe: wrong user") << 1 << "GET"
                                       << "/admin/home1.php"
                                       << "root:secret" << false << none << 401 << "";
    QTest::newRow("probe: device without password") << 3 << "GET"
                                                    << "/admin/home1.php"
                                                    << "" << false << none << 200 << "";
    // These paths are tried with protectDataPaths switched on and must stay open, while the same
    // setting turns the queue, driver and backup paths below into a 401.
    for (const char *path : {"/binary/info", "/binary/details", "/binary/backups"}) {
        QTest::addRow("open: %s", path) << 1 << "GET" << path << "" << false << data << 200 << "";
    }
    QTest::newRow("queues: open") << 1 << "POST"
                                  << "/binary/printers"
                                  << "" << false << none << 200 << "";
    QTest::newRow("queues: protected") << 1 << "POST"
                                       << "/binary/printers"
                                       << "" << false << data << 401 << "";
    QTest::newRow("drivers: protected") << 1 << "POST"
                                        << "/binary/drivers"
                                        << "" << false << data << 401 << "";
    QTest::newRow("driver file: open") << 1 << "GET"
                                       << "/binary/getfile?fn=a"
                                       << "" << false << none << 200 << "";
    QTest::newRow("driver file: protected") << 1 << "GET"
                                            << "/binary/getfile?fn=a"
                                            << "" << false << data << 401 << "";
    QTest::newRow("driver file: password") << 1 << "GET"
                                           << "/binary/getfile?fn=a"
                                           << "admin:secret" << false << data << 200 << "";
    // The 404 means that access was granted and the file was then not found. In the protected row
    // the refusal comes before any lookup, so the same path gives 401.
    QTest::newRow("backup image: open") << 1 << "GET"
                                        << "/backups/x.bin"
                                        << "" << false << none << 404 << "";
    QTest::newRow("backup image: protected") << 1 << "GET"
                                             << "/backups/x.bin"
                                             << "" << false << data << 401 << "";
    QTest::newRow("old upload page: nothing") << 4 << "GET"
                                              << "/admin/sw_upload.php"
                                              << "" << false << none << 401 << "";
    QTest::newRow("old upload page: password") << 4 << "GET"
                                               << "/admin/sw_upload.php"
                                               << "admin:secret" << false << none << 200 << "";
    QTest::newRow("old apply: nothing") << 4 << "POST"
                                        << "/cgi-bin/apply.cgi"
                                        << "" << false << none << 401 << "";
    // Password before method holds for the old pages too: this row has to give the credentials to
    // get as far as the 405.
    QTest::newRow("old apply: wrong method") << 4 << "GET"
                                             << "/cgi-bin/apply.cgi"
                                             << "admin:secret" << false << none << 405 << "";
}

void TestKvnsimAuth::accessRules()
{
    QFETCH(int, device);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, credentials);
    QFETCH(bool, session);
    QFETCH(QJsonObject, faults);
    QFETCH(int, status);
    QFETCH(QString, error);
    const QString address = SimFleet::deviceAddress(device);
    // Set before the login and for every row, also with an empty object, so each row starts from
    // exactly its own faults.
    QVERIFY(m_fleet.setFaults(address, faults));
    // A failing QCOMPARE or QVERIFY returns from the function at once; the guard still clears the
    // faults then, so they do not leak into the next row.
    const auto clear = qScopeGuard([&] { m_fleet.setFaults(address, QJsonObject()); });
    QStringList options{"-X", method};
    if (session) {
        const QString jar = m_directory.filePath(QStringLiteral("rules-%1.jar").arg(device));
        // The rows with a session use devices 0 and 5, and 5 has no password. A session row for
        // another device with a password needs that password added here.
        const QString password = device == 0 ? sessionPassword : QString();
        QCOMPARE(login(device, loginForm(password), jar).status, 302);
        options << "-b" << jar;
    }
    if (!credentials.isEmpty())
        options << "--basic"
                << "-u" << credentials;
    // Queue and driver lists take an XML document, the other POST paths a form. A GET gets no
    // body, since the data option would add one to it as well.
    if (method == "POST") {
        const bool list = path.startsWith("/binary/printers") || path.startsWith("/binary/drivers");
        options << "--data-binary" << (list ? "<xml></xml>" : "ac=del");
    }
    const CurlReply reply = curlFetch(options + QStringList{deviceUrl(device, path)});
    QCOMPARE(reply.status, status);
    if (status == 401)
        QVERIFY(reply.header("WWW-Authenticate").startsWith("Basic realm="));
    if (status == 405)
        QVERIFY(!reply.header("Allow").isEmpty());
    // The prefix match allows a charset after the type. A row that expects an error also fails
    // when the reply is not XML, because the other branch demands an empty error column.
    if (reply.header("Content-Type").startsWith("text/xml"))
        QCOMPARE(DeviceReply::parse(reply.body).error, error);
    else
        QVERIFY(error.isEmpty());
}

void TestKvnsimAuth::challengeThenCredentials()
{
    // curl --anyauth asks first without credentials and answers the challenge, as the
    // manager's HTTP client does.
    m_fleet.clearRequests();
    const CurlReply reply =
        curlFetch({"--anyauth", "-u", "admin:secret", deviceUrl(1, "/admin/home1.php")});
    QCOMPARE(reply.status, 200);
    const QJsonArray records = m_fleet.requests(SimFleet::deviceAddress(1));
    // The log was cleared just before, so the two records are this run's own: the request that was
    // challenged and its repeat with credentials.
    QCOMPARE(records.size(), 2);
    // Turning the header list back into JSON text lets the checks search it without depending on
    // how its entries are laid out.
    const QByteArray first =
        QJsonDocument(records[0].toObject().value("headers").toArray()).toJson();
    const QByteArray second =
        QJsonDocument(records[1].toObject().value("headers").toArray()).toJson();
    QVERIFY(!first.contains("Authorization"));
    QVERIFY(second.contains("Basic YWRtaW46c2VjcmV0"));
}

void TestKvnsimAuth::refusalComesBeforeALargeBody()
{
    const QString path = m_directory.filePath("large.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Eight MiB is large enough for curl to announce the upload with "Expect: 100-continue", and
    // far above the limit checked below.
    file.write(QByteArray(8 * 1024 * 1024, 'x'));
    // Closing flushes the buffered bytes, so that curl, a separate process, finds the complete
    // file.
    file.close();
    m_fleet.clearRequests();
    // The "-F" option makes this a multipart POST. No credentials are given, so device 0 can
    // refuse it from the headers alone.
    const CurlReply reply =
        curlFetch({"-F", "binfile=@" + path, deviceUrl(0, "/binary/bin/upload")});
    QCOMPARE(reply.status, 401);
    // curl waited for "100 Continue", got the refusal, and never sent the body.
    const QJsonArray records = m_fleet.requests(SimFleet::deviceAddress(0));
    QCOMPARE(records.size(), 1);
    // The limit of 1 MiB leaves room for a few body bytes sent early but rules out the whole file
    // of 8 MiB.
    QVERIFY(records[0].toObject().value("bodyLength").toDouble() < 1024 * 1024);
    // The device must still answer normally after the abandoned upload.
    QCOMPARE(curlFetch({deviceUrl(0, "/binary/info")}).status, 200);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestKvnsimAuth)
#include "tst_kvnsim_auth.moc"
