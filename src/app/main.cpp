#include "app/guihooks.h"
#include "app/orragui.h"
#include "app/startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (!applyCommandLine(argc, argv))
        return 0;
    setApplicationNames();
    installGuiHooks();

    // The window lives until the process ends; quit() saves its state on the way out.
    auto *window = new OrraGui;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, window, &OrraGui::quit);
    window->show();
    const int code = application.exec();
    delete window;
    return code;
}
