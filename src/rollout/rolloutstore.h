#pragma once

#include "rollout/rolloutrecord.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

class RecordsDatabase;
class QSqlQuery;

// The staged installations in the records. Each change is its own committed transaction,
// written before the step it describes goes on, so that what the records say is never behind
// what a device was sent. Several processes may read and write the same installation's
// records; only one runs it at a time (RolloutRunner's lock).
class RolloutStore
{
    Q_DECLARE_TR_FUNCTIONS(RolloutStore)

public:
    explicit RolloutStore(RecordsDatabase &records) : m_records(records) {}

    // Records a new installation, every device pending; its id, or 0 on failure.
    qint64 create(const RolloutPlan &plan);
    // false when there is no such installation or it cannot be read.
    bool load(qint64 id, RolloutRecord *record);
    // Every installation, newest first, with its devices.
    QList<RolloutRecord> list(bool unfinishedOnly = false);
    // The newest installation's id; 0 when there is none.
    qint64 newest();

    // Writes the device's state, reason, version before, counters and times.
    bool saveDevice(qint64 id, const RolloutDevice &device);
    bool setState(qint64 id, const QString &state, const QString &reason = QString());
    // Asks the process that runs the installation to stop (another process: kvnctl rollout
    // abort); it looks for the request while it runs.
    bool requestAbort(qint64 id);
    bool abortRequested(qint64 id);
    // Clears a request (a resume after an abort that came too late to take effect).
    bool clearRequest(qint64 id);

    QString errorString() const;

private:
    bool readDevices(RolloutRecord *record);
    static void readRollout(const QSqlQuery &query, RolloutRecord *record);

    RecordsDatabase &m_records;
};
