#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Printer;
class Driver;

// Dialogs that pick queues and drivers pass the picks on as text keys:
// ":name:source" for a queue and "/version/environment/name" for a driver.
QString printerKey(const Printer &printer);
QString driverKey(const Driver &driver);

enum class SelectionKind { None, Printer, Driver };

// Reads a key into a new record. A driver key of two parts ("/name") names a driver
// with the default version and environment; four or more parts give version,
// environment and the name (the rest, joined with "/"). A queue key needs at least
// two parts; all after the second ":", when present, is the source. Other keys name nothing (None),
// and the records are left untouched.
SelectionKind readSelectionKey(const QString &key, Printer *printer, Driver *driver);

// Reads every key into `printers` and `drivers`, in key order; keys that name nothing are
// skipped.
void readSelectionKeys(const QStringList &keys, QList<Printer> *printers, QList<Driver> *drivers);
