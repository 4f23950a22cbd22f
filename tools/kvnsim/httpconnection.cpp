/*
 * Serves HTTP/1.x on one accepted socket, one request at a time, driven by socket notifiers and a
 * timer. readReady() collects bytes in m_in; process() parses a head, creates an exchange, feeds
 * the body to its sink and hands the request to the handler. The answer returns through
 * responseReady() into m_out, and trySend() writes it, with any break asked for. nextRequest()
 * then returns to Head for a further request or closes by way of Lingering. Many calls can close
 * the connection underneath their caller, so the code checks m_state again after them.
 */
#include "httpconnection.h"

#include "httpexchange.h"
#include "httphandler.h"
#include "requestrecorder.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qsizetype readChunk = 64 * 1024;
// A streamed response body is made in pieces of this size, each after the last has gone.
constexpr qint64 streamChunk = 256 * 1024;
// Read at most this much per wake-up so that one fast upload does not starve the fleet.
constexpr qsizetype readBudget = 1024 * 1024;
// Pipelined input kept while a response is pending; beyond it reading pauses.
constexpr qsizetype maxBufferedInput = 1024 * 1024;
// Limit of the in-memory sink each request starts with; headReceived() runs after it is set and
// can put another in its place.
constexpr qsizetype defaultBodyLimit = 1024 * 1024;
// Covers waiting for a head and gaps within a body. The timer is stopped while an answer is
// pending, so a slow or hanging device is not cut off by it.
constexpr int idleTimeoutMs = 60 * 1000;
constexpr int lingerTimeoutMs = 2000;

QHostAddress socketAddress(int fd, bool peer)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof(storage);
    auto *address = reinterpret_cast<sockaddr *>(&storage);
    const int result = peer ? getpeername(fd, address, &length) : getsockname(fd, address, &length);
    return result == 0 ? QHostAddress(address) : QHostAddress();
}

// HTTP's token rule for methods and header names: letters, digits and a few signs, never empty, no
// blanks.
bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || QByteArray("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

bool parseDecimal(const QByteArray &text, qint64 *value)
{
    // Eighteen digits stay below the qint64 limit of about 9.2e18, so the sum cannot overflow.
    // Signs and blanks are refused, and on failure *value is left alone.
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

} // namespace

// Takes over the descriptor, which must be non-blocking: readReady() and trySend() loop until the
// socket reports EAGAIN, and a blocking call would halt the whole event loop. The addresses are
// read through m_fd, so that member has to be declared ahead of them.
HttpConnection::HttpConnection(qintptr descriptor, HttpHandler *handler, RequestRecorder *recorder,
                               const QString &label, QObject *parent)
    : QObject(parent), m_fd(int(descriptor)), m_handler(handler), m_recorder(recorder),
      m_label(label), m_local(socketAddress(m_fd, false)), m_peer(socketAddress(m_fd, true)),
      m_readNotifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, this)),
      m_writeNotifier(new QSocketNotifier(descriptor, QSocketNotifier::Write, this)),
      m_timer(new QTimer(this))
{
    // A socket is writable nearly all the time, so this notifier is on only while a send is held
    // up.
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &HttpConnection::readReady);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &HttpConnection::writeReady);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &HttpConnection::timedOut);
    m_timer->start(idleTimeoutMs);
}

HttpConnection::~HttpConnection()
{
    if (m_state != State::Closed) {
        recordIncomplete();
        ::close(m_fd);
    }
}

void HttpConnection::closeNow()
{
    // Several paths can end up here for the same connection; the descriptor must be closed once,
    // as its number may be reused at once.
    if (m_state == State::Closed)
        return;
    recordIncomplete();
    m_state = State::Closed;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    m_timer->stop();
    ::close(m_fd);
    // Deleted later, since this can run inside a signal of that same exchange, as when a send
    // fails under responseReady().
    if (m_exchange)
        m_exchange->deleteLater();
    emit finished();
}

