// The discovery request bytes and the reply decoder: which replies are accepted, what
// they decode to, and which are rejected with which log line.
#include "../foundation/stderrcapture.h"
#include "base/debuglog.h"
#include "discovery/device.h"
#include "snmpreply.h"

#include <QtTest>

#include <functional>

namespace {

// Builds SNMP replies that differ from a good one in a field or a few bytes, feeds them to
// Device::parse() and compares the outcome with what is expected. The helpers below make the
// datagrams, decode_data() pairs each with its result, and decode() runs one row at a time while
// capturing standard error. A verdict has up to three parts: the return value, the decoded strings
// and the log text. The remaining tests check the fixed request, truncated replies, the exact
// trace and copying. The log checks rely on init() having set debug level 1 before the parse.
const char *const failureMessages[] = {"Invalid SNMP tag", "Invalid SNMP length", "exeeds maximum",
                                       "Invalid SNMP version"};

// The appliance's reply with one thing changed.
QByteArray variant(const std::function<void(SnmpReply &)> &change)
{
    // The change is made to the fields before encode() runs, so the lengths around a longer or
    // shorter value are built for the new size. Use patched() when the bytes should contradict
    // each other instead.
    SnmpReply reply;
    change(reply);
    return reply.encode();
}

QByteArray withName(const QByteArray &name)
{
    return variant([&](SnmpReply &r) { r.name = name; });
}

QByteArray withType(const char *hex)
{
    return variant([&](SnmpReply &r) { r.type = QByteArray::fromHex(hex); });
}

// A good reply with one byte replaced, and padding behind it so that a decoder that
// followed a wrong length would find more bytes to misread.
QByteArray patched(const QByteArray &good, const QByteArray &find, const QByteArray &replace)
{
    // Works on finished bytes, so no enclosing length is adjusted when the replacement has another
    // size. Only the first occurrence is replaced, which means the pattern must include enough
    // bytes to hit the intended element.
    QByteArray bytes = good;
    const qsizetype at = bytes.indexOf(find);
    Q_ASSERT(at >= 0);
    bytes.replace(at, find.size(), replace);
    return bytes + QByteArray(200, '\x30');
}

} // namespace

