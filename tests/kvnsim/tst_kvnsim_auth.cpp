// Session login, cookies and Basic authentication of the simulated devices, with curl.
#include "curlclient.h"
#include "devicereply.h"
#include "peertool.h"
#include "simfleet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

const QString sessionPassword = "p&ss+w rd%";

// The login form exactly as the manager posts it.
QByteArray loginForm(const QString &password)
{
    return "username=admin&password=" + QUrl::toPercentEncoding(password) +
           "&login=Login&lang=en_EN.UTF-8";
}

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
    void basicChallenge_data();
    void basicChallenge();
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
    const QJsonArray devices{
        QJsonObject{{"swversion", "16.4.2"}, {"password", sessionPassword}, {"rebootSeconds", 1}},
        QJsonObject{{"swversion", "15.1.9"}, {"type", 239}, {"password", "secret"}},
        QJsonObject{{"swversion", "15.2.0"}, {"type", 241}, {"password", "other"}},
        QJsonObject{{"swversion", "16.1.5"}},
        QJsonObject{
            {"swversion", "11.6.20"}, {"type", 153}, {"protocol", "old"}, {"password", "secret"}},
    };
    QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}), qPrintable(m_fleet.errorString()));
}

void TestKvnsimAuth::cleanupTestCase()
{
    QVERIFY2(m_fleet.stop(), qPrintable(m_fleet.output()));
}

void TestKvnsimAuth::sessionLoginGivesACookieThatOpensActions()
{
    const QString jar = m_directory.filePath("session.jar");
    // Without a session the device refuses every action.
    QCOMPARE(curlFetch({"--data", "ac=create", deviceUrl(0, "/binary/bin/backup")}).status, 403);
    QCOMPARE(curlFetch({deviceUrl(0, "/home1.php")}).header("Location"), QByteArray("/login.php"));

    const CurlReply reply = login(0, loginForm(sessionPassword), jar);
    QCOMPARE(reply.status, 302);
    QVERIFY(reply.header("Location").contains("/home1.php"));
    QVERIFY(reply.header("Set-Cookie").startsWith("PHPSESSID="));
    QCOMPARE(m_fleet.device(SimFleet::deviceAddress(0)).value("sessions").toInt(), 1);

    const CurlReply action =
        curlFetch({"-b", jar, "--data", "ac=create", deviceUrl(0, "/binary/bin/backup")});
    QCOMPARE(action.status, 200);
    QVERIFY(!DeviceReply::parse(action.body).hasError);
    QCOMPARE(curlFetch({"-b", jar, deviceUrl(0, "/home1.php")}).status, 200);
    // Reading the summary needs no session.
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
    QTest::newRow("empty body") << QByteArray();
}

void TestKvnsimAuth::refusedLogins()
{
    QFETCH(QByteArray, form);
    const CurlReply reply = form.isEmpty()
                                ? curlFetch({"-X", "POST", deviceUrl(0, "/checklogin.php")})
                                : login(0, form);
    QCOMPARE(reply.status, 302);
    QVERIFY(!reply.header("Location").isEmpty());
    QVERIFY(!reply.header("Location").contains("/home1.php"));
    QVERIFY(reply.header("Set-Cookie").isEmpty());
}

void TestKvnsimAuth::sessionIsPerDeviceAndEndsWithReboot()
{
    const QString jar = m_directory.filePath("per-device.jar");
    QCOMPARE(login(0, loginForm(sessionPassword), jar).status, 302);
    const QByteArray cookie =
        "PHPSESSID=" +
        login(0, loginForm(sessionPassword)).header("Set-Cookie").split(';').first().mid(10);
    // Another device does not know the session.
    QCOMPARE(curlFetch({"-H", "Cookie: " + QString::fromLatin1(cookie), "--data", "ac=create",
                        deviceUrl(2, "/binary/bin/backup")})
                 .status,
             403);
    QVERIFY(m_fleet.reboot(SimFleet::deviceAddress(0)));
    QTRY_COMPARE_WITH_TIMEOUT(curlFetch({deviceUrl(0, "/binary/info")}).status, 200, 10000);
    QCOMPARE(
        curlFetch({"-b", jar, "--data", "ac=unknown", deviceUrl(0, "/binary/bin/backup")}).status,
        403);
}

void TestKvnsimAuth::basicChallenge_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("credentials");
    QTest::addColumn<int>("status");
    QTest::newRow("probe without password") << 1 << "/admin/home1.php"
                                            << "" << 401;
    QTest::newRow("probe with password") << 1 << "/admin/home1.php"
                                         << "admin:secret" << 200;
    QTest::newRow("probe wrong password") << 1 << "/admin/home1.php"
                                          << "admin:Secret" << 401;
    QTest::newRow("probe wrong user") << 1 << "/admin/home1.php"
                                      << "root:secret" << 401;
    QTest::newRow("summary is open") << 1 << "/binary/info"
                                     << "" << 200;
    QTest::newRow("details are open") << 1 << "/binary/details"
                                      << "" << 200;
    QTest::newRow("backup list is open") << 1 << "/binary/backups"
                                         << "" << 200;
    QTest::newRow("action protected") << 1 << "/binary/bin/backup?ac=x"
                                      << "" << 401;
    QTest::newRow("action with password") << 1 << "/binary/bin/backup?ac=x"
                                          << "admin:secret" << 200;
    QTest::newRow("queues protected") << 1 << "/binary/printers"
                                      << "" << 401;
    QTest::newRow("driver file protected") << 1 << "/binary/getfile?fn=a"
                                           << "" << 401;
    QTest::newRow("backup image protected") << 1 << "/backups/x.bin"
                                            << "" << 401;
    QTest::newRow("device without password") << 3 << "/admin/home1.php"
                                             << "" << 200;
    QTest::newRow("old upload page protected") << 4 << "/admin/sw_upload.php"
                                               << "" << 401;
    QTest::newRow("old upload page") << 4 << "/admin/sw_upload.php"
                                     << "admin:secret" << 200;
}

void TestKvnsimAuth::basicChallenge()
{
    QFETCH(int, device);
    QFETCH(QString, path);
    QFETCH(QString, credentials);
    QFETCH(int, status);
    QStringList options;
    if (!credentials.isEmpty())
        options << "--basic"
                << "-u" << credentials;
    const CurlReply reply = curlFetch(options + QStringList{deviceUrl(device, path)});
    QCOMPARE(reply.status, status);
    if (status == 401)
        QVERIFY(reply.header("WWW-Authenticate").startsWith("Basic realm="));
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
    QCOMPARE(records.size(), 2);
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
    file.write(QByteArray(8 * 1024 * 1024, 'x'));
    file.close();
    m_fleet.clearRequests();
    const CurlReply reply =
        curlFetch({"-F", "binfile=@" + path, deviceUrl(0, "/binary/bin/upload")});
    QCOMPARE(reply.status, 403);
    // curl waited for "100 Continue", got the refusal, and never sent the body.
    const QJsonArray records = m_fleet.requests(SimFleet::deviceAddress(0));
    QCOMPARE(records.size(), 1);
    QVERIFY(records[0].toObject().value("bodyLength").toDouble() < 1024 * 1024);
    QCOMPARE(curlFetch({deviceUrl(0, "/binary/info")}).status, 200);
}

QTEST_GUILESS_MAIN(TestKvnsimAuth)
#include "tst_kvnsim_auth.moc"
