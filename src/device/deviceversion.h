#pragma once

#include <QString>

// Whether `candidate` is newer device software than `current`. Both must read as three
// decimal numbers joined by dots and share the major number. Normally only a higher
// patch number of the same minor counts; the wider mode also accepts a higher minor.
bool isNewerDeviceVersion(const QString &current, const QString &candidate, bool wider);
