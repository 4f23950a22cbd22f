#pragma once

#include "device/driver.h"
#include "device/kvn.h"
#include "device/printer.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>

class QIODevice;

// The local database: the queues and drivers duplicated from devices, in the SQLite file
// "kvndb", and their driver files in the folder "files" beside it. One process-wide
// connection, used from the GUI thread only. While it is open, the process's current
// directory is the database directory.

// Opens (creating where needed) the database in `directory`; a database that is already
// open is closed first. On failure lastDatabaseError() says why.
bool openDatabase(const QString &directory);
void closeDatabase();
// The directory of the open database; empty while none is open.
QString databaseDirectory();
QString lastDatabaseError();

// Each call stores all of its records or, on failure, none of them.
bool storePrinters(const QList<Printer> &printers, const QString &source);
bool storeDrivers(const QList<Driver> &drivers);

// Logs the last failing statement's error and leaves `context` with that error in
// lastDatabaseError(). Always false, so that callers can return it.
bool reportSqlError(const QString &context);

// Takes the downloaded driver file `storedName` (a file in the database directory) into
// the file store as the copy of the device's file `name`. True only when it became the
// stored copy; `failed` tells a rejected or unrecordable file from one that is simply not
// newer than the copy already stored.
bool storeFile(const QString &storedName, const QString &name, bool *failed = nullptr);
// The stored time stamp of the device's file `name`: 0 when none is stored, -1 on error.
// The stamps are unsigned 32-bit values, hence the wider type.
qint64 fileTime(const QString &name);

// Every stored queue and driver in a record without a name; null on error.
std::unique_ptr<KVN> loadDatabase();

// Writes the install image for the selected queues (name and source used) and drivers
// (name, version and environment used) to `output`: the kvninfo document, then the raw
// driver files they need. A failed call may leave a partly written output.
bool makeImage(QIODevice *output, const QList<Printer> &printers, const QList<Driver> &drivers);
// Appends the bytes of the file `path` to `output`.
bool appendFile(QIODevice *output, const QString &path);
