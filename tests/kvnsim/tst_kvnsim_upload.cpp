// Image and install-image uploads, in the current and the old protocol, with curl.
#include "curlclient.h"
#include "devicereply.h"
#include "peertool.h"
#include "scratchfile.h"
#include "simfleet.h"
#include "testimages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

// Drives simulated devices over HTTP with curl and checks that uploads are judged, installed or
// refused as expected. A test builds an image in memory, sends it to one device, then checks the
// parsed reply and, in many cases, the state that device reports afterwards. One fleet is started
// before the first test and shared by them all, so versions, faults and delays set on a device
// last into later tests. Qt Test runs the slots in declaration order, and several expectations
// build on that. Tests that inject a fault therefore clear it, and some first reset the software
// version.
class TestKvnsimUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void imageChecks_data();
    void imageChecks();
    void standardMultipartAndChunkedBodies();
    void firmwareMajorLetsSoftwareIn();
    void installImageAddsQueuesDriversAndFiles();
    void brokenInstallImages_data();
    void brokenInstallImages();
    void oldProtocolUploadAndApply();
    void uploadCutAfterBytes_data();
    void uploadCutAfterBytes();
    void installationFaults_data();
    void installationFaults();
    void deviceGoneAfterACutUpload();
    void deviceWritingTheImage();
    void slowDeviceTakesUploads();

private:
    // Posts content as the manager does: its own multipart body with boundary 8fzn2L.
    CurlReply post(int device, const QString &path, const QByteArray &field,
                   const QByteArray &content, const QString &fileName = "image.bin");

    // Started once for the whole run. Tests address its devices by index, 0 to 3, in the order of
    // the list in initTestCase().
    SimFleet m_fleet;
    // Holds the request bodies that curl reads from disk. QTemporaryDir removes the directory with
    // its contents when the test object is destroyed.
    QTemporaryDir m_directory;
};

// A failure here makes Qt Test skip all the test functions, so a machine without curl reports one
// clear reason instead of a failure per test.
void TestKvnsimUpload::initTestCase()
{
    if (!PeerTool::available("curl"))
        QFAIL("curl is not installed (scripts/install-deps.sh installs it)");
    // The position is the device number used by post() and deviceUrl(). Device 0 takes the
    // ordinary and the fault tests, 1 speaks the old protocol, 2 has software and firmware of
    // different majors, and 3 starts with no queues or drivers so that the counts after an install
    // image are exact.
    const QJsonArray devices{
        QJsonObject{{"swversion", "16.1.5"}, {"fwversion", "16.0.3"}},
        QJsonObject{{"swversion", "11.6.20"}, {"type", 153}, {"protocol", "old"}},
        QJsonObject{{"swversion", "15.1.2"}, {"fwversion", "16.0.3"}, {"type", 239}},
        QJsonObject{{"swversion", "16.0.7"}, {"printers", QJsonArray()}, {"drivers", QJsonArray()}},
    };
    QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}), qPrintable(m_fleet.errorString()));
}

void TestKvnsimUpload::cleanupTestCase()
{
    // Stopping is itself a check: if it fails, the output of the fleet becomes the failure
    // message.
    QVERIFY2(m_fleet.stop(), qPrintable(m_fleet.output()));
}

// The body goes through a file because it is binary and can be several hundred kilobytes, too much
// for a command line. The field name is a parameter since images go in as "binfile" and install
// images as "export". The file name gets a Windows directory in front, so the device has to cope
// with a full client path.
CurlReply TestKvnsimUpload::post(int device, const QString &path, const QByteArray &field,
                                 const QByteArray &content, const QString &fileName)
{
    const QString body =
        writeScratchFile(m_directory, "body.txt",
                         TestImages::multipartBody(field, "C:\\images\\" + fileName, content));
    // The explicit content type replaces the form type curl would send by default. --data-binary
    // matters too: plain --data drops line breaks when it reads a file, which would damage both
    // the multipart framing and the image.
    return curlFetch({"-H", "Content-type: " + TestImages::multipartType(), "-H",
                      "Cache-Control: no-cache", "--data-binary", "@" + body,
                      deviceUrl(device, path)});
}

