#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One printer driver as a device reports it and as the local database keeps it.
// A driver is identified by name, environment and version.
class Driver
{
public:
    QStringList files; // names of the driver's files on the device; may repeat, may be empty
    QString name;
    QString version = QStringLiteral("3");
    QString environment = QStringLiteral("Windows NT x86");
    QString data;
    QString init;

    // Assigns the field named by a device parameter; "file" appends to `files`.
    // Unknown names are ignored, names are case-sensitive.
    void setParam(const QString &name, const QString &value);
    // Empties every field, version and environment included.
    void clear();

    // The <driver> fragment a device accepts in an install image.
    QByteArray toXml() const;

    // The database's number for an environment name (1 for names it does not know).
    static int environmentNumber(const QString &environment);
    // The environment name of a number ("Windows NT x86" outside 0..6).
    static QString environmentName(int number);
};
