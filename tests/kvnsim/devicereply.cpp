/*
 * Reads a reply in one pass of a stream reader. A context tells whether a param belongs to the
 * reply itself or to the printer or driver element now open; such an element fills a scratch
 * record, which is added to its list at the end tag. A wrong root or version returns at once with
 * wellFormed still false.
 */
#include "devicereply.h"

#include <QXmlStreamReader>

DeviceReply DeviceReply::parse(const QByteArray &document)
{
    DeviceReply reply;
    QByteArray bytes = document;
    // "a&b" thus parses and reads back as "a&b", while "a&amp;b" reads back with its entity still
    // spelled out.
    bytes.replace("&", "&amp;");
    QXmlStreamReader xml(bytes);
    enum class Context { None, Printer, Driver } context = Context::None;
    QMap<QString, QString> record;
    QStringList files;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            const QString name = xml.name().toString();
            if (reply.root.isEmpty()) {
                reply.root = name;
                if (name != "kvnxml" && name != "kvninfo") {
                    reply.parseError = "unexpected root " + name;
                    return reply;
                }
                // A missing or empty version is accepted; "1.1" is refused.
                if (name == "kvnxml" && !xml.attributes().value("version").isEmpty() &&
                    xml.attributes().value("version") != u"1.0") {
                    reply.parseError = "wrong version";
                    return reply;
                }
            }
            if (name == "kvninfo") {
                reply.infoName = xml.attributes().value("name").toString();
            } else if (name == "printer" || name == "driver") {
                context = name == "printer" ? Context::Printer : Context::Driver;
                record.clear();
                files.clear();
            } else if (name == "param") {
                const QString key = xml.attributes().value("name").toString();
                // Reads through the end tag of the param, so the end-element branch below does not
                // see it.
                const QString value = xml.readElementText();
                if (context == Context::None)
                    reply.params.insert(key, value);
                else
                    record.insert(key, value);
            } else if (name == "string" || name == "file") {
                const QString text = xml.readElementText();
                if (context == Context::Driver)
                    files << text;
                else if (name == "string")
                    reply.strings << text;
            } else if (name == "data" || name == "secdesc" || name == "init") {
                record.insert(name, xml.readElementText());
            } else if (name == "response") {
                reply.response = xml.readElementText();
            } else if (name == "error") {
                reply.error = xml.readElementText();
                reply.hasError = true;
            }
        } else if (xml.isEndElement() && (xml.name() == u"printer" || xml.name() == u"driver")) {
            if (context == Context::Printer) {
                reply.printers << record;
            } else {
                record.insert("files", files.join('|'));
                reply.drivers << record;
            }
            context = Context::None;
        }
    }
    // atEnd() is also true after a parse error, so the loop ends either way; what was read before
    // the error stays in the reply.
    reply.wellFormed = !xml.hasError();
    if (xml.hasError())
        reply.parseError = xml.errorString();
    return reply;
}