// The version columns give the state of device 0 after the row, and accepted images stay installed
// for the rows below. The device starts at 16.1.5 and 16.0.3; "software" makes that 16.1.7,
// "firmware" raises the second to 16.2.0, and "header only" brings the first to 16.1.8. Moving or
// adding an accepted row means adjusting every row after it.
void TestKvnsimUpload::imageChecks_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("swversion");
    QTest::addColumn<QString>("fwversion");

    // The minor's low four bits count for software images: 0x11 reads as 1.
    QTest::newRow("software") << TestImages::image("sw", 16, 0x11, 7, 3000) << ""
                              << "16.1.7"
                              << "16.0.3";
    QTest::newRow("firmware") << TestImages::image("fw", 16, 2, 0, 500) << ""
                              << "16.1.7"
                              << "16.2.0";
    // A module is accepted but changes neither reported version, so both columns repeat the
    // previous row.
    QTest::newRow("module") << TestImages::image("mod", 16, 3, 0, 10) << ""
                            << "16.1.7"
                            << "16.2.0";
    // A payload of zero bytes is valid: the header alone is enough to install version 16.1.8.
    QTest::newRow("header only") << TestImages::image("sw", 16, 1, 8, 0) << ""
                                 << "16.1.8"
                                 << "16.2.0";
    // From here on every row is refused, so the versions stay at 16.1.8 and 16.2.0. These images
    // carry patch 9 or another major, which would show up if one were installed after all.
    QTest::newRow("reversed magic")
        << TestImages::withWord(TestImages::image("sw", 16, 1, 9, 100), 0, 0x494E564B)
        << "Invalid image: wrong magic"
        << "16.1.8"
        << "16.2.0";
    // The size must match exactly. The header announces 1000 payload bytes and 1001 follow.
    QTest::newRow("one byte more than the header says")
        << TestImages::image("sw", 16, 1, 9, 1000) + 'x' << "Invalid image: wrong size"
        << "16.1.8"
        << "16.2.0";
    // Overwrites the size word at offset 12, so the header announces 268435456 bytes while only
    // 100 follow.
    QTest::newRow("payload size too large")
        << TestImages::withWord(TestImages::image("sw", 16, 1, 9, 100), 12, 0x10000000)
        << "Invalid image: wrong size"
        << "16.1.8"
        << "16.2.0";
    // The kind has to match as a whole; beginning with "sw" is not enough.
    QTest::newRow("sw followed by a letter")
        << TestImages::image("swx", 16, 1, 9, 10) << "Invalid image: unknown image type"
        << "16.1.8"
        << "16.2.0";
    QTest::newRow("unknown kind") << TestImages::image("zip", 16, 1, 9, 10)
                                  << "Invalid image: unknown image type"
                                  << "16.1.8"
                                  << "16.2.0";
    // The length is checked before the magic: these bytes have no valid magic either, yet the
    // expected error is about the size.
    QTest::newRow("127 bytes") << QByteArray(127, 'K') << "Image too small"
                               << "16.1.8"
                               << "16.2.0";
    QTest::newRow("empty") << QByteArray() << "Image too small"
                           << "16.1.8"
                           << "16.2.0";
    // Software and firmware of device 0 are both of major 16, so an image of major 15 fits
    // neither.
    QTest::newRow("other major") << TestImages::image("sw", 15, 1, 0, 10)
                                 << "Image version 15.1.0 does not fit this device"
                                 << "16.1.8"
                                 << "16.2.0";
}

// Sends the image to device 0 and then asks the device for its versions in a second request, so a
// refused image is also shown to have changed nothing.
void TestKvnsimUpload::imageChecks()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, error);
    QFETCH(QString, swversion);
    QFETCH(QString, fwversion);
    const CurlReply reply = post(0, "/binary/bin/upload", "binfile", image);
    // A refused image is answered with status 200 as well; the error is found only in the reply
    // body.
    QCOMPARE(reply.status, 200);
    const DeviceReply parsed = DeviceReply::parse(reply.body);
    QVERIFY(parsed.wellFormed);
    QCOMPARE(parsed.hasError, !error.isEmpty());
    QCOMPARE(parsed.error, error);
    const DeviceReply info = DeviceReply::parse(curlFetch({deviceUrl(0, "/binary/info")}).body);
    QCOMPARE(info.params.value("swversion"), swversion);
    QCOMPARE(info.params.value("fwversion"), fwversion);
}

