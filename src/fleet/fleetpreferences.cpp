/*
 * Moves the preferences between the struct and the settings store, under the same keys in both
 * directions. The caller has already entered the settings group. load() also repairs what it read:
 * it fills in an empty backup directory, creates the folder and raises a too short interval.
 */
#include "fleet/fleetpreferences.h"

#include "base/appsettings.h"

#include <QDir>
#include <QSettings>

namespace {

// These strings are the stored format: with a changed key, load() no longer finds the saved value
// and falls back to the default.
const QString autoRefreshKey = QStringLiteral("autorefresh");
const QString intervalKey = QStringLiteral("refreshival");
const QString backupDirectoryKey = QStringLiteral("destdir");
const QString autoDownloadKey = QStringLiteral("autoload");
const QString updateCheckKey = QStringLiteral("update_check");
const QString alertDownKey = QStringLiteral("alertDown");
const QString alertBackKey = QStringLiteral("alertBack");
const QString alertVersionKey = QStringLiteral("alertVersion");

} // namespace

void FleetPreferences::load(QSettings &settings)
{
    autoRefresh = settings.value(autoRefreshKey, true).toBool();
    // A missing key gives 60; text that is no number gives 0, which the minimum below raises to
    // 30.
    refreshInterval = settings.value(intervalKey, 60).toInt();
    backupDirectory = settings.value(backupDirectoryKey).toString();
    autoDownload = settings.value(autoDownloadKey, false).toBool();
    if (backupDirectory.isEmpty())
        backupDirectory = AppSettings::dataDirectory(QStringLiteral("backups"));

    proxy = ProxySettings::read(settings);

    updateCheck = settings.value(updateCheckKey, true).toBool();
    alertDown = settings.value(alertDownKey, true).toBool();
    alertBack = settings.value(alertBackKey, true).toBool();
    alertVersion = settings.value(alertVersionKey, true).toBool();
    // Must follow the fallback above, so that the default folder is created as well.
    QDir().mkpath(backupDirectory);
    if (refreshInterval < minimumRefreshInterval)
        refreshInterval = minimumRefreshInterval;
}

void FleetPreferences::save(QSettings &settings) const
{
    settings.setValue(autoRefreshKey, autoRefresh);
    settings.setValue(intervalKey, refreshInterval);
    // Only the stored text is converted; the member keeps its separators until the next load().
    settings.setValue(backupDirectoryKey, QDir::toNativeSeparators(backupDirectory));
    settings.setValue(autoDownloadKey, autoDownload);
    proxy.write(settings);
    settings.setValue(updateCheckKey, updateCheck);
    settings.setValue(alertDownKey, alertDown);
    settings.setValue(alertBackKey, alertBack);
    settings.setValue(alertVersionKey, alertVersion);
}
