// Bad input must not hurt the simulator: malformed and oversized requests, garbage,
// half-closed and vanishing clients, many connections at once.
#include "curlclient.h"
#include "peertool.h"
#include "simfleet.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>

namespace {

// Writes the bytes on a fresh connection (then closes our sending side when asked) and
// reads until the device closes or the wait is over.
QByteArray rawExchange(const QByteArray &bytes, bool halfClose = false, int waitMs = 3000)
{
    // The bytes go out through a bare socket, exactly as given, so a test can send what no HTTP
    // client would. When the connection fails, the text "no connection" comes back, which
    // statusOf() turns into 0.
    QTcpSocket socket;
    socket.connectToHost(SimFleet::deviceAddress(0), 80);
    if (!socket.waitForConnected(3000))
        return "no connection";
    socket.write(bytes);
    socket.waitForBytesWritten(3000);
    // Shutting the sending direction alone gives the device an end of input while this socket can
    // still receive. QTcpSocket has no call for that, so the system call works on its descriptor.
    if (halfClose)
        ::shutdown(int(socket.socketDescriptor()), SHUT_WR);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    // Slices of 100 ms let the loop notice a close or the deadline soon. A connection that the
    // device keeps open costs the whole of waitMs.
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < waitMs) {
        if (socket.waitForReadyRead(100))
            answer += socket.readAll();
    }
    // Bytes that came in together with the close are still buffered when the loop ends, so one
    // last read collects them.
    return answer + socket.readAll();
}

// "HTTP/1.1 " is nine characters long, so "HTTP/1.1 400 ..." yields 400. Any other answer, an
// empty one included, yields 0, a status that no test here expects.
int statusOf(const QByteArray &answer)
{
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

} // namespace

// One simulated device serves all tests. Qt Test runs init() and cleanup() around each test and
// each data row, so a device that stops answering is reported at the row that caused it.
class TestKvnsimRobust : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void badRequests_data();
    void badRequests();
    void halfClosedClientGetsItsAnswer();
    void keepAliveAndPipelining();
    void clientLeavingMidBodyIsRecordedIncomplete();
    void clientLeavingWhileAnswerIsDelayed();
    void manyIdleConnections();

private:
    SimFleet m_fleet;
};

void TestKvnsimRobust::initTestCase()
{
    if (!PeerTool::available("curl"))
        QFAIL("curl is not installed (scripts/install-deps.sh installs it)");
    QVERIFY2(
        m_fleet.start(QJsonObject{{"devices", QJsonArray{QJsonObject{{"swversion", "16.1.5"}}}}}),
        qPrintable(m_fleet.errorString()));
}

void TestKvnsimRobust::cleanupTestCase()
{
    QVERIFY2(m_fleet.stop(), qPrintable(m_fleet.output()));
}

void TestKvnsimRobust::init()
{
    // The tests below compare record counts from zero, and the previous cleanup() has itself made
    // a request.
    m_fleet.clearRequests();
}

void TestKvnsimRobust::cleanup()
{
    // Whatever the test did, the device still answers.
    QVERIFY(m_fleet.isRunning());
    QCOMPARE(curlFetch({"--max-time", "5", deviceUrl(0, "/binary/info")}).status, 200);
}

void TestKvnsimRobust::badRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("no request line") << QByteArray("GARBAGE\r\n\r\n") << 400;
    // The length is given because the literal starts with a zero byte, where a C string would end:
    // five bytes of garbage and two line ends make nine.
    QTest::newRow("binary garbage") << QByteArray("\x00\x01\x02\xff\xfe\r\n\r\n", 9) << 400;
    QTest::newRow("HTTP/2.0") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505;
    QTest::newRow("no slash") << QByteArray("GET index.html HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("header without colon")
        << QByteArray("GET / HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n") << 400;
    QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\nX-A: 1\r\n  2\r\n\r\n") << 400;
    QTest::newRow("bad length")
        << QByteArray("POST /binary/printers HTTP/1.1\r\nContent-Length: 12x\r\n\r\n") << 400;
    QTest::newRow("two lengths")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab") << 400;
    QTest::newRow("chunked and length")
        << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n")
        << 400;
    QTest::newRow("unknown coding")
        << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n") << 501;
    QTest::newRow("bad chunk size")
        << QByteArray("POST /binary/printers HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
        << 400;
    QTest::newRow("oversized header")
        << QByteArray("GET / HTTP/1.1\r\nX-Big: " + QByteArray(40 * 1024, 'a') + "\r\n\r\n") << 431;
    // 200 fields of 6 bytes are just 1200 bytes, far less than the 40 KB row above, so this row
    // tests the number of fields and not their size.
    QTest::newRow("too many header fields")
        << QByteArray("GET / HTTP/1.1\r\n" + QByteArray("X: 1\r\n").repeated(200) + "\r\n") << 431;
    // No blank line follows, so the head is never complete. The 414 has to come from the length of
    // the request line alone.
    QTest::newRow("long request line")
        << QByteArray("GET /" + QByteArray(10 * 1024, 'a') + " HTTP/1.1\r\n") << 414;
    // The body is as long as announced, so its size is the one thing to object to.
    QTest::newRow("body too large for a form")
        << QByteArray("POST /binary/printers HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n" +
                      QByteArray(2000000, '<'))
        << 413;
}

void TestKvnsimRobust::badRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    const QByteArray answer = rawExchange(request);
    QCOMPARE(statusOf(answer), status);
}

