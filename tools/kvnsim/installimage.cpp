/*
 * Splits an uploaded install image into queue records, driver records and raw driver files. The
 * reader first looks for the end of the XML document, then parses that part into the two record
 * lists, and last cuts the remaining bytes into files. This order is needed because the files
 * carry no names: they get them from the driver records parsed before. After a failed read the
 * lists can hold part of the image, so the return value must be looked at first.
 */
#include "installimage.h"

#include "textdecoding.h"

#include <QIODevice>
#include <QXmlStreamReader>

namespace {

const QByteArray documentEnd = "</kvninfo>";

} // namespace

bool InstallImage::read(QIODevice *input, QString *error)
{
    // Lets one object read several images. readFiles also depends on it, as it uses the size of
    // m_files as the index of the next name.
    m_printers.clear();
    m_drivers.clear();
    m_files.clear();
    // The input must be seekable: it is rewound here and positioned again before the files are
    // read.
    input->seek(0);
    // The document ends at the first "</kvninfo>": inside it every "<" of a value is
    // escaped, so the tag cannot occur earlier.
    QByteArray document;
    // Stays negative until the end tag is found; the loop also stops when the input yields nothing
    // more.
    qsizetype end = -1;
    while (end < 0) {
        const QByteArray chunk = input->read(64 * 1024);
        if (chunk.isEmpty())
            break;
        // Steps back by the tag's length so that a tag split between two chunks is still found:
        // with 65536 bytes buffered, the search resumes at 65526 instead of rescanning everything.
        const qsizetype searchFrom = qMax<qsizetype>(0, document.size() - documentEnd.size());
        document.append(chunk);
        end = document.indexOf(documentEnd, searchFrom);
        // Tested only while the tag is missing, so the buffer never grows more than one chunk
        // beyond the limit.
        if (end < 0 && document.size() > maxDocumentSize) {
            *error = QStringLiteral("configuration file too large");
            return false;
        }
    }
    if (end < 0) {
        *error = QStringLiteral("configuration file without its kvninfo end tag");
        return false;
    }
    qint64 filesStart = end + documentEnd.size();
    if (filesStart < document.size() && document[filesStart] == '\r')
        ++filesStart;
    if (filesStart < document.size() && document[filesStart] == '\n')
        ++filesStart;
    // The last chunk can run on into the driver files, and the parser must see the document alone.
    document.truncate(end + documentEnd.size());
    if (!parseDocument(document, error))
        return false;
    // Reading began at offset 0, so a position in the buffer is also a position in the input.
    input->seek(filesStart);
    return readFiles(input, error);
}

