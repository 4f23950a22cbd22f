// Faults of the simulated devices, set from the fleet file and changed while kvnsim runs,
// as curl sees them.
#include "curlclient.h"
#include "devicereply.h"
#include "peertool.h"
#include "simfleet.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The image that belongs to the stored entry "backup-2026-11-20-02-00-1" of device 0: the file
// name keeps the date and the final number and drops the time.
const QString backupImage = QStringLiteral("/backups/backup-2026-11-20-1.bin");
// Must stay well above the deepest cut into the image, 100000 bytes, or that row would no longer
// end inside the payload.
const qint64 backupSize = 200000;

// Device 2 reports these besides its usual settings.
const QString location = QStringLiteral("B\u00fcro");
const QString controls = QStringLiteral("a\u0001b\u001bc");

// Reads until the socket holds at least size bytes in all, or the wait is over.
void readAtLeast(QTcpSocket &socket, QByteArray *answer, qsizetype size, int waitMs)
{
    // The clock bounds the whole wait, while each single wait lasts at most 100 ms, so the
    // function may overrun waitMs by about that much. The caller learns of a time-out or an early
    // close only from the size of the answer.
    QElapsedTimer clock;
    clock.start();
    while (answer->size() < size && clock.elapsed() < waitMs) {
        // Bytes already buffered are taken first, because waitForReadyRead() waits for new data
        // and does not report what is there already. For the same reason a closed connection ends
        // the loop only once nothing is left to read.
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(100))
            *answer += socket.readAll();
        else if (socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
}

// The entries of a device's backup list as curl fetches them; a failed fetch gives one
// entry that says why, which no comparison takes for a list.
QStringList backupList(int device)
{
    const CurlReply reply = curlFetch({deviceUrl(device, "/binary/backups")});
    // An empty list is a valid result that emptyBackupList() compares with, so a failure must not
    // look like one.
    if (reply.status != 200)
        return {QStringLiteral("<status %1: %2>").arg(reply.status).arg(reply.error)};
    const DeviceReply list = DeviceReply::parse(reply.body);
    if (!list.wellFormed || list.hasError)
        return {QStringLiteral("<not a list: %1%2>").arg(list.parseError, list.error)};
    return list.strings;
}

// Posts the form that curl's --data makes of the action. True means only that the device took the
// order: the backup then runs on for its backupSeconds, and the tests poll backupActive for its
// end.
bool startBackup(int device)
{
    const CurlReply reply =
        curlFetch({"--data", "ac=create", deviceUrl(device, "/binary/bin/backup")});
    return reply.status == 200 && !DeviceReply::parse(reply.body).hasError;
}

// Offset of the first body byte, or -1 while the blank line behind the head has not fully arrived.
// For "HTTP/1.1 200 OK\r\n\r\n" the blank line is found at 15 and the result is 19.
qsizetype headEnd(const QByteArray &answer)
{
    const qsizetype at = answer.indexOf("\r\n\r\n");
    return at < 0 ? -1 : at + 4;
}

// The length the head promises, or -1 without such a header, so that a "greater than" check on the
// result fails for a missing header too.
qsizetype contentLength(const QByteArray &head)
{
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes
    // with the leading space: "Content-Length: 1234\r" gives " 1234\r" behind its 15 characters of
    // name and colon, then 1234. Header names may come in any case, hence toLower().
    for (const QByteArray &line : head.split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            return line.mid(15).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

// Runs all tests against one fleet of three devices. Device 0 takes most of the faults, device 1
// keeps the fault it was started with, and device 2 reports the non-ASCII and control characters.
// Each test sets its fault through the control interface, fetches with curl or a plain socket and
// checks what arrived; init() clears the faults again.
class TestKvnsimFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void connectionFaults_data();
    void connectionFaults();
    void latencyDelaysOnlyMatchingPaths();
    void statusFaults_data();
    void statusFaults();
    void xmlFaults_data();
    void xmlFaults();
    void errorElementComesLast();
    void errorReplyAnswersEverything_data();
    void errorReplyAnswersEverything();
    void cutDropsTheConnectionMidBody_data();
    void cutDropsTheConnectionMidBody();
    void cutClosesInOrder();
    void splitSendsTheRestLater();
    void latin1Replies();
    void controlCharactersGoOutRaw_data();
    void controlCharactersGoOutRaw();
    void faultsFromTheFleetFile();
    void emptyBackupList();
    void backupWithoutImage();
    void unknownFaultsAreRefused_data();
    void unknownFaultsAreRefused();

private:
    // One kvnsim for all tests, so whatever a test changes besides faults and the request record
    // stays changed for the tests after it.
    SimFleet m_fleet;
};

void TestKvnsimFaults::initTestCase()
{
    if (!PeerTool::available("curl"))
        QFAIL("curl is not installed (scripts/install-deps.sh installs it)");
    // The position in this array is the number the tests pass to deviceUrl() and
    // SimFleet::deviceAddress(), so a new device belongs at the end.
    const QJsonArray devices{
        QJsonObject{{"swversion", "16.1.5"},
                    {"backups", QJsonArray{"backup-2026-11-20-02-00-1"}},
                    {"backupSize", double(backupSize)}},
        QJsonObject{{"swversion", "16.1.5"},
                    {"faults", QJsonObject{{"status", 503}, {"match", "/binary/details"}}}},
        QJsonObject{{"swversion", "16.1.5"},
                    {"params", QJsonObject{{"location", location}, {"controls", controls}}}},
    };
    QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}), qPrintable(m_fleet.errorString()));
}

