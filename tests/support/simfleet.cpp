/*
 * Runs kvnsim as a child process on one block of addresses and steers it through its HTTP control
 * interface. Both start() forms end in launch(), which returns once the ready line is printed; the
 * control calls need that to have succeeded. They go through control(), and the reading ones
 * through query(), which also fails the running test on an error. m_recordedBefore marks where
 * requests() begins to read, m_error keeps the last failure and m_output gathers what the process
 * prints.
 */
#include "simfleet.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr quint16 controlPort = 8000;
constexpr int startTimeoutMs = 30000;
constexpr int controlTimeoutMs = 15000;

} // namespace

SimFleet::SimFleet(QObject *parent) : QObject(parent)
{
    // Puts standard error into the same stream, so that launch() finds both the ready line and the
    // error texts in m_output.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

SimFleet::~SimFleet()
{
    stop();
}

QString SimFleet::block()
{
    const QString block = qEnvironmentVariable("KVN_TEST_BLOCK");
    // An empty variable counts as unset. The value is the first three parts of an address without
    // a final dot, because callers append ".1" or ".2".
    return block.isEmpty() ? QStringLiteral("127.0.250") : block;
}

QString SimFleet::deviceAddress(int index)
{
    const quint32 base = QHostAddress(block() + ".2").toIPv4Address();
    return QHostAddress(base + quint32(index)).toString();
}

QString SimFleet::updateServerAddress()
{
    // Lies just below the first device, so no device index from 0 up meets it. The control
    // interface listens here too, on controlPort.
    return block() + ".1";
}

QString SimFleet::recordPath() const
{
    return m_directory.filePath("record.jsonl");
}

QString SimFleet::publicKeyPath() const
{
    return m_directory.filePath("update-public.pem");
}

bool SimFleet::start(int count)
{
    // --fleet takes either a count, as here, or the path of a JSON file, as in the other start().
    return launch({"--fleet", QString::number(count)});
}

bool SimFleet::start(const QJsonObject &fleet)
{
    const QString path = m_directory.filePath("fleet.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(fleet).toJson()) < 0) {
        m_error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    // Writes out what is still buffered, so that kvnsim finds the whole file.
    file.close();
    return launch({"--fleet", path});
}

bool SimFleet::launch(const QStringList &fleetArguments)
{
    // An earlier run would still hold the same addresses. It goes before the clearing because
    // stop() appends the last output to m_output.
    stop();
    m_error.clear();
    m_output.clear();
    m_recordedBefore = 0;
    if (!m_directory.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    QStringList arguments = fleetArguments;
    arguments << "--base" << deviceAddress(0) << "--update-server" << updateServerAddress()
              << "--control" << QStringLiteral("%1:%2").arg(updateServerAddress()).arg(controlPort)
              << "--record" << recordPath() << "--update-public-key-out" << publicKeyPath()
              << "--spool-dir" << m_directory.path() << m_extraArguments;
    // kvnsim ends with the test program, also when that is killed (a test's time-out):
    // one left behind would hold this block's addresses and fail the next run.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The modifier runs in the child before the program is loaded, so it must be set before this
    // call.
    m_process.start(QStringLiteral(KVNSIM_PATH), arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("kvnsim did not start: %1").arg(m_process.errorString());
        return false;
    }
    // One deadline for the whole wait: output that keeps trickling in does not extend it.
    const QDeadlineTimer deadline(startTimeoutMs);
    // Searches all the output so far, since the ready line can arrive split over two reads.
    while (!m_output.contains("kvnsim: ready\n")) {
        if (m_process.state() != QProcess::Running || deadline.hasExpired() ||
            !m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // The wait can fail although output has arrived, so the rest is read and searched once
            // more before giving up.
            m_output += m_process.readAll();
            if (m_output.contains("kvnsim: ready\n"))
                break;
            // kvnsim names what it could not do: an address and port another program
            // holds, say.
            const QString printed = QString::fromLocal8Bit(m_output).trimmed();
            m_error = m_process.state() == QProcess::Running
                          ? QStringLiteral("kvnsim did not get ready: %1").arg(printed)
                          : QStringLiteral("kvnsim could not start (exit code %1): %2")
                                .arg(m_process.exitCode())
                                .arg(printed);
            // A process that never got ready must not keep the addresses for the next start.
            m_process.kill();
            m_process.waitForFinished(5000);
            return false;
        }
        m_output += m_process.readAll();
    }
    return true;
}

bool SimFleet::stop()
{
    // Nothing to stop counts as success, also when the process ended by itself earlier.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    // Asks kvnsim to end by itself and kills it only after 10 seconds; a kill makes the result
    // false.
    m_process.terminate();
    bool clean = m_process.waitForFinished(10000);
    if (!clean) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_output += m_process.readAll();
    return clean && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool SimFleet::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QString SimFleet::output()
{
    // Moves what is waiting in the process into m_output, which is why this method is not const.
    m_output += m_process.readAll();
    return QString::fromLocal8Bit(m_output);
}

bool SimFleet::control(const QByteArray &method, const QString &path, const QJsonObject &body,
                       QJsonObject *reply)
{
    // Each call has its own connection and blocks without running the event loop, so timers and
    // sockets of the test stand still meanwhile.
    QTcpSocket socket;
    socket.connectToHost(updateServerAddress(), controlPort);
    if (!socket.waitForConnected(controlTimeoutMs)) {
        m_error = QStringLiteral("control interface: %1").arg(socket.errorString());
        return false;
    }
    // A GET ignores the body argument and sends a Content-Length of 0.
    const QByteArray payload =
        method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    socket.write(method + ' ' + QUrl(path).toEncoded() +
                 " HTTP/1.1\r\nHost: " + updateServerAddress().toLatin1() +
                 "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(payload.size()) + "\r\n\r\n" + payload);
    QByteArray answer;
    const QDeadlineTimer deadline(controlTimeoutMs);
    // The request asks for "Connection: close", so the answer is complete when the other side
    // closes; its Content-Length is not looked at.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            answer += socket.readAll();
    }
    // Fetches the bytes that came together with the close, which the loop may have left.
    answer += socket.readAll();
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    // "HTTP/1.1 200 OK" gives 200; an empty answer gives 0 and so fails below.
    const int status = statusLine.value(1).toInt();
    const QJsonDocument document = QJsonDocument::fromJson(answer.mid(headEnd + 4));
    // Filled on failure as well, with an empty object when the answer holds no JSON object.
    if (reply)
        *reply = document.object();
    if (headEnd < 0 || status != 200) {
        m_error = QStringLiteral("control %1 %2: status %3 %4")
                      .arg(QString::fromLatin1(method), path)
                      .arg(status)
                      .arg(document.object().value("error").toString());
        return false;
    }
    return true;
}

QJsonObject SimFleet::query(const QString &path, bool *ok)
{
    QJsonObject reply;
    const bool answered = control("GET", path, QJsonObject(), &reply);
    // Marks the test as failed but does not leave it: the caller goes on with whatever reply
    // holds, and can ask ok.
    if (!answered)
        QTest::qFail(qPrintable(m_error), __FILE__, __LINE__);
    if (ok)
        *ok = answered;
    return reply;
}

QJsonArray SimFleet::requests(const QString &device)
{
    // After clearRequests() has stored 12, the path is "/record?since=12", with "&device=" added
    // for a single device.
    QString path = QStringLiteral("/record?since=%1").arg(m_recordedBefore);
    if (!device.isEmpty())
        path += "&device=" + device;
    return query(path).value("records").toArray();
}

QJsonArray SimFleet::requestsBeforeMarker(const QString &device)
{
    // Sends a request of its own to the device and reads the record only after the answer. A test
    // can so look at what came before, or see that nothing did, without sleeping for a fixed time.
    static const QString marker = QStringLiteral("/binary/info?marker");
    QTcpSocket socket;
    socket.connectToHost(device, 80);
    // The socket need not be connected yet: Qt keeps the bytes until it is.
    socket.write("GET " + marker.toLatin1() + " HTTP/1.1\r\nHost: " + device.toLatin1() +
                 "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    // Unlike control(), this runs the event loop, so the test's own objects go on working during
    // the wait.
    const bool ended =
        QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 30000);
    answer += socket.readAll();
    if (!ended || !answer.startsWith("HTTP/1.")) {
        QTest::qFail(qPrintable(QStringLiteral("the marker request to %1 got no answer (%2)")
                                    .arg(device, socket.errorString())),
                     __FILE__, __LINE__);
        return QJsonArray();
    }
    QJsonArray before;
    for (const QJsonValue &record : requests(device)) {
        // Compares the whole uri, so an ordinary /binary/info request stays in the list, while
        // markers of earlier calls drop out.
        if (record.toObject().value("uri").toString() != marker)
            before.append(record);
    }
    return before;
}

// Deletes nothing in kvnsim; it only moves the mark that requests() starts from. If the query
// fails, the old mark stays.
void SimFleet::clearRequests()
{
    bool ok = false;
    const QJsonObject reply = query("/status", &ok);
    if (ok)
        m_recordedBefore = qint64(reply.value("lastRecord").toDouble());
}

QJsonObject SimFleet::device(const QString &address)
{
    return query("/devices/" + address);
}

bool SimFleet::setDeviceState(const QString &address, const QJsonObject &change)
{
    // Like the other changing calls, this returns false and sets m_error but does not fail the
    // test, so the caller must check the result.
    return control("POST", "/devices/" + address + "/state", change, nullptr);
}

bool SimFleet::setFaults(const QString &address, const QJsonObject &faults)
{
    return control("POST", "/devices/" + address + "/faults", faults, nullptr);
}

bool SimFleet::reboot(const QString &address)
{
    // There is nothing to pass on, so the body is the empty object "{}".
    return control("POST", "/devices/" + address + "/reboot", QJsonObject(), nullptr);
}

QJsonObject SimFleet::updateServer()
{
    return query("/update");
}

bool SimFleet::setUpdateServer(const QJsonObject &change)
{
    return control("POST", "/update/state", change, nullptr);
}

bool SimFleet::setUpdateServerFaults(const QJsonObject &faults)
{
    return control("POST", "/update/faults", faults, nullptr);
}
