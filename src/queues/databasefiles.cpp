/*
 * Takes downloaded driver files into the file store and tells which time stamp is stored for a
 * device's file. storeFile() checks the download's name and header, compares its stamp with the
 * row in the "files" table, and hands a newer file to takeIntoStore(), which changes the row and
 * moves the file as one step. Both storeFile() and fileTime() read the row through lookUpFile().
 * The database must be open, and a failure leaves its reason in lastDatabaseError().
 */
#include "queues/database.h"

#include "base/debuglog.h"
#include "base/uihooks.h"
#include "queues/databaseinternal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>
#include <QtEndian>

using namespace DatabaseInternal;

namespace {

// A driver file as a device delivers it starts with this header; only the magic and the
// time stamp are read.
constexpr qint64 headerSize = 40;
// The stamp fills bytes 36 to 39, the last four of the header.
constexpr int timeStampOffset = 36;
// Bit 0 of the magic may have either value.
constexpr quint32 driverFileMagic = 0xDEAD0010;

// The stored time stamp and copy of the device's file `name` (0 and empty when none).
bool lookUpFile(const QString &name, qint64 *time, QString *filename)
{
    if (!requireOpen())
        return false;
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    const QString statement = QStringLiteral("SELECT filetime, filename FROM files WHERE name = ?");
    bool ok = prepareQuery(query, statement);
    if (ok) {
        query.addBindValue(name);
        ok = execQuery(query);
    }
    // Catches a failed prepare as well as a failed run. The output values are untouched in that
    // case.
    if (!ok) {
        debugLog(0, "<12>ERROR: '%s'\n", qUtf8Printable(statement));
        return reportSqlError(
            QCoreApplication::translate("Database", "Failed to look up file \"%1\"").arg(name));
    }
    *time = 0;
    filename->clear();
    // `name` is UNIQUE, so there is one row at most. A stamp stored as -1 reads back as
    // 4294967295.
    if (query.next()) {
        // Stamps are unsigned 32-bit; read back whatever an older writer left as such.
        *time = quint32(query.value(0).toLongLong());
        *filename = query.value(1).toString();
    }
    return true;
}

// A copy no longer named by any row may go.
bool isReferenced(const QString &filename)
{
    QSqlQuery query(connection());
    if (!prepareQuery(query, QStringLiteral("SELECT count(*) FROM files WHERE filename = ?")))
        return true;
    query.addBindValue(filename);
    // An error counts as "referenced": a copy kept too long costs some space, one removed too
    // early leaves a row without its file.
    return !execQuery(query) || !query.next() || query.value(0).toLongLong() > 0;
}

// For failures outside SQL, which have no noted statement error. A transaction must be rolled back
// before the call, because the box runs an event loop.
bool storeFileFailed(const QString &name, const QString &error)
{
    const QString message =
        QCoreApplication::translate("Database", "Failed to store file \"%1\": %2").arg(name, error);
    UiHooks::warning(nullptr, QCoreApplication::translate("Database", "Store file"), message);
    setLastError(message);
    return false;
}

// Rolls back by way of storeFailed(), so takeIntoStore() can return it directly from any failed
// statement.
bool recordFailed(const QString &name)
{
    return storeFailed(
        QCoreApplication::translate("Database", "Store file"),
        QCoreApplication::translate("Database", "Failed to store file \"%1\": %2")
            .arg(name, lastSqlErrorText()),
        QCoreApplication::translate("Database", "Failed to store file \"%1\"").arg(name));
}

// `format` must hold exactly one %s, for `storedName`. No box is shown; the caller finds the
// reason in lastDatabaseError().
bool rejectFile(const char *format, const QString &storedName, const QString &userText)
{
    debugLog(0, format, qUtf8Printable(storedName));
    setLastError(userText);
    return false;
}

// Records `bare` as the copy of `name` and moves the download there, in one transaction
// with the row; the older copy goes once nothing names it any more.
bool takeIntoStore(const QString &download, const QString &bare, const QString &name, quint32 stamp,
                   const QString &olderCopy)
{
    if (!beginTransaction())
        return recordFailed(name);
    // REPLACE deletes the row that has the same name, and the NULL id lets SQLite assign a new
    // one.
    QSqlQuery insert(connection());
    if (!prepareQuery(insert, QStringLiteral("INSERT OR REPLACE INTO files (id, name, filetime, "
                                             "filename) VALUES (NULL, ?, ?, ?)")))
        return recordFailed(name);
    insert.addBindValue(name);
    insert.addBindValue(qint64(stamp));
    insert.addBindValue(bare);
    if (!execQuery(insert))
        return recordFailed(name);
    // Asked after the insert, so the replaced row no longer counts but other rows naming the copy
    // do. The name check keeps the removal inside the store, and a copy with the new file's own
    // name is not dropped.
    const bool dropOlder = !olderCopy.isEmpty() && olderCopy != bare && isBareFileName(olderCopy) &&
                           !isReferenced(olderCopy);

    QFile file(download);
    const QString copy = storedCopyPath(bare);
    // Moved while the transaction is open, so that a failed move can still take the row back.
    // rename() does not overwrite: a file already at the target makes it fail.
    if (!file.rename(copy)) {
        rollbackTransaction();
        debugLog(0, "<12>storeFile - failed to move [%s] to [%s]\n", qUtf8Printable(download),
                 qUtf8Printable(copy));
        return storeFileFailed(name, file.errorString());
    }
    if (!commitTransaction()) {
        // The row is not recorded, so the file returns to where the download was and the store
        // keeps no copy without a row.
        QFile::rename(copy, download);
        return recordFailed(name);
    }
    // Only after the commit: removed earlier, a rollback would bring back a row whose copy is
    // gone. A removal that fails does not fail the call.
    if (dropOlder && QFile::remove(storedCopyPath(olderCopy)))
        debugLog(0, "<12>storeFile - removed older copy [%s]\n", qUtf8Printable(olderCopy));
    return true;
}

} // namespace

