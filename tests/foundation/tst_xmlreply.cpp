/*
 * Feeds XML replies, whole or cut into pieces, through KVNXmlReader into a KVNXmlHandler and
 * checks what the handler has gathered. Most tests go through parse() or parseChunks(), which use
 * a fresh handler and reader for each reply and flatten the result into one text, so two ways of
 * cutting a reply can be compared with a single string comparison. The usual pattern is to parse a
 * reply whole, then again for each cut into two and in single bytes, and to expect the same
 * outcome. The remaining tests hold the handler and reader themselves, because they look at state
 * between calls, at shared string data, or at a run's time. Reading a reply means addChunk() for
 * each piece in order and then finish(), which can still fail a reply whose pieces were all
 * accepted.
 */
#include "device/kvn.h"
#include "device/kvnxmlhandler.h"
#include "device/kvnxmlreader.h"

#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Mixes the forms a reply can take: params inside and outside kvninfo, a printer, a driver, a
// string in and out of a driver, CDATA, a comment, a bare "&" and a two-byte letter. sample()
// spells out the expected result, so a change here needs one there; everySplitGivesTheSameResult()
// takes its expectation from a whole parse and follows by itself.
const QByteArray sampleReply =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kvnxml version=\"1.0\">\n"
    " <kvninfo name=\"KVN-1\" type=\"153\">\n"
    "  <param name=\"ipaddr\">127.0.0.2</param>\n"
    "  <param name=\"hostname\">kvn-1</param>\n"
    "  <param name=\"location\">R&D \xc3\xa4 <!-- a comment --></param>\n"
    "  <printer>\n"
    "   <param name=\"name\">Q1</param><param name=\"driver\">Laser 5</param>\n"
    "   <data>AAEC&amp;</data><secdesc><![CDATA[<sd>]]></secdesc>\n"
    "  </printer>\n"
    "  <driver>\n"
    "   <param name=\"name\">Laser 5</param><param name=\"file\">a.dll</param>\n"
    "   <string>b.ini</string><file>c.hlp</file><init>i</init><data>d</data>\n"
    "  </driver>\n"
    " </kvninfo>\n"
    " <param name=\"after\">outside</param>\n"
    " <string>backup-2026-12-01-10-00-1</string>\n"
    " <progress>42</progress>\n"
    " <response>ok</response>\n"
    "</kvnxml>\n";

// Everything the handler gathered, as one comparable text.
QString summary(const KVNXmlHandler &handler)
{
    // The text of many expected results in this file depends on this layout: the record first if
    // there is one, then params, strings, progress, response and error. A handler without a record
    // gives no "record" line, while a record with an empty name gives "record " with a trailing
    // space, so the two can be told apart.
    QStringList lines;
    if (const KVN *kvn = handler.record()) {
        lines << "record " + kvn->name();
        QStringList keys = kvn->values().keys();
        // Sorted so that the text does not depend on the order in which the container hands out
        // its keys. Printers, drivers, files and strings are left unsorted, which makes their
        // order part of what is compared.
        keys.sort();
        for (const QString &key : keys)
            lines << "  value " + key + "=" + kvn->value(key);
        // Only these four fields of a printer are compared. A difference in another field, such as
        // rawPort, does not show up here and needs a check of its own, as in
        // repeatedShortTextsShared().
        for (const Printer *p : kvn->printers())
            lines << "  printer " + p->name + "|" + p->driver + "|" + p->data + "|" + p->secdesc;
        for (const Driver *d : kvn->drivers())
            lines << "  driver " + d->name + "|" + d->version + "|" + d->files.join(",") + "|" +
                         d->data + "|" + d->init;
    }
    QStringList keys = handler.parameters().keys();
    keys.sort();
    for (const QString &key : keys)
        lines << "param " + key + "=" + handler.parameters().value(key);
    lines << "strings " + handler.strings().join(",");
    lines << "progress " + QString::number(handler.progress());
    lines << "response " + handler.response();
    // The flag and the text are written separately because they can differ: an error element in
    // the reply sets both ("error 1 disk full"), while a parse failure leaves the flag at 0 and
    // fills only the text.
    lines << "error " + QString::number(handler.errorSeen()) + " " + handler.errorString();
    return lines.join('\n');
}

struct Parsed
{
    bool ok;
    QString summary;
};

// Runs one complete parse and returns its outcome with the summary. The summary is built even when
// the parse failed, so the tests can also check what was gathered before the failure and the error
// text.
Parsed parseChunks(const QList<QByteArray> &chunks)
{
    // The reader keeps working on this handler through the pointer, so the handler is declared
    // first and is destroyed last.
    KVNXmlHandler handler;
    KVNXmlReader reader(&handler);
    bool ok = true;
    // The call stands on the left of "&&" on purpose: with "ok && ..." a first failure would skip
    // the remaining chunks. This way each chunk is offered, finish() is reached too, and one
    // failure anywhere keeps ok false.
    for (const QByteArray &chunk : chunks)
        ok = reader.addChunk(chunk) && ok;
    ok = reader.finish() && ok;
    return {ok, summary(handler)};
}

