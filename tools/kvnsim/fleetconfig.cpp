/*
 * Turns a fleet file into a checked list of devices plus one update server. Parsing fills a local
 * result while handing out consecutive addresses. Defaults are then derived from those addresses,
 * and validation runs last because it has to see the derived values too. The caller's fleet is
 * assigned only after every step has succeeded, so after a failure it still holds what it held
 * before, and error says why.
 */
#include "fleetconfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>

bool FleetConfig::fromJson(const QByteArray &json, const QHostAddress &base, FleetConfig *fleet,
                           QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull()) {
        *error = QStringLiteral("fleet file: %1 at offset %2")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    FleetConfig result;
    QJsonArray devices;
    if (document.isArray()) {
        devices = document.array();
    } else {
        // A document that is not an array is read as an object. Its keys are checked first, so a
        // misspelt "devices" is an error rather than an empty fleet.
        const QJsonObject root = document.object();
        for (auto it = root.begin(); it != root.end(); ++it) {
            if (it.key() != "devices" && it.key() != "updateServer") {
                *error = QStringLiteral("fleet file: unknown key \"%1\"").arg(it.key());
                return false;
            }
        }
        devices = root.value("devices").toArray();
        if (!UpdateServerConfig::applyJson(root.value("updateServer").toObject(), &result.update,
                                           error))
            return false;
    }
    quint32 next = base.toIPv4Address();
    for (int i = 0; i < devices.size(); ++i) {
        DeviceState device;
        // Set before applyJson, so that an address in the device's own JSON replaces the running
        // one.
        device.address = QHostAddress(next);
        if (!DeviceState::applyJson(devices[i].toObject(), &device, error)) {
            *error = QStringLiteral("fleet file, device %1: %2").arg(i + 1).arg(*error);
            return false;
        }
        next = device.address.toIPv4Address() + 1;
        result.devices.append(device);
    }
    result.completeDefaults();
    if (!result.validate(error))
        return false;
    *fleet = result;
    return true;
}

void FleetConfig::completeDefaults()
{
    for (DeviceState &device : devices) {
        const quint32 address = device.address.toIPv4Address();
        if (device.hostname.isEmpty())
            device.hostname =
                QStringLiteral("kvn-%1-%2").arg((address >> 8) & 0xFF).arg(address & 0xFF);
        if (device.mac.size() != 6) {
            device.mac = QByteArray::fromHex("024B56");
            device.mac.append(char((address >> 16) & 0xFF));
            device.mac.append(char((address >> 8) & 0xFF));
            device.mac.append(char(address & 0xFF));
        }
        if (device.serial.isEmpty())
            device.serial = QStringLiteral("KVN7-%1").arg(address & 0xFFFFFF, 8, 10, QChar('0'));
    }
    if (update.address.isNull() && !devices.isEmpty())
        update.address = QHostAddress((devices.first().address.toIPv4Address() & 0xFFFFFF00) | 1);
    if (update.deviceVersions.isEmpty()) {
        // One newer patch per major.minor line in the fleet and one newer minor per major.
        QMap<QString, int> patches;
        QMap<int, int> minors;
        for (const DeviceState &device : devices) {
            if (device.protocol != DeviceState::Protocol::Current)
                continue;
            // Devices at 16.1.5, 16.1.3 and 16.0.7 leave patches {16.1: 5, 16.0: 7} and minors
            // {16: 1}, so 16.1.6, 16.0.8 and 16.2.0 are offered. Old-protocol devices do not
            // count.
            const QString line = device.swversion.section('.', 0, 1);
            patches[line] = qMax(patches.value(line, -1), device.versionPart(2));
            minors[device.versionPart(0)] =
                qMax(minors.value(device.versionPart(0), -1), device.versionPart(1));
        }
        QSet<QString> versions;
        for (auto it = patches.begin(); it != patches.end(); ++it)
            versions.insert(QStringLiteral("%1.%2").arg(it.key()).arg(it.value() + 1));
        for (auto it = minors.begin(); it != minors.end(); ++it)
            versions.insert(QStringLiteral("%1.%2.0").arg(it.key()).arg(it.value() + 1));
        update.deviceVersions = QStringList(versions.begin(), versions.end());
        // A QSet has no fixed order; sorting (as text) makes the list the same on every run.
        update.deviceVersions.sort();
    }
}

bool FleetConfig::validate(QString *error) const
{
    QSet<quint32> addresses;
    for (const DeviceState &device : devices) {
        if (addresses.contains(device.address.toIPv4Address())) {
            *error = QStringLiteral("two devices at %1").arg(device.address.toString());
            return false;
        }
        addresses.insert(device.address.toIPv4Address());
        // An address that is not IPv4 converts to 0 and is refused here as well.
        if ((device.address.toIPv4Address() >> 24) != 127) {
            *error = QStringLiteral("%1 is not a loopback address").arg(device.address.toString());
            return false;
        }
    }
    // Sharing an address with a device is refused only on port 80; on another port the update
    // server may sit beside it.
    if (update.enabled && addresses.contains(update.address.toIPv4Address()) && update.port == 80) {
        *error = QStringLiteral("the update server and a device share %1:80")
                     .arg(update.address.toString());
        return false;
    }
    return true;
}
