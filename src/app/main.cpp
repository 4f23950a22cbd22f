#include "app/guihooks.h"
#include "app/orragui.h"
#include "app/startup.h"
#include "base/commandline.h"
#include "base/datadirectory.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>

namespace {

// "--help" and "--version" print and end without a window, so also without a display.
int printAndExit(int argc, char *argv[], PrintRequest request)
{
    QCoreApplication application(argc, argv);
    loadTranslations(QLocale(), dataDirectory(QStringLiteral("translations")));
    const QByteArray text =
        (request == PrintRequest::Help ? helpText() : versionText()).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("kvnmanager: cannot write standard output\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const PrintRequest print = printRequest(argc, argv);
    if (print != PrintRequest::None)
        return printAndExit(argc, argv, print);
    QApplication application(argc, argv);
    // Before the switches: the usage box speaks the user's language too.
    loadTranslations(QLocale(), dataDirectory(QStringLiteral("translations")));
    if (!applyCommandLine(argc, argv))
        return 0;
    setApplicationNames();
    installGuiHooks();
    logDataDirectories();

    // The window lives until the process ends; quit() saves its state on the way out.
    OrraGui window;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &window, &OrraGui::quit);
    window.show();
    return application.exec();
}
