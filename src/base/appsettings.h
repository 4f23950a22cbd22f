#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QString>

// Where the program keeps its settings and data: per user, or machine-wide when the
// machine-wide store holds a non-zero "Scope". The flag is read once, when the main
// window is built; every settings object made afterwards follows it.
class AppSettings
{
public:
    // Reads "Scope" from the machine-wide store.
    static void readScopeFlag();
    static bool machineWide();
    static void setMachineWide(bool on);
    static QSettings::Scope scope();

    // The per-user application-data folder, or the machine-wide one in the machine-wide
    // scope; empty when the platform has none.
    static QString applicationDataFolder();
    // folder/organisation/application/leaf below the application-data folder, created
    // when missing; current directory + "/" + leaf without an application-data folder.
    static QString dataDirectory(const QString &leaf);
};

// A QSettings of the program's organisation and application in the current scope.
class ScopedSettings : public QSettings
{
public:
    ScopedSettings()
        : QSettings(AppSettings::scope(), QCoreApplication::organizationName(),
                    QCoreApplication::applicationName())
    {
    }
};