// Sends the same kind of image in two other framings: a form that curl builds itself, with a
// boundary of its own choosing, and the manager's form without a length announced in advance.
void TestKvnsimUpload::standardMultipartAndChunkedBodies()
{
    const QString image =
        writeScratchFile(m_directory, "kvn-16.1.9.bin", TestImages::image("sw", 16, 1, 9, 70000));
    CurlReply reply = curlFetch({"-F", "binfile=@" + image, deviceUrl(0, "/binary/bin/upload")});
    QCOMPARE(reply.status, 200);
    QCOMPARE(DeviceReply::parse(reply.body).response, QString("Installed sw image 16.1.9"));

    // A chunked body of the manager's multipart form.
    const QString body = writeScratchFile(
        m_directory, "chunked.txt",
        TestImages::multipartBody("binfile", "x.bin", TestImages::image("sw", 16, 1, 10, 100000)));
    // Drops the records of earlier uploads so that the single record expected below belongs to the
    // chunked one.
    m_fleet.clearRequests();
    reply = curlFetch({"-H", "Content-Type: " + TestImages::multipartType(), "-H",
                       "Transfer-Encoding: chunked", "--data-binary", "@" + body,
                       deviceUrl(0, "/binary/bin/upload")});
    QCOMPARE(reply.status, 200);
    QCOMPARE(DeviceReply::parse(reply.body).response, QString("Installed sw image 16.1.10"));
    const QJsonArray records = m_fleet.requests(SimFleet::deviceAddress(0));
    QCOMPARE(records.size(), 1);
    // The recorded length equals the size of the file sent, so the chunk framing is not counted.
    // JSON numbers are doubles, hence the conversion before comparing with a 64-bit file size.
    QCOMPARE(qint64(records[0].toObject().value("bodyLength").toDouble()), QFileInfo(body).size());
}

void TestKvnsimUpload::firmwareMajorLetsSoftwareIn()
{
    // Software 15, firmware 16: a software image of major 16 fits, and the device then
    // reports the type number of major 16 over SNMP.
    const CurlReply reply =
        post(2, "/binary/bin/upload", "binfile", TestImages::image("sw", 16, 0, 1, 64));
    QVERIFY(!DeviceReply::parse(reply.body).hasError);
    // Reads the state from the simulator itself rather than over HTTP. The device was configured
    // with 15.1.2 and type 239, so both values below must have changed.
    const QJsonObject state = m_fleet.device(SimFleet::deviceAddress(2));
    QCOMPARE(state.value("swversion").toString(), QString("16.0.1"));
    QCOMPARE(state.value("type").toInt(), 243);
}

