// A round trip through the device reply format: kvnsim's XML writer writes a reply built
// from the fuzzer's bytes (device records, parameters, printers, drivers, strings,
// responses and error elements, with texts full of "&", "<", markup look-alikes, line
// ends, non-ASCII and long runs), and the manager's reader must give every field back,
// read whole and in chunks, by a fresh handler and reader and by those that read another
// reply before (only the response of the reply before stays, until a reply brings its
// own). What it must give back is worked out here, from the reply's grammar and the
// reading rules, not by the manager's own code:
//
// - Every "&" is literal, except "&lt;", which reads as "<" (outside CDATA). The writer
//   writes "<" as "&lt;" and leaves the rest of a text as it is, so a text that holds
//   "&lt;" itself comes back with "<" there, and an attribute value with a '"' (which the
//   writer writes as "&quot;") comes back with "&quot;": the reader follows the
//   documented rule, not the writer.
// - XML's own rules apply beneath: line ends ("\r\n", "\r") read as "\n", and in an
//   attribute value every tab and line end reads as a space.
// - "]]>" may not stand in an element's text; a reply that holds one there is not XML and
//   must fail however it is cut.
//
// Texts never hold characters that XML does not allow at all (C0 controls other than tab
// and line ends, surrogates, U+FFFE, U+FFFF): the writer declares UTF-8, and a reply that
// declares its encoding is read strictly.
#include "device/kvn.h"
#include "device/kvnxmlhandler.h"
#include "device/kvnxmlreader.h"
#include "driverrecord.h"
#include "kvnxmlwriter.h"
#include "queuerecord.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>

namespace {

// Enough to cross the reader's and libxml2's buffer sizes, little enough to stay fast.
constexpr int maxTextLength = 48 * 1024;
constexpr int maxReplyTexts = 160 * 1024;

// Pieces that meet the reader's special cases: references it must leave alone or resolve,
// markup that must stay text, line ends, white space, and UTF-8 of two, three and four
// bytes (U+0085 is a line end in XML 1.1 only; U+FEFF is an ordinary character inside).
const char16_t *const specialPieces[] = {
    u"&",         u"<",          u">",      u"\"",         u"'",      u"&lt;",   u"&amp;",
    u"&#60;",     u"&gt;",       u"&l",     u"t;",         u"]]>",    u"]]",     u"]",
    u"<![CDATA[", u"<!-- x -->", u"<?pi?>", u"\r\n",       u"\r",     u"\n",     u"\t",
    u" ",         u"\u00e4",     u"\u20ac", u"\U0001F600", u"\u0085", u"\ufeff", u"\u00a0",
    u"</param>",  u"&#38;",      u"&quot;",
};

// A character XML allows, from any number.
char32_t xmlCharacter(uint32_t n)
{
    char32_t c = n % 0x110000;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        c += 0x20;
    if ((c >= 0xd800 && c <= 0xdfff) || c == 0xfffe || c == 0xffff)
        c = 0xfffd;
    return c;
}

class TextSource
{
public:
    explicit TextSource(FuzzedDataProvider &in) : m_in(in) {}

    QString text()
    {
        QString out;
        const int count = m_in.ConsumeIntegralInRange(0, 10);
        for (int i = 0; i < count && out.size() < maxTextLength; ++i) {
            switch (m_in.ConsumeIntegralInRange(0, 4)) {
            case 0: { // printable ASCII
                const std::string bytes =
                    m_in.ConsumeBytesAsString(m_in.ConsumeIntegralInRange(0, 24));
                for (unsigned char c : bytes)
                    out += QChar(0x20 + c % 0x5f);
                break;
            }
            case 1:
            case 2:
                out += QString::fromUtf16(specialPieces[m_in.ConsumeIntegralInRange<size_t>(
                    0, std::size(specialPieces) - 1)]);
                break;
            case 3: {
                const char32_t c = xmlCharacter(m_in.ConsumeIntegral<uint32_t>());
                out += QString::fromUcs4(&c, 1);
                break;
            }
            case 4: { // a long value: what there is so far, many times
                const int times = m_in.ConsumeIntegralInRange(2, 5000);
                if (!out.isEmpty())
                    out = out.repeated(qMin(times, maxTextLength / int(out.size()) + 1));
                break;
            }
            }
        }
        m_total += out.size();
        return out;
    }

