// The maker's update server of the simulator, checked with curl and openssl.
#include "curlclient.h"
#include "peertool.h"
#include "scratchfile.h"
#include "simfleet.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// The path must begin with a slash, as none is added. Both values are filled in by one arg() call,
// so a percent sign in the path is not mistaken for a placeholder.
QString updateUrl(const QString &path)
{
    return QStringLiteral("http://%1%2").arg(SimFleet::updateServerAddress(), path);
}

} // namespace

// One fleet with one update server lives through all tests, and its settings persist from one test
// to the next. A test that changes a setting therefore puts it back, because later tests rely on
// the version 1.0.30 and on the list of four images.
class TestKvnsimUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void versionFileAnnouncesTheManager();
    void installerIsSignedWithTheGivenKey();
    void debianPackageIsOfferedOnRequest();
    void deviceVersionListNamesValidImages();
    void changesWhileRunning();
    void unknownPaths_data();
    void unknownPaths();
    void faults_data();
    void faults();
    void digestListDescribesEachImage();
    void installerSignatureFaults_data();
    void installerSignatureFaults();
    void rawListsAndRedirects();
    void imageOverrides_data();
    void imageOverrides();

private:
    bool verifies(const QString &publicKey, const QByteArray &data, const QByteArray &signature);

    SimFleet m_fleet;
    // The directory holds the keys, the installer and the scratch files handed to external tools;
    // QTemporaryDir deletes it with the test object.
    QTemporaryDir m_directory;
    QString m_openSslPublicKey;
    QByteArray m_installer;
};

// Data and signature go through files because openssl reads them by name. "-rawin" passes the
// message itself, as Ed25519 signs the whole message and not a digest prepared by the caller. The
// result is true when both exit code and message confirm the signature, and false in all other
// cases.
bool TestKvnsimUpdate::verifies(const QString &publicKey, const QByteArray &data,
                                const QByteArray &signature)
{
    const PeerToolResult result = PeerTool::run(
        "openssl", {"pkeyutl", "-verify", "-pubin", "-inkey", publicKey, "-rawin", "-in",
                    writeScratchFile(m_directory, "signed.bin", data), "-sigfile",
                    writeScratchFile(m_directory, "signature.sig", signature)});
    return result.exitCode == 0 && result.out.contains("Signature Verified Successfully");
}

void TestKvnsimUpdate::initTestCase()
{
    if (!PeerTool::available("curl") || !PeerTool::available("openssl"))
        QFAIL("curl or openssl is not installed (scripts/install-deps.sh installs them)");
    // The maker's key, made by openssl; kvnsim signs with it.
    const QString key = m_directory.filePath("maker.pem");
    m_openSslPublicKey = m_directory.filePath("maker-public.pem");
    // The key pair has to exist before the fleet starts, because its path is passed on the
    // simulator's command line.
    QCOMPARE(PeerTool::run("openssl", {"genpkey", "-algorithm", "ED25519", "-out", key}).exitCode,
             0);
    QCOMPARE(PeerTool::run("openssl", {"pkey", "-in", key, "-pubout", "-out", m_openSslPublicKey})
                 .exitCode,
             0);
    // The opening line is 20 bytes, so the installer has 300020. Its content is plain filler,
    // which is enough because the tests compare and verify bytes and never run it.
    m_installer = "MZ a test installer\n" + QByteArray(300000, 'i');
    // The arguments must be set before start(), which launches the simulator with them.
    m_fleet.setExtraArguments({"--update-key", key, "--installer",
                               writeScratchFile(m_directory, "setup.exe", m_installer)});
    // The offered image versions follow from these devices: 16.4.2 leads to 16.4.3 and 16.5.0, and
    // 15.1.9 to 15.1.10 and 15.2.0. The device with the old protocol adds nothing to the list.
    const QJsonArray devices{
        QJsonObject{{"swversion", "16.4.2"}}, QJsonObject{{"swversion", "15.1.9"}, {"type", 239}},
        QJsonObject{{"swversion", "11.6.20"}, {"type", 153}, {"protocol", "old"}}};
    // An image size of 5000 counts the content without the 128-byte header, so a whole image is
    // 5128 bytes.
    const QJsonObject update{
        {"managerVersion", "1.0.30"}, {"releaseDate", "2026/11/30"}, {"imageSize", 5000}};
    QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}, {"updateServer", update}}),
             qPrintable(m_fleet.errorString()));
}

