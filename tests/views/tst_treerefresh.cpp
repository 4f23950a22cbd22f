// The device tree's refresh against simulated devices: five requests at a time, status
// texts, icons, error texts, the refresh timer, rows removed mid-request, and the
// automatic download of new backup images.
#include "actions/backupstore.h"
#include "app/startup.h"
#include "base/appsettings.h"
#include "base/eventlog.h"
#include "base/uihooks.h"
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

// The icon's opaque, coloured pixels (white, grey and black are left out: they are also
// the background and the text): what must be seen where the icon is drawn.
QList<QRgb> colouredPixels(const QString &resource)
{
    const QImage image = iconImage(QIcon(resource)).convertToFormat(QImage::Format_ARGB32);
    QList<QRgb> pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.alpha() == 255 && colour.hsvSaturation() > 80)
                pixels << (colour.rgb() & 0xffffff);
        }
    }
    return pixels;
}

// Whether at least half of the icon's coloured pixels appear in the area.
bool showsIcon(const QImage &image, const QRect &area, const QString &resource)
{
    const QList<QRgb> pixels = colouredPixels(resource);
    const QSet<QRgb> colours(pixels.cbegin(), pixels.cend());
    int found = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            found += colours.contains(image.pixel(x, y) & 0xffffff) ? 1 : 0;
    }
    return !pixels.isEmpty() && found * 2 >= pixels.size();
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
        FleetPreferences preferences = tree.preferenceValues();
        preferences.autoRefresh = false;
        preferences.refreshInterval = 60;
        preferences.backupDirectory = m_backups.path();
        tree.applyPreferences(preferences);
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

    // A tree that fetches new backup images into the directory, refreshed by hand.
    void watchBackups(KVNTree &tree, const QString &directory)
    {
        tree.loadSettings();
        FleetPreferences preferences = tree.preferenceValues();
        preferences.autoRefresh = false;
        preferences.refreshInterval = 60;
        preferences.backupDirectory = directory;
        preferences.autoDownload = true;
        tree.applyPreferences(preferences);
    }

    void runCycle(KVNTree &tree)
    {
        QSignalSpy completed(&tree, &KVNTree::requestsCompleted);
        tree.reload();
        QVERIFY(completed.wait(30000));
    }

    QStringList urisOf(const QString &device)
    {
        QStringList uris;
        for (const QJsonValue &request : m_fleet.requests(device))
            uris << request.toObject().value("uri").toString();
        return uris;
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
            QVERIFY(m_fleet.setFaults(host(i), {}));
            QVERIFY(m_fleet.setDeviceState(host(i),
                                           {{"protocol", "current"}, {"params", QJsonObject()}}));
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
        // Long enough for every healthy device on a loaded machine; the hung one waits it out.
        KVNRequest::setIdleTimeout(4000);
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

        // The row follows the device's latest answer.
        QVERIFY(m_fleet.setDeviceState(host(2), {{"protocol", "current"}}));
        QVERIFY(m_fleet.setFaults(host(0), {}));
        QVERIFY(m_fleet.setFaults(host(1), {}));
        runCycle(tree);
        QVERIFY(rowOf(tree, host(2))->ok);
        QVERIFY(!rowOf(tree, host(2))->notCompatible);
        QVERIFY(hasIcon(rowOf(tree, host(2)), 0, okIcon));
        QCOMPARE(rowOf(tree, host(2))->text(3), QStringLiteral("16.1.5"));
    }

    // A device that answered once with an error and then normally gets its menus back.
    void selectionFollowsTheLatestAnswer()
    {
        QVERIFY(m_fleet.setFaults(host(0), {{"status", 500}}));
        KVNTree tree;
        fill(tree, 1);
        tree.row(0)->setSelected(true);
        QSignalSpy selected(&tree, &KVNTree::kvnsSelected);
        runCycle(tree);
        QVERIFY(tree.row(0)->notCompatible);
        QCOMPARE(selected.last(), (QVariantList{0, 1}));

        QVERIFY(m_fleet.setFaults(host(0), {}));
        runCycle(tree);
        QVERIFY(!tree.row(0)->notCompatible);
        QVERIFY(tree.row(0)->ok);
        QCOMPARE(selected.last(), (QVariantList{1, 0}));
    }

    // Drawn, not only set: the icon column is not taken up by an indentation.
    void statusIconsAndErrorTipsShow()
    {
        QVERIFY(m_fleet.setFaults(host(1), {{"connect", "refuse"}}));
        QVERIFY(m_fleet.setFaults(host(2), {{"status", 404}}));
        KVNTree tree;
        fill(tree, 3);
        tree.resize(800, 300);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        runCycle(tree);
        const QImage shot = tree.viewport()->grab().toImage();
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            KVNTreeItem *item = tree.row(i);
            const QString icon = item->ok             ? okIcon
                                 : item->notCompatible ? notCompatibleIcon
                                                       : noResponseIcon;
            const QRect rowRect = tree.visualItemRect(item);
            const QRect cell(tree.header()->sectionViewportPosition(0), rowRect.top(),
                             tree.columnWidth(0), rowRect.height());
            QVERIFY2(showsIcon(shot, cell, icon),
                     qPrintable(item->host + " shows no " + icon));
        }

        // The whole error text as the tool tip of the cell that shows it.
        KVNTreeItem *refused = rowOf(tree, host(1));
        QCOMPARE(refused->text(2), QStringLiteral("Connection refused"));
        QCOMPARE(refused->data(2, Qt::ToolTipRole).toString(), QStringLiteral("Connection refused"));
        QCOMPARE(refused->data(4, Qt::ToolTipRole).toString(), QString());
        QCOMPARE(rowOf(tree, host(2))->data(2, Qt::ToolTipRole).toString(),
                 QStringLiteral("KVN Manager not supported"));
        QCOMPARE(rowOf(tree, host(0))->data(2, Qt::ToolTipRole).toString(), QString());
        QVERIFY(m_fleet.setFaults(host(1), {}));
        runCycle(tree);
        QCOMPARE(refused->data(2, Qt::ToolTipRole).toString(), QString());
    }

    // F5 while a hung device keeps the cycle open: the rows keep what they know, and the
    // whole list is asked once more when the cycle ends.
    void reloadDuringACycleComesAfterIt()
    {
        KVNRequest::setIdleTimeout(4000);
        KVNTree tree;
        fill(tree, 3);
        runCycle(tree);
        QVERIFY(m_fleet.setFaults(host(1), {{"hang", true}}));
        QSignalSpy completed(&tree, &KVNTree::requestsCompleted);
        tree.reload();
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(tree, host(0))->loaded && rowOf(tree, host(2))->loaded, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_fleet.requests(host(1)).size(), 2, 10000);
        QVERIFY(m_fleet.setFaults(host(1), {}));
        m_fleet.clearRequests();
        tree.reload();
        tree.reload();
        QVERIFY(rowOf(tree, host(0))->ok);
        QVERIFY(rowOf(tree, host(0))->loaded);
        QVERIFY(rowOf(tree, host(2))->ok);
        rowOf(tree, host(0))->setSelected(true);
        rowOf(tree, host(2))->setSelected(true);
        QCOMPARE(tree.selectedHosts().size(), 2);

        QVERIFY(completed.wait(15000)); // the hung device's cycle
        QCOMPARE(completed.size(), 1);
        QVERIFY(tree.runningCount() + tree.pendingCount() > 0); // the reload, at once
        QVERIFY(completed.wait(15000));
        QCOMPARE(tree.runningCount() + tree.pendingCount(), 0); // and once only
        QCOMPARE(m_fleet.requests().size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(tree.row(i)->ok);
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

    // A refresh with nothing to ask (a device added twice, an empty list) does not switch
    // the automatic refresh off.
    void emptyCycleKeepsTheTimer()
    {
        KVNTree tree;
        tree.loadSettings();
        QSignalSpy status(&tree, &KVNTree::setStatus);
        tree.reload();
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.first().at(0).toString(), QStringLiteral("0 of 0 requests done."));
        QVERIFY(tree.refreshTimer()->isActive());

        QVERIFY(tree.addHost(host(0), false, QString()));
        runCycle(tree);
        QVERIFY(tree.refreshTimer()->isActive());
        QVERIFY(!tree.addHost(host(0), false, QString()));
        tree.refresh();
        QVERIFY(tree.refreshTimer()->isActive());
        QCOMPARE(tree.refreshTimer()->interval(), 60000);

        // Switched off stays off.
        tree.setAutoRefresh(false, 60);
        tree.refresh();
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
        watchBackups(tree, m_backups.path());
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

        // Present locally: nothing more, also not after a marker sent once the cycle ended.
        m_fleet.clearRequests();
        runCycle(tree);
        QCOMPARE(m_fleet.requestsBeforeMarker(device).size(), 1);
        QCOMPARE(tree.runningCount(), 0);

        // A remote image older than the newest local one: nothing.
        QVERIFY(QFile::remove(fetched));
        QFile newer(directory + "/backup-2026-12-01-1.bin");
        QVERIFY(newer.open(QIODevice::WriteOnly));
        newer.close();
        m_fleet.clearRequests();
        runCycle(tree);
        QCOMPARE(m_fleet.requestsBeforeMarker(device).size(), 1);
        QCOMPARE(tree.runningCount(), 0);
        QVERIFY(!QFile::exists(fetched));
    }

    void failedBackupDownloadLeavesNoFile()
    {
        const QString device = host(6);
        const QString directory = m_backups.filePath(device.toUpper());
        QVERIFY(m_fleet.setDeviceState(device, {{"backups", QJsonArray{"backup-2026-11-20-02-00-1"}}}));
        QVERIFY(m_fleet.setFaults(device, {{"status", 500}, {"match", "/backups/"}}));
        KVNTree tree;
        watchBackups(tree, m_backups.path());
        QVERIFY(tree.addHost(device, false, QString()));
        runCycle(tree);
        QTRY_COMPARE(tree.runningCount(), 0);
        QVERIFY(g_log.contains("2 Created backup directory " + QDir::toNativeSeparators(directory)));
        QTRY_VERIFY(g_log.join('\n').contains("Failed to download the lastest backup image from " +
                                              device + ": HTTP response: 500"));
        QCOMPARE(QDir(directory).entryList(QDir::Files), QStringList());
    }

    // Downloads that fill the five places hand them on to the pending rows as they end.
    void downloadsDoNotStallTheRefresh()
    {
        QTemporaryDir backups;
        KVNTree tree;
        watchBackups(tree, backups.path());
        for (int i = 0; i < 7; ++i) {
            QVERIFY(m_fleet.setDeviceState(host(i), {{"backups", QJsonArray{"backup-2026-11-20-02-00-1"}}}));
            QVERIFY(m_fleet.setFaults(host(i), {{"latencyMs", 300}, {"match", "/backups/"}}));
            QVERIFY(tree.addHost(host(i), false, QString()));
        }
        QSignalSpy completed(&tree, &KVNTree::requestsCompleted);
        tree.reload();
        QVERIFY(completed.wait(30000));
        QCOMPARE(tree.runningCount() + tree.pendingCount(), 0);
        for (int i = 0; i < 7; ++i) {
            QVERIFY(tree.row(i)->ok);
            QVERIFY(QFile::exists(QDir(backups.path()).filePath(host(i).toUpper() +
                                                                 "/backup-2026-11-20-1.bin")));
        }
        QCOMPARE(tree.cursor().shape(), Qt::ArrowCursor);
    }

    // A connection that breaks in the middle of an image leaves the older copy as the
    // newest backup, and no cut-off file that would count as one.
    void cutOffDownloadKeepsNoPartialImage()
    {
        const QString device = host(8);
        const QString directory = m_backups.filePath(device.toUpper());
        QDir(directory).removeRecursively();
        QVERIFY(QDir().mkpath(directory));
        QFile older(directory + "/backup-2026-11-19-1.bin");
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("older image");
        older.close();
        QVERIFY(m_fleet.setDeviceState(device, {{"backups", QJsonArray{"backup-2026-11-20-02-00-1"}}}));
        QVERIFY(m_fleet.setFaults(device, {{"cutAfterBytes", 4096}, {"match", "/backups/"}}));
        KVNTree tree;
        watchBackups(tree, m_backups.path());
        QVERIFY(tree.addHost(device, false, QString()));
        runCycle(tree);
        QCOMPARE(tree.runningCount(), 0);
        QVERIFY(g_log.join('\n').contains("Failed to download the lastest backup image from " +
                                          device));
        QCOMPARE(QDir(directory).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"backup-2026-11-19-1.bin"});
        QCOMPARE(BackupStore::newestLocalBackup(device, m_backups.path()), QDate(2026, 11, 19));
    }

    // The program quits (or crashes) in the middle of a download: what was written never
    // counts as a backup, and the next start clears it away.
    void interruptedDownloadIsNoBackup()
    {
        const QString device = host(9);
        const QString directory = m_backups.filePath(device.toUpper());
        QDir(directory).removeRecursively();
        QVERIFY(m_fleet.setDeviceState(device, {{"backups", QJsonArray{"backup-2026-11-20-02-00-1"}}}));
        QVERIFY(m_fleet.setFaults(
            device, {{"splitAfterBytes", 4096}, {"splitDelayMs", 60000}, {"match", "/backups/"}}));
        auto startTree = [this, device] {
            auto *tree = new KVNTree;
            watchBackups(*tree, m_backups.path());
            tree->addHost(device, false, QString());
            tree->reload();
            return tree;
        };
        auto partialFiles = [directory] {
            return QDir(directory).entryList({"*.part"}, QDir::Files | QDir::Hidden);
        };
        KVNTree *tree = startTree();
        // The first part of the image has arrived; the rest is held back.
        QTRY_VERIFY_WITH_TIMEOUT(!partialFiles().isEmpty(), 15000);
        QCOMPARE(BackupStore::newestLocalBackup(device, m_backups.path()), QDate());
        delete tree; // quit halfway
        QCOMPARE(QDir(directory).entryList({"backup*.bin"}, QDir::Files), QStringList());

        // What a crash would leave behind goes on the next start, before anything is fetched.
        QFile leftover(directory + "/backup-2026-11-20-1.bin.0badc0de.part");
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("cut off");
        leftover.close();
        QCOMPARE(BackupStore::newestLocalBackup(device, m_backups.path()), QDate());
        QVERIFY(m_fleet.setFaults(device, {}));
        tree = startTree();
        QTRY_COMPARE_WITH_TIMEOUT(tree->runningCount() + tree->pendingCount(), 0, 15000);
        delete tree;
        QCOMPARE(partialFiles(), QStringList());
        QCOMPARE(QDir(directory).entryList(QDir::Files), QStringList{"backup-2026-11-20-1.bin"});
        QVERIFY(QFileInfo(directory + "/backup-2026-11-20-1.bin").size() > 128);
    }

    // A stored name that does not resolve is asked like any other row and shows why it
    // does not answer.
    void unresolvableNameIsAskedAndShownAsNotAnswering()
    {
        {
            ScopedSettings settings;
            settings.beginWriteArray("KVNTree/server", 2);
            settings.setArrayIndex(0);
            settings.setValue("host", "kvn-gone.invalid");
            settings.setArrayIndex(1);
            settings.setValue("host", host(0));
            settings.endArray();
        }
        KVNTree tree;
        tree.loadSettings();
        tree.setAutoRefresh(false, 60);
        QCOMPARE(tree.topLevelItemCount(), 2);
        runCycle(tree);
        KVNTreeItem *gone = rowOf(tree, "kvn-gone.invalid");
        QVERIFY(gone->loaded);
        QVERIFY(!gone->ok);
        QVERIFY(!gone->notCompatible);
        QVERIFY(hasIcon(gone, 0, noResponseIcon));
        QVERIFY(rowOf(tree, host(0))->ok);
    }

    // On a first run the columns start as wide as what the devices report; a layout the
    // user left is kept.
    void firstRunColumnsFitTheirContents()
    {
        const QString longName = QStringLiteral("kvn-in-the-second-floor-print-room");
        QVERIFY(m_fleet.setDeviceState(host(0), {{"params", QJsonObject{{"hostname", longName}}}}));
        {
            KVNTree tree;
            fill(tree, 1);
            runCycle(tree);
            QCOMPARE(tree.row(0)->text(2), longName);
            QVERIFY(tree.columnWidth(2) > 100);
            QVERIFY(tree.columnWidth(2) > tree.fontMetrics().horizontalAdvance(longName));
            tree.setColumnWidth(2, 90);
            tree.saveSettings();
        }
        KVNTree tree;
        tree.loadSettings();
        tree.setAutoRefresh(false, 60);
        runCycle(tree);
        QCOMPARE(tree.columnWidth(2), 90);
    }

    // An image the device lists but no longer has: the log says that it is gone, once; the
    // next refreshes do not ask for it again, and a newer image is fetched as usual.
    void goneBackupImageIsNotAskedForAgain()
    {
        const QString device = host(8);
        const QString directory = m_backups.filePath(device.toUpper());
        QDir(directory).removeRecursively();
        QVERIFY(m_fleet.setDeviceState(
            device, {{"backups", QJsonArray()},
                     {"params", QJsonObject{{"lastbackup", "backup-2026-11-21-1.bin"},
                                            {"lastbak", "20261121"}}}}));
        KVNTree tree;
        watchBackups(tree, m_backups.path());
        QVERIFY(tree.addHost(device, false, QString()));
        runCycle(tree);
        QTRY_COMPARE(tree.runningCount(), 0);
        QVERIFY2(g_log.contains("2 Failed to download the lastest backup image from " + device +
                                ": the device no longer has the backup image "
                                "backup-2026-11-21-1.bin"),
                 qPrintable(g_log.join('\n')));

        m_fleet.clearRequests();
        g_log.clear();
        runCycle(tree);
        QCOMPARE(urisOf(device), QStringList{"/binary/info"});
        QCOMPARE(g_log.filter("backup image").size(), 0);

        QVERIFY(m_fleet.setDeviceState(
            device, {{"backups", QJsonArray{"backup-2026-11-22-02-00-1"}},
                     {"params", QJsonObject{{"lastbackup", "backup-2026-11-22-1.bin"},
                                            {"lastbak", "20261122"}}}}));
        runCycle(tree);
        QTRY_COMPARE(tree.runningCount(), 0);
        QVERIFY(QFile::exists(directory + "/backup-2026-11-22-1.bin"));
    }

    // A device that protects its backup images asks for its password once per refresh, in
    // a text that names it and says that an empty password is right for a device without
    // one; a refused password fails that refresh's download, and the next refresh asks
    // again, saying that it was refused.
    void backupPasswordAskedOncePerRefresh()
    {
        const QString device = host(9);
        const QString directory = m_backups.filePath(device.toUpper());
        QDir(directory).removeRecursively();
        QVERIFY(m_fleet.setDeviceState(
            device, {{"password", "secret"},
                     {"protect", QJsonArray{"/admin/", "/binary/bin/", "/backups/"}},
                     {"backups", QJsonArray{"backup-2026-11-20-02-00-1"}}}));
        KVNRequest::clearPasswordCache();
        QStringList prompts;
        QStringList answers{"wrong", "secret"};
        UiHooks::setPasswordPrompt(
            [&](QWidget *, const QString &title, const QString &label, QString *password) {
                prompts << title + '|' + label;
                if (answers.isEmpty())
                    return false;
                *password = answers.takeFirst();
                return true;
            });
        KVNTree tree;
        watchBackups(tree, m_backups.path());
        QVERIFY(tree.addHost(device, false, QString()));
        const QString fetched = directory + "/backup-2026-11-20-1.bin";
        const QString empty = "\nLeave the field empty for a KVN without a password.";

        runCycle(tree);
        QCOMPARE(prompts, QStringList{"Authentication required for host " + device + '|' + device +
                                      " asks for the password of its user \"admin\"." + empty});
        QVERIFY(!QFile::exists(fetched));

        runCycle(tree);
        UiHooks::setPasswordPrompt(nullptr);
        QCOMPARE(prompts.size(), 2);
        QCOMPARE(prompts.last(), "Authentication required for host " + device + '|' + device +
                                     " refused the password. Enter the password of its user "
                                     "\"admin\" again." +
                                     empty);
        QVERIFY(QFile::exists(fetched));
        KVNRequest::clearPasswordCache();
        QVERIFY(m_fleet.setDeviceState(device, {{"password", ""}}));
    }

    // A device behind a forwarding address reports another address than the one it is
    // reached at: the row shows the reported one and names the other in its tool tip.
    void contactedAddressInTheToolTip()
    {
        const QString device = host(10);
        QVERIFY(
            m_fleet.setDeviceState(device, {{"params", QJsonObject{{"ipaddr", "192.0.2.44"}}}}));
        KVNTree tree;
        tree.loadSettings();
        tree.setAutoRefresh(false, 60);
        QVERIFY(tree.addHost(device, false, QString()));
        runCycle(tree);
        QCOMPARE(tree.row(0)->text(1), QStringLiteral("192.0.2.44"));
        QCOMPARE(tree.row(0)->data(1, Qt::ToolTipRole).toString(), "Reached at " + device);

        // A device that reports the address it is reached at needs no such tip.
        QVERIFY(m_fleet.setDeviceState(device, {{"params", QJsonObject{{"ipaddr", device}}}}));
        runCycle(tree);
        QCOMPARE(tree.row(0)->text(1), device);
        QCOMPARE(tree.row(0)->data(1, Qt::ToolTipRole).toString(), QString());
    }

    void hostileImageNamesStayInTheDeviceDirectory()
    {
        const QString device = host(7);
        KVNTree tree;
        watchBackups(tree, m_backups.filePath("hostile"));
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
