/*
 * Opens and closes the one SQLite connection, creates the folders and tables it needs, and lends
 * the store and image code its query, transaction and error helpers. openDatabase() drops an
 * earlier connection, makes the database directory current, opens "kvndb" there and adds the
 * tables it lacks. A statement that fails in prepareQuery() or execQuery() leaves its error and
 * text in two globals; storeFailed() and reportSqlError() turn these into log lines and the text
 * of lastDatabaseError(). The globals have no lock, so callers must stay on one thread.
 */
#include "queues/database.h"

#include "base/debuglog.h"
#include "base/eventlog.h"
#include "base/uihooks.h"
#include "queues/databaseinternal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <array>

namespace {

// The directory as the caller gave it, perhaps relative. It outlives a close, so
// databaseDirectory() looks at the connection first.
QString g_directory;
// Absolute form of g_directory: paths built from it survive a later change of the
// current directory.
QString g_directoryPath;
// Nothing here empties it on success, so it is meaningful only after a call that failed.
QString g_lastError;
// The last failing statement and its error, for reportSqlError().
QSqlError g_sqlError;
QString g_sqlStatement;

struct Table
{
    const char *name;
    const char *statement;
};

// The statements are the schema other readers of the file see; keep them as they are.
const std::array<Table, 4> tables = {{
    {"files", "CREATE TABLE files (id INTEGER PRIMARY KEY, name TEXT UNIQUE, filetime INT, "
              "filename TEXT);"},
    {"printers", "CREATE TABLE printers (id INTEGER PRIMARY KEY, name TEXT , location TEXT, "
                 "comment TEXT, uri TEXT, tpid INTEGER, szClass TEXT, szDriver TEXT, port "
                 "INTEGER, driver TEXT, members TEXT, attribute TEXT, data TEXT, secdesc TEXT, "
                 "source TEXT); "},
    {"drivers", "CREATE TABLE drivers (id INTEGER PRIMARY KEY, name TEXT, version INTEGER,  "
                "environment INTEGER, data TEXT, init TEXT, files TEXT); "},
    {"secret", "CREATE TABLE secret (id INTEGER PRIMARY KEY, ip TEXT UNIQUE, passwd TEXT); "},
}};

// `name` must be one of those in `tables`: any other runs into Q_UNREACHABLE(), which is undefined
// behaviour, not an error.
const Table &table(const char *name)
{
    for (const Table &t : tables) {
        if (qstrcmp(t.name, name) == 0)
            return t;
    }
    Q_UNREACHABLE();
}

bool createDirectory(const QString &path, bool withParents)
{
    debugLog(0, "<12>Creating [%s]\n", qUtf8Printable(path));
    EventLog::info(QCoreApplication::translate("Database", "Creating \"%1\" ...").arg(path));
    // mkdir() makes the last level only, so the database directory's parent must exist; mkpath()
    // also makes missing parents.
    const bool made = withParents ? QDir().mkpath(path) : QDir().mkdir(path);
    if (!made) {
        DatabaseInternal::setLastError(
            QCoreApplication::translate("Database", "Failed to create directory %1").arg(path));
    }
    return made;
}

// On failure the connection is closed, so that later calls report "Database is not open".
bool createTable(const Table &t)
{
    {
        // The block ends the query's life before closeDatabase() below removes the connection; Qt
        // wants no query or handle left by then.
        QSqlQuery query(DatabaseInternal::connection());
        if (query.exec(QString::fromLatin1(t.statement)))
            return true;
        debugLog(0, "<12>ERROR: [%s] [%s]\n", t.statement,
                 qUtf8Printable(query.lastError().text()));
        DatabaseInternal::setLastError(
            QCoreApplication::translate("Database", "Failed to create database table %1: %2")
                .arg(QString::fromLatin1(t.name), query.lastError().text()));
    }
    closeDatabase();
    return false;
}

// Stops at the first failure without undoing the tables already made; the next openDatabase()
// finds those and adds the rest.
bool createAllTables()
{
    for (const Table &t : tables) {
        if (!createTable(t))
            return false;
    }
    return true;
}

// Goes by table name alone: a table that exists with other columns stays as it is.
bool createMissingTables(const QStringList &present)
{
    for (const char *name : {"printers", "drivers", "files", "secret"}) {
        if (present.contains(QLatin1String(name)))
            continue;
        debugLog(0, "<12>create missing table %s.\n", name);
        // A table that cannot be added leaves the database closed: that is a failure.
        if (!createTable(table(name)))
            return false;
    }
    return true;
}

// Returns false so that callers can write "run || noteFailure(...)". Success does not reset the
// noted error.
bool noteFailure(const QSqlQuery &query, const QString &statement)
{
    g_sqlError = query.lastError();
    g_sqlStatement = statement;
    return false;
}

} // namespace

namespace DatabaseInternal {

// The `false` stops Qt from reopening a closed connection behind the caller's back. With no
// connection registered the result is an invalid handle, whose isOpen() is false.
QSqlDatabase connection()
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

bool requireOpen()
{
    if (connection().isOpen())
        return true;
    setLastError(QCoreApplication::translate("Database", "Database is not open"));
    return false;
}

void setLastError(const QString &text)
{
    g_lastError = text;
}

QString directoryPath()
{
    return g_directoryPath;
}

QString storedCopyPath(const QString &filename)
{
    return g_directoryPath + QLatin1String("/files/") + filename;
}

// Callers check a name here before they build a path with storedCopyPath(). "a.drv" passes; "..",
// "a/b" and "a\b" do not, whichever separator the platform uses.
bool isBareFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0));
}

bool prepareQuery(QSqlQuery &query, const QString &statement)
{
    return query.prepare(statement) || noteFailure(query, statement);
}