    // A parameter name: mostly one the records know, sometimes any text.
    QString parameterName()
    {
        static const char *const names[] = {"name",
                                            "printer-info",
                                            "printer-location",
                                            "device-uri",
                                            "driver",
                                            "raw-port",
                                            "thinprint-id",
                                            "thinprint-class",
                                            "thinprint-driver",
                                            "source",
                                            "data",
                                            "secdesc",
                                            "",
                                            "ipaddr"};
        const size_t pick = m_in.ConsumeIntegralInRange<size_t>(0, std::size(names));
        return pick < std::size(names) ? QString::fromLatin1(names[pick]) : text();
    }

    bool more() const { return m_in.remaining_bytes() > 0 && m_total < maxReplyTexts; }

private:
    FuzzedDataProvider &m_in;
    qsizetype m_total = 0;
};

// What the reader must make of a text the writer wrote as element content.
QString readAsText(const QString &written)
{
    QString text = written;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1String("&lt;"), QLatin1String("<"));
}

// ... and as an attribute value.
QString readAsAttribute(const QString &written)
{
    QString text = written;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar &c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    return text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
}

// The fields of a printer, by the names of the parameters that fill them.
const std::pair<const char *, QString Printer::*> printerFields[] = {
    {"source", &Printer::source},
    {"name", &Printer::name},
    {"printer-info", &Printer::info},
    {"printer-location", &Printer::location},
    {"device-uri", &Printer::uri},
    {"driver", &Printer::driver},
    {"raw-port", &Printer::rawPort},
    {"thinprint-id", &Printer::thinprintId},
    {"thinprint-class", &Printer::thinprintClass},
    {"thinprint-driver", &Printer::thinprintDriver},
    {"data", &Printer::data},
    {"secdesc", &Printer::secdesc},
};

QString *printerField(Printer &printer, const QString &name)
{
    for (const auto &field : printerFields) {
        if (name == QLatin1String(field.first))
            return &(printer.*field.second);
    }
    return nullptr;
}

// The reply as the grammar says the handler must leave it.
struct ExpectedRecord
{
    QString name;
    QHash<QString, QString> values;
    QList<Printer> printers;
    QList<Driver> drivers;
};

struct Expected
{
    bool wellFormed = true;
    std::optional<ExpectedRecord> record;
    QHash<QString, QString> parameters;
    QStringList strings;
    bool responded = false;
    QString response;
    bool errorSeen = false;
    QString errorText;

    QString text(const QString &written)
    {
        if (written.contains(QLatin1String("]]>")))
            wellFormed = false;
        return readAsText(written);
    }

    ExpectedRecord &ensureRecord()
    {
        if (!record)
            record.emplace();
        return *record;
    }
};

// Writes one reply and notes what it must read as.
class ReplyBuilder
{
public:
    explicit ReplyBuilder(FuzzedDataProvider &in) : m_in(in), m_texts(in) {}

    void build()
    {
        writeSome({&ReplyBuilder::info, &ReplyBuilder::param, &ReplyBuilder::printer,
                   &ReplyBuilder::driver, &ReplyBuilder::string, &ReplyBuilder::response,
                   &ReplyBuilder::error},
                  12);
    }

    QByteArray reply() { return m_writer.finish(); }
    const Expected &expected() const { return m_expected; }

private:
    using Element = void (ReplyBuilder::*)();

    // Up to `most` elements, each of one of the kinds.
    void writeSome(std::initializer_list<Element> kinds, int most)
    {
        const int count = m_in.ConsumeIntegralInRange(0, most);
        for (int i = 0; i < count && m_texts.more(); ++i)
            (this->*kinds.begin()[m_in.ConsumeIntegralInRange<size_t>(0, kinds.size() - 1)])();
    }

    void info()
    {
        const QString name = m_texts.text();
        m_writer.beginInfo(name, m_in.ConsumeIntegral<int16_t>());
        m_expected.record.emplace();
        m_expected.record->name = readAsAttribute(name);
        m_expected.parameters.clear();
        writeSome({&ReplyBuilder::param, &ReplyBuilder::printer, &ReplyBuilder::driver,
                   &ReplyBuilder::string},
                  8);
        m_writer.endInfo();
        m_expected.record->values = m_expected.parameters;
    }

    void param()
    {
        const QString name = m_texts.parameterName();
        const QString value = m_texts.text();
        m_writer.param(name, value);
        const QString read = m_expected.text(value);
        if (!name.isEmpty())
            m_expected.parameters.insert(readAsAttribute(name), read);
    }

