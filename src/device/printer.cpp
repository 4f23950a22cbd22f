/*
 * Fills a printer's fields from name and value pairs and writes them back as a <printer> element.
 * setParam() and toXml() use the same parameter names for the fields they share, so a renamed
 * parameter must change in both.
 */
#include "device/printer.h"

#include "device/xmlfragment.h"

// A name that matches no branch is ignored, and a repeated one overwrites the earlier value.
void Printer::setParam(const QString &param, const QString &value)
{
    if (param == QLatin1String("source"))
        source = value;
    else if (param == QLatin1String("name"))
        name = value;
    else if (param == QLatin1String("printer-info"))
        info = value;
    else if (param == QLatin1String("printer-location"))
        location = value;
    else if (param == QLatin1String("device-uri"))
        uri = value;
    else if (param == QLatin1String("driver"))
        driver = value;
    else if (param == QLatin1String("raw-port"))
        rawPort = value;
    else if (param == QLatin1String("thinprint-id"))
        thinprintId = value;
    else if (param == QLatin1String("thinprint-class"))
        thinprintClass = value;
    else if (param == QLatin1String("thinprint-driver"))
        thinprintDriver = value;
    else if (param == QLatin1String("data"))
        data = value;
    else if (param == QLatin1String("secdesc"))
        secdesc = value;
}

// Assigning a fresh object also resets fields that are added later.
void Printer::clear()
{
    *this = Printer();
}

QByteArray Printer::toXml() const
{
    using namespace XmlFragment;
    QByteArray xml;
    // The 512 bytes are an estimate for tags and short fields; longer content only makes the
    // buffer grow.
    xml.reserve(512 + data.size() + secdesc.size());
    xml += "<printer>";
    // Name, location and comment may hold any script; the device reads them as UTF-8.
    appendParam(xml, "name", utf8(name));
    appendParam(xml, "printer-location", utf8(location));
    appendParam(xml, "printer-info", utf8(info));
    // From here on values go out as Latin-1, one byte per character, unlike the three above.
    appendParam(xml, "device-uri", latin1(uri));
    appendParam(xml, "thinprint-id", latin1(thinprintId));
    appendParam(xml, "thinprint-class", latin1(thinprintClass));
    appendParam(xml, "thinprint-driver", latin1(thinprintDriver));
    appendParam(xml, "raw-port", latin1(rawPort));
    xml += "\n<smb><data>";
    xml += latin1(data);
    xml += "</data><secdesc>";
    xml += latin1(secdesc);
    xml += "</secdesc></smb>\n";
    xml += "</printer>\n";
    return xml;
}
