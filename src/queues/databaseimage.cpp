#include "queues/database.h"

#include "base/debuglog.h"
#include "base/eventlog.h"
#include "device/driver.h"
#include "device/printer.h"
#include "queues/databaseinternal.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

using namespace DatabaseInternal;

namespace {

// Blocks as large as cat's: in smaller ones the system calls, not the copying, set the pace.
constexpr qint64 blockSize = 128 * 1024;

enum class Copy { Done, NotOpened, Broken };

Copy copyFile(QIODevice *output, const QString &path)
{
    QFile file(path);
    // Unbuffered: the blocks go straight from the file to the output.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        debugLog(0, "<12>appendFile - failed to open %s\n", qUtf8Printable(path));
        return Copy::NotOpened;
    }
    QByteArray buffer(blockSize, Qt::Uninitialized);
    char *block = buffer.data();
    for (;;) {
        const qint64 got = file.read(block, blockSize);
        if (got == 0)
            return Copy::Done;
        if (got < 0) {
            debugLog(0, "<12>appendFile - failed to read from file\n");
            return Copy::Broken;
        }
        if (output->write(block, got) != got) {
            debugLog(0, "<12>appendFile - failed to write to file\n");
            return Copy::Broken;
        }
    }
}

bool write(QIODevice *output, const QByteArray &bytes)
{
    if (output->write(bytes) == bytes.size())
        return true;
    setLastError(QCoreApplication::translate("Database", "Failed to write the image: %1")
                     .arg(output->errorString()));
    return false;
}

bool selectAll(QSqlQuery &query, const char *columns, const char *table)
{
    query.setForwardOnly(true);
    if (execQuery(query, QStringLiteral("SELECT %1 FROM %2 ORDER BY id")
                             .arg(QLatin1String(columns), QLatin1String(table))))
        return true;
    debugLog(0, "<12>ERROR: '%s'\n", qUtf8Printable(query.lastQuery()));
    return reportSqlError(QString());
}

// Every pick must be found: a name-only pick that matches two sources must not hide
// another pick that matches nothing.
bool allFound(const QVector<bool> &found, const QString &shortfall)
{
    const auto count = std::count(found.cbegin(), found.cend(), true);
    if (count == found.size())
        return true;
    setLastError(shortfall.arg(count).arg(found.size()));
    return false;
}

// Writes the printers element; `found` tells which picks matched a row.
bool writePrinters(QIODevice *output, const QList<Printer> &printers, QVector<bool> *found)
{
    QHash<QString, QVector<int>> picksByName;
    for (int i = 0; i < printers.size(); ++i)
        picksByName[printers.at(i).name].append(i);
    found->fill(false, printers.size());

    QSqlQuery query(connection());
    if (!selectAll(query, printerColumns, "printers") || !write(output, "<printers>\n"))
        return false;
    Printer printer;
    while (query.next()) {
        const QString source = query.value(13).toString();
        bool picked = false;
        for (int i : picksByName.value(query.value(0).toString())) {
            if (printers.at(i).source.isEmpty() || printers.at(i).source == source) {
                (*found)[i] = true;
                picked = true;
            }
        }
        if (!picked)
            continue;
        printer.clear();
        readPrinter(query, &printer);
        debugLog(1, "<12>PRINTER [%s] [%s]\n", qUtf8Printable(printer.name),
                 qUtf8Printable(printer.uri));
        // A queue without a device URI is of no use on a device; it still counts as found.
        if (!printer.name.isEmpty() && !printer.uri.isEmpty() && !write(output, printer.toXml()))
            return false;
    }
    return write(output, "</printers>\n");
}

bool isInteger(const QVariant &value)
{
    return !value.isNull() && value.typeId() == QMetaType::LongLong;
}

