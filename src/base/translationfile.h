#pragma once

#include <QLocale>
#include <QString>

// Installs the translation `name` (files "name_LANG.qm") for the locale from the folder
// into the running application, which then owns it until it ends. False, with nothing
// installed, when the folder holds no such translation.
bool installTranslation(const QLocale &locale, const QString &name, const QString &directory);