    void printer()
    {
        QueueRecord queue;
        Printer printer;
        const int count = m_in.ConsumeIntegralInRange(0, 6);
        for (int i = 0; i < count; ++i) {
            const QString name = m_texts.parameterName();
            const QString value = m_texts.text();
            queue.params.append({name, value});
            const QString read = m_expected.text(value);
            if (QString *field = printerField(printer, readAsAttribute(name)))
                *field = read;
        }
        queue.data = m_texts.text();
        queue.secdesc = m_texts.text();
        m_writer.printer(queue);
        printer.data = m_expected.text(queue.data);
        printer.secdesc = m_expected.text(queue.secdesc);
        m_expected.ensureRecord().printers.append(printer);
    }

    void driver()
    {
        DriverRecord record;
        record.name = m_texts.text();
        record.version = m_texts.text();
        record.environment = m_texts.text();
        const int files = m_in.ConsumeIntegralInRange(0, 4);
        for (int i = 0; i < files; ++i)
            record.files.append(m_texts.text());
        record.data = m_texts.text();
        record.init = m_texts.text();
        m_writer.driver(record);

        Driver driver;
        driver.name = m_expected.text(record.name);
        driver.version = m_expected.text(record.version);
        driver.environment = m_expected.text(record.environment);
        for (const QString &file : record.files)
            driver.files.append(m_expected.text(file));
        driver.data = m_expected.text(record.data);
        driver.init = m_expected.text(record.init);
        m_expected.ensureRecord().drivers.append(driver);
    }

    void response()
    {
        const QString text = m_texts.text();
        m_writer.response(text);
        m_expected.responded = true;
        m_expected.response = m_expected.text(text);
    }

    void error()
    {
        const QString text = m_texts.text();
        m_writer.error(text);
        m_expected.errorSeen = true;
        m_expected.errorText = m_expected.text(text);
    }

    void string()
    {
        const QString text = m_texts.text();
        m_writer.string(text);
        m_expected.strings.append(m_expected.text(text));
    }

    FuzzedDataProvider &m_in;
    TextSource m_texts;
    KvnXmlWriter m_writer;
    Expected m_expected;
};

// Collects the differences between what was expected and what was read.
class Comparison
{
public:
    void field(const QString &what, const QString &expected, const QString &read)
    {
        if (expected != read)
            m_differences << what + QLatin1String(": expected \"") + clip(expected) +
                                 QLatin1String("\", read \"") + clip(read) + QLatin1Char('"');
    }

    void map(const QString &what, const QHash<QString, QString> &expected,
             const QHash<QString, QString> &read)
    {
        field(what + QLatin1String(" count"), QString::number(expected.size()),
              QString::number(read.size()));
        for (auto it = expected.begin(); it != expected.end(); ++it)
            field(what + QLatin1String(" \"") + clip(it.key()) + QLatin1Char('"'), it.value(),
                  read.contains(it.key()) ? read.value(it.key()) : QStringLiteral("(missing)"));
    }

    void printer(const QString &what, const Printer &expected, const Printer &read)
    {
        for (const auto &f : printerFields)
            field(what + QLatin1Char(' ') + QLatin1String(f.first), expected.*f.second,
                  read.*f.second);
    }

    void driver(const QString &what, const Driver &expected, const Driver &read)
    {
        field(what + QLatin1String(" name"), expected.name, read.name);
        field(what + QLatin1String(" version"), expected.version, read.version);
        field(what + QLatin1String(" environment"), expected.environment, read.environment);
        field(what + QLatin1String(" data"), expected.data, read.data);
        field(what + QLatin1String(" init"), expected.init, read.init);
        field(what + QLatin1String(" file count"), QString::number(expected.files.size()),
              QString::number(read.files.size()));
        for (qsizetype i = 0; i < qMin(expected.files.size(), read.files.size()); ++i)
            field(what + QLatin1String(" file ") + QString::number(i), expected.files[i],
                  read.files[i]);
    }

    QString report() const { return m_differences.join(QLatin1Char('\n')); }

private:
    static QString clip(const QString &text)
    {
        return text.size() <= 120 ? text : text.left(120) + QLatin1String("...");
    }

    QStringList m_differences;
};

void compareRecord(Comparison &c, const ExpectedRecord &expected, const KVN &read)
{
    c.field(QStringLiteral("record name"), expected.name, read.name());
    c.map(QStringLiteral("record value"), expected.values, read.values());
    c.field(QStringLiteral("printer count"), QString::number(expected.printers.size()),
            QString::number(read.printerCount()));
    for (int i = 0; i < qMin(int(expected.printers.size()), read.printerCount()); ++i)
        c.printer(QStringLiteral("printer %1").arg(i), expected.printers[i], *read.printer(i));
    c.field(QStringLiteral("driver count"), QString::number(expected.drivers.size()),
            QString::number(read.driverCount()));
    for (int i = 0; i < qMin(int(expected.drivers.size()), read.driverCount()); ++i)
        c.driver(QStringLiteral("driver %1").arg(i), expected.drivers[i], *read.driver(i));
}

