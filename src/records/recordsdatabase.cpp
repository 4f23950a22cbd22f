/*
 * Owns one named SQLite connection, sets it up and brings its tables to the known layout before
 * use. Opening selects the write-ahead log and then runs the migration through the same write()
 * that other callers use, so both get the same locking and rollback. Failures go through fail(),
 * which keeps the text for the caller to show. One open object can be published as the shared
 * records, and closing it withdraws it.
 */
#include "records/recordsdatabase.h"

#include "base/appsettings.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// A plain pointer without ownership: whoever created the object still has to destroy it.
RecordsDatabase *g_shared = nullptr;

// Version 1: the history of actions and the staged installations. Times are UTC in ISO 8601
// with milliseconds, so that they sort as text.
const char *const version1[] = {
    "CREATE TABLE IF NOT EXISTS history (id INTEGER PRIMARY KEY, time TEXT NOT NULL, "
    "user TEXT, workstation TEXT, device TEXT NOT NULL, action TEXT NOT NULL, "
    "details TEXT, outcome TEXT, error TEXT, duration_ms INTEGER, rollout INTEGER)",
    "CREATE INDEX IF NOT EXISTS history_device_time ON history (device, time)",
    "CREATE INDEX IF NOT EXISTS history_time ON history (time)",
    "CREATE TABLE IF NOT EXISTS rollouts (id INTEGER PRIMARY KEY, created TEXT NOT NULL, "
    "updated TEXT NOT NULL, user TEXT, workstation TEXT, image_path TEXT NOT NULL, "
    "image_kind TEXT, image_version TEXT, image_size INTEGER, image_sha256 TEXT NOT NULL, "
    "canary INTEGER NOT NULL, batch INTEGER NOT NULL, parallel INTEGER NOT NULL, "
    "max_failures INTEGER NOT NULL, max_failures_percent INTEGER NOT NULL, "
    "pause_seconds INTEGER NOT NULL, confirm INTEGER NOT NULL, check_seconds INTEGER NOT NULL, "
    "state TEXT NOT NULL, reason TEXT, requested TEXT)",
    "CREATE TABLE IF NOT EXISTS rollout_devices (rollout INTEGER NOT NULL, "
    "position INTEGER NOT NULL, host TEXT NOT NULL, stage INTEGER NOT NULL, "
    "state TEXT NOT NULL, reason TEXT, from_version TEXT, attempts INTEGER NOT NULL DEFAULT 0, "
    "uploads INTEGER NOT NULL DEFAULT 0, started TEXT, updated TEXT, "
    "PRIMARY KEY (rollout, position))",
};

} // namespace

// Only remembers the name; no connection exists until open(). Two objects with the same name would
// share one connection, and closing either would remove it for both.
RecordsDatabase::RecordsDatabase(const QString &connectionName) : m_connectionName(connectionName)
{
}

RecordsDatabase::~RecordsDatabase()
{
    close();
}

QString RecordsDatabase::managerDirectory()
{
    const QString configured =
        ScopedSettings().value(QStringLiteral("Config/databasedir")).toString();
    return configured.isEmpty() ? AppSettings::dataDirectory(QStringLiteral("db")) : configured;
}

// The false argument keeps Qt from opening a closed connection as a side effect of looking it up.
QSqlDatabase RecordsDatabase::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool RecordsDatabase::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && connection().isOpen();
}

// Always returns false, so a caller can record the reason and leave in one statement, "return
// fail(...)".
bool RecordsDatabase::fail(const QString &context, const QString &sqlError)
{
    m_error = sqlError.isEmpty() ? context : tr("%1: %2").arg(context, sqlError);
    return false;
}

bool RecordsDatabase::exec(const QString &statement)
{
    QSqlQuery query(connection());
    if (query.exec(statement))
        return true;
    return fail(tr("The database statement failed"), query.lastError().text());
}

// Starts with close(), so it can be called again for another directory. That also withdraws the
// object from shared(), so setShared() has to come after a successful open().
bool RecordsDatabase::open(const QString &directory)
{
    close();
    m_error.clear();
    if (!QDir().mkpath(directory))
        return fail(tr("Failed to create directory %1").arg(directory), QString());
    m_directory = QDir(directory).absolutePath();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(m_directory + QLatin1Char('/') + QLatin1String(fileName));
        // Another process (the window, a second kvnctl) may hold the write lock for a
        // moment: wait for it rather than fail.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            fail(tr("Failed to open the database %1").arg(db.databaseName()),
                 db.lastError().text());
            close();
            return false;
        }
    }
    // The journal mode is kept in the file: set once, it holds for every connection.
    QSqlQuery mode(connection());
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !mode.next() ||
        mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        fail(tr("The database %1 cannot keep a write-ahead log").arg(m_directory),
             mode.lastError().text());
        mode.finish();
        close();
        return false;
    }
    mode.finish();
    if (!migrate()) {
        const QString error = m_error;
        close();
        m_error = error;
        return false;
    }
    return true;
}

// Reads the version and creates the tables in one write transaction. Of two processes opening a
// new file together, the second waits for the lock, then finds the version already set and changes
// nothing.
bool RecordsDatabase::migrate()
{
    return write([this](QSqlDatabase &db) {
        QSqlQuery version(db);
        if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
            return fail(tr("The database's version cannot be read"), version.lastError().text());
        const int found = version.value(0).toInt();
        version.finish();
        // A layout above the known one is refused before anything is altered.
        if (found > schemaVersion) {
            return fail(tr("The database was written by a newer version of the program "
                           "(layout %1; this version knows up to %2)")
                            .arg(found)
                            .arg(schemaVersion),
                        QString());
        }
        // A new file reports version 0 and goes on to the statements below; 1 or more already has
        // these tables.
        if (found >= 1)
            return true;
        for (const char *statement : version1) {
            if (!exec(QString::fromLatin1(statement)))
                return false;
        }
        return exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
    });
}

// Commits when the work returns true and rolls back when it returns false. The work should set its
// reason with fail() before returning false. Calls must not be nested: SQLite refuses a BEGIN
// inside an open transaction.
bool RecordsDatabase::write(const std::function<bool(QSqlDatabase &)> &work)
{
    if (!isOpen())
        return fail(tr("The database is not open"), QString());
    QSqlDatabase db = connection();
    // BEGIN IMMEDIATE: the write lock is taken before anything is read, so a check and the
    // write it leads to see the same state even with another process at work.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    if (!work(db)) {
        const QString error = m_error;
        // Run on a query of its own and not through exec(), which would replace the work's error
        // if the rollback failed too.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        m_error = error;
        return false;
    }
    if (!exec(QStringLiteral("COMMIT"))) {
        const QString error = m_error;
        // A failed COMMIT can leave the transaction open, and the next BEGIN on this connection
        // would then fail; the rollback ends it.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        m_error = error;
        return false;
    }
    return true;
}

// May be called repeatedly or without a connection. The shared pointer is cleared first, even when
// nothing is open, so shared() does not return this object after its destructor has run.
void RecordsDatabase::close()
{
    if (g_shared == this)
        g_shared = nullptr;
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        // The inner block destroys this handle before removeDatabase(), which needs all handles
        // and queries of the connection to be gone.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

RecordsDatabase *RecordsDatabase::shared()
{
    return g_shared;
}

// Replaces any earlier object without closing it; null withdraws the shared records, and
// DeviceHistory::append() then does nothing and returns false.
void RecordsDatabase::setShared(RecordsDatabase *records)
{
    g_shared = records;
}
