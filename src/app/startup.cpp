#include "app/startup.h"

#include "app/commandline.h"
#include "app/debuglog.h"

#include <QCoreApplication>
#include <QMessageBox>

bool applyCommandLine(int argc, const char *const *argv)
{
    const CommandLineOptions options = parseCommandLine(argc, argv);
    if (options.showUsage) {
        QMessageBox::about(nullptr, QCoreApplication::translate("main", "Usage"), usageText());
        return false;
    }
    setDebugLevel(options.debugLevel);
    setLogWindowMode(options.logWindow);
    return true;
}

void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvath"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvath KVN Manager"));
}
