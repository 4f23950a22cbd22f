#include "device/kvnxmlreader.h"

#include "device/kvnxmlhandler.h"

namespace {
bool isBlank(const QByteArray &bytes)
{
    for (char c : bytes) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}
} // namespace

KVNXmlReader::KVNXmlReader(KVNXmlHandler *handler)
    : m_handler(handler)
{
}

void KVNXmlReader::reset()
{
    m_reader.clear();
    m_depth = 0;
    m_rootClosed = false;
    m_started = false;
    m_failed = false;
}

bool KVNXmlReader::addChunk(const QByteArray &chunk)
{
    if (m_failed)
        return false;
    if (!m_started && isBlank(chunk))
        return true;
    m_started = true;
    if (chunk.contains('&')) {
        QByteArray escaped = chunk;
        escaped.replace('&', "&amp;");
        m_reader.addData(escaped);
    } else {
        m_reader.addData(chunk);
    }
    return parseAvailable();
}

bool KVNXmlReader::finish()
{
    if (m_failed)
        return false;
    if (!m_started || m_rootClosed)
        return true;
    return fail(tr("The reply ended before the document was complete."));
}

bool KVNXmlReader::parseAvailable()
{
    while (!m_reader.atEnd()) {
        switch (m_reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++m_depth;
            if (!m_handler->startElement(m_reader.name(), m_reader.attributes())) {
                QString message = m_handler->errorString();
                if (message.isEmpty())
                    message = tr("Unexpected element %1 at the start of the document.")
                                  .arg(m_reader.name());
                return fail(message);
            }
            break;
        case QXmlStreamReader::EndElement:
            if (--m_depth == 0)
                m_rootClosed = true;
            m_handler->endElement(m_reader.name());
            break;
        case QXmlStreamReader::Characters:
            m_handler->characters(m_reader.text());
            break;
        default:
            break;
        }
    }
    if (m_reader.error() == QXmlStreamReader::NoError ||
        m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        return true;
    return fail(m_reader.errorString());
}

bool KVNXmlReader::fail(const QString &message)
{
    m_failed = true;
    m_handler->fatalError(m_reader.lineNumber(), m_reader.columnNumber(), message);
    return false;
}
