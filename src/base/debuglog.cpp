/*
 * Filters, tags and delivers diagnostic lines. The debugLog() macro tests the level first, then
 * writeDebugLog() splits the category marker from the format, puts tag and text into one buffer
 * and sends it to standard error or the event log. Level and mode are plain globals shared by the
 * whole program.
 */
#include "base/debuglog.h"

#include "base/eventlog.h"

#include <QString>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

unsigned g_debugLevel = 0;
bool g_logWindowMode = false;

// Rows 1..14 are 11 characters wide, 15 and 16 are 12: the log's readers rely on
// these exact texts, trailing blanks included.
const char *const categoryTags[] = {
    "[request]  ", "[info]     ", "[tree]     ", "[xml]      ", "[busy]     ", "[kvn]      ",
    "[profiler] ", "[fileld.]  ", "[orragui]  ", "[types]    ", "[dialog]   ", "[database] ",
    "[action]   ", "[finder]   ", "[updatechk] ", "[updatewzd] ",
};

constexpr size_t bufferSize = 2048;
// The formatter writes at most this many characters, so tag and text always fit.
constexpr size_t formatterLimit = 1024;

} // namespace

void setDebugLevel(unsigned level)
{
    g_debugLevel = level;
}

unsigned debugLevel()
{
    return g_debugLevel;
}

void setLogWindowMode(bool on)
{
    g_logWindowMode = on;
}

bool logWindowMode()
{
    return g_logWindowMode;
}

const char *debugCategoryTag(int category)
{
    if (category < 1 || category > 16)
        return nullptr;
    return categoryTags[category - 1];
}

void writeDebugLog(unsigned level, const char *format, ...)
{
    // Tested again for callers that do not come through the macro.
    if (level >= g_debugLevel)
        return;
    if (format == nullptr || format[0] != '<' || format[1] == '\0' || format[2] == '\0')
        return;

    // One or two digits between "<" and ">"; anything else drops the line.
    int category = format[1] - '0';
    const char *text;
    if (format[2] == '>') {
        text = format + 3;
    } else {
        // For "<12>" this is 10 * 1 + 2 = 12, the tag "[database] ".
        category = 10 * category + (format[2] - '0');
        if (format[3] != '>')
            return;
        text = format + 4;
    }

    char buffer[bufferSize];
    size_t used = 0;
    // A number outside 1..16 has no tag, but its text is still written.
    if (const char *tag = debugCategoryTag(category)) {
        used = std::strlen(tag);
        std::memcpy(buffer, tag, used);
    }

    va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The size includes the closing zero, hence the + 1. After the longest tag, 12 characters, at
    // most 12 + 1025 = 1037 bytes are used.
    const int written = std::vsnprintf(buffer + used, formatterLimit + 1, text, args);
#pragma GCC diagnostic pop
    va_end(args);
    // After a formatting error the tag alone is written.
    if (written < 0)
        buffer[used] = '\0';
    buffer[bufferSize - 1] = '\0';

    if (!g_logWindowMode) {
        std::fputs(buffer, stderr);
        return;
    }

    size_t length = std::strlen(buffer);
    // Removes one newline at most; a text cut at the limit may have none left.
    if (length >= 1 && length <= bufferSize && buffer[length - 1] == '\n')
        buffer[--length] = '\0';
    EventLog::add(EventLog::DebugOutput, QString::fromLatin1(buffer, qsizetype(length)));
}
