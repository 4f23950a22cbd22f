#pragma once

#include <QString>

// Whether this manager was installed from the Debian package "kvnmanager": such an
// installation is updated through the system's package tools, never by an installer of its
// own, or dpkg would go on believing the old version is installed. It is, when the running
// binary is the package's /usr/bin/kvnmanager and dpkg's file list of the package names it.
// The environment variable KVN_PACKAGED decides instead when set: "1" the package, "0" a
// build from source (tests, and a packager who checks the package path in a build tree).
class PackagedInstallation
{
public:
    static bool isPackaged();
    // Whether binary is listed in the package's file list within dpkgInfoDirectory
    // ("/var/lib/dpkg/info", holding "kvnmanager.list").
    static bool belongsToPackage(const QString &binary, const QString &dpkgInfoDirectory);

    static const char *const environmentVariable;
    static const char *const packageName;
    static const char *const installedBinary;
};
