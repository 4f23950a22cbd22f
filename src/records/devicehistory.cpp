/*
 * Stores one history row per call inside a write transaction of the records, and reads rows back
 * for display or export. Appending fills in absent fields, inserts, and then announces the outcome
 * through the signals of one shared object. Reading builds its WHERE clause from the filters given
 * and turns NULL columns back into the entry's own markers for unknown. Export renders the entries
 * to bytes first and then replaces the target file as a whole.
 */
#include "records/devicehistory.h"

#include "base/csv.h"
#include "base/eventlog.h"
#include "records/recordsdatabase.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Tests for a null string, not an empty one: a default-constructed QString is stored as NULL,
// while "" is stored as empty text.
QVariant orNull(const QString &text)
{
    return text.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

QString detailsJson(const QJsonObject &details)
{
    return QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact));
}

} // namespace

// Created on the first call and owned by the application object of that moment, so the application
// must exist before the first call; the pointer is kept and must not be used once the application
// is gone.
DeviceHistory *DeviceHistory::instance()
{
    static DeviceHistory *history = new DeviceHistory(QCoreApplication::instance());
    return history;
}

bool DeviceHistory::append(const HistoryEntry &entry)
{
    RecordsDatabase *records = RecordsDatabase::shared();
    return records != nullptr && append(*records, entry);
}

