/*
 * Keeps one Watch per host and compares each refresh answer with it, raising an alert when the
 * device goes down, comes back or reports another version. Failures and versions are tracked
 * whether or not an alert kind is enabled; the switch is looked at only when an alert is raised.
 */
#include "fleet/fleetalerts.h"

#include "fleet/fleetdevice.h"

FleetAlerts::FleetAlerts(FleetRefresh *refresh, QObject *parent) : QObject(parent)
{
    connect(refresh, &FleetRefresh::deviceRefreshed, this, &FleetAlerts::refreshed);
}

void FleetAlerts::setEnabled(Kind kind, bool on)
{
    m_enabled[kind] = on;
}

bool FleetAlerts::isEnabled(Kind kind) const
{
    return m_enabled[kind];
}

void FleetAlerts::noteAction(const QString &host)
{
    // Creates the watch when the host is new; answered stays false, so this alone leads to no
    // DeviceDown.
    m_watches[host].actionStarted = QDateTime::currentDateTimeUtc();
}

void FleetAlerts::forget(const QString &host)
{
    m_watches.remove(host);
}

QString FleetAlerts::text(Kind kind, const QString &host, const QString &from, const QString &to)
{
    switch (kind) {
    case DeviceDown:
        return tr("KVN %1 does not answer any more.").arg(host);
    case DeviceBack:
        return tr("KVN %1 answers again.").arg(host);
    case VersionChanged:
        return tr("The software of KVN %1 changed from %2 to %3.").arg(host, from, to);
    }
    return QString();
}

void FleetAlerts::refreshed(FleetDevice *device, const FleetRefresh::Answer &answer)
{
    Watch &watch = m_watches[device->host];
    if (answer.state != DeviceState::Ok) {
        if (!watch.answered)
            return;
        // Equality gives one alert per outage: of the failures 1, 2 and 3 only the second raises
        // it.
        if (++watch.failures == failuresForAlert) {
            watch.down = true;
            raise(DeviceDown, device->host, text(DeviceDown, device->host));
        }
        return;
    }

    watch.answered = true;
    watch.failures = 0;
    if (watch.down) {
        watch.down = false;
        raise(DeviceBack, device->host, text(DeviceBack, device->host));
    }
    const QString version = answer.parameters.value(QStringLiteral("swversion"));
    // The first version learned has nothing to differ from and is only stored.
    if (!watch.version.isEmpty() && !version.isEmpty() && version != watch.version) {
        const bool expected =
            watch.actionStarted.isValid() &&
            watch.actionStarted.secsTo(QDateTime::currentDateTimeUtc()) <= actionWindowSeconds;
        if (!expected)
            raise(VersionChanged, device->host,
                  text(VersionChanged, device->host, watch.version, version));
        // One action excuses one change: a second change within the hour raises an alert.
        watch.actionStarted = QDateTime();
    }
    // An answer without a version keeps the last one known for the next comparison.
    if (!version.isEmpty())
        watch.version = version;
}

void FleetAlerts::raise(Kind kind, const QString &host, const QString &text)
{
    if (m_enabled[kind])
        emit alert(kind, host, text);
}
