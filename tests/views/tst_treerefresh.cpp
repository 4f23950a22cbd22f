// The device tree's refresh against simulated devices: five requests at a time, status
// texts, icons, error texts, the refresh timer, rows removed mid-request, and the
// automatic download of new backup images.
#include "app/appsettings.h"
#include "app/eventlog.h"
#include "app/startup.h"
#include "device/kvnrequest.h"
#include "simfleet.h"
#include "views/kvntree.h"
#include "views/kvntreeitem.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList g_log;
void captureLog(int kind, const QString &text)
{
    g_log << QString::number(kind) + QLatin1Char(' ') + text;
}

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

bool hasIcon(const QTreeWidgetItem *item, int column, const QString &resource)
{
    return !item->icon(column).isNull() &&
           iconImage(item->icon(column)) == iconImage(QIcon(resource));
}

const QString okIcon = QStringLiteral(":/tree/ok.png");
const QString noResponseIcon = QStringLiteral(":/tree/no_response.png");
const QString notCompatibleIcon = QStringLiteral(":/tree/not_compatible.png");

} // namespace

class TestTreeRefresh : public QObject
{
    Q_OBJECT
private:
    SimFleet m_fleet;
    QTemporaryDir m_backups;
    static constexpr int deviceCount = 12;

    QString host(int device) const { return SimFleet::deviceAddress(device); }

    // A tree of the whole fleet, in device order, nothing asked yet.
    void fill(KVNTree &tree, int count = deviceCount)
    {
        tree.loadSettings();
        tree.setAutoRefresh(false, 60);
        tree.backupDirectory = m_backups.path();
        for (int i = 0; i < count; ++i)
            QVERIFY(tree.addHost(host(i), false, QString()));
    }

    KVNTreeItem *rowOf(KVNTree &tree, const QString &address)
    {
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            if (tree.row(i)->host == address)
                return tree.row(i);
        }
        return nullptr;
    }

    void runCycle(KVNTree &tree)
    {
        QSignalSpy completed(&tree, &KVNTree::requestsCompleted);
        tree.reload();
        QVERIFY(completed.wait(30000));
    }