// Takes the entry by value, so the fields filled in here do not show up in the caller's copy. The
// device and action are taken as given; the table refuses NULL for both.
bool DeviceHistory::append(RecordsDatabase &records, HistoryEntry entry)
{
    if (!entry.time.isValid())
        entry.time = QDateTime::currentDateTimeUtc();
    if (entry.user.isEmpty())
        entry.user = HistoryEntry::localUser();
    if (entry.workstation.isEmpty())
        entry.workstation = HistoryEntry::localWorkstation();
    // The insert runs within the transaction of write(), so a false return from here rolls it back
    // and leaves the reason in the records' errorString().
    const bool written = records.write([&](QSqlDatabase &db) {
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO history (time, user, workstation, device, action, details, outcome, "
            "error, duration_ms, rollout) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // Values are bound by position: their order must follow the column list of the INSERT
        // exactly.
        insert.addBindValue(HistoryEntry::timeText(entry.time));
        insert.addBindValue(orNull(entry.user));
        insert.addBindValue(orNull(entry.workstation));
        insert.addBindValue(entry.device);
        insert.addBindValue(entry.action);
        insert.addBindValue(detailsJson(entry.details));
        insert.addBindValue(orNull(entry.outcome));
        // Unlike the fields passed through orNull(), an empty error becomes NULL too, so a success
        // stores no error text in either case.
        insert.addBindValue(entry.error.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                                  : QVariant(entry.error));
        // Any negative duration is stored as NULL, and read() turns NULL back into -1. A duration
        // of 0 is a real value and is kept.
        insert.addBindValue(entry.durationMs >= 0 ? QVariant(entry.durationMs)
                                                  : QVariant(QMetaType(QMetaType::LongLong)));
        insert.addBindValue(entry.rolloutId > 0 ? QVariant(entry.rolloutId)
                                                : QVariant(QMetaType(QMetaType::LongLong)));
        if (!insert.exec())
            return records.fail(tr("The history cannot be written"), insert.lastError().text());
        return true;
    });
    // The signals go out after write() has returned, so a slot that reads the history at once
    // finds the row committed and no transaction of this append still open.
    if (written) {
        emit instance()->appended(entry.device);
    } else {
        // The action went on; only its record is lost (another writer held the records past
        // the busy time-out, a full disk).
        EventLog::warning(tr("The history could not keep the %1 of %2: %3")
                              .arg(entry.action, entry.device, records.errorString()));
        emit instance()->appendFailed(entry.device, records.errorString());
    }
    return written;
}

// Joins the filters with AND; with neither devices nor a start time the statement has no WHERE and
// returns the whole table.
bool DeviceHistory::read(RecordsDatabase &records, const QStringList &devices,
                         const QDateTime &since, QList<HistoryEntry> *entries)
{
    // Cleared before anything can fail, so a false return leaves an empty list and not the rows of
    // an earlier read.
    entries->clear();
    if (!records.isOpen())
        return records.fail(tr("The database is not open"), QString());
    QStringList conditions;
    if (!devices.isEmpty()) {
        // One placeholder per device: two devices give "device IN (?,?)". Host names are bound as
        // values and never become part of the statement text.
        QStringList marks;
        for (int i = 0; i < devices.size(); ++i)
            marks << QStringLiteral("?");
        conditions << QStringLiteral("device IN (%1)").arg(marks.join(QLatin1Char(',')));
    }
    // Compares text with text. This matches the order in time because both sides come from
    // HistoryEntry::timeText(), which has a fixed width and is in UTC. The start time itself is
    // included.
    if (since.isValid())
        conditions << QStringLiteral("time >= ?");
    QString statement = QStringLiteral(
        "SELECT id, time, user, workstation, device, action, details, outcome, error, "
        "duration_ms, rollout FROM history");
    if (!conditions.isEmpty())
        statement += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // Rows of one millisecond keep the order they were written in.
    statement += QStringLiteral(" ORDER BY time, id");
    QSqlQuery query(records.connection());
    query.setForwardOnly(true);
    query.prepare(statement);
    // The devices are bound before the time because their placeholders come first in the
    // statement; a new condition needs its binding at the matching place.
    for (const QString &device : devices)
        query.addBindValue(device);
    if (since.isValid())
        query.addBindValue(HistoryEntry::timeText(since));
    if (!query.exec())
        return records.fail(tr("The history cannot be read"), query.lastError().text());
    while (query.next()) {
        HistoryEntry entry;
        // The column numbers follow the SELECT list, so a column added there in the middle shifts
        // all that come after it.
        entry.id = query.value(0).toLongLong();
        entry.time = QDateTime::fromString(query.value(1).toString(), Qt::ISODateWithMs);
        entry.user = query.value(2).toString();
        entry.workstation = query.value(3).toString();
        entry.device = query.value(4).toString();
        entry.action = query.value(5).toString();
        entry.details = QJsonDocument::fromJson(query.value(6).toString().toUtf8()).object();
        entry.outcome = query.value(7).toString();
        entry.error = query.value(8).toString();
        entry.durationMs = query.value(9).isNull() ? -1 : query.value(9).toLongLong();
        // A NULL rollout converts to 0, which is the entry's value for no rollout.
        entry.rolloutId = query.value(10).toLongLong();
        entries->append(entry);
    }
    return true;
}

// This order is also the order of the fields in each CSV row of render(); a key added or moved
// here needs the same change there, or the header no longer fits the values.
QStringList DeviceHistory::columnKeys()
{
    return {QStringLiteral("time"),    QStringLiteral("device"),      QStringLiteral("action"),
            QStringLiteral("details"), QStringLiteral("outcome"),     QStringLiteral("error"),
            QStringLiteral("duration_ms"), QStringLiteral("user"),    QStringLiteral("workstation"),
            QStringLiteral("rollout")};
}

// An unknown duration and an absent rollout become JSON null, so each object has the same ten
// keys. The details stay a nested object here, while the CSV form carries them as JSON text in one
// field.
QJsonObject DeviceHistory::toJson(const HistoryEntry &entry)
{
    return {{QStringLiteral("time"), HistoryEntry::timeText(entry.time)},
            {QStringLiteral("device"), entry.device},
            {QStringLiteral("action"), entry.action},
            {QStringLiteral("details"), entry.details},
            {QStringLiteral("outcome"), entry.outcome},
            {QStringLiteral("error"), entry.error},
            {QStringLiteral("duration_ms"),
             entry.durationMs >= 0 ? QJsonValue(entry.durationMs) : QJsonValue()},
            {QStringLiteral("user"), entry.user},
            {QStringLiteral("workstation"), entry.workstation},
            {QStringLiteral("rollout"),
             entry.rolloutId > 0 ? QJsonValue(entry.rolloutId) : QJsonValue()}};
}

QByteArray DeviceHistory::render(Format format, const QList<HistoryEntry> &entries)
{
    if (format == Json) {
        QJsonArray array;
        for (const HistoryEntry &entry : entries)
            array.append(toJson(entry));
        return QJsonDocument(array).toJson(QJsonDocument::Indented);
    }
    // The header is written even for an empty list. Unknown durations and absent rollouts become
    // empty fields.
    QByteArray text = Csv::record(columnKeys());
    for (const HistoryEntry &entry : entries) {
        text += Csv::record(
            {HistoryEntry::timeText(entry.time), entry.device, entry.action,
             detailsJson(entry.details), entry.outcome, entry.error,
             entry.durationMs >= 0 ? QString::number(entry.durationMs) : QString(), entry.user,
             entry.workstation, entry.rolloutId > 0 ? QString::number(entry.rolloutId) : QString()});
    }
    return text;
}

bool DeviceHistory::write(const QString &path, Format format, const QList<HistoryEntry> &entries,
                          QString *error)
{
    // QSaveFile writes beside the target and renames on commit(), so a short write or a failed
    // commit leaves an existing file with its old content.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        const QByteArray content = render(format, entries);
        if (file.write(content) == content.size() && file.commit())
            return true;
    }
    *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString();
    file.cancelWriting();
    return false;
}