void TestKvnsimUpdate::cleanupTestCase()
{
    QVERIFY2(m_fleet.stop(), qPrintable(m_fleet.output()));
}

void TestKvnsimUpdate::versionFileAnnouncesTheManager()
{
    const CurlReply reply = curlFetch({updateUrl("/download/tools/kvnmanager-version")});
    QCOMPARE(reply.status, 200);
    // The first line that is no comment and matches gives date and version.
    const QRegularExpression pattern("(\\d+/\\d+/\\d+)\\s*:\\s*[Vv]ersion\\s*=\\s*(\\S+)");
    QString date;
    QString version;
    // Comments and blank lines are skipped and the loop stops at the first match, so a later line
    // with another version would not count.
    for (const QByteArray &line : reply.body.split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.trimmed().isEmpty() || text.trimmed().startsWith('#'))
            continue;
        const QRegularExpressionMatch match = pattern.match(text);
        if (match.hasMatch()) {
            date = match.captured(1);
            version = match.captured(2).trimmed();
            break;
        }
    }
    QCOMPARE(date, QString("2026/11/30"));
    QCOMPARE(version, QString("1.0.30"));
    const CurlReply notes = curlFetch({updateUrl("/download/tools/readme-kvnmanager-1.0.30.html")});
    QCOMPARE(notes.status, 200);
    QVERIFY(notes.body.contains("<html>"));
}

void TestKvnsimUpdate::installerIsSignedWithTheGivenKey()
{
    const CurlReply installer = curlFetch({updateUrl("/download/tools/kvnmanager-1.0.30.exe")});
    const CurlReply signature = curlFetch({updateUrl("/download/tools/kvnmanager-1.0.30.exe.sig")});
    QCOMPARE(installer.status, 200);
    QCOMPARE(installer.body, m_installer);
    QCOMPARE(signature.status, 200);
    // A raw Ed25519 signature is always 64 bytes; a PEM or hex form would be longer.
    QCOMPARE(signature.body.size(), 64);
    QVERIFY(verifies(m_openSslPublicKey, installer.body, signature.body));
    // kvnsim wrote the same public key for the manager's setting.
    QFile written(m_fleet.publicKeyPath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QFile made(m_openSslPublicKey);
    QVERIFY(made.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), made.readAll());
    // One changed byte and the proof fails.
    QByteArray tampered = installer.body;
    // The assignment detaches the copy, so installer.body stays as served. Flipping the lowest bit
    // turns the filler 'i' (0x69) into 'h' (0x68).
    tampered[1000] = char(tampered[1000] ^ 1);
    QVERIFY(!verifies(m_openSslPublicKey, tampered, signature.body));
}