void HttpConnection::recordIncomplete()
{
    // A request whose body never completed is still evidence of what the client sent.
    if (m_exchange && !m_recorded && m_recorder) {
        HttpRequest &request = m_exchange->request();
        request.bodyLength = m_bodyLength;
        request.bodySha256 = m_hash.hexResult();
        request.bodyComplete = false;
        m_recorder->record(m_label, m_peer.toString(), request);
        m_recorded = true;
    }
}

// Returns how much the next recv() may take. Zero means that reading has been paused and that a
// timer will resume it.
qsizetype HttpConnection::throttledRead()
{
    const qint64 rate = m_exchange ? m_exchange->bodyBytesPerSecond() : 0;
    if (m_state != State::Body || rate <= 0)
        return readChunk;
    if (!m_throttleClock.isValid())
        m_throttleClock.start();
    // Bytes due by now plus a starting credit of 4096, less those already read. At 100000 bytes
    // per second 4096 may be read at once; 40 ms later another 4000 are due.
    const qint64 allowed = rate * m_throttleClock.elapsed() / 1000 + 4096 - m_throttledBytes;
    if (allowed > 0)
        return qsizetype(qMin<qint64>(allowed, readChunk));
    // Nothing more this moment: the client's writes back up until the link "catches up".
    m_readNotifier->setEnabled(false);
    // Waits until about 4096 bytes are due again, between 1 ms and 1 s: at 100000 bytes per second
    // with nothing allowed, 4096 * 1000 / 100000 = 40 ms.
    const int waitMs = int(qBound(qint64(1), (4096 - allowed) * 1000 / rate, qint64(1000)));
    QTimer::singleShot(waitMs, this, [this] {
        // The body may have ended or the connection closed during the wait; then reading is no
        // longer this timer's concern.
        if (m_state == State::Body) {
            m_readNotifier->setEnabled(true);
            readReady();
        }
    });
    return 0;
}

void HttpConnection::readReady()
{
    char buffer[readChunk];
    // Data left unread when the budget runs out is not lost: the notifier fires again as long as
    // the socket has input.
    qsizetype budget = readBudget;
    while (budget > 0 && m_state != State::Closed) {
        const qsizetype wanted = throttledRead();
        if (wanted == 0)
            return;
        // Taken before process() runs, which may move on to another state or exchange.
        const bool throttled =
            m_state == State::Body && m_exchange && m_exchange->bodyBytesPerSecond() > 0;
        const ssize_t n = ::recv(m_fd, buffer, size_t(wanted), 0);
        if (n == 0) {
            peerClosed();
            return;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                closeNow();
            break;
        }
        budget -= n;
        if (throttled)
            m_throttledBytes += n;
        // Input during the linger phase is read and thrown away; only the end of the stream
        // matters there.
        if (m_state == State::Lingering)
            continue;
        // Only body data extends the timeout. A head has to be complete within one period, however
        // slowly its bytes trickle in.
        if (m_state == State::Body)
            m_timer->start(idleTimeoutMs);
        m_in.append(buffer, n);
        process();
        // nextRequest() turns the notifier on again once the pending answer is out.
        if (m_state == State::Waiting && m_in.size() - m_inPos > maxBufferedInput) {
            m_readNotifier->setEnabled(false);
            break;
        }
    }
}

