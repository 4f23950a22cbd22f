// The device update wizard driven offscreen against kvnsim: a mixed selection updated end
// to end (plain, session login, one device that fails), broken and hostile images refused
// with their reasons, the pages that must move on when a readme or a download fails, a
// kept file checked like a downloaded one, and the ends on the first page.
#include "app/startup.h"
#include "base/appsettings.h"
#include "device/kvnrequest.h"
#include "namedchild.h"
#include "simfleet.h"
#include "uianswers.h"
#include "update/ckvnupdatewizard.h"
#include "update/csavefilespage.h"
#include "update/updatesite.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Covers a chain of requests, not a single one, and has to outlast the wizard's own time-out in
// the "no answer" row.
constexpr int waitMs = 30000;

// Devices: a plain one, one with a session login, one whose installation fails.
const QStringList versions{"16.1.5", "16.4.2", "15.1.9"};
const QStringList offered{"15.1.10", "16.1.6", "16.4.3", "16.5.0"};

// Builds the wizard's rows of address, name, version and an empty fourth field. An index means the
// same device here, in versions and in the fleet, so it has to be below versions.size().
QList<QStringList> deviceTable(const QList<int> &indexes)
{
    QList<QStringList> table;
    for (int index : indexes)
        table << QStringList{SimFleet::deviceAddress(index), QStringLiteral("kvn-%1").arg(index),
                             versions.at(index), QString()};
    return table;
}

// Returns the texts in row order, so that one comparison checks the number of rows, their order
// and their content.
QStringList column(QTreeWidget *tree, int col)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(col);
    return texts;
}

// The wizard's lists and texts, found by the names its form gives them.
QTreeWidget *updatableList(const CKvnUpdateWizard &wizard)
{
    return namedChild<QTreeWidget>(&wizard, "twUpdatable");
}

QTextBrowser *releaseNotes(const CKvnUpdateWizard &wizard)
{
    return namedChild<QTextBrowser>(&wizard, "tbReadme");
}

QTreeWidget *uploadList(const CKvnUpdateWizard &wizard)
{
    return namedChild<QTreeWidget>(&wizard, "twUpload");
}

QLabel *uploadLabel(const CKvnUpdateWizard &wizard)
{
    return namedChild<QLabel>(&wizard, "lbUpload");
}

QLabel *checkLabel(const CKvnUpdateWizard &wizard)
{
    return namedChild<QLabel>(&wizard, "lbCheck");
}

// Adds one for each matching request, so logins and status queries sent to the same device are not
// counted.
int uploadsTo(SimFleet &fleet, const QString &address)
{
    int count = 0;
    for (const QJsonValue &request : fleet.requests(address))
        count += request.toObject().value("uri").toString() == "/binary/bin/upload";
    return count;
}

} // namespace

// The fleet and the download directory are shared by all tests. Uploads change the simulated
// devices and downloads stay on disk, so init() has to undo both before each row.
class TestUpdateWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void mixedSelectionEndToEnd();
    void brokenImagesAreRefused_data();
    void brokenImagesAreRefused();
    void failedTransfersMoveOn_data();
    void failedTransfersMoveOn();
    void keptFileIsCheckedToo_data();
    void keptFileIsCheckedToo();
    void refusedImageIsFetchedAgain();
    void endsOnTheFirstPage_data();
    void endsOnTheFirstPage();
    void unusableServerSetting();

private:
    // Shows a wizard for the devices and takes it to the upload page with every row ticked.
    void runToUploadPage(CKvnUpdateWizard *wizard, const QList<int> &devices);

    SimFleet m_fleet;
    QTemporaryDir m_directory;
};

void TestUpdateWizard::initTestCase()
{
    setApplicationNames();
    UiAnswers::install();
    // The order has to follow versions, because the device addresses are worked out from the
    // position in this array.
    const QJsonArray devices{
        QJsonObject{{"swversion", versions.at(0)}, {"type", 243}},
        QJsonObject{{"swversion", versions.at(1)}, {"type", 243}, {"password", "secret"}},
        QJsonObject{{"swversion", versions.at(2)}, {"type", 239}},
    };
    QVERIFY2(m_fleet.start(QJsonObject{
                 {"devices", devices},
                 {"updateServer",
                  QJsonObject{{"imageSize", 3000},
                              {"deviceVersions", QJsonArray::fromStringList(offered)}}}}),
             qPrintable(m_fleet.errorString()));
    // Has to equal the password given to the second device above. With it in the cache the session
    // login can go through without asking the user.
    KVNRequest::setPasswordCache(SimFleet::deviceAddress(1), "secret");
}

