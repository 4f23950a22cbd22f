// The installation's tunables in the settings group "Install": what each installing dialog's
// action, the request engine's wait for an upload's reply and the final version check get
// from them, out-of-range values falling back to the defaults; and a device that refuses
// connections is tried as often as the settings say.
#include "actions/installationcheck.h"
#include "actions/installsettings.h"
#include "actions/oldinstallaction.h"
#include "actions/updatedialog.h"
#include "actions/updateolddialog.h"
#include "app/startup.h"
#include "base/appsettings.h"
#include "device/kvnrequest.h"
#include "queues/exportdialog.h"
#include "queues/queueexport.h"
#include "simfleet.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

constexpr int minute = 60 * 1000;

// Writes the group "Install": a key with an invalid value is left out.
void writeSettings(const QVariant &retries, const QVariant &retryDelay,
                   const QVariant &replyTimeout, const QVariant &checkTime)
{
    ScopedSettings settings;
    settings.remove(QStringLiteral("Install"));
    settings.beginGroup(QStringLiteral("Install"));
    const QList<std::pair<const char *, QVariant>> values{{"retries", retries},
                                                          {"retryDelay", retryDelay},
                                                          {"replyTimeout", replyTimeout},
                                                          {"checkTime", checkTime}};
    for (const auto &[key, value] : values) {
        if (value.isValid())
            settings.setValue(QLatin1String(key), value);
    }
}

// What an action got: its retries, their delay and the engine's wait for an upload's reply.
QString tunables(const DeviceAction *action)
{
    return QStringLiteral("%1 %2 %3")
        .arg(action->retries())
        .arg(action->retryDelay())
        .arg(KVNRequest::replyTimeout());
}

// A software image of version 16.4.3 with a small payload.
void writeImage(const QString &path)
{
    QByteArray image(128 + 4096, 'x');
    image.replace(0, 128, QByteArray(128, '\0'));
    image.replace(0, 6, "KVNIsw");
    qToBigEndian<quint32>(4096, image.data() + 12);
    qToBigEndian<quint32>(16, image.data() + 32);
    qToBigEndian<quint32>(4, image.data() + 36);
    qToBigEndian<quint32>(3, image.data() + 40);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(image), qint64(image.size()));
}

} // namespace

class TestInstallSettings : public QObject
{
    Q_OBJECT
private:
    SimFleet m_fleet;
    QTemporaryDir m_temp;

private slots:
    void initTestCase()
    {
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        setApplicationNames();
        QVERIFY2(m_fleet.start(QJsonObject{
                     {"devices",
                      QJsonArray{QJsonObject{{"swversion", "16.1.5"},
                                             {"faults", QJsonObject{{"connect", "refuse"}}}}}}}),
                 qPrintable(m_fleet.errorString()));
    }

    void cleanupTestCase() { ScopedSettings().remove(QStringLiteral("Install")); }

    void values_data()
    {
        QTest::addColumn<QVariant>("retries");
        QTest::addColumn<QVariant>("retryDelay");
        QTest::addColumn<QVariant>("replyTimeout");
        QTest::addColumn<QVariant>("checkTime");
        QTest::addColumn<QList<int>>("expected"); // retries, delay, reply and check in ms
        const QList<int> defaults{2, 3000, 15 * minute, 10 * minute};
        QTest::newRow("nothing set")
            << QVariant() << QVariant() << QVariant() << QVariant() << defaults;
        QTest::newRow("all set") << QVariant(5) << QVariant(0) << QVariant(60) << QVariant(30)
                                 << QList<int>{5, 0, minute, 30000};
        QTest::newRow("texts of numbers") << QVariant("0") << QVariant("10") << QVariant("1")
                                          << QVariant("1") << QList<int>{0, 10000, 1000, 1000};
        QTest::newRow("upper bounds")
            << QVariant(10) << QVariant(600) << QVariant(86400) << QVariant(86400)
            << QList<int>{10, 600000, 86400000, 86400000};
        QTest::newRow("above the bounds")
            << QVariant(11) << QVariant(601) << QVariant(86401) << QVariant(86401) << defaults;
        QTest::newRow("below the bounds")
            << QVariant(-1) << QVariant(-3) << QVariant(0) << QVariant(0) << defaults;
        QTest::newRow("not whole numbers") << QVariant("many") << QVariant("2.5") << QVariant("")
                                           << QVariant("10 min") << defaults;
        QTest::newRow("one set") << QVariant() << QVariant() << QVariant(120) << QVariant()
                                 << QList<int>{2, 3000, 2 * minute, 10 * minute};
    }

    void values()
    {
        QFETCH(QVariant, retries);
        QFETCH(QVariant, retryDelay);
        QFETCH(QVariant, replyTimeout);
        QFETCH(QVariant, checkTime);
        QFETCH(QList<int>, expected);
        writeSettings(retries, retryDelay, replyTimeout, checkTime);

        // Each dialog sets the engine's wait anew: it starts from another value each time.
        const QString wanted =
            QStringLiteral("%1 %2 %3").arg(expected[0]).arg(expected[1]).arg(expected[2]);
        {
            KVNRequest::setReplyTimeout(7);
            UpdateDialog dialog;
            QCOMPARE(tunables(dialog.installAction()), wanted);
        }
        {
            KVNRequest::setReplyTimeout(7);
            UpdateOldDialog dialog;
            QCOMPARE(tunables(dialog.installAction()), wanted);
        }
        {
            KVNRequest::setReplyTimeout(7);
            ExportDialog dialog;
            QCOMPARE(tunables(dialog.exportAction()), wanted);
        }
        InstallationCheck finalCheck;
        InstallSettings().applyTo(&finalCheck);
        QCOMPARE(finalCheck.timeout(), expected[3]);
    }

    // A device that refuses connections gets one try and as many more as the settings say.
    void triesOnARefusingDevice_data()
    {
        QTest::addColumn<int>("retries");
        QTest::newRow("none") << 0;
        QTest::newRow("four") << 4;
    }

    void triesOnARefusingDevice()
    {
        QFETCH(int, retries);
        writeSettings(retries, 0, QVariant(), QVariant());
        const QString image = m_temp.filePath("kvnsw-16.4.3.bin");
        writeImage(image);
        const QString host = SimFleet::deviceAddress(0);
        UpdateDialog dialog;
        dialog.setUpload({host}, image);
        QSignalSpy results(&dialog, &UpdateDialog::installDone);
        QSignalSpy tries(dialog.installAction(), &DeviceAction::retrying);
        dialog.show();
        QVERIFY(results.wait(30000));
        QCOMPARE(results.first(), (QVariantList{host, true}));
        QCOMPARE(tries.size(), retries);
    }
};

QTEST_MAIN(TestInstallSettings)
#include "tst_installsettings.moc"
