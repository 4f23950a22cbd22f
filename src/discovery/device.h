#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// One appliance found by discovery, and the SNMP messages that find it: the fixed
// GetRequest sent to every address, and a strict decoder of the appliances' reply.
//
// The decoder reads by position and accepts only the layout the appliances send: a
// GetResponse whose five values come in request order. The enclosing elements (message,
// PDU, binding list, bindings) and the system name may give their lengths in the BER long
// form with one or two length bytes, as a longer name needs; every other length must take
// the one-byte short form. It skips the OIDs without comparing them. It never reads past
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

    // Every SNMP agent must be able to send messages of 484 bytes (RFC 1157), and the
    // largest reply with a 64-byte community and a 256-byte system name takes 445.
    static constexpr int ReadLimit = 484;

    // Decodes one reply datagram (only its first ReadLimit bytes are looked at). Empties all
    // five strings first, so ip is empty afterwards. Returns false on a rejection; the
    // fields filled on the way are then meaningless.
    bool parse(const QByteArray &datagram);

    QString ip;
    QString hostName;
    QString swVersion;
    QString typeCode;
    QString defaultName;

private:
    // Tag and length at the read position; rule > 0 exact length, 0 any, -m at most m.
    bool checkElement(quint8 tag, int rule);
    static bool checkLength(int length, int rule);
    bool available(int count) const { return m_pos >= 0 && count >= 0 && m_pos + count <= m_size; }
    // The length of the element at the read position in the short form or the long form
    // with one or two length bytes, and the size of its header (tag and length bytes).
    // The indefinite form gives the length -1; its content follows the header.
    bool readLength(int *length, int *headerSize) const;
    // Checks the tag of an element whose length is not needed and moves to its content.
    bool enterEnclosing(quint8 tag);
    // Moves past the end of a binding's OID to the next value: SEQUENCE header, OID tag,
    // the OID's length byte and its content.
    bool skipToNextValue();
    // Checks the element at the read position like checkElement() and moves to its
    // content, which must lie within the bytes received and have a short-form length.
    bool enterValue(quint8 tag, int rule, int *length);
    // Like enterValue() for the system name, whose length may take the long form.
    bool enterName(int *length);
    // An INTEGER of exactly one byte, read as a signed number; moves past it.
    bool readByteInteger(int *value);

    unsigned char m_buffer[ReadLimit] = {};
    int m_size = 0;
    int m_pos = 0;
};

Q_DECLARE_METATYPE(Device)
