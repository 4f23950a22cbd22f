/*
 * Turns staged installations into rows of two tables and back: one row in rollouts for the plan
 * and its state, and one in rollout_devices for each host, tied to it by id and position. Changes
 * go through m_records.write() with a callback that reports success, while reads run straight on
 * the connection. Reading fills the plan first and the devices second, because the device query
 * needs the id and rebuilds the plan's host list. A request to abort travels in a column of its
 * own, apart from the state, so the asking process and the running one don't overwrite each other.
 */
#include "rollout/rolloutstore.h"

#include "records/historyentry.h"
#include "records/recordsdatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The order is a contract with readRollout(), which takes the values by position: a column added,
// dropped or moved here must be changed there in the same place. The requested column is left out,
// so a loaded record doesn't show a pending abort; abortRequested() reads it.
const char *const rolloutColumns =
    "id, created, updated, user, workstation, image_path, image_kind, image_version, "
    "image_size, image_sha256, canary, batch, parallel, max_failures, max_failures_percent, "
    "pause_seconds, confirm, check_seconds, state, reason";

// An empty text, which is also what a NULL column yields, gives an invalid QDateTime. A device
// that has not started therefore reads back with an invalid start time, and saveDevice() turns
// that into NULL again.
QDateTime storedTime(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QString now()
{
    return HistoryEntry::timeText(QDateTime::currentDateTimeUtc());
}

} // namespace

QString RolloutStore::errorString() const
{
    return m_records.errorString();
}