void HttpConnection::process()
{
    // A handler that answers at once leads through nextRequest() back here. The outer loop is
    // still using m_in and m_inPos and will take the next request itself.
    if (m_processing)
        return;
    m_processing = true;
    bool progress = true;
    while (progress && m_state != State::Closed) {
        progress = false;
        if (m_state == State::Head) {
            // Empty lines before a request line are allowed and skipped.
            while (m_inPos < m_in.size() && (m_in[m_inPos] == '\r' || m_in[m_inPos] == '\n'))
                ++m_inPos;
            // Whichever blank line comes first ends the head, with CRLF or bare LF. For "GET /
            // HTTP/1.1\n\n" headEnd is 14 and the terminator 2 bytes long.
            qsizetype headEnd = m_in.indexOf("\r\n\r\n", m_inPos);
            qsizetype terminator = 4;
            const qsizetype bareEnd = m_in.indexOf("\n\n", m_inPos);
            if (bareEnd >= 0 && (headEnd < 0 || bareEnd < headEnd)) {
                headEnd = bareEnd;
                terminator = 2;
            }
            if (headEnd < 0) {
                const qsizetype lineEnd = m_in.indexOf('\n', m_inPos);
                // Checked while the head is still incomplete, so that a client that never ends it
                // cannot make the buffer grow without limit.
                if ((lineEnd < 0 ? m_in.size() : lineEnd) - m_inPos > maxRequestLine)
                    reject(414);
                else if (m_in.size() - m_inPos > maxHeadSize)
                    reject(431);
                break;
            }
            if (headEnd - m_inPos > maxHeadSize) {
                reject(431);
                break;
            }
            HttpRequest request;
            int errorStatus = 400;
            if (!parseHead(headEnd, &errorStatus, &request)) {
                reject(errorStatus);
                break;
            }
            // Moved past the head first, because startExchange() may finish a request without a
            // body and put the state back to Head.
            m_inPos = headEnd + terminator;
            startExchange(request);
            progress = true;
        } else if (m_state == State::Body) {
            // The state is checked again because feedBody() may have closed the connection at a
            // drop point just as the last byte was counted.
            if (consumeBody() && m_state == State::Body) {
                completeRequest();
                progress = true;
            }
        }
    }
    // Parsed bytes are removed once at the end instead of per request, which would shift the
    // buffer each time.
    if (m_inPos > 0) {
        m_in.remove(0, m_inPos);
        m_inPos = 0;
    }
    m_processing = false;
}

bool HttpConnection::parseHead(qsizetype headEnd, int *errorStatus, HttpRequest *request)
{
    const QByteArray head = m_in.mid(m_inPos, headEnd - m_inPos);
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    const QByteArray requestLine = lines.takeFirst();
    if (requestLine.size() > maxRequestLine) {
        *errorStatus = 414;
        return false;
    }
    // Exactly two blanks are accepted; a doubled blank yields an empty fourth part and so status
    // 400.
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty())
        return false;
    request->method = parts[0];
    request->target = parts[1];
    request->version = parts[2];
    if (!request->version.startsWith("HTTP/"))
        return false;
    // Another version in a well-formed line, such as HTTP/2.0, gets 505 instead of the general
    // 400.
    if (request->version != "HTTP/1.1" && request->version != "HTTP/1.0") {
        *errorStatus = 505;
        return false;
    }
    QByteArray target = request->target;
    if (target.startsWith("http://")) {
        // Absolute form, as sent through a proxy: keep the path.
        const qsizetype slash = target.indexOf('/', 7);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    if (!target.startsWith('/') && target != "*")
        return false;
    const qsizetype question = target.indexOf('?');
    // Path and query stay percent-encoded: "/a%20b?x=1" gives the path "/a%20b" and the query
    // "x=1".
    request->path = question < 0 ? target : target.left(question);
    request->query = question < 0 ? QByteArray() : target.mid(question + 1);

    if (lines.size() > maxHeaderFields) {
        *errorStatus = 431;
        return false;
    }
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false; // also rejects obsolete line folding
        // The token check also refuses a blank before the colon, as in "Host : x".
        const QByteArray name = line.left(colon);
        if (!isToken(name))
            return false;
        request->headers.append({name, line.mid(colon + 1).trimmed()});
    }
    return true;
}

