#pragma once

#include <QByteArray>

// Builds the GetResponse an appliance sends to the discovery request, every part
// adjustable, so that tests can break exactly one thing at a time. Lengths use the BER
// short form up to 127 and the long form above, as a general encoder would.
struct SnmpReply
{
    int version = 0;
    QByteArray community = "public";
    quint8 pduTag = 0xA2;
    QByteArray requestId = QByteArray::fromHex("28807042");
    int errorStatus = 0;
    QByteArray name = "kvn-lab";
    // Binding values in their BER content form, each with its own tag.
    quint8 typeTag = 0x02;
    QByteArray type = QByteArray::fromHex("00f3");
    QByteArray hardwareAddress = QByteArray::fromHex("02000012abcd");
    QByteArray minor = QByteArray::fromHex("04");
    QByteArray patch = QByteArray::fromHex("02");
    // The five bindings in this order (indices into request order 0..4).
    int order[5] = {0, 1, 2, 3, 4};

    static QByteArray element(quint8 tag, const QByteArray &content)
    {
        QByteArray out(1, char(tag));
        if (content.size() < 0x80) {
            out += char(content.size());
        } else if (content.size() < 0x100) {
            out += char(0x81);
            out += char(content.size());
        } else {
            out += char(0x82);
            out += char(content.size() >> 8);
            out += char(content.size() & 0xFF);
        }
        return out + content;
    }

    static QByteArray integer(int value) { return element(0x02, QByteArray(1, char(value))); }

    QByteArray binding(int index) const
    {
        static const char *const oids[5] = {"2b06010201010500", "2b06010401bc3602010400",
                                            "2b06010401bc3602010300", "2b06010401bc3602010c00",
                                            "2b06010401bc3602010d00"};
        const QByteArray values[5] = {element(0x04, name), element(typeTag, type),
                                      element(0x04, hardwareAddress), element(0x02, minor),
                                      element(0x02, patch)};
        return element(0x30, element(0x06, QByteArray::fromHex(oids[index])) + values[index]);
    }

    QByteArray encode() const
    {
        QByteArray bindings;
        for (int index : order)
            bindings += binding(index);
        const QByteArray pdu =
            element(0x02, requestId) + integer(errorStatus) + integer(0) + element(0x30, bindings);
        return element(0x30, integer(version) + element(0x04, community) + element(pduTag, pdu));
    }
};
