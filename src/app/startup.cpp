#include "app/startup.h"

#include "base/commandline.h"
#include "base/datadirectory.h"
#include "base/debuglog.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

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

bool loadTranslations(const QLocale &locale, const QString &directory)
{
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    auto *program = new QTranslator(QCoreApplication::instance());
    if (!program->load(locale, QStringLiteral("kvnmanager"), QStringLiteral("_"), directory)) {
        delete program;
        return false;
    }
    QCoreApplication::installTranslator(program);
    return true;
}

void logDataDirectories()
{
    debugLog(0, "<9>help pages in %s\n",
             qPrintable(QDir::toNativeSeparators(dataDirectory(QStringLiteral("doc")))));
    debugLog(0, "<9>translations in %s\n",
             qPrintable(QDir::toNativeSeparators(dataDirectory(QStringLiteral("translations")))));
}