Parsed parse(const QByteArray &reply)
{
    return parseChunks({reply});
}

// Cuts a reply into pieces of the given size, the last one shorter if need be: 10 bytes at size 3
// give 3, 3, 3 and 1. The size must be above zero, or the loop would not advance. No piece is
// empty, which longTextInSmallChunks() relies on when it reads the first byte of each; an empty
// reply gives no pieces at all.
QList<QByteArray> split(const QByteArray &reply, qsizetype size)
{
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < reply.size(); at += size)
        chunks << reply.mid(at, size);
    return chunks;
}

// Counts how often a text run reaches the handler.
class CountingHandler : public KVNXmlHandler
{
public:
    bool characters(const QString &text) override
    {
        ++calls;
        return KVNXmlHandler::characters(text);
    }
    int calls = 0;
};

} // namespace

// Each private slot is a test that Qt Test runs by itself. A slot whose name ends in "_data" is
// not a test but fills the table for the slot of the same name, which then runs once per row and
// fetches the columns by their names.
class TestXmlReply : public QObject
{
    Q_OBJECT
private slots:
    void sample()
    {
        const Parsed parsed = parse(sampleReply);
        QVERIFY(parsed.ok);
        // The params of the record appear twice, under the record and in the general list, while
        // those of the printer and the driver appear in neither list. The driver's files come from
        // three sources in document order: its "file" param, its string and its file element. The
        // location keeps the space that stood before the comment, and "&amp;" in the printer's
        // data stays as written.
        QCOMPARE(parsed.summary,
                 QStringLiteral("record KVN-1\n"
                                "  value hostname=kvn-1\n"
                                "  value ipaddr=127.0.0.2\n"
                                "  value location=R&D \u00e4 \n"
                                "  printer Q1|Laser 5|AAEC&amp;|<sd>\n"
                                "  driver Laser 5||a.dll,b.ini,c.hlp|d|i\n"
                                "param after=outside\n"
                                "param hostname=kvn-1\n"
                                "param ipaddr=127.0.0.2\n"
                                "param location=R&D \u00e4 \n"
                                "strings backup-2026-12-01-10-00-1\n"
                                "progress 42\n"
                                "response ok\n"
                                "error 0 "));
    }

    // The reply may arrive split anywhere, even inside a UTF-8 sequence or a tag.
    void everySplitGivesTheSameResult()
    {
        const Parsed whole = parse(sampleReply);
        // Starts at 1 and stops before the size, so both halves hold at least one byte.
        for (int cut = 1; cut < sampleReply.size(); ++cut) {
            const Parsed split = parseChunks({sampleReply.left(cut), sampleReply.mid(cut)});
            QVERIFY2(split.ok, qPrintable(QString::number(cut)));
            QCOMPARE(split.summary, whole.summary);
        }
        QList<QByteArray> bytes;
        for (char c : sampleReply)
            bytes << QByteArray(1, c);
        QCOMPARE(parseChunks(bytes).summary, whole.summary);
    }

