#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include <memory>

class KVNXmlHandler;
class KVNXmlReader;
class QIODevice;
class QNetworkReply;

// The body of a device's 200 answer, read as it arrives: a device's XML reply into the
// parser, an older device's HTML page (failed by its error marker as it comes, read as an
// XML reply when it is one), or a download into its output. XML and HTML replies may hold
// at most the process's reply limit, so that a device that never stops sending does not
// fill the memory; a download goes to its file and has no limit.
//
// Each read gives an error code (KVNRequest::ErrorCode; 0 to go on) and, for a code of the
// HTTP client's range or an HTML error, the text that goes with it.
class ReplyReader
{
    Q_DECLARE_TR_FUNCTIONS(KVNRequest)

public:
    ReplyReader();
    ~ReplyReader();
    ReplyReader(const ReplyReader &) = delete;
    ReplyReader &operator=(const ReplyReader &) = delete;

    void setOldHtml(bool on) { m_oldHtml = on; }
    // Download mode, with the output the body goes to (none: the body is dropped).
    void setDownload(bool on, QIODevice *output);
    bool downloadMode() const { return m_download; }

    // A new request starts: the parser is cleared, nothing is read yet.
    void start();
    int read(QNetworkReply *reply, QString *errorText);
    // The error code the end of a 200 reply gives, of an XML reply or an old HTML page.
    int endError();
    // The request ended: an output it opened is closed.
    void finish();
    // Closes the output if it is open and, with remove, deletes its file.
    void closeOutput(bool remove);

    KVNXmlHandler *parser() const { return m_parser.get(); }
    qint64 bytesReceived() const { return m_bytesReceived; }

private:
    bool withinLimit(qint64 bytes);
    int readXml(QNetworkReply *reply);
    int readHtml(QNetworkReply *reply, QString *errorText);
    int readDownload(QNetworkReply *reply, QString *errorText);
    int xmlEndError();

    std::unique_ptr<KVNXmlHandler> m_parser; // created by the first request
    std::unique_ptr<KVNXmlReader> m_xmlReader;
    QPointer<QIODevice> m_output;
    bool m_outputOpenedHere = false;
    bool m_download = false;
    bool m_oldHtml = false;
    QByteArray m_htmlPage;
    qint64 m_replyBytes = 0; // of the XML or HTML reply read so far
    // Download mode: bytes written to the output; otherwise the reply's Content-Length.
    qint64 m_bytesReceived = 0;
};
