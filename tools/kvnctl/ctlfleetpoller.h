#pragma once

#include "fleet/devicestate.h"
#include "fleet/fleetpreferences.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

class BackupSession;
class FleetDevice;
class FleetRefresh;

// Polls a fleet over and over for the exporter. A poll asks every device for its summary
// through the fleet refresh (five devices at a time, as the window asks them), then asks
// each device that answered for its list of backup images, five at a time as well. Polls
// start every `interval` seconds; one that is still running when the next is due ends first,
// and the next starts at once.
class CtlFleetPoller : public QObject
{
    Q_OBJECT
public:
    static constexpr int maximumBackupLists = 5;

    // What the last poll learnt of one device.
    struct Sample
    {
        QString host;
        DeviceState::Kind state = DeviceState::NoResponse;
        QHash<QString, QString> parameters; // the summary's, when it answered
        int backupImages = -1;              // -1: the list could not be read
        QDateTime newestBackup;             // invalid when no image carries a date
    };

    CtlFleetPoller(const QStringList &hosts, int intervalSeconds, QObject *parent = nullptr);
    ~CtlFleetPoller() override;

    void start();
    // Stops polling; the requests under way are cut off and nothing more is reported.
    void stop();

signals:
    // samples in the order of the hosts; failures: devices that did not answer their
    // summary or whose backup list failed.
    void pollEnded(const QList<CtlFleetPoller::Sample> &samples, qint64 durationMs, int failures);

private:
    void startPoll();
    void summariesDone();
    void askBackupLists();
    void backupListDone(BackupSession *session, int index, bool error);
    void endPoll();

    FleetPreferences m_preferences; // no automatic refresh, no backup downloads
    std::vector<std::unique_ptr<FleetDevice>> m_devices;
    FleetRefresh *m_refresh;
    QList<Sample> m_samples;
    QList<int> m_backupQueue; // indexes of devices whose backup list is still to be asked
    QList<BackupSession *> m_backupSessions;
    QTimer m_interval;
    QElapsedTimer m_pollTime;
    bool m_polling = false;
    bool m_pollDue = false; // the interval ended during a poll
};
