#pragma once

#include <QString>

// Where one of the program's data folders ("doc" for the help pages, "translations" for the
// compiled translations) is. In the build tree both lie beside the program; an installed
// program finds them in its share folder, reached from the program's own folder so that a
// package unpacked anywhere still finds them. When neither exists, the folder beside the
// program is named, so that messages show the place the build tree would use.
QString dataDirectory(const QString &name);