void TestKvnsimUpdate::debianPackageIsOfferedOnRequest()
{
    const QString versionPath = "/download/tools/kvnmanager-version";
    const QString path = "/download/tools/kvnmanager_1.0.30-1_amd64.deb";
    // At first the version line ends right after the number; the file field appears once the
    // package is switched on.
    QVERIFY(curlFetch({updateUrl(versionPath)}).body.endsWith("\n2026/11/30 : version = 1.0.30\n"));
    QCOMPARE(curlFetch({updateUrl(path)}).status, 404);
    QVERIFY(m_fleet.setUpdateServer({{"managerPackage", "deb"}}));
    // All replies are fetched before the setting is put back and before anything is checked. A
    // failed check leaves the function at once, and would otherwise leave "deb" set for the tests
    // that follow.
    const CurlReply version = curlFetch({updateUrl(versionPath)});
    const CurlReply package = curlFetch({updateUrl(path)});
    const CurlReply signature = curlFetch({updateUrl(path + ".sig")});
    const CurlReply installer = curlFetch({updateUrl("/download/tools/kvnmanager-1.0.30.exe")});
    QVERIFY(m_fleet.setUpdateServer({{"managerPackage", "exe"}}));
    // The version file's line names the package for installations from the package.
    QVERIFY2(version.body.contains(
                 "\n2026/11/30 : version = 1.0.30 : file = kvnmanager_1.0.30-1_amd64.deb\n"),
             version.body.constData());
    QCOMPARE(package.status, 200);
    QCOMPARE(signature.status, 200);
    QVERIFY(verifies(m_openSslPublicKey, package.body, signature.body));
    // An ar archive whose first member says which format of Debian package it is.
    const PeerToolResult members =
        PeerTool::run("ar", {"t", writeScratchFile(m_directory, "package.deb", package.body)});
    QCOMPARE(members.exitCode, 0);
    QCOMPARE(members.out, QByteArray("debian-binary\ndata.tar.xz\n"));
    // The installer is still there for every other installation.
    QCOMPARE(installer.body, m_installer);
    // An unknown kind of package is refused and setUpdateServer() returns false.
    QVERIFY(!m_fleet.setUpdateServer({{"managerPackage", "rpm"}}));
}

void TestKvnsimUpdate::deviceVersionListNamesValidImages()
{
    const CurlReply list = curlFetch({updateUrl("/download/tools/kvnxxx-versions")});
    QCOMPARE(list.status, 200);
    // The leading ".*" is greedy and takes all it can: in "kvnsw-16.4.3.bin" the group captures
    // just "6.4.3". The loop therefore uses the whole match as the path and reads the numbers with
    // the second pattern, which is tied to "kvnsw-".
    const QRegularExpression imageLine(".*(\\d+\\.\\d+\\.\\d+).*\\.bin");
    const QRegularExpression versionInName("kvnsw-(\\d+)\\.(\\d+)\\.(\\d+)\\.bin$");
    QStringList versions;
    for (const QByteArray &line : list.body.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty() || text.startsWith('#'))
            continue;
        const QRegularExpressionMatch match = imageLine.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        const QString path = match.captured(0).trimmed();
        // The match must cover the whole line, so nothing may stand before or after the path.
        QCOMPARE(path, text);
        const QRegularExpressionMatch name = versionInName.match(path);
        QVERIFY(name.hasMatch());
        versions << QStringList{name.captured(1), name.captured(2), name.captured(3)}.join('.');

        const CurlReply image = curlFetch({updateUrl(path)});
        QCOMPARE(image.status, 200);
        QCOMPARE(image.body.size(), 128 + 5000);
        // The length 8 keeps the two zero bytes that end the mark; without it the literal would
        // stop after "KVNIsw".
        QCOMPARE(image.body.left(8), QByteArray("KVNIsw\0\0", 8));
        // The header's numbers are 32-bit big-endian. The one at 12 is the size of the content
        // without the header; those at 32, 36 and 40 are major, minor and patch, and must agree
        // with the file name.
        QCOMPARE(qFromBigEndian<quint32>(image.body.constData() + 12), 5000u);
        QCOMPARE(qFromBigEndian<quint32>(image.body.constData() + 32), name.captured(1).toUInt());
        QCOMPARE(qFromBigEndian<quint32>(image.body.constData() + 36), name.captured(2).toUInt());
        QCOMPARE(qFromBigEndian<quint32>(image.body.constData() + 40), name.captured(3).toUInt());
        // The notes lie beside the image: /download/kvn/16.4.3/kvnsw-16.4.3.bin leads to
        // /download/kvn/16.4.3/readme-16.4.3.html.
        const QString readme =
            path.left(path.lastIndexOf('/')) + "/readme-" + versions.last() + ".html";
        QCOMPARE(curlFetch({updateUrl(readme)}).status, 200);
    }
    // A newer patch and a newer minor for each line of the fleet's current devices.
    QCOMPARE(versions, QStringList({"15.1.10", "15.2.0", "16.4.3", "16.5.0"}));
}

