/*
 * Writes queues and drivers into the local database and reads the database back into a KVN. Both
 * store calls take the same path: check the connection, begin a transaction, read the ids of the
 * rows already there into an IdMap, then run one prepared insert per record, which replaces the
 * row of a known identity or adds a new one. A failure on that path goes through storeFailed(),
 * which undoes the call's writes, so a batch is stored whole or not at all. Loading depends on the
 * column order shared by the column lists and the read functions.
 */
#include "queues/database.h"

#include "base/debuglog.h"
#include "device/driver.h"
#include "device/kvn.h"
#include "device/printer.h"
#include "queues/databaseinternal.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlQuery>
#include <QVariant>

using namespace DatabaseInternal;

namespace {

// The source of the queues stored by the last storePrinters() call.
QString g_currentSource;

// Separates the entries of a list kept in one text column. Storing joins with it and reading
// splits on it, so both sides must use the same character.
const QChar lineFeed = QLatin1Char('\n');

// The arguments, lastSqlErrorText() among them, are evaluated before storeFailed() starts to undo
// the writes, so the message holds the error of the statement that failed. The result is false,
// which callers pass straight on.
bool storePrinterFailed(const Printer &printer)
{
    return storeFailed(
        QCoreApplication::translate("Database", "Store queue"),
        QCoreApplication::translate("Database", "Failed to store queue \"%1\": %2")
            .arg(printer.name, lastSqlErrorText()),
        QCoreApplication::translate("Database", "Failed to store queue \"%1\"").arg(printer.name));
}

bool storeDriverFailed(const Driver &driver)
{
    return storeFailed(
        QCoreApplication::translate("Database", "Store driver"),
        QCoreApplication::translate("Database", "Failed to store driver \"%1\": %2")
            .arg(driver.name, lastSqlErrorText()),
        QCoreApplication::translate("Database", "Failed to store driver \"%1\"").arg(driver.name));
}

// The id of the first row of each identity, read once per call: the tables carry no index,
// so a look-up per record would scan the whole table each time.
using IdMap = QHash<QString, qint64>;

// key() builds the identity from the row that `query` currently stands on, so it must read from
// that same query. The statement has to select the id as column 0 and sort by id: the first row of
// an identity wins, so with ids 4 and 9 for one name the map holds 4.
template <typename Key> bool readIds(QSqlQuery &query, IdMap *ids, Key key)
{
    // Has to be set before the query runs. The rows are read once from front to back, so they need
    // not be cached.
    query.setForwardOnly(true);
    if (!execQuery(query)) {
        debugLog(0, "<12>ERROR: '%s'\n", qUtf8Printable(query.lastQuery()));
        return false;
    }
    while (query.next()) {
        const QString k = key();
        if (!ids->contains(k))
            ids->insert(k, query.value(0).toLongLong());
    }
    return true;
}

// An id below 1 stands for "no row yet". The null value is bound as NULL, which leaves the choice
// of the new id to the database.
QVariant rowId(qint64 id)
{
    return id < 1 ? QVariant() : QVariant(id);
}

// Runs the insert and keeps the identity's id for the records that follow.
bool insertRow(QSqlQuery &insert, IdMap *ids, const QString &identity, qint64 id)
{
    if (!execQuery(insert))
        return false;
    // A new row's id enters the map at once, so a second record with the same identity in this
    // batch replaces the first one's row instead of adding another.
    if (id < 1)
        ids->insert(identity, insert.lastInsertId().toLongLong());
    return true;
}

} // namespace

