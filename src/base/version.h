#pragma once

#include <QDate>
#include <QString>

// The build version and time stamp compiled into the program.
extern const char *const storedBuildVersion; // "1_0.18"
extern const char *const storedBuildTimestamp;

// "1_0.18" shows as 1.0.28: the first part with "_" as ".", then the second part,
// plus 10 when the first part is exactly "1_0". Other shapes are shown unchanged.
QString displayVersion(const QString &stored = QString::fromLatin1(storedBuildVersion));
// The date of the build time stamp ("Wed, 08 Apr 2015 16:52:43 +0200" gives 8 Apr 2015).
QDate buildDate(const QString &timestamp = QString::fromLatin1(storedBuildTimestamp));
