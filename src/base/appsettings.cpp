/*
 * Decides between per-user and machine-wide storage through one flag, which scope() and the folder
 * functions consult at each call. Organisation and application name must be set before, as they
 * select the store and form part of the path.
 */
#include "base/appsettings.h"

#include <QDir>
#include <QStandardPaths>

namespace {
bool g_machineWide = false;
}

void AppSettings::readScopeFlag()
{
    const QSettings machine(QSettings::SystemScope, QCoreApplication::organizationName(),
                            QCoreApplication::applicationName());
    // A missing or non-numeric value reads as 0, which means per user.
    g_machineWide = machine.value(QStringLiteral("Scope"), 0).toInt() != 0;
}

bool AppSettings::machineWide()
{
    return g_machineWide;
}

void AppSettings::setMachineWide(bool on)
{
    g_machineWide = on;
}

QSettings::Scope AppSettings::scope()
{
    return g_machineWide ? QSettings::SystemScope : QSettings::UserScope;
}

QString AppSettings::applicationDataFolder()
{
    // This folder is shared by all programs; dataDirectory() adds the program's own part.
    if (!g_machineWide)
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The system-wide location is the last of the generic data directories.
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    return all.isEmpty() ? QString() : all.last();
}

QString AppSettings::dataDirectory(const QString &leaf)
{
    const QString folder = applicationDataFolder();
    if (folder.isEmpty())
        return QDir::currentPath() + QLatin1Char('/') + leaf;
    // For the leaf "x" this gives "Korvath/Korvath KVN Manager/x" with the names from
    // setApplicationNames().
    const QString subPath = QCoreApplication::organizationName() + QLatin1Char('/') +
                            QCoreApplication::applicationName() + QLatin1Char('/') + leaf;
    QDir(folder).mkpath(subPath);
    return folder + QLatin1Char('/') + subPath;
}
