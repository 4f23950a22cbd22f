/*
 * Reads the update server's settings from JSON and writes them back under the same keys.
 * applyJson() works on a copy of the present settings and assigns it only after the last check has
 * passed, so a rejected object changes nothing. applyOverrides() is its second half, for settings
 * that replace or damage generated content. Both report the first problem through the error
 * pointer, which must not be null.
 */
#include "updateserverconfig.h"

#include <QJsonArray>
#include <QRegularExpression>

bool UpdateServerConfig::applyJson(const QJsonObject &json, UpdateServerConfig *config,
                                   QString *error)
{
    // A new setting must be added here as well as to the reading code and toJson(), or it is
    // refused as unknown. UpdateServer::status() adds "installer" and "package", which are not
    // listed, so its output cannot be sent back whole.
    static const QStringList keys{
        "address",         "port",          "managerVersion", "releaseDate",
        "deviceVersions",  "installerSize", "imageSize",      "enabled",
        "faults",          "versionFile",   "versionList",    "signature",
        "tamperInstaller", "redirects",     "images",         "managerPackage"};
    UpdateServerConfig result = *config;
    // Names are checked before a value is read, so that a misspelt key gives an error instead of
    // being silently ignored.
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!keys.contains(it.key())) {
            *error = QStringLiteral("unknown update server key \"%1\"").arg(it.key());
            return false;
        }
    }
    if (json.contains("address")) {
        // Text that is no address at all gives an unknown protocol, so the one test below refuses
        // it along with IPv6 addresses.
        result.address = QHostAddress(json.value("address").toString());
        if (result.address.protocol() != QAbstractSocket::IPv4Protocol) {
            *error = QStringLiteral("update server address \"%1\" is no IPv4 address")
                         .arg(json.value("address").toString());
            return false;
        }
    }
    if (json.contains("port"))
        result.port = quint16(json.value("port").toInt());
    if (json.contains("managerVersion"))
        result.managerVersion = json.value("managerVersion").toString();
    if (json.contains("releaseDate"))
        result.releaseDate = json.value("releaseDate").toString();
    if (json.contains("deviceVersions")) {
        // The new list replaces the old one and does not add to it.
        result.deviceVersions.clear();
        static const QRegularExpression version("^\\d+\\.\\d+\\.\\d+$");
        for (const QJsonValue &value : json.value("deviceVersions").toArray()) {
            // UpdateServer puts these versions into paths and accepts only three dotted numbers
            // there: "16.4.4" passes, "16.4" does not. An array element that is not a string reads
            // as empty text and is refused too.
            if (!version.match(value.toString()).hasMatch()) {
                *error = QStringLiteral("device version \"%1\" is not major.minor.patch")
                             .arg(value.toString());
                return false;
            }
            result.deviceVersions << value.toString();
        }
    }
    if (json.contains("managerPackage")) {
        const QString package = json.value("managerPackage").toString();
        // UpdateServer compares with "deb" only, so without this check a misspelt value would
        // quietly act like "exe".
        if (package != "exe" && package != "deb") {
            *error = QStringLiteral("managerPackage \"%1\" is not exe or deb").arg(package);
            return false;
        }
        result.managerPackage = package;
    }
    // Read as a double because toInt() falls back to 0 for numbers beyond 32 bits. A double holds
    // whole numbers exactly up to 2^53.
    if (json.contains("installerSize"))
        result.installerSize = qint64(json.value("installerSize").toDouble());
    if (json.contains("imageSize"))
        result.imageSize = qint64(json.value("imageSize").toDouble());
    if (json.contains("enabled"))
        result.enabled = json.value("enabled").toBool();
    // Gets the copy, not the caller's object, as it may fail after changing some fields.
    if (!applyOverrides(json, &result, error))
        return false;
    if (json.contains("faults") &&
        !Faults::fromJson(json.value("faults").toObject(), &result.faults, error))
        return false;
    *config = result;
    return true;
}

// Writes into *config as it goes, so the caller must pass a copy that it can throw away, as
// applyJson() does. An unknown image key, for instance, is found only after the redirects have
// been replaced.
bool UpdateServerConfig::applyOverrides(const QJsonObject &json, UpdateServerConfig *config,
                                        QString *error)
{
    // A key given as null goes back to the generated content.
    if (json.contains("versionFile"))
        config->versionFile = json.value("versionFile").toString(QString());
    if (json.contains("versionList"))
        config->versionList = json.value("versionList").toString(QString());
    if (json.contains("signature")) {
        const QString signature = json.value("signature").toString();
        if (!QStringList{"good", "missing", "wrong"}.contains(signature)) {
            *error =
                QStringLiteral("signature \"%1\" is not good, missing or wrong").arg(signature);
            return false;
        }
        config->signature = signature;
    }
    if (json.contains("tamperInstaller"))
        config->tamperInstaller = json.value("tamperInstaller").toBool();
    if (json.contains("redirects")) {
        // The object given is the whole new set: paths it does not name lose their redirect, and
        // {} removes them all.
        config->redirects.clear();
        const QJsonObject redirects = json.value("redirects").toObject();
        for (auto it = redirects.begin(); it != redirects.end(); ++it)
            config->redirects.insert(it.key(), it.value().toString());
    }
    if (json.contains("images")) {
        // Replaced as a whole too, so an override that is left out ends. UpdateServer drops its
        // cached images when this map differs from the former one.
        config->images.clear();
        static const QStringList imageKeys{"kind",    "version", "major",
                                           "invalid", "cut",     "tampered"};
        const QJsonObject images = json.value("images").toObject();
        for (auto it = images.begin(); it != images.end(); ++it) {
            const QJsonObject image = it.value().toObject();
            // An override that held a misspelt key would otherwise leave the image unchanged, and
            // a test would pass or fail for the wrong reason.
            for (const QString &key : image.keys()) {
                if (!imageKeys.contains(key)) {
                    *error = QStringLiteral("unknown image key \"%1\"").arg(key);
                    return false;
                }
            }
            // The key is the version in the download path. It is not compared with deviceVersions;
            // an entry for a version not listed there has no effect.
            config->images.insert(it.key(), image);
        }
    }
    return true;
}

QJsonObject UpdateServerConfig::toJson() const
{
    QJsonObject redirectJson;
    for (auto it = redirects.begin(); it != redirects.end(); ++it)
        redirectJson.insert(it.key(), it.value());
    QJsonObject imageJson;
    for (auto it = images.begin(); it != images.end(); ++it)
        imageJson.insert(it.key(), it.value());
    // A null versionFile or versionList is written as JSON null, which applyOverrides() turns back
    // into a null string, so "generated" survives the way out and back. Sizes go out as doubles,
    // the type in which applyJson() reads them.
    return QJsonObject{{"address", address.toString()},
                       {"port", port},
                       {"managerVersion", managerVersion},
                       {"releaseDate", releaseDate},
                       {"deviceVersions", QJsonArray::fromStringList(deviceVersions)},
                       {"installerSize", double(installerSize)},
                       {"managerPackage", managerPackage},
                       {"imageSize", double(imageSize)},
                       {"enabled", enabled},
                       {"faults", faults.toJson()},
                       {"versionFile", versionFile.isNull() ? QJsonValue() : versionFile},
                       {"versionList", versionList.isNull() ? QJsonValue() : versionList},
                       {"signature", signature},
                       {"tamperInstaller", tamperInstaller},
                       {"redirects", redirectJson},
                       {"images", imageJson}};
}
