/*
 * Sets up a TCP address on which connection attempts hang. open() binds and listens, then connects
 * a socket of its own to occupy the queue, and nothing here calls accept(). Both descriptors must
 * stay open for the effect to last; close() releases them.
 */
#include "blackholelistener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

BlackholeListener::~BlackholeListener()
{
    close();
}

bool BlackholeListener::open(const QHostAddress &address, quint16 port, QString *error)
{
    // Reopening drops the earlier pair of sockets first.
    close();
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    socketAddress.sin_addr.s_addr = htonl(address.toIPv4Address());
    // The message is built before close(), which could overwrite errno. Whichever step failed, no
    // half-open pair remains.
    auto fail = [&](const char *step) {
        *error = QStringLiteral("%1 %2:%3: %4")
                     .arg(QString::fromLatin1(step), address.toString())
                     .arg(port)
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        close();
        return false;
    };

    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return fail("socket");
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&socketAddress), sizeof(socketAddress)) !=
        0)
        return fail("bind");
    if (::listen(m_listenFd, 0) != 0)
        return fail("listen");
    // The one connection the queue holds; loopback completes it at once.
    m_fillerFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fillerFd < 0)
        return fail("socket");
    if (::connect(m_fillerFd, reinterpret_cast<sockaddr *>(&socketAddress),
                  sizeof(socketAddress)) != 0)
        return fail("connect");
    return true;
}

void BlackholeListener::close()
{
    if (m_fillerFd >= 0)
        ::close(m_fillerFd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    // Resetting to -1 makes a second call harmless, such as the destructor's after a failed
    // open().
    m_fillerFd = -1;
    m_listenFd = -1;
}