void TestUpdateWizard::init()
{
    ScopedSettings().clear();
    UiAnswers::clear();
    QVERIFY(m_fleet.setUpdateServerFaults(QJsonObject()));
    QVERIFY(m_fleet.setUpdateServer({{"versionList", QJsonValue()}, {"images", QJsonObject()}}));
    // A successful upload raises a device's version, for example from 16.1.5 to 16.1.6. Without
    // this reset the next test would find nothing to update.
    for (int i = 0; i < versions.size(); ++i) {
        QVERIFY(
            m_fleet.setDeviceState(SimFleet::deviceAddress(i), {{"swversion", versions.at(i)}}));
        QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(i), QJsonObject()));
    }
    const QDir directory(m_directory.path());
    for (const QString &name : directory.entryList(QDir::Files))
        QVERIFY(QFile::remove(directory.filePath(name)));
    // Has to come after the settings were cleared. It makes the save page propose the test's
    // directory, which runToUploadPage() then confirms.
    ScopedSettings().setValue(CSaveFilesPage::tempPathKey, m_directory.path());
    m_fleet.clearRequests();
}

void TestUpdateWizard::runToUploadPage(CKvnUpdateWizard *wizard, const QList<int> &devices)
{
    wizard->setDevices(deviceTable(devices));
    wizard->checkForUpdates();
    wizard->show();
    // The version list and the release notes arrive over the network, and the wizard turns to this
    // page by itself when they are in.
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(CKvnUpdateWizard::UpdatablePage), waitMs);
    QVERIFY(wizard->button(QWizard::NextButton)->isEnabled());
    wizard->next();
    QCOMPARE(wizard->currentId(), int(CKvnUpdateWizard::SavePage));
    QCOMPARE(wizard->field("DirectoryName").toString(), m_directory.path());
    wizard->next();
    // The downloads run between the two pages and the wizard moves on by itself once they have
    // ended, whether they succeeded or not.
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(CKvnUpdateWizard::UploadPage), waitMs);
}

void TestUpdateWizard::mixedSelectionEndToEnd()
{
    CKvnUpdateWizard wizard(nullptr, false);
    wizard.setDevices(deviceTable({0, 1, 2}));
    // Confines the error to the upload, so the third device passes the earlier steps like the
    // others and fails at the installation itself.
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(2),
                              {{"status", 500}, {"match", "/binary/bin/upload"}}));
    wizard.checkForUpdates();
    wizard.show();
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentId(), int(CKvnUpdateWizard::UpdatablePage), waitMs);
    QCOMPARE(column(updatableList(wizard), 3), (QStringList{"16.1.6", "16.4.3", "15.1.10"}));
    QVERIFY(releaseNotes(wizard)->toPlainText().contains("KVN software 16.1.6"));
    // Unticking every row leaves nothing to go on with.
    for (int i = 0; i < 3; ++i)
        updatableList(wizard)->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());
    for (int i = 0; i < 3; ++i)
        updatableList(wizard)->topLevelItem(i)->setCheckState(0, Qt::Checked);
    // The first step leads to the save page, the second accepts its directory and starts the
    // downloads.
    wizard.next();
    wizard.next();
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentId(), int(CKvnUpdateWizard::UploadPage), waitMs);
    QCOMPARE(column(uploadList(wizard), 3),
             (QStringList{"kvnsw-16.1.6.bin", "kvnsw-16.4.3.bin", "kvnsw-15.1.10.bin"}));
    QCOMPARE(wizard.buttonText(QWizard::CustomButton1), QString("&Start"));
    QVERIFY(uploadLabel(wizard)->text().startsWith("Software directory: " + m_directory.path()));

    // The results are compared straight after the click without waiting, which relies on the click
    // returning when all uploads have ended.
    QTest::mouseClick(wizard.button(QWizard::CustomButton1), Qt::LeftButton);
    // True marks a device whose update failed.
    const QMap<QString, bool> expected{{SimFleet::deviceAddress(0), false},
                                       {SimFleet::deviceAddress(1), false},
                                       {SimFleet::deviceAddress(2), true}};
    QCOMPARE(wizard.results(), expected);
    for (int i = 0; i < 3; ++i) {
        // Icons cannot be compared directly, so both are drawn at the same size and compared as
        // images.
        const QImage icon = uploadList(wizard)->topLevelItem(i)->icon(0).pixmap(16).toImage();
        const QString file = i == 2 ? ":/tree/error.png" : ":/tree/ok.png";
        QCOMPARE(icon, QIcon(file).pixmap(16).toImage());
        // One upload for each device, the failing one included: it is not tried again, and it does
        // not keep the others from their turn.
        QCOMPARE(uploadsTo(m_fleet, SimFleet::deviceAddress(i)), 1);
    }
    // The right image on each device; the session device was logged in first.
    QCOMPARE(m_fleet.device(SimFleet::deviceAddress(0)).value("swversion").toString(), "16.1.6");
    QCOMPARE(m_fleet.device(SimFleet::deviceAddress(1)).value("swversion").toString(), "16.4.3");
    QCOMPARE(m_fleet.device(SimFleet::deviceAddress(2)).value("swversion").toString(), "15.1.9");
    QVERIFY(uploadLabel(wizard)->text().contains("Failed: " + SimFleet::deviceAddress(2)));
    QVERIFY(wizard.button(QWizard::FinishButton)->isVisible());
    // The images were downloaded whole into the chosen directory, nothing else.
    QCOMPARE(QDir(m_directory.path()).entryList(QDir::Files),
             (QStringList{"kvnsw-15.1.10.bin", "kvnsw-16.1.6.bin", "kvnsw-16.4.3.bin"}));
}

