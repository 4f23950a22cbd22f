// kvnctl: the manager's device work from the command line, for scripts and for sites
// with many devices. Same engine and rules as the window, without a display.
#include "base/appsettings.h"
#include "base/datadirectory.h"
#include "base/translationfile.h"
#include "ctlmain.h"
#include "device/requestlimits.h"
#include "standardoutput.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // The manager's translation, from the data folder it is installed in.
    installTranslation(QLocale(), QStringLiteral("kvnmanager"),
                       dataDirectory(QStringLiteral("translations")));
    // The manager's names: its device list, data folders and database are found where
    // the window keeps them.
    QCoreApplication::setOrganizationName(QStringLiteral("Korvath"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvath KVN Manager"));
    AppSettings::readScopeFlag();
    RequestLimits().apply();

    int code = 0;
    {
        CtlMain ctl;
        code = ctl.start(QCoreApplication::arguments());
        if (code < 0)
            code = QCoreApplication::exec();
        // The command and its jobs go here: their temporary files with them.
    }
    // Every write was checked as it went; the last data may only fail now.
    if (!StandardOutput::close()) {
        std::fprintf(stderr, "kvnctl: %s\n", StandardOutput::failureMessage().toUtf8().constData());
        return 1;
    }
    return code;
}
