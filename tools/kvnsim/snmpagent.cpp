/*
 * Answers SNMP requests for one simulated device over UDP. Each datagram is decoded once for the
 * request record and again in answer(), which is static and works only from the bytes and the
 * identity it is given. The identity comes from a callback run for every datagram, so a changed
 * name, fault or online flag shows in the next reply. answer() turns a copy of the request into
 * the reply and gets each value from objectValue(), whose empty result means an unknown object.
 */
#include "snmpagent.h"

#include "bercodec.h"
#include "requestrecorder.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

// The closing .0 names the single instance of a scalar object. Objects are matched on the whole
// OID, so a request without it counts as unknown.
const char *SnmpAgent::sysNameOid = "1.3.6.1.2.1.1.5.0";
const char *SnmpAgent::typeOid = "1.3.6.1.4.1.7734.2.1.4.0";
const char *SnmpAgent::hardwareAddressOid = "1.3.6.1.4.1.7734.2.1.3.0";
const char *SnmpAgent::minorOid = "1.3.6.1.4.1.7734.2.1.12.0";
const char *SnmpAgent::patchOid = "1.3.6.1.4.1.7734.2.1.13.0";

namespace {

constexpr int noSuchName = 2;

QByteArray oidContent(const char *dotted)
{
    // Drops the tag and the length byte, leaving the form in which parse() stores OIDs:
    // 1.3.6.1.2.1.1.5.0 becomes 2B 06 01 02 01 01 05 00. Two bytes is right only while the content
    // stays under 128 bytes and its length fits one byte.
    return BerReader::oid(QString::fromLatin1(dotted)).mid(2);
}

// The value of one of the agent's objects as a complete TLV, or empty when unknown.
QByteArray objectValue(const QByteArray &oid, const SnmpIdentity &identity)
{
    if (oid == oidContent(SnmpAgent::sysNameOid)) {
        // OCTET STRINGs as the appliance sends them: ISO 8859-1 bytes.
        QByteArray name = identity.name.toLatin1();
        if (identity.faults.snmp == "long-name") {
            // Too long for a one-byte PDU length: the reply's lengths take the long form.
            name += "-with-a-name-far-too-long-for-the-short-form";
        }
        return BerReader::tlv(0x04, name);
    }
    // The fixed width keeps leading zeros: type 5 goes out as 02 02 00 05, where the shortest
    // INTEGER would be 02 01 05.
    if (oid == oidContent(SnmpAgent::typeOid))
        return BerReader::integerOfWidth(identity.type, 2);
    if (oid == oidContent(SnmpAgent::hardwareAddressOid))
        return BerReader::tlv(0x04, identity.mac);
    if (oid == oidContent(SnmpAgent::minorOid))
        return BerReader::integerOfWidth(identity.minor, 1);
    if (oid == oidContent(SnmpAgent::patchOid))
        return BerReader::integerOfWidth(identity.patch, 1);
    if (oid == oidContent("1.3.6.1.2.1.1.1.0"))
        return BerReader::tlv(0x04, identity.description.toLatin1());
    if (oid == oidContent("1.3.6.1.2.1.1.2.0"))
        return BerReader::oid(QStringLiteral("1.3.6.1.4.1.7734"));
    if (oid == oidContent("1.3.6.1.2.1.1.3.0")) {
        // TimeTicks is a 32-bit counter that wraps after about 497 days: 4294967396 hundredths are
        // reported as 100. It shares INTEGER's content encoding, so only the tag has to be
        // replaced.
        QByteArray ticks = BerReader::integer(identity.uptimeCentiseconds & 0xFFFFFFFF);
        ticks[0] = char(0x43); // TimeTicks
        return ticks;
    }
    // Cannot be mistaken for an empty value, since even an empty OCTET STRING takes two bytes, 04
    // 00.
    return QByteArray();
}

} // namespace

