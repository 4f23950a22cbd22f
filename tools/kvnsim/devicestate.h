#pragma once

#include "driverfile.h"
#include "driverrecord.h"
#include "faults.h"
#include "queuerecord.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Everything a simulated device is and keeps: identity, versions, password, settings,
// queues, drivers, driver files, backup images and faults. It is the fleet file's
// device entry, and it changes while kvnsim runs (uploads, backups, the control
// interface).
struct DeviceState
{
    enum class Protocol { Current, Old };

    QHostAddress address;
    QString hostname;
    int type = 243; // SNMP type number: 243 major 16, 239 and 241 major 15, others 11
    QByteArray mac; // six bytes
    QString swversion = QStringLiteral("16.4.2");
    QString fwversion = QStringLiteral("16.0.3");
    QString hwversion = QStringLiteral("3.1");
    QString serial;
    QString password;
    Protocol protocol = Protocol::Current;
    QMap<QString, QString> params; // reported as they are, over the computed values
    QList<QueueRecord> printers;
    QList<DriverRecord> drivers;
    QMap<QString, DriverFile> files;
    QStringList backups; // list entries: backup-YYYY-MM-DD-HH-MM-N
    int backupSeconds = 3;
    qint64 backupSize = 64 * 1024;
    int rebootSeconds = 5;
    int writeMs = 0; // how long writing an uploaded image takes before the device answers
    QStringList protect = defaultProtectedPaths(); // path prefixes that need the password
    bool missingFileNotFound = false; // unknown driver files: 404 instead of an empty body
    Faults faults;

    // What a device with a password protects with HTTP authentication.
    static const QStringList &defaultProtectedPaths();
    // What the protectDataPaths switch protects as well.
    static const QStringList &dataPaths();
    // Reads a fleet file entry; absent fields keep their present values, so the
    // same function applies a partial change from the control interface.
    static bool applyJson(const QJsonObject &json, DeviceState *device, QString *error);
    QJsonObject toJson() const;

    QString macText() const; // 02:4B:56:00:00:01
    static bool parseMac(const QString &text, QByteArray *mac);
    // Major 15 or 16 with minor 2 or more log in with a session before action requests.
    bool requiresSessionLogin() const;
    int versionPart(int index) const; // of swversion
};
