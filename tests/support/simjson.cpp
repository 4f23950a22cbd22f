/*
 * Turns kvnsim's JSON records into string lists: uris() keeps the recorded order, while names()
 * sorts, so its order carries no meaning.
 */
#include "simjson.h"

#include <QJsonValue>

QStringList uris(const QJsonArray &requests)
{
    QStringList result;
    for (const QJsonValue &request : requests)
        result << request["method"].toString() + ' ' + request["uri"].toString();
    return result;
}

QStringList names(const QJsonArray &records)
{
    QStringList result;
    for (const QJsonValue &record : records)
        result << record["name"].toString();
    result.sort();
    return result;
}
