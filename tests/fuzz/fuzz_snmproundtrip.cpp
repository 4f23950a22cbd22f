// A round trip through the discovery reply: kvnsim's BER encoder writes a GetResponse
// built from the fuzzer's bytes (community, request id, OIDs of any length and content,
// system names up to past the limit, so that the message, the PDU, the bindings and the
// name take the long form with one and two length bytes; extra bindings, bytes after the
// message, a cut datagram), and the manager's decoder must give back what the appliances'
// reply layout says, or refuse the reply exactly when the layout does:
//
// - version 0, a community of at most 64 bytes, a GetResponse PDU, a request id of four
//   bytes, error status 0 and a one-byte error index;
// - five bindings first, taken by position: the system name (an OCTET STRING of at most 256
//   bytes, Latin-1), the type number (an INTEGER of two bytes), the hardware address (an
//   OCTET STRING of six bytes), the minor version and the patch level (INTEGERs of one
//   byte, signed); their OIDs, of any content, in the short form;
// - only the first 484 bytes of a datagram count, and no value may lie past the bytes
//   received.
//
// Most fields keep the layout and some stray from it; which ones, the bytes decide. Where
// the layout leaves the outcome open (bindings in another order, an error index of more
// than three bytes) the generator does not go.
#include "bercodec.h"
#include "discovery/device.h"
#include "snmpmessage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

constexpr int readLimit = 484; // RFC 1157's smallest message every agent must take
constexpr int maxCommunity = 64;
constexpr int maxName = 256;
constexpr int maxShortLength = 127;

// The OIDs of the discovery request, in its order.
const char *const requestOids[5] = {"1.3.6.1.2.1.1.5.0", "1.3.6.1.4.1.7734.2.1.4.0",
                                    "1.3.6.1.4.1.7734.2.1.3.0", "1.3.6.1.4.1.7734.2.1.12.0",
                                    "1.3.6.1.4.1.7734.2.1.13.0"};

// How many bytes BER takes for an element with this much content, the length in its
// shortest form.
int encodedSize(int content)
{
    int lengthBytes = 1;
    if (content > maxShortLength) {
        for (int rest = content; rest > 0; rest >>= 8)
            ++lengthBytes;
    }
    return 1 + lengthBytes + content;
}

class ReplyBuilder
{
public:
    explicit ReplyBuilder(FuzzedDataProvider &in) : m_in(in) {}

    void build()
    {
        if (strays())
            m_message.version = m_in.ConsumeIntegral<int16_t>();
        m_message.community = bytes(strays() ? 200 : maxCommunity);
        m_message.pduType = strays() ? m_in.ConsumeIntegral<uint8_t>() : 0xA2;
        const bool oddRequestId = strays();
        m_message.requestId = oddRequestId ? bytes(0, 6) : bytes(4, 4);
        if (strays())
            m_message.errorStatus = m_in.ConsumeIntegral<int16_t>();
        m_message.errorIndex = m_in.ConsumeIntegral<int8_t>();

        const int bindings = strays() ? m_in.ConsumeIntegralInRange(0, 7) : 5;
        for (int i = 0; i < bindings; ++i)
            m_message.bindings.append(binding(i));
        m_encoded = m_message.encode();

        m_datagram = m_encoded;
        // Bytes after a message that lacks a binding could stand in for it.
        if (bindings >= 5)
            m_datagram += bytes(strays() ? 600 : 16);
        if (strays())
            m_datagram.truncate(m_in.ConsumeIntegralInRange<qsizetype>(0, m_datagram.size()));
    }

    const QByteArray &datagram() const { return m_datagram; }
    const SnmpMessage &message() const { return m_message; }

    // Whether the layout takes the reply, and what it must decode to.
    bool accepted() const
    {
        const auto &b = m_message.bindings;
        if (m_message.version != 0 || m_message.community.size() > maxCommunity ||
            m_message.pduType != 0xA2 || m_message.requestId.size() != 4 ||
            m_message.errorStatus != 0 || b.size() < 5)
            return false;
        for (int i = 0; i < 5; ++i) {
            if (b[i].oid.size() > maxShortLength)
                return false;
        }
        if (b[0].valueTag != 0x04 || b[0].value.size() > maxName || b[1].valueTag != 0x02 ||
            b[1].value.size() != 2 || b[2].valueTag != 0x04 || b[2].value.size() != 6 ||
            b[3].valueTag != 0x02 || b[3].value.size() != 1 || b[4].valueTag != 0x02 ||
            b[4].value.size() != 1)
            return false;
        // The patch level is the last byte of the fifth binding, which ends the message but
        // for the bindings after it.
        qsizetype end = m_encoded.size();
        for (qsizetype i = 5; i < b.size(); ++i)
            end -= encodedSize(encodedSize(b[i].oid.size()) + encodedSize(b[i].value.size()));
        return end <= qMin<qsizetype>(m_datagram.size(), readLimit);
    }

