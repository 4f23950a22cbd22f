#include "device/replyreader.h"

#include "device/kvnrequest.h"
#include "device/kvnxmlhandler.h"
#include "device/kvnxmlreader.h"
#include "device/requestcontext.h"

#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>

namespace {

const QByteArray htmlErrorMarker = "Error:&nbsp;</font>";

// Whether an answer of the old protocol is no HTML page but a device's XML reply, whose
// root is "kvnxml" or "kvninfo" (after a byte order mark, the declaration and comments).
bool isKvnXmlDocument(const QByteArray &page)
{
    static const QRegularExpression start(
        QStringLiteral("^(\\x{FEFF})?\\s*(<\\?xml[^>]*\\?>\\s*)?(<!--.*?-->\\s*)*"
                       "<(kvnxml|kvninfo)[\\s/>]"),
        QRegularExpression::DotMatchesEverythingOption);
    return start.match(QString::fromLatin1(page.left(4096))).hasMatch();
}

} // namespace

ReplyReader::ReplyReader() = default;
ReplyReader::~ReplyReader() = default;

void ReplyReader::setDownload(bool on, QIODevice *output)
{
    m_download = on;
    m_output = output;
    if (on) {
        m_bytesReceived = 0;
        m_outputOpenedHere = false;
    }
}

void ReplyReader::start()
{
    if (m_parser) {
        m_parser->clear();
    } else {
        m_parser = std::make_unique<KVNXmlHandler>();
        m_xmlReader = std::make_unique<KVNXmlReader>(m_parser.get());
    }
    m_xmlReader->reset();
    m_htmlPage.clear();
    m_replyBytes = 0;
}

int ReplyReader::read(QNetworkReply *reply, QString *errorText)
{
    if (m_download)
        return readDownload(reply, errorText);
    if (m_oldHtml)
        return readHtml(reply, errorText);
    return readXml(reply);
}

void ReplyReader::finish()
{
    if (m_download && m_output && m_output->isOpen() && m_outputOpenedHere)
        m_output->close();
}

void ReplyReader::closeOutput(bool remove)
{
    if (!m_download || !m_output)
        return;
    if (m_output->isOpen())
        m_output->close();
    // The end of the request has closed an output it opened itself; a partial file
    // must still go.
    if (remove) {
        if (auto *file = qobject_cast<QFile *>(m_output.data()))
            file->remove();
    }
}

bool ReplyReader::withinLimit(qint64 bytes)
{
    m_replyBytes += bytes;
    return m_replyBytes <= RequestContext::instance().maxReplySize();
}

int ReplyReader::readXml(QNetworkReply *reply)
{
    m_bytesReceived = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // What is there, in one piece of its size (readAll() starts every read with 16 KiB).
    const QByteArray chunk = reply->read(reply->bytesAvailable());
    if (!withinLimit(chunk.size()))
        return KVNRequest::ReplyTooLarge;
    if (!m_xmlReader->addChunk(chunk))
        return KVNRequest::InvalidXml;
    return m_parser->errorSeen() ? KVNRequest::DeviceError : KVNRequest::NoError;
}

int ReplyReader::readHtml(QNetworkReply *reply, QString *errorText)
{
    const QByteArray chunk = reply->read(reply->bytesAvailable());
    if (!withinLimit(chunk.size()))
        return KVNRequest::ReplyTooLarge;
    m_htmlPage += chunk;
    const int marker = m_htmlPage.indexOf(htmlErrorMarker);
    if (marker < 0)
        return KVNRequest::NoError;
    const QString rest = QString::fromLatin1(m_htmlPage.mid(marker + htmlErrorMarker.size()));
    const int dot = rest.indexOf(QLatin1Char('.'));
    const int lineFeed = rest.indexOf(QLatin1Char('\n'));
    if (dot >= 0)
        *errorText = rest.left(dot + 1);
    else if (lineFeed >= 0)
        *errorText = rest.left(lineFeed + 1);
    else
        *errorText = tr("HTML Error");
    return KVNRequest::HtmlError;
}

int ReplyReader::readDownload(QNetworkReply *reply, QString *errorText)
{
    if (!m_output) {
        reply->readAll(); // nowhere to go: the body is dropped
        return KVNRequest::NoError;
    }
    if (!m_output->isOpen() || !m_output->isWritable()) {
        if (!m_output->open(QIODevice::WriteOnly | QIODevice::Append)) {
            // A download with nowhere to go must not pass for a complete one.
            const auto *file = qobject_cast<const QFileDevice *>(m_output.data());
            *errorText = tr("Failed to open %1: %2")
                             .arg(file ? file->fileName() : QString(), m_output->errorString());
            m_output = nullptr;
            reply->readAll();
            return KVNRequest::UnknownError;
        }
        m_outputOpenedHere = true;
    }
    const QByteArray bytes = reply->readAll();
    if (m_output->write(bytes) != bytes.size()) {
        // A short write must not pass for a complete download.
        *errorText = tr("Failed to write the download: %1").arg(m_output->errorString());
        return KVNRequest::UnknownError;
    }
    m_bytesReceived += bytes.size();
    return KVNRequest::NoError;
}

int ReplyReader::endError()
{
    if (!m_oldHtml)
        return xmlEndError();
    // An old device's page that reports an error was failed by its marker as it came. A
    // page that is a device's XML reply is read as one: its "error" element fails the request.
    if (!isKvnXmlDocument(m_htmlPage))
        return KVNRequest::NoError;
    if (!m_xmlReader->addChunk(m_htmlPage))
        return KVNRequest::InvalidXml;
    return xmlEndError();
}

// The end of the input can complete what the reader held back (the rest of a reply behind
// a large value), an "error" element included.
int ReplyReader::xmlEndError()
{
    if (!m_xmlReader->finish())
        return KVNRequest::InvalidXml;
    return m_parser->errorSeen() ? KVNRequest::DeviceError : KVNRequest::NoError;
}