void HttpConnection::startExchange(const HttpRequest &request)
{
    // State of the previous request is cleared here. m_closeAfterResponse is left out: once set,
    // it holds until the connection ends.
    m_chunked = false;
    m_remaining = 0;
    m_chunkState = ChunkState::Size;
    m_bodyLength = 0;
    m_throttleClock.invalidate();
    m_throttledBytes = 0;
    m_hash.reset();
    m_recorded = false;
    m_responseQueued = false;
    m_responseDone = false;
    m_skipBody = false;
    m_afterSent = nullptr;

    int framingError = 0;
    const QByteArray transferEncoding = request.header("Transfer-Encoding").toLower();
    if (!transferEncoding.isEmpty()) {
        // The end of the body must be unambiguous. "chunked" has to be the last coding and stand
        // without a Content-Length; otherwise the answer is 400, or 501 when chunked is not named
        // at all, as with "gzip" alone.
        if (transferEncoding.trimmed().endsWith("chunked") && !request.hasHeader("Content-Length"))
            m_chunked = true;
        else
            framingError = transferEncoding.contains("chunked") ? 400 : 501;
    } else if (request.hasHeader("Content-Length")) {
        QByteArray lengthText = request.header("Content-Length");
        // Repeated Content-Length fields pass if they agree; 5 and 6 together would leave the end
        // of the body open.
        for (const auto &field : request.headers) {
            if (field.first.compare("Content-Length", Qt::CaseInsensitive) == 0 &&
                field.second != lengthText)
                framingError = 400;
        }
        if (!parseDecimal(lengthText, &m_remaining))
            framingError = 400;
    }

    m_exchange = new HttpExchange(request, m_local, m_peer, this);
    connect(m_exchange, &HttpExchange::responseReady, this, &HttpConnection::responseReady);
    if (framingError != 0) {
        // State and flags are set before respond(), because responseReady() and outputDrained()
        // decide by them whether to close.
        m_state = State::Waiting;
        m_closeAfterResponse = true;
        m_skipBody = true;
        m_recorded = true; // nothing trustworthy to record
        m_exchange->respond(HttpResponse::error(framingError));
        return;
    }
    m_exchange->setBodySink(std::make_unique<MemoryBodySink>(defaultBodyLimit));
    // Being in Body while the handler looks at the head lets it answer early: outputDrained() then
    // does not start the next request before this body has been drained.
    m_state = State::Body;
    const bool bodyExpected = m_chunked || m_remaining > 0;
    m_handler->headReceived(m_exchange);
    if (!m_exchange || m_state == State::Closed)
        return;
    const bool expectsContinue =
        request.header("Expect").toLower() == "100-continue" && bodyExpected;
    if (expectsContinue && m_exchange->hasResponded()) {
        // The client waits for our word before it sends the body; it will not come.
        m_skipBody = true;
        m_closeAfterResponse = true;
        completeRequest();
        return;
    }
    if (expectsContinue) {
        // This interim reply does not set m_responseQueued, so trySend() does not take it for the
        // finished answer.
        m_out.append("HTTP/1.1 100 Continue\r\n\r\n");
        trySend();
    }
    if (!bodyExpected)
        completeRequest();
}

bool HttpConnection::consumeBody()
{
    if (!m_chunked) {
        // Takes no more than this body's share; what lies behind it belongs to the next request.
        const qint64 take = qMin<qint64>(m_remaining, m_in.size() - m_inPos);
        if (take > 0) {
            feedBody(m_in.constData() + m_inPos, take);
            m_inPos += take;
            m_remaining -= take;
        }
        return m_remaining == 0;
    }
    bool failed = false;
    const bool done = consumeChunked(&failed);
    if (failed) {
        reject(400);
        return false;
    }
    return done;
}

