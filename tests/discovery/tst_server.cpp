// The discovery engine against kvnsim's SNMP agents on this test's address blocks
// (127.0.N.x and, for the walk across a block boundary, 127.0.N+1.x), and the "Find
// KVNs" dialog searching the same fleet.
#include "../foundation/stderrcapture.h"
#include "app/startup.h"
#include "base/debuglog.h"
#include "base/eventlog.h"
#include "discovery/finder.h"
#include "discovery/server.h"
#include "searchrecorder.h"
#include "simfleet.h"
#include "snmpreply.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>

namespace {

// 127.0.N.last, or 127.0.N+1.last with next.
QString at(int last, bool next = false)
{
    const quint32 base = QHostAddress(SimFleet::block() + ".0").toIPv4Address();
    return QHostAddress(base + (next ? 256u : 0u) + quint32(last)).toString();
}

QHostAddress address(int last, bool next = false)
{
    return QHostAddress(at(last, next));
}

QJsonObject agent(const QString &address, int type, const QString &name, const QString &version,
                  const QJsonObject &faults = {})
{
    QJsonObject device{
        {"address", address}, {"type", type}, {"hostname", name}, {"swversion", version}};
    if (!faults.isEmpty())
        device.insert("faults", faults);
    return device;
}

// Both ends of the walk across the block boundary, and the two addresses between them
// that must never be asked.
QStringList walkAddresses()
{
    QStringList addresses;
    for (int last = 250; last <= 254; ++last)
        addresses << at(last);
    for (int last = 1; last <= 5; ++last)
        addresses << at(last, true);
    return addresses;
}

// kvnsim's hardware address without a "mac": 02 4B 56 and the address's last three bytes.
QString simulatedDefaultName(int last)
{
    return QString::asprintf("KVN%6.6X", address(last).toIPv4Address() & 0xFFFFFF);
}

const int searchTimeoutMs = 30000;

// Datagrams the engine dropped outside a search, counted from its log.
int g_dropped = 0;

// A faster pace and a shorter wait for late replies, for tests about what a search finds
// rather than when; the tests of the pace and the wait run at the documented values.
void quicken(Server &server)
{
    server.setInterval(20);
    server.setFinalWait(1000);
}

} // namespace

class TestServer : public QObject
{
    Q_OBJECT
private:
    SimFleet m_fleet;

    int snmpRequests(const QString &device)
    {
        int count = 0;
        for (const QJsonValue &record : m_fleet.requests(device))
            count += record.toObject().value("protocol").toString() == "snmp";
        return count;
    }

    // Runs one search over the given ranges to its end.
    void search(Server &server, SearchRecorder &recorder,
                const QList<QPair<QHostAddress, QHostAddress>> &ranges)
    {
        recorder.clear();
        for (const auto &range : ranges)
            QVERIFY(server.addRange(range.first, range.second));
        server.startSearch();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.doneCount, 1, searchTimeoutMs);
    }

