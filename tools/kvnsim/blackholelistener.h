#pragma once

#include <QHostAddress>
#include <QString>

// An address that never completes a connection: a listening socket with an accept
// queue of one that is never accepted, filled by a connection of our own. The kernel
// then drops every further SYN, so a client's connect runs into its time-out, as with
// a device that has hung or a firewall that swallows packets.
class BlackholeListener
{
public:
    BlackholeListener() = default;
    ~BlackholeListener();
    BlackholeListener(const BlackholeListener &) = delete;
    BlackholeListener &operator=(const BlackholeListener &) = delete;

    bool open(const QHostAddress &address, quint16 port, QString *error);
    void close();
    bool isOpen() const { return m_listenFd >= 0; }

private:
    int m_listenFd = -1;
    int m_fillerFd = -1;
};
