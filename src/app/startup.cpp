/*
 * Holds the separate steps that prepare the program: switches, names, translations and a note of
 * the data folders. The names must be set before AppSettings is used, since its stores and paths
 * are built from them. The switches must be applied before logDataDirectories(), whose lines are
 * dropped while the debug level is still 0.
 */
#include "app/startup.h"

#include "base/commandline.h"
#include "base/datadirectory.h"
#include "base/debuglog.h"
#include "base/translationfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>

bool applyCommandLine(int argc, const char *const *argv)
{
    const CommandLineOptions options = parseCommandLine(argc, argv);
    if (options.showUsage) {
        // The usage box ends the matter: debug level and log mode stay as they were.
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

bool loadTranslations(const QLocale &locale, const QString &directory)
{
    installTranslation(locale, QStringLiteral("qtbase"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Only this result counts; a missing Qt translation goes unreported.
    return installTranslation(locale, QStringLiteral("kvnmanager"), directory);
}

void logDataDirectories()
{
    debugLog(0, "<9>help pages in %s\n",
             qPrintable(QDir::toNativeSeparators(dataDirectory(QStringLiteral("doc")))));
    debugLog(0, "<9>translations in %s\n",
             qPrintable(QDir::toNativeSeparators(dataDirectory(QStringLiteral("translations")))));
}