    QString hostName() const { return QString::fromLatin1(m_message.bindings[0].value); }

    QString typeCode() const { return QString::number(type()); }

    QString defaultName() const
    {
        const QByteArray &address = m_message.bindings[2].value;
        return QStringLiteral("KVN") + QString::fromLatin1(address.mid(3, 3).toHex().toUpper());
    }

    QString swVersion() const
    {
        const int major = type() == 243 ? 16 : (type() == 239 || type() == 241) ? 15 : 11;
        return QStringLiteral("%1.%2.%3")
            .arg(major)
            .arg(int(int8_t(m_message.bindings[3].value[0])))
            .arg(int(int8_t(m_message.bindings[4].value[0])));
    }

private:
    // Most fields keep the layout: one in eight strays from it.
    bool strays() { return m_in.ConsumeIntegralInRange(0, 7) == 7; }

    QByteArray bytes(int most) { return bytes(0, most); }

    QByteArray bytes(int least, int most)
    {
        const std::string taken =
            m_in.ConsumeBytesAsString(m_in.ConsumeIntegralInRange(least, most));
        QByteArray out(taken.data(), qsizetype(taken.size()));
        // Bytes that ran out still give the length asked for.
        return out.leftJustified(least, '\0');
    }

    quint16 type() const
    {
        const QByteArray &value = m_message.bindings[1].value;
        return quint16(quint8(value[0]) << 8 | quint8(value[1]));
    }

    SnmpMessage::Binding binding(int index)
    {
        SnmpMessage::Binding binding;
        switch (m_in.ConsumeIntegralInRange(0, 3)) {
        case 0: // the request's own OIDs, or one of another position
            binding.oid = oidContent(requestOids[(index + m_in.ConsumeIntegralInRange(0, 1)) % 5]);
            break;
        case 1:
            binding.oid = oidContent(QStringLiteral("1.3.6.1.4.1.%1.%2")
                                         .arg(m_in.ConsumeIntegral<uint32_t>())
                                         .arg(m_in.ConsumeIntegral<uint64_t>()));
            break;
        case 2:
            binding.oid = bytes(24);
            break;
        case 3: // past the short form too
            binding.oid = bytes(160);
            break;
        }
        static const quint8 tags[5] = {0x04, 0x02, 0x04, 0x02, 0x02};
        static const int widths[5] = {-1, 2, 6, 1, 1};
        const int limit = index < 5 ? widths[index] : -1;
        binding.valueTag = index < 5 && !strays() ? tags[index] : m_in.ConsumeIntegral<uint8_t>();
        if (limit < 0)
            binding.value = bytes(strays() ? 300 : maxName);
        else
            binding.value = strays() ? bytes(131) : bytes(limit, limit);
        return binding;
    }

    static QByteArray oidContent(const QString &dotted)
    {
        QByteArray element = BerReader::oid(dotted);
        quint8 tag = 0;
        QByteArray content;
        BerReader(element).read(&tag, &content);
        return content;
    }

    FuzzedDataProvider &m_in;
    SnmpMessage m_message;
    QByteArray m_encoded;
    QByteArray m_datagram;
};

void field(QStringList &differences, const char *what, const QString &expected,
           const QString &decoded)
{
    if (expected != decoded)
        differences << QStringLiteral("%1: expected \"%2\", decoded \"%3\"")
                           .arg(QLatin1String(what), expected, decoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    ReplyBuilder builder(in);
    builder.build();

    Device device;
    device.ip = QStringLiteral("192.0.2.1");
    const bool accepted = device.parse(builder.datagram());
    const bool expected = builder.accepted();
    QStringList differences;
    field(differences, "verdict", expected ? QStringLiteral("accepted") : QStringLiteral("refused"),
          accepted ? QStringLiteral("accepted") : QStringLiteral("refused"));
    if (accepted && expected) {
        field(differences, "ip", QString(), device.ip);
        field(differences, "hostName", builder.hostName(), device.hostName);
        field(differences, "typeCode", builder.typeCode(), device.typeCode);
        field(differences, "defaultName", builder.defaultName(), device.defaultName);
        field(differences, "swVersion", builder.swVersion(), device.swVersion);
    }
    if (differences.isEmpty())
        return 0;
    std::fprintf(
        stderr, "The decoded reply differs from what was encoded:\n%s\nThe datagram:\n%s\n",
        qPrintable(differences.join(QLatin1Char('\n'))), builder.datagram().toHex(' ').constData());
    std::abort();
}