void TestKvnsimUpdate::changesWhileRunning()
{
    // An explicit list replaces the one derived from the fleet's devices, which is why 16.4.3 is
    // gone below.
    QVERIFY2(m_fleet.setUpdateServer(
                 {{"managerVersion", "1.1.0"}, {"deviceVersions", QJsonArray{"16.9.9"}}}),
             qPrintable(m_fleet.errorString()));
    QVERIFY(curlFetch({updateUrl("/download/tools/kvnmanager-version")})
                .body.contains("version = 1.1.0"));
    QCOMPARE(curlFetch({updateUrl("/download/tools/kvnmanager-1.1.0.exe")}).status, 200);
    QCOMPARE(curlFetch({updateUrl("/download/tools/kvnmanager-1.0.30.exe")}).status, 404);
    const QByteArray list = curlFetch({updateUrl("/download/tools/kvnxxx-versions")}).body;
    QVERIFY(list.contains("/download/kvn/16.9.9/kvnsw-16.9.9.bin\n"));
    QVERIFY(!list.contains("16.4.3"));
    // A version needs three parts, so "16.9" is refused.
    QVERIFY(!m_fleet.setUpdateServer({{"deviceVersions", QJsonArray{"16.9"}}}));
    // The derived list is written out here to restore it. digestListDescribesEachImage() counts
    // its four images, and later tests fetch 16.4.3.
    QVERIFY(m_fleet.setUpdateServer(
        {{"managerVersion", "1.0.30"},
         {"deviceVersions", QJsonArray{"15.1.10", "15.2.0", "16.4.3", "16.5.0"}}}));
}

void TestKvnsimUpdate::unknownPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("other installer") << "/download/tools/kvnmanager-9.9.9.exe";
    QTest::newRow("unlisted image") << "/download/kvn/16.9.8/kvnsw-16.9.8.bin";
    // Both versions are on offer, but the directory names one and the file the other.
    QTest::newRow("mismatched image") << "/download/kvn/16.4.3/kvnsw-16.5.0.bin";
    QTest::newRow("elsewhere") << "/index.html";
}

void TestKvnsimUpdate::unknownPaths()
{
    QFETCH(QString, path);
    QCOMPARE(curlFetch({updateUrl(path)}).status, 404);
}

void TestKvnsimUpdate::faults_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("status");
    // curl ends with 7 when the connection is refused and with 28 when time runs out; without a
    // response the status is 0. A 503 is a complete response, so the exit code is 0.
    QTest::newRow("refuse") << QJsonObject{{"connect", "refuse"}} << 7 << 0;
    QTest::newRow("never connect") << QJsonObject{{"connect", "timeout"}} << 28 << 0;
    QTest::newRow("hang") << QJsonObject{{"hang", true}} << 28 << 0;
    QTest::newRow("status") << QJsonObject{{"status", 503}} << 0 << 503;
}

void TestKvnsimUpdate::faults()
{
    QFETCH(QJsonObject, faults);
    QFETCH(int, exitCode);
    QFETCH(int, status);
    QVERIFY2(m_fleet.setUpdateServerFaults(faults), qPrintable(m_fleet.errorString()));
    // "never connect" runs into the limit of one second for connecting. "hang" does connect and is
    // ended by the two seconds for the whole transfer.
    const CurlReply reply = curlFetch({"--connect-timeout", "1", "--max-time", "2",
                                       updateUrl("/download/tools/kvnmanager-version")});
    QCOMPARE(reply.exitCode, exitCode);
    QCOMPARE(reply.status, status);
    QVERIFY(m_fleet.setUpdateServerFaults(QJsonObject()));
    // A normal answer now shows that the fault is really lifted, so the next row starts from a
    // working server.
    QCOMPARE(curlFetch({updateUrl("/download/tools/kvnmanager-version")}).status, 200);
}

