#pragma once

#include "faults.h"
#include "snmpmessage.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

class QUdpSocket;
class RequestRecorder;

// What the agent reports, read from the device at every request.
struct SnmpIdentity
{
    QString name;
    int type = 0;
    QByteArray mac;
    int minor = 0;
    int patch = 0;
    qint64 uptimeCentiseconds = 0;
    QString description;
    bool online = true;
    Faults faults;
};

// The device's SNMP agent on UDP 161, an SNMPv1 agent: answers a GetRequest for community
// "public" with a GetResponse in request order (an unknown object fails the request with
// noSuchName). The appliance's own values keep the appliance's layout: the system name as
// ISO 8859-1 bytes, the type number as a two-byte INTEGER, the hardware address as a
// six-byte OCTET STRING, minor and patch as one-byte INTEGERs. Other versions, other PDUs,
// a wrong community and undecodable datagrams are dropped.
class SnmpAgent : public QObject
{
    Q_OBJECT
public:
    SnmpAgent(const QString &label, RequestRecorder *recorder,
              std::function<SnmpIdentity()> identity, QObject *parent = nullptr);

    bool open(const QHostAddress &address, quint16 port, QString *error);
    void close();

    // The reply to a datagram, or empty for silence.
    static QByteArray answer(const QByteArray &datagram, const SnmpIdentity &identity);

    static const char *sysNameOid;
    static const char *typeOid;
    static const char *hardwareAddressOid;
    static const char *minorOid;
    static const char *patchOid;

private:
    void readDatagrams();

    QString m_label;
    RequestRecorder *m_recorder;
    std::function<SnmpIdentity()> m_identity;
    QUdpSocket *m_socket = nullptr;
};
