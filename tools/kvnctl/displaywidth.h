#pragma once

#include <QString>

// How many terminal columns a text takes, as terminals draw it: East Asian wide and
// full-width characters and emoji take two, combining marks and format characters none,
// everything else one. Independent of the locale, so that a table lines up the same under
// cron as on a desktop.
class DisplayWidth
{
public:
    static int of(const QString &text);
    static int ofCodePoint(char32_t codePoint);
    // The text followed by blanks up to width columns (unchanged when it is wider).
    static QString padded(const QString &text, int width);
};