// Writes the drivers element and collects the files they need; `found` as above.
bool writeDrivers(QIODevice *output, const QList<Driver> &drivers, QSet<QString> *files,
                  QVector<bool> *found)
{
    debugLog(0, "<12>Grab %d drivers from database...\n", int(drivers.size()));
    // Equal picks are one pick: each names the first of its kind.
    QHash<QString, int> firstPick;
    QVector<int> pickOf(drivers.size());
    for (int i = 0; i < drivers.size(); ++i) {
        const Driver &d = drivers.at(i);
        const QString identity = driverIdentity(d.name, integerValue(d.version),
                                                Driver::environmentNumber(d.environment));
        pickOf[i] = firstPick.contains(identity) ? firstPick.value(identity)
                                                 : *firstPick.insert(identity, i);
    }
    QVector<bool> picked(drivers.size(), false);

    QSqlQuery query(connection());
    if (!selectAll(query, driverColumns, "drivers") || !write(output, "<drivers>\n"))
        return false;
    Driver driver;
    while (query.next()) {
        // Only numbers equal a pick's version and environment, as in SQL.
        if (!isInteger(query.value(1)) || !isInteger(query.value(2)))
            continue;
        const auto pick = firstPick.constFind(driverIdentity(
            query.value(0).toString(), query.value(1).toLongLong(), query.value(2).toLongLong()));
        if (pick == firstPick.constEnd())
            continue;
        picked[pick.value()] = true;
        driver.clear();
        readDriver(query, &driver);
        for (const QString &file : std::as_const(driver.files)) {
            if (file.isEmpty() || files->contains(file))
                continue;
            debugLog(1, "<12>append file [%s]\n", qUtf8Printable(file));
            files->insert(file);
        }
        if (!write(output, driver.toXml()))
            return false;
    }
    found->resize(drivers.size());
    for (int i = 0; i < drivers.size(); ++i)
        (*found)[i] = picked.at(pickOf.at(i));
    return write(output, "</drivers>\n");
}

bool appendFiles(QIODevice *output, const QSet<QString> &files)
{
    QSqlQuery query(connection());
    if (!selectAll(query, "name, filename", "files"))
        return false;
    while (query.next()) {
        const QString name = query.value(0).toString();
        if (!files.contains(name))
            continue;
        const QString filename = query.value(1).toString();
        const QString failure =
            QCoreApplication::translate("Database", "Failed to append file %1 to image.").arg(name);
        // The row may have been written by another program: its copy must lie in the store.
        const Copy copy =
            isBareFileName(filename) ? copyFile(output, storedCopyPath(filename)) : Copy::NotOpened;
        if (copy != Copy::Done)
            EventLog::info(failure);
        // A copy broken off in the middle would leave the device a truncated driver file.
        if (copy == Copy::Broken) {
            setLastError(failure);
            return false;
        }
        QCoreApplication::processEvents();
    }
    return true;
}

} // namespace

bool makeImage(QIODevice *output, const QList<Printer> &printers, const QList<Driver> &drivers)
{
    if (!requireOpen())
        return false;
    if (!output || !output->isWritable()) {
        debugLog(0, "<12>makeImage - tempfile is not writable!\n");
        setLastError(QCoreApplication::translate("Database", "The image is not writable"));
        return false;
    }
    if (!write(output, "<kvninfo>\n"))
        return false;
    // Between the sections the caller's progress dialog gets its turn.
    QVector<bool> found;
    if (!printers.isEmpty() && !writePrinters(output, printers, &found))
        return false;
    QCoreApplication::processEvents();
    if (!allFound(found, QCoreApplication::translate("Database",
                                                     "Only %1 printers found while %2 specified")))
        return false;
    found.clear();
    QSet<QString> files;
    if (!drivers.isEmpty() && !writeDrivers(output, drivers, &files, &found))
        return false;
    QCoreApplication::processEvents();
    if (!allFound(found, QCoreApplication::translate("Database",
                                                     "Only %1 drivers found while %2 specified")))
        return false;
    if (!write(output, "</kvninfo>\n"))
        return false;
    return files.isEmpty() || appendFiles(output, files);
}

bool appendFile(QIODevice *output, const QString &path)
{
    return copyFile(output, path) == Copy::Done;
}