// Uploads a complete install image to the empty device 3 and reads everything back: queue and
// driver values through the details page, driver files byte for byte.
void TestKvnsimUpload::installImageAddsQueuesDriversAndFiles()
{
    // The install image: a kvninfo document with queue and driver fragments (values
    // escaped; queue name and info UTF-8, the rest Latin-1), then the driver files.
    const QByteArray queue =
        "<printer><param name=\"name\">" + QString("Drücker &amp; Co").toUtf8() +
        "</param><param name=\"printer-location\">" + QString("Büro").toLatin1() +
        "</param><param name=\"printer-info\">Info</param>"
        "<param name=\"device-uri\">lpd://192.0.2.7/q</param>"
        "<param name=\"thinprint-id\">7</param><param name=\"thinprint-class\">c</param>"
        "<param name=\"thinprint-driver\">d</param><param name=\"raw-port\">9101</param>"
        "\n<smb><data>DATA</data><secdesc>SD</secdesc></smb>\n</printer>\n";
    // The name has 34 characters, so it does not fit a field of 28 bytes and has to come from the
    // driver's file list.
    const QString longName = "a-driver-file-with-a-long-name.dll"; // over 28 bytes
    const QByteArray driver = "<driver><param name=\"name\">New Driver</param>\n"
                              "<param name=\"version\">3</param>\n"
                              "<param name=\"environment\">Windows x64</param>\n"
                              "<files>\n<file>new.dll</file>\n<file>" +
                              longName.toUtf8() +
                              "</file>\n</files>\n"
                              "\n<smb>\n<data>DD</data>\n<init>II</init>\n</smb>\n</driver>\n";
    // Files as another device writes them: the header's bytes 4 to 35 are the writer's own
    // (here no size and no name, and the magic once more), so that only the magic tells
    // where a file begins; they are named in the order the drivers name them.
    const QByteArray first = TestImages::driverFile("new.dll", 1700000500, 300);
    QByteArray second = TestImages::driverFile(longName, 1700000600, 1000);
    // Both replacements keep the length, so the payload stays at its offset. The first fills bytes
    // 4 to 35, the second puts the magic at byte 8 again. A reader that took each magic for a new
    // file would split this one after eight bytes.
    second.replace(4, 32, QByteArray(32, '\xEF'));
    second.replace(8, 4, first.left(4));
    // The files follow the end tag directly, in the order of the driver's file list. Swapping
    // first and second would store each under the other's name.
    const QByteArray image = "<kvninfo>\n<printers>\n" + queue + "</printers>\n<drivers>\n" +
                             driver + "</drivers>\n</kvninfo>\n" + first + second;
    const CurlReply reply = post(3, "/binary/bin/upload", "export", image, "kvnimage.tmp");
    const DeviceReply parsed = DeviceReply::parse(reply.body);
    QVERIFY2(!parsed.hasError, qPrintable(parsed.error));
    QCOMPARE(parsed.response, QString("Installed 1 queues, 1 drivers and 2 driver files"));

    const DeviceReply details =
        DeviceReply::parse(curlFetch({deviceUrl(3, "/binary/details")}).body);
    QCOMPARE(details.printers.size(), 1);
    // Checks two steps at once: the UTF-8 bytes are decoded and the escaped ampersand is turned
    // back into a plain one. The location below arrives as Latin-1 in the same document.
    QCOMPARE(details.printers[0].value("name"), QString("Drücker & Co"));
    QCOMPARE(details.printers[0].value("printer-location"), QString("Büro"));
    QCOMPARE(details.printers[0].value("raw-port"), QString("9101"));
    QCOMPARE(details.printers[0].value("secdesc"), QString("SD"));
    QCOMPARE(details.drivers.size(), 1);
    QCOMPARE(details.drivers[0].value("environment"), QString("Windows x64"));
    // The details page joins the file names with a vertical bar, in document order.
    QCOMPARE(details.drivers[0].value("files"), "new.dll|" + longName);
    QCOMPARE(details.drivers[0].value("init"), QString("II"));
    QCOMPARE(curlFetch({deviceUrl(3, "/binary/getfile?fn=new.dll")}).body, first);
    // The whole file comes back including its overwritten header, so the device must store the
    // bytes as received and not write a header of its own.
    QCOMPARE(curlFetch({deviceUrl(3, "/binary/getfile?fn=" + longName)}).body, second);
}

void TestKvnsimUpload::brokenInstallImages_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("error");
    // A well-formed document without drivers. It names no files, so whatever is appended to it
    // gets as far as the driver file checks.
    const QByteArray document = "<kvninfo>\n<printers>\n</printers>\n</kvninfo>\n";
    QTest::newRow("unclosed element")
        << QByteArray("<kvninfo>\n<printers>\n</kvninfo>\n") << "invalid configuration file";
    QTest::newRow("no end") << QByteArray("<kvninfo>\n<printers>\n")
                            << "without its kvninfo end tag";
    QTest::newRow("driver file with wrong magic")
        << document + TestImages::driverFile("a.dll", 1, 10, 0x12345678) << "invalid driver file";
    // The header reaches at least to byte 35, so 30 bytes end inside it.
    QTest::newRow("truncated driver file header")
        << document + TestImages::driverFile("a.dll", 1, 100).left(30)
        << "truncated driver file header";
    QTest::newRow("a file the drivers do not name")
        << document + TestImages::driverFile("a.dll", 1, 100)
        << "more driver files than the drivers name (0)";
}

