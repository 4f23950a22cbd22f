#pragma once

#include "devicestate.h"
#include "updateserverconfig.h"

#include <QByteArray>
#include <QList>

// A fleet: its devices and the maker's update server, as a fleet file describes them.
struct FleetConfig
{
    QList<DeviceState> devices;
    UpdateServerConfig update;

    // Reads a fleet file: {"devices": [...], "updateServer": {...}} or a bare device
    // array. Devices without an address take the next one from base on.
    static bool fromJson(const QByteArray &json, const QHostAddress &base, FleetConfig *fleet,
                         QString *error);
    // Fills what the file left out: host names, hardware addresses and serial numbers
    // from the addresses, the update server's address (.1 of the first device's block)
    // and the device versions it offers.
    void completeDefaults();
    bool validate(QString *error) const;
};
