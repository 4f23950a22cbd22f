/*
 * Works out the update server, its port and proxy, and the extra key files from the environment
 * and the settings. host(), port() and configurationError() each read the configuration anew
 * through configuredServer(), and nothing is kept between calls. Callers must ask
 * configurationError() first: for an unusable value host() is empty, yet port() still answers 80.
 */
#include "update/updatesite.h"

#include "base/appsettings.h"
#include "base/debuglog.h"
#include "device/hostresolver.h"
#include "device/proxysettings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

const char *const UpdateSite::hostKey = "UpdateServer/host";
const char *const UpdateSite::keysKey = "UpdateServer/keys";
const char *const UpdateSite::environmentVariable = "KVN_UPDATE_SERVER";
const char *const UpdateSite::keyEnvironmentVariable = "KVN_UPDATE_KEY";
const char *const UpdateSite::defaultHost = "www.korvath.com";

namespace {

constexpr quint16 httpPort = 80;

struct ConfiguredServer
{
    QString source; // where the value comes from; empty for the built-in default
    QString text;
    QUrl url; // invalid when the text is not a bare host (and port)
};

// A host name or IPv4 address, or an IPv6 address in brackets, and an optional port.
QUrl bareServer(const QString &text)
{
    // "server:8080" gives "server" and "8080". A "/" or "@" fits nowhere, which is how full URLs
    // and user names are refused.
    static const QRegularExpression shape(
        QStringLiteral("^([A-Za-z0-9_][A-Za-z0-9._-]*|\\[[0-9A-Fa-f:.]+\\])(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return QUrl();
    const QString port = match.captured(2);
    // Five digits reach up to 99999, so the range is tested here; port 0 is refused as well.
    if (!port.isEmpty() && (port.toInt() < 1 || port.toInt() > 65535))
        return QUrl();
    // The scheme is added only so that QUrl can split host and port. Its strict parsing also
    // refuses bracketed text that has the right characters but is no IPv6 address.
    const QUrl url(QStringLiteral("http://") + text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

// "host" or "host:port" from the environment, else the setting's, else the maker's.
ConfiguredServer configuredServer()
{
    ConfiguredServer server;
    // Trimmed before the test, so a variable holding only blanks counts as unset and the setting
    // is asked.
    server.text = qEnvironmentVariable(UpdateSite::environmentVariable).trimmed();
    if (!server.text.isEmpty()) {
        server.source = QLatin1String(UpdateSite::environmentVariable);
    } else {
        server.text =
            ScopedSettings().value(QLatin1String(UpdateSite::hostKey)).toString().trimmed();
        if (!server.text.isEmpty())
            server.source = QCoreApplication::translate("UpdateSite", "the setting %1")
                                .arg(QLatin1String(UpdateSite::hostKey));
        else
            server.text = QLatin1String(UpdateSite::defaultHost);
    }
    // A bad value from the environment ends here as an invalid URL; it does not fall back to the
    // setting or the default.
    server.url = bareServer(server.text);
    return server;
}

} // namespace

QString UpdateSite::host()
{
    return configuredServer().url.host();
}

quint16 UpdateSite::port()
{
    return quint16(configuredServer().url.port(httpPort));
}

QString UpdateSite::configurationError()
{
    const ConfiguredServer server = configuredServer();
    if (server.url.isValid())
        return QString();
    return QCoreApplication::translate("UpdateSite",
                                       "The update server \"%1\" of %2 is not usable: give a "
                                       "host name or address, optionally with \":PORT\", "
                                       "without \"http://\", path or user name. Nothing was "
                                       "sent.")
        .arg(server.text, server.source);
}

QNetworkProxy UpdateSite::proxy()
{
    const QString server = host();
    const QNetworkProxy proxy =
        ProxySettings::load().proxyFor(server, HostResolver::parseDotted(server));
    if (proxy.type() == QNetworkProxy::HttpProxy)
        debugLog(1, "<15>update server proxy %s:%d\n", qPrintable(proxy.hostName()),
                 int(proxy.port()));
    return proxy;
}

QStringList UpdateSite::extraKeyFiles()
{
    QStringList files = ScopedSettings().value(QLatin1String(keysKey)).toStringList();
    const QString fromEnvironment = qEnvironmentVariable(keyEnvironmentVariable);
    // Unlike the server variable, this one adds to the setting instead of replacing it.
    if (!fromEnvironment.isEmpty())
        files << fromEnvironment;
    return files;
}