void TestKvnsimUpdate::digestListDescribesEachImage()
{
    const CurlReply digests = curlFetch({updateUrl("/download/tools/kvnxxx-digests")});
    QCOMPARE(digests.status, 200);
    int entries = 0;
    for (const QByteArray &line : digests.body.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // An entry is digest, size and path, parted by single spaces; two spaces in a row would
        // give an empty fourth field and fail the count.
        const QList<QByteArray> fields = line.split(' ');
        QCOMPARE(fields.size(), 3);
        const CurlReply image = curlFetch({updateUrl(QString::fromUtf8(fields.at(2)))});
        QCOMPARE(image.status, 200);
        QCOMPARE(QByteArray::number(image.body.size()), fields.at(1));
        // sha256sum serves as an independent judge. Its output starts with the 64 hex digits,
        // followed by the file name.
        const PeerToolResult sum =
            PeerTool::run("sha256sum", {writeScratchFile(m_directory, "image.bin", image.body)});
        QCOMPARE(sum.out.left(64), fields.at(0));
        ++entries;
    }
    // This count keeps the test honest: an empty list would pass through the loop without a single
    // check.
    QCOMPARE(entries, 4);
}

void TestKvnsimUpdate::installerSignatureFaults_data()
{
    QTest::addColumn<QJsonObject>("change");
    QTest::addColumn<int>("signatureStatus");
    QTest::newRow("tampered installer") << QJsonObject{{"tamperInstaller", true}} << 200;
    QTest::newRow("signature of other bytes") << QJsonObject{{"signature", "wrong"}} << 200;
    QTest::newRow("no signature") << QJsonObject{{"signature", "missing"}} << 404;
}

void TestKvnsimUpdate::installerSignatureFaults()
{
    QFETCH(QJsonObject, change);
    QFETCH(int, signatureStatus);
    QVERIFY(m_fleet.setUpdateServer(change));
    const CurlReply installer = curlFetch({updateUrl("/download/tools/kvnmanager-1.0.30.exe")});
    const CurlReply signature = curlFetch({updateUrl("/download/tools/kvnmanager-1.0.30.exe.sig")});
    // Both settings are reset whichever one the row changed, and before the checks, which may
    // leave the function early.
    QVERIFY(m_fleet.setUpdateServer({{"tamperInstaller", false}, {"signature", "good"}}));
    QCOMPARE(installer.status, 200);
    // Tampering changes bytes but not the length, so the size alone does not give it away.
    QCOMPARE(installer.body.size(), m_installer.size());
    QCOMPARE(signature.status, signatureStatus);
    // With the signature missing there is nothing to verify, and its 404 is the whole test. In the
    // other rows the download succeeds and the proof must fail.
    if (signatureStatus == 200)
        QVERIFY(!verifies(m_openSslPublicKey, installer.body, signature.body));
}

void TestKvnsimUpdate::rawListsAndRedirects()
{
    const QString list = "/download/tools/kvnxxx-versions";
    // Both texts are served byte for byte as given, even a path that climbs out of its directory.
    // This lets a test feed a client lists that the simulator would not generate itself.
    QVERIFY(m_fleet.setUpdateServer({{"versionFile", "# nothing\n2026/01/02:Version=9.9.9\n"},
                                     {"versionList", "../hostile-1.2.3.bin\n"},
                                     {"redirects", QJsonObject{{list, "/mirror" + list}}}}));
    QCOMPARE(curlFetch({updateUrl("/download/tools/kvnmanager-version")}).body,
             QByteArray("# nothing\n2026/01/02:Version=9.9.9\n"));
    // Without "-L" curl shows the redirect itself. With it, below, curl goes on to the path under
    // /mirror, which has to serve the same list.
    const CurlReply moved = curlFetch({updateUrl(list)});
    QCOMPARE(moved.status, 302);
    QCOMPARE(moved.header("Location"), ("/mirror" + list).toUtf8());
    QCOMPARE(curlFetch({"-L", updateUrl(list)}).body, QByteArray("../hostile-1.2.3.bin\n"));
    // A null value removes an override, so the generated files come back, as the next check shows.
    QVERIFY(m_fleet.setUpdateServer({{"versionFile", QJsonValue()},
                                     {"versionList", QJsonValue()},
                                     {"redirects", QJsonObject()}}));
    QVERIFY(curlFetch({updateUrl(list)}).body.contains("/download/kvn/16.4.3/kvnsw-16.4.3.bin"));
    QVERIFY(!m_fleet.setUpdateServer({{"signature", "maybe"}}));
}

