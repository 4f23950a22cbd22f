/*
 * Reads the arguments in two independent passes and supplies the texts that go with them.
 * parseCommandLine() collects the one-letter switches, while printRequest() looks only for two
 * whole words. To the first pass "--help" is a switch named "-", which has no effect.
 */
#include "base/commandline.h"

#include "base/version.h"

#include <QCoreApplication>
#include <cstdlib>
#include <cstring>

CommandLineOptions parseCommandLine(int argc, const char *const *argv)
{
    CommandLineOptions options;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        // Skips plain words, among them the number after /d when its turn comes.
        if (argument == nullptr || (argument[0] != '-' && argument[0] != '/'))
            continue;
        switch (argument[1]) {
        case '?':
        case 'h':
            options.showUsage = true;
            // Switches after this one are not read; applyCommandLine() ignores those before it.
            return options;
        case 'd':
            // The value is read but not consumed: it is looked at again as a switch.
            if (i + 1 < argc && argv[i + 1] != nullptr)
                options.debugLevel = static_cast<unsigned>(std::atoi(argv[i + 1]));
            break;
        case 'l':
            options.logWindow = true;
            // The later switch wins: "/l /d 3" opens the log window at level 3, "/d 3 /l" at level
            // 10.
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

// The first exact match decides, so "--version --help" prints the version.
PrintRequest printRequest(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr)
            continue;
        if (std::strcmp(argv[i], "--help") == 0)
            return PrintRequest::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return PrintRequest::Version;
    }
    return PrintRequest::None;
}

QString helpText()
{
    return QCoreApplication::translate("main", "Usage: kvnmanager [/d debug_level] [/l]\n"
                                               "Finds and manages Korvath KVN print servers.\n"
                                               "\n"
                                               "/d debug_level : 0 - 5\n"
                                               "/l             : show debug output in log window\n"
                                               "/h, /?         : show the usage in a window\n"
                                               "--help         : print this help and exit\n"
                                               "--version      : print the version and exit\n"
                                               "\n"
                                               "Switches may also begin with \"-\" (-d 3).\n");
}

QString versionText()
{
    return QStringLiteral("kvnmanager %1\n").arg(displayVersion());
}
