/*
 * Converts between an SNMP datagram and its fields. parse() walks the nested BER elements from the
 * outside in and refuses the message at the first unexpected tag or length. encode() builds the
 * same nesting from the inside out. OIDs, values and the request ID pass through as raw content
 * bytes, so a parsed message can be changed and sent back with those parts intact.
 */
#include "snmpmessage.h"

#include "bercodec.h"

#include <QStringList>

// The caller's message is written only on success and keeps its old contents on failure.
bool SnmpMessage::parse(const QByteArray &datagram, SnmpMessage *message)
{
    BerReader outer(datagram);
    quint8 tag = 0;
    QByteArray sequence;
    if (!outer.read(&tag, &sequence) || tag != 0x30)
        return false;
    BerReader fields(sequence);
    QByteArray version;
    SnmpMessage result;
    // An INTEGER needs at least one content byte, and more than four would not fit the int it is
    // stored in.
    if (!fields.read(&tag, &version) || tag != 0x02 || version.isEmpty() || version.size() > 4)
        return false;
    result.version = int(BerReader::integerValue(version));
    if (!fields.read(&tag, &result.community) || tag != 0x04)
        return false;
    QByteArray pdu;
    // The mask keeps the class and constructed bits and ignores the number: 0xA5 gives 0xA0 and
    // passes, 0x30 gives 0x20 and fails. PDU types outside the enum therefore get through.
    if (!fields.read(&tag, &pdu) || (tag & 0xE0) != 0xA0)
        return false;
    result.pduType = tag;
    BerReader pduFields(pdu);
    QByteArray errorStatus;
    QByteArray errorIndex;
    QByteArray bindings;
    // Also turns away an SNMPv1 trap, whose PDU starts with an OID instead of a request ID.
    if (!pduFields.read(&tag, &result.requestId) || tag != 0x02 || result.requestId.isEmpty() ||
        result.requestId.size() > 4)
        return false;
    if (!pduFields.read(&tag, &errorStatus) || tag != 0x02 || errorStatus.isEmpty())
        return false;
    if (!pduFields.read(&tag, &errorIndex) || tag != 0x02 || errorIndex.isEmpty())
        return false;
    if (!pduFields.read(&tag, &bindings) || tag != 0x30)
        return false;
    // In a GetBulkRequest these two positions hold non-repeaters and max-repetitions, so the
    // fields carry those numbers instead.
    result.errorStatus = int(BerReader::integerValue(errorStatus));
    result.errorIndex = int(BerReader::integerValue(errorIndex));
    BerReader bindingList(bindings);
    // An empty list is accepted, but one malformed binding rejects the whole message.
    while (!bindingList.atEnd()) {
        QByteArray bindingBytes;
        if (!bindingList.read(&tag, &bindingBytes) || tag != 0x30)
            return false;
        BerReader bindingFields(bindingBytes);
        Binding binding;
        if (!bindingFields.read(&tag, &binding.oid) || tag != 0x06 || binding.oid.isEmpty())
            return false;
        if (!bindingFields.read(&binding.valueTag, &binding.value))
            return false;
        result.bindings.append(binding);
    }
    *message = result;
    return true;
}

QByteArray SnmpMessage::encode() const
{
    QByteArray bindingList;
    // Each length depends on finished content, so the innermost parts come first. An 8-byte OID
    // with a NULL value makes 10 + 2 bytes, giving a binding that starts 30 0C.
    for (const Binding &binding : bindings)
        bindingList += BerReader::tlv(0x30, BerReader::tlv(0x06, binding.oid) +
                                                BerReader::tlv(binding.valueTag, binding.value));
    const QByteArray pdu = BerReader::tlv(0x02, requestId) + BerReader::integer(errorStatus) +
                           BerReader::integer(errorIndex) + BerReader::tlv(0x30, bindingList);
    return BerReader::tlv(0x30, BerReader::integer(version) + BerReader::tlv(0x04, community) +
                                    BerReader::tlv(pduType, pdu));
}

QString SnmpMessage::summary() const
{
    QString type;
    switch (pduType) {
    case GetRequest:
        type = QStringLiteral("GetRequest");
        break;
    case GetNextRequest:
        type = QStringLiteral("GetNextRequest");
        break;
    case GetResponse:
        type = QStringLiteral("GetResponse");
        break;
    case SetRequest:
        type = QStringLiteral("SetRequest");
        break;
    case GetBulkRequest:
        type = QStringLiteral("GetBulkRequest");
        break;
    default:
        // Two hex digits, padded with a zero: type 0xA7 is shown as PDU-0xa7.
        type = QStringLiteral("PDU-0x%1").arg(pduType, 2, 16, QChar('0'));
    }
    QStringList oids;
    for (const Binding &binding : bindings)
        oids << BerReader::oidText(binding.oid);
    // The wire number is one less than the version's name: 0 is shown as v1, and 1, which is v2c,
    // as v2.
    return QStringLiteral("v%1 %2 %3").arg(version + 1).arg(type, oids.join(' '));
}
