#include "device/xmlfragment.h"

#include "base/latin1.h"

#include <QString>

namespace XmlFragment {

namespace {

// Escaping after encoding is safe: the four characters are ASCII in both encodings and
// never occur inside a multi-byte UTF-8 sequence.
QByteArray escaped(QByteArray bytes)
{
    if (bytes.contains('&'))
        bytes.replace('&', "&amp;");
    if (bytes.contains('<'))
        bytes.replace('<', "&lt;");
    if (bytes.contains('>'))
        bytes.replace('>', "&gt;");
    if (bytes.contains('"'))
        bytes.replace('"', "&quot;");
    return bytes;
}

} // namespace

QByteArray utf8(QStringView value)
{
    return escaped(value.toUtf8());
}

QByteArray latin1(QStringView value)
{
    return escaped(latin1Bytes(value));
}

void appendParam(QByteArray &xml, const char *name, const QByteArray &encodedValue)
{
    xml += "<param name=\"";
    xml += name;
    xml += "\">";
    xml += encodedValue;
    xml += "</param>";
}

} // namespace XmlFragment
