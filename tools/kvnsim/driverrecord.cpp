/*
 * Converts a driver record to and from JSON and decides when two records mean the same driver.
 * Reading fills a fresh record, so fields left out get their defaults instead of the target's old
 * values, and the target is assigned only once the entry has passed.
 */
#include "driverrecord.h"

#include <QJsonArray>

bool DriverRecord::sameDriver(const DriverRecord &other) const
{
    // File list, data and init are left out on purpose of identity: records that differ only there
    // count as the same driver. The comparison is case-sensitive.
    return name == other.name && version == other.version && environment == other.environment;
}

bool DriverRecord::fromJson(const QJsonObject &json, DriverRecord *driver, QString *error)
{
    static const QStringList keys{"name", "version", "environment", "files", "data", "init"};
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!keys.contains(it.key())) {
            *error = QStringLiteral("unknown driver key \"%1\"").arg(it.key());
            return false;
        }
    }
    DriverRecord result;
    result.name = json.value("name").toString();
    // The version may be given as a number or as text; 3 and "3" both end up as "3". The presence
    // test keeps the record's default when the key is absent.
    if (json.contains("version"))
        result.version = json.value("version").toVariant().toString();
    if (json.contains("environment"))
        result.environment = json.value("environment").toString();
    for (const QJsonValue &file : json.value("files").toArray())
        result.files << file.toString();
    result.data = json.value("data").toString();
    result.init = json.value("init").toString();
    // The name is the one field without a usable default, so an entry lacking it is refused.
    if (result.name.isEmpty()) {
        *error = QStringLiteral("a driver needs a name");
        return false;
    }
    *driver = result;
    return true;
}

QJsonObject DriverRecord::toJson() const
{
    return QJsonObject{{"name", name},
                       {"version", version},
                       {"environment", environment},
                       {"files", QJsonArray::fromStringList(files)},
                       {"data", data},
                       {"init", init}};
}
