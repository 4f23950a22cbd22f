/*
 * Turns the stored build strings into a dotted version for display and a date.
 */
#include "base/version.h"

#include <QLocale>
#include <QStringList>

const char *const storedBuildVersion = "1_0.18";
const char *const storedBuildTimestamp = "Wed, 08 Apr 2015 16:52:43 +0200";

QString displayVersion(const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('.'));
    if (parts.size() != 2)
        return stored;
    QString version = parts.at(0);
    version.replace(QLatin1Char('_'), QLatin1Char('.'));
    // Tests the untouched first part, since version has lost its "_" by now; "2_1.5" skips this
    // branch and gives "2.1.5".
    if (parts.at(0) == QLatin1String("1_0"))
        return version + QLatin1Char('.') + QString::number(parts.at(1).toInt() + 10);
    return version + QLatin1Char('.') + parts.at(1);
}

QDate buildDate(const QString &timestamp)
{
    const QStringList fields = timestamp.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The date needs the first four fields, of which mid(1, 3) picks "08 Apr 2015"; fewer give an
    // invalid date.
    if (fields.size() < 4)
        return QDate();
    // Month names of the time stamp are English whatever the user's locale.
    return QLocale::c().toDate(fields.mid(1, 3).join(QLatin1Char(' ')),
                               QStringLiteral("dd MMM yyyy"));
}