void TestUpdateWizard::brokenImagesAreRefused_data()
{
    QTest::addColumn<QJsonObject>("image");
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong kind") << QJsonObject{{"kind", "fw"}}
                                << "it is a Firmware image, not a software image";
    QTest::newRow("wrong version")
        << QJsonObject{{"version", "16.4.4"}} << "it holds version 16.4.4, not 16.4.3";
    // Replaces just the first number in the image: 16.4.3 becomes 15.4.3, and the other two still
    // agree with the file name.
    QTest::newRow("wrong major") << QJsonObject{{"major", 15}}
                                 << "it holds version 15.4.3, not 16.4.3";
    QTest::newRow("no image") << QJsonObject{{"invalid", true}} << "it is no valid software image";
    QTest::newRow("cut") << QJsonObject{{"cut", 1000}} << "it is incomplete (1000 of 3128 bytes)";
    // Size and header hold; only the server's digest list tells.
    QTest::newRow("other content")
        << QJsonObject{{"tampered", true}} << "its content does not match the server's digest";
}

void TestUpdateWizard::brokenImagesAreRefused()
{
    QFETCH(QJsonObject, image);
    QFETCH(QString, reason);
    // Just the image for 16.4.3 is changed. Device 0 needs 16.1.6 and shows that a good image is
    // still used beside a refused one.
    QVERIFY(m_fleet.setUpdateServer({{"images", QJsonObject{{"16.4.3", image}}}}));
    CKvnUpdateWizard wizard(nullptr, false);
    runToUploadPage(&wizard, {0, 1});
    // The good image stays; the broken one is named with its reason.
    QCOMPARE(column(uploadList(wizard), 0), QStringList{SimFleet::deviceAddress(0)});
    QVERIFY2(uploadLabel(wizard)->text().endsWith("Not used:\nkvnsw-16.4.3.bin: " + reason),
             qPrintable(uploadLabel(wizard)->text()));
    // The refused image is not kept for a later run.
    QCOMPARE(QDir(m_directory.path()).entryList(QDir::Files), QStringList{"kvnsw-16.1.6.bin"});
    QTest::mouseClick(wizard.button(QWizard::CustomButton1), Qt::LeftButton);
    // Counted after Start was clicked: the device whose image was refused receives nothing, while
    // the other one gets its upload.
    QCOMPARE(uploadsTo(m_fleet, SimFleet::deviceAddress(1)), 0);
    QCOMPARE(uploadsTo(m_fleet, SimFleet::deviceAddress(0)), 1);
}

void TestUpdateWizard::failedTransfersMoveOn_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("readme");  // what the first row shows
    QTest::addColumn<QString>("notUsed"); // the upload page's list of failures
    // Missing release notes do not stop the update: the image is still downloaded and listed.
    QTest::newRow("readme") << "/download/kvn/16.4.3/readme"
                            << ""
                            << "";
    // With a single device this download is also the last one, so the page has to move on after a
    // failure with no further transfer to carry it.
    QTest::newRow("last download") << "/download/kvn/16.4.3/kvnsw"
                                   << "KVN software 16.4.3"
                                   << "\nNot used:\nkvnsw-16.4.3.bin: Error 404 - Not Found";
}

