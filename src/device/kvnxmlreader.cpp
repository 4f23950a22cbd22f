#include "device/kvnxmlreader.h"

#include "device/kvnxmlhandler.h"
#include "device/recenttexts.h"

#include <QVarLengthArray>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <utility>

namespace {

// libxml2 detects the encoding (byte order marks, UTF-16) from the bytes the parser is
// created with; it needs four of them.
constexpr qsizetype headSize = 4;
// libxml2 takes lengths as int: larger chunks go to it in pieces.
constexpr qsizetype maxPiece = qsizetype(1) << 30;
// Inside a construct libxml2 cannot finish yet (a long CDATA section, a start tag with a
// huge attribute), each xmlParseChunk() rescans all it holds unparsed: fed chunk by chunk,
// that is quadratic. Past this much unparsed input, chunks are gathered until they are
// half as large as it, so the rescans add up to a few times the construct's size.
constexpr qsizetype bigConstruct = qsizetype(32) << 10;
// Scratch buffers are kept between runs for speed, but not when one huge run made them
// big: that memory would otherwise stay with the reader until it is destroyed.
constexpr qsizetype maxKeptCapacity = qsizetype(1) << 20;

// The declaration that may name the encoding is looked for within this many first bytes.
constexpr qsizetype maxDeclaration = 1024;

qsizetype firstNonBlank(const QByteArray &bytes)
{
    qsizetype at = 0;
    while (at < bytes.size() &&
           (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
        ++at;
    return at;
}

void recycle(QByteArray &buffer)
{
    if (buffer.capacity() > maxKeptCapacity)
        buffer.clear();
    else
        buffer.resize(0);
}

constexpr QByteArrayView lessThan("&lt;");

// libxml2 does not substitute entities in attribute values: the "&amp;" the reader wrote
// for each "&" arrives as "&#38;". Every "&" in a value starts one, as the reply's own
// "&" never reach the parser unescaped; one followed by "lt;" was the device's "&lt;".
void appendDecoded(QByteArray &out, QByteArrayView value)
{
    static constexpr QByteArrayView reference("&#38;");
    qsizetype from = 0;
    qsizetype at;
    while ((at = value.indexOf(reference, from)) >= 0) {
        out.append(value.data() + from, at - from);
        from = at + reference.size();
        if (value.sliced(from).startsWith(lessThan.sliced(1))) {
            out.append('<');
            from += lessThan.size() - 1;
        } else {
            out.append('&');
        }
    }
    out.append(value.data() + from, value.size() - from);
}

QByteArrayView bytes(const xmlChar *text)
{
    return QByteArrayView(reinterpret_cast<const char *>(text));
}

} // namespace

struct KVNXmlReader::Callbacks
{
    static KVNXmlReader *reader(void *context) { return static_cast<KVNXmlReader *>(context); }

    static void startElement(void *context, const xmlChar *name, const xmlChar *, const xmlChar *,
                             int, const xmlChar **, int count, int, const xmlChar **attributes)
    {
        reader(context)->onStartElement(name, count, attributes);
    }

    static void endElement(void *context, const xmlChar *name, const xmlChar *, const xmlChar *)
    {
        reader(context)->onEndElement(name);
    }

    static void text(void *context, const xmlChar *text, int length)
    {
        reader(context)->onText(text, length);
    }

    static void cdata(void *context, const xmlChar *text, int length)
    {
        reader(context)->onCdata(text, length);
    }

#if LIBXML_VERSION >= 21200
    static void error(void *context, const xmlError *error)
#else
    static void error(void *context, xmlErrorPtr error)
#endif
    {
        reader(context)->onError(error);
    }

    // A comment or processing instruction ends a stretch of character data: "&l<!---->t;"
    // holds no "&lt;".
    static void comment(void *context, const xmlChar *)
    {
        reader(context)->onMarkup();
    }

    static void instruction(void *context, const xmlChar *, const xmlChar *)
    {
        reader(context)->onMarkup();
    }

    static void ignore(void *, const char *, ...) {}

    // libxml2 reports some errors without a parser context (a failed conversion from the
    // declared encoding) through the thread's own handlers, which print to stderr. While
    // the reader calls libxml2 they come to the reader like the others.
    class Redirect
    {
    public:
        explicit Redirect(KVNXmlReader *reader)
            : m_structured(xmlStructuredError), m_structuredContext(xmlStructuredErrorContext),
              m_generic(xmlGenericError), m_genericContext(xmlGenericErrorContext)
        {
            xmlSetStructuredErrorFunc(reader, error);
            xmlSetGenericErrorFunc(nullptr, ignore);
        }
        Redirect(const Redirect &) = delete;
        Redirect &operator=(const Redirect &) = delete;
        ~Redirect()
        {
            xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
            xmlSetGenericErrorFunc(m_genericContext, m_generic);
        }

    private:
        xmlStructuredErrorFunc m_structured;
        void *m_structuredContext;
        xmlGenericErrorFunc m_generic;
        void *m_genericContext;
    };

    // Only what the reader needs: with no entity, DTD or resolver callbacks libxml2 has
    // nowhere to keep a declared entity and nothing to load one with.
    static const xmlSAXHandler &handler()
    {
        static const xmlSAXHandler sax = [] {
            xmlInitParser();
            xmlSAXHandler h;
            std::memset(&h, 0, sizeof h);
            h.initialized = XML_SAX2_MAGIC;
            h.startElementNs = startElement;
            h.endElementNs = endElement;
            h.characters = text;
            // White space between tags is text like any other (the same callback also
            // spares libxml2 deciding which is which).
            h.ignorableWhitespace = text;
            h.cdataBlock = cdata;
            h.comment = comment;
            h.processingInstruction = instruction;
            // Errors come here instead of libxml2's default printing to stderr.
            h.serror = error;
            return h;
        }();
        return sax;
    }
};

KVNXmlReader::KVNXmlReader(KVNXmlHandler *handler) : m_handler(handler) {}

KVNXmlReader::~KVNXmlReader()
{
    releaseParser();
}

void KVNXmlReader::reset()
{
    releaseParser();
    m_start.clear();
    m_lenientText.reset();
    m_encodingKnown = false;
    m_lenient = false;
    m_head.clear();
    m_pending.clear();
    recycle(m_escaped);
    m_text.clear();
    m_plainFrom = 0;
    recycle(m_attributeBytes);
    m_refusal.clear();
    m_cdataSkip = 0;
    m_parserError.clear();
    m_parserErrorLevel = 0;
    m_conversionFailed = false;
    m_depth = 0;
    m_refused = false;
    m_rootClosed = false;
    m_started = false;
    m_failed = false;
    m_finished = false;
}

bool KVNXmlReader::addChunk(const QByteArray &chunk)
{
    if (m_failed || m_finished)
        return !m_failed;
    if (m_encodingKnown)
        return feed(chunk);
    qsizetype from = 0;
    if (!m_started) {
        from = firstNonBlank(chunk);
        if (from == chunk.size())
            return true;
        m_started = true;
    }
    m_start.append(chunk.constData() + from, chunk.size() - from);
    if (!decideEncoding(false))
        return true;
    return feed(std::exchange(m_start, QByteArray()));
}

bool KVNXmlReader::decideEncoding(bool final)
{
    // Only a declaration at the very start names the encoding. It is short, so a look at
    // the first bytes decides, the same way however the reply was split.
    QByteArrayView start = QByteArrayView(m_start).first(qMin(m_start.size(), maxDeclaration));
    if (start.size() < 8 && !final)
        return false;
    bool lenient = false;
    // UTF-16, UCS-4 and EBCDIC documents are libxml2's to recognise and decode.
    const bool wide = start.startsWith("\xfe\xff") || start.startsWith("\xff\xfe") ||
                      start.first(qMin<qsizetype>(start.size(), 4)).contains('\0') ||
                      start.startsWith("\x4c\x6f\xa7\x94");
    if (!wide) {
        if (start.startsWith("\xef\xbb\xbf"))
            start = start.sliced(3);
        if (start.startsWith("<?xml")) {
            const qsizetype end = start.indexOf("?>");
            if (end < 0 && !final && m_start.size() < maxDeclaration)
                return false;
            lenient = !start.first(end < 0 ? start.size() : end).contains("encoding");
        } else {
            lenient = true;
        }
    }
    m_lenient = lenient;
    m_encodingKnown = true;
    return true;
}

bool KVNXmlReader::feed(const QByteArray &chunk)
{
    const QByteArray &text = m_lenient ? m_lenientText.repair(chunk) : chunk;
    const QByteArray &input = escaped(text);
    bool ok = true;
    if (m_context != nullptr && !m_pending.isEmpty()) {
        m_pending.append(input);
    } else if (m_context != nullptr && unparsed() > bigConstruct) {
        m_pending = input;
    } else {
        ok = push(input.constData(), input.size(), false);
    }
    recycle(m_escaped);
    if (ok && !m_pending.isEmpty() && m_pending.size() >= unparsed() / 2) {
        ok = push(m_pending.constData(), m_pending.size(), false);
        m_pending.clear();
    }
    return ok;
}

qsizetype KVNXmlReader::unparsed() const
{
    return m_context->input != nullptr ? m_context->input->end - m_context->input->cur : 0;
}

bool KVNXmlReader::finish()
{
    if (m_failed || m_finished)
        return !m_failed;
    if (m_started && !m_encodingKnown) {
        decideEncoding(true);
        if (!feed(std::exchange(m_start, QByteArray()))) {
            m_finished = true;
            return false;
        }
    }
    m_finished = true;
    if (!m_started)
        return true;
    QByteArray rest = std::exchange(m_pending, QByteArray());
    if (m_lenient)
        rest += m_lenientText.flush(); // Latin-1 bytes only: nothing to escape
    if (!push(rest.constData(), rest.size(), true))
        return false;
    // libxml2 reports a cut-off document in its own terms; the reply's are clearer.
    if (!m_rootClosed) {
        qint64 line, column;
        position(&line, &column);
        return fail(line, column, tr("The reply ended before the document was complete."));
    }
    // Once the document's end is parsed, libxml2 can stop at bytes that the declared
    // encoding cannot convert without reporting it; only its input buffer keeps the error.
    // Read in other pieces, the same reply fails: so it fails here too.
    if (m_context->input != nullptr && m_context->input->buf != nullptr &&
        m_context->input->buf->error != 0) {
        qint64 line, column;
        position(&line, &column);
        return fail(line, column,
                    tr("The reply holds bytes that its declared encoding cannot convert."));
    }
    releaseParser();
    return true;
}

const QByteArray &KVNXmlReader::escaped(const QByteArray &chunk)
{
    // memchr skips the runs without "&" (most chunks have none) far faster than a loop.
    const char *const end = chunk.constEnd();
    const char *next = static_cast<const char *>(std::memchr(chunk.constData(), '&', chunk.size()));
    if (next == nullptr)
        return chunk;
    qsizetype ampersands = 0;
    for (const char *at = next; at != nullptr;
         at = static_cast<const char *>(std::memchr(at + 1, '&', end - at - 1)))
        ++ampersands;
    m_escaped.resize(chunk.size() + 4 * ampersands);
    char *out = m_escaped.data();
    const char *from = chunk.constData();
    while (next != nullptr) {
        std::memcpy(out, from, next + 1 - from);
        out += next + 1 - from;
        std::memcpy(out, "amp;", 4);
        out += 4;
        from = next + 1;
        next = static_cast<const char *>(std::memchr(from, '&', end - from));
    }
    std::memcpy(out, from, end - from);
    return m_escaped;
}

bool KVNXmlReader::push(const char *data, qsizetype size, bool terminate)
{
    if (m_context == nullptr) {
        const qsizetype take = qMin(headSize - m_head.size(), size);
        m_head.append(data, take);
        data += take;
        size -= take;
        if (m_head.size() < headSize && !terminate)
            return true;
        if (!createParser())
            return false;
    }
    if (size == 0 && !terminate)
        return true;
    const Callbacks::Redirect redirect(this);
    do {
        const qsizetype piece = qMin(size, maxPiece);
        const int result = xmlParseChunk(m_context, data, int(piece), terminate && piece == size);
        if (!checkParse(result))
            return false;
        data += piece;
        size -= piece;
    } while (size > 0);
    return true;
}

bool KVNXmlReader::createParser()
{
    const xmlSAXHandler &sax = Callbacks::handler();
    const Callbacks::Redirect redirect(this);
    m_context = xmlCreatePushParserCtxt(const_cast<xmlSAXHandler *>(&sax), this, m_head.constData(),
                                        int(m_head.size()), nullptr);
    m_head.clear();
    if (m_context == nullptr)
        return fail(0, 0, tr("Out of memory while reading the reply."));
    // No network; entities are not substituted and no DTD is loaded (neither option is
    // set), so a reply cannot make the parser fetch or expand anything. XML_PARSE_HUGE
    // lifts the 10 MB limits on a text, a CDATA section or input held unparsed: a
    // device's data may be that large, and the entity expansion the limits also guard
    // against cannot happen here.
    xmlCtxtUseOptions(m_context,
                      XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    return true;
}

void KVNXmlReader::releaseParser()
{
    if (m_context == nullptr)
        return;
    // A declared entity makes libxml2 keep a document of its own for it (its "SAX
    // compatibility" mode), which is the caller's to free. Nothing ever looks it up.
    if (m_context->myDoc != nullptr)
        xmlFreeDoc(m_context->myDoc);
    xmlFreeParserCtxt(m_context);
    m_context = nullptr;
}

bool KVNXmlReader::checkParse(int result)
{
    if (m_refused)
        return fail(m_refusalLine, m_refusalColumn, m_refusal);
    if (result == 0)
        return true;
    // The end of a cut-off document is finish()'s to report, unless the reply could not
    // even be converted from its encoding.
    if (m_finished && !m_rootClosed && !m_conversionFailed)
        return true;
    QString message = m_parserError;
    qint64 line = m_parserErrorLine;
    qint64 column = m_parserErrorColumn;
    if (message.isEmpty()) {
        const xmlError *last = xmlCtxtGetLastError(m_context);
        if (last != nullptr && last->message != nullptr) {
            message = QString::fromUtf8(last->message).trimmed();
            line = last->line;
            column = last->int2;
        } else {
            message = tr("The reply is not well-formed XML.");
            position(&line, &column);
        }
    }
    return fail(line, column, message);
}

void KVNXmlReader::position(qint64 *line, qint64 *column) const
{
    if (m_context != nullptr && m_context->input != nullptr) {
        *line = m_context->input->line;
        *column = m_context->input->col;
    } else {
        *line = 0;
        *column = 0;
    }
}

bool KVNXmlReader::fail(qint64 line, qint64 column, const QString &message)
{
    m_failed = true;
    // Nothing more is parsed: the parser's memory can go now.
    releaseParser();
    m_text.clear();
    m_plainFrom = 0;
    m_pending.clear();
    m_handler->fatalError(line, column, message);
    return false;
}

void KVNXmlReader::onStartElement(const unsigned char *name, int count,
                                  const unsigned char **attributes)
{
    if (m_refused || !deliverText())
        return;
    ++m_depth;

    // libxml2 gives five pointers an attribute: local name, prefix, URI, value, value end.
    QVarLengthArray<KVNXmlAttribute, 8> list;
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 8> decoded; // list index, offset
    m_attributeBytes.resize(0);
    for (int i = 0; i < count; ++i) {
        const xmlChar *const *attribute = attributes + 5 * i;
        // The grammar has no namespaces: "x:name" is not the "name" it means.
        if (attribute[1] != nullptr)
            continue;
        const QByteArrayView value(reinterpret_cast<const char *>(attribute[3]),
                                   attribute[4] - attribute[3]);
        if (value.contains('&')) {
            decoded.append({list.size(), m_attributeBytes.size()});
            appendDecoded(m_attributeBytes, value);
        }
        list.append({bytes(attribute[0]), value});
    }
    // Decoded values are pointed at once m_attributeBytes has stopped growing.
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const qsizetype from = decoded[i].second;
        const qsizetype to =
            i + 1 < decoded.size() ? decoded[i + 1].second : m_attributeBytes.size();
        list[decoded[i].first].value =
            QByteArrayView(m_attributeBytes.constData() + from, to - from);
    }

    if (!m_handler->startElement(bytes(name), KVNXmlAttributes(list.constData(), list.size()))) {
        QString message = m_handler->errorString();
        if (message.isEmpty())
            message = tr("Unexpected element %1 at the start of the document.")
                          .arg(QString::fromUtf8(bytes(name)));
        refuse(message);
    }
}

void KVNXmlReader::onEndElement(const unsigned char *name)
{
    if (m_refused || !deliverText())
        return;
    if (--m_depth == 0)
        m_rootClosed = true;
    if (!m_handler->endElement(bytes(name)))
        refuse(m_handler->errorString());
}

void KVNXmlReader::onText(const unsigned char *text, int length)
{
    // libxml2 hands a run over in pieces (at chunk ends, around each "&", for CDATA):
    // gathered here, it is converted once.
    if (m_refused)
        return;
    const qsizetype from = m_text.size();
    m_text.append(reinterpret_cast<const char *>(text), length);
    resolveLessThan(from);
}

void KVNXmlReader::resolveLessThan(qsizetype appendedFrom)
{
    // The "&" of a device's "&lt;" arrives as a piece of its own: a reference may begin up
    // to three bytes before the new piece, but not before the stretch of character data.
    // This runs for every piece of every text: memchr passes over the pieces without "&"
    // (nearly all) far faster than a search for the whole reference does.
    qsizetype at = qMax(m_plainFrom, appendedFrom - (lessThan.size() - 1));
    while (at < m_text.size()) {
        const char *const data = m_text.constData();
        const auto *ampersand =
            static_cast<const char *>(std::memchr(data + at, '&', size_t(m_text.size() - at)));
        if (ampersand == nullptr)
            return;
        at = ampersand - data;
        if (QByteArrayView(m_text).sliced(at).startsWith(lessThan))
            m_text.replace(at, lessThan.size(), "<", 1);
        ++at;
    }
}

void KVNXmlReader::onMarkup()
{
    m_plainFrom = m_text.size();
}

void KVNXmlReader::onCdata(const unsigned char *text, int length)
{
    if (m_refused)
        return;
    // CDATA is taken as written, so the "amp;" the reader put after each "&" shows up
    // here and is dropped again. libxml2 may cut a section anywhere, even inside one.
    const char *data = reinterpret_cast<const char *>(text);
    const char *const end = data + length;
    while (data < end) {
        if (m_cdataSkip > 0) {
            const qsizetype skip = qMin<qsizetype>(m_cdataSkip, end - data);
            m_cdataSkip -= int(skip);
            data += skip;
            continue;
        }
        const char *ampersand = static_cast<const char *>(std::memchr(data, '&', end - data));
        const char *stop = ampersand != nullptr ? ampersand + 1 : end;
        m_text.append(data, stop - data);
        data = stop;
        if (ampersand != nullptr)
            m_cdataSkip = 4;
    }
    m_plainFrom = m_text.size();
}

void KVNXmlReader::onError(const _xmlError *error)
{
    // The first error of the highest severity is the cause; later ones tend to follow
    // from it. Warnings never fail a reply.
    if (error->level < XML_ERR_ERROR)
        return;
    if (error->domain == XML_FROM_I18N || error->domain == XML_FROM_IO)
        m_conversionFailed = true;
    if (int(error->level) <= m_parserErrorLevel)
        return;
    m_parserErrorLevel = error->level;
    m_parserError = QString::fromUtf8(error->message).trimmed();
    m_parserErrorLine = error->line;
    m_parserErrorColumn = error->int2;
    // Errors raised outside the parser (conversions) carry no position of their own.
    if (m_parserErrorLine == 0)
        position(&m_parserErrorLine, &m_parserErrorColumn);
}

bool KVNXmlReader::deliverText()
{
    if (m_text.isEmpty())
        return true;
    QString text = RecentTexts::texts().text(m_text);
    recycle(m_text);
    m_plainFrom = 0;
    // Conversion reserves a code unit a byte; multi-byte text would keep that slack.
    if (text.capacity() - text.size() > text.size() / 4 + 16)
        text.squeeze();
    if (m_handler->characters(text))
        return true;
    refuse(m_handler->errorString());
    return false;
}

void KVNXmlReader::refuse(const QString &message)
{
    m_refused = true;
    m_refusal = message.isEmpty() ? tr("The reply was refused.") : message;
    position(&m_refusalLine, &m_refusalColumn);
    xmlStopParser(m_context);
}