qint64 RolloutStore::create(const RolloutPlan &plan)
{
    // Set inside the callback and handed out only when the whole write succeeded.
    qint64 id = 0;
    const bool ok = m_records.write([&](QSqlDatabase &db) {
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO rollouts (created, updated, user, workstation, image_path, image_kind, "
            "image_version, image_size, image_sha256, canary, batch, parallel, max_failures, "
            "max_failures_percent, pause_seconds, confirm, check_seconds, state) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // Taken once, so the installation and all its devices carry the same creation time.
        const QString time = now();
        // Bound by position: the 18 values must stay in the order of the column list above, or
        // they land in the wrong columns without an error wherever the types allow it.
        for (const QVariant &value :
             {QVariant(time), QVariant(time), QVariant(HistoryEntry::localUser()),
              QVariant(HistoryEntry::localWorkstation()), QVariant(plan.imagePath),
              QVariant(plan.imageKind), QVariant(plan.imageVersion), QVariant(plan.imageSize),
              QVariant(QString::fromLatin1(plan.imageSha256)), QVariant(plan.canary),
              QVariant(plan.batch), QVariant(plan.parallel), QVariant(plan.maxFailures),
              QVariant(plan.maxFailuresPercent), QVariant(plan.pauseSeconds),
              QVariant(plan.confirm ? 1 : 0), QVariant(plan.checkSeconds),
              QVariant(RolloutRecord::running)}) {
            insert.addBindValue(value);
        }
        if (!insert.exec())
            return m_records.fail(tr("The installation cannot be recorded"),
                                  insert.lastError().text());
        // The device rows refer to this id, so the installation has to be inserted first.
        id = insert.lastInsertId().toLongLong();
        QSqlQuery device(db);
        device.prepare(QStringLiteral("INSERT INTO rollout_devices (rollout, position, host, "
                                      "stage, state, updated) VALUES (?, ?, ?, ?, ?, ?)"));
        // The position is the host's index in the plan and, with the installation's id, the key by
        // which saveDevice() finds the row: hosts a, b and c get 0, 1 and 2. The stage is worked
        // out here once and stored, so later reads take it from the row rather than from the plan.
        // The prepared statement is reused; after each exec() the binding starts again at the
        // first placeholder.
        for (int position = 0; position < plan.hosts.size(); ++position) {
            device.addBindValue(id);
            device.addBindValue(position);
            device.addBindValue(plan.hosts.at(position));
            device.addBindValue(plan.stageOf(position));
            device.addBindValue(RolloutDevice::pending);
            device.addBindValue(time);
            if (!device.exec())
                return m_records.fail(tr("The installation cannot be recorded"),
                                      device.lastError().text());
        }
        return true;
    });
    // A device row can fail after the id was assigned, so the id alone doesn't prove success.
    return ok ? id : 0;
}

// Expects the query to stand on a row selected with rolloutColumns. Fills everything but the hosts
// and devices, which readDevices() adds.
void RolloutStore::readRollout(const QSqlQuery &query, RolloutRecord *record)
{
    int column = 0;
    // Each call moves on by one column, so the assignments below must keep the order of
    // rolloutColumns; swapping two of them swaps their values.
    const auto next = [&query, &column] { return query.value(column++); };
    record->id = next().toLongLong();
    record->created = storedTime(next().toString());
    record->updated = storedTime(next().toString());
    record->user = next().toString();
    record->workstation = next().toString();
    RolloutPlan &plan = record->plan;
    plan.imagePath = next().toString();
    plan.imageKind = next().toString();
    plan.imageVersion = next().toString();
    plan.imageSize = next().toLongLong();
    plan.imageSha256 = next().toString().toLatin1();
    plan.canary = next().toInt();
    plan.batch = next().toInt();
    plan.parallel = next().toInt();
    plan.maxFailures = next().toInt();
    plan.maxFailuresPercent = next().toInt();
    plan.pauseSeconds = next().toInt();
    plan.confirm = next().toInt() != 0;
    plan.checkSeconds = next().toInt();
    record->state = next().toString();
    record->reason = next().toString();
}

// Needs record->id to be set. Hosts and devices are filled from the same rows in position order,
// so an index means the same device in both lists.
bool RolloutStore::readDevices(RolloutRecord *record)
{
    QSqlQuery query(m_records.connection());
    query.prepare(QStringLiteral("SELECT position, host, stage, state, reason, from_version, "
                                 "attempts, uploads, started, updated FROM rollout_devices "
                                 "WHERE rollout = ? ORDER BY position"));
    query.addBindValue(record->id);
    if (!query.exec())
        return m_records.fail(tr("The installation cannot be read"), query.lastError().text());
    // Cleared only once the query has succeeded: a failed read leaves the former lists as they
    // were.
    record->devices.clear();
    record->plan.hosts.clear();
    while (query.next()) {
        RolloutDevice device;
        device.position = query.value(0).toInt();
        device.host = query.value(1).toString();
        device.stage = query.value(2).toInt();
        device.state = query.value(3).toString();
        device.reason = query.value(4).toString();
        device.fromVersion = query.value(5).toString();
        device.attempts = query.value(6).toInt();
        device.uploads = query.value(7).toInt();
        device.started = storedTime(query.value(8).toString());
        device.updated = storedTime(query.value(9).toString());
        record->plan.hosts << device.host;
        record->devices << device;
    }
    return true;
}

// When it fails at the devices, the record already holds the installation's own fields, so the
// caller should use it only after true.
bool RolloutStore::load(qint64 id, RolloutRecord *record)
{
    QSqlQuery query(m_records.connection());
    query.prepare(QStringLiteral("SELECT %1 FROM rollouts WHERE id = ?")
                      .arg(QLatin1String(rolloutColumns)));
    query.addBindValue(id);
    if (!query.exec())
        return m_records.fail(tr("The installation cannot be read"), query.lastError().text());
    if (!query.next())
        return m_records.fail(tr("There is no staged installation %1").arg(id), QString());
    readRollout(query, record);
    query.finish();
    return readDevices(record);
}

// Whether a record is unfinished is decided by the record itself, not in SQL, so every row is read
// but devices are fetched only for those kept. A failed query gives an empty list, with
// errorString() telling it from a table without rows.
QList<RolloutRecord> RolloutStore::list(bool unfinishedOnly)
{
    QList<RolloutRecord> records;
    QSqlQuery query(m_records.connection());
    if (!query.exec(QStringLiteral("SELECT %1 FROM rollouts ORDER BY id DESC")
                        .arg(QLatin1String(rolloutColumns)))) {
        m_records.fail(tr("The installations cannot be read"), query.lastError().text());
        return records;
    }
    while (query.next()) {
        RolloutRecord record;
        readRollout(query, &record);
        if (!unfinishedOnly || record.unfinished())
            records << record;
    }
    // The outer query is done before the device queries start on the same connection.
    query.finish();
    for (RolloutRecord &record : records)
        readDevices(&record);
    return records;
}

qint64 RolloutStore::newest()
{
    // On an empty table max(id) still returns one row, holding NULL, which converts to 0.
    QSqlQuery query(m_records.connection());
    if (!query.exec(QStringLiteral("SELECT max(id) FROM rollouts")) || !query.next())
        return 0;
    return query.value(0).toLongLong();
}

// Overwrites all the changeable fields with those of the device passed in, so the caller must hand
// over a complete, current one. Host and stage stay as create() wrote them.
bool RolloutStore::saveDevice(qint64 id, const RolloutDevice &device)
{
    return m_records.write([&](QSqlDatabase &db) {
        QSqlQuery update(db);
        update.prepare(QStringLiteral(
            "UPDATE rollout_devices SET state = ?, reason = ?, from_version = ?, attempts = ?, "
            "uploads = ?, started = ?, updated = ? WHERE rollout = ? AND position = ?"));
        update.addBindValue(device.state);
        update.addBindValue(device.reason);
        update.addBindValue(device.fromVersion);
        update.addBindValue(device.attempts);
        update.addBindValue(device.uploads);
        update.addBindValue(device.started.isValid() ? HistoryEntry::timeText(device.started)
                                                     : QVariant());
        update.addBindValue(now());
        update.addBindValue(id);
        update.addBindValue(device.position);
        // An update that matches no row is no SQL error, so the count is checked too: an unknown
        // id or position fails instead of passing as recorded.
        if (!update.exec() || update.numRowsAffected() != 1)
            return m_records.fail(tr("The state of %1 cannot be recorded").arg(device.host),
                                  update.lastError().text());
        // The installation's own time moves with each device change, in the same write, so it
        // shows the latest activity and not just the last change of state.
        QSqlQuery touch(db);
        touch.prepare(QStringLiteral("UPDATE rollouts SET updated = ? WHERE id = ?"));
        touch.addBindValue(now());
        touch.addBindValue(id);
        return touch.exec() ||
               m_records.fail(tr("The installation cannot be recorded"),
                              touch.lastError().text());
    });
}

// The reason is always replaced: called without one, it drops the reason of the former state, such
// as that of an earlier halt.
bool RolloutStore::setState(qint64 id, const QString &state, const QString &reason)
{
    return m_records.write([&](QSqlDatabase &db) {
        QSqlQuery update(db);
        update.prepare(
            QStringLiteral("UPDATE rollouts SET state = ?, reason = ?, updated = ? WHERE id = ?"));
        update.addBindValue(state);
        update.addBindValue(reason);
        update.addBindValue(now());
        update.addBindValue(id);
        if (!update.exec() || update.numRowsAffected() != 1)
            return m_records.fail(tr("The installation cannot be recorded"),
                                  update.lastError().text());
        return true;
    });
}

// Leaves the state alone and only sets the flag; the change of state is up to the process that
// sees it through abortRequested().
bool RolloutStore::requestAbort(qint64 id)
{
    return m_records.write([&](QSqlDatabase &db) {
        QSqlQuery update(db);
        update.prepare(QStringLiteral("UPDATE rollouts SET requested = 'abort' WHERE id = ?"));
        update.addBindValue(id);
        if (!update.exec() || update.numRowsAffected() != 1)
            return m_records.fail(tr("There is no staged installation %1").arg(id),
                                  update.lastError().text());
        return true;
    });
}

// A failed query or an unknown id also reads as no request, and no error is recorded.
bool RolloutStore::abortRequested(qint64 id)
{
    QSqlQuery query(m_records.connection());
    query.prepare(QStringLiteral("SELECT requested FROM rollouts WHERE id = ?"));
    query.addBindValue(id);
    return query.exec() && query.next() && query.value(0).toString() == QLatin1String("abort");
}

// No row count is checked here, so clearing when nothing was requested succeeds as well.
bool RolloutStore::clearRequest(qint64 id)
{
    return m_records.write([&](QSqlDatabase &db) {
        QSqlQuery update(db);
        update.prepare(QStringLiteral("UPDATE rollouts SET requested = NULL WHERE id = ?"));
        update.addBindValue(id);
        return update.exec() ||
               m_records.fail(tr("The installation cannot be recorded"),
                              update.lastError().text());
    });
}
