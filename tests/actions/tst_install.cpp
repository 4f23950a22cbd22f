// Software installation against the simulated fleet: the upload body byte for byte, the
// requests each kind of device gets, the results on the right rows, the texts and the event
// log; cancelling while the body is built and while an upload runs; images that change
// after they were chosen and a disk that fills up; cut uploads, retries and devices that
// take their time; the old protocol; devices that already run the version.
#include "actions/installaction.h"
#include "actions/installationcheck.h"
#include "actions/kvninstaller.h"
#include "actions/kvnupdater.h"
#include "actions/oldinstallaction.h"
#include "actions/updatedialog.h"
#include "actions/updateolddialog.h"
#include "app/startup.h"
#include "base/eventlog.h"
#include "base/uihooks.h"
#include "device/kvnrequest.h"
#include "fleethosts.h"
#include "simfleet.h"
#include "simjson.h"
#include "testimage.h"
#include "views/kvntree.h"
#include "views/kvntreeitem.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

QStringList g_log;
QStringList g_warnings;
QStringList g_information;
QStringList g_questions;
bool g_answerYes = false;
QStringList g_answers; // what the password prompt answers, in turn; none left: cancel
QString g_chosenFile;  // what the file chooser answers

// The devices of the fleet below.
enum Device { Plain, Session, Basic, Failing, Old, Cutting, SlowWriter, Refusing, Unsuitable };

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

// The copies of the image that earlier versions wrote before sending it.
QStringList bodyFilesIn(const QString &directory)
{
    return QDir(directory).entryList({"kvnupload*"}, QDir::Files);
}

constexpr qint64 megabyte = 1024 * 1024;

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT
private:
    SimFleet m_fleet;
    QTemporaryDir m_images;
    QTemporaryDir m_temp; // the system's temporary directory for this test
    QString m_image;      // sw 16.4.3, a few blocks long
    QString m_firmware;   // fw 16.2.0

    QJsonArray requestsTo(int device, const QString &uri)
    {
        QJsonArray found;
        for (const QJsonValue &request : m_fleet.requests(host(device))) {
            if (request.toObject().value("uri").toString() == uri)
                found.append(request);
        }
        return found;
    }

    QJsonArray uploadsOf(int device) { return requestsTo(device, "/binary/bin/upload"); }

    // The rows the main window gives: "ipaddr", "hostname", "swversion", "fwversion".
    QList<QStringList> rows(const QList<int> &devices)
    {
        QList<QStringList> result;
        for (int device : devices) {
            const QJsonObject state = m_fleet.device(host(device));
            const bool old = state.value("protocol").toString() == "old";
            result << (old ? QStringList{host(device), QString(), QString(), QString()}
                           : QStringList{host(device), state.value("hostname").toString(),
                                         state.value("swversion").toString(),
                                         state.value("fwversion").toString()});
        }
        return result;
    }

    void fillDialog(UpdateDialog &dialog, const QList<int> &devices)
    {
        dialog.setUpload(hosts(devices), m_image);
        for (int device : devices)
            dialog.setVersion(host(device),
                              m_fleet.device(host(device)).value("swversion").toString());
        dialog.installAction()->setRetries(InstallAction::defaultRetries, 200);
    }

    // Gives the installer the devices, chooses the image and clicks "Install".
    void chooseAndInstall(KVNInstaller &dialog, const QList<int> &devices)
    {
        dialog.setDevices(hosts(devices), rows(devices));
        QTest::mouseClick(dialog.findChild<QPushButton *>("buChoose"), Qt::LeftButton);
        QTest::mouseClick(
            dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok),
            Qt::LeftButton);
    }

    QTreeWidgetItem *rowOf(QDialog &dialog, int index)
    {
        return dialog.findChild<QTreeWidget *>("twKVNs")->topLevelItem(index);
    }

