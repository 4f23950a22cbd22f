#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One printer queue as a device reports it and as the local database keeps it.
// A queue is identified by its name and the device it was copied from (source).
class Printer
{
public:
    QString source;
    QString name;
    QString info;
    QString location;
    QString uri;
    QString driver;
    QString rawPort;
    QString thinprintId;
    QString thinprintClass;
    QString thinprintDriver;
    QString attribute; // kept by the database only; never sent to a device
    QStringList members; // kept by the database only; never sent to a device
    QString data;
    QString secdesc;

    // Assigns the field named by a device parameter ("printer-info", "device-uri", ...);
    // unknown names are ignored, names are case-sensitive.
    void setParam(const QString &name, const QString &value);
    void clear();

    // The <printer> fragment a device accepts in an install image.
    QByteArray toXml() const;
};
