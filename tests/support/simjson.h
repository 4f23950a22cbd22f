#pragma once

#include <QJsonArray>
#include <QStringList>

// Lists read out of kvnsim's JSON answers, for comparing in one step.

// "METHOD uri" of each recorded request, oldest first (SimFleet::requests()).
QStringList uris(const QJsonArray &requests);

// The "name" of each record of a device's state ("printers", "drivers"), sorted.
QStringList names(const QJsonArray &records);
