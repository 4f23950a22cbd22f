// The fleet core without widgets: the stored device list, its journal shared by two
// running copies, the state a device's summary answer gives it, and the refresh of a
// simulated fleet, whose states kvnctl's status reports alike.
#include "base/appsettings.h"
#include "base/eventlog.h"
#include "device/kvnrequest.h"
#include "fleet/devicelist.h"
#include "fleet/devicestate.h"
#include "fleet/fleetalerts.h"
#include "fleet/fleetdevice.h"
#include "fleet/fleetexport.h"
#include "fleet/fleetfilter.h"
#include "fleet/fleetpreferences.h"
#include "fleet/fleetrefresh.h"
#include "peertool.h"
#include "simfleet.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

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

QStringList g_log;
void captureLog(int kind, const QString &text)
{
    g_log << QString::number(kind) + QLatin1Char(' ') + text;
}

// kvnctl status --json on the hosts: each host's reported state.
QHash<QString, QString> kvnctlStates(const QStringList &hosts)
{
    QProcess process;
    process.start(QStringLiteral(KVN_BINARY_DIR "/tools/kvnctl/kvnctl"),
                  QStringList{QStringLiteral("status"), QStringLiteral("--json")} + hosts);
    process.closeWriteChannel();
    QHash<QString, QString> states;
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return states;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (!object.isEmpty())
            states.insert(object.value("host").toString(), object.value("state").toString());
    }
    return states;
}

} // namespace

class TestFleet : public QObject
{
    Q_OBJECT

    SimFleet m_fleet;
    static constexpr int deviceCount = 7;