void TestKvnsimUpload::brokenInstallImages()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, error);
    const CurlReply reply = post(3, "/binary/bin/upload", "export", image);
    const DeviceReply parsed = DeviceReply::parse(reply.body);
    QVERIFY(parsed.hasError);
    // Looks for a part of the message only, so the table can leave out the text around it.
    QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
}

// Walks device 1 through the two steps of the old protocol: the upload only stores an image under
// its file name, and apply.cgi installs it by that name. Errors come as HTML with status 200, so
// the marker's presence or absence tells failure from success.
void TestKvnsimUpload::oldProtocolUploadAndApply()
{
    // The pages of the current protocol do not exist on this device yet. The same request is
    // repeated after each applied image to see which protocol the device speaks.
    QCOMPARE(curlFetch({deviceUrl(1, "/binary/info")}).status, 404);
    QCOMPARE(curlFetch({deviceUrl(1, "/binary/details")}).status, 404);
    const QByteArray marker = "Error:&nbsp;</font>";

    CurlReply reply = post(1, "/admin/sw_upload.php", "binfile",
                           TestImages::withWord(TestImages::image("sw", 16, 2, 0, 10), 0, 1));
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.contains(marker + "Invalid image: wrong magic."));
    reply = post(1, "/admin/sw_upload.php", "binfile", TestImages::image("fw", 11, 3, 0, 10));
    QVERIFY(reply.body.contains(marker + "This image type is not supported."));
    reply = curlFetch({"--data", "in=never.bin", deviceUrl(1, "/cgi-bin/apply.cgi")});
    QVERIFY(reply.body.contains(marker + "No uploaded image named never.bin."));

    // A module: uploaded, applied, the device stays an old one.
    reply =
        post(1, "/admin/sw_upload.php", "binfile", TestImages::image("mod", 11, 4, 0, 10), "m.bin");
    QVERIFY(!reply.body.contains(marker));
    // The form is the POST body; a name in the query string is not read.
    reply = curlFetch({"-X", "POST", deviceUrl(1, "/cgi-bin/apply.cgi?in=m.bin")});
    QVERIFY(reply.body.contains(marker + "No uploaded image named ."));
    reply = curlFetch({"--data", "in=m.bin", deviceUrl(1, "/cgi-bin/apply.cgi")});
    QVERIFY(!reply.body.contains(marker));
    QCOMPARE(curlFetch({deviceUrl(1, "/binary/info")}).status, 404);

    // New software makes it a device the manager can handle.
    reply =
        post(1, "/admin/sw_upload.php", "binfile", TestImages::image("sw", 16, 2, 0, 10), "sw.bin");
    QVERIFY(!reply.body.contains(marker));
    reply = curlFetch({"--data", "in=sw.bin", deviceUrl(1, "/cgi-bin/apply.cgi")});
    QVERIFY(!reply.body.contains(marker));
    // This page answered 404 until now. Device 1 speaks the current protocol from here on, so a
    // later test cannot use it as an old one.
    const DeviceReply info = DeviceReply::parse(curlFetch({deviceUrl(1, "/binary/info")}).body);
    QCOMPARE(info.params.value("swversion"), QString("16.2.0"));
}

void TestKvnsimUpload::uploadCutAfterBytes_data()
{
    QTest::addColumn<int>("cuts");
    // A count of 0 means no limit: all three uploads of the test are cut.
    QTest::newRow("every upload") << 0;
    QTest::newRow("the next two") << 2;
}