private slots:
    void initTestCase()
    {
        setApplicationNames();
        QJsonArray devices{
            agent(at(2), 243, "kvn-a", "16.4.2"),
            agent(at(3), 153, "kvn-old", "11.6.20"),
            agent(at(4), 239, "kvn-c", "15.1.9"),
            agent(at(5), 241, "kvn-d", "15.4.2"),
            agent(at(6), 100, "kvn-other", "16.1.5"),
            agent(at(7), 243, "kvn-silent", "16.1.5", {{"snmp", "silent"}}),
            agent(at(8), 243, "kvn-error", "16.1.5", {{"snmp", "error-status"}}),
            agent(at(9), 243, "kvn-long", "16.1.5", {{"snmp", "long-name"}}),
            agent(at(10), 243, "kvn-v2c", "16.1.5", {{"snmp", "wrong-version"}}),
            // Never to be asked: the last octets 255 and 0 inside the walk.
            agent(at(255), 243, "kvn-broadcast", "16.1.5"),
            agent(at(0, true), 243, "kvn-network", "16.1.5"),
        };
        QJsonObject first = devices.first().toObject();
        first.insert("mac", "02:00:00:12:AB:CD");
        devices[0] = first;
        for (const QString &walk : walkAddresses())
            devices.append(agent(walk, 243, "walk-" + walk.section('.', 2), "16.2.1"));
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}),
                 qPrintable(m_fleet.errorString()));
    }

    void init() { m_fleet.clearRequests(); }

    // Every agent of .2 to .10 is asked once; only the four known types are reported,
    // decoded as the appliances mean them, the long name's long-form lengths included.
    void reportsTheKnownTypes()
    {
        Server server;
        quicken(server);
        SearchRecorder recorder(&server);
        search(server, recorder, {{address(1), address(11)}});

        QCOMPARE(recorder.foundAddresses(), (QStringList{at(2), at(3), at(4), at(5), at(9)}));
        QStringList decoded;
        for (const Device &device : recorder.found)
            decoded << QStringList{device.hostName, device.typeCode, device.swVersion}.join(' ');
        QCOMPARE(decoded, (QStringList{"kvn-a 243 16.4.2", "kvn-old 153 11.6.20",
                                       "kvn-c 239 15.1.9", "kvn-d 241 15.4.2",
                                       "kvn-long-with-a-name-far-too-long-for-the-short-form 243 "
                                       "16.1.5"}));
        QCOMPARE(recorder.found.first().defaultName, QStringLiteral("KVN12ABCD"));
        for (int last = 2; last <= 10; ++last)
            QCOMPARE(snmpRequests(at(last)), 1);
    }

    void walksAcrossTheBlockBoundary()
    {
        Server server;
        SearchRecorder recorder(&server);
        search(server, recorder, {{address(250), address(5, true)}});

        QCOMPARE(recorder.events,
                 (QStringList{QStringLiteral("range %1 - %2 (10)").arg(at(250), at(5, true)),
                              "allmostDone", "done"}));
        QCOMPARE(recorder.scanned, walkAddresses());
        QStringList found = recorder.foundAddresses();
        std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
            return QHostAddress(a).toIPv4Address() < QHostAddress(b).toIPv4Address();
        });
        QCOMPARE(found, walkAddresses());
        for (const QString &walk : walkAddresses())
            QCOMPARE(snmpRequests(walk), 1);
        QCOMPARE(snmpRequests(at(255)), 0);
        QCOMPARE(snmpRequests(at(0, true)), 0);
        // Eleven ticks of sending, then the wait for late replies.
        QVERIFY(recorder.allmostDoneAt >= 1000);
        QVERIFY2(recorder.doneAt - recorder.allmostDoneAt >= 3900,
                 qPrintable(QString::number(recorder.doneAt - recorder.allmostDoneAt)));
    }

    void rangeWithoutUsableAddressesIsPassedOver()
    {
        Server server;
        quicken(server);
        SearchRecorder recorder(&server);
        search(server, recorder, {{address(255), address(0, true)}, {address(2), address(3)}});
        QCOMPARE(recorder.events,
                 (QStringList{QStringLiteral("range %1 - %2 (0)").arg(at(255), at(0, true)),
                              QStringLiteral("range %1 - %2 (2)").arg(at(2), at(3)), "allmostDone",
                              "done"}));
        QCOMPARE(recorder.scanned, (QStringList{at(2), at(3)}));
        QCOMPARE(recorder.foundAddresses(), (QStringList{at(2), at(3)}));
    }

    void invalidRangesAreRefusedAndAnEmptySearchRunsThrough()
    {
        Server server;
        SearchRecorder recorder(&server);
        QVERIFY(!server.addRange(address(2), address(2)));
        QVERIFY(!server.addRange(address(9), address(2)));
        QVERIFY(!server.addRange(QHostAddress(), address(2)));
        QVERIFY(!server.addRange(address(2), QHostAddress()));

        server.startSearch();
        QCOMPARE(recorder.events, QStringList{"allmostDone"});
        QTRY_COMPARE_WITH_TIMEOUT(recorder.doneCount, 1, searchTimeoutMs);
        QVERIFY(recorder.doneAt >= 3900);
        QCOMPARE(recorder.events, (QStringList{"allmostDone", "done"}));
        QVERIFY(recorder.scanned.isEmpty());
        QVERIFY(!server.isActive());
        QCOMPARE(snmpRequests(at(2)), 0);
    }

    void secondStartIsRefused()
    {
        Server server;
        quicken(server);
        SearchRecorder recorder(&server);
        QVERIFY(server.addRange(address(2), address(5)));
        server.startSearch();
        setDebugLevel(1);
        QByteArray log;
        {
            StderrCapture capture;
            server.startSearch();
            log = capture.text();
        }
        setDebugLevel(0);
        QCOMPARE(log, QByteArray("[finder]   Tried to start search while active!\n"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.doneCount, 1, searchTimeoutMs);
        QCOMPARE(recorder.scanned, (QStringList{at(2), at(3), at(4), at(5)}));
        for (int last = 2; last <= 5; ++last)
            QCOMPARE(snmpRequests(at(last)), 1);
    }

    // Each search sends one request per tick over exactly its own ranges: a second
    // search over the same range repeats the first, a third scans only its own range.
    void searchesInARowKeepThePace()
    {
        Server server;
        SearchRecorder recorder(&server);
        QList<QList<qint64>> gaps;
        for (int run = 0; run < 2; ++run) {
            search(server, recorder, {{address(2), address(5)}});
            QCOMPARE(recorder.scanned, (QStringList{at(2), at(3), at(4), at(5)}));
            QList<qint64> runGaps;
            for (int i = 1; i < recorder.scanTimes.size(); ++i)
                runGaps << recorder.scanTimes[i] - recorder.scanTimes[i - 1];
            gaps << runGaps;
        }
        // Two requests on one tick would come microseconds apart.
        for (const QList<qint64> &runGaps : gaps) {
            const qint64 shortest = *std::min_element(runGaps.begin(), runGaps.end());
            QVERIFY2(shortest >= 20, qPrintable(QString::number(shortest)));
        }
        for (int last = 2; last <= 5; ++last)
            QCOMPARE(snmpRequests(at(last)), 2);

        search(server, recorder, {{address(250), address(251)}});
        QCOMPARE(recorder.scanned, (QStringList{at(250), at(251)}));
    }

    // The engine does not filter: an address in two ranges is reported twice.
    void addressInTwoRangesIsReportedTwice()
    {
        Server server;
        quicken(server);
        SearchRecorder recorder(&server);
        search(server, recorder, {{address(2), address(3)}, {address(1), address(2)}});
        QCOMPARE(recorder.scanned, (QStringList{at(2), at(3), at(1), at(2)}));
        QCOMPARE(recorder.foundAddresses(), (QStringList{at(2), at(3), at(2)}));
    }

    void cancelStopsSendingAtOnce()
    {
        Server server;
        quicken(server);
        SearchRecorder recorder(&server);
        QVERIFY(server.addRange(address(100), address(160)));
        server.startSearch();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.scanned.size() >= 3, searchTimeoutMs);
        server.cancel();
        QVERIFY(!server.isActive());
        const qsizetype sent = recorder.scanned.size();
        // Nothing is left to send the next request: both of the engine's timers stopped.
        for (const QTimer *timer : server.findChildren<QTimer *>())
            QVERIFY(!timer->isActive());
        QCoreApplication::processEvents();
        QCOMPARE(recorder.scanned.size(), sent);
        QVERIFY(recorder.events.size() == 1); // the range only
        // The cancelled search's ranges are gone.
        server.startSearch();
        QCOMPARE(recorder.events.last(), QStringLiteral("allmostDone"));
        server.cancel();
    }

    // The final time-out armed before a cancel must not end the search started after it.
    void cancelDuringTheWaitDoesNotEndTheNextSearch()
    {
        Server server;
        SearchRecorder recorder(&server);
        server.setFinalWait(300);
        server.startSearch();
        QCOMPARE(recorder.events, QStringList{"allmostDone"});
        server.cancel();
        QTimer *finalTimeout = nullptr;
        for (QTimer *timer : server.findChildren<QTimer *>()) {
            if (timer->isSingleShot())
                finalTimeout = timer;
        }
        QVERIFY(finalTimeout);
        QVERIFY(!finalTimeout->isActive());

        QVERIFY(server.addRange(address(100), address(160)));
        server.startSearch();
        QVERIFY(server.isActive());
        QVERIFY(!finalTimeout->isActive());
        // Past the moment the first search's time-out would have fired: the second search
        // has asked addresses at its pace of 100 ms for longer than that wait.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.scanned.size() >= 6, searchTimeoutMs);
        QVERIFY(server.isActive());
        QCOMPARE(recorder.doneCount, 0);
        server.cancel();
    }

    // A datagram that arrives while no search runs is dropped, and does not keep the
    // replies of the next search from being read.
    void strayDatagramBetweenSearches()
    {
        Server server;
        quicken(server);
        SearchRecorder recorder(&server);
        // The engine says in its log when it drops a datagram: the test waits for that.
        setDebugLevel(1);
        setLogWindowMode(true);
        g_dropped = 0;
        EventLog::setSink([](int, const QString &text) {
            g_dropped += text.contains(QLatin1String("outside a search dropped"));
        });
        const auto restore = qScopeGuard([] {
            EventLog::setSink(nullptr);
            setLogWindowMode(false);
            setDebugLevel(0);
        });
        QUdpSocket stray;
        QVERIFY(stray.writeDatagram(SnmpReply().encode(), QHostAddress::LocalHost,
                                    server.localPort()) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(g_dropped, 1, searchTimeoutMs);
        QVERIFY(recorder.found.isEmpty());

        search(server, recorder, {{address(2), address(3)}});
        QCOMPARE(recorder.foundAddresses(), (QStringList{at(2), at(3)}));

        QVERIFY(stray.writeDatagram(SnmpReply().encode(), QHostAddress::LocalHost,
                                    server.localPort()) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(g_dropped, 2, searchTimeoutMs);
        search(server, recorder, {{address(4), address(5)}});
        QCOMPARE(recorder.foundAddresses(), (QStringList{at(4), at(5)}));
    }

    // The dialog over the same fleet: progress texts, each appliance listed once (one
    // of them is in two ranges, and the search runs twice), and "Add all".
    void dialogListsEachApplianceOnce()
    {
        QSettings settings;
        settings.remove("Finder");
        settings.beginGroup("Finder");
        settings.beginWriteArray("ranges");
        const QList<QStringList> ranges = {
            {at(2), at(6), "true"}, {at(1), at(3), "true"}, {at(250), at(254), "false"}};
        for (int i = 0; i < ranges.size(); ++i) {
            settings.setArrayIndex(i);
            settings.setValue("from", ranges[i][0]);
            settings.setValue("to", ranges[i][1]);
            settings.setValue("active", ranges[i][2] == "true");
        }
        settings.endArray();
        settings.endGroup();
        settings.sync();

        Finder finder;
        auto *start = finder.findChild<QPushButton *>("buStart");
        auto *action = finder.findChild<QLabel *>("lbAction");
        auto *ip = finder.findChild<QLabel *>("lbIP");
        auto *results = finder.findChild<QTreeWidget *>("twKVN");
        for (int run = 0; run < 2; ++run) {
            start->click();
            QCOMPARE(start->text(), QStringLiteral("Cancel"));
            QCOMPARE(action->text(), QStringLiteral("Scanning %1 - %2 ...").arg(at(2), at(6)));
            QTRY_COMPARE_WITH_TIMEOUT(ip->text(), at(2), searchTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(action->text(),
                                      QStringLiteral("Scanning %1 - %2 ...").arg(at(1), at(3)),
                                      searchTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(action->text(), QStringLiteral("Search complete."),
                                      searchTimeoutMs);
            QCOMPARE(start->text(), QStringLiteral("Start"));
            QStringList rows;
            for (int i = 0; i < results->topLevelItemCount(); ++i) {
                const QTreeWidgetItem *item = results->topLevelItem(i);
                rows << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}
                            .join('|');
            }
            QCOMPARE(rows, (QStringList{at(2) + "|kvn-a|KVN12ABCD|16.4.2",
                                        at(3) + "|kvn-old|" + simulatedDefaultName(3) + "|11.6.20",
                                        at(4) + "|kvn-c|" + simulatedDefaultName(4) + "|15.1.9",
                                        at(5) + "|kvn-d|" + simulatedDefaultName(5) + "|15.4.2"}));
        }
        QList<QStringList> emitted;
        connect(&finder, &Finder::selected, this, [&](QStringList &l) { emitted << l; });
        finder.findChild<QPushButton *>("buAddAll")->click();
        QCOMPARE(emitted, (QList<QStringList>{{at(2), at(3), at(4), at(5)}}));
    }
};

QTEST_MAIN(TestServer)
#include "tst_server.moc"
