#pragma once

#include "blackholelistener.h"
#include "faults.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

class HttpHandler;
class HttpListener;
class RequestRecorder;

// The TCP side of a device or of the update server: an HTTP listener on its address,
// or, by connection fault, nothing (connections refused) or a black hole (connections
// never complete).
class ServiceEndpoint : public QObject
{
    Q_OBJECT
public:
    ServiceEndpoint(const QString &label, HttpHandler *handler, RequestRecorder *recorder,
                    QObject *parent = nullptr);

    bool open(const QHostAddress &address, quint16 port, Faults::Connect mode, QString *error);
    // Stops listening and drops every open connection.
    void close();
    bool isListening() const;

private:
    HttpListener *m_listener;
    BlackholeListener m_blackhole;
};
