#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The tests' names for the addresses of their SimFleet's devices, by index (0 is the
// block's .2), as the tests' device enums count them.
QString host(int device);
QStringList hosts(const QList<int> &devices);
