/*
 * Holds a printer queue as an ordered list of parameters and converts it from and to JSON.
 * fromJson() fills the list in the order of parameterNames(), which puts the name first and gives
 * each known parameter an entry, empty if the JSON lacks it.
 */
#include "queuerecord.h"

#include <QStringList>

const QStringList &QueueRecord::parameterNames()
{
    static const QStringList names{"name",         "printer-info",    "printer-location",
                                   "device-uri",   "driver",          "raw-port",
                                   "thinprint-id", "thinprint-class", "thinprint-driver"};
    return names;
}

// A missing key and an empty value look alike to the caller.
QString QueueRecord::param(const QString &key) const
{
    for (const auto &entry : params) {
        if (entry.first == key)
            return entry.second;
    }
    return QString();
}

void QueueRecord::setParam(const QString &key, const QString &value)
{
    // An existing entry is changed in place, so the order in the list stays; a new key goes to the
    // end.
    for (auto &entry : params) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    params.append({key, value});
}

bool QueueRecord::fromJson(const QJsonObject &json, QueueRecord *printer, QString *error)
{
    QueueRecord result;
    // Going through QVariant accepts numbers as well as strings: a raw-port of 9100 becomes
    // "9100".
    for (const QString &key : parameterNames())
        result.params.append({key, json.value(key).toVariant().toString()});
    result.data = json.value("data").toString();
    result.secdesc = json.value("secdesc").toString();
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!parameterNames().contains(it.key()) && it.key() != "data" && it.key() != "secdesc") {
            *error = QStringLiteral("unknown queue key \"%1\"").arg(it.key());
            return false;
        }
    }
    if (result.name().isEmpty()) {
        *error = QStringLiteral("a queue needs a name");
        return false;
    }
    *printer = result;
    return true;
}

QJsonObject QueueRecord::toJson() const
{
    QJsonObject json;
    for (const auto &entry : params)
        json.insert(entry.first, entry.second);
    json.insert("data", data);
    json.insert("secdesc", secdesc);
    return json;
}