private slots:
    void initTestCase()
    {
        // Upload bodies are made in the system's temporary directory: this one.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        setApplicationNames();
        EventLog::setSink(
            [](int kind, const QString &text) { g_log << QString::number(kind) + ' ' + text; });
        UiHooks::setWarning([](QWidget *, const QString &title, const QString &text) {
            g_warnings << title + ": " + text;
        });
        UiHooks::setInformation([](QWidget *, const QString &title, const QString &text) {
            g_information << title + ": " + text;
        });
        UiHooks::setQuestion([](QWidget *, const QString &title, const QString &text) {
            g_questions << title + ": " + text;
            return g_answerYes;
        });
        UiHooks::setOpenFileChooser([](QWidget *, const QString &, const QString &,
                                       const QString &) { return g_chosenFile; });
        UiHooks::setPasswordPrompt(
            [](QWidget *, const QString &, const QString &, QString *answer) {
                if (g_answers.isEmpty())
                    return false;
                *answer = g_answers.takeFirst();
                return true;
            });
        m_image = m_images.filePath("kvnsw-16.4.3.bin");
        writeImage(m_image, "sw", 16, 4, 3, 3 * megabyte + 777);
        m_firmware = m_images.filePath("kvnfw-16.2.0.bin");
        writeImage(m_firmware, "fw", 16, 2, 0, 5000);
        const QJsonArray devices{
            QJsonObject{{"swversion", "16.1.5"}},
            QJsonObject{{"swversion", "16.4.2"}, {"password", "secret"}},
            QJsonObject{{"swversion", "15.1.9"}, {"fwversion", "16.0.3"}, {"password", "secret"}},
            QJsonObject{{"swversion", "16.1.5"}},
            QJsonObject{{"swversion", "11.6.20"}, {"type", 153}, {"protocol", "old"}},
            QJsonObject{{"swversion", "16.1.5"}},
            QJsonObject{{"swversion", "16.1.5"}},
            QJsonObject{{"swversion", "16.1.5"}},
            QJsonObject{{"swversion", "15.1.9"}, {"fwversion", "15.0.3"}},
        };
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}),
                 qPrintable(m_fleet.errorString()));
    }

    void init()
    {
        g_log.clear();
        g_warnings.clear();
        g_information.clear();
        g_questions.clear();
        g_answers.clear();
        g_answerYes = false;
        KVNRequest::clearPasswordCache();
        for (int device = Plain; device <= Unsuitable; ++device)
            QVERIFY(m_fleet.setFaults(host(device), {}));
        QVERIFY(m_fleet.setFaults(host(Failing),
                                  {{"error", "disk full"}, {"match", "/binary/bin/upload"}}));
        QVERIFY(m_fleet.setFaults(host(Refusing), {{"connect", "refuse"}}));
        for (int device : {Plain, Failing, Cutting, SlowWriter, Refusing})
            QVERIFY(
                m_fleet.setDeviceState(host(device), {{"swversion", "16.1.5"}, {"writeMs", 0}}));
        QVERIFY(m_fleet.setDeviceState(host(Session), {{"swversion", "16.4.2"}}));
        QVERIFY(m_fleet.setDeviceState(host(Basic), {{"swversion", "15.1.9"}}));
        QVERIFY(m_fleet.setDeviceState(
            host(Old), {{"swversion", "11.6.20"}, {"type", 153}, {"protocol", "old"}}));
        m_fleet.clearRequests();
    }

    void cleanup()
    {
        // No body file outlives its dialog.
        QCOMPARE(bodyFilesIn(m_temp.path()), QStringList());
    }

    // A selection of every kind, through the dialog the main window opens for it: the
    // not-compatible device gets the old protocol, the others the current one.
    void mixedFleet()
    {
        g_answers = {"secret", "secret"};
        g_chosenFile = m_image;
        const QList<int> chosen{Plain, Session, Basic, Failing, Old};
        KVNUpdater dialog;
        dialog.setNotCompatible({host(Old)});
        dialog.setDevices(hosts(chosen), rows(chosen));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Install Software"));
        QCOMPARE(dialog.findChild<QLabel *>("lbInfo")->text(),
                 QStringLiteral("You can install a new Software Version or Module Image on the "
                                "KVNs that are not compatible with the KVN Manager."));
        auto *buttons = dialog.findChild<QDialogButtonBox *>("buttonBox");
        QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
        QCOMPARE(ok->text(), QStringLiteral("&Install"));
        QVERIFY(!ok->isEnabled());
        QTest::mouseClick(dialog.findChild<QPushButton *>("buChoose"), Qt::LeftButton);
        QVERIFY(ok->isEnabled());
        QCOMPARE(dialog.findChild<QLineEdit *>("leImage")->text(), m_image);
        QCOMPARE(dialog.findChild<QLabel *>("lbType")->text(), QStringLiteral("Software image"));
        QCOMPARE(dialog.findChild<QLabel *>("lbVersion")->text(), QStringLiteral("16-4.3"));

        // What the upload dialogs show, read while they run.
        QStringList results;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            auto *upload = qobject_cast<InstallDialog *>(QApplication::activeModalWidget());
            if (!upload)
                return;
            const QString text = upload->findChild<QLabel *>("lbAction")->text();
            if (upload->findChild<QProgressBar *>("pbTotal")->isHidden() && !results.contains(text))
                results << text;
        });
        watcher.start(10);
        dialog.show();
        QTest::mouseClick(ok, Qt::LeftButton); // returns once both uploads have ended
        watcher.stop();

        QCOMPARE(results, (QStringList{"Updated 4 devices with 1 errors",
                                       "The software image has been transmitted to all selected "
                                       "devices."}));
        QCOMPARE(ok->text(), QStringLiteral("&Close"));
        QVERIFY(buttons->button(QDialogButtonBox::Cancel)->isHidden());

        // Every current device got the same body, byte for byte: the image in the part
        // "binfile", named by its path, as the framing always wrote it.
        const QString digest = expectedDigest(m_image.toUtf8(), m_image);
        for (int device : {Plain, Session, Basic, Failing}) {
            const QJsonArray uploads = uploadsOf(device);
            QVERIFY2(!uploads.isEmpty(), qPrintable(host(device)));
            const QJsonObject last = uploads.last().toObject();
            QCOMPARE(last.value("sha256").toString(), digest);
            QVERIFY(last.value("complete").toBool());
        }
        // A device's own error is not tried again.
        QCOMPARE(uploadsOf(Failing).size(), 1);
        QCOMPARE(uris(m_fleet.requests(host(Session))).mid(0, 2),
                 (QStringList{"POST /checklogin.php", "POST /binary/bin/upload"}));
        // The old device: its own upload with the image's name, then the apply.
        QCOMPARE(uris(m_fleet.requests(host(Old))),
                 (QStringList{"GET /admin/home1.php", "POST /admin/sw_upload.php",
                              "POST /cgi-bin/apply.cgi"}));
        QCOMPARE(
            requestsTo(Old, "/admin/sw_upload.php").first().toObject().value("sha256").toString(),
            expectedDigest(m_image.toUtf8(), m_image));

        for (int device : {Plain, Session, Basic})
            QCOMPARE(m_fleet.device(host(device)).value("swversion").toString(), QString("16.4.3"));
        QCOMPARE(m_fleet.device(host(Old)).value("swversion").toString(), QString("16.4.3"));

        for (int i = 0; i < chosen.size(); ++i) {
            const QString icon = chosen[i] == Failing ? ":/tree/error.png" : ":/tree/ok.png";
            QVERIFY2(iconImage(rowOf(dialog, i)->icon(0)) == iconImage(QIcon(icon)),
                     qPrintable(host(chosen[i])));
        }
        QCOMPARE(g_warnings, QStringList{"Install software: Failed to install software image on " +
                                         host(Failing) + ": Error from server: disk full"});
        QVERIFY(g_log.contains("2 Failed to install software on \"" + host(Failing) +
                               "\": Error from server: disk full"));
        for (int device : {Plain, Session, Basic, Old})
            QCOMPARE(g_log.count("2 Successfully installed software on " + host(device) + "."), 1);
        QCOMPARE(dialog.installedHosts(), hosts({Plain, Session, Basic}));

        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(accepted.size(), 1);
    }

    void resultTexts_data()
    {
        QTest::addColumn<QList<int>>("devices");
        QTest::addColumn<QString>("text");
        QTest::newRow("all") << QList<int>{Plain, Cutting}
                             << "The software image has been transmitted to all selected devices.";
        QTest::newRow("none") << QList<int>{Failing, Refusing}
                              << "Failed to update the selected devices";
        QTest::newRow("some") << QList<int>{Failing, Plain, Cutting}
                              << "Updated 3 devices with 1 errors";
    }

    void resultTexts()
    {
        QFETCH(QList<int>, devices);
        UpdateDialog dialog;
        fillDialog(dialog, devices);
        QSignalSpy results(&dialog, &UpdateDialog::installDone);
        dialog.show();
        auto *button = dialog.findChild<QPushButton *>("buAbort");
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("&Close"), 30000);
        QTEST(dialog.findChild<QLabel *>("lbAction")->text(), "text");
        QCOMPARE(results.size(), devices.size());
        // A refused connection was tried again, and each try logged.
        if (devices.contains(Refusing))
            QCOMPARE(g_log.filter("Sending to " + host(Refusing) + " failed").size(),
                     InstallAction::defaultRetries);
    }

    // Only the devices the image suits get it, each logged in by its own version.
    void installerWithAnUnsuitableDevice()
    {
        g_answers = {"secret"};
        g_chosenFile = m_image;
        const QList<int> chosen{Plain, Unsuitable, Session};
        KVNInstaller dialog;
        dialog.setDevices(hosts(chosen), rows(chosen));
        QTest::mouseClick(dialog.findChild<QPushButton *>("buChoose"), Qt::LeftButton);
        QCOMPARE(g_warnings,
                 QStringList{"Image selection: The selected image is not compatible with all "
                             "selected KVNs.\nIt will be installed on the remaining compatible "
                             "KVNs."});
        QVERIFY(rowOf(dialog, 1)->isDisabled());
        QVERIFY(!rowOf(dialog, 0)->isDisabled());
        QCOMPARE(dialog.compatibleAddresses(), hosts({Plain, Session}));
        auto *ok = dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(uris(m_fleet.requests(host(Unsuitable))), QStringList());
        QCOMPARE(uris(m_fleet.requests(host(Plain))),
                 QStringList{"GET /admin/home1.php"} + QStringList{"POST /binary/bin/upload"});
        QCOMPARE(uris(m_fleet.requests(host(Session))).first(), QString("POST /checklogin.php"));
        QCOMPARE(dialog.installedHosts(), hosts({Plain, Session}));
    }

    void updaterRefusesFirmware()
    {
        g_chosenFile = m_firmware;
        KVNUpdater dialog;
        dialog.setNotCompatible({host(Old)});
        dialog.setDevices(hosts({Old}), rows({Old}));
        QVERIFY(dialog.findChild<QTreeWidget *>("twKVNs")->isColumnHidden(1));
        QTest::mouseClick(dialog.findChild<QPushButton *>("buChoose"), Qt::LeftButton);
        QCOMPARE(g_warnings, QStringList{"Image selection: Only Software Images or Modules can be "
                                         "selected for KVN Manager incompatible KVNs"});
        QVERIFY(dialog.findChild<QLineEdit *>("leImage")->text().isEmpty());
        QVERIFY(!dialog.findChild<QDialogButtonBox *>("buttonBox")
                     ->button(QDialogButtonBox::Ok)
                     ->isEnabled());
    }

    void invalidImage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("too short")
            << QByteArray(100, 'x') << "it is too short (100 bytes; an image has at least 128)";
        QTest::newRow("no header")
            << QByteArray(300, 'x') << "it does not begin with the header of a KVN image";
        const QString valid = m_images.filePath("valid.bin");
        writeImage(valid, "sw", 16, 4, 3, 500);
        QFile validFile(valid);
        QVERIFY(validFile.open(QIODevice::ReadOnly));
        QByteArray header = validFile.readAll();
        QTest::newRow("cut") << header.left(400)
                             << "its header announces 628 bytes, the file has 400";
        header.replace(4, 4, QByteArray("zz\0\0", 4));
        QTest::newRow("unknown kind") << header << "its header names no known kind of image";
    }

    // The user learns why the file is no image.
    void invalidImage()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        g_chosenFile = m_images.filePath("not-an-image.bin");
        QFile file(g_chosenFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        KVNInstaller dialog;
        dialog.setDevices(hosts({Plain}), rows({Plain}));
        QTest::mouseClick(dialog.findChild<QPushButton *>("buChoose"), Qt::LeftButton);
        QCOMPARE(g_warnings,
                 QStringList{"Image selection: The selected image is not valid: " + reason});
        QVERIFY(!dialog.findChild<QDialogButtonBox *>("buttonBox")
                     ->button(QDialogButtonBox::Ok)
                     ->isEnabled());
    }

    // An image no selected device takes says so, and stays shown; nothing can be installed.
    void imageSuitsNoDevice()
    {
        g_chosenFile = m_image;
        KVNInstaller dialog;
        dialog.setDevices(hosts({Unsuitable}), rows({Unsuitable}));
        QTest::mouseClick(dialog.findChild<QPushButton *>("buChoose"), Qt::LeftButton);
        QCOMPARE(
            g_warnings,
            QStringList{"Image selection: The selected image suits none of the selected KVNs."});
        QCOMPARE(dialog.findChild<QLineEdit *>("leImage")->text(), m_image);
        QCOMPARE(dialog.findChild<QLabel *>("lbVersion")->text(), QStringLiteral("16-4.3"));
        QVERIFY(!dialog.findChild<QDialogButtonBox *>("buttonBox")
                     ->button(QDialogButtonBox::Ok)
                     ->isEnabled());
        QVERIFY(rowOf(dialog, 0)->isDisabled());
    }

    // Cancel while the image goes to a device: no result, nothing more sent, file gone.
    void cancelWhileUploading()
    {
        QVERIFY(m_fleet.setDeviceState(host(SlowWriter), {{"writeMs", 4000}}));
        auto dialog = std::make_unique<UpdateDialog>();
        fillDialog(*dialog, {SlowWriter, Plain});
        QSignalSpy results(dialog.get(), &UpdateDialog::installDone);
        QSignalSpy rejected(dialog.get(), &QDialog::rejected);
        dialog->show();
        QTRY_VERIFY_WITH_TIMEOUT(!uploadsOf(SlowWriter).isEmpty(), 20000);
        // Streamed from the image itself: no copy of it is on the disk.
        QCOMPARE(bodyFilesIn(m_temp.path()), QStringList());
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QCOMPARE(rejected.size(), 1);
        QVERIFY(dialog->action()->isAborted());
        // Markers sent now come back after all that the cancelled upload and its answer
        // led to: the device that was sent it has nothing after it, the next one nothing.
        QCOMPARE(uris(m_fleet.requestsBeforeMarker(host(SlowWriter))).last(),
                 QStringLiteral("POST /binary/bin/upload"));
        QCOMPARE(uris(m_fleet.requestsBeforeMarker(host(Plain))), QStringList());
        dialog.reset();
        QCOMPARE(results.size(), 0);
        // The marker only.
        QCOMPARE(uris(m_fleet.requests(host(Plain))), QStringList{"GET /binary/info?marker"});
    }

    // Cancel once a device has the whole image: it writes the image all the same. The user
    // is told so, the row says so, and the device's version is still checked; the devices
    // not reached yet are named in the log.
    void cancelAfterTheWholeImage()
    {
        QVERIFY(m_fleet.setDeviceState(host(SlowWriter), {{"writeMs", 8000}}));
        g_chosenFile = m_image;
        KVNInstaller dialog;
        dialog.setDevices(hosts({SlowWriter, Plain}), rows({SlowWriter, Plain}));
        QTest::mouseClick(dialog.findChild<QPushButton *>("buChoose"), Qt::LeftButton);
        // Cancels the upload dialog once its bar says that the device writes the image.
        QString barText;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            auto *upload = qobject_cast<UpdateDialog *>(QApplication::activeModalWidget());
            if (!upload)
                return;
            const QString text = upload->findChild<QProgressBar *>("pbTotal")->text();
            if (!text.contains("writing"))
                return;
            watcher.stop();
            barText = text;
            QTest::keyClick(upload, Qt::Key_Escape);
        });
        watcher.start(10);
        auto *ok = dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton); // returns once the upload dialog has closed
        watcher.stop();

        QCOMPARE(barText, host(SlowWriter) + " is writing the image…");
        const QString told = host(SlowWriter) +
                             " had received the whole image when the installation was "
                             "cancelled. It may still install it; its version is checked when "
                             "it is read again.";
        QCOMPARE(g_information, QStringList{"Install software: " + told});
        QCOMPARE(g_warnings, QStringList());
        QVERIFY(g_log.contains("1 " + host(SlowWriter) +
                               " had received the whole image when the installation was "
                               "cancelled; it may still install it."));
        QVERIFY(g_log.contains("2 The installation was cancelled; not installed on " + host(Plain) +
                               "."));
        QVERIFY(iconImage(rowOf(dialog, 0)->icon(0)) ==
                iconImage(QIcon(":/res/mini_pix_warning.xpm")));
        QCOMPARE(rowOf(dialog, 0)->toolTip(0), told);
        QVERIFY(rowOf(dialog, 1)->icon(0).isNull());
        // Its version is checked as an installed device's is.
        QCOMPARE(dialog.installedHosts(), hosts({SlowWriter}));
        QCOMPARE(uploadsOf(Plain).size(), 0);
        // Closing the dialog now is "Close": the main window reads the devices again.
        QCOMPARE(ok->text(), QStringLiteral("&Close"));
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(accepted.size(), 1);
        // The device did install it.
        QTRY_COMPARE_WITH_TIMEOUT(m_fleet.device(host(SlowWriter)).value("swversion").toString(),
                                  QString("16.4.3"), 30000);
    }

    void imageChangedAfterSelection_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<quint32>("patch"); // the image's is 3: another rewrites the header
        QTest::newRow("cut") << qint64(128 + megabyte) << 3u;
        QTest::newRow("grown") << qint64(128 + 3 * megabyte + 778) << 3u;
        QTest::newRow("another version, the same size") << qint64(128 + 3 * megabyte + 777) << 4u;
    }

    // The image is checked when it is chosen; what is sent is what was checked, or nothing.
    void imageChangedAfterSelection()
    {
        QFETCH(qint64, size);
        QFETCH(quint32, patch);
        const QString copy = m_images.filePath("changing.bin");
        QFile::remove(copy);
        QVERIFY(QFile::copy(m_image, copy));
        g_chosenFile = copy;
        KVNInstaller dialog;
        dialog.setDevices(hosts({Plain, Cutting}), rows({Plain, Cutting}));
        QTest::mouseClick(dialog.findChild<QPushButton *>("buChoose"), Qt::LeftButton);
        if (patch == 3)
            QVERIFY(QFile::resize(copy, size));
        else
            writeImage(copy, "sw", 16, 4, patch, size - 128);
        auto *ok = dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(g_warnings, QStringList{"Install software: The image " + copy +
                                         " has changed since it was chosen"});
        for (int row = 0; row < 2; ++row)
            QVERIFY(iconImage(rowOf(dialog, row)->icon(0)) == iconImage(QIcon(":/tree/error.png")));
        QCOMPARE(uploadsOf(Plain).size(), 0);
        QCOMPARE(dialog.installedHosts(), QStringList());
        QCOMPARE(ok->text(), QStringLiteral("&Close"));
    }

    // The image is read again for each device as it is sent: rewritten (another header, the
    // same size) once the first device has it, it goes to no further device, which fails
    // with the reason; the first device got it as it was checked.
    void imageChangedBetweenDevices()
    {
        const QString copy = m_images.filePath("rewritten.bin");
        QFile::remove(copy);
        QVERIFY(QFile::copy(m_image, copy));
        const QString checked = expectedDigest(copy.toUtf8(), copy);
        QVERIFY(m_fleet.setDeviceState(host(SlowWriter), {{"writeMs", 1500}}));
        UpdateDialog dialog;
        dialog.setUpload(hosts({SlowWriter, Plain}), copy);
        connect(dialog.installAction(), &InstallAction::writingImage, this,
                [&] { writeImage(copy, "sw", 16, 4, 4, 3 * megabyte + 777); });
        QSignalSpy results(&dialog, &UpdateDialog::installDone);
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 60000);
        QCOMPARE(results.at(0), (QVariantList{host(SlowWriter), false}));
        QCOMPARE(results.at(1), (QVariantList{host(Plain), true}));
        QCOMPARE(uploadsOf(SlowWriter).size(), 1);
        QCOMPARE(uploadsOf(SlowWriter).first().toObject().value("sha256").toString(), checked);
        QCOMPARE(m_fleet.requests(host(Plain)).size(), 0);
        QCOMPARE(g_warnings,
                 QStringList{"Install software: Failed to install software image on " +
                             host(Plain) + ": " + copy + " has changed since it was checked"});
    }

    // The image goes out from its own file: no copy of it is written, so a limit on the
    // size of the files the program writes (or a disk too full for a copy) stops nothing.
    void noCopyOfTheImageIsWritten()
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit limited = before;
        limited.rlim_cur = megabyte + 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        UpdateDialog dialog;
        fillDialog(dialog, {Plain});
        QSignalSpy results(&dialog, &UpdateDialog::installDone);
        dialog.show();
        const bool ended = results.wait(60000);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);
        QVERIFY(ended);
        QCOMPARE(results.first(), (QVariantList{host(Plain), false}));
        QCOMPARE(g_warnings, QStringList());
        QCOMPARE(uploadsOf(Plain).last().toObject().value("sha256").toString(),
                 expectedDigest(m_image.toUtf8(), m_image));
    }

    void cutUploads_data()
    {
        QTest::addColumn<int>("cuts");
        QTest::addColumn<bool>("failed");
        QTest::newRow("cut once, then accepted") << 1 << false;
        QTest::newRow("cut every time") << 0 << true;
    }

    // A connection cut mid-upload is tried again, each try logged; a device that keeps
    // cutting fails once the tries are used up.
    void cutUploads()
    {
        QFETCH(int, cuts);
        QFETCH(bool, failed);
        QVERIFY(m_fleet.setFaults(host(Cutting), {{"cutUploadAfterBytes", 100000},
                                                  {"cutUploads", cuts},
                                                  {"match", "/binary/bin/upload"}}));
        UpdateDialog dialog;
        fillDialog(dialog, {Cutting});
        QSignalSpy results(&dialog, &UpdateDialog::installDone);
        QSignalSpy retries(dialog.installAction(), &DeviceAction::retrying);
        dialog.show();
        QVERIFY(results.wait(60000));
        QCOMPARE(results.first(), (QVariantList{host(Cutting), failed}));
        const QJsonArray uploads = uploadsOf(Cutting);
        const int tries = failed ? 1 + InstallAction::defaultRetries : 2;
        QCOMPARE(retries.size(), tries - 1);
        QCOMPARE(g_log.filter("Sending to " + host(Cutting) + " failed").size(), tries - 1);
        QCOMPARE(uploads.size(), tries);
        QCOMPARE(uploads.last().toObject().value("complete").toBool(), !failed);
        QCOMPARE(m_fleet.device(host(Cutting)).value("swversion").toString(),
                 failed ? QString("16.1.5") : QString("16.4.3"));
    }

    // The status line names the device in hand and its place in the list, and counts a
    // retry; the bar starts over for each upload.
    void statusLine()
    {
        QVERIFY(m_fleet.setFaults(
            host(Cutting),
            {{"cutUploadAfterBytes", 100000}, {"cutUploads", 1}, {"match", "/binary/bin/upload"}}));
        UpdateDialog dialog;
        fillDialog(dialog, {Plain, Cutting});
        QStringList shown;
        auto note = [&] {
            shown << dialog.findChild<QLabel *>("lbStatistic")->text() + " | " +
                         QString::number(dialog.findChild<QProgressBar *>("pbTotal")->value());
        };
        connect(dialog.installAction(), &DeviceAction::requestStarted, &dialog, note);
        connect(dialog.installAction(), &DeviceAction::retrying, &dialog, note);
        QSignalSpy results(&dialog, &UpdateDialog::installDone);
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 60000);
        QCOMPARE(results.at(1), (QVariantList{host(Cutting), false}));
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown.at(0), host(Plain) + " (1/2) ... | 0");
        QCOMPARE(shown.at(1), host(Cutting) + " (2/2) ... | 0");
        QVERIFY2(shown.at(2).startsWith(host(Cutting) + " (2/2) ... trying again (1 of 2) | "),
                 qPrintable(shown.at(2)));
        QCOMPARE(shown.at(3), host(Cutting) + " (2/2) ... | 0");
    }

    // A session login that fails for another reason than the password is said in a box
    // titled like the dialog; the device fails and the next one is served.
    void loginFailure()
    {
        QVERIFY(m_fleet.setFaults(host(Session), {{"status", 500}, {"match", "/checklogin.php"}}));
        g_answers = {"secret"};
        UpdateDialog dialog;
        fillDialog(dialog, {Session, Plain});
        QSignalSpy results(&dialog, &UpdateDialog::installDone);
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 30000);
        QCOMPARE(results.at(0), (QVariantList{host(Session), true}));
        QCOMPARE(results.at(1), (QVariantList{host(Plain), false}));
        QCOMPARE(g_warnings,
                 QStringList{"Install software: Failed to login on " + host(Session) + "."});
        QVERIFY(g_log.contains("2 Failed to install software on \"" + host(Session) +
                               "\": not logged in"));
        QCOMPARE(uploadsOf(Session).size(), 0);
    }

    // A device that is silent for longer than the idle time-out while it writes the image
    // is waited for.
    void deviceWritingTheImage()
    {
        const int idle = KVNRequest::idleTimeout();
        KVNRequest::setIdleTimeout(1000);
        QVERIFY(m_fleet.setDeviceState(host(SlowWriter), {{"writeMs", 3000}}));
        UpdateDialog dialog;
        fillDialog(dialog, {SlowWriter});
        QSignalSpy results(&dialog, &UpdateDialog::installDone);
        QSignalSpy progress(dialog.installAction()->request(), &KVNRequest::transmitted);
        dialog.show();
        const bool ended = results.wait(30000);
        KVNRequest::setIdleTimeout(idle);
        QVERIFY(ended);
        QCOMPARE(results.first(), (QVariantList{host(SlowWriter), false}));
        QCOMPARE(uploadsOf(SlowWriter).size(), 1);
        // The progress counts the body's bytes up to its whole size.
        const int size = uploadsOf(SlowWriter).first().toObject().value("bodyLength").toInt();
        QVERIFY(size > QFileInfo(m_image).size());
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), (QVariantList{size, size}));
        QCOMPARE(dialog.findChild<QProgressBar *>("pbTotal")->maximum(), size);
    }

    void alreadyOnTheVersion_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("left out") << false;
        QTest::newRow("installed again") << true;
    }

    // A device that already runs the image's version is named before anything is sent,
    // and left out unless the user confirms.
    void alreadyOnTheVersion()
    {
        QFETCH(bool, confirm);
        g_answerYes = confirm;
        g_answers = {""}; // a device on 16.4.3 logs in; this one has no password
        g_chosenFile = m_image;
        QVERIFY(m_fleet.setDeviceState(host(Cutting), {{"swversion", "16.4.3"}}));
        KVNInstaller dialog;
        chooseAndInstall(dialog, {Plain, Cutting});
        QCOMPARE(g_questions, QStringList{"Install software: " + host(Cutting) +
                                          " already runs version 16.4.3.\n\nInstall the image "
                                          "on it again?"});
        QCOMPARE(uploadsOf(Plain).size(), 1);
        QCOMPARE(uploadsOf(Cutting).size(), confirm ? 1 : 0);
        QCOMPARE(g_log.contains("2 " + host(Cutting) +
                                " already runs version 16.4.3; the image was not installed there."),
                 !confirm);
        // Left out or installed again, the row says that the device runs the version.
        QVERIFY(iconImage(rowOf(dialog, 1)->icon(0)) == iconImage(QIcon(":/tree/ok.png")));
        QCOMPARE(rowOf(dialog, 1)->toolTip(0),
                 confirm ? QString() : QStringLiteral("Already runs version 16.4.3: left out"));
    }

    // Several devices on the version are named together.
    void severalAlreadyOnTheVersion()
    {
        g_answers = {"", ""};
        g_chosenFile = m_image;
        QVERIFY(m_fleet.setDeviceState(host(Plain), {{"swversion", "16.4.3"}}));
        QVERIFY(m_fleet.setDeviceState(host(Cutting), {{"swversion", "16.4.3"}}));
        KVNInstaller dialog;
        chooseAndInstall(dialog, {Plain, Cutting});
        QCOMPARE(g_questions, QStringList{"Install software: These KVNs already run version "
                                          "16.4.3:\n" +
                                          host(Plain) + "\n" + host(Cutting) +
                                          "\n\nInstall the image on them again?"});
        QCOMPARE(uploadsOf(Plain).size(), 0);
        QCOMPARE(uploadsOf(Cutting).size(), 0);
    }

    void oldProtocol_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("name with form characters") << QByteArray("sw") << "a&b+c%d=e f.bin"
                                                   << "";
        QTest::newRow("image the device refuses") << QByteArray("fw") << "fw.bin"
                                                  << "This image type is not supported.";
    }

    // Upload then apply, the name form-encoded; a failure page ends the device with its
    // message (code 105), and nothing is applied after a failed upload.
    void oldProtocol()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QString, name);
        QFETCH(QString, error);
        const QString path = m_images.filePath(name);
        writeImage(path, kind, 16, 5, 0, 2000);
        UpdateOldDialog dialog;
        dialog.setUpload(hosts({Old}), path);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Install software"));
        QSignalSpy results(&dialog, &UpdateOldDialog::installDone);
        QSignalSpy requests(dialog.installAction(), &DeviceAction::requestStarted);
        QStringList actions;
        connect(dialog.installAction(), &DeviceAction::requestStarted,
                [&] { actions << dialog.findChild<QLabel *>("lbAction")->text(); });
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.findChild<QPushButton *>("buAbort")->text(),
                                  QStringLiteral("&Close"), 30000);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first(), (QVariantList{host(Old), !error.isEmpty()}));
        if (error.isEmpty()) {
            QCOMPARE(actions,
                     (QStringList{"Installing \"" + name + "\" ...", "Applying image " + name}));
            const QJsonArray applies = requestsTo(Old, "/cgi-bin/apply.cgi");
            QCOMPARE(applies.size(), 1);
            QCOMPARE(
                applies.first().toObject().value("sha256").toString(),
                QString::fromLatin1(QCryptographicHash::hash("in=" + QUrl::toPercentEncoding(name),
                                                             QCryptographicHash::Sha256)
                                        .toHex()));
            QCOMPARE(m_fleet.device(host(Old)).value("swversion").toString(), QString("16.5.0"));
            QCOMPARE(
                dialog.findChild<QLabel *>("lbAction")->text(),
                QStringLiteral("The software image has been transmitted to all selected devices."));
            QCOMPARE(g_log.count("2 Successfully installed software on " + host(Old) + "."), 1);
        } else {
            QCOMPARE(requestsTo(Old, "/cgi-bin/apply.cgi").size(), 0);
            QCOMPARE(dialog.installAction()->request()->errorCode(), int(KVNRequest::HtmlError));
            QCOMPARE(g_warnings,
                     QStringList{"Install software: Failed to install software image on " +
                                 host(Old) + ": " + error});
            QCOMPARE(dialog.findChild<QLabel *>("lbAction")->text(),
                     QStringLiteral("Failed to update the selected devices"));
        }
    }

    void oldProtocolFailures_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("applies");
        QTest::newRow("upload answered with an error element")
            << QJsonObject{{"errorReply", "device busy"}, {"match", "/admin/sw_upload.php"}}
            << int(KVNRequest::DeviceError) << "Error from server: device busy" << 0;
        QTest::newRow("apply answered with an error element")
            << QJsonObject{{"errorReply", "device busy"}, {"match", "/cgi-bin/apply.cgi"}}
            << int(KVNRequest::DeviceError) << "Error from server: device busy" << 1;
        QTest::newRow("every request answered with an error element")
            << QJsonObject{{"errorReply", "device busy"}} << int(KVNRequest::DeviceError)
            << "Error from server: device busy" << 0;
        QTest::newRow("upload answered 500")
            << QJsonObject{{"status", 500}, {"match", "/admin/sw_upload.php"}}
            << int(KVNRequest::BadStatus) << "HTTP response: 500" << 0;
        QTest::newRow("apply answered 502")
            << QJsonObject{{"status", 502}, {"match", "/cgi-bin/apply.cgi"}}
            << int(KVNRequest::BadStatus) << "HTTP response: 502" << 1;
    }

    // Whatever the old protocol's answer reports as a failure (an error element, a status
    // other than 200) is reported as one: a warning, the red mark, no "installed".
    void oldProtocolFailures()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(int, code);
        QFETCH(QString, error);
        QFETCH(int, applies);
        QVERIFY(m_fleet.setFaults(host(Old), faults));
        UpdateOldDialog dialog;
        dialog.setUpload(hosts({Old}), m_image);
        QSignalSpy results(&dialog, &UpdateOldDialog::installDone);
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.findChild<QPushButton *>("buAbort")->text(),
                                  QStringLiteral("&Close"), 30000);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first(), (QVariantList{host(Old), true}));
        QCOMPARE(dialog.installAction()->request()->errorCode(), code);
        QCOMPARE(g_warnings, QStringList{"Install software: Failed to install software image on " +
                                         host(Old) + ": " + error});
        QCOMPARE(dialog.findChild<QLabel *>("lbAction")->text(),
                 QStringLiteral("Failed to update the selected devices"));
        QCOMPARE(requestsTo(Old, "/cgi-bin/apply.cgi").size(), applies);
        QCOMPARE(m_fleet.device(host(Old)).value("swversion").toString(), QString("11.6.20"));
    }

    // An installation counts once the device comes back with the image's version: at once
    // for one that does, at the end of the time for one that still reports another version
    // or does not answer; each outcome logged.
    void finalCheck()
    {
        KVNTree tree;
        tree.loadSettings();
        tree.setAutoRefresh(false, 60);
        const QList<int> installed{Plain, Cutting, SlowWriter, Refusing};
        // Rows a run before stored in this test's settings may be there already.
        for (int device : installed)
            tree.addHost(host(device), false, QString());
        KVNTreeItem *staleRow = nullptr;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            if (tree.row(i)->host == host(SlowWriter))
                staleRow = tree.row(i);
        }
        QVERIFY(staleRow);
        QVERIFY(m_fleet.setDeviceState(host(Plain), {{"swversion", "16.4.3"}}));
        InstallationCheck check;
        QCOMPARE(check.timeout(), 10 * 60 * 1000);
        check.setTimeout(10000);
        connect(&tree, &KVNTree::refreshResult, &check, &InstallationCheck::deviceRefreshed);
        QSignalSpy checked(&check, &InstallationCheck::deviceChecked);
        QSignalSpy finished(&check, &InstallationCheck::finished);
        check.watch(hosts(installed), "swversion", "16.4.3");

        QSignalSpy completed(&tree, &KVNTree::requestsCompleted);
        tree.reload();
        QVERIFY(completed.wait(30000));
        QCOMPARE(checked.size(), 1);
        QCOMPARE(checked.at(0),
                 (QVariantList{host(Plain), true, host(Plain) + " runs version 16.4.3 now."}));
        // Back a little later with the new version.
        QVERIFY(m_fleet.setDeviceState(host(Cutting), {{"swversion", "16.4.3"}}));
        tree.reload();
        QVERIFY(completed.wait(30000));
        QCOMPARE(checked.size(), 2);
        QCOMPARE(checked.at(1).at(0).toString(), host(Cutting));
        QCOMPARE(check.pending(), hosts({SlowWriter, Refusing}));

        QVERIFY(finished.wait(30000));
        QCOMPARE(checked.size(), 4);
        const QString stale = host(SlowWriter) + " still reports 16.1.5 after installing 16.4.3";
        const QString away = host(Refusing) + " has not answered since installing 16.4.3";
        QCOMPARE(checked.at(2), (QVariantList{host(SlowWriter), false, stale}));
        QCOMPARE(checked.at(3), (QVariantList{host(Refusing), false, away}));
        QVERIFY(g_log.contains("2 " + host(Plain) + " runs version 16.4.3 now."));
        QVERIFY(g_log.contains("1 " + stale));
        QVERIFY(g_log.contains("1 " + away));

        // The main window puts the outcome into the row's tool tip.
        staleRow->setToolTip(0, stale);
        QCOMPARE(staleRow->data(0, Qt::ToolTipRole).toString(), stale);
    }

    // The old protocol's failure page (code 105): the page's message is the error text.
    void applyOfAnImageNeverUploaded()
    {
        KVNRequest request;
        request.setOldHtmlMode(true);
        QSignalSpy done(&request, &KVNRequest::done);
        QVERIFY(request.doRequest(host(Old), "/cgi-bin/apply.cgi", "in=never.bin"));
        QVERIFY(done.wait(15000));
        QCOMPARE(done.first().at(1).toBool(), true);
        QCOMPARE(request.errorCode(), int(KVNRequest::HtmlError));
        // The message up to its first full stop, as the devices' pages are read.
        QCOMPARE(request.errorText(), QStringLiteral("No uploaded image named never."));
    }
};

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
