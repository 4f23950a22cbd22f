/*
 * Gives an address one of three behaviours: an HTTP listener, a black hole, or nothing at all.
 * open() can be called again to change the behaviour.
 */
#include "serviceendpoint.h"

#include "httplistener.h"

ServiceEndpoint::ServiceEndpoint(const QString &label, HttpHandler *handler,
                                 RequestRecorder *recorder, QObject *parent)
    : QObject(parent), m_listener(new HttpListener(label, handler, recorder, this))
{
}

bool ServiceEndpoint::open(const QHostAddress &address, quint16 port, Faults::Connect mode,
                           QString *error)
{
    // Frees the port first, or the listener of the earlier mode would still hold it.
    close();
    switch (mode) {
    case Faults::Connect::Normal:
        return m_listener->listenOn(address, port, QStringLiteral("HTTP"), error);
    case Faults::Connect::Timeout:
        return m_blackhole.open(address, port, error);
    case Faults::Connect::Refuse:
        return true; // nothing listens: the kernel refuses
    }
    return true;
}

void ServiceEndpoint::close()
{
    m_listener->close();
    m_listener->dropConnections();
    m_blackhole.close();
}

bool ServiceEndpoint::isListening() const
{
    // Speaks for the HTTP listener alone; an open black hole does not count.
    return m_listener->isListening();
}