void TestUpdateWizard::failedTransfersMoveOn()
{
    QFETCH(QString, failing);
    QFETCH(QString, readme);
    QFETCH(QString, notUsed);
    QVERIFY(m_fleet.setUpdateServerFaults({{"status", 404}, {"match", failing}}));
    CKvnUpdateWizard wizard(nullptr, false);
    wizard.setDevices(deviceTable({1}));
    wizard.checkForUpdates();
    wizard.show();
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentId(), int(CKvnUpdateWizard::UpdatablePage), waitMs);
    // A 404 page is no readme.
    QCOMPARE(releaseNotes(wizard)->toPlainText().contains("KVN software 16.4.3"),
             !readme.isEmpty());
    QVERIFY(!releaseNotes(wizard)->toPlainText().contains("404"));
    wizard.next();
    wizard.next();
    QTRY_COMPARE_WITH_TIMEOUT(wizard.currentId(), int(CKvnUpdateWizard::UploadPage), waitMs);
    const QString label = uploadLabel(wizard)->text();
    if (notUsed.isEmpty()) {
        QCOMPARE(column(uploadList(wizard), 3), QStringList{"kvnsw-16.4.3.bin"});
    } else {
        // An update exists; what failed is why it cannot be installed.
        QCOMPARE(label, "No update can be installed." + notUsed);
        QCOMPARE(wizard.buttonText(QWizard::CancelButton), QString("&Close"));
        QVERIFY(QDir(m_directory.path()).entryList(QDir::Files).isEmpty());
    }
}

void TestUpdateWizard::keptFileIsCheckedToo_data()
{
    QTest::addColumn<bool>("whole");
    QTest::newRow("a broken file is fetched again") << false;
    QTest::newRow("a whole file is offered and used") << true;
}

// A file already in the directory is checked before it is offered: one that would not pass
// is replaced by a fresh download without a question; a whole one is offered, and when the
// user keeps it, installed without a download.
void TestUpdateWizard::keptFileIsCheckedToo()
{
    QFETCH(bool, whole);
    const QString local = QDir(m_directory.path()).filePath("kvnsw-16.4.3.bin");
    // The whole file comes from a complete first run, so it is one that passes the check. The
    // requests are then cleared, so that run's download does not enter the count below.
    if (whole) {
        CKvnUpdateWizard first(nullptr, false);
        runToUploadPage(&first, {1});
        QVERIFY(QFile::exists(local));
        m_fleet.clearRequests();
    } else {
        QFile kept(local);
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("not an image at all");
        kept.close();
    }
    // In the row with the broken file this answer stays unused, since that file is replaced
    // without a question.
    UiAnswers::questionAnswers = {false}; // keep it
    CKvnUpdateWizard wizard(nullptr, false);
    runToUploadPage(&wizard, {1});
    QCOMPARE(UiAnswers::questions,
             whole ? QStringList{"KVN Update Wizard: kvnsw-16.4.3.bin already exists.\nOverwrite?"}
                   : QStringList());
    QCOMPARE(column(uploadList(wizard), 3), QStringList{"kvnsw-16.4.3.bin"});
    int downloads = 0;
    for (const QJsonValue &request : m_fleet.requests("update"))
        downloads += request.toObject().value("uri").toString().endsWith("kvnsw-16.4.3.bin");
    QCOMPARE(downloads, whole ? 0 : 1);
    // Holds for both rows: the kept file is unchanged, and the short text written above has been
    // replaced by the complete image.
    QCOMPARE(QFileInfo(local).size(), qint64(3128));
}

