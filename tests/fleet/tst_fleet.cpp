// The fleet core without widgets: the stored device list, its journal shared by two
// running copies, and the state a device's summary answer gives it.
#include "app/appsettings.h"
#include "device/kvnrequest.h"
#include "fleet/devicelist.h"
#include "fleet/devicestate.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {

QString settingsFile()
{
    return ScopedSettings().fileName();
}

// The stored list as "host|ssl", in stored order.
QStringList stored()
{
    ScopedSettings settings;
    QStringList devices;
    for (const DeviceList::Entry &entry : DeviceList::read(settings))
        devices << entry.host + QLatin1Char('|') + QString::number(entry.ssl);
    return devices;
}

void writeStored(const QStringList &hosts)
{
    ScopedSettings settings;
    settings.beginWriteArray(QStringLiteral("KVNTree/server"), int(hosts.size()));
    for (int i = 0; i < hosts.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("host"), hosts.at(i));
    }
    settings.endArray();
}

} // namespace

class TestFleet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Korvath"));
        QCoreApplication::setApplicationName(QStringLiteral("Korvath KVN Manager"));
    }

    void init() { QFile::remove(settingsFile()); }

    // The file an older version left: passwords and ciphers beside the hosts, an entry
    // without a host. All of it is read, in stored order; a write keeps hosts and flags
    // only.
    void olderListReadAndRewrittenWithoutPasswords()
    {
        {
            ScopedSettings settings;
            settings.beginGroup(QStringLiteral("KVNTree"));
            settings.setValue(QStringLiteral("autorefresh"), false);
            settings.beginWriteArray(QStringLiteral("server"), 3);
            settings.setArrayIndex(0);
            settings.setValue(QStringLiteral("host"), QStringLiteral("10.4.0.1"));
            settings.setValue(QStringLiteral("ssl"), true);
            settings.setValue(QStringLiteral("passwd"), QStringLiteral("legacy"));
            settings.setValue(QStringLiteral("cipher"), QByteArray("\x01\x02", 2));
            settings.setArrayIndex(1);
            settings.setValue(QStringLiteral("ssl"), true);
            settings.setArrayIndex(2);
            settings.setValue(QStringLiteral("host"), QStringLiteral(" kvn-b "));
            settings.endArray();
        }
        ScopedSettings settings;
        const QList<DeviceList::Entry> entries = DeviceList::read(settings);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).host, QStringLiteral("10.4.0.1"));
        QVERIFY(entries.at(0).ssl);
        QCOMPARE(entries.at(0).password, QStringLiteral("legacy"));
        QCOMPARE(entries.at(0).cipher, QByteArray("\x01\x02", 2));
        QCOMPARE(entries.at(1).host, QString());
        QCOMPARE(entries.at(2).host, QStringLiteral(" kvn-b "));
        QVERIFY(!entries.at(2).ssl);
        QCOMPARE(settings.group(), QString()); // left at the top level

        {
            DeviceList list;
            list.noteAdded(QStringLiteral("10.4.0.9"), false);
            list.writeNow();
        }
        QCOMPARE(stored(), (QStringList{"10.4.0.1|1", "|1", " kvn-b |0", "10.4.0.9|0"}));
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY(!content.contains("legacy"));
        QVERIFY(!content.contains("cipher"));
        QVERIFY(content.contains("autorefresh=false")); // the rest of the group stays
    }

    // Changes are written on their own once control returns to the event loop, and what
    // one list wrote is what the next one loads.
    void listSurvivesAReload()
    {
        {
            DeviceList list;
            QVERIFY(list.load().isEmpty());
            list.noteAdded(QStringLiteral("10.4.1.1"), false);
            list.noteAdded(QStringLiteral("kvn-c"), true);
            list.noteAdded(QStringLiteral("10.4.1.3"), false);
            list.noteRemoved(QStringLiteral("10.4.1.1"), false);
            QTRY_COMPARE_WITH_TIMEOUT(stored(), (QStringList{"kvn-c|1", "10.4.1.3|0"}), 60000);
            list.noteAdded(QStringLiteral("10.4.1.4"), false);
            // Going away, the list writes what it has not written yet.
        }
        DeviceList again;
        QStringList hosts;
        for (const DeviceList::Entry &entry : again.load())
            hosts << entry.host;
        QCOMPARE(hosts, (QStringList{"kvn-c", "10.4.1.3", "10.4.1.4"}));
    }

    // Two running copies on one settings file: each writes its own changes onto the list
    // as stored, never its own view of it; a device added twice is stored once, and a
    // removal takes the device whichever copy added it.
    void twoCopiesShareTheListThroughTheirJournals()
    {
        writeStored({QStringLiteral("10.4.2.1"), QStringLiteral("10.4.2.2")});
        DeviceList first;
        DeviceList second;
        QCOMPARE(first.load().size(), 2);
        QCOMPARE(second.load().size(), 2);
        first.noteAdded(QStringLiteral("10.4.2.3"), true);
        first.writeNow();
        second.noteAdded(QStringLiteral("10.4.2.4"), false);
        second.noteAdded(QStringLiteral("10.4.2.3"), false); // already stored by the first
        second.noteRemoved(QStringLiteral("10.4.2.1"), false);
        second.writeNow();
        first.noteRemoved(QStringLiteral("10.4.2.4"), false);
        first.writeNow();
        QCOMPARE(stored(), (QStringList{"10.4.2.2|0", "10.4.2.3|1"}));
    }

    // Writes one after another, none waited for, from two lists at once: none is lost and
    // each list's own changes keep their order.
    void backToBackWritesFromTwoCopies()
    {
        auto first = std::make_unique<DeviceList>();
        auto second = std::make_unique<DeviceList>();
        QStringList expectedFirst;
        QStringList expectedSecond;
        for (int i = 0; i < 40; ++i) {
            const QString host = QStringLiteral("10.4.3.%1").arg(i + 1);
            DeviceList &list = i % 2 ? *second : *first;
            list.noteAdded(host, false);
            QCoreApplication::processEvents(); // starts its write
            (i % 2 ? expectedSecond : expectedFirst) << host + QStringLiteral("|0");
        }
        first.reset();
        second.reset();
        const QStringList all = stored();
        QCOMPARE(all.size(), 40);
        QStringList ofFirst;
        QStringList ofSecond;
        for (const QString &device : all)
            (expectedFirst.contains(device) ? ofFirst : ofSecond) << device;
        QCOMPARE(ofFirst, expectedFirst);
        QCOMPARE(ofSecond, expectedSecond);
    }

    void stateAfterSummary_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("state");
        QTest::newRow("answered") << false << int(KVNRequest::NoError) << "ok";
        // An ended request without error is answered whatever code was left from before.
        QTest::newRow("answered, stale code") << false << int(KVNRequest::BadStatus) << "ok";
        QTest::newRow("error element") << true << int(KVNRequest::DeviceError)
                                       << "not compatible";
        QTest::newRow("status not 200") << true << int(KVNRequest::BadStatus) << "not compatible";
        QTest::newRow("broken xml") << true << int(KVNRequest::InvalidXml) << "no response";
        QTest::newRow("html error page") << true << int(KVNRequest::HtmlError) << "no response";
        QTest::newRow("refused") << true << int(KVNRequest::ConnectionRefused) << "no response";
        QTest::newRow("unknown host") << true << int(KVNRequest::HostNotFound) << "no response";
        QTest::newRow("timed out") << true << int(KVNRequest::Aborted) << "no response";
        QTest::newRow("password") << true << int(KVNRequest::AuthenticationRequired)
                                  << "no response";
        QTest::newRow("cut off") << true << int(KVNRequest::UnexpectedClose) << "no response";
    }

    void stateAfterSummary()
    {
        QFETCH(bool, error);
        QFETCH(int, code);
        QTEST(DeviceState::name(DeviceState::after(error, code)), "state");
    }
};

QTEST_GUILESS_MAIN(TestFleet)
#include "tst_fleet.moc"
