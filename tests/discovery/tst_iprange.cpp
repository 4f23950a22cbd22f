// Address ranges: which are valid, how many usable addresses they count, and the walk
// that visits exactly those; the decimal reading of range texts.
#include "../foundation/stderrcapture.h"
#include "base/debuglog.h"
#include "discovery/iprange.h"

#include <QtTest>

namespace {

// Takes the range by value, so advancing it here leaves the caller's copy at its start. A null
// current address ends the walk; the limit ends one that would otherwise run on for ever.
QStringList walk(IpRange range, int limit)
{
    QStringList visited;
    for (QHostAddress a = range.current(); !a.isNull() && visited.size() < limit;
         a = range.current()) {
        visited << a.toString();
        range.advance();
    }
    return visited;
}

// Both ends are included: 1 to 254 gives 254 texts, in the rising order in which the walk must
// visit them.
QStringList addresses(const QString &prefix, int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << prefix + QString::number(i);
    return list;
}

} // namespace

class TestIpRange : public QObject
{
    Q_OBJECT
private slots:
    void ranges_data()
    {
        QTest::addColumn<QHostAddress>("from");
        QTest::addColumn<QHostAddress>("to");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("visited");

        const QHostAddress null;
        auto row = [](const char *name, const char *from, const char *to, bool valid,
                      const QStringList &visited) {
            QTest::newRow(name) << QHostAddress(QString::fromLatin1(from))
                                << QHostAddress(QString::fromLatin1(to)) << valid << visited;
        };
        // Last octets 0 and 255 are not usable, so the 256 addresses shrink to 254.
        row("whole /24", "10.0.0.0", "10.0.0.255", true, addresses("10.0.0.", 1, 254));
        row(".250 to 1.5", "10.0.0.250", "10.0.1.5", true,
            addresses("10.0.0.", 250, 254) + addresses("10.0.1.", 1, 5));
        // Validity depends on the ends, not on what lies between: this range is valid and still
        // counts 0.
        row(".255 to 1.0: no usable address", "10.0.0.255", "10.0.1.0", true, {});
        row("starts on .0", "10.0.1.0", "10.0.1.1", true, {"10.0.1.1"});
        row("two addresses", "10.0.0.1", "10.0.0.2", true, {"10.0.0.1", "10.0.0.2"});
        row("bottom of the space", "0.0.0.0", "0.0.0.3", true, addresses("0.0.0.", 1, 3));
        row("top of the space", "255.255.255.250", "255.255.255.255", true,
            addresses("255.255.255.", 250, 254));
        // 1 + 254 + 1 = 256 addresses, with the walk stepping over an unusable pair at both block
        // edges.
        row("across two blocks' edges", "10.0.0.254", "10.0.2.1", true,
            QStringList{"10.0.0.254"} + addresses("10.0.1.", 1, 254) + QStringList{"10.0.2.1"});
        // The start must lie strictly below the end, so a single address is not a range.
        row("equal ends", "192.168.1.10", "192.168.1.10", false, {});
        row("reversed", "10.0.0.9", "10.0.0.1", false, {});
        row("IPv6", "::1", "::2", false, {});
        QTest::newRow("null from") << null << QHostAddress("10.0.0.5") << false << QStringList();
        QTest::newRow("null to") << QHostAddress("10.0.0.5") << null << false << QStringList();
    }

    void ranges()
    {
        QFETCH(QHostAddress, from);
        QFETCH(QHostAddress, to);
        QFETCH(QStringList, visited);

        const IpRange range(from, to);
        // QTEST reads the expected value from the "valid" column itself, which is why that column
        // is not fetched above.
        QTEST(range.isValid(), "valid");
        // The invalid rows expect an empty list, so an invalid range must also count 0.
        QCOMPARE(range.count(), quint32(visited.size()));
        // The limit is five above the expected size, so a walk that goes too far shows its surplus
        // addresses instead of being cut to a matching length.
        QCOMPARE(walk(range, visited.size() + 5), visited);

        // Used up, it stays used up.
        IpRange used = range;
        for (int i = 0; i < visited.size() + 3; ++i)
            used.advance();
        QVERIFY(used.current().isNull());
    }

    void wholeSpaceCountFitsUnsigned()
    {
        const IpRange range(QHostAddress("0.0.0.0"), QHostAddress("255.255.255.255"));
        // 2^24 blocks of 254 usable addresses: 16777216 * 254 = 4261412864, beyond a signed 32-bit
        // integer but within quint32.
        QCOMPARE(range.count(), quint32(4261412864u));
        QCOMPARE(range.current(), QHostAddress("0.0.0.1"));
    }

    void countIsLogged()
    {
        setDebugLevel(1);
        StderrCapture capture;
        // The returned count is ignored because only the log line matters; its 10 is 250 to 254
        // plus 1 to 5.
        IpRange(QHostAddress("10.0.0.250"), QHostAddress("10.0.1.5")).count();
        setDebugLevel(0);
        QCOMPARE(capture.text(), QByteArray("[finder]   Range 10.0.0.250 - 10.0.1.5 : 10\n"));
    }

    void parseAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");

        // Leading zeros must not switch to octal: 010 reads as 10, not 8.
        QTest::newRow("zero-padded") << "010.000.000.005"
                                     << "10.0.0.5";
        QTest::newRow("192.168.000.001") << "192.168.000.001"
                                         << "192.168.0.1";
        // Blanks that pad an octet to three characters are ignored.
        QTest::newRow("mask blanks") << "10 .0  .0  .5  "
                                     << "10.0.0.5";
        QTest::newRow("plain") << "127.0.0.254"
                               << "127.0.0.254";
        QTest::newRow("255") << "255.255.255.255"
                             << "255.255.255.255";
        // An empty expected address stands for a null result, here and in the rows below.
        QTest::newRow("empty octets") << "1..."
                                      << "";
        QTest::newRow("octet 256") << "256.0.0.1"
                                   << "";
        QTest::newRow("three octets") << "1.2.3"
                                      << "";
        QTest::newRow("five octets") << "1.2.3.4.5"
                                     << "";
        QTest::newRow("letters") << "a.b.c.d"
                                 << "";
        // The value 1 would fit, but an octet may have at most three digits.
        QTest::newRow("four digits") << "0001.0.0.1"
                                     << "";
        QTest::newRow("sign") << "+1.0.0.1"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void parseAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        const QHostAddress parsed = IpRange::parseAddress(text);
        // Checks acceptance first, so a rejected text needs no comparison of addresses.
        QCOMPARE(parsed.isNull(), address.isEmpty());
        if (!address.isEmpty())
            QCOMPARE(parsed.toString(), address);
    }

    // The range editor's form, and back again.
    void paddedAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("padded");
        QTest::newRow("short octets") << "10.0.0.5"
                                      << "010.000.000.005";
        QTest::newRow("full octets") << "192.168.100.254"
                                     << "192.168.100.254";
        QTest::newRow("highest") << "255.255.255.255"
                                 << "255.255.255.255";
    }

    void paddedAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, padded);
        QCOMPARE(IpRange::paddedAddress(QHostAddress(address)), padded);
        // The padded form must read back as the same address, which fails if padded octets such as
        // 010 are taken as octal.
        QCOMPARE(IpRange::parseAddress(padded), QHostAddress(address));
    }
};

QTEST_GUILESS_MAIN(TestIpRange)
#include "tst_iprange.moc"