void TestKvnsimUpdate::imageOverrides_data()
{
    QTest::addColumn<QJsonObject>("image");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<quint32>("major");
    QTest::addColumn<quint32>("patch");
    QTest::addColumn<int>("size");
    QTest::newRow("firmware") << QJsonObject{{"kind", "fw"}} << QByteArray("fw") << 16u << 3u
                              << 5128;
    // The override changes the header alone: the image is still fetched as 16.4.3 but calls itself
    // 16.4.9.
    QTest::newRow("other version")
        << QJsonObject{{"version", "16.4.9"}} << QByteArray("sw") << 16u << 9u << 5128;
    QTest::newRow("other major") << QJsonObject{{"major", 15}} << QByteArray("sw") << 15u << 3u
                                 << 5128;
    // A cut image ends after 700 bytes, which are the 128 of the header and 572 of the content, so
    // its header can still be read.
    QTest::newRow("cut") << QJsonObject{{"cut", 700}} << QByteArray("sw") << 16u << 3u << 700;
    QTest::newRow("tampered") << QJsonObject{{"tampered", true}} << QByteArray("sw") << 16u << 3u
                              << 5128;
}

void TestKvnsimUpdate::imageOverrides()
{
    QFETCH(QJsonObject, image);
    QFETCH(QByteArray, kind);
    QFETCH(quint32, major);
    QFETCH(quint32, patch);
    QFETCH(int, size);
    // Overrides are keyed by the version in the path. Image and digest list are both fetched while
    // the override is active, so they describe the same state.
    QVERIFY(m_fleet.setUpdateServer({{"images", QJsonObject{{"16.4.3", image}}}}));
    const CurlReply reply = curlFetch({updateUrl("/download/kvn/16.4.3/kvnsw-16.4.3.bin")});
    const QByteArray digests = curlFetch({updateUrl("/download/tools/kvnxxx-digests")}).body;
    QVERIFY(m_fleet.setUpdateServer({{"images", QJsonObject()}}));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.size(), size);
    // The kind follows the four letters "KVNI", so "sw" or "fw" is found at offset 4.
    QCOMPARE(reply.body.mid(4, kind.size()), kind);
    QCOMPARE(qFromBigEndian<quint32>(reply.body.constData() + 32), major);
    QCOMPARE(qFromBigEndian<quint32>(reply.body.constData() + 40), patch);
    // The digest list names the image as it is meant to be: whole, and a tampered one's
    // digest is not that of the bytes served.
    QVERIFY(digests.contains(" 5128 /download/kvn/16.4.3/kvnsw-16.4.3.bin\n"));
    const QByteArray digest =
        QCryptographicHash::hash(reply.body, QCryptographicHash::Sha256).toHex();
    // A listed digest matches the served bytes for a whole, untampered image, even one with a
    // changed kind or version. For the "cut" and "tampered" rows the right side is false, so the
    // digest of the served bytes must not be listed.
    QCOMPARE(digests.contains(digest + " 5128 "), !image.contains("tampered") && size == 5128);
}

QTEST_GUILESS_MAIN(TestKvnsimUpdate)
#include "tst_kvnsim_update.moc"