// Chunk state and remaining size are members, so a body may be split between reads at any byte.
// For "5\r\nhello\r\n0\r\n\r\n" the states run Size, Data, DataEnd, Size, Trailer, and the empty
// last line returns true. False without *failed means that more input is needed.
bool HttpConnection::consumeChunked(bool *failed)
{
    while (m_inPos < m_in.size()) {
        if (m_chunkState == ChunkState::Data) {
            const qint64 take = qMin<qint64>(m_remaining, m_in.size() - m_inPos);
            feedBody(m_in.constData() + m_inPos, take);
            if (m_state == State::Closed)
                return false;
            m_inPos += take;
            m_remaining -= take;
            if (m_remaining == 0)
                m_chunkState = ChunkState::DataEnd;
            continue;
        }
        const qsizetype lineEnd = m_in.indexOf('\n', m_inPos);
        // An unfinished line is normal between two reads, but past 4096 bytes it is treated as an
        // error.
        if (lineEnd < 0) {
            *failed = m_in.size() - m_inPos > 4096;
            return false;
        }
        QByteArray line = m_in.mid(m_inPos, lineEnd - m_inPos);
        m_inPos = lineEnd + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        switch (m_chunkState) {
        case ChunkState::Size: {
            // Extensions behind a semicolon are ignored: "1a;x=y" is a chunk of 26 bytes.
            const qsizetype semicolon = line.indexOf(';');
            const QByteArray sizeText = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
            bool ok = false;
            const qint64 size = sizeText.toLongLong(&ok, 16);
            // Fifteen hex digits are at most 2^60 - 1, which fits a qint64.
            if (!ok || size < 0 || sizeText.size() > 15) {
                *failed = true;
                return false;
            }
            m_remaining = size;
            m_chunkState = size == 0 ? ChunkState::Trailer : ChunkState::Data;
            break;
        }
        case ChunkState::DataEnd:
            if (!line.isEmpty()) {
                *failed = true;
                return false;
            }
            m_chunkState = ChunkState::Size;
            break;
        // Trailer fields are skipped; the empty line behind them ends the body.
        case ChunkState::Trailer:
            if (line.isEmpty())
                return true;
            break;
        case ChunkState::Data:
            break;
        }
    }
    return false;
}

void HttpConnection::feedBody(const char *data, qsizetype size)
{
    const qint64 dropAt = m_exchange ? m_exchange->bodyDropPoint() : -1;
    // With a drop point of 100 and 90 bytes counted, a piece of 20 adds 10 to length and hash, and
    // the rest is discarded. The signal goes out before closeNow(), which records the request as
    // incomplete with these figures.
    if (dropAt >= 0 && m_bodyLength + size >= dropAt) {
        // What arrived up to the drop point counts; then the client's upload is cut.
        size = qsizetype(dropAt - m_bodyLength);
        m_hash.addData(data, size);
        m_bodyLength += size;
        emit m_exchange->bodyDropped();
        closeNow();
        return;
    }
    m_hash.addData(data, size);
    m_bodyLength += size;
    // After an early answer the body is only drained.
    if (m_exchange && !m_exchange->hasResponded() && m_exchange->bodySink())
        m_exchange->bodySink()->write(data, size);
}

void HttpConnection::completeRequest()
{
    m_state = State::Waiting;
    m_timer->stop();
    if (!m_exchange)
        return;
    HttpRequest &request = m_exchange->request();
    request.bodyLength = m_bodyLength;
    request.bodySha256 = m_hash.hexResult();
    // False when the body was never asked for, so the record does not pass it off as received.
    request.bodyComplete = !m_skipBody;
    // The sink is finished before the handler sees the request, so that its contents are complete
    // by then.
    if (m_exchange->bodySink() && !m_exchange->hasResponded())
        m_exchange->bodySink()->finish();
    // Recorded before the handler runs, so a request that is never answered is on record too.
    if (!m_recorded && m_recorder) {
        m_recorder->record(m_label, m_peer.toString(), request);
        m_recorded = true;
    }
    if (!m_exchange->hasResponded())
        m_handler->requestReceived(m_exchange);
    // An early answer was already sent while the state was Body, where outputDrained() leaves the
    // connection alone; the step is made up for here. If the handler answered just now, the state
    // has moved on and this does nothing.
    if (m_state == State::Waiting && m_responseDone)
        nextRequest();
}

void HttpConnection::reject(int status)
{
    // A request that cannot be read cannot be framed either: answer and close.
    m_closeAfterResponse = true;
    m_skipBody = true;
    m_state = State::Waiting;
    m_timer->stop();
    // A bad head has no exchange yet, and a broken chunk behind an early answer finds one already
    // used. Either gets a blank exchange, with m_recorded set so that the empty request is not
    // recorded.
    if (!m_exchange || m_exchange->hasResponded()) {
        if (m_exchange)
            m_exchange->deleteLater();
        m_recorded = true;
        m_exchange = new HttpExchange(HttpRequest(), m_local, m_peer, this);
        connect(m_exchange, &HttpExchange::responseReady, this, &HttpConnection::responseReady);
        m_responseQueued = false;
        m_responseDone = false;
    }
    m_exchange->respond(HttpResponse::error(status));
}