    static QString host(int device) { return SimFleet::deviceAddress(device); }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Korvath"));
        QCoreApplication::setApplicationName(QStringLiteral("Korvath KVN Manager"));
        EventLog::setSink(&captureLog);
        QJsonArray devices;
        for (int i = 0; i < deviceCount; ++i)
            devices.append(QJsonObject{{"hostname", QStringLiteral("kvn-%1").arg(i)},
                                       {"swversion", "16.1.5"}});
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}),
                 qPrintable(m_fleet.errorString()));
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

    void groupChangesFromTwoCopies_data()
    {
        // Steps "copy:change", run in order, each copy writing after its step:
        // "+name" creates, "-name" deletes, "old>new" renames, "host@group" moves ("host@"
        // ungroups), "host!" removes the device.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("membership"); // "host=group", sorted
        QTest::newRow("each copy its own group")
            << QStringList{"1:+A", "1:h1@A", "2:+B", "2:h2@B"} << QStringList{"A", "B"}
            << QStringList{"h1=A", "h2=B", "h3="};
        QTest::newRow("the other copy's move stays through a delete")
            << QStringList{"1:+A", "1:+B", "1:h1@A", "2:h2@B", "1:-A"} << QStringList{"B"}
            << QStringList{"h1=", "h2=B", "h3="};
        QTest::newRow("a rename takes the other copy's moves along")
            << QStringList{"1:+A", "2:h2@A", "1:A>C", "2:h3@C"} << QStringList{"C"}
            << QStringList{"h1=", "h2=C", "h3=C"};
        QTest::newRow("a rename onto a group joins the two")
            << QStringList{"1:+A", "1:+B", "1:h1@A", "2:h2@B", "2:A>B"} << QStringList{"B"}
            << QStringList{"h1=B", "h2=B", "h3="};
        QTest::newRow("a move to a group the other copy deleted makes it again")
            << QStringList{"1:+A", "2:-A", "1:h3@A"} << QStringList{"A"}
            << QStringList{"h1=", "h2=", "h3=A"};
        QTest::newRow("a removed device leaves its group")
            << QStringList{"1:+A", "1:h1@A", "2:h1!", "1:h1@"} << QStringList{"A"}
            << QStringList{"h2=", "h3="};
    }

    // Group changes go through the journal as additions and removals do: each copy's
    // change is applied to the groups as stored, the other copy's changes stay.
    void groupChangesFromTwoCopies()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, names);
        QFETCH(QStringList, membership);
        writeStored({QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3")});
        DeviceList first;
        DeviceList second;
        for (const QString &step : std::as_const(steps)) {
            DeviceList &list = step.startsWith('1') ? first : second;
            const QString change = step.mid(2);
            if (change.startsWith('+'))
                list.noteGroupCreated(change.mid(1));
            else if (change.startsWith('-'))
                list.noteGroupDeleted(change.mid(1));
            else if (change.contains('>'))
                list.noteGroupRenamed(change.section('>', 0, 0), change.section('>', 1));
            else if (change.contains('@'))
                list.noteMoved(change.section('@', 0, 0), change.section('@', 1));
            else
                list.noteRemoved(change.chopped(1), false);
            list.writeNow();
        }
        const DeviceList::Groups groups = first.loadGroups();
        QCOMPARE(groups.names, names);
        QStringList stored;
        for (const DeviceList::Entry &entry : second.load())
            stored << entry.host + '=' + groups.groupOf.value(entry.host);
        stored.sort();
        QCOMPARE(stored, membership);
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
        QTest::newRow("error element") << true << int(KVNRequest::DeviceError) << "not compatible";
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

    void answerOfALeftDeviceIsDropped_data()
    {
        QTest::addColumn<bool>("addedAgain");
        QTest::newRow("removed") << false;
        QTest::newRow("removed, its host added again") << true;
    }

    // A device that leaves the fleet while its request runs is deleted before the slow answer
    // comes: the answer goes nowhere (under the sanitizers, any look at the deleted device
    // fails the run), the request still counts and the cycle ends. A device added again for
    // the same host is a new one: the old answer is not its, and the next refresh asks it.
    void answerOfALeftDeviceIsDropped()
    {
        QFETCH(bool, addedAgain);
        QVERIFY(m_fleet.setFaults(host(1), {{"latencyMs", 800}}));
        m_fleet.clearRequests();
        FleetPreferences preferences;
        preferences.autoRefresh = false;
        std::vector<std::unique_ptr<FleetDevice>> owned;
        QList<FleetDevice *> devices;
        for (int i = 0; i < 3; ++i) {
            owned.push_back(std::make_unique<FleetDevice>(host(i), false, QString(), QByteArray()));
            devices << owned.back().get();
        }
        FleetRefresh refresh(&preferences, [&devices] { return devices; });
        QSignalSpy answers(&refresh, &FleetRefresh::deviceRefreshed);
        QSignalSpy progress(&refresh, &FleetRefresh::progress);
        QSignalSpy ended(&refresh, &FleetRefresh::cycleEnded);
        refresh.reload();
        QCOMPARE(refresh.runningCount(), 3);

        devices.removeOne(owned[1].get());
        refresh.forget({owned[1].get()});
        owned[1].reset();
        FleetDevice *newcomer = nullptr;
        if (addedAgain) {
            owned.push_back(std::make_unique<FleetDevice>(host(1), false, QString(), QByteArray()));
            newcomer = owned.back().get();
            devices << newcomer;
        }
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(refresh.runningCount(), 0);
        // The slow device was asked and answered; only the others' answers were taken.
        QCOMPARE(m_fleet.requests(host(1)).size(), 1);
        QStringList answered;
        for (const QList<QVariant> &signal : std::as_const(answers))
            answered << signal.at(0).value<FleetDevice *>()->host;
        answered.sort();
        QCOMPARE(answered, (QStringList{host(0), host(2)}));
        QCOMPARE(progress.last().at(1).toInt(), 3);
        QCOMPARE(progress.last().at(2).toInt(), 3);

        if (addedAgain) {
            QVERIFY(!newcomer->loaded);
            QVERIFY(!newcomer->ok);
            answers.clear();
            refresh.refresh();
            QVERIFY(ended.wait(10000));
            QCOMPARE(answers.size(), 1);
            QCOMPARE(answers.first().at(0).value<FleetDevice *>(), newcomer);
            QVERIFY(newcomer->loaded);
            QVERIFY(newcomer->ok);
        }
        QVERIFY(m_fleet.setFaults(host(1), {}));
    }

    // Seven devices, five asked at a time; each one's answer decides its state, and kvnctl's
    // status says the same state of each.
    void refreshDecidesAsKvnctlStatus()
    {
        QVERIFY(m_fleet.setFaults(host(1), {{"connect", "refuse"}}));
        QVERIFY(m_fleet.setFaults(host(2), {{"status", 404}}));
        QVERIFY(m_fleet.setFaults(host(3), {{"status", 500}}));
        QVERIFY(m_fleet.setFaults(host(4), {{"error", "disk full"}}));
        QVERIFY(m_fleet.setFaults(host(5), {{"xml", "malformed"}}));
        QVERIFY(m_fleet.setDeviceState(host(6), {{"protocol", "old"}}));
        const QStringList expected{
            "ok",          "no response",   "not compatible", "not compatible", "not compatible",
            "no response", "not compatible"};

        QTemporaryDir backups;
        FleetPreferences preferences;
        preferences.autoRefresh = false;
        preferences.backupDirectory = backups.path();
        std::vector<std::unique_ptr<FleetDevice>> owned;
        QList<FleetDevice *> devices;
        for (int i = 0; i < deviceCount; ++i) {
            owned.push_back(std::make_unique<FleetDevice>(host(i), false, QString(), QByteArray()));
            devices << owned.back().get();
        }
        FleetRefresh refresh(&preferences, [&devices] { return devices; });
        QSignalSpy answers(&refresh, &FleetRefresh::deviceRefreshed);
        QSignalSpy ended(&refresh, &FleetRefresh::cycleEnded);
        g_log.clear();
        refresh.reload();
        QCOMPARE(refresh.runningCount(), FleetRefresh::maximumRunning);
        QCOMPARE(refresh.pendingCount(), deviceCount - FleetRefresh::maximumRunning);
        QVERIFY(ended.wait(120000));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(answers.size(), deviceCount);

        QHash<QString, QString> decided;
        for (const QList<QVariant> &signal : std::as_const(answers)) {
            const auto *device = signal.at(0).value<FleetDevice *>();
            const auto answer = signal.at(1).value<FleetRefresh::Answer>();
            decided.insert(device->host, DeviceState::name(answer.state));
            QVERIFY(device->loaded);
            QCOMPARE(device->ok, answer.state == DeviceState::Ok);
            QCOMPARE(device->notCompatible, answer.state == DeviceState::NotCompatible);
            QCOMPARE(answer.contacted, device->host);
            QCOMPARE(answer.parameters.value("hostname").isEmpty(), !device->ok);
        }
        const QHash<QString, QString> reported = kvnctlStates(QStringList([&] {
            QStringList hosts;
            for (int i = 0; i < deviceCount; ++i)
                hosts << host(i);
            return hosts;
        }()));
        for (int i = 0; i < deviceCount; ++i) {
            QCOMPARE(decided.value(host(i)), expected.at(i));
            QCOMPARE(reported.value(host(i)), expected.at(i));
        }
        QVERIFY(g_log.contains("1 Failed to retrieve information from 6 KVN(s)."));
        for (int i = 0; i < deviceCount; ++i)
            QVERIFY(m_fleet.setFaults(host(i), {}));
        QVERIFY(m_fleet.setDeviceState(host(6), {{"protocol", "current"}}));
    }

    void filterQueryForms_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("shown");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blanks only") << "   " << true;
        QTest::newRow("a word, any case") << "lager" << true;
        QTest::newRow("non-ASCII, any case") << "SÜD" << true;
        QTest::newRow("every word must match") << "lager nord" << false;
        QTest::newRow("words, each somewhere") << "no response" << true;
        QTest::newRow("quoted words together") << "\"no response\"" << true;
        QTest::newRow("quoted words not together") << "\"response no\"" << false;
        QTest::newRow("an unclosed quote runs to the end") << "\"no resp" << true;
        QTest::newRow("a word of titles: software") << "version:16.1" << true;
        QTest::newRow("a word of titles: firmware") << "version:16.0.3" << true;
        QTest::newRow("the key") << "swversion:16.0" << false;
        QTest::newRow("the key, quoted") << "state:\"no response\"" << true;
        QTest::newRow("the title in English") << "status:response" << true;
        QTest::newRow("the title without blanks") << "HostName:lager" << true;
        QTest::newRow("the title in German") << "IP-Adresse:10.0" << true;
        QTest::newRow("another column") << "hostname:16.1" << false;
        QTest::newRow("no such column: the whole term is text") << "10.0.0.1:80" << false;
        QTest::newRow("no such column, found as text") << "port:8080" << true;
        QTest::newRow("a colon in quotes is text") << "\"port:8080\"" << true;
        QTest::newRow("a column and a word") << "ip:10.0.0.1 süd" << true;
        QTest::newRow("a column and a missing word") << "ip:10.0.0.1 nord" << false;
    }

    // The forms a filter text takes, against one device's row.
    void filterQueryForms()
    {
        QFETCH(QString, query);
        QFETCH(bool, shown);
        const QList<FleetFilter::Column> columns{
            {"ipaddr", {"IP-Adresse", "IP Address"}}, {"hostname", {"Hostname", "Host Name"}},
            {"swversion", {"SW-Version", "SW Version"}}, {"state", {"Status", "Status"}},
            {"fwversion", {"FW-Version", "FW Version"}}, {"domain", {"Domäne", "Domain"}}};
        const QStringList row{"10.0.0.1", "Lager Süd", "16.1.5", "no response", "16.0.3",
                              "port:8080"};
        QCOMPARE(FleetFilter(query, columns).matches(row), shown);
    }

    // The exported list read back by others: Python's csv module and a JSON parser get the
    // texts as they were, commas, quotes, line breaks and non-ASCII letters included.
    void exportReadsBack()
    {
        const QList<FleetExport::Column> columns{
            {"ipaddr", "IP-Adresse"}, {"hostname", "Host, \"Name\""}, {"state", "Status"}};
        const QList<QStringList> rows{
            {"10.0.0.1", "Halle 3, \"Nord\"\nLager Süd", "ok"},
            {"10.0.0.2", "", "no response"},
            {"10.0.0.3", "  Blanks ", "a\r\nb"}};
        QTemporaryDir directory;
        const QString csvPath = directory.filePath("devices.csv");
        QString error;
        QVERIFY2(FleetExport::write(csvPath, FleetExport::Csv, columns, rows, &error),
                 qPrintable(error));
        const PeerToolResult read = PeerTool::run(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv, json, sys\n"
                            "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                            "    print(json.dumps(list(csv.reader(f))))"),
             csvPath});
        QVERIFY2(read.exitCode == 0, read.err.constData());
        QJsonArray expected;
        expected.append(QJsonArray{"IP-Adresse", "Host, \"Name\"", "Status"});
        for (const QStringList &row : rows)
            expected.append(QJsonArray::fromStringList(row));
        QCOMPARE(QJsonDocument::fromJson(read.out).array(), expected);

        const QString jsonPath = directory.filePath("devices.json");
        QVERIFY2(FleetExport::write(jsonPath, FleetExport::Json, columns, rows, &error),
                 qPrintable(error));
        QFile json(jsonPath);
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonArray objects = QJsonDocument::fromJson(json.readAll()).array();
        QCOMPARE(objects.size(), rows.size());
        QCOMPARE(objects.at(0).toObject().value("hostname").toString(), rows.at(0).at(1));
        QCOMPARE(objects.at(2).toObject().value("state").toString(), rows.at(2).at(2));

        const QString nowhere = directory.filePath("missing/devices.csv");
        QVERIFY(!FleetExport::write(nowhere, FleetExport::Csv, columns, rows, &error));
        QVERIFY2(error.startsWith(nowhere + ": "), qPrintable(error));
        QVERIFY(QDir(directory.path()).entryList(QDir::Files | QDir::Hidden).size() == 2);
    }

    // Alerts follow the refresh cycle by cycle: one missed answer is no alarm, two are; a
    // device back after an alarm says so; a version that changed unasked is reported, one
    // that this program installed or a kind switched off is not; a device that never
    // answered stays quiet. Each step: the faults and versions to set, then the alerts that
    // cycle must give.
    void alertsFollowTheCycles()
    {
        const QString never = SimFleet::deviceAddress(30); // nothing listens there
        const QString a = host(0), b = host(1), c = host(2);
        struct Step
        {
            QStringList refusing; // the devices that refuse connections in this cycle
            QHash<QString, QString> versions;
            QString actionOn;  // noteAction() before the cycle
            bool versionAlerts = true;
            QStringList alerts;
        };
        const QList<Step> steps{
            {{}, {}, {}, true, {}},
            {{a, b}, {}, {}, true, {}},
            {{b}, {}, {}, true, {"DeviceDown " + b}},
            {{b}, {}, {}, true, {}},
            {{}, {{c, "16.9.9"}}, {}, true, {"DeviceBack " + b, "VersionChanged " + c}},
            {{}, {{c, "17.0.1"}}, c, true, {}},
            {{}, {{c, "17.0.2"}}, {}, false, {}},
            {{}, {{c, "17.0.3"}}, {}, true, {"VersionChanged " + c}},
        };

        FleetPreferences preferences;
        preferences.autoRefresh = false;
        std::vector<std::unique_ptr<FleetDevice>> owned;
        QList<FleetDevice *> devices;
        for (const QString &address : {a, b, c, never}) {
            owned.push_back(std::make_unique<FleetDevice>(address, false, QString(), QByteArray()));
            devices << owned.back().get();
        }
        FleetRefresh refresh(&preferences, [&devices] { return devices; });
        FleetAlerts alerts(&refresh);
        QStringList raised;
        connect(&alerts, &FleetAlerts::alert, this,
                [&raised](FleetAlerts::Kind kind, const QString &host, const QString &text) {
                    raised << QString::fromLatin1(QMetaEnum::fromType<FleetAlerts::Kind>()
                                                      .valueToKey(kind)) +
                                  ' ' + host;
                    QVERIFY(text.contains(host));
                });
        QSignalSpy ended(&refresh, &FleetRefresh::cycleEnded);
        for (int i = 0; i < steps.size(); ++i) {
            const Step &step = steps.at(i);
            for (const QString &address : {a, b, c}) {
                QVERIFY(m_fleet.setFaults(address, step.refusing.contains(address)
                                                       ? QJsonObject{{"connect", "refuse"}}
                                                       : QJsonObject{}));
            }
            for (auto version = step.versions.cbegin(); version != step.versions.cend(); ++version)
                QVERIFY(m_fleet.setDeviceState(version.key(), {{"swversion", version.value()}}));
            if (!step.actionOn.isEmpty())
                alerts.noteAction(step.actionOn);
            alerts.setEnabled(FleetAlerts::VersionChanged, step.versionAlerts);
            raised.clear();
            refresh.reload();
            QVERIFY(ended.wait(120000));
            // The refresh asks its devices in no order that matters here.
            raised.sort();
            QStringList expected = step.alerts;
            expected.sort();
            QVERIFY2(raised == expected,
                     qPrintable(QStringLiteral("cycle %1: %2").arg(i + 1).arg(raised.join(", "))));
        }
        for (const QString &address : {a, b, c}) {
            QVERIFY(m_fleet.setFaults(address, {}));
            QVERIFY(m_fleet.setDeviceState(address, {{"swversion", "16.1.5"}}));
        }
    }
};

QTEST_GUILESS_MAIN(TestFleet)
#include "tst_fleet.moc"
