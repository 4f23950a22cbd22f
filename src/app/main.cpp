#include "app/datadirectory.h"
#include "app/guihooks.h"
#include "app/orragui.h"
#include "app/startup.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Before the switches: the usage box speaks the user's language too.
    loadTranslations(QLocale(), dataDirectory(QStringLiteral("translations")));
    if (!applyCommandLine(argc, argv))
        return 0;
    setApplicationNames();
    installGuiHooks();
    logDataDirectories();

    // The window lives until the process ends; quit() saves its state on the way out.
    auto *window = new OrraGui;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, window, &OrraGui::quit);
    window->show();
    const int code = application.exec();
    delete window;
    return code;
}