void HttpConnection::responseReady()
{
    if (!m_exchange || m_state == State::Closed || m_state == State::Lingering)
        return;
    HttpResponse response = m_exchange->takeResponse();
    const HttpRequest &request = m_exchange->request();
    if (response.close || !request.wantsKeepAlive() || m_peerClosed)
        m_closeAfterResponse = true;
    // Appended, not assigned: part of a 100 Continue may still be waiting in m_out.
    m_out.append(response.serializeHead(!m_closeAfterResponse));
    if (request.method != "HEAD")
        queueBody(response);
    m_afterSent = response.afterSent;
    // Must precede trySend(), which reports the output as drained only for a queued response.
    m_responseQueued = true;
    trySend();
}

void HttpConnection::queueBody(const HttpResponse &response)
{
    m_streamed = response.streamed;
    m_streamedLeft = response.streamed ? response.streamedSize : 0;
    const qint64 size = response.body.size() + m_streamedLeft;
    // A break at or past the end changes nothing.
    m_dropAt = response.dropAfter < size ? response.dropAfter : -1;
    m_pauseAt = response.pauseAfter < size ? response.pauseAfter : -1;
    m_pauseMs = response.pauseMs;
    const qint64 first = nextBreak();
    // Without a break inside the in-memory body it is queued whole; a break in the streamed part
    // is met later by trySend(). With a body of 1000 bytes and a pause after 100, the first 100
    // are queued and the other 900 are added to the streamed count.
    if (first < 0 || first >= response.body.size()) {
        m_out.append(response.body);
        m_bodyQueued = response.body.size();
        return;
    }
    // What lies behind the break goes out the way a streamed body does, after it.
    m_out.append(response.body.constData(), first);
    m_bodyQueued = first;
    m_streamedLeft += response.body.size() - first;
    m_streamed = [rest = response.body.mid(first), at = qsizetype(0),
                  streamed = std::move(m_streamed)](qint64 maxSize) mutable {
        // The rest of the in-memory body comes first, then the original stream, if there was one.
        if (at == rest.size())
            return streamed ? streamed(maxSize) : QByteArray();
        const QByteArray piece = rest.mid(at, maxSize);
        at += piece.size();
        return piece;
    };
}

qint64 HttpConnection::nextBreak() const
{
    // -1 stands for no break, so the larger value is the one that is set, or -1 when neither is.
    if (m_dropAt < 0 || m_pauseAt < 0)
        return qMax(m_dropAt, m_pauseAt);
    return qMin(m_dropAt, m_pauseAt);
}

// At a break of the body: drops the connection or pauses; false when sending goes on.
bool HttpConnection::breakBody()
{
    if (nextBreak() != m_bodyQueued)
        return false;
    // A drop wins over a pause at the same byte.
    if (m_dropAt == m_bodyQueued) {
        endEarly();
        return true;
    }
    // Cleared so that the same point does not stop the body again. The write notifier is off
    // meanwhile, or writeReady() would resume before the time is up.
    m_pauseAt = -1;
    m_writeNotifier->setEnabled(false);
    QTimer::singleShot(m_pauseMs, Qt::PreciseTimer, this, [this] {
        if (m_state != State::Closed)
            trySend();
    });
    return true;
}

// The body stops short of what its head promised, and the connection is closed in order:
// a FIN behind the bytes sent, as from a server that ends its answer early, so that the
// client sees its stream end rather than a reset.
void HttpConnection::endEarly()
{
    // What is left of the body is forgotten, so nothing more is sent. outputDrained() is not
    // reached, and the response's afterSent is not called.
    m_streamed = nullptr;
    m_streamedLeft = 0;
    m_dropAt = -1;
    m_pauseAt = -1;
    m_out.clear();
    m_outPos = 0;
    m_writeNotifier->setEnabled(false);
    linger();
}