void TestKvnsimFaults::cleanupTestCase()
{
    // The stop is checked like a test of its own: a fleet that does not end as it should fails the
    // run and shows its output.
    QVERIFY2(m_fleet.stop(), qPrintable(m_fleet.output()));
}

// Qt Test calls this before each test function and each data row. A failed check returns from its
// test at once and leaves the fault set, so clearing here rather than at the end of the tests
// keeps one failure from causing others.
void TestKvnsimFaults::init()
{
    // Device 1 is left out on purpose: its fault comes from the fleet file, and
    // faultsFromTheFleetFile() expects to find it untouched.
    for (int device : {0, 2})
        QVERIFY2(m_fleet.setFaults(SimFleet::deviceAddress(device), QJsonObject()),
                 qPrintable(m_fleet.errorString()));
    // connectionFaults() counts the requests of its own row, so those of earlier rows must be
    // gone.
    m_fleet.clearRequests();
}

void TestKvnsimFaults::connectionFaults_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // How many requests the device has noted. Both time-outs end curl with code 28, and this
    // number with the message tells them apart: 0 when no connection came about, 1 when the
    // request was read and left unanswered.
    QTest::addColumn<int>("recorded");
    QTest::newRow("refuse") << QJsonObject{{"connect", "refuse"}} << 7 << "Couldn't connect" << 0;
    // The connection itself never completes: curl's connect time-out fires.
    QTest::newRow("never connect")
        << QJsonObject{{"connect", "timeout"}} << 28 << "Failed to connect" << 0;
    // Connected, request read, never answered: the transfer time-out fires.
    QTest::newRow("accept and hang")
        << QJsonObject{{"hang", true}} << 28 << "Operation timed out" << 1;
}

