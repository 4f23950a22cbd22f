#pragma once

#include <QString>

// Applies the program's switches: debug level and log-window mode, or the usage box.
// Returns false when the process should end now (after the usage box).
bool applyCommandLine(int argc, const char *const *argv);

// Names the settings store: organisation "Korvath", application "Korvath KVN Manager".
void setApplicationNames();

class QLocale;

// Installs the program's translation for this locale from the folder of compiled
// translations, and Qt's own (its dialogs' buttons) when the system has them. Returns false
// when the folder holds no translation for the locale (English, or a language not shipped).
bool loadTranslations(const QLocale &locale, const QString &directory);

// Writes to the debug output where the help pages and the translations were looked for.
void logDataDirectories();
