#pragma once

#include <QByteArrayList>
#include <QTcpServer>

// A minimal HTTP proxy stand-in: it records each request line it receives and answers
// with a fixed settings reply, so that a test can see whether a request went through
// the proxy (absolute URI) or straight to the device.
class TestProxy : public QTcpServer
{
    Q_OBJECT
public:
    explicit TestProxy(QObject *parent = nullptr);
    QByteArrayList requestLines;
};