void TestKvnsimFaults::connectionFaults()
{
    QFETCH(QJsonObject, faults);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, recorded);
    QVERIFY2(m_fleet.setFaults(SimFleet::deviceAddress(0), faults),
             qPrintable(m_fleet.errorString()));
    // The connect limit has to be the shorter one. A connection that never completes then ends
    // after 1 s as a connect time-out, and one that hangs ends after 2 s as a transfer time-out.
    const CurlReply reply =
        curlFetch({"--connect-timeout", "1", "--max-time", "2", deviceUrl(0, "/binary/info")});
    QCOMPARE(reply.exitCode, exitCode);
    QVERIFY2(reply.error.contains(message), qPrintable(reply.error));
    // Counted before the second fetch below, which would add a request of its own.
    QCOMPARE(m_fleet.requests(SimFleet::deviceAddress(0)).size(), recorded);
    // Healthy again as soon as the fault is gone.
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), QJsonObject()));
    QCOMPARE(curlFetch({"--max-time", "5", deviceUrl(0, "/binary/info")}).status, 200);
}

void TestKvnsimFaults::latencyDelaysOnlyMatchingPaths()
{
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0),
                              {{"latencyMs", 1500}, {"match", "/binary/details"}}));
    const CurlReply slow = curlFetch({deviceUrl(0, "/binary/details")});
    QCOMPARE(slow.status, 200);
    // The lower bound is exact, since the reply cannot be complete before the delay is over. The
    // other path is only required to stay below the same delay, which leaves a slow machine plenty
    // of room.
    QVERIFY2(slow.elapsedMs >= 1500, qPrintable(QString::number(slow.elapsedMs)));
    const CurlReply other = curlFetch({deviceUrl(0, "/binary/info")});
    QCOMPARE(other.status, 200);
    QVERIFY2(other.elapsedMs < 1500, qPrintable(QString::number(other.elapsedMs)));
}

void TestKvnsimFaults::statusFaults_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("match");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("expected");
    QTest::newRow("404 everywhere") << 404 << ""
                                    << "/binary/info" << 404;
    QTest::newRow("500 everywhere") << 500 << ""
                                    << "/index.html" << 500;
    // The match is a leading part of the path and not a whole one: "/binary/b" covers
    // "/binary/backups", while "/binary/info" in the next row stays outside and is answered with
    // 200.
    QTest::newRow("503 on its path") << 503 << "/binary/b"
                                     << "/binary/backups" << 503;
    QTest::newRow("503 elsewhere") << 503 << "/binary/b"
                                   << "/binary/info" << 200;
}

void TestKvnsimFaults::statusFaults()
{
    QFETCH(int, status);
    QFETCH(QString, match);
    QFETCH(QString, path);
    QFETCH(int, expected);
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), {{"status", status}, {"match", match}}));
    QCOMPARE(curlFetch({deviceUrl(0, path)}).status, expected);
}

void TestKvnsimFaults::xmlFaults_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<QString>("error");
    QTest::newRow("malformed") << QJsonObject{{"xml", "malformed"}} << "/binary/info" << false
                               << "";
    QTest::newRow("truncated") << QJsonObject{{"xml", "truncated"}} << "/binary/details" << false
                               << "";
    QTest::newRow("error element")
        << QJsonObject{{"error", "disk full"}} << "/binary/info" << true << "disk full";
    QTest::newRow("error on another path")
        << QJsonObject{{"error", "disk full"}, {"match", "/binary/backups"}} << "/binary/info"
        << true << "";
}

void TestKvnsimFaults::xmlFaults()
{
    QFETCH(QJsonObject, faults);
    QFETCH(QString, path);
    QFETCH(bool, wellFormed);
    QFETCH(QString, error);
    // Fetched while the device still has no fault, as init() left it, to have a length to hold the
    // truncated reply against.
    const QByteArray healthy = curlFetch({deviceUrl(0, path)}).body;
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), faults));
    const CurlReply reply = curlFetch({deviceUrl(0, path)});
    // These faults spoil the content and not the transfer, so a client that looks only at the
    // status sees a success.
    QCOMPARE(reply.status, 200);
    const DeviceReply parsed = DeviceReply::parse(reply.body);
    QCOMPARE(parsed.wellFormed, wellFormed);
    QCOMPARE(parsed.error, error);
    // A reply cut short must be clearly shorter and not just broken: of 2000 healthy bytes fewer
    // than 1500 may arrive.
    if (faults.value("xml") == "truncated")
        QVERIFY(reply.body.size() < healthy.size() * 3 / 4);
    // An error element is added to the usual settings and does not replace them, so the address
    // must still be there. A malformed reply is not asked for its settings.
    if (wellFormed)
        QCOMPARE(parsed.params.value("ipaddr"), SimFleet::deviceAddress(0));
}

