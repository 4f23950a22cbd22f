#pragma once

#include <QByteArrayList>
#include <QStringList>
#include <QTcpServer>

class QJsonObject;

// An HTTP proxy for tests that really forwards: a request in absolute form ("GET
// http://127.0.n.2/binary/info HTTP/1.1") goes on to that host in origin form with a
// "Via" header, and the host's answer comes back as it was sent. Each connection carries
// one request (the forwarded request asks the host to close, and the proxy closes the
// client's connection after the answer). The request lines received are kept, so that a
// test sees which requests took the proxy; the host sees "Via" on each forwarded one.
//
//     ForwardingProxy proxy;
//     QVERIFY(proxy.listen(QHostAddress(SimFleet::block() + ".250"), 3128));
class ForwardingProxy : public QTcpServer
{
    Q_OBJECT
public:
    explicit ForwardingProxy(QObject *parent = nullptr);

    // The value of the "Via" header of forwarded requests.
    static const QByteArray via;
    // The "Via" values of a request as kvnsim recorded it: via once for a forwarded one.
    static QStringList viaHeaders(const QJsonObject &request);

    QByteArrayList requestLines() const { return m_requestLines; }
    void clear() { m_requestLines.clear(); }
    // Drops a client's connection at once (a reset) when it has sent more than bytes of
    // one request, as a proxy with a limit on request bodies does; 0 for never.
    void setCutAfterBytes(qint64 bytes) { m_cutAfterBytes = bytes; }

private:
    void serve(QTcpSocket *client);

    QByteArrayList m_requestLines;
    qint64 m_cutAfterBytes = 0;
};
