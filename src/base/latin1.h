#pragma once

#include <QByteArray>
#include <QStringView>

// ISO 8859-1 bytes of a text; every character outside that set becomes one "?"
// (a character written as a surrogate pair included).
QByteArray latin1Bytes(QStringView text);
