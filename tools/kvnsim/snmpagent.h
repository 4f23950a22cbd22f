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

// The device's SNMP agent on UDP 161: answers a v1 or v2c GetRequest for community
// "public" with a GetResponse in request order. The appliance's own values keep the
// appliance's layout: the type number as a two-byte INTEGER, the hardware address as a
// six-byte OCTET STRING, minor and patch as one-byte INTEGERs. Other requests get an
// error status; a wrong community, undecodable datagrams and replies of any kind are
// dropped, as a real agent does.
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
