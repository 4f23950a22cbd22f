#pragma once

#include <QCoreApplication>
#include <QXmlStreamReader>

class KVNXmlHandler;

// Feeds a device reply to a KVNXmlHandler chunk by chunk as it arrives. Device texts
// never hold entity references: every "&" is taken literally.
class KVNXmlReader
{
    Q_DECLARE_TR_FUNCTIONS(KVNXmlReader)
public:
    explicit KVNXmlReader(KVNXmlHandler *handler);

    // The next chunk starts a new document.
    void reset();
    // Parses what the chunk completes. False once the document has failed; the
    // handler's errorString() then holds the message with line and column.
    bool addChunk(const QByteArray &chunk);
    // The reply has ended. A document that was begun and is still open fails here:
    // a cut-off reply is an error, not a success with part of the data.
    bool finish();

    bool failed() const { return m_failed; }
    // Whether anything but white space has arrived since the last reset.
    bool started() const { return m_started; }

private:
    bool parseAvailable();
    bool fail(const QString &message);

    KVNXmlHandler *m_handler;
    QXmlStreamReader m_reader;
    int m_depth = 0;
    bool m_rootClosed = false;
    bool m_started = false;
    bool m_failed = false;
};