private slots:
    void initTestCase()
    {
        setApplicationNames();
        EventLog::setSink(&captureLog);
        QJsonArray devices;
        for (int i = 0; i < deviceCount; ++i)
            devices.append(QJsonObject{{"hostname", QStringLiteral("kvn-%1").arg(i)},
                                       {"swversion", "16.1.5"}});
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}),
                 qPrintable(m_fleet.errorString()));
    }

    void init()
    {
        // Trees save their device list as it changes: every test starts from none.
        ScopedSettings().clear();
        g_log.clear();
        KVNRequest::setIdleTimeout(60000);
        for (int i = 0; i < deviceCount; ++i) {
            m_fleet.setFaults(host(i), {});
            m_fleet.setDeviceState(host(i), {{"protocol", "current"}, {"params", QJsonObject()}});
        }
        m_fleet.clearRequests();
    }

    void fiveAtATimeFromTheBottom()
    {
        for (int i = 0; i < deviceCount; ++i)
            QVERIFY(m_fleet.setFaults(host(i), {{"latencyMs", 300}}));
        KVNTree tree;
        fill(tree);
        QStringList displayOrder;
        for (int i = 0; i < deviceCount; ++i)
            displayOrder << tree.row(i)->host;

        QSignalSpy status(&tree, &KVNTree::setStatus);
        QSignalSpy completed(&tree, &KVNTree::requestsCompleted);
        tree.reload();
        QCOMPARE(tree.runningCount(), 5);
        QCOMPARE(tree.pendingCount(), 7);
        QVERIFY(completed.wait(30000));
        QCOMPARE(completed.size(), 1);

        QStringList texts;
        for (const QList<QVariant> &signal : status)
            texts << signal.at(0).toString();
        QStringList expected;
        for (int done = 0; done <= deviceCount; ++done)
            expected << QStringLiteral("%1 of 12 requests done.").arg(done);
        QCOMPARE(texts, expected);
        QCOMPARE(status.last().at(1).toInt(), 12);
        QCOMPARE(status.last().at(2).toInt(), 12);

        // The first five asked are the last five rows of the tree.
        const QJsonArray sent = m_fleet.requests();
        QCOMPARE(sent.size(), deviceCount);
        QSet<QString> firstFive;
        for (int i = 0; i < 5; ++i)
            firstFive << sent.at(i).toObject().value("device").toString();
        QCOMPARE(firstFive, QSet<QString>(displayOrder.end() - 5, displayOrder.end()));

        for (int i = 0; i < deviceCount; ++i) {
            KVNTreeItem *item = tree.row(i);
            QVERIFY(item->ok);
            QVERIFY(item->loaded);
            QVERIFY(hasIcon(item, 0, okIcon));
            QCOMPARE(item->text(3), QStringLiteral("16.1.5"));
            QVERIFY(item->text(2).startsWith("kvn-"));
        }
        QVERIFY(!g_log.join('\n').contains("Failed to retrieve"));
    }

    void hostXXXIsNeverAsked()
    {
        KVNTree tree;
        fill(tree, 1);
        tree.addTopLevelItem(new KVNTreeItem("XXX", false, QString(), QByteArray()));
        runCycle(tree);
        QCOMPARE(m_fleet.requests().size(), 1);
    }

    void failuresAndTheirIcons()
    {
        KVNRequest::setIdleTimeout(1000);
        QVERIFY(m_fleet.setFaults(host(0), {{"connect", "refuse"}}));
        QVERIFY(m_fleet.setFaults(host(1), {{"hang", true}}));
        QVERIFY(m_fleet.setDeviceState(host(2), {{"protocol", "old"}}));
        QVERIFY(m_fleet.setFaults(host(3), {{"error", "not here"}}));
        KVNTree tree;
        fill(tree, 5);
        // The user moved "Status" to the second visible place: errors go there.
        tree.header()->moveSection(tree.header()->visualIndex(4), 2);
        runCycle(tree);

        KVNTreeItem *refused = rowOf(tree, host(0));
        QVERIFY(hasIcon(refused, 0, noResponseIcon));
        QVERIFY(!refused->ok);
        QVERIFY(refused->loaded);
        QCOMPARE(refused->text(4), QStringLiteral("Connection refused"));
        QCOMPARE(refused->text(2), QString());
        QCOMPARE(refused->text(1), host(0));

        KVNTreeItem *hanging = rowOf(tree, host(1));
        QVERIFY(hasIcon(hanging, 0, noResponseIcon));
        QCOMPARE(hanging->text(4), QStringLiteral("Request timeout"));

        KVNTreeItem *old = rowOf(tree, host(2));
        QVERIFY(hasIcon(old, 0, notCompatibleIcon));
        QVERIFY(old->notCompatible);
        QCOMPARE(old->text(4), QStringLiteral("KVN Manager not supported"));

        KVNTreeItem *erring = rowOf(tree, host(3));
        QVERIFY(hasIcon(erring, 0, notCompatibleIcon));
        QCOMPARE(erring->text(4), QStringLiteral("Error from server: not here"));

        QVERIFY(hasIcon(rowOf(tree, host(4)), 0, okIcon));
        QVERIFY(g_log.contains("1 Failed to retrieve information from 4 KVN(s)."));

        // Incompatible stays incompatible, also after the device answers.
        QVERIFY(m_fleet.setDeviceState(host(2), {{"protocol", "current"}}));
        runCycle(tree);
        QVERIFY(rowOf(tree, host(2))->ok);
        QVERIFY(hasIcon(rowOf(tree, host(2)), 0, notCompatibleIcon));
        QCOMPARE(rowOf(tree, host(2))->text(3), QStringLiteral("16.1.5"));
    }

    void errorTextWithTheDefaultColumns()
    {
        QVERIFY(m_fleet.setFaults(host(0), {{"connect", "refuse"}}));
        KVNTree tree;
        fill(tree, 1);
        tree.row(0)->setText(5, "stale");
        runCycle(tree);
        // Visual position 2 is "Host Name" unless the user moved the columns.
        QCOMPARE(tree.row(0)->text(2), QStringLiteral("Connection refused"));
        QCOMPARE(tree.row(0)->text(5), QString());
    }

    void nextCycleAnIntervalAfterTheLastRequest()
    {
        QVERIFY(m_fleet.setFaults(host(0), {{"latencyMs", 700}}));
        KVNTree tree;
        fill(tree, 2);
        tree.setAutoRefresh(true, 30);
        QSignalSpy completed(&tree, &KVNTree::requestsCompleted);
        QVERIFY(!tree.refreshTimer()->isActive() || tree.runningCount() > 0);
        tree.reload();
        QVERIFY(!tree.refreshTimer()->isActive());
        QVERIFY(completed.wait(10000));
        QVERIFY(tree.refreshTimer()->isActive());
        QVERIFY(tree.refreshTimer()->remainingTime() > 29500);

        // Suspended during a cycle: the cycle ends, no timer starts.
        tree.reload();
        tree.setRefreshEnabled(false);
        QVERIFY(completed.wait(10000));
        QVERIFY(!tree.refreshTimer()->isActive());
        tree.setRefreshEnabled(true);
        QVERIFY(tree.refreshTimer()->isActive());
        QCOMPARE(tree.refreshTimer()->interval(), 30000);

        // Its expiry starts the next cycle.
        m_fleet.clearRequests();
        tree.refreshTimer()->start(0);
        QVERIFY(completed.wait(10000));
        QCOMPARE(m_fleet.requests().size(), 2);
    }

    void emptyCycleLeavesTheTimerStopped()
    {
        KVNTree tree;
        tree.loadSettings();
        QSignalSpy status(&tree, &KVNTree::setStatus);
        tree.reload();
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.first().at(0).toString(), QStringLiteral("0 of 0 requests done."));
        QVERIFY(!tree.refreshTimer()->isActive());
    }

    void removingARowWhileItsRequestRuns()
    {
        QVERIFY(m_fleet.setFaults(host(1), {{"latencyMs", 800}}));
        KVNTree tree;
        fill(tree, 3);
        QSignalSpy completed(&tree, &KVNTree::requestsCompleted);
        tree.reload();
        QCOMPARE(tree.runningCount(), 3);
        rowOf(tree, host(1))->setSelected(true);
        tree.removeSelected();
        QCOMPARE(tree.topLevelItemCount(), 2);
        QVERIFY(completed.wait(10000));
        QCOMPARE(tree.runningCount(), 0);
        QVERIFY(rowOf(tree, host(0))->ok);
        QVERIFY(rowOf(tree, host(2))->ok);
    }

    void updateIconFollowsTheVersions()
    {
        KVNTree tree;
        fill(tree, 1);
        tree.row(0)->updateVersions = {"16.1.4", "16.2.0"};
        runCycle(tree);
        QVERIFY(hasIcon(tree.row(0), 3, ":/res/mini_pix_warning.xpm"));
        tree.row(0)->updateVersions = {"17.0.0"};
        runCycle(tree);
        QVERIFY(tree.row(0)->icon(3).isNull());
    }

    void backupDownloads()
    {
        const QString device = host(5);
        const QString directory = m_backups.filePath(device.toUpper());
        QDir(directory).removeRecursively();
        QVERIFY(m_fleet.setDeviceState(device, {{"backups", QJsonArray{"backup-2026-11-20-02-00-1"}}}));
        KVNTree tree;
        tree.loadSettings();
        tree.setAutoRefresh(false, 60);
        tree.backupDirectory = m_backups.path();
        tree.autoDownload = true;
        QVERIFY(tree.addHost(device, false, QString()));

        // An older local image: the newer remote one is fetched.
        QDir().mkpath(directory);
        QFile older(directory + "/backup-2026-11-19-1.bin");
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.close();
        runCycle(tree);
        const QString fetched = directory + "/backup-2026-11-20-1.bin";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fetched), 10000);
        QTRY_COMPARE(tree.runningCount(), 0);
        QVERIFY(QFileInfo(fetched).size() > 128);
        QVERIFY(g_log.contains("2 Successfully stored the lastest backup image from " + device));
        const QJsonArray first = m_fleet.requests(device);
        QCOMPARE(first.last().toObject().value("uri").toString(),
                 QStringLiteral("/backups/backup-2026-11-20-1.bin"));

        // Present locally: nothing more.
        m_fleet.clearRequests();
        runCycle(tree);
        QTest::qWait(300);
        QCOMPARE(m_fleet.requests(device).size(), 1);

        // A remote image older than the newest local one: nothing.
        QVERIFY(QFile::remove(fetched));
        QFile newer(directory + "/backup-2026-12-01-1.bin");
        QVERIFY(newer.open(QIODevice::WriteOnly));
        newer.close();
        m_fleet.clearRequests();
        runCycle(tree);
        QTest::qWait(300);
        QCOMPARE(m_fleet.requests(device).size(), 1);
        QVERIFY(!QFile::exists(fetched));
    }

    void failedBackupDownloadLeavesNoFile()
    {
        const QString device = host(6);
        const QString directory = m_backups.filePath(device.toUpper());
        QVERIFY(m_fleet.setDeviceState(device, {{"backups", QJsonArray{"backup-2026-11-20-02-00-1"}}}));
        QVERIFY(m_fleet.setFaults(device, {{"status", 500}, {"match", "/backups/"}}));
        KVNTree tree;
        tree.loadSettings();
        tree.setAutoRefresh(false, 60);
        tree.backupDirectory = m_backups.path();
        tree.autoDownload = true;
        QVERIFY(tree.addHost(device, false, QString()));
        runCycle(tree);
        QTRY_COMPARE(tree.runningCount(), 0);
        QVERIFY(g_log.contains("2 Created backup directory " + QDir::toNativeSeparators(directory)));
        QTRY_VERIFY(g_log.join('\n').contains("Failed to download the lastest backup image from " +
                                              device + ": HTTP response: 500"));
        QCOMPARE(QDir(directory).entryList(QDir::Files), QStringList());
    }

    void hostileImageNamesStayInTheDeviceDirectory()
    {
        const QString device = host(7);
        KVNTree tree;
        tree.loadSettings();
        tree.setAutoRefresh(false, 60);
        tree.backupDirectory = m_backups.filePath("hostile");
        tree.autoDownload = true;
        QVERIFY(tree.addHost(device, false, QString()));
        for (const char *name : {"../../escaped.bin", "..", "sub/../..", "dir/backup-2026-11-20-1.bin"}) {
            QVERIFY(m_fleet.setDeviceState(
                device, {{"params", QJsonObject{{"lastbackup", name}, {"lastbak", "20261120"}}}}));
            runCycle(tree);
            QTRY_COMPARE(tree.runningCount(), 0);
        }
        QVERIFY(!QFile::exists(m_backups.filePath("escaped.bin")));
        QVERIFY(!QFile::exists(m_backups.filePath("hostile/escaped.bin")));
        // Only plain names were ever asked for, and only the one with a real name.
        QStringList downloads;
        for (const QJsonValue &request : m_fleet.requests(device)) {
            const QString uri = request.toObject().value("uri").toString();
            if (uri.startsWith("/backups/"))
                downloads << uri;
        }
        QCOMPARE(downloads.size(), 2);
        for (const QString &uri : downloads)
            QVERIFY2(!uri.mid(9).contains('/'), qPrintable(uri));
    }
};

QTEST_MAIN(TestTreeRefresh)
#include "tst_treerefresh.moc"
