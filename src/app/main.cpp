#include "app/guihooks.h"
#include "app/startup.h"
#include "app/version.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (!applyCommandLine(argc, argv))
        return 0;
    setApplicationNames();
    installGuiHooks();

    QMainWindow window;
    window.setObjectName(QStringLiteral("OrraGui"));
    window.setWindowTitle(QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(),
                                                      displayVersion()));
    window.resize(976, 575);
    window.show();
    return application.exec();
}
