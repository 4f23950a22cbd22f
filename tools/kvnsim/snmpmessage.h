#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An SNMP v1 or v2c message: version, community and one PDU with its bindings. OIDs
// and values are kept in their BER content form.
struct SnmpMessage
{
    struct Binding
    {
        QByteArray oid; // BER content of the OBJECT IDENTIFIER
        quint8 valueTag = 0x05;
        QByteArray value;
    };

    enum PduType : quint8 {
        GetRequest = 0xA0,
        GetNextRequest = 0xA1,
        GetResponse = 0xA2,
        SetRequest = 0xA3,
        GetBulkRequest = 0xA5,
    };

    int version = 0;
    QByteArray community;
    quint8 pduType = GetRequest;
    QByteArray requestId; // INTEGER content as received, echoed unchanged
    int errorStatus = 0;
    int errorIndex = 0;
    QList<Binding> bindings;

    static bool parse(const QByteArray &datagram, SnmpMessage *message);
    QByteArray encode() const;
    // "GetRequest 1.3.6.1.2.1.1.5.0 ..." for the request record.
    QString summary() const;
};