SnmpAgent::SnmpAgent(const QString &label, RequestRecorder *recorder,
                     std::function<SnmpIdentity()> identity, QObject *parent)
    : QObject(parent), m_label(label), m_recorder(recorder), m_identity(std::move(identity))
{
}

bool SnmpAgent::open(const QHostAddress &address, quint16 port, QString *error)
{
    // Opening again replaces the socket, so the old one must release its port before the new one
    // binds.
    close();
    m_socket = new QUdpSocket(this);
    // Without address sharing: an address and port another program holds are a failure
    // to start, not a second agent that datagrams may or may not reach.
    if (!m_socket->bind(address, port, QAbstractSocket::DontShareAddress)) {
        *error = QStringLiteral("SNMP %1:%2: %3")
                     .arg(address.toString())
                     .arg(port)
                     .arg(m_socket->errorString());
        // The error text has to be taken from the socket before this. The null pointer marks the
        // agent as closed.
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &SnmpAgent::readDatagrams);
    return true;
}

void SnmpAgent::close()
{
    // Deleting null does nothing, so closing an agent that is not open is allowed.
    delete m_socket;
    m_socket = nullptr;
}

void SnmpAgent::readDatagrams()
{
    // One readyRead can stand for several datagrams, so the queue is drained here. Any left behind
    // could wait without a further signal.
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(65536);
        const QByteArray data = datagram.data();
        SnmpMessage request;
        const QString summary = SnmpMessage::parse(data, &request)
                                    ? request.summary()
                                    : QStringLiteral("undecodable datagram");
        // Recorded before the answer is worked out, so requests that are dropped or met with
        // silence appear in the record too.
        if (m_recorder)
            m_recorder->recordDatagram(m_label, datagram.senderAddress().toString(), data, summary);
        const QByteArray reply = answer(data, m_identity());
        // Sent from the bound socket, so the reply comes from the address and port that were
        // asked.
        if (!reply.isEmpty())
            m_socket->writeDatagram(reply, datagram.senderAddress(),
                                    quint16(datagram.senderPort()));
    }
}

QByteArray SnmpAgent::answer(const QByteArray &datagram, const SnmpIdentity &identity)
{
    SnmpMessage request;
    if (!identity.online || identity.faults.snmp == "silent")
        return QByteArray();
    // An SNMPv1 agent: other versions, and every PDU but a GetRequest, are not answered.
    if (!SnmpMessage::parse(datagram, &request) || request.version != 0 ||
        request.pduType != SnmpMessage::GetRequest || request.community != "public")
        return QByteArray();

    // The copy carries over the community, the request ID and the OIDs in their order, which lets
    // the sender match the reply.
    SnmpMessage reply = request;
    reply.pduType = SnmpMessage::GetResponse;
    reply.errorStatus = 0;
    reply.errorIndex = 0;
    for (int i = 0; i < reply.bindings.size(); ++i) {
        SnmpMessage::Binding &binding = reply.bindings[i];
        const QByteArray value = objectValue(binding.oid, identity);
        if (value.isEmpty()) {
            // The whole request fails and the reply echoes the request's bindings.
            reply.bindings = request.bindings;
            reply.errorStatus = noSuchName;
            // The index counts from 1: if the second of three objects is unknown, i is 1 and the
            // index is 2. The value already filled in for the first is discarded with the echo.
            reply.errorIndex = i + 1;
            break;
        }
        // Splits the complete TLV into the tag and content that a binding holds separately.
        // encode() joins them again.
        BerReader reader(value);
        reader.read(&binding.valueTag, &binding.value);
    }
    if (identity.faults.snmp == "wrong-version")
        reply.version = 1;
    // Comes last and so overrides a noSuchName result. The bindings stay as they are, and the
    // index is 0 when there is none to point to.
    if (identity.faults.snmp == "error-status") {
        reply.errorStatus = identity.faults.snmpErrorStatus;
        reply.errorIndex = reply.bindings.isEmpty() ? 0 : 1;
    }
    return reply.encode();
}
