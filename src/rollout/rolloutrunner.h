#pragma once

#include "actions/installsettings.h"
#include "actions/softwareimage.h"
#include "rollout/rolloutrecord.h"
#include "rollout/rolloutstore.h"

#include <QCoreApplication>
#include <QHash>
#include <QLockFile>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>

class DeviceInstallation;
class RecordsDatabase;

// Runs a staged installation kept in the records, stage by stage, and writes every step
// before it happens. Only one process runs an installation at a time (a lock file beside the
// database); any process may read it or ask it to abort.
//
// A resumed installation checks the image first: a file whose digest changed is refused.
// A device that was being sent the image is read before anything else: if it reports the
// image's version it counts as installed, else it is sent the image again. A device whose
// image's end had left is only waited for; only if it never reports the version and had not
// accepted the image is it sent the image again. A device that failed before it accepted the
// image is tried again; one that failed after it only when asked (setRetryFailed()).
class RolloutRunner : public QObject
{
    Q_OBJECT
public:
    explicit RolloutRunner(RecordsDatabase &records, QObject *parent = nullptr);
    ~RolloutRunner() override;

    // Records a new installation of the plan's image on its hosts (the image is read and its
    // digest taken now); its id, or 0 with *error.
    static qint64 create(RolloutStore &store, RolloutPlan plan, QString *error);
    // Whether a process runs the installation now (holds its lock).
    static bool runningElsewhere(const RecordsDatabase &records, qint64 id);
    // The file's SHA-256 in lower-case hex; empty with *error when it cannot be read.
    static QByteArray sha256Of(const QString &path, QString *error);

    // Takes the installation over: its lock and its records. false with errorString() when
    // another process runs it, or it is over.
    bool open(qint64 id);
    // Before start(): checks the image against its digest and readies the devices a former
    // run left at work. false with errorString() when the installation cannot go on.
    bool prepare();
    // Before prepare(): failed devices that accepted the image are sent it again too.
    void setRetryFailed(bool on) { m_retryFailed = on; }
    void setInstallSettings(const InstallSettings &settings) { m_settings = settings; }
    void setPollInterval(int milliseconds) { m_pollIntervalMs = milliseconds; }

    const RolloutRecord &record() const { return m_record; }
    QString errorString() const { return m_error; }
    // Devices being worked on now.
    int busy() const { return int(m_running.size()); }

public slots:
    void start();
    // No device is started until resume(); those at work go on.
    void pause();
    void resume();
    // The go-ahead for the next stage, when the plan asks for it.
    void goAhead();
    // Starts no more devices and halts once those at work are done; it can be resumed.
    void stop(const QString &reason);
    // Stops at once: work under way is cut off, and the installation cannot be resumed.
    void abort();

signals:
    void stateChanged(const QString &state);
    void stageStarted(int stage);
    // The plan waits for the user before this stage.
    void goAheadNeeded(int stage);
    void deviceChanged(int position);
    void deviceProgress(int position, qint64 done, qint64 total);
    // Finished, halted or aborted: nothing more is done.
    void finished();

private:
    void schedule();
    int currentStage() const;
    void nextStage(int stage);
    void startDevice(int position);
    void deviceFinished(int position);
    QString recordSending(int position);
    void recordSent(int position);
    void recordTaken(int position);
    bool save(int position);
    // Why the failures so far halt the run; empty while they are within the budget.
    QString overBudgetReason() const;
    void halt(const QString &reason);
    void setState(const QString &state, const QString &reason = QString());
    void end(const QString &state, const QString &reason);
    void checkRequests();

    RolloutStore m_store;
    RecordsDatabase &m_records;
    RolloutRecord m_record;
    SoftwareImage m_image;
    InstallSettings m_settings;
    std::unique_ptr<QLockFile> m_lock;
    QHash<int, DeviceInstallation *> m_running;
    // Positions that were worked on before this run: their image may have arrived already.
    QHash<int, bool> m_triedBefore;
    // Positions whose image's end had left in an earlier run: only their version is awaited.
    QSet<int> m_awaitedOnly;
    QTimer m_pauseTimer;
    QTimer m_requestTimer;
    QString m_error;
    QString m_haltReason;
    int m_stage = -1;
    int m_pollIntervalMs = 3000;
    bool m_retryFailed = false;
    bool m_paused = false;
    bool m_waitingForGoAhead = false;
    bool m_ended = false;
};