QString compare(const Expected &expected, bool ok, const KVNXmlHandler &handler)
{
    Comparison c;
    if (ok != expected.wellFormed) {
        c.field(QStringLiteral("reply"),
                expected.wellFormed ? QStringLiteral("read") : QStringLiteral("failed"),
                ok ? QStringLiteral("read") : QStringLiteral("failed: ") + handler.errorString());
    }
    // What was read before a failure is never used.
    if (!ok || !expected.wellFormed)
        return c.report();
    c.field(QStringLiteral("record"),
            expected.record ? QStringLiteral("yes") : QStringLiteral("no"),
            handler.record() ? QStringLiteral("yes") : QStringLiteral("no"));
    if (expected.record && handler.record())
        compareRecord(c, *expected.record, *handler.record());
    c.map(QStringLiteral("parameter"), expected.parameters, handler.parameters());
    c.field(QStringLiteral("string count"), QString::number(expected.strings.size()),
            QString::number(handler.strings().size()));
    for (qsizetype i = 0; i < qMin(expected.strings.size(), handler.strings().size()); ++i)
        c.field(QStringLiteral("string %1").arg(i), expected.strings[i], handler.strings()[i]);
    c.field(QStringLiteral("response"), expected.response, handler.response());
    c.field(QStringLiteral("error seen"), QString::number(expected.errorSeen),
            QString::number(handler.errorSeen()));
    c.field(QStringLiteral("error text"), expected.errorText, handler.errorString());
    c.field(QStringLiteral("progress"), QStringLiteral("0"), QString::number(handler.progress()));
    return c.report();
}

// Chunk sizes from 1 byte up to a limit taken from the pattern (1 to 4096 bytes), raised
// for a long reply so that it comes in at most some 20000 chunks.
QList<QByteArray> chunks(const QByteArray &reply, uint8_t pattern)
{
    const qsizetype limit = qMax(qsizetype(1) << (pattern % 13), reply.size() / 10000);
    QList<QByteArray> out;
    uint32_t state = pattern * 2654435761u + 1;
    for (qsizetype at = 0; at < reply.size();) {
        state = state * 1664525u + 1013904223u;
        const qsizetype size = qMin<qsizetype>(1 + (state >> 8) % limit, reply.size() - at);
        out.append(reply.mid(at, size));
        at += size;
    }
    return out;
}

// A handler and reader that read one reply after another, as a request object's do.
struct Reading
{
    KVNXmlHandler handler;
    KVNXmlReader reader{&handler};

    // Reads a reply as written (`expected`) and gives up on the first difference.
    void check(const char *how, const Expected &expected, const QByteArray &reply,
               const QList<QByteArray> &pieces)
    {
        // The response of the reply before stays until a reply brings its own.
        Expected wanted = expected;
        if (!expected.responded)
            wanted.response = handler.response();
        handler.clear();
        reader.reset();
        bool ok = true;
        for (const QByteArray &piece : pieces)
            ok = reader.addChunk(piece) && ok;
        ok = reader.finish() && ok;
        const QString differences = compare(wanted, ok, handler);
        if (differences.isEmpty())
            return;
        std::fprintf(stderr,
                     "Read %s, the reply differs from what was written:\n%s\nThe reply:\n%s\n", how,
                     qPrintable(differences), reply.left(4096).constData());
        std::abort();
    }
};

} // namespace

// Two replies from the input, each read whole and in chunks; the second by the handlers
// and readers that read the first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const uint8_t pattern = in.ConsumeIntegral<uint8_t>();
    ReplyBuilder first(in);
    first.build();
    ReplyBuilder second(in);
    second.build();
    const QByteArray firstReply = first.reply();
    const QByteArray secondReply = second.reply();

    Reading whole;
    Reading inChunks;
    whole.check("whole", first.expected(), firstReply, {firstReply});
    inChunks.check("in chunks", first.expected(), firstReply, chunks(firstReply, pattern));
    whole.check("in chunks after another reply", second.expected(), secondReply,
                chunks(secondReply, pattern));
    inChunks.check("whole after another reply", second.expected(), secondReply, {secondReply});
    return 0;
}