// The device reads the head and so many body bytes, then drops the connection: curl sees
// the upload fail, the record keeps what arrived, and nothing is installed. A fault for a
// number of uploads is gone once they are cut.
void TestKvnsimUpload::uploadCutAfterBytes()
{
    QFETCH(int, cuts);
    // Minor 1: the device stays one without a session login.
    const QByteArray image = TestImages::image("sw", 16, 1, 7, 300000);
    // Earlier tests and the previous row leave other versions behind. Starting from 16.1.5 makes
    // an installed 16.1.7 visible.
    QVERIFY(m_fleet.setDeviceState(SimFleet::deviceAddress(0), {{"swversion", "16.1.5"}}));
    QVERIFY(m_fleet.setFaults(
        SimFleet::deviceAddress(0),
        {{"cutUploadAfterBytes", 5000}, {"cutUploads", cuts}, {"match", "/binary/bin/upload"}}));
    // Needed for the count in the loop, which expects one record per attempt, cut uploads
    // included.
    m_fleet.clearRequests();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const CurlReply reply = post(0, "/binary/bin/upload", "binfile", image);
        // With cuts at 2, attempts 0 and 1 are cut and attempt 2 goes through; with 0 all three
        // are cut.
        const bool cut = cuts == 0 || attempt < cuts;
        QCOMPARE(reply.exitCode != 0, cut);
        const QJsonArray records = m_fleet.requests(SimFleet::deviceAddress(0));
        QCOMPARE(records.size(), attempt + 1);
        const QJsonObject record = records.last().toObject();
        QCOMPARE(record.value("complete").toBool(), !cut);
        if (cut)
            QCOMPARE(record.value("bodyLength").toInt(), 5000);
        else
            QVERIFY(DeviceReply::parse(reply.body).response.startsWith("Installed sw image"));
    }
    // Other paths are not cut.
    QCOMPARE(curlFetch({deviceUrl(0, "/binary/info")}).status, 200);
    // With unlimited cuts the version is still 16.1.5; with two, the third upload has installed
    // 16.1.7.
    QCOMPARE(m_fleet.device(SimFleet::deviceAddress(0)).value("swversion").toString(),
             QString(cuts == 0 ? "16.1.5" : "16.1.7"));
    // The unlimited fault never runs out by itself and would cut the uploads of the tests that
    // follow.
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), {}));
}

void TestKvnsimUpload::installationFaults_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QStringList>("outcomes"); // per upload: the reply's error, or "installed"
    QTest::addColumn<QString>("version");      // the device's afterwards
    // Two failures are used up by the first two uploads, so the third one installs and the version
    // moves to 16.1.7.
    QTest::newRow("fails twice, then installs")
        << QJsonObject{{"installFailures", 2}}
        << QStringList{"Installation failed: the flash memory could not be written",
                       "Installation failed: the flash memory could not be written", "installed"}
        << "16.1.7";
    // The replies claim success both times, and only the version read afterwards shows that
    // nothing changed.
    QTest::newRow("keeps its version")
        << QJsonObject{{"keepsVersion", true}} << QStringList{"installed", "installed"} << "16.1.5";
}

// A device whose installations fail a number of times, or that answers as if it had
// installed the image and keeps its version: what the manager's rollouts must cope with.
void TestKvnsimUpload::installationFaults()
{
    QFETCH(QJsonObject, faults);
    QFETCH(QStringList, outcomes);
    QFETCH(QString, version);
    const QString device = SimFleet::deviceAddress(0);
    QVERIFY(m_fleet.setDeviceState(device, {{"swversion", "16.1.5"}}));
    QVERIFY(m_fleet.setFaults(device, faults));
    // One upload per expected outcome, always the same image, so the length of the list decides
    // how often the device is tried.
    for (const QString &outcome : outcomes) {
        const DeviceReply reply = DeviceReply::parse(
            post(0, "/binary/bin/upload", "binfile", TestImages::image("sw", 16, 1, 7, 1000)).body);
        if (outcome == "installed") {
            QVERIFY(!reply.hasError);
            QCOMPARE(reply.response, QString("Installed sw image 16.1.7"));
        } else {
            QCOMPARE(reply.error, outcome);
        }
    }
    QCOMPARE(m_fleet.device(device).value("swversion").toString(), version);
    QVERIFY(m_fleet.setFaults(device, {}));
    // Puts the version back, since the first row ends at 16.1.7.
    QVERIFY(m_fleet.setDeviceState(device, {{"swversion", "16.1.5"}}));
}

