#include "updateserverconfig.h"

#include <QJsonArray>
#include <QRegularExpression>

bool UpdateServerConfig::applyJson(const QJsonObject &json, UpdateServerConfig *config,
                                   QString *error)
{
    static const QStringList keys{"address",     "port",           "managerVersion",
                                  "releaseDate", "deviceVersions", "installerSize",
                                  "imageSize",   "enabled",        "faults"};
    UpdateServerConfig result = *config;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!keys.contains(it.key())) {
            *error = QStringLiteral("unknown update server key \"%1\"").arg(it.key());
            return false;
        }
    }
    if (json.contains("address")) {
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
        result.deviceVersions.clear();
        static const QRegularExpression version("^\\d+\\.\\d+\\.\\d+$");
        for (const QJsonValue &value : json.value("deviceVersions").toArray()) {
            if (!version.match(value.toString()).hasMatch()) {
                *error = QStringLiteral("device version \"%1\" is not major.minor.patch")
                             .arg(value.toString());
                return false;
            }
            result.deviceVersions << value.toString();
        }
    }
    if (json.contains("installerSize"))
        result.installerSize = qint64(json.value("installerSize").toDouble());
    if (json.contains("imageSize"))
        result.imageSize = qint64(json.value("imageSize").toDouble());
    if (json.contains("enabled"))
        result.enabled = json.value("enabled").toBool();
    if (json.contains("faults") &&
        !Faults::fromJson(json.value("faults").toObject(), &result.faults, error))
        return false;
    *config = result;
    return true;
}

QJsonObject UpdateServerConfig::toJson() const
{
    return QJsonObject{{"address", address.toString()},
                       {"port", port},
                       {"managerVersion", managerVersion},
                       {"releaseDate", releaseDate},
                       {"deviceVersions", QJsonArray::fromStringList(deviceVersions)},
                       {"installerSize", double(installerSize)},
                       {"imageSize", double(imageSize)},
                       {"enabled", enabled},
                       {"faults", faults.toJson()}};
}