bool InstallImage::parseDocument(const QByteArray &document, QString *error)
{
    QXmlStreamReader xml(decodeMixedText(document));
    // Tells which record a param, file or data element belongs to. Outside a printer or driver
    // such values are dropped.
    enum class Context { None, Printer, Driver } context = Context::None;
    QueueRecord printer;
    DriverRecord driver;
    QString paramName;
    bool sawRoot = false;
    // A parse error also makes atEnd true, so the loop ends on it and the error is told apart only
    // afterwards.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (!sawRoot) {
                if (name != u"kvninfo") {
                    *error = QStringLiteral("configuration file does not start with kvninfo");
                    return false;
                }
                sawRoot = true;
            } else if (name == u"printer") {
                context = Context::Printer;
                // A fresh record keeps values of the previous printer from leaking into this one.
                printer = QueueRecord();
            } else if (name == u"driver") {
                context = Context::Driver;
                driver = DriverRecord();
                // Without this, a driver that lacks these params would keep the defaults of
                // DriverRecord as if the document had given them.
                driver.version.clear();
                driver.environment.clear();
            } else if (name == u"param") {
                // The attribute must be fetched first, because readElementText moves the reader on
                // to the closing tag.
                paramName = xml.attributes().value("name").toString();
                const QString value = xml.readElementText();
                if (context == Context::Printer && !paramName.isEmpty())
                    printer.setParam(paramName, value);
                else if (context == Context::Driver && paramName == "name")
                    driver.name = value;
                else if (context == Context::Driver && paramName == "version")
                    driver.version = value;
                else if (context == Context::Driver && paramName == "environment")
                    driver.environment = value;
            } else if (name == u"file" && context == Context::Driver) {
                // An empty name is skipped, as it would otherwise claim a place in the list that
                // names the driver files.
                const QString file = xml.readElementText();
                if (!file.isEmpty())
                    driver.files << file;
            } else if (name == u"data" || name == u"secdesc" || name == u"init") {
                // Elements that merely wrap these have no branch of their own, so the values are
                // found at whatever depth they stand inside the record.
                const QString text = xml.readElementText();
                if (context == Context::Printer && name == u"data")
                    printer.data = text;
                else if (context == Context::Printer && name == u"secdesc")
                    printer.secdesc = text;
                else if (context == Context::Driver && name == u"data")
                    driver.data = text;
                else if (context == Context::Driver && name == u"init")
                    driver.init = text;
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"printer" && context == Context::Printer) {
                if (!printer.name().isEmpty())
                    m_printers.append(printer);
                context = Context::None;
            } else if (xml.name() == u"driver" && context == Context::Driver) {
                // A driver without a name is dropped along with its file names, so it does not
                // count towards the files expected later.
                if (!driver.name.isEmpty())
                    m_drivers.append(driver);
                context = Context::None;
            }
        }
    }
    // Records completed before the error stay in the lists, although the read fails.
    if (xml.hasError()) {
        *error = QStringLiteral("invalid configuration file: %1 (line %2)")
                     .arg(xml.errorString())
                     .arg(xml.lineNumber());
        return false;
    }
    return true;
}

bool InstallImage::readFiles(QIODevice *input, QString *error)
{
    const QByteArray files = input->readAll();
    const QStringList names = fileNames();
    qsizetype start = 0;
    while (start < files.size()) {
        // Ensures a full header is present before its magic is read.
        if (files.size() - start < DriverFile::headerSize) {
            *error = QStringLiteral("truncated driver file header");
            return false;
        }
        const quint32 magic = DriverFile::readLittleEndian(files.constData() + start);
        if (!DriverFile::magicValid(magic)) {
            *error =
                QStringLiteral("invalid driver file (magic 0x%1)").arg(magic, 8, 16, QChar('0'));
            return false;
        }
        // The files follow each other with nothing between them, and the header names
        // neither size nor name: a file ends where the next header's magic begins.
        const qsizetype end = nextMagic(files, start + DriverFile::headerSize);
        // The number of files stored so far is the index of the next name, so this must be tested
        // before names.at. With three names, a fourth file is refused.
        if (m_files.size() == names.size()) {
            *error =
                QStringLiteral("more driver files than the drivers name (%1)").arg(names.size());
            return false;
        }
        DriverFile file;
        file.name = names.at(m_files.size());
        file.bytes = files.mid(start, end - start);
        m_files.append(file);
        start = end;
    }
    // Fewer files than names are accepted, down to none at all; the remaining names then have no
    // entry in m_files.
    return true;
}

// Tries every byte offset, since files need not begin on an aligned one. The bound keeps the
// four-byte read inside the buffer: of 100 bytes, offset 96 is the last one tried. With no match
// the total size is returned, so the last file runs to the end.
qsizetype InstallImage::nextMagic(const QByteArray &files, qsizetype from)
{
    for (qsizetype at = from; at + 4 <= files.size(); ++at) {
        if (DriverFile::magicValid(DriverFile::readLittleEndian(files.constData() + at)))
            return at;
    }
    return files.size();
}

QStringList InstallImage::fileNames() const
{
    // The manager appends the files in the order its drivers first name them.
    QStringList names;
    // A file shared by drivers counts once, at its first place: drivers naming a, b and b, c give
    // a, b, c, and so three files.
    for (const DriverRecord &driver : m_drivers) {
        for (const QString &name : driver.files) {
            if (!names.contains(name))
                names << name;
        }
    }
    return names;
}
