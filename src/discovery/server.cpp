/*
 * Sends one request per timer tick to the addresses of the queued ranges and reports the replies
 * as they come in. startSearch() leads to startRange(), which arms m_timer; sendRequest() then
 * walks the range and calls startRange() again for the next one, until none is left and the final
 * wait begins. Replies arrive independently through readPendingDatagrams(), which passes them on
 * only while m_active is set, the final wait included. Ranges must be queued before each search,
 * as endSearch() empties the list.
 */
#include "discovery/server.h"

#include "base/debuglog.h"

#include <QTimer>
#include <QUdpSocket>

#include <limits>

Server::Server(QObject *parent)
    : QObject(parent), m_timer(new QTimer(this)), m_finalTimer(new QTimer(this)),
      m_socket(new QUdpSocket(this)), m_request(Device::request())
{
    // Coarse timers may fire up to 5 % early or late: keep the pacing at 100 ms and the
    // wait for late replies at its full 4 s.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_finalTimer->setTimerType(Qt::PreciseTimer);
    m_finalTimer->setSingleShot(true);
    connect(m_finalTimer, &QTimer::timeout, this, &Server::finalTimeout);

    // Bound to IPv4 only, so that senders arrive as plain dotted addresses. When another
    // program holds the port, an ephemeral one still receives the agents' replies.
    if (!m_socket->bind(QHostAddress::AnyIPv4, LocalPort)) {
        debugLog(0, "<14>UDP port %d is taken (%s); using port %d\n", int(LocalPort),
                 qPrintable(m_socket->errorString()),
                 m_socket->bind(QHostAddress::AnyIPv4, 0) ? int(m_socket->localPort()) : 0);
    }
    // Always connected: a datagram left unread while no search runs would keep Qt from
    // signalling the replies of every later search. Outside a search they are dropped.
    connect(m_socket, &QUdpSocket::readyRead, this, &Server::readPendingDatagrams);
}

Server::~Server() = default;

quint16 Server::localPort() const
{
    return m_socket->localPort();
}

bool Server::isKnownType(int typeCode)
{
    return typeCode == 153 || typeCode == 239 || typeCode == 241 || typeCode == 243;
}

bool Server::addRange(const QHostAddress &from, const QHostAddress &to)
{
    const IpRange range(from, to);
    if (!range.isValid())
        return false;
    m_ranges.append(range);
    return true;
}

// An address ending in 0 or 255 is accepted too, but its range is empty: it is announced with a
// total of 0 and no request is sent.
bool Server::addAddress(const QHostAddress &address)
{
    const IpRange range = IpRange::single(address);
    if (!range.isValid())
        return false;
    m_ranges.append(range);
    return true;
}

void Server::startSearch()
{
    if (m_active) {
        debugLog(0, "<14>Tried to start search while active!\n");
        return;
    }
    // Set before anything is emitted or sent, since replies are dropped while it is false. Without
    // any range the search still runs: allmostDone() comes at once and done() after the final
    // wait.
    m_active = true;
    m_rangeIndex = 0;
    startRangeSearch();
}

void Server::startRangeSearch()
{
    m_rangeIndex = 0;
    // A second connection would send two requests per tick; endSearch() removes this one.
    connect(m_timer, &QTimer::timeout, this, &Server::sendRequest, Qt::UniqueConnection);
    startRange();
}

void Server::startRange()
{
    if (m_rangeIndex < m_ranges.size()) {
        const IpRange &range = m_ranges.at(m_rangeIndex);
        const quint32 total = range.count();
        // The total is capped for the int parameter: a whole IPv4 space has more usable addresses
        // than the 2 147 483 647 an int holds.
        emit rangeStarted(
            QStringLiteral("%1 - %2").arg(range.first().toString(), range.last().toString()),
            int(qMin<quint32>(total, quint32(std::numeric_limits<int>::max()))));
        m_currentAddress = range.current();
        // The first request goes out one interval from now, not at once.
        m_timer->start(m_interval);
        return;
    }
    emit allmostDone();
    m_finalTimer->start(m_finalWait);
}

void Server::sendRequest()
{
    // Finding a range used up costs a tick of its own. Ranges of 3 and 2 addresses take (3 + 1) +
    // (2 + 1) = 7 ticks, 700 ms at the default pace, before the final wait starts. The timer is
    // stopped first because startRange() restarts it only if another range follows.
    if (m_currentAddress.isNull()) {
        m_timer->stop();
        ++m_rangeIndex;
        startRange();
        return;
    }
    const QString address = m_currentAddress.toString();
    debugLog(0, "<14>==> %s\n", qPrintable(address));
    m_socket->writeDatagram(m_request, m_currentAddress, AgentPort);
    emit scanned(address);
    // A slot connected to scanned() may have cancelled the search.
    if (!m_active || m_rangeIndex >= m_ranges.size())
        return;
    // A reference, not a copy, because advance() has to move the cursor of the range in the list.
    IpRange &range = m_ranges[m_rangeIndex];
    range.advance();
    m_currentAddress = range.current();
}

void Server::readPendingDatagrams()
{
    while (m_socket->hasPendingDatagrams()) {
        const qint64 size = m_socket->pendingDatagramSize();
        // The size can be -1 on failure, hence the lower bound of 0. An empty datagram is read as
        // well, since only reading takes it off the queue.
        QByteArray datagram(qMax<qint64>(size, 0), Qt::Uninitialized);
        QHostAddress sender;
        quint16 port = 0;
        const qint64 read =
            m_socket->readDatagram(datagram.data(), datagram.size(), &sender, &port);
        if (read < 0)
            break;
        datagram.truncate(read);
        if (!m_active) {
            debugLog(0, "<14>UDP datagram from %s:%d outside a search dropped\n",
                     qPrintable(sender.toString()), port);
            continue;
        }
        debugLog(0, "<14>UDP response %d bytes from %s:%d\n", int(read),
                 qPrintable(sender.toString()), port);

        Device device;
        if (!device.parse(datagram))
            continue;
        // A code that is not a number converts to 0, which is not a known type either.
        if (!isKnownType(device.typeCode.toInt()))
            continue;
        // The address is the datagram's sender. Repeated replies are not filtered: a device that
        // answers twice is reported twice.
        device.ip = sender.toString();
        emit found(device);
    }
}

void Server::endSearch()
{
    m_timer->stop();
    m_finalTimer->stop();
    disconnect(m_timer, &QTimer::timeout, this, &Server::sendRequest);
    m_ranges.clear();
    m_currentAddress.clear();
    m_active = false;
}

void Server::finalTimeout()
{
    debugLog(0, "<14>== ALL RANGES SCANNED == \n");
    // Ends the search before the signal, so that a slot connected to done() can queue ranges and
    // start the next search; the other way round startSearch() would refuse and the new ranges
    // would be cleared.
    endSearch();
    emit done();
}

// Emits no done(), so the caller has to do its own tidying up after cancelling.
void Server::cancel()
{
    if (!m_active)
        return;
    endSearch();
}