// Compares the raw bytes because the parsed reply does not show where the element stood: behind
// the closed kvninfo and still inside the root element.
void TestKvnsimFaults::errorElementComesLast()
{
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), {{"error", "disk full"}}));
    const CurlReply reply = curlFetch({deviceUrl(0, "/binary/details")});
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.contains("</kvninfo>\n<error>disk full</error>\n</kvnxml>"));
}

void TestKvnsimFaults::errorReplyAnswersEverything_data()
{
    QTest::addColumn<QString>("match");
    QTest::addColumn<QString>("path");
    // Whether the fault applies to the path, and so whether the reply is the bare error or the
    // device's usual answer.
    QTest::addColumn<bool>("answered");
    QTest::newRow("XML request") << ""
                                 << "/binary/info" << true;
    QTest::newRow("HTML page") << ""
                               << "/admin/home1.php" << true;
    QTest::newRow("unknown path") << ""
                                  << "/admin/sw_upload.php" << true;
    QTest::newRow("on its path") << "/admin/"
                                 << "/admin/home1.php" << true;
    QTest::newRow("elsewhere") << "/admin/"
                               << "/binary/info" << false;
}

// A busy device answers whatever it is asked with 200 and an XML reply that holds only
// its error element.
void TestKvnsimFaults::errorReplyAnswersEverything()
{
    QFETCH(QString, match);
    QFETCH(QString, path);
    QFETCH(bool, answered);
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0),
                              {{"errorReply", "device busy"}, {"match", match}}));
    const CurlReply reply = curlFetch({deviceUrl(0, path)});
    QCOMPARE(reply.status, 200);
    const DeviceReply parsed = DeviceReply::parse(reply.body);
    // In the "elsewhere" row answered is false, but "/binary/info" is an XML path, so its usual
    // reply must parse as well, with no error and with its settings present.
    QCOMPARE(parsed.wellFormed, answered || path.startsWith("/binary/"));
    QCOMPARE(parsed.error, answered ? QString("device busy") : QString());
    // This separates the fault from the "error" one, which leaves the settings in the reply: here
    // they are missing exactly when the fault applies.
    QCOMPARE(parsed.params.isEmpty(), answered);
}

void TestKvnsimFaults::cutDropsTheConnectionMidBody_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<int>("bodySize"); // -1: the whole body
    // Only body bytes count towards the cut. 0 is therefore a cut like the others, with the whole
    // head sent and nothing behind it, and does not mean "no cut".
    QTest::newRow("head only") << "/binary/info" << QJsonObject{{"cutAfterBytes", 0}} << 0;
    QTest::newRow("in an XML reply")
        << "/binary/details" << QJsonObject{{"cutAfterBytes", 100}} << 100;
    QTest::newRow("in an image's header")
        << backupImage << QJsonObject{{"cutAfterBytes", 50}, {"match", "/backups/"}} << 50;
    QTest::newRow("in an image's payload")
        << backupImage << QJsonObject{{"cutAfterBytes", 100000}, {"match", "/backups/"}} << 100000;
    // A cut that lies behind the end of the body never takes effect, so curl must see an ordinary,
    // complete reply.
    QTest::newRow("past the end") << "/binary/info" << QJsonObject{{"cutAfterBytes", 1000000}}
                                  << -1;
    QTest::newRow("another path") << "/binary/info"
                                  << QJsonObject{{"cutAfterBytes", 10}, {"match", "/backups/"}}
                                  << -1;
}

