#include "update/updatesite.h"

#include "app/appsettings.h"
#include "app/debuglog.h"

#include <QUrl>

const char *const UpdateSite::hostKey = "UpdateServer/host";
const char *const UpdateSite::keysKey = "UpdateServer/keys";
const char *const UpdateSite::environmentVariable = "KVN_UPDATE_SERVER";
const char *const UpdateSite::keyEnvironmentVariable = "KVN_UPDATE_KEY";
const char *const UpdateSite::defaultHost = "www.korvath.com";

namespace {

constexpr quint16 httpPort = 80;

// "host" or "host:port" from the environment, else the setting's host.
QUrl configuredServer()
{
    QString text = qEnvironmentVariable(UpdateSite::environmentVariable).trimmed();
    if (text.isEmpty())
        text =
            ScopedSettings()
                .value(QLatin1String(UpdateSite::hostKey), QLatin1String(UpdateSite::defaultHost))
                .toString()
                .trimmed();
    const QUrl url(QStringLiteral("http://") + text, QUrl::StrictMode);
    // Only a bare host (and port) is a server; anything else falls back to the maker's.
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() ||
        !url.userInfo().isEmpty())
        return QUrl(QStringLiteral("http://") + QLatin1String(UpdateSite::defaultHost));
    return url;
}

} // namespace

QString UpdateSite::host()
{
    return configuredServer().host();
}

quint16 UpdateSite::port()
{
    return quint16(configuredServer().port(httpPort));
}

QNetworkProxy UpdateSite::proxy()
{
    ScopedSettings settings;
    settings.beginGroup(QStringLiteral("KVNTree"));
    const bool useProxy = settings.value(QStringLiteral("use_proxy"), false).toBool();
    const QString address = settings.value(QStringLiteral("proxy_addr")).toString();
    const int port = settings.value(QStringLiteral("proxy_port"), 0).toInt();
    const bool useExceptions = settings.value(QStringLiteral("use_noproxy"), false).toBool();
    const QStringList exceptions = settings.value(QStringLiteral("no_proxy")).toStringList();
    settings.endGroup();
    if (!useProxy || address.isEmpty() || (useExceptions && exceptions.contains(host())))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    debugLog(1, "<15>update server proxy %s:%d\n", qPrintable(address), port);
    return QNetworkProxy(QNetworkProxy::HttpProxy, address, quint16(port));
}

QStringList UpdateSite::extraKeyFiles()
{
    QStringList files = ScopedSettings().value(QLatin1String(keysKey)).toStringList();
    const QString fromEnvironment = qEnvironmentVariable(keyEnvironmentVariable);
    if (!fromEnvironment.isEmpty())
        files << fromEnvironment;
    return files;
}
