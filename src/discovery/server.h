#pragma once

#include "device/deviceoperations.h"
#include "discovery/device.h"
#include "discovery/iprange.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTimer;
class QUdpSocket;

// The discovery engine. It sends the SNMP request to every usable address of the ranges
// added, one datagram per 100 ms tick, from UDP port 45454 to port 161, and reports each
// reply from an appliance of a known type. After the last range it waits 4 s for late
// replies and then ends the search. Everything runs on the thread's event loop.
class Server : public QObject
{
    Q_OBJECT
public:
    enum : quint16 { LocalPort = 45454, AgentPort = DeviceOperations::snmpPort };
    enum { TickMilliseconds = 100, FinalTimeoutSeconds = 4 };

    explicit Server(QObject *parent = nullptr);
    ~Server() override;

    // Appends a valid range (both addresses IPv4, from below to) to the next search.
    bool addRange(const QHostAddress &from, const QHostAddress &to);
    // Appends one IPv4 address alone (a range of it: IpRange::single()).
    bool addAddress(const QHostAddress &address);
    bool isActive() const { return m_active; }
    // Milliseconds between two requests of the next search (TickMilliseconds by default);
    // for networks whose owner allows a faster pace.
    void setInterval(int milliseconds) { m_interval = qMax(1, milliseconds); }
    // How long the search waits for late replies after the last request
    // (FinalTimeoutSeconds by default).
    void setFinalWait(int milliseconds) { m_finalWait = qMax(0, milliseconds); }
    // The local port the socket is bound to (45454 unless that was taken).
    quint16 localPort() const;

    static bool isKnownType(int typeCode);

public slots:
    void startSearch();
    void cancel();

signals:
    void rangeStarted(QString range, int total);
    void found(Device device);
    void scanned(QString ip);
    void allmostDone();
    void done();

private slots:
    void startRangeSearch();
    void startRange();
    void sendRequest();
    void finalTimeout();
    void readPendingDatagrams();

private:
    void endSearch();

    QTimer *m_timer;
    // Armed after the last range; withdrawn by cancel() so that it cannot end a later
    // search.
    QTimer *m_finalTimer;
    QHostAddress m_currentAddress;
    QUdpSocket *m_socket;
    int m_finalWait = FinalTimeoutSeconds * 1000;
    int m_interval = TickMilliseconds;
    int m_rangeIndex = 0;
    bool m_active = false;
    QList<IpRange> m_ranges;
    const QByteArray m_request;
};
