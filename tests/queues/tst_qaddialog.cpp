// The queue installation dialog on a screen 560 pixels high: the list of picks makes it
// taller only as far as the screen allows, it stays on the screen, and the lists scroll.
#include "device/driver.h"
#include "device/kvn.h"
#include "device/printer.h"
#include "modalstep.h"
#include "namedchild.h"
#include "queues/packagedialog.h"
#include "queues/qaddialog.h"
#include "queuetest.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {

constexpr int screenHeight = 560;

// A database with a driver and many queues that use it.
KVN database(int queues)
{
    KVN content;
    Driver driver;
    driver.name = QStringLiteral("Laser 5");
    driver.files << QStringLiteral("laser.dll");
    content.addDriver(driver);
    for (int i = 0; i < queues; ++i) {
        Printer printer;
        printer.name = QStringLiteral("Q%1").arg(i);
        printer.source = QStringLiteral("10.0.0.5");
        printer.driver = driver.name;
        content.addPrinter(printer);
    }
    return content;
}

} // namespace

class TestQaDDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().height(), screenHeight);
    }

    void contentFitsTheScreen_data()
    {
        QTest::addColumn<int>("heightBefore");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("queues");
        QTest::addColumn<bool>("grows");
        // The dialog as it opens has room for the picks: it grows by their pane.
        QTest::newRow("room for the picks") << 0 << 0 << 3 << true;
        // Made taller by the user: it stops at the screen's height. Opened low on the
        // screen: it moves up.
        QTest::newRow("tall") << 500 << 0 << 60 << false;
        QTest::newRow("low on the screen") << 0 << 200 << 3 << true;
    }

    void contentFitsTheScreen()
    {
        QFETCH(int, heightBefore);
        QFETCH(int, top);
        QFETCH(int, queues);
        QFETCH(bool, grows);
        const KVN content = database(queues);
        QaDDialog dialog;
        dialog.setDatabase(&content);
        dialog.setDevices({"10.0.0.7"}, {{"10.0.0.7", "kvn-7", "16.1.5", "16.0.3"}});
        if (heightBefore > 0)
            dialog.resize(dialog.width(), heightBefore);
        dialog.move(0, top);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const int before = dialog.height();
        auto *printers = namedChild<QTreeWidget>(&dialog, "twPrinters");
        auto *picks = namedChild<QTabWidget>(&dialog, "twContent");

        {
            ModalStep<PackageDialog> pick(QueueTest::pickAll);
            namedChild<QPushButton>(&dialog, "buChoose")->click();
        }
        QCOMPARE(printers->topLevelItemCount(), queues);
        QVERIFY(picks->isVisible());

        const QRect available = dialog.screen()->availableGeometry();
        QVERIFY2(available.contains(dialog.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(dialog.frameGeometry().x())
                                .arg(dialog.frameGeometry().y())
                                .arg(dialog.frameGeometry().width())
                                .arg(dialog.frameGeometry().height())));
        if (grows) {
            QCOMPARE(dialog.height(), before + QaDDialog::contentHeight);
        } else {
            QCOMPARE(dialog.frameGeometry().height(), available.height());
            picks->setCurrentWidget(namedChild<QWidget>(&dialog, "tbQueues"));
            QTRY_VERIFY(printers->verticalScrollBar()->maximum() > 0);
        }
    }
};

int main(int argc, char **argv)
{
    // A small screen for this program: the offscreen platform with its own screen set-up.
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" KVN_SOURCE_DIR "/tests/queues/smallscreen.json");
    QApplication app(argc, argv);
    TestQaDDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qaddialog.moc"