void TestKvnsimFaults::cutDropsTheConnectionMidBody()
{
    QFETCH(QString, path);
    QFETCH(QJsonObject, faults);
    QFETCH(int, bodySize);
    // The reference for the cut reply: its size is what the head must still promise, and its first
    // bytes are what must arrive. It has to be fetched before the fault is set.
    const CurlReply whole = curlFetch({deviceUrl(0, path)});
    QCOMPARE(whole.exitCode, 0);
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0), faults));
    const CurlReply reply = curlFetch({deviceUrl(0, path)});
    QCOMPARE(reply.status, 200);
    if (bodySize < 0) {
        QCOMPARE(reply.exitCode, 0);
        QCOMPARE(reply.body.size(), whole.body.size());
        return;
    }
    // curl 18: the connection closed before the promised length had arrived.
    QCOMPARE(reply.exitCode, 18);
    // The head announces the full length although the body ends early. Without that promise curl
    // could not tell a cut reply from a short one and would not end with 18.
    QCOMPARE(reply.header("Content-Length").toLongLong(), qint64(whole.body.size()));
    QCOMPARE(reply.body.size(), bodySize);
    if (path == backupImage)
        QCOMPARE(reply.body, whole.body.left(bodySize));
}

// The cut ends the connection in order, a FIN behind the bytes sent, also when the client
// has sent more than the device has read: a plain close would answer that with a reset, and
// the client could lose the bytes that had arrived and see a reset instead of a short body.
void TestKvnsimFaults::cutClosesInOrder()
{
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(0),
                              {{"cutAfterBytes", 1000}, {"match", "/backups/"}}));
    // A plain socket, because the return value of recv() tells the two endings apart: 0 for an
    // orderly close, -1 with an error for a reset.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // Each failed check below returns from the function, so the descriptor is closed by a guard
    // and not at the end.
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    QCOMPARE(::inet_pton(AF_INET, qPrintable(SimFleet::deviceAddress(0)), &address.sin_addr), 1);
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    // Set only after connect(), which may thus block until the connection stands. From here on a
    // full send buffer gives EAGAIN; a blocking send could wait forever for a device that has
    // stopped reading.
    QCOMPARE(::fcntl(fd, F_SETFL, O_NONBLOCK), 0);
    // The request, and behind it more than the device reads ahead of its answer.
    const QByteArray request = "GET " + backupImage.toLatin1() + " HTTP/1.1\r\nHost: kvn\r\n\r\n" +
                               QByteArray(4 * 1024 * 1024, 'x');
    qsizetype sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error code. Otherwise SIGPIPE
        // would end the whole test program.
        const ssize_t n =
            ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0) {
            // A full buffer stops the sending; a reset of the connection fails the test.
            QVERIFY2(errno == EAGAIN || errno == EWOULDBLOCK, qPrintable(qt_error_string(errno)));
            break;
        }
        // send() may take only part of the data, so the next round goes on behind what was taken.
        sent += n;
    }
    // Guards the premise of the test: if only little had gone out, the device might have read it
    // all, and a plain close would pass as well.
    QVERIFY(sent > 64 * 1024);

    QByteArray answer;
    // Starts as a failure, so a deadline that passes without an orderly close cannot look like
    // one.
    ssize_t last = -1;
    int error = 0;
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // The result of poll() is not needed. It only spares a busy loop, and recv() itself says
        // whether there was data, the end or nothing yet.
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, 100);
        char buffer[65536];
        last = ::recv(fd, buffer, sizeof(buffer), 0);
        if (last > 0) {
            answer.append(buffer, last);
            continue;
        }
        // Saved at once, before another call can change errno. It matters only when recv()
        // returned -1.
        error = errno;
        if (last == 0 || (error != EAGAIN && error != EINTR))
            break;
    }
    QVERIFY2(last == 0, qPrintable(QStringLiteral("recv: %1").arg(qt_error_string(error))));
    const qsizetype bodyStart = headEnd(answer);
    QVERIFY(bodyStart > 0);
    QCOMPARE(answer.size() - bodyStart, qsizetype(1000));
    // Shows that the 1000 bytes are a cut body and not a complete one of that size.
    QVERIFY(contentLength(answer.left(bodyStart)) > 1000);
}

