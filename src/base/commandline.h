#pragma once

#include <QString>

// What the program's own switches ask for. Qt's switches are already removed from
// argv by the application object when this is read.
struct CommandLineOptions
{
    unsigned debugLevel = 0;
    bool logWindow = false;
    bool showUsage = false;
};

// Reads /d, /l, /h, /?, /o and /s (also written with "-"); a switch is named by its
// second character alone, so /debug is /d. Switches apply from left to right.
CommandLineOptions parseCommandLine(int argc, const char *const *argv);

// The three lines of the usage box.
QString usageText();

// The switches that print something and end the program before any window opens, as
// command-line programs do: "--help" (the usage with every switch) and "--version".
enum class PrintRequest { None, Help, Version };
PrintRequest printRequest(int argc, const char *const *argv);

// What "--help" prints: the usage and every switch, the documented ones included.
QString helpText();
// What "--version" prints: the program's name and version.
QString versionText();
