#include "app/commandline.h"

#include <QCoreApplication>
#include <cstdlib>

CommandLineOptions parseCommandLine(int argc, const char *const *argv)
{
    CommandLineOptions options;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (argument == nullptr || (argument[0] != '-' && argument[0] != '/'))
            continue;
        switch (argument[1]) {
        case '?':
        case 'h':
            options.showUsage = true;
            return options;
        case 'd':
            // The value is read but not consumed: it is looked at again as a switch.
            if (i + 1 < argc && argv[i + 1] != nullptr)
                options.debugLevel = static_cast<unsigned>(std::atoi(argv[i + 1]));
            break;
        case 'l':
            options.logWindow = true;
            options.debugLevel = 10;
            break;
        default: // "o", "s" and anything else: accepted, no effect
            break;
        }
    }
    return options;
}

QString usageText()
{
    return QCoreApplication::translate("main", "kvnmanager [/d debug_level] [/l]\n"
                                               "/d debug_level : 0 - 5\n"
                                               "/l             : show debug output in log window\n");
}