void TestKvnsimFaults::splitSendsTheRestLater()
{
    // Long enough for the check of the first part to be over before the rest arrives.
    const int delayMs = 3000;
    QVERIFY(m_fleet.setFaults(
        SimFleet::deviceAddress(0),
        {{"splitAfterBytes", 200}, {"splitDelayMs", delayMs}, {"match", "/binary/details"}}));
    // curl reports only the finished transfer, so a socket is needed to see what arrives before
    // the delay.
    QTcpSocket socket;
    socket.connectToHost(SimFleet::deviceAddress(0), 80);
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET /binary/details HTTP/1.1\r\nHost: kvn\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // The size to wait for is unknown until the head is complete, so each round asks for just one
    // byte more than it has. If a head of 150 bytes arrives alone, 150 is less than 150 + 200 and
    // the next round asks for 151.
    while (headEnd(answer) < 0 || answer.size() < headEnd(answer) + 200) {
        const qsizetype before = answer.size();
        readAtLeast(socket, &answer, before + 1, 10000);
        // Every round must bring something. Without this check a connection that falls silent or
        // closes would keep the loop running for good.
        QVERIFY2(answer.size() > before, answer.constData());
    }
    // The head and the first 200 body bytes came at once; the rest is held back.
    const qsizetype bodyStart = headEnd(answer);
    // Equality is the point: one byte more would mean the rest had not been held back.
    QCOMPARE(answer.size(), bodyStart + 200);
    const qsizetype length = contentLength(answer.left(bodyStart));
    // With a body of 200 bytes or fewer there would be no rest to delay, and the checks below
    // would prove nothing.
    QVERIFY(length > 200);
    readAtLeast(socket, &answer, bodyStart + length, delayMs + 10000);
    QCOMPARE(answer.size(), bodyStart + length);
    QVERIFY(DeviceReply::parse(answer.mid(bodyStart)).wellFormed);

    // As curl sees it: a whole reply, at least the delay late.
    const CurlReply reply = curlFetch({deviceUrl(0, "/binary/details")});
    QCOMPARE(reply.exitCode, 0);
    QVERIFY2(reply.elapsedMs >= delayMs, qPrintable(QString::number(reply.elapsedMs)));
    QVERIFY(DeviceReply::parse(reply.body).wellFormed);
    // Other paths are not held back, even by a delay far longer than curl may take.
    QVERIFY(m_fleet.setFaults(
        SimFleet::deviceAddress(0),
        {{"splitAfterBytes", 0}, {"splitDelayMs", 120000}, {"match", "/binary/details"}}));
    // Were the delay applied here, curl would give up after 20 s with a time-out instead of ending
    // with 0.
    const CurlReply other = curlFetch({"--max-time", "20", deviceUrl(0, "/binary/info")});
    QCOMPARE(other.exitCode, 0);
    QVERIFY(DeviceReply::parse(other.body).wellFormed);
}