class TestSnmp : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around every test function and every data row, so a test
    // that changes the level itself does not affect the next one.
    void init() { setDebugLevel(1); }
    void cleanup() { setDebugLevel(0); }

    void requestIsTheFixedDatagram()
    {
        // Row by row as the appliances' documentation lists it.
        const QByteArray expected =
            QByteArray::fromHex("30 6D"
                                "02 01 00"
                                "04 06 70 75 62 6C 69 63"
                                "A0 60"
                                "02 04 28 80 70 42"
                                "02 01 00"
                                "02 01 00"
                                "30 52"
                                "30 0C 06 08 2B 06 01 02 01 01 05 00 05 00"
                                "30 0F 06 0B 2B 06 01 04 01 BC 36 02 01 04 00 05 00"
                                "30 0F 06 0B 2B 06 01 04 01 BC 36 02 01 03 00 05 00"
                                "30 0F 06 0B 2B 06 01 04 01 BC 36 02 01 0C 00 05 00"
                                "30 0F 06 0B 2B 06 01 04 01 BC 36 02 01 0D 00 05 00");
        // The outer length 0x6D is 109; its tag and length byte make 111. Inside, BC 36 is one OID
        // component in base 128: 0x3C * 128 + 0x36 = 7734.
        QCOMPARE(Device::request().size(), 111);
        QCOMPARE(Device::request().toHex(), expected.toHex());
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<QString>("typeCode");
        QTest::addColumn<QString>("defaultName");
        QTest::addColumn<QString>("swVersion");
        // The rejection's own log line; empty when it must write none.
        QTest::addColumn<QString>("message");

        const QByteArray good = SnmpReply().encode();
        // The empty last column tells decode() that none of the known failure messages may appear.
        auto accept = [](const char *row, const QByteArray &bytes, const QString &name,
                         const QString &type, const QString &defaultName, const QString &sw) {
            QTest::newRow(row) << bytes << true << name << type << defaultName << sw << QString();
        };
        // The four empty strings only fill the columns. decode() does not compare the decoded
        // texts of a refused reply, so whatever a failed parse leaves in them is not covered here.
        auto reject = [](const char *row, const QByteArray &bytes, const QString &message) {
            QTest::newRow(row) << bytes << false << QString() << QString() << QString() << QString()
                               << message;
        };

        const QString lab = QStringLiteral("kvn-lab");
        const QString kvn = QStringLiteral("KVN12ABCD");
        // The type selects the first part of the version: 243 gives 16, 241 and 239 give 15, and
        // the other types below give 11. The reply's minor 4 and patch 2 follow, hence 16.4.2.
        accept("type 243", good, lab, "243", kvn, "16.4.2");
        accept("type 241", withType("00f1"), lab, "241", kvn, "15.4.2");
        accept("type 239", withType("00ef"), lab, "239", kvn, "15.4.2");
        accept("type 153", withType("0099"), lab, "153", kvn, "11.4.2");
        accept("type 100 decodes", withType("0064"), lab, "100", kvn, "11.4.2");
        accept("type 65535", withType("ffff"), lab, "65535", kvn, "11.4.2");
        // Minor and patch are signed bytes: 0xFF reads as -1, and in the next row 0x7F stays 127
        // while 0x80 becomes -128.
        accept("minor FF", variant([](SnmpReply &r) { r.minor = "\xff"; }), lab, "243", kvn,
               "16.-1.2");
        accept("minor 127, patch 80",
               variant([](SnmpReply &r) { r.minor = "\x7f", r.patch = "\x80"; }), lab, "243", kvn,
               "16.127.-128");
        // The default name is KVN plus the last three address bytes in upper-case hex, so the
        // leading ffffff leaves no trace in KVN0A0B0C.
        accept("hardware address", variant([](SnmpReply &r) {
                   r.hardwareAddress = QByteArray::fromHex("ffffff0a0b0c");
               }),
               lab, "243", "KVN0A0B0C", "16.4.2");
        accept("empty name", withName(""), "", "243", kvn, "16.4.2");
        // The last size with a short PDU length. The bindings of the 7-byte name take 99 bytes; 14
        // more make 113, and the 14 bytes of list header, request id and two error fields bring
        // the PDU to 127.
        accept("21-byte name", withName(QByteArray(21, 'n')), QString(21, 'n'), "243", kvn,
               "16.4.2");
        accept("Latin-1 name", withName("\xe9t\xe9"), QStringLiteral("\u00e9t\u00e9"), "243", kvn,
               "16.4.2");
        // From 22 bytes on the PDU needs the long form, from 128 the name too, and from
        // 256 (with a 64-byte community) every enclosing element takes two length bytes.
        for (int size : {22, 40, 127, 128, 200, 255}) {
            const QByteArray row = QByteArray::number(size) + "-byte name";
            accept(row.constData(), withName(QByteArray(size, 'n')), QString(size, 'n'), "243", kvn,
                   "16.4.2");
        }
        // Both strings at their upper limit at once; the rows with 257 and 65 bytes show the first
        // refused sizes.
        accept("256-byte name, 64-byte community", variant([](SnmpReply &r) {
                   r.name = QByteArray(256, 'n');
                   r.community = QByteArray(64, 'c');
               }),
               QString(256, 'n'), "243", kvn, "16.4.2");
        reject("257-byte name", withName(QByteArray(257, 'n')),
               "SNMP length 257 exeeds maximum (256)");
        // The long form is not read beyond two length bytes. An enclosing element's
        // indefinite form needs no length: its content follows.
        reject("PDU length in three bytes",
               patched(withName(QByteArray(40, 'n')), QByteArray::fromHex("a281"),
                       QByteArray::fromHex("a2830000")),
               QString());
        accept("indefinite binding list",
               patched(good, QByteArray::fromHex("3063"), QByteArray::fromHex("3080")), lab, "243",
               kvn, "16.4.2");
        // A string, unlike an enclosing element, cannot be read without knowing where it ends, and
        // 0x80 gives no length. The refusal logs none of the failure messages.
        reject("indefinite name",
               patched(good, QByteArray::fromHex("04076b766e2d6c6162"),
                       QByteArray::fromHex("04806b766e2d6c61620000")),
               QString());
        accept("long-form binding",
               patched(good, QByteArray::fromHex("3011060b2b06010401bc3602010400"),
                       QByteArray::fromHex("308111060b2b06010401bc3602010400")),
               lab, "243", kvn, "16.4.2");
        // A long-form message length may hold 0x02, the version's tag.
        accept("message length 258", patched(good, good.left(2), QByteArray::fromHex("30820102")),
               lab, "243", kvn, "16.4.2");
        // The declared length is 2 although 126 bytes of content follow, and the reply still
        // decodes: the message's own length does not bound what is read.
        accept("message length 2 in the long form",
               patched(good, good.left(2), QByteArray::fromHex("308102")), lab, "243", kvn,
               "16.4.2");
        accept("other community", variant([](SnmpReply &r) { r.community = "private"; }), lab,
               "243", kvn, "16.4.2");
        accept("64-byte community",
               variant([](SnmpReply &r) { r.community = QByteArray(64, 'c'); }), lab, "243", kvn,
               "16.4.2");
        reject("65-byte community",
               variant([](SnmpReply &r) { r.community = QByteArray(65, 'c'); }),
               "SNMP length 65 exeeds maximum (64)");
        // A community of 130 bytes is encoded with the length bytes 81 82. The community's length
        // is taken from the first one alone, so the log names 0x81 = 129 and not 130.
        reject("long-form community",
               variant([](SnmpReply &r) { r.community = QByteArray(130, 'c'); }),
               "SNMP length 129 exeeds maximum (64)");
        accept("longer than the read limit", good + QByteArray(Device::ReadLimit, '\xee'), lab,
               "243", kvn, "16.4.2");
        // The binding list alone takes 101 bytes, so with only 100 bytes left before the limit the
        // end of the reply lies beyond it.
        reject("values past the read limit", QByteArray(Device::ReadLimit - 100, '\0') + good,
               QString());
        reject("version 1", variant([](SnmpReply &r) { r.version = 1; }), "Invalid SNMP version 1");
        reject("noSuchName", variant([](SnmpReply &r) { r.errorStatus = 2; }), QString());
        // 0xA0 is the tag of the request itself, so a request sent back unchanged does not pass
        // for a reply.
        reject("GetRequest PDU", variant([](SnmpReply &r) { r.pduTag = 0xA0; }),
               "Invalid SNMP tag 0xA0 (expected 0xA2)");
        reject("3-byte request id", variant([](SnmpReply &r) { r.requestId.chop(1); }),
               "Invalid SNMP length 3 (expected 4)");
        // The type must be exactly two bytes long. 243 meets this in a minimal INTEGER because its
        // high bit calls for a leading zero, 00 F3; a value up to 127 would need only one byte.
        reject("one-byte type", withType("f3"), "Invalid SNMP length 1 (expected 2)");
        reject("type as text", variant([](SnmpReply &r) { r.typeTag = 0x04; }),
               "Invalid SNMP tag 0x04 (expected 0x02)");
        reject("5-byte hardware address", variant([](SnmpReply &r) { r.hardwareAddress.chop(1); }),
               "Invalid SNMP length 5 (expected 6)");
        // The size is passed explicitly because the text starts with a zero byte, at which a plain
        // C string would end.
        reject("two-byte minor", variant([](SnmpReply &r) { r.minor = QByteArray("\0\4", 2); }),
               "Invalid SNMP length 2 (expected 1)");
        // Entries 1 and 2 of the order are the type and the hardware address. Swapped, an OCTET
        // STRING stands where the INTEGER is due, and the tag check notices.
        reject("hardware address before type",
               variant([](SnmpReply &r) { std::swap(r.order[1], r.order[2]); }),
               "Invalid SNMP tag 0x04 (expected 0x02)");
        // Values are taken by position and their OIDs are not compared. Minor and patch have the
        // same tag and length, so the swap goes unnoticed and 4.2 turns into 2.4.
        accept("patch before minor: misread",
               variant([](SnmpReply &r) { std::swap(r.order[3], r.order[4]); }), lab, "243", kvn,
               "16.2.4");
        // The name's long form is read even where the short form would do.
        accept(
            "long-form name length",
            patched(withName("A"), QByteArray::fromHex("040141"), QByteArray::fromHex("04810141")),
            "A", "243", kvn, "16.4.2");
        // Other values keep the short form: the exact-length rules see the first length
        // byte. Where the decoder skips an OID, a long form, followed, would land in the
        // padding and log a wrong tag; refused, it logs nothing.
        reject("long-form type length",
               patched(good, QByteArray::fromHex("020200f3"), QByteArray::fromHex("02810200f3")),
               "Invalid SNMP length 129 (expected 2)");
        // The length byte 0B becomes 8B, whose high bit marks the long form.
        reject("long-form OID length",
               patched(good, QByteArray::fromHex("060b2b06010401bc3602010400"),
                       QByteArray::fromHex("068b2b06010401bc3602010400")),
               QString());
        // The bytes are a SEQUENCE holding one string, without a 0x02 anywhere.
        reject("no INTEGER at all", QByteArray::fromHex("3003040141"), QString());
        reject("empty datagram", QByteArray(), QString());
    }

    void decode()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);
        QFETCH(QString, message);

        StderrCapture capture;
        Device device;
        // A value set beforehand shows that parse() clears the address, whether it accepts the
        // datagram or not. The caller has to set it after parsing.
        device.ip = QStringLiteral("192.0.2.1");
        const bool result = device.parse(datagram);
        const QString log = QString::fromLatin1(capture.text());

        QCOMPARE(result, accepted);
        QVERIFY(device.ip.isEmpty());
        if (accepted) {
            QTEST(device.hostName, "hostName");
            QTEST(device.typeCode, "typeCode");
            QTEST(device.defaultName, "defaultName");
            QTEST(device.swVersion, "swVersion");
        }
        // The prefix and the line break are part of the search, so the message must be a whole log
        // line and not just a fragment of one.
        if (!message.isEmpty()) {
            QVERIFY2(log.contains("[finder]   " + message + "\n"), qPrintable(log));
        } else {
            // The fragments are matched literally, so their spelling has to stay the same as in
            // the decoder's messages, "exeeds" included.
            for (const char *failure : failureMessages)
                QVERIFY2(!log.contains(QLatin1String(failure)), qPrintable(log));
        }
    }

    // Whatever the cut, a reply missing its tail is refused (the last byte read is the
    // patch level, the reply's last byte).
    void everyTruncationIsRejected()
    {
        // At level 1 the loop below would write trace lines for each of its many calls.
        setDebugLevel(0);
        const QByteArray good = SnmpReply().encode();
        Device device;
        QVERIFY(device.parse(good));
        // The same Device is used throughout and has already decoded the full reply, so values
        // left from that success must not make a shortened one pass.
        for (int length = 0; length < good.size(); ++length)
            QVERIFY2(!device.parse(good.left(length)), qPrintable(QString::number(length)));
    }

    void traceLines()
    {
        const QByteArray good = SnmpReply().encode();
        StderrCapture capture;
        Device device;
        QVERIFY(device.parse(good));
        // The whole output is compared, so any additional line at level 1 fails the test. The
        // first line shows the first eight bytes of the datagram.
        const QString expected = QStringLiteral("[finder]   SNMP %1 ...\n"
                                                "[finder]   SNMP version :    0\n"
                                                "[finder]   SNMP community :  public\n"
                                                "[finder]   SNMP request-id : 0x28807042\n"
                                                "[finder]   SNMP error :      No\n")
                                     .arg(QString::fromLatin1(good.left(8).toHex(' ').toUpper()));
        QCOMPARE(QString::fromLatin1(capture.text()), expected);
    }

    void errorTraceSaysYes()
    {
        SnmpReply reply;
        reply.errorStatus = 5;
        StderrCapture capture;
        Device device;
        QVERIFY(!device.parse(reply.encode()));
        // The trace of the error status must be the last line: the refusal adds no message of its
        // own.
        QVERIFY(capture.text().endsWith("[finder]   SNMP error :      Yes\n"));
    }

    void shortDatagramTracesTheBytesThereAre()
    {
        StderrCapture capture;
        Device device;
        // Only two bytes exist where the trace normally shows eight, so the dump has to stop at
        // the end of the datagram.
        QVERIFY(!device.parse(QByteArray::fromHex("30ff")));
        QCOMPARE(capture.text(), QByteArray("[finder]   SNMP 30 FF ...\n"));
    }

    // The community is the sender's text: control characters do not reach the log.
    void communityControlCharactersAreMasked()
    {
        SnmpReply reply;
        // The line break and the escape character each become a dot, while the printable [0m after
        // the escape stays.
        reply.community = "a\nb\x1b[0m";
        StderrCapture capture;
        Device device;
        QVERIFY(device.parse(reply.encode()));
        QVERIFY2(capture.text().contains("SNMP community :  a.b.[0m\n"), capture.text());
    }

    void copyCarriesTheFiveStrings()
    {
        Device device;
        QVERIFY(device.parse(SnmpReply().encode()));
        // Set after parse(), which would have cleared it.
        device.ip = QStringLiteral("127.0.70.2");
        const Device copy(device);
        Device assigned;
        // Construction and assignment are separate operations, so each gets its own target. A
        // string added to Device needs a line in the loop below.
        assigned = device;
        for (const Device *d : std::initializer_list<const Device *>{&copy, &assigned}) {
            QCOMPARE(d->ip, QStringLiteral("127.0.70.2"));
            QCOMPARE(d->hostName, QStringLiteral("kvn-lab"));
            QCOMPARE(d->swVersion, QStringLiteral("16.4.2"));
            QCOMPARE(d->typeCode, QStringLiteral("243"));
            QCOMPARE(d->defaultName, QStringLiteral("KVN12ABCD"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSnmp)
#include "tst_snmp.moc"