// An image that fails its check (here cut short by the server) is removed at once; the
// next run fetches it again instead of offering it for use.
void TestUpdateWizard::refusedImageIsFetchedAgain()
{
    QVERIFY(
        m_fleet.setUpdateServer({{"images", QJsonObject{{"16.4.3", QJsonObject{{"cut", 1000}}}}}}));
    {
        CKvnUpdateWizard wizard(nullptr, false);
        runToUploadPage(&wizard, {1});
        QCOMPARE(uploadList(wizard)->topLevelItemCount(), 0);
        QCOMPARE(uploadLabel(wizard)->text(),
                 QStringLiteral("No update can be installed.\nNot used:\nkvnsw-16.4.3.bin: it is "
                                "incomplete (1000 of 3128 bytes)"));
        // Hidden files are included, so a partial download under a name with a leading dot would
        // be noticed as well.
        QCOMPARE(QDir(m_directory.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    // An empty set of changes makes the server deliver the proper image again.
    QVERIFY(m_fleet.setUpdateServer({{"images", QJsonObject()}}));
    CKvnUpdateWizard wizard(nullptr, false);
    runToUploadPage(&wizard, {1});
    QCOMPARE(UiAnswers::questions, QStringList());
    QCOMPARE(column(uploadList(wizard), 3), QStringList{"kvnsw-16.4.3.bin"});
    int downloads = 0;
    for (const QJsonValue &request : m_fleet.requests("update"))
        downloads += request.toObject().value("uri").toString().endsWith("kvnsw-16.4.3.bin");
    // One download for each of the two runs, as the requests are not cleared in between. A count
    // of 1 would mean that the second run had used a leftover file.
    QCOMPARE(downloads, 2);
}

void TestUpdateWizard::endsOnTheFirstPage_data()
{
    QTest::addColumn<QList<int>>("devices");
    QTest::addColumn<QJsonObject>("server");
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QString>("text");
    const QString none = "There are currently no updates available.";
    QTest::newRow("nothing selected") << QList<int>() << QJsonObject() << QJsonObject() << none;
    // The list offers 16.1.5, the very version device 0 already runs.
    QTest::newRow("nothing newer")
        << QList<int>{0} << QJsonObject{{"versionList", "/d/kvnsw-16.1.5.bin"}} << QJsonObject()
        << none;
    // Both entries carry newer versions than 16.1.5, but one path climbs out of its directory and
    // the other names another host. Neither may be offered.
    QTest::newRow("hostile list") << QList<int>{0}
                                  << QJsonObject{{"versionList",
                                                  "/download/../../etc/kvnsw-16.1.6.bin\n"
                                                  "http://evil.example/kvnsw-16.1.7.bin"}}
                                  << QJsonObject() << none;
    // An answer with an error status ends like an empty list, while the row after it, with no
    // answer at all, is reported as a failed connection.
    QTest::newRow("error status") << QList<int>{0} << QJsonObject() << QJsonObject{{"status", 500}}
                                  << none;
    QTest::newRow("no answer") << QList<int>{0} << QJsonObject() << QJsonObject{{"hang", true}}
                               << "Cannot connect to the update server.";
}

void TestUpdateWizard::endsOnTheFirstPage()
{
    QFETCH(QList<int>, devices);
    QFETCH(QJsonObject, server);
    QFETCH(QJsonObject, faults);
    QFETCH(QString, text);
    QVERIFY(m_fleet.setUpdateServer(server));
    QVERIFY(m_fleet.setUpdateServerFaults(faults));
    CKvnUpdateWizard wizard(nullptr, false);
    wizard.setDevices(deviceTable(devices));
    wizard.checkForUpdates();
    wizard.show();
    // The label is polled because the text arrives with the end of the lookup, and the page check
    // that follows makes sense after that.
    QTRY_COMPARE_WITH_TIMEOUT(checkLabel(wizard)->text(), text, waitMs);
    QCOMPARE(wizard.currentId(), int(CKvnUpdateWizard::CheckPage));
    QCOMPARE(wizard.buttonText(QWizard::CancelButton), QString("&Close"));
}

// A server setting that cannot be used is said in a warning and on the first page, and
// nothing is sent.
void TestUpdateWizard::unusableServerSetting()
{
    const QByteArray environment = qgetenv(UpdateSite::environmentVariable);
    const auto restore =
        qScopeGuard([&environment] { qputenv(UpdateSite::environmentVariable, environment); });
    // The path after the address makes the setting unusable. The address itself is the simulated
    // server's, so a request sent in spite of that would be counted below.
    const QString value = SimFleet::updateServerAddress() + "/mirror";
    qputenv(UpdateSite::environmentVariable, value.toUtf8());
    QCOMPARE(UpdateSite::host(), QString());
    m_fleet.clearRequests();
    CKvnUpdateWizard wizard(nullptr, false);
    wizard.setDevices(deviceTable({0}));
    wizard.checkForUpdates();
    wizard.show();
    QTRY_COMPARE_WITH_TIMEOUT(checkLabel(wizard)->text(), UpdateSite::configurationError(), waitMs);
    QCOMPARE(wizard.buttonText(QWizard::CancelButton), QString("&Close"));
    QCOMPARE(UiAnswers::warnings.size(), 1);
    QVERIFY2(UiAnswers::warnings.first().contains('"' + value + '"'),
             qPrintable(UiAnswers::warnings.first()));
    QCOMPARE(m_fleet.requests().size(), 0);
}

QTEST_MAIN(TestUpdateWizard)
#include "tst_updatewizard.moc"