void TestKvnsimFaults::latin1Replies()
{
    const CurlReply utf8 = curlFetch({deviceUrl(2, "/binary/details")});
    QVERIFY(utf8.body.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    QVERIFY(utf8.body.contains("<param name=\"location\">" + location.toUtf8() + "</param>"));

    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(2),
                              {{"latin1", true}, {"match", "/binary/details"}}));
    const CurlReply latin1 = curlFetch({deviceUrl(2, "/binary/details")});
    QCOMPARE(latin1.status, 200);
    // No encoding named anywhere, and the text is ISO 8859-1: "ü" is the one byte 0xFC.
    QVERIFY(latin1.body.startsWith("<?xml version=\"1.0\"?>\n<kvnxml version=\"1.0\">"));
    QVERIFY(!latin1.body.contains("encoding"));
    QVERIFY(!latin1.header("Content-Type").toLower().contains("charset"));
    // The escape ends after "fc" because "r" is no hexadecimal digit. With a letter from a to f
    // behind it the escape would run on.
    QVERIFY(latin1.body.contains("<param name=\"location\">B\xfcro</param>"));
    // Read as Latin-1, without the raw control characters the device also reports (which
    // no XML reader takes), it holds what the UTF-8 reply holds.
    QByteArray text = QString::fromLatin1(latin1.body).toUtf8();
    text.replace('\x01', "").replace('\x1b', "");
    const DeviceReply parsed = DeviceReply::parse(text);
    QVERIFY2(parsed.wellFormed, qPrintable(parsed.parseError));
    QCOMPARE(parsed.params.value("location"), location);
    QCOMPARE(parsed.printers.size(), DeviceReply::parse(utf8.body).printers.size());

    // Only on the matching path.
    QVERIFY(curlFetch({deviceUrl(2, "/binary/info")}).body.contains("encoding=\"UTF-8\""));
}

void TestKvnsimFaults::controlCharactersGoOutRaw_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::newRow("UTF-8") << QJsonObject();
    QTest::newRow("Latin-1") << QJsonObject{{"latin1", true}};
}

void TestKvnsimFaults::controlCharactersGoOutRaw()
{
    QFETCH(QJsonObject, faults);
    QVERIFY(m_fleet.setFaults(SimFleet::deviceAddress(2), faults));
    const CurlReply reply = curlFetch({deviceUrl(2, "/binary/details")});
    QCOMPARE(reply.status, 200);
    // Octal escapes end after three digits, so "b" and "c" stay letters. A hexadecimal \x01 would
    // take the "b" behind it as a further digit.
    QVERIFY(reply.body.contains("<param name=\"controls\">a\001b\033c</param>"));
    // The state reads back what was set.
    QCOMPARE(
        m_fleet.device(SimFleet::deviceAddress(2)).value("params").toObject().value("controls"),
        QJsonValue(controls));
}

void TestKvnsimFaults::faultsFromTheFleetFile()
{
    QCOMPARE(curlFetch({deviceUrl(1, "/binary/info")}).status, 200);
    QCOMPARE(curlFetch({deviceUrl(1, "/binary/details")}).status, 503);
    // The control interface must report the fault as the file gave it, not only apply it.
    const QJsonObject faults =
        m_fleet.device(SimFleet::deviceAddress(1)).value("faults").toObject();
    QCOMPARE(faults.value("status").toInt(), 503);
    QCOMPARE(faults.value("match").toString(), QString("/binary/details"));
}

// A device whose backup store is gone: a well-formed list without a single entry, also
// while a backup runs; the entries come back with the store.
void TestKvnsimFaults::emptyBackupList()
{
    const QString device = SimFleet::deviceAddress(0);
    const QStringList stored{"backup-2026-11-20-02-00-1"};
    // Long enough for the calls below on a loaded machine while the backup runs.
    QVERIFY(m_fleet.setDeviceState(device, {{"backupSeconds", 6}}));
    QVERIFY(m_fleet.setFaults(device, {{"emptyBackupList", true}}));
    // The fetch itself must have worked: a failure would give one entry in angle brackets and not
    // an empty list.
    QCOMPARE(backupList(0), QStringList());
    QVERIFY(startBackup(0));
    QVERIFY(m_fleet.device(device).value("backupActive").toBool());
    // Without the fault the list would hold at least "backup-active" at this moment.
    QCOMPARE(backupList(0), QStringList());
    QVERIFY(m_fleet.setFaults(device, {}));
    QCOMPARE(backupList(0), stored + QStringList{"backup-active"});
    // Polls until the backup is over; the limit lies well above its 6 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fleet.device(device).value("backupActive").toBool(), 20000);
    // The stored entry and the new one. Only the number is checked here, not the new entry's name.
    QCOMPARE(backupList(0).size(), 2);
    // init() resets faults but not the stored backups, and backupWithoutImage() expects exactly
    // the one entry the fleet started with.
    QVERIFY(m_fleet.setDeviceState(device, {{"backups", QJsonArray{stored.first()}}}));
}

