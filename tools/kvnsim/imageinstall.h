#pragma once

#include <QString>

struct DeviceState;
struct ImageHeader;

// What installing a checked image does to a device: software and firmware images set
// the versions, the other kinds leave a trace in the device's parameters. The device's
// installation faults (installFailures, keepsVersion) apply to both protocols.
class ImageInstall
{
public:
    // Current-protocol devices take images of their own major version only (software
    // or firmware major), as the manager's compatibility rule expects; false with a
    // device error text otherwise.
    static bool apply(DeviceState *device, const ImageHeader &image, QString *result);
    // Old-protocol devices take software images of any version and modules; software of
    // major 15 or 16 makes them current-protocol devices.
    static bool applyOld(DeviceState *device, const ImageHeader &image, QString *result);
    // The SNMP type number that goes with a software major version.
    static int typeForMajor(int major);

private:
    using Installer = bool (*)(DeviceState *, const ImageHeader &, QString *);
    static bool applyCurrent(DeviceState *device, const ImageHeader &image, QString *result);
    static bool applyOldProtocol(DeviceState *device, const ImageHeader &image, QString *result);
    static bool applyWithFaults(DeviceState *device, const ImageHeader &image, QString *result,
                                Installer install);
};
