#pragma once

#include "device/proxysettings.h"

#include <QString>
#include <QStringList>

class QSettings;

// The program-wide preferences kept with the device list (group "KVNTree" of the settings
// store): the automatic refresh, the backup store and its automatic download, the proxy
// for device requests, the manager's update check and the alerts.
struct FleetPreferences
{
    static constexpr int minimumRefreshInterval = 30;

    bool autoRefresh = true;
    int refreshInterval = 60; // seconds
    QString backupDirectory;
    bool autoDownload = false;
    ProxySettings proxy;
    bool updateCheck = true;
    // Which alerts the refresh gives (FleetAlerts): a device gone, back, its software changed.
    bool alertDown = true;
    bool alertBack = true;
    bool alertVersion = true;

    // From `settings`, at the group "KVNTree": missing keys give the defaults above, an
    // empty backup directory the "backups" folder below the application data (created),
    // an interval below the minimum the minimum.
    void load(QSettings &settings);
    // Into `settings`, at the group "KVNTree"; the backup directory with the platform's
    // separators.
    void save(QSettings &settings) const;
};
