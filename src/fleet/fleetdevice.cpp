/*
 * Collects the versions offered for a device and tells whether one is newer than the version it
 * runs. takeOfferedVersions() fills updateVersions, which updateKnown() then searches.
 */
#include "fleet/fleetdevice.h"

#include "device/deviceversion.h"

#include <QRegularExpression>

FleetDevice::FleetDevice(const QString &host, bool ssl, const QString &password,
                         const QByteArray &cipher)
    : host(host), password(password), cipher(cipher), ssl(ssl)
{
}

bool FleetDevice::updateKnown(const QString &version) const
{
    for (const QString &offered : updateVersions) {
        if (isNewerDeviceVersion(version, offered, true))
            return true;
    }
    return false;
}

bool FleetDevice::takeOfferedVersions(const QString &version, const QStringList &versions)
{
    // Anchored, so only three numbers match, with nothing before or after; the first capture is
    // the major number.
    static const QRegularExpression triple(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\d+)\\.\\d+\\.\\d+")));
    const QRegularExpressionMatch current = triple.match(version);
    if (!current.hasMatch())
        return false;
    bool newer = false;
    for (const QString &candidate : versions) {
        const QRegularExpressionMatch offered = triple.match(candidate);
        // At version 3.1.0, 3.2.0 is taken and 4.0.0 skipped. Versions already known are skipped
        // too, so repeating the same list returns false.
        if (!offered.hasMatch() || offered.captured(1) != current.captured(1) ||
            updateVersions.contains(candidate))
            continue;
        updateVersions << candidate;
        newer = newer || isNewerDeviceVersion(version, candidate, true);
    }
    return newer;
}
