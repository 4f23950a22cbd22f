#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// One appliance found by discovery, and the SNMP messages that find it: the fixed
// GetRequest sent to every address, and a strict decoder of the appliances' reply.
//
// The decoder reads by position and accepts only the layout the appliances send: a
// GetResponse whose five values come in request order with every length in the
// one-byte short form. It skips the OIDs without comparing them. It never reads past
// the bytes received; a reply that would make it do so is rejected.
class Device
{
public:
    Device() = default;
    // A copy carries the five strings; the decoder's working state stays behind.
    Device(const Device &other);
    Device &operator=(const Device &other);
    ~Device();

    // The 111-byte SNMPv1 GetRequest for sysName.0 and four private values.
    static QByteArray request();

    // Decodes one reply datagram (only its first 256 bytes are looked at). Empties all
    // five strings first, so ip is empty afterwards. Returns false on a rejection; the
    // fields filled on the way are then meaningless.
    bool parse(const QByteArray &datagram);

    QString ip;
    QString hostName;
    QString swVersion;
    QString typeCode;
    QString defaultName;

private:
    enum { BufferSize = 256 };

    // Tag and length at the read position; rule > 0 exact length, 0 any, -m at most m.
    bool checkElement(quint8 tag, int rule);
    bool available(int count) const { return m_pos >= 0 && count >= 0 && m_pos + count <= m_size; }
    // Moves past the end of a binding's OID to the next value: SEQUENCE header, OID tag,
    // the OID's length byte and its content.
    bool skipToNextValue();
    // Checks the element at the read position like checkElement() and moves to its
    // content, which must lie within the bytes received and have a short-form length.
    bool enterValue(quint8 tag, int rule, int *length);
    // An INTEGER of exactly one byte, read as a signed number; moves past it.
    bool readByteInteger(int *value);

    unsigned char m_buffer[BufferSize] = {};
    int m_size = 0;
    int m_pos = 0;
};

Q_DECLARE_METATYPE(Device)
