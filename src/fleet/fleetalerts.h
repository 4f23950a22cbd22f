#pragma once

#include "fleet/fleetrefresh.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

// Tells when a device of the fleet needs attention, from what the refresh learns of it:
// - a device that answered and then fails two refreshes in a row (one lost answer is no
//   alarm), once per outage;
// - such a device once it answers again;
// - a device whose software version changed when this program had not installed anything on
//   it lately (noteAction()).
// A device that never answered since the start gives no alert. Each kind can be switched off.
class FleetAlerts : public QObject
{
    Q_OBJECT
public:
    enum Kind { DeviceDown, DeviceBack, VersionChanged };
    Q_ENUM(Kind)

    // Failed refreshes in a row that make a device that answered before an outage.
    static constexpr int failuresForAlert = 2;
    // How long after this program started an installation on a device a new version is
    // expected there rather than alarming.
    static constexpr int actionWindowSeconds = 3600;

    explicit FleetAlerts(FleetRefresh *refresh, QObject *parent = nullptr);

    void setEnabled(Kind kind, bool on);
    bool isEnabled(Kind kind) const;
    // This program starts installing or updating the device's software: the version it
    // reports next is expected to change.
    void noteAction(const QString &host);
    // The device left the fleet; a device of that host added later starts afresh.
    void forget(const QString &host);

    static QString text(Kind kind, const QString &host, const QString &from = QString(),
                        const QString &to = QString());

signals:
    void alert(FleetAlerts::Kind kind, const QString &host, const QString &text);

private:
    struct Watch
    {
        bool answered = false; // at least once since the start
        int failures = 0;      // refreshes failed in a row
        bool down = false;     // an outage was reported
        QString version;       // the last software version it reported
        QDateTime actionStarted;
    };

    void refreshed(FleetDevice *device, const FleetRefresh::Answer &answer);
    void raise(Kind kind, const QString &host, const QString &text);

    QHash<QString, Watch> m_watches;
    bool m_enabled[3] = {true, true, true};
};
