#pragma once

#include <QByteArray>
#include <QStringView>

// Escaping and encoding of the values in the queue and driver fragments sent to devices.
namespace XmlFragment {

// The value with &, <, > and " escaped, as UTF-8.
QByteArray utf8(QStringView value);
// The value with &, <, > and " escaped, as ISO 8859-1 ("?" for what it cannot hold).
QByteArray latin1(QStringView value);
// <param name="NAME">VALUE</param>, with an already encoded value.
void appendParam(QByteArray &xml, const char *name, const QByteArray &encodedValue);

} // namespace XmlFragment
