/*
 * Finds a data folder by trying the place beside the program, then the installed one. The first
 * that exists wins, so the result may name a folder that does not exist.
 */
#include "base/datadirectory.h"

#include <QCoreApplication>
#include <QDir>

QString dataDirectory(const QString &name)
{
    const QString programDirectory = QCoreApplication::applicationDirPath();
    const QString beside = programDirectory + QLatin1Char('/') + name;
    if (QDir(beside).exists())
        return beside;
    // KVN_DATA_FROM_PROGRAM: the install's data folder relative to its program folder.
    const QString installed =
        QDir::cleanPath(programDirectory + QStringLiteral("/" KVN_DATA_FROM_PROGRAM "/") + name);
    return QDir(installed).exists() ? installed : beside;
}
