#pragma once

#include <QSqlDatabase>
#include <QString>

class QSqlQuery;
class Printer;
class Driver;

// What the database's source files share; not for callers outside the database.
namespace DatabaseInternal {

// The connection, never opened behind our back (QSqlDatabase::database() would reopen a
// closed one).
QSqlDatabase connection();
// False, with "Database is not open" as the last error, when there is no open connection.
bool requireOpen();
void setLastError(const QString &text);

// The absolute path of the database directory and of a stored copy in the file store.
QString directoryPath();
QString storedCopyPath(const QString &filename);
// True for a bare file name that cannot leave the folder it is joined to.
bool isBareFileName(const QString &name);

// prepare()/exec() that remember the failing statement's error for reportSqlError().
bool prepareQuery(QSqlQuery &query, const QString &statement);
bool execQuery(QSqlQuery &query);
bool execQuery(QSqlQuery &query, const QString &statement);
QString lastSqlErrorText();

// The whole of a store call runs in one transaction: as before or fully updated.
bool beginTransaction();
bool commitTransaction();
void rollbackTransaction();
// Undoes the call's writes, logs the failing statement, shows the warning box `title` /
// `message` and leaves `context` with the error in lastDatabaseError(). Always false.
bool storeFailed(const QString &title, const QString &message, const QString &context);

// Non-null, so that stored texts are '' rather than NULL for other readers.
QString text(const QString &value);
// The value of a decimal text; 0 when it is empty or not a number.
qint64 integerValue(const QString &decimal);

// One text per driver identity: name, version number and environment number.
QString driverIdentity(const QString &name, qint64 version, qint64 environment);

// The columns read back into records, in this order.
extern const char printerColumns[];
extern const char driverColumns[];
// Fills a record from a row selected with the columns above.
void readPrinter(const QSqlQuery &query, Printer *printer);
void readDriver(const QSqlQuery &query, Driver *driver);

} // namespace DatabaseInternal
