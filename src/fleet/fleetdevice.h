#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One managed device as the fleet core knows it: how it is reached and what its latest
// refresh said. The password lives here for the session only; it is never stored. The
// device tree's rows are fleet devices.
class FleetDevice
{
public:
    FleetDevice(const QString &host, bool ssl, const QString &password, const QByteArray &cipher);

    // Whether one of the offered versions is newer than `version` (the one the device
    // runs, as last shown), in the wider mode of the device version rule.
    bool updateKnown(const QString &version) const;
    // Takes those of the maker's `versions` that share the major number of `version` and
    // are not known yet; true when one of them is newer than `version`.
    bool takeOfferedVersions(const QString &version, const QStringList &versions);

    bool loaded = false; // asked in the current refresh cycle; cleared to ask it again
    bool ok = false;     // the last request succeeded
    bool notCompatible = false;
    QString host; // as the user or the settings gave it: a name or an address
    QString password;
    QByteArray cipher; // left by older versions; kept, never used
    bool ssl = false;
    QStringList updateVersions; // the maker's versions for this device
};
