#pragma once

#include "fleet/devicestate.h"
#include "fleet/fleetdevice.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>

class KVNRequest;
struct FleetPreferences;

// Reads the state of every device of the fleet: each device not yet asked in this cycle
// is asked for its summary, at most five requests at a time, from the last device
// upwards; the answer decides whether the device is ok, not compatible or not answering.
// A cycle repeats on a timer while the automatic refresh is on. While it reads an answer it
// watches the device's newest backup image and, when the preferences ask for it,
// downloads an image newer than the newest local copy into the backup store.
//
// The devices come from the view that shows them (in its row order); the refresh changes
// each device's `loaded`, `ok` and `notCompatible` and tells the view what came back. The
// preferences belong to the view as well; the refresh reads them and keeps the automatic
// refresh's two values there.
class FleetRefresh : public QObject
{
    Q_OBJECT
public:
    static constexpr int maximumRunning = 5;

    // What one device's summary request brought.
    struct Answer
    {
        DeviceState::Kind state = DeviceState::NoResponse;
        QString contacted; // the address the request went to; empty when none was reached
        QString errorText; // on failure
        QHash<QString, QString> parameters; // when answered
        bool stateChanged = false;          // `ok` or `notCompatible` changed
    };

    using DeviceSource = std::function<QList<FleetDevice *>()>;

    FleetRefresh(FleetPreferences *preferences, DeviceSource devices, QObject *parent = nullptr);
    // Requests still running are cancelled without a word.
    ~FleetRefresh() override;

    // `viewShown`: an automatic refresh switched on starts at once only when its devices
    // can be seen.
    void setAutoRefresh(bool on, int seconds, bool viewShown);
    void setRefreshEnabled(bool on);
    void doPendingRequests();
    void downloadImage(const QString &host, const QString &image);
    // The devices leave the fleet: they are not asked, and a request for one that still
    // runs leaves it alone when it ends (its answer is dropped).
    void forget(const QList<FleetDevice *> &devices);

    bool cycleRunning() const { return !m_pending.isEmpty() || !m_running.isEmpty(); }
    bool refreshSuspended() const { return m_refreshSuspended; }
    int pendingCount() const { return int(m_pending.size()); }
    int runningCount() const { return int(m_running.size()); }
    QTimer *refreshTimer() { return &m_refreshTimer; }

public slots:
    // Asks the devices not yet asked; during a cycle, as soon as it has ended.
    void refresh();
    // Asks every device again; during a cycle, once it has ended.
    void reload();

signals:
    // A cycle with devices to ask begins.
    void cycleStarted();
    // "%1 of %2 requests done.", with the two numbers.
    void progress(const QString &text, int done, int total);
    // A device's request has ended; the device's state is already the new one.
    void deviceRefreshed(FleetDevice *device, const FleetRefresh::Answer &answer);
    // The last request of a cycle has ended.
    void cycleEnded();

private:
    void refreshRequestDone(KVNRequest *request, bool error);
    void backupDownloadDone(KVNRequest *request, bool error);
    // Either kind of request has ended: its place goes to a pending one.
    void requestEnded(KVNRequest *request);
    void finishRefreshRequest(KVNRequest *request, FleetDevice *device, bool error);
    void finishBackupDownload(KVNRequest *request, bool error);
    void endCycle();
    void checkBackup(const FleetDevice *device, const QString &lastBak, const QString &lastBackup);
    void removeDownloadLeftovers(const QString &directory);
    void startRefreshTimer();
    void reportProgress();

    FleetPreferences *m_preferences;
    DeviceSource m_devices;
    QList<FleetDevice *> m_pending; // a stack: the device pushed last is asked first
    QList<KVNRequest *> m_running;  // refresh requests and backup downloads
    // The device each running refresh request asks. A device that leaves the fleet leaves
    // this too: its request's answer then finds no device and is dropped.
    QHash<KVNRequest *, FleetDevice *> m_asking;
    bool m_refreshSuspended = false;
    int m_totalRequests = 0;
    int m_doneRequests = 0;
    int m_failedRequests = 0;
    bool m_reloadRequested = false;           // reload() came while a cycle ran: once it ends
    bool m_refreshRequested = false;          // the same for refresh()
    QSet<QString> m_cleanedDirectories;       // device directories rid of interrupted downloads
    QHash<QString, QString> m_missingBackups; // host -> image its device answered 404 for
    QTimer m_refreshTimer;
};