    // Each row gives a reply, whether the parse succeeds, and the full summary. Rows that fail
    // also list what had been gathered up to that point, so they pin down how far the handler got
    // and not just the message.
    void grammar_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");
        // What summary() writes when no string, progress, response or error was seen. The spaces
        // before the line breaks and at the end belong to the text, because each label is written
        // with its separator even when the value is empty.
        const QString noRest = "strings \nprogress 0\nresponse \nerror 0 ";
        QTest::newRow("kvninfo without kvnxml")
            << QByteArray("<kvninfo name=\"n\"><param name=\"a\">1</param></kvninfo>") << true
            << "record n\n  value a=1\nparam a=1\n" + noRest;
        QTest::newRow("kvnxml without version")
            << QByteArray("<kvnxml><param name=\"a\">1</param></kvnxml>") << true
            << "param a=1\n" + noRest;
        QTest::newRow("kvnxml empty version")
            << QByteArray("<kvnxml version=\"\"><string>s</string></kvnxml>") << true
            << "strings s\nprogress 0\nresponse \nerror 0 ";
        QTest::newRow("empty and missing names ignored, later value kept")
            << QByteArray("<kvnxml><param name=\"\">x</param><param>y</param>"
                          "<param name=\"a\">1</param><param name=\"a\">2</param></kvnxml>")
            << true << "param a=2\n" + noRest;
        // A printer without a surrounding kvninfo still creates a record, with an empty name. Its
        // name goes to the printer and not to the general params, so no "param" line is expected.
        QTest::newRow("printer outside kvninfo")
            << QByteArray("<kvnxml><printer><param name=\"name\">Q</param></printer></kvnxml>")
            << true << "record \n  printer Q|||\n" + noRest;
        QTest::newRow("params after kvninfo stay out of the record")
            << QByteArray("<kvnxml><kvninfo name=\"k\"><param name=\"a\">1</param></kvninfo>"
                          "<param name=\"b\">2</param></kvnxml>")
            << true << "record k\n  value a=1\nparam a=1\nparam b=2\n" + noRest;
        // The second kvninfo drops the general params of the first one as well: only "b" is left
        // in both lists.
        QTest::newRow("second kvninfo replaces the record")
            << QByteArray("<kvnxml><kvninfo name=\"k\"><param name=\"a\">1</param></kvninfo>"
                          "<kvninfo name=\"l\"><param name=\"b\">2</param></kvninfo></kvnxml>")
            << true << "record l\n  value b=2\nparam b=2\n" + noRest;
        // The empty file element still counts as an entry, hence "f," after joining "f" and an
        // empty name. Outside a driver the same two elements part ways: string goes to the
        // handler's strings, file is ignored.
        QTest::newRow("string in a driver is a file")
            << QByteArray("<kvnxml><driver><string>f</string><file></file></driver>"
                          "<string>s</string><file>ignored</file></kvnxml>")
            << true << "record \n  driver ||f,||\nstrings s\nprogress 0\nresponse \nerror 0 ";
        // A number with anything after it is refused as a whole and gives 0, not 12.
        QTest::newRow("progress not a number")
            << QByteArray("<kvnxml><progress>12x</progress></kvnxml>") << true
            << "strings \nprogress 0\nresponse \nerror 0 ";
        QTest::newRow("bare ampersand kept")
            << QByteArray("<kvninfo><param name=\"a\">x & y &amp; &lt;</param></kvninfo>") << true
            << "record \n  value a=x & y &amp; <\nparam a=x & y &amp; <\n" + noRest;
        QTest::newRow("ampersands in attributes kept")
            << QByteArray(
                   "<kvninfo name=\"R&D &amp; &#38;\"><param name=\"a&b\">1</param></kvninfo>")
            << true << "record R&D &amp; &#38;\n  value a&b=1\nparam a&b=1\n" + noRest;
        // An error reported by the device is content, not a parse failure: the parse succeeds and
        // the response after it is still read.
        QTest::newRow("error element")
            << QByteArray("<kvnxml><error>disk full</error><response>r</response></kvnxml>")
            << true << "strings \nprogress 0\nresponse r\nerror 1 disk full";
        QTest::newRow("unknown elements ignored")
            << QByteArray("<kvnxml><foo><param name=\"a\">1</param>text</foo></kvnxml>") << true
            << "param a=1\n" + noRest;
        QTest::newRow("byte order mark")
            << QByteArray("\xef\xbb\xbf<kvnxml><param name=\"a\">1</param></kvnxml>") << true
            << "param a=1\n" + noRest;
        // A reply with nothing in it, or only white space, is a success with an empty result. The
        // "declaration only" row below shows the limit: once a declaration has been seen, a
        // missing root element is a failure.
        QTest::newRow("empty reply") << QByteArray() << true << noRest;
        QTest::newRow("white space only") << QByteArray(" \r\n") << true << noRest;
        // The position is that of the ">" closing the start tag, its 22nd character: the version
        // is judged once the whole tag has been read. The "another root" row works the same way,
        // with "<html>" giving column 6. The param behind the refused tag is not taken in.
        QTest::newRow("wrong version")
            << QByteArray("<kvnxml version=\"2.0\"><param name=\"a\">1</param></kvnxml>") << false
            << "strings \nprogress 0\nresponse \nerror 0 Parse error at line 1, column 22:\n"
               "The file is not an KVN XML version 1.0 file.";
        QTest::newRow("another root")
            << QByteArray("<html><param name=\"a\">1</param></html>") << false
            << "strings \nprogress 0\nresponse \nerror 0 Parse error at line 1, column 6:\n"
               "Unexpected element html at the start of the document.";
        QTest::newRow("malformed")
            << QByteArray("<kvnxml>\n<param name=\"a\">1</parm></kvnxml>") << false
            << "strings \nprogress 0\nresponse \nerror 0 Parse error at line 2, column 25:\n"
               "Opening and ending tag mismatch: param line 2 and parm";
        // The param is in the general list but not in the record, because the record receives its
        // values when kvninfo closes and this reply ends before that. Column 44 is the place just
        // after the last of the 43 characters.
        QTest::newRow("cut off")
            << QByteArray("<kvninfo name=\"k\"><param name=\"a\">1</param>") << false
            << "record k\nparam a=1\nstrings \nprogress 0\nresponse \nerror 0 Parse error at "
               "line 1, column 44:\nThe reply ended before the document was complete.";
        QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\"?>") << false
                                          << "strings \nprogress 0\nresponse \nerror 0 Parse error "
                                             "at line 1, column 22:\nThe reply ended before the "
                                             "document was complete.";
    }

    void grammar()
    {
        QFETCH(QByteArray, reply);
        const Parsed parsed = parse(reply);
        QTEST(parsed.ok, "ok");
        QTEST(parsed.summary, "expected");
    }

    // "<" cannot stand in a device's text, so the devices write it as "&lt;": that one
    // reference is read as "<" (in texts and attribute values), every other "&" literally.
    // Queue names such as "Sales <2nd floor>" come back whole however the reply is cut.
    void lessThanReference_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        const QString noRest = "strings \nprogress 0\nresponse \nerror 0 ";
        QTest::newRow("queue names")
            << QByteArray("<kvninfo name=\"k\"><printer><param name=\"name\">Sales &lt;2nd "
                          "floor></param><param name=\"driver\">R&D</param></printer>"
                          "<printer><param name=\"name\">R&D</param></printer></kvninfo>")
            << "record k\n  printer Sales <2nd floor>|R&D||\n  printer R&D|||\n" + noRest;
        // The params expect "<<x<": references that touch each other or the ends of the text must
        // neither be lost nor run together.
        QTest::newRow("at both ends and in a row")
            << QByteArray("<kvnxml><param name=\"a\">&lt;&lt;x&lt;</param>"
                          "<string>&lt;</string></kvnxml>")
            << "param a=<<x<\nstrings <\nprogress 0\nresponse \nerror 0 ";
        // Near misses of "&lt;". In "&amp;lt;" the first "&" is literal, so what follows it is
        // plain text and must not be read again as a reference. In "&&lt;" the first "&" stays and
        // the second one starts a real reference, which gives "&<".
        QTest::newRow("other references stay literal")
            << QByteArray("<kvnxml><param name=\"a\">&gt; &amp;lt; &#60; &lt &l;t; "
                          "&&lt;</param></kvnxml>")
            << "param a=&gt; &amp;lt; &#60; &lt &l;t; &<\n" + noRest;
        QTest::newRow("attribute values")
            << QByteArray("<kvninfo name=\"a&lt;b> &amp;lt; &\"><param name=\"x&lt;y\">1</param>"
                          "</kvninfo>")
            << "record a<b> &amp;lt; &\n  value x<y=1\nparam x<y=1\n" + noRest;
        // The text is put together from "&l", the section's "t;&lt;", then "t;" and a real
        // reference. "&l" and "t;" meet in the result as "&lt;" but must not become "<", because a
        // reference has to stand in one run of text. Replacing in the finished value would get
        // this wrong.
        QTest::newRow("CDATA is literal")
            << QByteArray("<kvnxml><param name=\"a\">&l<![CDATA[t;&lt;]]>t;&lt;</param></kvnxml>")
            << "param a=&lt;&lt;t;<\n" + noRest;
        // The same rule for comments and processing instructions: both pairs of halves join to a
        // literal "&lt;" once the markup between them is gone.
        QTest::newRow("a comment splits the text")
            << QByteArray("<kvnxml><param name=\"a\">&l<!-- c -->t;&<?pi x?>lt;</param></kvnxml>")
            << "param a=&lt;&lt;\n" + noRest;
    }

    void lessThanReference()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        const Parsed whole = parse(reply);
        QVERIFY(whole.ok);
        QCOMPARE(whole.summary, expected);
        // Among these cuts are those inside "&lt;" itself, where the first piece ends in "&", "&l"
        // or "&lt" and the reader cannot yet know whether a reference follows.
        for (int cut = 1; cut < reply.size(); ++cut) {
            const Parsed parsed = parseChunks({reply.left(cut), reply.mid(cut)});
            QVERIFY2(parsed.ok, qPrintable(QString::number(cut)));
            QCOMPARE(parsed.summary, expected);
        }
        QCOMPARE(parseChunks(split(reply, 1)).summary, expected);
    }

    void failureStopsTheParse()
    {
        KVNXmlHandler handler;
        KVNXmlReader reader(&handler);
        QVERIFY(!reader.addChunk("<kvnxml version=\"3\">"));
        QVERIFY(reader.failed());
        // After a failure the reader refuses further chunks and hands nothing of them to the
        // handler. finish() reports the failure again, so a caller that checks only the last
        // result still learns of it.
        QVERIFY(!reader.addChunk("<param name=\"a\">1</param></kvnxml>"));
        QVERIFY(handler.parameters().isEmpty());
        QVERIFY(!reader.finish());
    }

    // The handler and the reader each have their own state, so both are reset before the next
    // document: clear() drops the record, params, strings and error, reset() concerns the reader.
    // Progress and response outlive clear(), so a caller must not take them as belonging to the
    // next reply.
    void clearKeepsResponseAndProgress()
    {
        KVNXmlHandler handler;
        KVNXmlReader reader(&handler);
        QVERIFY(reader.addChunk("<kvninfo name=\"k\"><param name=\"a\">1</param><string>s</string>"
                                "<progress>7</progress><response>r</response><error>e</error>"
                                "</kvninfo>"));
        QVERIFY(reader.finish());
        QVERIFY(handler.errorSeen());
        handler.clear();
        reader.reset();
        QVERIFY(handler.record() == nullptr);
        QVERIFY(handler.parameters().isEmpty());
        QVERIFY(handler.strings().isEmpty());
        QVERIFY(!handler.errorSeen());
        QVERIFY(handler.errorString().isEmpty());
        // The list of printers may be asked for without a record and is then empty.
        QVERIFY(handler.printers().isEmpty());
        QCOMPARE(handler.progress(), 7);
        QCOMPARE(handler.response(), QStringLiteral("r"));

        // A cleared handler accepts a new document.
        QVERIFY(reader.addChunk("<kvnxml><param name=\"b\">2</param></kvnxml>"));
        QVERIFY(reader.finish());
        QCOMPARE(handler.parameters().value(QStringLiteral("b")), QStringLiteral("2"));
    }

    void recordStaysUntilCleared()
    {
        KVNXmlHandler handler;
        KVNXmlReader reader(&handler);
        QVERIFY(reader.addChunk(sampleReply));
        // The copy has to be made before clear(), after which record() returns null. Its printers
        // must survive that call, so it may not merely point at objects that the handler deletes.
        // The record is complete as soon as its closing tag has been read, which is why no
        // finish() is needed here.
        KVN copy(*handler.record());
        QCOMPARE(handler.printers().size(), 1);
        QCOMPARE(handler.drivers().size(), 1);
        handler.clear();
        QCOMPARE(copy.printerCount(), 1);
        QCOMPARE(copy.printer(0)->name, QStringLiteral("Q1"));
    }

    // A long text in small chunks, cut inside two-, three- and four-byte UTF-8 sequences,
    // reaches the handler whole, in one piece and without spare room.
    void longTextInSmallChunks()
    {
        QString text;
        // Each round adds letters of two, three and four bytes in UTF-8, a bare "&" and the
        // round's number, so that a lost or doubled piece shows up in the comparison.
        for (int i = 0; i < 400; ++i)
            text += QStringLiteral("\u00e4\u20ac\U0001F600 & x%1 ").arg(i);
        const QByteArray reply =
            "<kvninfo><param name=\"a\">" + text.toUtf8() + "</param></kvninfo>";
        for (qsizetype size : {1, 3, 7, 4096}) {
            const QList<QByteArray> chunks = split(reply, size);
            bool cutInside = false;
            // In UTF-8 a byte of the form 10xxxxxx continues a sequence, such as the 0x82 in E2 82
            // AC. A chunk that begins with one proves that the cut fell inside a character. The
            // largest size makes only two chunks of this reply, so there it is left to chance and
            // not required.
            for (const QByteArray &chunk : chunks)
                cutInside = cutInside || (uchar(chunk.at(0)) & 0xc0) == 0x80;
            QVERIFY(cutInside || size == 4096);

            CountingHandler handler;
            KVNXmlReader reader(&handler);
            for (const QByteArray &chunk : chunks)
                QVERIFY(reader.addChunk(chunk));
            QVERIFY(reader.finish());
            const QString value = handler.parameters().value(QStringLiteral("a"));
            QCOMPARE(value, text);
            // The reply has no white space between its elements, so the param's value is the only
            // text run and one call means it was not delivered in pieces.
            QCOMPARE(handler.calls, 1);
            // Allows a quarter more than the length plus 16. The value has 4690 UTF-16 units, so a
            // capacity of up to 5878 passes, while a buffer doubled while growing and then kept
            // could fail.
            QVERIFY2(value.capacity() <= value.size() + value.size() / 4 + 16,
                     qPrintable(QString::number(value.capacity())));
        }
    }

    // A short text that comes back in a reply is one string shared by the records, not a
    // copy per queue; texts that only look alike (the same length and the same first,
    // middle and last byte) stay apart, however the reply is cut.
    void repeatedShortTextsShared()
    {
        // The two texts agree in length and in the bytes "a", "c" and "e" at the start, middle and
        // end, so a lookup that compares only these would mix them up. The last entry returns to
        // the first text after the other one has been seen.
        const QList<QByteArray> ports = {"abcde", "abcde", "axcye", "axcye", "abcde"};
        QByteArray reply = "<kvninfo name=\"k\">";
        for (qsizetype i = 0; i < ports.size(); ++i)
            reply += "<printer>\n<param name=\"name\">Q" + QByteArray::number(i) +
                     "</param>\n<param name=\"raw-port\">" + ports.at(i) + "</param>\n</printer>\n";
        reply += "</kvninfo>";
        for (qsizetype size : {reply.size(), qsizetype(3)}) {
            KVNXmlHandler handler;
            KVNXmlReader reader(&handler);
            for (const QByteArray &chunk : split(reply, size))
                QVERIFY(reader.addChunk(chunk));
            QVERIFY(reader.finish());
            const QList<Printer *> printers = handler.printers();
            QCOMPARE(printers.size(), ports.size());
            for (qsizetype i = 0; i < ports.size(); ++i) {
                QCOMPARE(printers.at(i)->name, QStringLiteral("Q%1").arg(i));
                QCOMPARE(printers.at(i)->rawPort, QString::fromLatin1(ports.at(i)));
            }
            // QString shares its data between copies, so equal addresses mean one string and not
            // two with the same content. constData() is used because it does not detach, which
            // would give each string its own data.
            QCOMPARE(printers.at(1)->rawPort.constData(), printers.at(0)->rawPort.constData());
            QCOMPARE(printers.at(3)->rawPort.constData(), printers.at(2)->rawPort.constData());
        }
    }

    // CDATA is literal, "&" included, however the reply and the section are cut.
    void cdata()
    {
        QByteArray many;
        for (int i = 0; i < 400; ++i)
            many += "ab&";
        // The first section ends in "]]]]>": the first two brackets are content and only the last
        // "]]>" closes it, which a reader searching at a chunk's edge can easily get wrong. The
        // empty section at the end must add nothing.
        const QByteArray reply = "<kvninfo><param name=\"a\">x<![CDATA[<b>&amp; & ]]]]>y"
                                 "<![CDATA[" +
                                 many + "]]><![CDATA[]]></param></kvninfo>";
        const QString expected = "x<b>&amp; & ]]y" + QString::fromLatin1(many);
        // The line break at the end makes the check cover the end of the value, so extra text
        // after it would be noticed.
        const QString line = "param a=" + expected + "\n";
        const Parsed whole = parse(reply);
        QVERIFY(whole.ok);
        QVERIFY2(whole.summary.contains(line), qPrintable(whole.summary));
        for (int cut = 1; cut < reply.size(); ++cut) {
            const Parsed parsed = parseChunks({reply.left(cut), reply.mid(cut)});
            QVERIFY2(parsed.ok, qPrintable(QString::number(cut)));
            QCOMPARE(parsed.summary, whole.summary);
        }
        QCOMPARE(parseChunks(split(reply, 1)).summary, whole.summary);
    }

    // Constructs of megabytes (a CDATA section full of markup, an attribute value) fed in
    // small chunks are read whole, in linear time, and what follows them as usual.
    void bigConstructsInSmallChunks()
    {
        // Ten bytes repeated 800000 times make 8 MB of section, and the attribute below is 1 MB.
        // In chunks of 256 bytes that is over 35000 calls to addChunk(), so work that grows with
        // the amount held is multiplied by that number.
        const QByteArray markup = QByteArray("<a>b&c</a>").repeated(800000);
        const QByteArray value = QByteArray("v>w&").repeated(250000);
        const QByteArray reply = "<kvnxml><response><![CDATA[" + markup +
                                 "]]></response><kvninfo name=\"" + value +
                                 "\"><param name=\"a\">1</param></kvninfo></kvnxml>";
        KVNXmlHandler handler;
        KVNXmlReader reader(&handler);
        QElapsedTimer timer;
        timer.start();
        for (const QByteArray &chunk : split(reply, 256))
            QVERIFY(reader.addChunk(chunk));
        QVERIFY(reader.finish());
        // Rescanning all that is held at every chunk would take minutes.
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(handler.response(), QString::fromLatin1(markup));
        QVERIFY(handler.record() != nullptr);
        QCOMPARE(handler.record()->name(), QString::fromLatin1(value));
        QCOMPARE(handler.parameters().value(QStringLiteral("a")), QStringLiteral("1"));
    }

    // A document type declaration neither expands an entity nor makes the parser fetch
    // anything: not the external subset, not an external entity, not a parameter entity.
    void doctypeLoadsAndExpandsNothing()
    {
        // A listener on which any fetch would show up as a connection.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        QVERIFY(listener >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port is left at zero, so the system picks a free one. getsockname() below reads back
        // which one it was, for the address put into the replies.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
        QCOMPARE(::listen(listener, 8), 0);
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
        const QByteArray url = "http://127.0.0.1:" + QByteArray::number(ntohs(address.sin_port));

        const Parsed general =
            parse("<!DOCTYPE kvninfo SYSTEM \"" + url +
                  "/kvn.dtd\" [\n"
                  "<!ENTITY word \"expanded\">\n"
                  "<!ENTITY far SYSTEM \"" +
                  url +
                  "/far\">\n"
                  "<!ENTITY discard SYSTEM \"http://127.0.0.1:9/\">\n"
                  "]>\n"
                  "<kvninfo name=\"&word;\"><param name=\"a\">&word;&far;&discard;</param>"
                  "</kvninfo>");
        QVERIFY(general.ok);
        // The entity names stay in the text as written, in the attribute as well as in the param,
        // although the declaration gives "word" a value. The general entities are therefore
        // neither replaced nor removed.
        QCOMPARE(general.summary, QStringLiteral("record &word;\n"
                                                 "  value a=&word;&far;&discard;\n"
                                                 "param a=&word;&far;&discard;\n"
                                                 "strings \nprogress 0\nresponse \nerror 0 "));

        // Parameter entities are used inside the declaration itself; the parse may fail
        // on them, but must not take in anything they name.
        const Parsed parameter =
            parse("<!DOCTYPE kvninfo [\n"
                  "<!ENTITY % inner \"<!ENTITY word 'expanded'>\"> %inner;\n"
                  "<!ENTITY % remote SYSTEM \"" +
                  url +
                  "/remote\"> %remote;\n"
                  "<!ENTITY % discard SYSTEM \"http://127.0.0.1:9/\"> %discard;\n"
                  "]>\n"
                  "<kvninfo><param name=\"a\">&word;</param></kvninfo>");
        QVERIFY2(!parameter.summary.contains(QStringLiteral("expanded")),
                 qPrintable(parameter.summary));

        // The system completes connections to a listening socket by itself and queues them, so a
        // fetch made during either parse would be waiting here. The socket does not block: with an
        // empty queue accept() returns -1 at once with EAGAIN or EWOULDBLOCK.
        const int connection = ::accept(listener, nullptr, nullptr);
        // Saved before close(), which may change errno.
        const int error = errno;
        ::close(listener);
        if (connection >= 0)
            ::close(connection);
        QCOMPARE(connection, -1);
        QVERIFY(error == EAGAIN || error == EWOULDBLOCK);
    }

    // Bytes that the declared encoding cannot convert fail the reply with libxml2's
    // reason, and nothing is printed on stderr.
    void conversionFailureIsQuiet()
    {
        QTemporaryFile capture;
        QVERIFY(capture.open());
        // Text still in the stream's buffer must go out before descriptor 2 changes its target,
        // here and again before it is put back.
        std::fflush(stderr);
        // Keeps the original stderr open under another number, since dup2() below closes
        // descriptor 2 and this copy is then the way to restore it.
        const int saved = ::dup(2);
        QVERIFY(saved >= 0);
        QVERIFY(::dup2(capture.handle(), 2) >= 0);
        const Parsed parsed = parse("<?xml version=\"1.0\" encoding=\"EUC-JP\"?>"
                                    "<kvninfo><param name=\"a\">\xff\xfe\xfd</param></kvninfo>");
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        // The checks wait until stderr is back, because a failing one leaves the method at once
        // and would leave descriptor 2 on the temporary file for the tests that follow.
        QVERIFY(!parsed.ok);
        QVERIFY2(parsed.summary.contains(QStringLiteral("conversion")), qPrintable(parsed.summary));
        QCOMPARE(capture.readAll(), QByteArray());
    }

    // Bytes the declared encoding cannot convert after the document's end: libxml2 stops
    // there without a word when it gets the reply whole, but fails it when the bytes come
    // in a piece of their own. However the reply is split, it fails.
    void conversionFailureAfterTheDocument()
    {
        const QByteArray reply = "<?xml version=\"1.\" encoding=\"ISO-885911\"?>\n"
                                 "<kvninfo me=\"k\">\xc1param na\xaf\xaf\xaf\xaf\xaf\xaf"
                                 "<driver><param name=\"name\">D</param><string>a.dll</string>"
                                 "<file>b.ini</file><string>all</string><file>b.ini</file>"
                                 "<init>i</init></driver></kvninfo>\xff\xffp";
        const Parsed whole = parse(reply);
        QVERIFY2(!whole.ok, qPrintable(whole.summary));
        QVERIFY2(whole.summary.contains(QStringLiteral("convert")), qPrintable(whole.summary));
        // Only the failure itself is compared for the cuts, not the text of the message, which is
        // checked for the whole reply alone.
        for (int cut = 1; cut < reply.size(); ++cut)
            QVERIFY2(!parseChunks({reply.left(cut), reply.mid(cut)}).ok,
                     qPrintable(QString::number(cut)));
    }

    // A reply that names no encoding is read leniently: what is not UTF-8 is Latin-1, and
    // control characters XML does not allow are dropped. However it was split, the result
    // is the same.
    void undeclaredEncoding_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("value"); // of the param "a", or the record's name
        const auto param = [](const QByteArray &text) {
            return "<kvninfo><param name=\"a\">" + text + "</param></kvninfo>";
        };
        QTest::newRow("Latin-1 letter") << param("B\xfcro") << true << "B\u00fcro";
        QTest::newRow("declaration without encoding")
            << "<?xml version=\"1.0\"?>\n" + param("B\xfcro") << true << "B\u00fcro";
        QTest::newRow("declaration with standalone")
            << "<?xml version=\"1.0\" standalone=\"yes\"?>" + param("\xe4") << true << "\u00e4";
        QTest::newRow("byte order mark")
            << "\xef\xbb\xbf" + param("B\xfcro") << true << "B\u00fcro";
        QTest::newRow("valid UTF-8 kept")
            << param("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80") << true << "\u00e4\u20ac\U0001F600";
        QTest::newRow("UTF-8 beside Latin-1") << param("\xc3\xa4 \xe4") << true << "\u00e4 \u00e4";
        // Sequences that look like UTF-8 but are not valid: a lead byte without its continuation,
        // an overlong form, a surrogate (U+D800), a value above U+10FFFF and a sequence broken off
        // by the next tag. Each of their bytes becomes the Latin-1 character of the same number,
        // so nothing is lost.
        QTest::newRow("broken sequences as Latin-1")
            << param("\xc3\x28 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xe2\x82") << true
            << "\u00c3( \u00c0\u00af \u00ed\u00a0\u0080 \u00f4\u0090\u0080\u0080 "
               "\u00e2\u0082";
        // The incomplete sequence stands after the root element, where no text is allowed. It has
        // to fail the reply instead of being forgotten while the reader waits for its third byte.
        QTest::newRow("sequence cut by the end of the reply")
            << QByteArray("<kvnxml><string>x</string></kvnxml>\xe2\x82") << false << "";
        // QByteArrayLiteral keeps the length, whereas a plain C string would end at the zero byte.
        // The escapes are octal because a hexadecimal one would swallow a following "b" or "c" as
        // another digit. Tab and line feed stay, and "\r\n" becomes "\n" as XML prescribes.
        QTest::newRow("control characters dropped")
            << param(QByteArrayLiteral("a\001b\033c\000d\te\r\nf")) << true << "abcd\te\nf";
        QTest::newRow("in an attribute")
            << QByteArray("<kvninfo name=\"B\xfcro\x02\"></kvninfo>") << true << "B\u00fcro";
        // XML allows a declaration only at the very start, so the white space before it has to be
        // skipped for this reply to succeed.
        QTest::newRow("white space before the declaration")
            << " \r\n<?xml version=\"1.0\"?>" + param("x") << true << "x";
        // A declared encoding is libxml2's to decode, strictly.
        QTest::newRow("declared UTF-8 is strict")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + param("B\xfcro") << false << "";
        QTest::newRow("declared UTF-8 keeps control characters out")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + param("a\x01") << false << "";
    }

    void undeclaredEncoding()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(QString, value);
        KVNXmlHandler handler;
        KVNXmlReader reader(&handler);
        const bool parsed = reader.addChunk(reply) && reader.finish();
        QCOMPARE(parsed, ok);
        if (ok) {
            const QString name = handler.record() ? handler.record()->name() : QString();
            // The record's name is the fallback for a reply without a param "a", which lets the
            // attribute row share the same column.
            QCOMPARE(handler.parameters().value(QStringLiteral("a"), name), value);
        }
        // The cuts are compared with the whole parse instead of the table, so the failing rows are
        // covered too: the error text with its line and column must not depend on where the reply
        // was cut.
        const Parsed whole = parse(reply);
        for (int cut = 1; cut < reply.size(); ++cut) {
            const Parsed split = parseChunks({reply.left(cut), reply.mid(cut)});
            QCOMPARE(split.ok, whole.ok);
            QCOMPARE(split.summary, whole.summary);
        }
        QCOMPARE(parseChunks(::split(reply, 1)).summary, whole.summary);
    }

    void latin1Declaration()
    {
        const Parsed parsed = parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                    "<kvninfo><param name=\"a\">\xe4</param></kvninfo>");
        QVERIFY(parsed.ok);
        QVERIFY(parsed.summary.contains(QStringLiteral("param a=\u00e4")));
    }
};

// Runs the tests without creating an application object, so a test added here cannot count on one
// or on its event loop. The moc file is included below because the class with Q_OBJECT is defined
// in this source file and not in a header.
QTEST_APPLESS_MAIN(TestXmlReply)
#include "tst_xmlreply.moc"
