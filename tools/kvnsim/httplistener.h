#pragma once

#include <QString>
#include <QTcpServer>

class HttpHandler;
class RequestRecorder;

// Accepts connections on one address and port and gives each to an HttpConnection that
// serves it with the handler. Closing the listener also drops its connections, as a
// device does when it reboots.
class HttpListener : public QTcpServer
{
    Q_OBJECT
public:
    HttpListener(const QString &label, HttpHandler *handler, RequestRecorder *recorder,
                 QObject *parent = nullptr);
    ~HttpListener() override;

    // listen() with the failure told as "what address:port: why".
    bool listenOn(const QHostAddress &address, quint16 port, const QString &what, QString *error);
    void dropConnections();
    int connectionCount() const { return m_connections; }

    static constexpr int maxConnections = 512;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QString m_label;
    HttpHandler *m_handler;
    RequestRecorder *m_recorder;
    int m_connections = 0;
};