namespace DatabaseInternal {

// readPrinter() fetches by position, from 0 for name to 13 for source, so a change to this list
// needs the same change there.
const char printerColumns[] = "name, location, comment, uri, tpid, szClass, szDriver, port, "
                              "driver, members, attribute, data, secdesc, source";
const char driverColumns[] = "name, version, environment, data, init, files";

void readPrinter(const QSqlQuery &query, Printer *printer)
{
    printer->name = query.value(0).toString();
    // Stored crosswise: the location column holds the comment and the comment column the
    // location.
    printer->info = query.value(1).toString();
    printer->location = query.value(2).toString();
    printer->uri = query.value(3).toString();
    // Numbers pass through qint64 on the way in and out, so a text that was not a number when
    // stored comes back as "0".
    printer->thinprintId = QString::number(query.value(4).toLongLong());
    printer->thinprintClass = query.value(5).toString();
    printer->thinprintDriver = query.value(6).toString();
    printer->rawPort = QString::number(query.value(7).toLongLong());
    printer->driver = query.value(8).toString();
    // An empty column yields a list with one empty string, not an empty list, because split()
    // keeps empty parts.
    printer->members = query.value(9).toString().split(lineFeed);
    printer->attribute = query.value(10).toString();
    printer->data = query.value(11).toString();
    printer->secdesc = query.value(12).toString();
    printer->source = query.value(13).toString();
}

void readDriver(const QSqlQuery &query, Driver *driver)
{
    driver->name = query.value(0).toString();
    driver->version = QString::number(query.value(1).toLongLong());
    driver->environment = Driver::environmentName(query.value(2).toInt());
    driver->data = query.value(3).toString();
    driver->init = query.value(4).toString();
    driver->files = query.value(5).toString().split(lineFeed);
}

} // namespace DatabaseInternal

