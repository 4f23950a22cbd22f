/*
 * Turns device indexes into SimFleet addresses; a list keeps its order and duplicates.
 */
#include "fleethosts.h"

#include "simfleet.h"

QString host(int device)
{
    return SimFleet::deviceAddress(device);
}

QStringList hosts(const QList<int> &devices)
{
    QStringList result;
    for (int device : devices)
        result << host(device);
    return result;
}
