/*
 * Launches an installer through the function given to setStarter(), or through startDetached()
 * when there is none.
 */
#include "update/installerstarter.h"

#include "base/debuglog.h"

#include <QFile>
#include <QProcess>

namespace {

InstallerStarter::Starter &installedStarter()
{
    // A local static is constructed on first use, so setStarter() works whatever the order of
    // static initialisation.
    static InstallerStarter::Starter starter;
    return starter;
}

} // namespace

void InstallerStarter::setStarter(Starter starter)
{
    installedStarter() = std::move(starter);
}

bool InstallerStarter::start(const QString &path)
{
    debugLog(1, "<15>starting the installer %s\n", qPrintable(path));
    const Starter &starter = installedStarter();
    return starter ? starter(path) : startDetached(path);
}

bool InstallerStarter::startDetached(const QString &path)
{
    QFile file(path);
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    return QProcess::startDetached(path, QStringList());
}