// A device that goes away during an upload: the upload is cut and the device refuses
// connections until its reboot time has passed.
void TestKvnsimUpload::deviceGoneAfterACutUpload()
{
    const QString device = SimFleet::deviceAddress(0);
    QVERIFY(m_fleet.setDeviceState(device, {{"swversion", "16.1.5"}, {"rebootSeconds", 3}}));
    QVERIFY(m_fleet.setFaults(device, {{"cutUploadAfterBytes", 5000},
                                       {"cutUploads", 1},
                                       {"offlineAfterCut", true},
                                       {"match", "/binary/bin/upload"}}));
    const CurlReply cut =
        post(0, "/binary/bin/upload", "binfile", TestImages::image("sw", 16, 1, 7, 300000));
    QVERIFY(cut.exitCode != 0);
    // Polls because curl can return before the simulator reports the device as offline.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fleet.device(device).value("online").toBool(), 10000);
    // Has to run within the three seconds of reboot time. A refused connection gives curl a
    // non-zero exit code and no HTTP status to compare.
    QVERIFY(curlFetch({deviceUrl(0, "/binary/info")}).exitCode != 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_fleet.device(device).value("online").toBool(), 30000);
    QCOMPARE(curlFetch({deviceUrl(0, "/binary/info")}).status, 200);
    QCOMPARE(m_fleet.device(device).value("swversion").toString(), QString("16.1.5"));
    QVERIFY(m_fleet.setFaults(device, {}));
}

// A device that takes its time to write an image says nothing until it is done.
void TestKvnsimUpload::deviceWritingTheImage()
{
    QVERIFY(m_fleet.setDeviceState(SimFleet::deviceAddress(0), {{"writeMs", 1500}}));
    // Confirms that the delay was taken over before the time is measured.
    QCOMPARE(m_fleet.device(SimFleet::deviceAddress(0)).value("writeMs").toInt(), 1500);
    QElapsedTimer clock;
    clock.start();
    const CurlReply reply =
        post(0, "/binary/bin/upload", "binfile", TestImages::image("sw", 16, 1, 8, 64));
    const qint64 waited = clock.elapsed();
    // Resets the delay before the checks, because a failing QCOMPARE returns from the function at
    // once and would leave the device slow for the next test. The time was taken earlier, so this
    // call does not count.
    QVERIFY(m_fleet.setDeviceState(SimFleet::deviceAddress(0), {{"writeMs", 0}}));
    QCOMPARE(DeviceReply::parse(reply.body).response, QString("Installed sw image 16.1.8"));
    // Only a lower bound is checked: starting curl and a busy machine can lengthen the wait but
    // not shorten it.
    QVERIFY2(waited >= 1500, qPrintable(QString::number(waited)));
}

// A device that answers late still reads an upload as one: the image is installed, the
// answer only comes after the delay.
void TestKvnsimUpload::slowDeviceTakesUploads()
{
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), {{"latencyMs", 1000}}));
    QElapsedTimer clock;
    clock.start();
    const CurlReply reply =
        post(0, "/binary/bin/upload", "binfile", TestImages::image("sw", 16, 1, 9, 64));
    const qint64 waited = clock.elapsed();
    // The fault is cleared ahead of the checks so that a failed one does not leave the latency in
    // place.
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), QJsonObject()));
    QCOMPARE(reply.status, 200);
    QCOMPARE(DeviceReply::parse(reply.body).response, QString("Installed sw image 16.1.9"));
    QVERIFY2(waited >= 1000, qPrintable(QString::number(waited)));
    QCOMPARE(m_fleet.device(SimFleet::deviceAddress(0)).value("swversion").toString(),
             QString("16.1.9"));
}

// Creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestKvnsimUpload)
#include "tst_kvnsim_upload.moc"
