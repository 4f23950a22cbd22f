#pragma once

#include "device/lenientutf8.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

class KVNXmlHandler;
struct _xmlParserCtxt;
struct _xmlError;

// Feeds a device reply to a KVNXmlHandler chunk by chunk as it arrives, through
// libxml2's push parser. Devices write their texts as they are, except "<", which cannot
// stand in a text and comes as "&lt;": that one reference is read as "<" (outside CDATA),
// every other "&" is taken literally. Nothing is ever loaded from outside the reply (no
// DTD, no external entity, no network). White space before the document is skipped. A
// reply that declares its encoding is decoded by libxml2; one that does not is read
// leniently (LenientUtf8): bytes that are not UTF-8 count as Latin-1 and stray control
// characters are dropped.
class KVNXmlReader
{
    Q_DECLARE_TR_FUNCTIONS(KVNXmlReader)
public:
    explicit KVNXmlReader(KVNXmlHandler *handler);
    KVNXmlReader(const KVNXmlReader &) = delete;
    KVNXmlReader &operator=(const KVNXmlReader &) = delete;
    ~KVNXmlReader();

    // The next chunk starts a new document.
    void reset();
    // Parses what the chunk completes (inside a construct of over 32 KiB, such as a
    // long CDATA section, chunks are gathered into larger pieces first). False once the
    // document has failed; the handler's errorString() then holds the message with line
    // and column.
    bool addChunk(const QByteArray &chunk);
    // The reply has ended. A document that was begun and is still open fails here:
    // a cut-off reply is an error, not a success with part of the data. Chunks after
    // this are ignored until reset().
    bool finish();

    bool failed() const { return m_failed; }
    // Whether anything but white space has arrived since the last reset.
    bool started() const { return m_started; }

private:
    struct Callbacks;
    friend struct Callbacks;

    bool decideEncoding(bool final);
    bool feed(const QByteArray &chunk);
    const QByteArray &escaped(const QByteArray &chunk);
    bool push(const char *data, qsizetype size, bool terminate);
    qsizetype unparsed() const;
    bool createParser();
    void releaseParser();
    bool checkParse(int result);
    void position(qint64 *line, qint64 *column) const;
    bool fail(qint64 line, qint64 column, const QString &message);

    // Called from libxml2.
    void onStartElement(const unsigned char *name, int count, const unsigned char **attributes);
    void onEndElement(const unsigned char *name);
    void onText(const unsigned char *text, int length);
    void onCdata(const unsigned char *text, int length);
    void onMarkup();
    void resolveLessThan(qsizetype appendedFrom);
    void onError(const _xmlError *error);
    bool deliverText();
    void refuse(const QString &message);

    KVNXmlHandler *m_handler;
    _xmlParserCtxt *m_context = nullptr;
    QByteArray m_start;          // the first bytes, kept until they show the encoding
    QByteArray m_head;           // the first bytes, kept until the parser is created
    QByteArray m_escaped;        // a chunk with its "&" escaped
    QByteArray m_pending;        // chunks gathered inside a big construct
    QByteArray m_text;           // the UTF-8 bytes of the text run in progress
    qsizetype m_plainFrom = 0;   // where the run's last stretch of plain character data began
    QByteArray m_attributeBytes; // attribute values that needed decoding
    LenientUtf8 m_lenientText;
    QString m_refusal; // why a callback stopped the parse
    qint64 m_refusalLine = 0;
    qint64 m_refusalColumn = 0;
    QString m_parserError; // libxml2's first error of the document
    qint64 m_parserErrorLine = 0;
    qint64 m_parserErrorColumn = 0;
    int m_parserErrorLevel = 0;
    int m_cdataSkip = 0; // bytes of an inserted "amp;" still to drop from CDATA
    int m_depth = 0;
    bool m_conversionFailed = false; // the reply's encoding could not be converted
    bool m_refused = false;
    bool m_rootClosed = false;
    bool m_started = false;
    bool m_encodingKnown = false;
    bool m_lenient = false; // the reply names no encoding
    bool m_failed = false;
    bool m_finished = false;
};