bool execQuery(QSqlQuery &query)
{
    return query.exec() || noteFailure(query, query.lastQuery());
}

bool execQuery(QSqlQuery &query, const QString &statement)
{
    return query.exec(statement) || noteFailure(query, statement);
}

QString lastSqlErrorText()
{
    return g_sqlError.text();
}

bool beginTransaction()
{
    // IMMEDIATE takes the write lock up front, so that the id look-ups and the writes of
    // one call see the same table.
    QSqlQuery query(connection());
    // SQLite refuses a BEGIN inside an open transaction, so these calls cannot be nested.
    return execQuery(query, QStringLiteral("BEGIN IMMEDIATE"));
}

bool commitTransaction()
{
    QSqlQuery query(connection());
    return execQuery(query, QStringLiteral("COMMIT"));
}

void rollbackTransaction()
{
    // Keeps the error that made us roll back for reportSqlError().
    QSqlQuery query(connection());
    // Run without execQuery(), which would overwrite the noted error. If BEGIN itself failed there
    // is nothing to roll back, and the failing ROLLBACK is merely logged.
    if (!query.exec(QStringLiteral("ROLLBACK")))
        debugLog(0, "<12>ERROR: [ROLLBACK] [%s]\n", qUtf8Printable(query.lastError().text()));
}

// The common end of a failed store: it rolls back too, so the caller must not. `message` goes into
// the box, `context` into lastDatabaseError(). Always false.
bool storeFailed(const QString &title, const QString &message, const QString &context)
{
    debugLog(0, "<12>ERROR: [%s] [%s]\n", qUtf8Printable(g_sqlStatement),
             qUtf8Printable(g_sqlError.text()));
    // Before the box: its event loop must not run while this call holds the write lock.
    rollbackTransaction();
    UiHooks::warning(nullptr, title, message);
    return reportSqlError(context);
}

// Version 3, environment 2 and name "a/b" give "3/2/a/b": the first two slashes end the numbers,
// and the rest is the name.
QString driverIdentity(const QString &name, qint64 version, qint64 environment)
{
    // The numbers hold no "/", so the name may.
    return QString::number(version) + QLatin1Char('/') + QString::number(environment) +
           QLatin1Char('/') + name;
}

// Never returns a null string, which Qt would bind to a query as SQL NULL.
QString text(const QString &value)
{
    return value.isNull() ? QString(QLatin1String("")) : value;
}

// "12" gives 12; text that is no whole number, such as "1.5", or that overflows 64 bits gives 0,
// just as "0" does.
qint64 integerValue(const QString &decimal)
{
    bool ok = false;
    const qint64 value = decimal.toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace DatabaseInternal

bool openDatabase(const QString &directory)
{
    closeDatabase();
    g_directory = directory;
    // Must come before setCurrent() below: with "db" opened from /srv this gives /srv/db,
    // afterwards it would give /srv/db/db.
    g_directoryPath = QDir(directory).absolutePath();

    // A file in the place of a folder cannot serve: creating the folder then fails.
    if (!QFileInfo(directory).isDir() && !createDirectory(directory, false))
        return false;
    // Built from `directory` as given, so this folder too has to be made before the current
    // directory changes.
    const QString store = directory + QDir::separator() + QLatin1String("files");
    if (!QFileInfo(store).isDir() && !createDirectory(store, true))
        return false;
    if (!QDir::setCurrent(directory)) {
        DatabaseInternal::setLastError(
            QCoreApplication::translate("Database", "Failed to enter database directory %1")
                .arg(directory));
        return false;
    }

    // Filled inside the block and used after it, so that no database handle is alive when
    // createTable() fails and closes the connection.
    QStringList present;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        // A relative name: SQLite opens the file in the directory just entered, and creates it if
        // it is not there.
        db.setDatabaseName(QStringLiteral("kvndb"));
        if (!db.open()) {
            DatabaseInternal::setLastError(
                QCoreApplication::translate("Database", "Failed open database: %1")
                    .arg(db.lastError().text()));
            // Lets go of this handle first, since closeDatabase() removes the connection it refers
            // to.
            db = QSqlDatabase();
            closeDatabase();
            return false;
        }
        debugLog(0, "<12>initialized database %s%s%s\n", qUtf8Printable(QDir::currentPath()),
                 qUtf8Printable(QString(QDir::separator())), "kvndb");
        present = db.tables();
    }
    return present.isEmpty() ? createAllTables() : createMissingTables(present);
}

// Does nothing when no connection is registered, so it can be called at the start of
// openDatabase() and again after a failure.
void closeDatabase()
{
    const QString name = QLatin1String(QSqlDatabase::defaultConnection);
    if (!QSqlDatabase::contains(name))
        return;
    {
        // The handle must be gone before removeDatabase(), or Qt warns that the connection is
        // still in use; hence the block.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QString databaseDirectory()
{
    return DatabaseInternal::connection().isOpen() ? g_directory : QString();
}

QString lastDatabaseError()
{
    return g_lastError;
}

bool reportSqlError(const QString &context)
{
    const QString driverText = g_sqlError.text();
    debugLog(0, "<12>SQL ERROR [%d] : [%s]", g_sqlError.nativeErrorCode().toInt(),
             qUtf8Printable(driverText));
    if (!context.isEmpty())
        debugLog(0, "<12>SQL STRING : [%s]", qUtf8Printable(context));
    // Context "Failed to look up" and driver text "no such table" give "Failed to look up: no such
    // table".
    QString message =
        context.isEmpty() ? QCoreApplication::translate("Database", "database text") : context;
    if (!driverText.isEmpty())
        message += QLatin1String(": ") + driverText;
    g_lastError = message;
    return false;
}
