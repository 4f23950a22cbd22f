/*
 * Builds an XML reply by appending to one growing document, in the order of the calls. The root
 * element is opened on construction and closed by finish. Nothing tracks open elements, so the
 * caller must pair beginInfo with endInfo. Texts from callers pass through one of the two escape
 * functions before they are appended.
 */
#include "kvnxmlwriter.h"

#include "driverrecord.h"
#include "queuerecord.h"

KvnXmlWriter::KvnXmlWriter() : m_document(declaration() + "\n<kvnxml version=\"1.0\">\n") {}

QByteArray KvnXmlWriter::declaration()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
}

QByteArray KvnXmlWriter::escapeText(const QString &text)
{
    // "a&b<c" becomes "a&b&lt;c". Replacing after the conversion is sound because in UTF-8 the
    // byte of "<" never occurs inside a longer character.
    return text.toUtf8().replace('<', "&lt;");
}

QByteArray KvnXmlWriter::escapeAttribute(const QString &text)
{
    // A bare double quote would end the attribute value early.
    return escapeText(text).replace('"', "&quot;");
}

void KvnXmlWriter::beginInfo(const QString &name, int type)
{
    m_document += "<kvninfo name=\"" + escapeAttribute(name) + "\" type=\"" +
                  QByteArray::number(type) + "\">\n";
}

void KvnXmlWriter::endInfo()
{
    m_document += "</kvninfo>\n";
}

void KvnXmlWriter::param(const QString &name, const QString &value)
{
    m_document +=
        "<param name=\"" + escapeAttribute(name) + "\">" + escapeText(value) + "</param>\n";
}

void KvnXmlWriter::printer(const QueueRecord &printer)
{
    m_document += "<printer>\n";
    // Params keep the order of the record.
    for (const auto &entry : printer.params)
        param(entry.first, entry.second);
    // Both elements are written even when their texts are empty.
    m_document += "<smb><data>" + escapeText(printer.data) + "</data><secdesc>" +
                  escapeText(printer.secdesc) + "</secdesc></smb>\n</printer>\n";
}

void KvnXmlWriter::driver(const DriverRecord &driver)
{
    m_document += "<driver>\n";
    // These are the param names that InstallImage::parseDocument recognises inside a driver.
    param("name", driver.name);
    param("version", driver.version);
    param("environment", driver.environment);
    m_document += "<files>";
    for (const QString &file : driver.files)
        m_document += "<file>" + escapeText(file) + "</file>";
    m_document += "</files>\n<smb><data>" + escapeText(driver.data) + "</data><init>" +
                  escapeText(driver.init) + "</init></smb>\n</driver>\n";
}

void KvnXmlWriter::string(const QString &text)
{
    m_document += "<string>" + escapeText(text) + "</string>\n";
}

void KvnXmlWriter::response(const QString &text)
{
    m_document += "<response>" + escapeText(text) + "</response>\n";
}

void KvnXmlWriter::error(const QString &text)
{
    m_document += "<error>" + escapeText(text) + "</error>\n";
}

QByteArray KvnXmlWriter::finish()
{
    // Returns a copy and leaves m_document open, so a second call gives the same document, not a
    // doubled end tag.
    return m_document + "</kvnxml>\n";
}
