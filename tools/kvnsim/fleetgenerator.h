#pragma once

#include "fleetconfig.h"

// Makes up a plausible fleet for `kvnsim --fleet N`. The first twelve devices show one
// of each kind: current software, session login, Basic password, old protocol, and the
// faults (refused, never connecting, hanging, slow, status 500, broken XML, "error"
// element). Further devices repeat the healthy kinds. With healthy set, every device is
// a current-protocol device without password or fault (for benchmarks).
class FleetGenerator
{
public:
    static FleetConfig generate(int count, const QHostAddress &base, bool healthy);
    static DeviceState device(int index, const QHostAddress &address, bool healthy);

private:
    static void addContents(DeviceState *device, int index);
};