// A backup process that runs its time and ends without an image: the list goes from
// "active" back to what it was.
void TestKvnsimFaults::backupWithoutImage()
{
    const QString device = SimFleet::deviceAddress(0);
    const QStringList stored{"backup-2026-11-20-02-00-1"};
    QVERIFY(m_fleet.setDeviceState(device, {{"backupSeconds", 4}}));
    QVERIFY(m_fleet.setFaults(device, {{"backupNoImage", true}}));
    QVERIFY(startBackup(0));
    QCOMPARE(backupList(0), stored + QStringList{"backup-active"});
    QTRY_VERIFY_WITH_TIMEOUT(!m_fleet.device(device).value("backupActive").toBool(), 20000);
    QCOMPARE(backupList(0), stored);
    const CurlReply info = curlFetch({deviceUrl(0, "/binary/info")});
    // The last backup is still the old one, so a run without an image leaves no trace in the
    // settings either.
    QCOMPARE(DeviceReply::parse(info.body).params.value("lastbackup"),
             QString("backup-2026-11-20-1.bin"));
    // The fault is not used up by the backup it spoiled and stays until it is changed.
    QVERIFY(m_fleet.device(device).value("faults").toObject().value("backupNoImage").toBool());
}

void TestKvnsimFaults::unknownFaultsAreRefused_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<QString>("message");
    QTest::newRow("misspelt key") << QJsonObject{{"conect", "refuse"}} << "unknown fault";
    QTest::newRow("unknown mode") << QJsonObject{{"connect", "maybe"}} << "unknown connect fault";
    QTest::newRow("no status") << QJsonObject{{"status", 42}} << "no HTTP status";
    QTest::newRow("unknown xml") << QJsonObject{{"xml", "garbled"}} << "unknown xml fault";
    // 0 is accepted, as the "head only" row of the cut test shows, so -1 is the first value out of
    // range. The next row shows that a number written as text is not converted.
    QTest::newRow("negative cut") << QJsonObject{{"cutAfterBytes", -1}} << "at least 0";
    QTest::newRow("cut by a text") << QJsonObject{{"cutAfterBytes", "10"}} << "at least 0";
    QTest::newRow("split without delay")
        << QJsonObject{{"splitAfterBytes", 10}} << "splitAfterBytes and splitDelayMs go together";
    QTest::newRow("negative delay")
        << QJsonObject{{"splitAfterBytes", 10}, {"splitDelayMs", -5}} << "at least 0";
    QTest::newRow("backup fault as a text")
        << QJsonObject{{"backupNoImage", "yes"}} << "backupNoImage must be true or false";
    QTest::newRow("list fault as a number")
        << QJsonObject{{"emptyBackupList", 1}} << "emptyBackupList must be true or false";
}

void TestKvnsimFaults::unknownFaultsAreRefused()
{
    QFETCH(QJsonObject, faults);
    QFETCH(QString, message);
    QVERIFY(!m_fleet.setFaults(SimFleet::deviceAddress(0), faults));
    QVERIFY2(m_fleet.errorString().contains(message), qPrintable(m_fleet.errorString()));
    // A refused change must not take effect in part: the device, cleared by init(), still answers
    // as a healthy one.
    QCOMPARE(curlFetch({deviceUrl(0, "/binary/info")}).status, 200);
}

QTEST_GUILESS_MAIN(TestKvnsimFaults)
#include "tst_kvnsim_faults.moc"
