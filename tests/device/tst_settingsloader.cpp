// Loading a device's full settings: the progress window, the error box, the record
// named by the host, and the previous record kept after a failure.
#include "base/eventlog.h"
#include "base/progressindicator.h"
#include "base/uihooks.h"
#include "device/driver.h"
#include "device/kvn.h"
#include "device/kvninfo.h"
#include "device/kvnrequest.h"
#include "device/printer.h"
#include "simfleet.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Each warning is kept as "title|text" and each progress window as "label|cancel text", so one
// string comparison covers both parts.
QStringList g_boxes;
QStringList g_progressLabels;

class Indicator : public ProgressIndicator
{
public:
    using ProgressIndicator::ProgressIndicator;
    void setWindowTitle(const QString &t) override { title = t; }
    void setRange(int, int) override {}
    void setValue(int) override {}
    void show() override { shown = true; }
    void cancel() override {}
    QString title;
    bool shown = false;
};
// Points at the newest progress window without owning it. It turns null once the loader destroys
// the window, so a test can check it before use.
QPointer<Indicator> g_indicator;

} // namespace

class TestSettingsLoader : public QObject
{
    Q_OBJECT
private:
    SimFleet m_fleet;
    QString m_name;

    // Runs one load to its end and returns the flag carried by loaded. The flag is false after a
    // normal load and true after a refusal or an abort, so a load that should succeed is checked
    // as !load(...). The spy is made before info.load() so that no signal is missed. A time-out
    // ends the program through qFatal, because QVERIFY returns no value and cannot be used in a
    // function that returns bool.
    bool load(KVNInfo &info, const QString &host)
    {
        QSignalSpy loaded(&info, &KVNInfo::loaded);
        info.load(host);
        if (!loaded.wait(20000))
            qFatal("load did not end");
        return loaded.first().at(0).toBool();
    }

private slots:
    void initTestCase()
    {
        // The hooks stay installed for the whole run and write to the two global lists. init()
        // empties these before each test, so a comparison sees the entries of its own test.
        UiHooks::setWarning([](QWidget *, const QString &title, const QString &text) {
            g_boxes << title + "|" + text;
        });
        UiHooks::setProgressFactory([](const QString &label, const QString &cancel, QWidget *) {
            g_progressLabels << label + "|" + cancel;
            g_indicator = new Indicator;
            return static_cast<ProgressIndicator *>(g_indicator.data());
        });
        // Generated devices: the first answers normally, the fourth speaks the old protocol.
        QVERIFY2(m_fleet.start(4), qPrintable(m_fleet.errorString()));
        m_name = m_fleet.device(SimFleet::deviceAddress(0)).value("hostname").toString();
    }

    void init()
    {
        g_boxes.clear();
        g_progressLabels.clear();
    }

    void loadsTheFullSettings()
    {
        KVNInfo info;
        const QString host = SimFleet::deviceAddress(0);
        QVERIFY(!load(info, host));
        QCOMPARE(g_progressLabels,
                 QStringList{QStringLiteral("Loading settings of KVN %1...|Abort").arg(host)});
        QCOMPARE(info.record().name(), host);
        QCOMPARE(info.record().value("hostname"), m_name);
        QVERIFY(info.record().printerCount() > 0);
        QVERIFY(info.record().driverCount() > 0);
        QVERIFY(!info.record().printer(0)->name.isEmpty());
        QVERIFY(g_boxes.isEmpty());
        // The details query is the last request the device has logged when loaded arrives.
        QCOMPARE(m_fleet.requests(host).last().toObject().value("uri").toString(),
                 QStringLiteral("/binary/details"));
    }

    void failureKeepsThePreviousRecord()
    {
        KVNInfo info;
        QVERIFY(!load(info, SimFleet::deviceAddress(0)));
        const int printers = info.record().printerCount();
        // Device numbers count from 0, so 3 is the fourth device. The same KVNInfo is used again,
        // because the point is what it still holds after the failure.
        QVERIFY(load(info, SimFleet::deviceAddress(3)));
        QCOMPARE(g_boxes, QStringList{"Error|KVN Manager not supported"});
        QCOMPARE(info.record().name(), SimFleet::deviceAddress(0));
        QCOMPARE(info.record().printerCount(), printers);
    }

    void abortFromTheProgressWindow()
    {
        // Three seconds of latency keep the load open long enough to abort it.
        QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), {{"latencyMs", 3000}}));
        KVNInfo info;
        QSignalSpy loaded(&info, &KVNInfo::loaded);
        info.load(SimFleet::deviceAddress(0));
        // The window exists as soon as load() returns, but it may be shown later, hence the
        // polling on the next line.
        QVERIFY(g_indicator);
        QTRY_VERIFY(g_indicator->shown);
        QCOMPARE(g_indicator->title, SimFleet::deviceAddress(0));
        emit g_indicator->canceled();
        QVERIFY(loaded.wait(5000));
        QVERIFY(loaded.first().at(0).toBool());
        // The user's own "Abort" ends the load without a box that calls it a failure.
        QCOMPARE(g_boxes, QStringList());
        // The devices are shared by the tests, so the latency is taken off again for those that
        // follow.
        QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), {}));
    }

    void emptyHostDoesNothing()
    {
        KVNInfo info;
        QSignalSpy loaded(&info, &KVNInfo::loaded);
        // A null string counts as an empty host: no signal, no progress window.
        info.load(QString());
        // A load of a real device runs to its end meanwhile: anything the empty one had
        // started would have ended too.
        KVNInfo marker;
        QSignalSpy markerLoaded(&marker, &KVNInfo::loaded);
        marker.load(SimFleet::deviceAddress(0));
        QVERIFY(markerLoaded.wait(15000));
        QCOMPARE(loaded.size(), 0);
        // The marker's progress only.
        QCOMPARE(g_progressLabels, QStringList{QStringLiteral("Loading settings of KVN %1...|Abort")
                                                   .arg(SimFleet::deviceAddress(0))});
    }

    void secondLoadReplacesTheFirst()
    {
        // With one second of latency the first load is still waiting when the second call arrives.
        QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), {{"latencyMs", 1000}}));
        KVNInfo info;
        QSignalSpy loaded(&info, &KVNInfo::loaded);
        info.load(SimFleet::deviceAddress(0));
        info.load(SimFleet::deviceAddress(0));
        QVERIFY(loaded.wait(5000));
        // The device answers a marker sent now only once every earlier answer has fallen due.
        m_fleet.requestsBeforeMarker(SimFleet::deviceAddress(0));
        // Two calls, one loaded signal: the replaced load ends silently.
        QCOMPARE(loaded.size(), 1);
        QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), {}));
    }
};

// This main creates no QApplication, so no widget can be shown and the window and the box have to
// go through the hooks.
QTEST_GUILESS_MAIN(TestSettingsLoader)
#include "tst_settingsloader.moc"