// With a source, only rows of that source are matched, so a queue of the same name from another
// source keeps its own row. Without one the name alone decides: the lowest id with that name is
// replaced, and its source becomes empty.
bool storePrinters(const QList<Printer> &printers, const QString &source)
{
    if (!requireOpen())
        return false;
    // Remembered even for an empty list, since this comes before the early return.
    g_currentSource = source;
    if (printers.isEmpty())
        return true;
    if (!beginTransaction())
        return storePrinterFailed(printers.first());

    QSqlQuery lookup(connection());
    IdMap ids;
    const bool bySource = !g_currentSource.isEmpty();
    if (!prepareQuery(lookup, bySource
                                  ? QStringLiteral("SELECT id, name FROM printers WHERE "
                                                   "source = ? ORDER BY id")
                                  : QStringLiteral("SELECT id, name FROM printers ORDER BY id")))
        return storePrinterFailed(printers.first());
    // Only the statement with the source condition has a placeholder to bind.
    if (bySource)
        lookup.addBindValue(g_currentSource);
    if (!readIds(lookup, &ids, [&lookup] { return lookup.value(1).toString(); }))
        return storePrinterFailed(printers.first());

    QSqlQuery insert(connection());
    if (!prepareQuery(
            insert, QStringLiteral("INSERT OR REPLACE INTO printers (id, name, location, comment, "
                                   "uri, tpid, szClass, szDriver, port, driver, members, "
                                   "attribute, data, secdesc, source) VALUES (?, ?, ?, ?, ?, ?, "
                                   "?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        return storePrinterFailed(printers.first());
    for (const Printer &printer : printers) {
        // If "Office" was found at id 7, that row is replaced. An unknown name gives 0, which
        // rowId() turns into NULL, and a new row is added.
        const qint64 id = ids.value(printer.name, 0);
        insert.bindValue(0, rowId(id));
        insert.bindValue(1, text(printer.name));
        // Crosswise, as readPrinter() expects: position 2 is the location column and gets the
        // info, position 3 is the comment column and gets the location. Changing one side alone
        // would swap the two texts on loading.
        insert.bindValue(2, text(printer.info));
        insert.bindValue(3, text(printer.location));
        insert.bindValue(4, text(printer.uri));
        insert.bindValue(5, integerValue(printer.thinprintId));
        insert.bindValue(6, text(printer.thinprintClass));
        insert.bindValue(7, text(printer.thinprintDriver));
        insert.bindValue(8, integerValue(printer.rawPort));
        insert.bindValue(9, text(printer.driver));
        insert.bindValue(10, text(printer.members.join(lineFeed)));
        insert.bindValue(11, text(printer.attribute));
        insert.bindValue(12, text(printer.data));
        insert.bindValue(13, text(printer.secdesc));
        insert.bindValue(14, text(g_currentSource));
        if (!insertRow(insert, &ids, printer.name, id))
            return storePrinterFailed(printer);
    }
    // A failed commit concerns the whole batch; the last queue merely lends its name to the
    // message.
    if (!commitTransaction())
        return storePrinterFailed(printers.last());
    return true;
}

// Drivers are matched on name, version and environment together, so one driver stored for two
// environments takes two rows. An empty list counts as success and opens no transaction.
bool storeDrivers(const QList<Driver> &drivers)
{
    if (!requireOpen())
        return false;
    if (drivers.isEmpty())
        return true;
    if (!beginTransaction())
        return storeDriverFailed(drivers.first());

    // Rows whose version or environment is not a number never equal a record's numbers.
    QSqlQuery lookup(connection());
    IdMap ids;
    if (!prepareQuery(lookup, QStringLiteral("SELECT id, name, version, environment FROM drivers "
                                             "WHERE typeof(version) = 'integer' AND "
                                             "typeof(environment) = 'integer' ORDER BY id")))
        return storeDriverFailed(drivers.first());
    const auto key = [&lookup] {
        return driverIdentity(lookup.value(1).toString(), lookup.value(2).toLongLong(),
                              lookup.value(3).toInt());
    };
    if (!readIds(lookup, &ids, key))
        return storeDriverFailed(drivers.first());

    QSqlQuery insert(connection());
    if (!prepareQuery(insert, QStringLiteral("INSERT OR REPLACE INTO drivers (id, name, version, "
                                             "environment, data, init, files) VALUES (?, ?, ?, ?, "
                                             "?, ?, ?)")))
        return storeDriverFailed(drivers.first());
    for (const Driver &driver : drivers) {
        // The identity is built from the converted numbers, as the map's keys are. Comparing the
        // texts instead could miss a row whose number is merely written differently.
        const qint64 version = integerValue(driver.version);
        const int environment = Driver::environmentNumber(driver.environment);
        const QString identity = driverIdentity(driver.name, version, environment);
        const qint64 id = ids.value(identity, 0);
        insert.bindValue(0, rowId(id));
        insert.bindValue(1, text(driver.name));
        insert.bindValue(2, version);
        insert.bindValue(3, environment);
        insert.bindValue(4, text(driver.data));
        insert.bindValue(5, text(driver.init));
        insert.bindValue(6, text(driver.files.join(lineFeed)));
        if (!insertRow(insert, &ids, identity, id))
            return storeDriverFailed(driver);
    }
    if (!commitTransaction())
        return storeDriverFailed(drivers.last());
    return true;
}

// Returns null when the database is not open or either query fails; queues already loaded are then
// discarded with the KVN, so a caller never gets half a database.
std::unique_ptr<KVN> loadDatabase()
{
    if (!requireOpen())
        return nullptr;

    QSqlQuery query(connection());
    query.setForwardOnly(true);
    if (!execQuery(query, QStringLiteral("SELECT %1 FROM printers ORDER BY id")
                              .arg(QLatin1String(printerColumns)))) {
        debugLog(0, "<12>ERROR: '%s'\n", qUtf8Printable(query.lastQuery()));
        reportSqlError(QString());
        return nullptr;
    }
    debugLog(0, "<12>kvn - response size is %d\n", query.size());
    auto kvn = std::make_unique<KVN>();
    Printer printer;
    while (query.next()) {
        readPrinter(query, &printer);
        kvn->addPrinter(printer);
    }
    debugLog(0, "<12>kvn - loaded %d printers from database\n", kvn->printerCount());

    if (!execQuery(query, QStringLiteral("SELECT %1 FROM drivers ORDER BY id")
                              .arg(QLatin1String(driverColumns)))) {
        debugLog(0, "<12>ERROR: '%s'\n", qUtf8Printable(query.lastQuery()));
        reportSqlError(QString());
        return nullptr;
    }
    Driver driver;
    while (query.next()) {
        readDriver(query, &driver);
        kvn->addDriver(driver);
    }
    debugLog(0, "<12>kvn - loaded %d drivers from database\n", kvn->driverCount());
    return kvn;
}