bool storeFile(const QString &storedName, const QString &name, bool *failed)
{
    bool unused = true;
    bool &failure = failed ? *failed : unused;
    // Counts as failed until proven otherwise; it is cleared in two places, for a file that is not
    // newer and for one that was stored.
    failure = true;
    if (!requireOpen())
        return false;
    if (storedName.isEmpty()) {
        debugLog(0, "<12>storeFile - no file name provided\n");
        setLastError(QCoreApplication::translate("Database", "No file name provided"));
        return false;
    }
    // The copy keeps the download's bare name, so whatever the caller passes it lands
    // inside the file store.
    const QFileInfo download(QDir(directoryPath()), storedName);
    // "sub/a.drv" gives "a.drv"; a path ending in a slash gives an empty name, which is rejected
    // next.
    const QString bare = download.fileName();
    if (!isBareFileName(bare)) {
        return rejectFile(
            "<12>storeFile - invalid file name [%s]\n", storedName,
            QCoreApplication::translate("Database", "Invalid file name %1").arg(storedName));
    }
    if (!download.exists()) {
        return rejectFile(
            "<12>storeFile - file [%s] does not exist\n", storedName,
            QCoreApplication::translate("Database", "File %1 does not exist").arg(name));
    }
    QFile file(download.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return rejectFile(
            "<12>storeFile - failed to open file [%s]\n", storedName,
            QCoreApplication::translate("Database", "Failed to open file %1").arg(name));
    }
    uchar header[headerSize];
    // A file shorter than the 40 header bytes is rejected here.
    const bool complete = file.read(reinterpret_cast<char *>(header), headerSize) == headerSize;
    // Closed before takeIntoStore() moves the file, as Windows does not rename an open one.
    file.close();
    if (!complete) {
        return rejectFile(
            "<12>storeFile - failed to read from file [%s]\n", storedName,
            QCoreApplication::translate("Database", "Failed to read from file %1").arg(name));
    }
    const quint32 magic = qFromLittleEndian<quint32>(header);
    // Bit 0 is masked out: 0xDEAD0010 and 0xDEAD0011 pass, 0xDEAD0012 does not.
    if ((magic & ~quint32(1)) != driverFileMagic) {
        debugLog(0, "<12>storeFile - invalid magic [0x%8.8x] (0x%8.8x)\n", magic, driverFileMagic);
        setLastError(
            QCoreApplication::translate("Database", "File %1 is not a driver file").arg(name));
        return false;
    }
    const quint32 stamp = qFromLittleEndian<quint32>(header + timeStampOffset);

    qint64 storedTime = 0;
    QString olderCopy;
    if (!lookUpFile(name, &storedTime, &olderCopy))
        return false;
    // An equal stamp is not newer: with 500 stored, 500 stops here and 501 goes on. An unknown
    // name has stored time 0, so a file stamped 0 is not taken either. The download stays where it
    // is.
    if (storedTime >= qint64(stamp)) {
        debugLog(0, "<12>storeFile - existing [%s] is newer or same\n", qUtf8Printable(name));
        failure = false;
        return false;
    }
    debugLog(0, "<12>storeFile - orig name [%s] tempfile [%s]\n", qUtf8Printable(name),
             qUtf8Printable(storedName));
    if (!takeIntoStore(download.filePath(), bare, name, stamp, olderCopy))
        return false;
    failure = false;
    debugLog(0, "<12>storeFile - stored new file\n");
    return true;
}

// Stamps run from 0 to 4294967295, so -1 cannot be mistaken for one.
qint64 fileTime(const QString &name)
{
    qint64 time = 0;
    QString filename;
    return lookUpFile(name, &time, &filename) ? time : -1;
}