void TestKvnsimRobust::halfClosedClientGetsItsAnswer()
{
    const QByteArray answer =
        rawExchange("GET /binary/info HTTP/1.1\r\nHost: kvn\r\n\r\n", /*halfClose=*/true);
    QCOMPARE(statusOf(answer), 200);
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    const QByteArray head = answer.left(headEnd);
    // "Content-Length: " has 16 characters; the number runs from there to the carriage return.
    const int length = head.mid(head.indexOf("Content-Length: ") + 16).split('\r').first().toInt();
    QVERIFY(length > 100);
    // The 4 is the blank line's "\r\n\r\n" between head and body, so the body must be exactly as
    // long as announced.
    QCOMPARE(answer.size() - headEnd - 4, qsizetype(length));
    QVERIFY(answer.endsWith("</kvnxml>\n"));
}

void TestKvnsimRobust::keepAliveAndPipelining()
{
    const QByteArray one = "GET /binary/backups HTTP/1.1\r\nHost: kvn\r\n\r\n";
    const QByteArray last = "GET /index.html HTTP/1.1\r\nHost: kvn\r\nConnection: close\r\n\r\n";
    // All three requests leave in one write, before any answer. The last asks for a close, which
    // ends rawExchange() before its three seconds and leaves two answers marked keep-alive.
    const QByteArray answer = rawExchange(one + one + last);
    QCOMPARE(answer.count("HTTP/1.1 200 OK"), 3);
    QCOMPARE(answer.count("Connection: keep-alive"), 2);
    QVERIFY(answer.endsWith("</html>\n"));
    QCOMPARE(m_fleet.requests(SimFleet::deviceAddress(0)).size(), 3);
}

void TestKvnsimRobust::clientLeavingMidBodyIsRecordedIncomplete()
{
    const QByteArray head = "POST /binary/bin/upload HTTP/1.1\r\nHost: kvn\r\n"
                            "Content-Type: multipart/form-data, boundary=8fzn2L\r\n"
                            "Content-Length: 1000000\r\n\r\n";
    // The boundary line is 2 + 6 + 2 = 10 bytes, so 5010 of the announced 1000000 are sent. After
    // 300 ms the socket goes out of scope, and the client is gone.
    rawExchange(head + "--8fzn2L\r\n" + QByteArray(5000, 'x'), false, 300);
    // The device notices the departure in its own time, so the record is polled for.
    QTRY_COMPARE(m_fleet.requests(SimFleet::deviceAddress(0)).size(), 1);
    const QJsonObject record = m_fleet.requests(SimFleet::deviceAddress(0)).first().toObject();
    QCOMPARE(record.value("complete").toBool(), false);
    QCOMPARE(record.value("bodyLength").toInt(), 5010);
}

void TestKvnsimRobust::clientLeavingWhileAnswerIsDelayed()
{
    // The answer is due after 500 ms and the clients wait 50 ms, so both have left well before it.
    // The first just closes; the second has half-closed beforehand.
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), {{"latencyMs", 500}}));
    rawExchange("GET /binary/info HTTP/1.1\r\nHost: kvn\r\n\r\n", false, 50);
    rawExchange("GET /binary/info HTTP/1.1\r\nHost: kvn\r\n\r\n", true, 50);
    // The answers fall due with nobody to take them, before that of a marker sent now;
    // kvnsim is still there to answer it.
    const QJsonArray before = m_fleet.requestsBeforeMarker(SimFleet::deviceAddress(0));
    QCOMPARE(before.size(), 2);
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), {{"hang", true}}));
    rawExchange("GET /binary/info HTTP/1.1\r\nHost: kvn\r\n\r\n", true, 50);
    // Without this reset the device would still hang when cleanup() asks it for a page.
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), QJsonObject()));
}

void TestKvnsimRobust::manyIdleConnections()
{
    QList<QTcpSocket *> sockets;
    for (int i = 0; i < 300; ++i) {
        // The test object is the parent, so the sockets are still freed if a failed check leaves
        // the function before qDeleteAll().
        auto *socket = new QTcpSocket(this);
        socket->connectToHost(SimFleet::deviceAddress(0), 80);
        sockets << socket;
    }
    // Waiting starts after all 300 connections have been begun, so they are open together while
    // curl asks for its page.
    for (QTcpSocket *socket : sockets)
        QVERIFY(socket->waitForConnected(5000));
    QCOMPARE(curlFetch({"--max-time", "5", deviceUrl(0, "/binary/info")}).status, 200);
    qDeleteAll(sockets);
}

QTEST_GUILESS_MAIN(TestKvnsimRobust)
#include "tst_kvnsim_robust.moc"
