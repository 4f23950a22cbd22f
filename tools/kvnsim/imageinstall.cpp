/*
 * Applies an image's header fields to a device's state: its versions, type number, protocol and
 * parameters. Both public entry points hand their protocol's installer to a common wrapper, which
 * decides whether it runs on the device, on a copy of it, or not at all. The result text is set on
 * success and on failure alike, so a caller can pass it on in either case.
 */
#include "imageinstall.h"

#include "devicestate.h"
#include "imageheader.h"

namespace {

// The parameter in which a module, restored backup or third-party image leaves its trace.
QString traceKey(const QByteArray &kind)
{
    if (kind == "mod")
        return QStringLiteral("module");
    if (kind == "bak")
        return QStringLiteral("restored");
    if (kind == "3rd")
        return QStringLiteral("3rdparty");
    // The empty key tells applyCurrent that this kind leaves no trace of this sort.
    return QString();
}

// "16.2.5" gives 16; an empty or non-numeric version gives 0.
int majorOf(const QString &version)
{
    return version.section('.', 0, 0).toInt();
}

} // namespace

// Majors other than 15 and 16 all share the type 153.
int ImageInstall::typeForMajor(int major)
{
    if (major == 16)
        return 243;
    if (major == 15)
        return 241;
    return 153;
}

// The version test precedes every write, so a refused image leaves the device as it was.
bool ImageInstall::applyCurrent(DeviceState *device, const ImageHeader &image, QString *result)
{
    const QString version = image.versionText();
    const bool versioned = image.kind != "3rd" && image.kind != "bsp";
    // One matching major is enough: a device with software 16.2.1 and firmware 15.0.4 takes majors
    // 15 and 16 and refuses 14. Kinds "3rd" and "bsp" skip the test.
    if (versioned && int(image.major) != majorOf(device->swversion) &&
        int(image.major) != majorOf(device->fwversion)) {
        *result = QStringLiteral("Image version %1 does not fit this device").arg(version);
        return false;
    }
    if (image.kind == "sw") {
        // Discovery derives the major version from the type number; keep them agreeing.
        if (int(image.major) != majorOf(device->swversion))
            device->type = typeForMajor(int(image.major));
        // Must follow the comparison above, which needs the major of the old version.
        device->swversion = version;
    } else if (image.kind == "fw") {
        device->fwversion = version;
    } else if (image.kind == "pat") {
        // The patch level is recorded in any case, but the software version moves only if major
        // and minor agree: patch 16.2.7 turns 16.2.3 into 16.2.7 and leaves 16.3.0 alone.
        device->params.insert("patchlevel", version);
        if (version.section('.', 0, 1) == device->swversion.section('.', 0, 1))
            device->swversion = version;
    } else if (const QString key = traceKey(image.kind); !key.isEmpty()) {
        // Uses the raw minor, not the masked one of versionText: major 16 and minor 4 leave
        // "16-4.X".
        device->params.insert(key, QStringLiteral("%1-%2.X").arg(image.major).arg(image.minor));
    } else if (image.kind == "bsp") {
        device->params.insert("bootloader",
                              QStringLiteral("%1.%2").arg(image.major).arg(image.minor));
    }
    *result = QStringLiteral("Installed %1 image %2").arg(QString::fromLatin1(image.kind), version);
    return true;
}

bool ImageInstall::applyOldProtocol(DeviceState *device, const ImageHeader &image,
                                    QString *result)
{
    // Unlike applyCurrent, this compares no major versions, and it answers with the bare version
    // instead of a sentence.
    if (image.kind == "mod") {
        device->params.insert(traceKey(image.kind),
                              QStringLiteral("%1-%2.X").arg(image.major).arg(image.minor));
        *result = image.versionText();
        return true;
    }
    if (image.kind != "sw") {
        *result = QStringLiteral("This image type is not supported.");
        return false;
    }
    device->swversion = image.versionText();
    // Protocol and type change together: software 15.1.0 makes the device current-protocol with
    // type 241, while software of another major leaves both as they are.
    if (image.major == 15 || image.major == 16) {
        device->protocol = DeviceState::Protocol::Current;
        device->type = typeForMajor(int(image.major));
    }
    *result = device->swversion;
    return true;
}

bool ImageInstall::apply(DeviceState *device, const ImageHeader &image, QString *result)
{
    return applyWithFaults(device, image, result, &ImageInstall::applyCurrent);
}

bool ImageInstall::applyOld(DeviceState *device, const ImageHeader &image, QString *result)
{
    return applyWithFaults(device, image, result, &ImageInstall::applyOldProtocol);
}

// The device's installation faults: a failure used up per image, or an installation that
// answers as it would and changes nothing.
bool ImageInstall::applyWithFaults(DeviceState *device, const ImageHeader &image, QString *result,
                                   Installer install)
{
    // Counts down once per attempt, whatever the image: with 2 failures set, two calls fail and
    // the third reaches the installer.
    if (device->faults.installFailures > 0) {
        --device->faults.installFailures;
        *result = QStringLiteral("Installation failed: the flash memory could not be written");
        return false;
    }
    if (device->faults.keepsVersion) {
        // The installer runs on a copy, so its answer and text come out as usual, refusals
        // included, while the real device keeps its state.
        DeviceState untouched = *device;
        return install(&untouched, image, result);
    }
    return install(device, image, result);
}
