/*
 * Decides whether the running program belongs to the Debian package. A non-empty environment
 * variable settles it; otherwise the program's path must be the package's own and also stand in
 * dpkg's file list.
 */
#include "update/packagedinstallation.h"

#include "base/debuglog.h"

#include <QCoreApplication>
#include <QFile>

const char *const PackagedInstallation::environmentVariable = "KVN_PACKAGED";
const char *const PackagedInstallation::packageName = "kvnmanager";
const char *const PackagedInstallation::installedBinary = "/usr/bin/kvnmanager";

bool PackagedInstallation::isPackaged()
{
    const QByteArray forced = qgetenv(environmentVariable);
    // Any value other than "1" means not packaged; an empty one counts as unset.
    if (!forced.isEmpty())
        return forced == "1";
    return belongsToPackage(QCoreApplication::applicationFilePath(),
                            QStringLiteral("/var/lib/dpkg/info"));
}

bool PackagedInstallation::belongsToPackage(const QString &binary, const QString &dpkgInfoDirectory)
{
    // A copy of the binary elsewhere (a build tree, /usr/local) is no packaged installation,
    // whatever dpkg holds.
    if (binary != QLatin1String(installedBinary))
        return false;
    QFile list(dpkgInfoDirectory + QLatin1Char('/') + QLatin1String(packageName) +
               QStringLiteral(".list"));
    // No readable list means dpkg does not vouch for the binary.
    if (!list.open(QIODevice::ReadOnly))
        return false;
    while (!list.atEnd()) {
        // Whole lines are compared, so a longer path that merely begins with the binary's does not
        // match.
        if (QString::fromUtf8(list.readLine()).trimmed() == binary) {
            debugLog(1, "<15>%s belongs to the package %s\n", qPrintable(binary), packageName);
            return true;
        }
    }
    return false;
}
