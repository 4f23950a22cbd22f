/*
 * Polls a fixed set of devices in rounds and reports a finished round with one signal. startPoll()
 * resets the samples and has the fleet refresh fetch the summaries; when that cycle ends,
 * summariesDone() queues the devices that answered and askBackupLists() works the queue off,
 * called again by backupListDone() after each list, until endPoll() emits the samples. The steps
 * share m_samples, addressed by index, so its order must not change during a poll. After stop()
 * the refresh is gone and the object cannot poll again.
 */
#include "ctlfleetpoller.h"

#include "actions/backuplist.h"
#include "actions/backupsession.h"
#include "fleet/fleetdevice.h"
#include "fleet/fleetrefresh.h"

#include <QTime>

namespace {

// When an image was made, as its list entry names it (backup-YYYY-MM-DD-HH-MM-N). Devices
// keep no time zone in the name; their clock is taken as UTC.
QDateTime madeAt(const BackupImage &image)
{
    if (!image.date.isValid())
        return {};
    const QStringList parts = image.entry.split(QLatin1Char('-'));
    // For backup-2026-12-18-10-30-1 the split puts 10 at index 4 and 30 at index 5. A missing part
    // reads as 0, and an hour such as 25 makes the time invalid, which falls back to midnight.
    const QTime time(parts.value(4).toInt(), parts.value(5).toInt());
    return QDateTime(image.date, time.isValid() ? time : QTime(0, 0), Qt::UTC);
}

} // namespace

CtlFleetPoller::CtlFleetPoller(const QStringList &hosts, int intervalSeconds, QObject *parent)
    : QObject(parent)
{
    m_preferences.autoRefresh = false;
    m_preferences.autoDownload = false;
    // The refresh asks the last device first; the devices are handed over last to first so
    // that they are asked in the order given.
    for (auto host = hosts.crbegin(); host != hosts.crend(); ++host)
        m_devices.push_back(std::make_unique<FleetDevice>(*host, false, QString(), QByteArray()));
    m_refresh = new FleetRefresh(
        &m_preferences,
        [this] {
            QList<FleetDevice *> devices;
            for (const auto &device : m_devices)
                devices.append(device.get());
            return devices;
        },
        this);
    connect(m_refresh, &FleetRefresh::deviceRefreshed, this,
            [this](FleetDevice *device, const FleetRefresh::Answer &answer) {
                for (Sample &sample : m_samples) {
                    if (sample.host == device->host) {
                        sample.state = answer.state;
                        sample.parameters = answer.parameters;
                        break;
                    }
                }
            });
    connect(m_refresh, &FleetRefresh::cycleEnded, this, &CtlFleetPoller::summariesDone);

    m_interval.setInterval(intervalSeconds * 1000);
    connect(&m_interval, &QTimer::timeout, this, [this] {
        // Polls never overlap: however many intervals pass during one poll, they leave a single
        // flag, so endPoll() starts one more poll and not a backlog.
        if (m_polling)
            m_pollDue = true;
        else
            startPoll();
    });
}

CtlFleetPoller::~CtlFleetPoller()
{
    stop();
}

void CtlFleetPoller::start()
{
    m_interval.start();
    startPoll();
}

// Also from the destructor, after the command has stopped the poller already.
void CtlFleetPoller::stop()
{
    m_interval.stop();
    // The connections are cut first so that nothing the refresh emits while it is deleted arrives
    // here. The null pointer then makes startPoll() return early and leaves a second stop()
    // nothing to delete.
    if (m_refresh != nullptr)
        m_refresh->disconnect(this);
    delete m_refresh;
    m_refresh = nullptr;
    qDeleteAll(std::exchange(m_backupSessions, {}));
    m_polling = false;
}

void CtlFleetPoller::startPoll()
{
    if (m_refresh == nullptr)
        return;
    m_polling = true;
    m_pollDue = false;
    m_pollTime.start();
    m_samples.clear();
    // The devices are stored last to first, so walking them backwards restores the order of the
    // hosts: a, b, c is stored as c, b, a and sampled as a, b, c. Each sample counts as failed
    // until answers overwrite it.
    for (auto device = m_devices.crbegin(); device != m_devices.crend(); ++device)
        m_samples.append(Sample{(*device)->host, DeviceState::NoResponse, {}, -1, {}});
    if (m_devices.empty())
        endPoll();
    else
        m_refresh->reload();
}

void CtlFleetPoller::summariesDone()
{
    m_backupQueue.clear();
    for (int i = 0; i < m_samples.size(); ++i) {
        if (m_samples.at(i).state == DeviceState::Ok)
            m_backupQueue.append(i);
    }
    askBackupLists();
}

void CtlFleetPoller::askBackupLists()
{
    while (!m_backupQueue.isEmpty() && m_backupSessions.size() < maximumBackupLists) {
        const int index = m_backupQueue.takeFirst();
        const Sample &sample = m_samples.at(index);
        auto *session = new BackupSession(this);
        session->setDevice(sample.host, sample.parameters.value(QStringLiteral("swversion")));
        connect(session, &BackupSession::listDone, this,
                [this, session, index](bool error) { backupListDone(session, index, error); });
        // A session that could not send never enters m_backupSessions, so it takes up no slot; its
        // sample keeps -1 images, which endPoll() counts.
        if (!session->requestList()) {
            delete session; // its list counts as failed
            continue;
        }
        m_backupSessions.append(session);
    }
    // Also reached when no device answered its summary; otherwise the poll ends with the last
    // list.
    if (m_backupQueue.isEmpty() && m_backupSessions.isEmpty())
        endPoll();
}

void CtlFleetPoller::backupListDone(BackupSession *session, int index, bool error)
{
    m_backupSessions.removeOne(session);
    if (!error) {
        const BackupList list = session->list();
        Sample &sample = m_samples[index];
        sample.backupImages = int(list.images.size());
        for (const BackupImage &image : list.images) {
            const QDateTime made = madeAt(image);
            if (made.isValid() && (!sample.newestBackup.isValid() || made > sample.newestBackup))
                sample.newestBackup = made;
        }
    }
    // Deleted once this emission of its done signal is over.
    session->disconnect(this);
    session->deleteLater();
    askBackupLists();
}

void CtlFleetPoller::endPoll()
{
    int failures = 0;
    for (const Sample &sample : std::as_const(m_samples)) {
        // A device without a summary also has -1 images, but the single test counts it once.
        if (sample.state != DeviceState::Ok || sample.backupImages < 0)
            ++failures;
    }
    m_polling = false;
    emit pollEnded(m_samples, m_pollTime.elapsed(), failures);
    if (m_pollDue)
        startPoll();
}
