#pragma once

#include "httprequest.h"
#include "sha256.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QElapsedTimer>
#include <QPointer>

#include <functional>

class HttpExchange;
struct HttpResponse;
class HttpHandler;
class QSocketNotifier;
class QTimer;
class RequestRecorder;

// One HTTP/1.1 connection on a non-blocking socket. It reads heads of bounded size,
// streams bodies (fixed length or chunked) past a hash into the handler's sink, answers
// "Expect: 100-continue", keeps the connection alive between requests, answers a client
// that has half-closed its side, and closes lingering so that a client still sending
// reads the answer before the reset. Raw sockets give the control over half-close and
// lingering that QTcpSocket hides.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    HttpConnection(qintptr descriptor, HttpHandler *handler, RequestRecorder *recorder,
                   const QString &label, QObject *parent);
    ~HttpConnection() override;

    void closeNow();

    static constexpr qsizetype maxHeadSize = 32 * 1024;
    static constexpr qsizetype maxRequestLine = 8 * 1024;
    static constexpr int maxHeaderFields = 100;

signals:
    void finished();

private:
    enum class State { Head, Body, Waiting, Lingering, Closed };
    enum class ChunkState { Size, Data, DataEnd, Trailer };

    void readReady();
    void writeReady();
    void timedOut();
    void process();
    bool parseHead(qsizetype headEnd, int *errorStatus, HttpRequest *request);
    void startExchange(const HttpRequest &request);
    bool consumeBody(); // true when the body is complete
    bool consumeChunked(bool *failed);
    void feedBody(const char *data, qsizetype size);
    void completeRequest();
    void reject(int status);
    void responseReady();
    void queueBody(const HttpResponse &response);
    qint64 nextBreak() const;
    bool breakBody();
    void endEarly();
    void trySend();
    void outputDrained();
    void nextRequest();
    void peerClosed();
    void linger();
    void recordIncomplete();
    // How many bytes the next read may take: a throttled body's share of the moment, 0 when
    // reading waits (and is resumed by a timer).
    qsizetype throttledRead();

    int m_fd;
    HttpHandler *m_handler;
    RequestRecorder *m_recorder;
    QString m_label;
    QHostAddress m_local;
    QHostAddress m_peer;
    QSocketNotifier *m_readNotifier;
    QSocketNotifier *m_writeNotifier;
    QTimer *m_timer;

    State m_state = State::Head;
    QByteArray m_in;
    qsizetype m_inPos = 0;
    QByteArray m_out;
    qsizetype m_outPos = 0;
    std::function<QByteArray(qint64)> m_streamed; // the response body's remaining pieces
    qint64 m_streamedLeft = 0;
    qint64 m_bodyQueued = 0; // body bytes handed to m_out so far
    qint64 m_dropAt = -1;    // body offset where the connection is dropped
    qint64 m_pauseAt = -1;   // body offset where sending pauses for m_pauseMs
    int m_pauseMs = 0;

    QPointer<HttpExchange> m_exchange;
    Sha256 m_hash;
    qint64 m_bodyLength = 0;
    // A throttled body: when its reading began, and the bytes read since.
    QElapsedTimer m_throttleClock;
    qint64 m_throttledBytes = 0;
    bool m_chunked = false;
    qint64 m_remaining = 0;
    ChunkState m_chunkState = ChunkState::Size;
    bool m_recorded = false;

    bool m_responseQueued = false;
    bool m_responseDone = false;
    bool m_closeAfterResponse = false;
    bool m_skipBody = false;
    bool m_peerClosed = false;
    bool m_processing = false;
    std::function<void()> m_afterSent;
};