void HttpConnection::trySend()
{
    for (;;) {
        while (m_outPos < m_out.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
            // would by default end the process.
            const ssize_t n = ::send(m_fd, m_out.constData() + m_outPos,
                                     size_t(m_out.size() - m_outPos), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    m_writeNotifier->setEnabled(true);
                    return;
                }
                closeNow();
                return;
            }
            m_outPos += n;
        }
        if (m_streamedLeft <= 0)
            break;
        if (breakBody())
            return;
        qint64 piece = qMin(m_streamedLeft, streamChunk);
        // Pieces end exactly at a break, since breakBody() compares for equality: with 262144
        // bytes queued and a break at 300000 the next piece is 37856 bytes.
        if (nextBreak() >= 0)
            piece = qMin(piece, nextBreak() - m_bodyQueued);
        m_out = m_streamed(piece);
        m_outPos = 0;
        m_streamedLeft -= m_out.size();
        m_bodyQueued += m_out.size();
        if (m_out.isEmpty()) {
            // The promised length cannot be kept: only closing tells the client.
            closeNow();
            return;
        }
    }
    m_streamed = nullptr;
    m_dropAt = -1;
    m_pauseAt = -1;
    m_out.clear();
    m_outPos = 0;
    m_writeNotifier->setEnabled(false);
    // Both flags are needed: an interim reply is no response, and a finished one must not be
    // reported twice.
    if (m_responseQueued && !m_responseDone)
        outputDrained();
}

void HttpConnection::writeReady()
{
    trySend();
}

void HttpConnection::outputDrained()
{
    m_responseDone = true;
    if (m_afterSent) {
        // Moved out before the call, so that the callback cannot run a second time if it leads
        // back here. It may also close the connection, hence the state check after it.
        auto afterSent = std::move(m_afterSent);
        m_afterSent = nullptr;
        afterSent();
    }
    if (m_state == State::Waiting)
        nextRequest();
    // In State::Body an early answer went out; the body is still being drained.
}

void HttpConnection::nextRequest()
{
    if (m_closeAfterResponse) {
        linger();
        return;
    }
    if (m_peerClosed) {
        closeNow();
        return;
    }
    if (m_exchange)
        m_exchange->deleteLater();
    m_exchange = nullptr;
    m_state = State::Head;
    m_timer->start(idleTimeoutMs);
    m_readNotifier->setEnabled(true);
    // Input that arrived behind the last request (pipelining) is parsed now.
    if (!m_processing && m_inPos < m_in.size())
        process();
}

void HttpConnection::peerClosed()
{
    m_peerClosed = true;
    // A socket at its end stays readable, so the notifier would fire without pause.
    m_readNotifier->setEnabled(false);
    switch (m_state) {
    case State::Head:
    // An unfinished head or body can no longer be completed, and a lingering connection was only
    // waiting for this.
    case State::Body:
    case State::Lingering:
        closeNow();
        break;
    case State::Waiting:
        // A half-closed client still reads its answer; one that is only waiting for a
        // hanging device has nothing more to get.
        if (m_responseDone || (m_exchange && m_exchange->isHanging()))
            closeNow();
        else
            m_closeAfterResponse = true;
        break;
    case State::Closed:
        break;
    }
}

// Ends the sending side, then reads on until the client closes or the timer runs out. Closing with
// unread input would make TCP send a reset, which can cost the client the end of its answer.
void HttpConnection::linger()
{
    ::shutdown(m_fd, SHUT_WR);
    m_state = State::Lingering;
    m_in.clear();
    m_inPos = 0;
    if (m_peerClosed) {
        closeNow();
        return;
    }
    m_readNotifier->setEnabled(true);
    m_timer->start(lingerTimeoutMs);
}

void HttpConnection::timedOut()
{
    // Idle and lingering connections end alike, without an answer; a request cut off in its body
    // is still recorded by closeNow().
    closeNow();
}
