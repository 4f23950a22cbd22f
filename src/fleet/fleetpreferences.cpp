#include "fleet/fleetpreferences.h"

#include "app/appsettings.h"

#include <QDir>
#include <QSettings>

namespace {

const QString autoRefreshKey = QStringLiteral("autorefresh");
const QString intervalKey = QStringLiteral("refreshival");
const QString backupDirectoryKey = QStringLiteral("destdir");
const QString autoDownloadKey = QStringLiteral("autoload");
const QString useProxyKey = QStringLiteral("use_proxy");
const QString useExceptionsKey = QStringLiteral("use_noproxy");
const QString proxyAddressKey = QStringLiteral("proxy_addr");
const QString proxyPortKey = QStringLiteral("proxy_port");
const QString exceptionsKey = QStringLiteral("no_proxy");
const QString updateCheckKey = QStringLiteral("update_check");

} // namespace

void FleetPreferences::load(QSettings &settings)
{
    autoRefresh = settings.value(autoRefreshKey, true).toBool();
    refreshInterval = settings.value(intervalKey, 60).toInt();
    backupDirectory = settings.value(backupDirectoryKey).toString();
    autoDownload = settings.value(autoDownloadKey, false).toBool();
    if (backupDirectory.isEmpty())
        backupDirectory = AppSettings::dataDirectory(QStringLiteral("backups"));

    useProxy = settings.value(useProxyKey, false).toBool();
    useProxyExceptions = settings.value(useExceptionsKey, false).toBool();
    proxyAddress = settings.value(proxyAddressKey).toString();
    proxyPort = settings.value(proxyPortKey, 0).toInt();
    proxyExceptions = settings.value(exceptionsKey).toStringList();

    updateCheck = settings.value(updateCheckKey, true).toBool();
    QDir().mkpath(backupDirectory);
    if (refreshInterval < minimumRefreshInterval)
        refreshInterval = minimumRefreshInterval;
}

void FleetPreferences::save(QSettings &settings) const
{
    settings.setValue(autoRefreshKey, autoRefresh);
    settings.setValue(intervalKey, refreshInterval);
    settings.setValue(backupDirectoryKey, QDir::toNativeSeparators(backupDirectory));
    settings.setValue(autoDownloadKey, autoDownload);
    settings.setValue(useProxyKey, useProxy);
    settings.setValue(useExceptionsKey, useProxyExceptions);
    settings.setValue(proxyAddressKey, proxyAddress);
    settings.setValue(proxyPortKey, proxyPort);
    settings.setValue(exceptionsKey, proxyExceptions);
    settings.setValue(updateCheckKey, updateCheck);
}
