/*
 * Turns queue and driver records into text keys and back, with the first character telling the two
 * apart: ":" for a queue, "/" for a driver. The two key builders and the reader must agree on the
 * order of the fields. The list reader calls the single reader once per key and sorts the results
 * by kind.
 */
#include "queues/selectionkey.h"

#include "device/driver.h"
#include "device/printer.h"

#include <QStringList>

QString printerKey(const Printer &printer)
{
    return QLatin1Char(':') + printer.name + QLatin1Char(':') + printer.source;
}

QString driverKey(const Driver &driver)
{
    return QLatin1Char('/') + driver.version + QLatin1Char('/') + driver.environment +
           QLatin1Char('/') + driver.name;
}

SelectionKind readSelectionKey(const QString &key, Printer *printer, Driver *driver)
{
    if (key.startsWith(QLatin1Char('/'))) {
        const QStringList parts = key.split(QLatin1Char('/'));
        // Splitting at the leading "/" yields an empty first part, so "/name" has two parts and
        // "/version/environment/name" has four. Three parts could not say which field is absent
        // and are refused.
        if (parts.size() != 2 && parts.size() < 4)
            return SelectionKind::None;
        Driver picked;
        if (parts.size() == 2) {
            picked.setParam(QStringLiteral("name"), parts.at(1));
        } else {
            picked.setParam(QStringLiteral("version"), parts.at(1));
            picked.setParam(QStringLiteral("environment"), parts.at(2));
            // A name may hold "/" itself: "/3/x64/A/B" gives version "3", environment "x64" and
            // name "A/B".
            picked.setParam(QStringLiteral("name"), parts.mid(3).join(QLatin1Char('/')));
        }
        if (driver)
            *driver = picked;
        return SelectionKind::Driver;
    }
    if (key.startsWith(QLatin1Char(':'))) {
        const QStringList parts = key.split(QLatin1Char(':'));
        if (parts.size() < 2)
            return SelectionKind::None;
        Printer picked;
        picked.setParam(QStringLiteral("name"), parts.at(1));
        // A device name may hold ":" itself (an address with a port): the source is all
        // that follows the second ":".
        if (parts.size() >= 3)
            picked.setParam(QStringLiteral("source"), key.section(QLatin1Char(':'), 2));
        if (printer)
            *printer = picked;
        return SelectionKind::Printer;
    }
    return SelectionKind::None;
}

void readSelectionKeys(const QStringList &keys, QList<Printer> *printers, QList<Driver> *drivers)
{
    for (const QString &key : keys) {
        Printer printer;
        Driver driver;
        const SelectionKind kind = readSelectionKey(key, &printer, &driver);
        if (kind == SelectionKind::Printer)
            printers->append(printer);
        else if (kind == SelectionKind::Driver)
            drivers->append(driver);
    }
}
