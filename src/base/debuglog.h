#pragma once

// Categorised diagnostic output. The format begins with a category marker "<N>"
// (N = 1..16); the category's tag is written in front of the text. Lines whose level
// is not below the debug level are dropped; at debug level 0 nothing is written.
// Without the log window the line goes to standard error unchanged; in log-window
// mode it becomes a "DEBUG" entry of the event log, without its final newline.
//
// debugLog(level, format, ...) is a macro, as qCDebug() is: below the debug level its
// arguments (qPrintable() conversions, mostly) are not even worked out, which matters on
// paths that run for every request.
#define debugLog(level, ...)                                                                       \
    do {                                                                                           \
        if (unsigned(level) < debugLevel())                                                        \
            writeDebugLog(unsigned(level), __VA_ARGS__);                                           \
    } while (false)

// What debugLog() calls once the level lets the line through.
void writeDebugLog(unsigned level, const char *format, ...) __attribute__((format(printf, 2, 3)));

void setDebugLevel(unsigned level);
unsigned debugLevel();
void setLogWindowMode(bool on);
bool logWindowMode();

// The tag written for a category, or nullptr outside 1..16.
const char *debugCategoryTag(int category);
