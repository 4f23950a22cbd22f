#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// Serves the exporter's page over HTTP: "GET /metrics" answers the page as it was last set,
// at once; every answer closes its connection. A request whose head is not complete within
// a few seconds, or larger than a few kilobytes, is cut off, so that idle or hostile clients
// cannot hold connections open.
class CtlMetricsServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int maximumHeadBytes = 8192;
    static constexpr int headTimeoutMs = 10000;

    explicit CtlMetricsServer(QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return m_server.errorString(); }
    void setPage(const QByteArray &page) { m_page = page; }

private:
    void accept();
    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &status, const QByteArray &contentType,
                const QByteArray &body, bool withBody = true,
                const QByteArray &extraHeaders = QByteArray());

    QTcpServer m_server;
    QByteArray m_page;
};
