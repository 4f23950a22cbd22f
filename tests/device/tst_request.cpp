// The request engine against simulated devices over real sockets: request formats as
// the device received them, login, cookies, authentication, uploads, downloads,
// time-outs, error codes and texts, proxy decisions.
#include "base/debuglog.h"
#include "base/eventlog.h"
#include "base/progressindicator.h"
#include "base/uihooks.h"
#include "device/deviceoperations.h"
#include "device/hostresolver.h"
#include "device/kvn.h"
#include "device/kvnrequest.h"
#include "device/multipartfilebody.h"
#include "device/proxysettings.h"
#include "forwardingproxy.h"
#include "simfleet.h"
#include "simjson.h"
#include "testimage.h"
#include "testproxy.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <unistd.h>

namespace {

// Device indexes of the test fleet.
enum {
    Plain,        // 16.1.5, no password
    Protected,    // 16.1.5, password, Basic authentication, also on its queue list
    SessionLogin, // 16.2.3, password with form-special characters, session login
    OldProtocol,  // 11.6.20, old protocol
    Faulty,       // faults set per test
    Silent,       // never completes a connection
    Bulky,        // a setting whose name is longer than the reader parses piece by piece
    OldTexts,     // settings with a non-ASCII letter and control characters
    Guarded,      // 16.1.5, password on its actions only: the probe passes unasked
    DeviceCount
};

// The name of Bulky's long setting: the reader gathers the input behind so long a start
// tag before it parses on.
const QString bulkyName(256 * 1024, QLatin1Char('n'));
const QString location = QStringLiteral("B\u00fcro");

const QString sessionPassword = QStringLiteral("p&a+s%s=w ord");

// A name that only the test's own table of names answers, with the Plain device's address.
const QString namedHost = QStringLiteral("kvn-plain.test");

QStringList g_log;
void captureLog(int kind, const QString &text)
{
    g_log << QString::number(kind) + QLatin1Char(' ') + text;
}

QStringList g_messages;
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

int g_prompts = 0;
QString g_promptAnswer;
bool g_promptAccepts = true;
QStringList g_promptTitles;

QString address(int device)
{
    return SimFleet::deviceAddress(device);
}

// The body of a multipart upload of a file, as the engine builds it.
QByteArray uploadBody(const QString &path, const QByteArray &content)
{
    return "--8fzn2L\r\ncontent-disposition: form-data; name=\"userfile\"; filename=\"" +
           path.toUtf8() + "\"\r\nContent-Transfer-Encoding: binary\r\n\r\n" + content +
           "\r\n--8fzn2L--\r\n";
}

// An install image without queues or drivers: a device takes it as it is.
const QByteArray emptyInstallImage = "<kvninfo>\n</kvninfo>\n";

QByteArray basicCredentials(const QString &password)
{
    return "Basic " + ("admin:" + password).toLatin1().toBase64();
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QString header(const QJsonObject &request, const QString &name)
{
    for (const QJsonValue &pair : request.value("headers").toArray()) {
        if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.toArray().at(1).toString();
    }
    return QString();
}

// The names of the request's header fields, in the order they came.
QStringList headerNames(const QJsonObject &request)
{
    QStringList names;
    for (const QJsonValue &pair : request.value("headers").toArray())
        names.append(pair.toArray().at(0).toString());
    return names;
}

bool hasHeader(const QJsonObject &request, const QString &name)
{
    for (const QJsonValue &pair : request.value("headers").toArray()) {
        if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A progress window without widgets: it records what the request did with it.
class RecordingIndicator : public ProgressIndicator
{
public:
    using ProgressIndicator::ProgressIndicator;
    void setWindowTitle(const QString &t) override { title = t; }
    void setRange(int, int maximum) override { this->maximum = maximum; }
    void setValue(int v) override { value = v; }
    void show() override { shown = true; }
    void cancel() override { cancelled = true; }
    QString title;
    int maximum = 0;
    int value = 0;
    bool shown = false;
    bool cancelled = false;
};

} // namespace

// Counts every done() of the requests a test function runs, by id: each must come once,
// however long after the first a second one would come.
class DoneCounter : public QObject
{
    Q_OBJECT
public:
    QHash<int, int> counts;

public slots:
    void count(int id) { ++counts[id]; }
};

class TestRequest : public QObject
{
    Q_OBJECT
private:
    SimFleet m_fleet;
    QTemporaryDir m_dir;
    DoneCounter m_dones;

    // Runs one request to its end; returns whether done() said error.
    bool finish(KVNRequest &request, int timeoutMs = 20000)
    {
        connect(&request, &KVNRequest::done, &m_dones, &DoneCounter::count, Qt::UniqueConnection);
        QSignalSpy done(&request, &KVNRequest::done);
        if (!done.wait(timeoutMs))
            qFatal("request did not end");
        // Exactly one done() per request, carrying the request's id; a second one already
        // on its way would be among the posted events (cleanup() counts the rest).
        QCoreApplication::sendPostedEvents();
        if (done.size() != 1 || done.first().at(0).toInt() != request.id())
            qFatal("done() came %d times or with another id", int(done.size()));
        return done.first().at(1).toBool();
    }

    // Everything the device has received so far, once a request sent after all that a test
    // did has come back: a cancelled request that sent nothing shows nothing before it.
    QStringList receivedSoFar(int device)
    {
        KVNRequest marker;
        if (!marker.doRequest(address(device), "/binary/info?marker") || finish(marker))
            qFatal("the marker request failed");
        QStringList received = uris(m_fleet.requests(address(device)));
        received.removeAll(QStringLiteral("GET /binary/info?marker"));
        return received;
    }

    bool get(KVNRequest &request, int device, const QString &uri)
    {
        if (!request.doRequest(address(device), uri))
            qFatal("request not started");
        return finish(request);
    }

    // The device's queue list (none asked for): a form POST that Protected guards.
    bool queueList(KVNRequest &request, int device)
    {
        if (!request.doRequest(address(device),
                               DeviceOperations::uri(DeviceOperations::printerList),
                               "<xml></xml>\n"))
            qFatal("request not started");
        return finish(request);
    }

    QList<QJsonObject> uploadsTo(int device)
    {
        QList<QJsonObject> uploads;
        for (const QJsonValue &sent : m_fleet.requests(address(device))) {
            if (sent.toObject().value("uri").toString() == QLatin1String("/binary/bin/upload"))
                uploads << sent.toObject();
        }
        return uploads;
    }

    QJsonObject lastRequest(int device, const QString &uri)
    {
        const QJsonArray all = m_fleet.requests(address(device));
        for (qsizetype i = all.size() - 1; i >= 0; --i) {
            if (all.at(i).toObject().value("uri").toString() == uri)
                return all.at(i).toObject();
        }
        return QJsonObject();
    }

    // What happens to a checked file before its body opens, or after.
    enum FileChange {
        Unchanged,
        GrownBefore,
        CutBefore,
        RewrittenBefore,
        GrownAfter,
        RewrittenAfter
    };

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return file.fileName();
    }

private slots:
    void initTestCase()
    {
        EventLog::setSink(&captureLog);
        UiHooks::setPasswordPrompt([](QWidget *, const QString &title, const QString &label,
                                      QString *password) {
            ++g_prompts;
            g_promptTitles << title + "|" + label;
            *password = g_promptAnswer;
            return g_promptAccepts;
        });
        UiHooks::setProgressFactory([](const QString &, const QString &, QWidget *) {
            return static_cast<ProgressIndicator *>(new RecordingIndicator);
        });
        QJsonArray devices;
        const QJsonArray backups{"backup-2026-11-20-02-00-1", "backup-2026-11-21-02-00-1"};
        devices.append(QJsonObject{{"hostname", "plain"}, {"swversion", "16.1.5"},
                                   {"backups", backups}});
        devices.append(QJsonObject{{"hostname", "protected"},
                                   {"swversion", "16.1.5"},
                                   {"password", "secret"},
                                   {"faults", QJsonObject{{"protectDataPaths", true}}}});
        devices.append(QJsonObject{{"hostname", "session"},
                                   {"swversion", "16.2.3"},
                                   {"password", sessionPassword}});
        devices.append(QJsonObject{{"hostname", "old"}, {"swversion", "11.6.20"},
                                   {"protocol", "old"}});
        devices.append(QJsonObject{{"hostname", "faulty"}, {"swversion", "16.1.5"},
                                   {"backups", backups}});
        devices.append(QJsonObject{{"hostname", "silent"},
                                   {"swversion", "16.1.5"},
                                   {"faults", QJsonObject{{"connect", "timeout"}}}});
        devices.append(QJsonObject{{"hostname", "bulky"},
                                   {"swversion", "16.1.5"},
                                   {"params", QJsonObject{{bulkyName, "long"}}}});
        devices.append(QJsonObject{
            {"hostname", "old-texts"},
            {"swversion", "16.1.5"},
            {"params", QJsonObject{{"location", location}, {"controls", "a\u0001b\u001bc"}}}});
        devices.append(QJsonObject{{"hostname", "guarded"},
                                   {"swversion", "16.1.5"},
                                   {"password", "secret"},
                                   {"protect", QJsonArray{"/binary/bin/"}}});
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}),
                 qPrintable(m_fleet.errorString()));
        // Names come from this table alone: no test asks the machine's name server.
        HostResolver::setKnownNames({{namedHost, QHostAddress(address(Plain))}});
    }

    void cleanup()
    {
        QCoreApplication::processEvents();
        for (auto it = m_dones.counts.cbegin(); it != m_dones.counts.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(QStringLiteral("request %1 ended %2 times")
                                                     .arg(it.key())
                                                     .arg(it.value())));
        m_dones.counts.clear();
    }

    void init()
    {
        g_log.clear();
        g_prompts = 0;
        g_promptTitles.clear();
        g_promptAccepts = true;
        g_promptAnswer.clear();
        KVNRequest::clearPasswordCache();
        KVNRequest::setProxy(QString(), 0, QStringList(), false);
        KVNRequest::setIdleTimeout(60000);
        for (int device : {Faulty, Bulky, OldTexts})
            m_fleet.setFaults(address(device), QJsonObject());
        m_fleet.clearRequests();
    }

    void getFormat()
    {
        KVNRequest request;
        QVERIFY(!get(request, Plain, "/binary/info"));
        QCOMPARE(request.errorCode(), 0);
        QCOMPARE(request.errorText(), QStringLiteral("No error"));
        QVERIFY(request.record());
        QCOMPARE(request.parameters().value("hostname"), QStringLiteral("plain"));
        QCOMPARE(request.parameters().value("ipaddr"), address(Plain));
        QVERIFY(request.bytesReceived() > 0);

        const QJsonObject sent = lastRequest(Plain, "/binary/info");
        QCOMPARE(sent.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(header(sent, "Host"), address(Plain));
        QCOMPARE(header(sent, "Connection"), QStringLiteral("Keep-Alive"));
        QVERIFY(!hasHeader(sent, "Cookie"));
        QCOMPARE(sent.value("bodyLength").toInt(), 0);
        // The head is the same for every device request: its own fields between "Host" and
        // what every request has.
        QCOMPARE(headerNames(sent),
                 (QStringList{"Host", "Connection", "Accept-Encoding", "User-Agent"}));
    }

    void emptyDataIsAGet()
    {
        KVNRequest request;
        QVERIFY(request.doRequest(address(Plain), "/binary/backups", ""));
        QVERIFY(!finish(request));
        QCOMPARE(lastRequest(Plain, "/binary/backups").value("method").toString(),
                 QStringLiteral("GET"));
    }

    void formPostFormat()
    {
        KVNRequest request;
        QVERIFY(request.doRequest(address(Plain), "/binary/bin/backup", "ac=del&img=none"));
        finish(request);
        const QJsonObject sent = lastRequest(Plain, "/binary/bin/backup");
        QCOMPARE(sent.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(sent.value("sha256").toString().toLatin1(), sha256("ac=del&img=none"));
        QCOMPARE(header(sent, "Content-Length"), QStringLiteral("15"));
        QCOMPARE(header(sent, "Connection"), QStringLiteral("Keep-Alive"));
        QCOMPARE(headerNames(sent),
                 (QStringList{"Host", "Connection", "Content-Type", "Accept-Encoding", "User-Agent",
                              "Content-Length"}));
    }

    void idsAreConsecutiveAndUnique()
    {
        KVNRequest first;
        KVNRequest second;
        QVERIFY(!get(first, Plain, "/binary/info"));
        const int a = first.id();
        QVERIFY(!get(first, Plain, "/binary/info"));
        QCOMPARE(first.id(), a + 1);
        QVERIFY(!get(second, Plain, "/binary/info"));
        QCOMPARE(second.id(), a + 2);
    }

    void sessionLogin()
    {
        KVNRequest request;
        g_promptAnswer = sessionPassword;
        QVERIFY(request.doFileRequest(address(SessionLogin), "/checklogin.php", QString(),
                                      QString()));
        QVERIFY(!finish(request));
        QCOMPARE(g_prompts, 1);
        QCOMPARE(g_promptTitles.first(),
                 QStringLiteral("Authentication required for host %1|%1 asks for the password of its user \"admin\".\n"
                                "Leave the field empty for a KVN without a password.")
                     .arg(address(SessionLogin)));

        const QJsonObject login = lastRequest(SessionLogin, "/checklogin.php");
        QCOMPARE(login.value("method").toString(), QStringLiteral("POST"));
        QCOMPARE(header(login, "Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
        QCOMPARE(header(login, "Cache-Control"), QStringLiteral("no-cache"));
        QCOMPARE(header(login, "Accept"), QStringLiteral("*/*"));
        const QByteArray body = "username=admin&password=" +
                                QUrl::toPercentEncoding(sessionPassword) +
                                "&login=Login&lang=en_EN.UTF-8";
        QCOMPARE(login.value("sha256").toString().toLatin1(), sha256(body));
        // The device decoded the form and accepted the password: a session exists.
        QVERIFY(m_fleet.device(address(SessionLogin)).value("sessions").toInt() >= 1);

        // The cookie comes back on later requests of the same object; no second prompt.
        QVERIFY(request.doRequest(address(SessionLogin), "/binary/bin/backup", "ac=create"));
        QVERIFY(!finish(request));
        const QJsonObject backup = lastRequest(SessionLogin, "/binary/bin/backup");
        QVERIFY(!header(backup, "Cookie").isEmpty());
        QVERIFY(!header(backup, "Cookie").contains(';'));
        QCOMPARE(g_prompts, 1);

        // The cached password serves the next login without asking.
        KVNRequest again;
        QVERIFY(again.doFileRequest(address(SessionLogin), "/checklogin.php", QString(), QString()));
        QVERIFY(!finish(again));
        QCOMPARE(g_prompts, 1);
    }

    void wrongPasswordIsRefused()
    {
        KVNRequest request;
        g_promptAnswer = "wrong";
        QVERIFY(request.doFileRequest(address(SessionLogin), "/checklogin.php", QString(),
                                      QString()));
        QVERIFY(finish(request));
        QCOMPARE(request.errorCode(), 106);
        QCOMPARE(request.errorText(), QStringLiteral("Unknown Error"));
        QVERIFY(!KVNRequest::hasCachedPassword(address(SessionLogin)));
        QCOMPARE(g_log.last(), QStringLiteral("1 %1: Unknown error 106").arg(address(SessionLogin)));

        // The next login asks again.
        g_promptAnswer = sessionPassword;
        QVERIFY(request.doFileRequest(address(SessionLogin), "/checklogin.php", QString(),
                                      QString()));
        QVERIFY(!finish(request));
        QCOMPARE(g_prompts, 2);
    }

    void cancelledLoginSendsNothing()
    {
        KVNRequest request;
        QSignalSpy done(&request, &KVNRequest::done);
        g_promptAccepts = false;
        QVERIFY(!request.doFileRequest(address(SessionLogin), "/checklogin.php", QString(),
                                       QString()));
        QCOMPARE(receivedSoFar(SessionLogin), QStringList());
        QCOMPARE(done.size(), 0);
    }

    // A caller's typed answer runs once, for the request it was set for, with that
    // request's results readable in it. A start that fails drops it, as does a caller
    // that stops listening; it is never armed again by itself.
    void typedCompletion()
    {
        KVNRequest request;
        QObject caller;
        QList<bool> answers;
        QString hostname;
        const auto answer = [&](bool failed) {
            answers << failed;
            hostname = request.parameters().value("hostname");
        };
        request.whenDone(&caller, answer);
        QVERIFY(!get(request, Plain, "/binary/info"));
        QCOMPARE(answers, QList<bool>{false});
        QCOMPARE(hostname, m_fleet.device(address(Plain)).value("hostname").toString());
        QVERIFY(!get(request, Plain, "/binary/info"));
        QCOMPARE(answers.size(), 1);

        request.whenDone(&caller, answer);
        QVERIFY(get(request, OldProtocol, "/binary/info")); // a 404
        QCOMPARE(answers, (QList<bool>{false, true}));

        g_promptAccepts = false;
        request.whenDone(&caller, answer);
        QVERIFY(!request.doFileRequest(address(SessionLogin), "/checklogin.php"));
        QVERIFY(!get(request, Plain, "/binary/info"));
        QCOMPARE(answers.size(), 2);

        request.whenDone(&caller, answer);
        request.disconnect(&caller);
        QVERIFY(!get(request, Plain, "/binary/info"));
        QCOMPARE(answers.size(), 2);

        // The context goes: so does the answer.
        auto gone = std::make_unique<QObject>();
        request.whenDone(gone.get(), answer);
        gone.reset();
        QVERIFY(!get(request, Plain, "/binary/info"));
        QCOMPARE(answers.size(), 2);
    }

    void uploadFormats()
    {
        const QByteArray content = QByteArray(300000, 'x') + QByteArray("\r\n--8fzn2L\0", 11);
        const QString path = writeFile(QStringLiteral("payload \u00e4.bin"), content);

        // No cookie yet: the device is probed before the body goes.
        KVNRequest request;
        QSignalSpy transmitted(&request, &KVNRequest::transmitted);
        QVERIFY(request.doFileRequest(address(Plain), "/binary/bin/upload", path));
        finish(request);
        const QJsonArray all = m_fleet.requests(address(Plain));
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).toObject().value("uri").toString(), QStringLiteral("/admin/home1.php"));
        const QJsonObject upload = all.at(1).toObject();
        QCOMPARE(upload.value("uri").toString(), QStringLiteral("/binary/bin/upload"));
        QCOMPARE(header(upload, "Content-type"),
                 QStringLiteral("multipart/form-data, boundary=8fzn2L"));
        QCOMPARE(header(upload, "Cache-Control"), QStringLiteral("no-cache"));
        QCOMPARE(header(upload, "Accept"), QStringLiteral("*/*"));
        const QByteArray body = "--8fzn2L\r\ncontent-disposition: form-data; name=\"userfile\"; "
                                "filename=\"" + path.toUtf8() + "\"\r\n"
                                "Content-Transfer-Encoding: binary\r\n\r\n" + content +
                                "\r\n--8fzn2L--\r\n";
        QCOMPARE(upload.value("bodyLength").toInt(), body.size());
        QCOMPARE(upload.value("sha256").toString().toLatin1(), sha256(body));
        QVERIFY(!transmitted.isEmpty());
        QCOMPARE(transmitted.last().at(0).toInt(), int(body.size()));

        // A prepared body is sent unchanged, with another field name ignored.
        const QByteArray prepared = "--8fzn2L\r\ncontent-disposition: form-data; name=\"f\"; "
                                    "filename=\"x\"\r\n\r\nabc\r\n--8fzn2L--\r\n";
        const QString preparedPath = writeFile("prepared.body", prepared);
        m_fleet.clearRequests();
        QVERIFY(request.doUploadRequest(address(Plain), "/binary/bin/upload", preparedPath,
                                        MultipartFraming::PreparedBody, "other"));
        finish(request);
        const QJsonObject sent = lastRequest(Plain, "/binary/bin/upload");
        QCOMPARE(sent.value("sha256").toString().toLatin1(), sha256(prepared));

        // A plain file is wrapped whatever it begins with: the same bytes as a file of
        // their own are a part's content, not a body.
        m_fleet.clearRequests();
        QVERIFY(request.doFileRequest(address(Plain), "/binary/bin/upload", preparedPath));
        finish(request);
        const QByteArray wrapped = "--8fzn2L\r\ncontent-disposition: form-data; name=\"userfile\"; "
                                   "filename=\"" +
                                   preparedPath.toUtf8() +
                                   "\"\r\n"
                                   "Content-Transfer-Encoding: binary\r\n\r\n" +
                                   prepared + "\r\n--8fzn2L--\r\n";
        const QJsonObject plain = lastRequest(Plain, "/binary/bin/upload");
        QCOMPARE(plain.value("bodyLength").toInt(), wrapped.size());
        QCOMPARE(plain.value("sha256").toString().toLatin1(), sha256(wrapped));
    }

    // A device with a password and sessions wants both for an upload. The password the
    // login asked for goes with the upload from the start, beside the cookie: the body is
    // sent once and taken (without it the device refuses the body, which is not sent twice
    // unasked).
    void uploadWithCookieSkipsTheProbe()
    {
        KVNRequest request;
        KVNRequest::setPasswordCache(address(SessionLogin), sessionPassword);
        QVERIFY(request.doFileRequest(address(SessionLogin), "/checklogin.php", QString(), QString()));
        QVERIFY(!finish(request));
        m_fleet.clearRequests();
        // A prepared body, streamed from its file as the installation's is.
        const QByteArray body = uploadBody("small.bin", emptyInstallImage);
        const QString path = writeFile("small.body", body);
        QVERIFY(request.doUploadRequest(address(SessionLogin), "/binary/bin/upload", path,
                                        MultipartFraming::PreparedBody));
        QVERIFY2(!finish(request), qPrintable(request.errorText()));
        const QJsonArray all = m_fleet.requests(address(SessionLogin));
        QCOMPARE(all.size(), 1);
        const QJsonObject upload = all.at(0).toObject();
        QVERIFY(!header(upload, "Cookie").isEmpty());
        QCOMPARE(header(upload, "Authorization").toLatin1(), basicCredentials(sessionPassword));
        QCOMPARE(upload.value("sha256").toString().toLatin1(), sha256(body));
        QCOMPARE(g_prompts, 0);
    }

    // An upload streamed from its file (a prepared body, as the installation sends) that a
    // device refuses for want of credentials is sent once more, read again from the file,
    // with credentials it did not carry: the user's when the cache had none or only refused
    // ones. Never a third time.
    void uploadRefusedForCredentials_data()
    {
        QTest::addColumn<QString>("cached"); // null: none
        QTest::addColumn<bool>("promptAccepts");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("sent"); // each upload's credentials, in order
        QTest::addColumn<bool>("prepared");    // a whole body, else the image wrapped on the way
        const QString none;
        QTest::newRow("asked, then sent again")
            << none << true << "secret" << 0 << QStringList{"", "secret"} << true;
        QTest::newRow("cached and refused, asked, sent again")
            << "wrong" << true << "secret" << 0 << QStringList{"wrong", "secret"} << true;
        QTest::newRow("asked and refused again")
            << none << true << "wrong" << 8 << QStringList{"", "wrong"} << true;
        QTest::newRow("asking cancelled") << none << false << "" << 8 << QStringList{""} << true;
        QTest::newRow("cached and taken")
            << "secret" << true << "" << 0 << QStringList{"secret"} << true;
        QTest::newRow("image wrapped on the way, asked, then sent again")
            << none << true << "secret" << 0 << QStringList{"", "secret"} << false;
    }

    void uploadRefusedForCredentials()
    {
        QFETCH(QString, cached);
        QFETCH(bool, promptAccepts);
        QFETCH(QString, answer);
        QFETCH(int, code);
        QFETCH(QStringList, sent);
        QFETCH(bool, prepared);
        if (!cached.isNull())
            KVNRequest::setPasswordCache(address(Guarded), cached);
        g_promptAccepts = promptAccepts;
        g_promptAnswer = answer;
        // A module for the device's major, large enough to be on its way when refused.
        const QString imagePath = m_dir.filePath("module.bin");
        writeImage(imagePath, "mod", 16, 1, 0, 400000);
        QFile image(imagePath);
        QVERIFY(image.open(QIODevice::ReadOnly));
        const QByteArray body =
            uploadBody(prepared ? QStringLiteral("module.bin") : imagePath, image.readAll())
                .replace("name=\"userfile\"", "name=\"binfile\"");
        const QString path = prepared ? writeFile("prepared.body", body) : imagePath;
        KVNRequest request;
        QVERIFY(request.doUploadRequest(
            address(Guarded), "/binary/bin/upload", path,
            prepared ? MultipartFraming::PreparedBody : MultipartFraming::FilePart, "binfile"));
        QCOMPARE(finish(request), code != 0);
        QCOMPARE(request.errorCode(), code);
        QCOMPARE(g_prompts, sent.size() == 2 || !promptAccepts ? 1 : 0);
        const QList<QJsonObject> uploads = uploadsTo(Guarded);
        QCOMPARE(uploads.size(), sent.size());
        for (int i = 0; i < sent.size(); ++i) {
            const QByteArray expected =
                sent[i].isEmpty() ? QByteArray() : basicCredentials(sent[i]);
            QCOMPARE(header(uploads[i], "Authorization").toLatin1(), expected);
        }
        // Sent again, the body is whole.
        if (code == 0) {
            QVERIFY(uploads.last().value("complete").toBool());
            QCOMPARE(uploads.last().value("sha256").toString().toLatin1(), sha256(body));
        }
    }

    // An upload body is read from its file as it goes out, in whatever pieces the reader
    // asks for; a file that ends before the size it had when the body opened ends the body
    // there, without the part's end, and says so.
    void uploadBodyReadsTheFileAsItGoes_data()
    {
        QTest::addColumn<int>("piece");
        QTest::addColumn<int>("cutTo"); // the file's size once the body is open; -1: whole
        QTest::newRow("one byte at a time") << 1 << -1;
        QTest::newRow("odd pieces") << 7 << -1;
        QTest::newRow("large pieces") << 65536 << -1;
        QTest::newRow("file cut short") << 4096 << 100000;
        QTest::newRow("file emptied") << 4096 << 0;
    }

    void uploadBodyReadsTheFileAsItGoes()
    {
        QFETCH(int, piece);
        QFETCH(int, cutTo);
        QByteArray content(300000, Qt::Uninitialized);
        for (int i = 0; i < content.size(); ++i)
            content[i] = char((quint32(i) * 7919u) >> 3); // no period, no overflow
        const QString path = writeFile("streamed.bin", content);
        const QByteArray head = "head\r\n";
        const QByteArray tail = "\r\ntail";
        MultipartFileBody body(path, head, tail);
        QVERIFY(body.open(QIODevice::ReadOnly));
        QVERIFY(body.isSequential());
        const qint64 whole = head.size() + content.size() + tail.size();
        QCOMPARE(body.size(), whole);
        QCOMPARE(body.bytesAvailable(), whole);
        if (cutTo >= 0)
            QVERIFY(QFile::resize(path, cutTo));
        QByteArray read;
        while (true) {
            const QByteArray bytes = body.read(piece);
            if (bytes.isEmpty())
                break;
            QVERIFY(bytes.size() <= piece);
            read += bytes;
        }
        QCOMPARE(body.bytesAvailable(), 0);
        QVERIFY(body.atEnd());
        QCOMPARE(body.size(), whole); // the Content-Length already sent
        if (cutTo < 0) {
            QVERIFY(!body.fileCutShort());
            QCOMPARE(read, head + content + tail);
        } else {
            QVERIFY(body.fileCutShort());
            QCOMPARE(read, head + content.left(cutTo));
            QVERIFY2(body.errorString().contains(path), qPrintable(body.errorString()));
        }
    }

    void checkedFileGoesAsChecked_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("whole");
        QTest::newRow("unchanged") << int(Unchanged) << true << true;
        QTest::newRow("grown before") << int(GrownBefore) << false << false;
        QTest::newRow("cut before") << int(CutBefore) << false << false;
        QTest::newRow("first bytes rewritten before") << int(RewrittenBefore) << false << false;
        QTest::newRow("grown while sent") << int(GrownAfter) << true << true;
        QTest::newRow("first bytes rewritten while sent") << int(RewrittenAfter) << true << false;
    }

    // A file checked beforehand (its size and first bytes) goes out as it was checked or not
    // at all: changed before the body opens, it does not open; grown while it is sent, only
    // the checked bytes go; its first bytes rewritten while it is sent, the body ends there.
    void checkedFileGoesAsChecked()
    {
        QFETCH(int, change);
        QFETCH(bool, opens);
        QFETCH(bool, whole);
        QByteArray content(300000, Qt::Uninitialized);
        for (int i = 0; i < content.size(); ++i)
            content[i] = char((quint32(i) * 7919u) >> 3);
        const QString path = writeFile("checked.bin", content);
        const auto alter = [&path](int kind) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (kind == GrownBefore || kind == GrownAfter) {
                QVERIFY(file.seek(file.size()));
                QCOMPARE(file.write("more"), 4);
            } else if (kind == CutBefore) {
                QVERIFY(file.resize(file.size() - 1));
            } else if (kind == RewrittenBefore || kind == RewrittenAfter) {
                QVERIFY(file.seek(5));
                QCOMPARE(file.write("X"), 1);
            }
        };
        if (change != GrownAfter && change != RewrittenAfter)
            alter(change);
        const QByteArray head = "head\r\n";
        const QByteArray tail = "\r\ntail";
        MultipartFileBody body(path, head, tail, {content.size(), content.left(128)});
        QCOMPARE(body.open(QIODevice::ReadOnly), opens);
        QCOMPARE(body.fileChanged(), !opens);
        if (!opens) {
            QVERIFY2(body.errorString().contains(path), qPrintable(body.errorString()));
            return;
        }
        QCOMPARE(body.size(), head.size() + content.size() + tail.size());
        alter(change);
        QByteArray read;
        for (QByteArray bytes = body.read(4096); !bytes.isEmpty(); bytes = body.read(4096))
            read += bytes;
        QCOMPARE(body.fileCutShort(), !whole);
        QCOMPARE(read, whole ? head + content + tail : head);
    }

    // An image that gets shorter while it is sent fails the upload, naming the file; the
    // device never gets the end of the part, so it cannot take a shortened image whole.
    void uploadOfAFileCutShortFails()
    {
        // A module the device would take whole.
        const QString path = m_dir.filePath("shrinking.bin");
        writeImage(path, "mod", 16, 1, 0, 16 * 1024 * 1024);
        const qint64 size = QFileInfo(path).size();
        KVNRequest request;
        QSignalSpy transmitted(&request, &KVNRequest::transmitted);
        connect(&request, &KVNRequest::transmitted, this, [&] {
            if (QFileInfo(path).size() == size)
                QFile::resize(path, size / 2);
        });
        QVERIFY(request.doFileRequest(address(Plain), "/binary/bin/upload", path, "binfile"));
        QVERIFY(finish(request, 60000));
        QVERIFY2(request.errorText().contains(path), qPrintable(request.errorText()));
        QVERIFY(!transmitted.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(uploadsTo(Plain).size(), 1, 30000);
        QVERIFY(!uploadsTo(Plain).first().value("complete").toBool());
    }

    void uploadOfAMissingFileFails()
    {
        KVNRequest request;
        const QString missing = m_dir.filePath("no-such-image.bin");
        QVERIFY(request.doFileRequest(address(Plain), "/binary/bin/upload", missing));
        QVERIFY(finish(request));
        QVERIFY(request.errorText().contains(missing));
        QVERIFY(m_fleet.requests(address(Plain)).isEmpty());
    }

    void basicAuthentication()
    {
        // From the cache, without asking.
        KVNRequest::setPasswordCache(address(Protected), "secret");
        KVNRequest cached;
        QVERIFY(!queueList(cached, Protected));
        QCOMPARE(g_prompts, 0);
        // The credentials go last, once, from the start.
        QCOMPARE(headerNames(
                     lastRequest(Protected, DeviceOperations::uri(DeviceOperations::printerList))),
                 (QStringList{"Host", "Connection", "Content-Type", "Accept-Encoding", "User-Agent",
                              "Content-Length", "Authorization"}));

        // Through the prompt; the answer is cached for the next request.
        KVNRequest::clearPasswordCache();
        g_promptAnswer = "secret";
        KVNRequest prompted;
        QVERIFY(!queueList(prompted, Protected));
        QCOMPARE(g_prompts, 1);
        QVERIFY(KVNRequest::hasCachedPassword(address(Protected)));

        // An empty cached password is tried, and when the device refuses it the user is asked.
        KVNRequest::setPasswordCache(address(Protected), "");
        KVNRequest emptyCached;
        QVERIFY(!queueList(emptyCached, Protected));
        QCOMPARE(g_prompts, 2);

        // Cancelled: the request fails with the client's authentication error.
        KVNRequest::clearPasswordCache();
        g_promptAccepts = false;
        KVNRequest cancelled;
        QVERIFY(queueList(cancelled, Protected));
        QCOMPARE(cancelled.errorCode(), 8);
        QVERIFY(g_log.last().startsWith(QStringLiteral("1 %1: HTTP error: ").arg(address(Protected))));
    }

    void errorCodes_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("404") << int(OldProtocol) << QJsonObject() << "/binary/info" << 104
                             << "KVN Manager not supported" << "HTTP response: 404";
        QTest::newRow("500") << int(Faulty) << QJsonObject{{"status", 500}} << "/binary/info"
                             << 104 << "HTTP response: 500" << "HTTP response: 500";
        QTest::newRow("error element") << int(Faulty) << QJsonObject{{"error", "disk full"}}
                                       << "/binary/info" << 101
                                       << "Error from server: disk full"
                                       << "Error from server: disk full";
        QTest::newRow("truncated") << int(Faulty) << QJsonObject{{"xml", "truncated"}}
                                   << "/binary/details" << 103
                                   << "Returned data is not in valid format" << "XML error: ";
        QTest::newRow("malformed") << int(Faulty) << QJsonObject{{"xml", "malformed"}}
                                   << "/binary/info" << 103
                                   << "Returned data is not in valid format" << "XML error: ";
        QTest::newRow("refused") << int(Faulty) << QJsonObject{{"connect", "refuse"}}
                                 << "/binary/info" << 3 << "Connection refused"
                                 << "HTTP error: Connection refused";
    }

    void errorCodes()
    {
        QFETCH(int, device);
        QFETCH(QJsonObject, faults);
        QFETCH(QString, uri);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QVERIFY(m_fleet.setFaults(address(device), faults));
        KVNRequest request;
        QVERIFY(get(request, device, uri));
        QCOMPARE(request.errorCode(), code);
        QCOMPARE(request.errorText(), text);
        QVERIFY2(g_log.last().startsWith("1 " + address(device) + ": " + logged),
                 qPrintable(g_log.last()));
    }

    // The HTTP client fails an error status itself; the request must not end such a reply
    // a second time, which Qt reports on standard error.
    void statusErrorsEndTheReplyOnce_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QJsonObject>("faults");
        QTest::newRow("404") << int(OldProtocol) << QJsonObject();
        QTest::newRow("500") << int(Faulty) << QJsonObject{{"status", 500}};
    }

    void statusErrorsEndTheReplyOnce()
    {
        QFETCH(int, device);
        QFETCH(QJsonObject, faults);
        QVERIFY(m_fleet.setFaults(address(device), faults));
        // Qt's warning goes to the message handler, which outside a test prints it on
        // standard error (kvnprobe's test looks there).
        g_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(&collectMessage);
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        // The second failure comes from a race with the HTTP client's thread: several
        // rounds make it show.
        for (int round = 0; round < 10; ++round) {
            KVNRequest request;
            QVERIFY(get(request, device, "/binary/info"));
            QCOMPARE(request.errorCode(), 104);
        }
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
    }

    // The reader holds back what follows a very long start tag until the reply has ended;
    // an "error" element in that part still fails the request.
    void errorElementBehindALargeValue()
    {
        QVERIFY(m_fleet.setFaults(address(Bulky), {{"error", "disk full"},
                                                   {"splitAfterBytes", 256 * 1024},
                                                   {"splitDelayMs", 300},
                                                   {"match", "/binary/details"}}));
        KVNRequest request;
        QVERIFY(get(request, Bulky, "/binary/details"));
        QCOMPARE(request.errorCode(), 101);
        QCOMPARE(request.errorText(), QStringLiteral("Error from server: disk full"));
        QCOMPARE(g_log.last(),
                 QStringLiteral("1 %1: Error from server: disk full").arg(address(Bulky)));

        // Without the error the same reply reads whole.
        QVERIFY(m_fleet.setFaults(address(Bulky), {{"splitAfterBytes", 256 * 1024},
                                                   {"splitDelayMs", 300},
                                                   {"match", "/binary/details"}}));
        QVERIFY(!get(request, Bulky, "/binary/details"));
        QCOMPARE(request.parameters().value(bulkyName), QStringLiteral("long"));
    }

    // A reply past the size limit fails the request as it comes, so that a device that never
    // stops sending cannot fill the memory; a download goes to its file and has no limit.
    void replySizeLimit_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        const QString tooLarge = QStringLiteral("The device's reply is larger than %1, the limit "
                                                "for a reply");
        QTest::newRow("XML past the limit") << int(Bulky) << "/binary/details" << "xml"
                                            << qint64(128 * 1024) << 107
                                            << tooLarge.arg("128 KiB");
        QTest::newRow("XML within it") << int(Bulky) << "/binary/details" << "xml"
                                       << qint64(1024 * 1024) << 0 << "No error";
        QTest::newRow("HTML past the limit") << int(OldProtocol) << "/admin/sw_upload.php"
                                             << "html" << qint64(16) << 107
                                             << tooLarge.arg("16 bytes");
        QTest::newRow("HTML within it") << int(OldProtocol) << "/admin/sw_upload.php" << "html"
                                        << qint64(64 * 1024) << 0 << "No error";
        QTest::newRow("download") << int(Plain) << "/backups/backup-2026-11-20-1.bin"
                                  << "download" << qint64(16) << 0 << "No error";
    }

    void replySizeLimit()
    {
        QFETCH(int, device);
        QFETCH(QString, uri);
        QFETCH(QString, mode);
        QFETCH(qint64, limit);
        QFETCH(int, code);
        QFETCH(QString, text);
        const qint64 defaultLimit = KVNRequest::maxReplySize();
        auto restore = qScopeGuard([defaultLimit] { KVNRequest::setMaxReplySize(defaultLimit); });
        KVNRequest::setMaxReplySize(limit);
        KVNRequest request;
        request.setOldHtmlMode(mode == "html");
        QBuffer output;
        if (mode == "download")
            QVERIFY(request.doDownloadRequest(address(device), uri, &output));
        else
            QVERIFY(request.doRequest(address(device), uri));
        QCOMPARE(finish(request), code != 0);
        QCOMPARE(request.errorCode(), code);
        QCOMPARE(request.errorText(), text);
        if (code != 0)
            QCOMPARE(g_log.last(), QStringLiteral("1 %1: %2").arg(address(device), text));
        if (mode == "download")
            QVERIFY(output.data().size() > limit);
        if (uri == "/binary/details" && code == 0)
            QCOMPARE(request.parameters().value(bulkyName), QStringLiteral("long"));
    }

    // A device's web server may send a reply in chunks instead of with its length: it
    // reads as the same reply does with its length, also when a read of the connection
    // ends inside a chunk, inside a chunk's size line or between its data and line break.
    void chunkedReplies_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        const auto split = [](int bytes) {
            return QJsonObject{
                {"chunked", true}, {"splitAfterBytes", bytes}, {"splitDelayMs", 200}};
        };
        // The first chunk's size line is "2bc;first" with its line break (11 bytes), its
        // data 700 bytes and a line break; the next size line follows at byte 713.
        QTest::newRow("summary") << "/binary/info" << QJsonObject{{"chunked", true}} << 0
                                 << "No error";
        QTest::newRow("cut inside a chunk") << "/binary/details" << split(300) << 0 << "No error";
        QTest::newRow("cut inside a size line")
            << "/binary/details" << split(715) << 0 << "No error";
        QTest::newRow("cut inside a line break")
            << "/binary/details" << split(712) << 0 << "No error";
        QTest::newRow("error element")
            << "/binary/info" << QJsonObject{{"chunked", true}, {"error", "disk full"}} << 101
            << "Error from server: disk full";
        QTest::newRow("document cut short")
            << "/binary/details" << QJsonObject{{"chunked", true}, {"xml", "truncated"}} << 103
            << "Returned data is not in valid format";
    }

    void chunkedReplies()
    {
        QFETCH(QString, uri);
        QFETCH(QJsonObject, faults);
        QFETCH(int, code);
        QFETCH(QString, text);
        KVNRequest withLength;
        QVERIFY(!get(withLength, Faulty, uri));
        QVERIFY(!withLength.parameters().isEmpty());

        QVERIFY(m_fleet.setFaults(address(Faulty), faults));
        KVNRequest chunked;
        QCOMPARE(get(chunked, Faulty, uri), code != 0);
        QCOMPARE(chunked.errorCode(), code);
        QCOMPARE(chunked.errorText(), text);
        // The same settings (the device's clock moves between the two requests).
        if (code == 0) {
            QCOMPARE(chunked.parameters().keys().size(), withLength.parameters().keys().size());
            QCOMPARE(chunked.parameters().value("hostname"), QStringLiteral("faulty"));
            QCOMPARE(chunked.parameters().value("swversion"),
                     withLength.parameters().value("swversion"));
        }
    }

    // Credentials that the device accepted for the probe go with the upload itself: the
    // body is sent once, whole, and not refused by a challenge halfway.
    void uploadCarriesAcceptedCredentials()
    {
        KVNRequest::setPasswordCache(address(Protected), "secret");
        const QByteArray content(400000, 'z');
        const QString path = writeFile("protected.bin", content);
        KVNRequest request;
        QVERIFY(request.doFileRequest(address(Protected), "/binary/bin/upload", path));
        finish(request);
        QCOMPARE(g_prompts, 0);
        QList<QJsonObject> uploads;
        for (const QJsonValue &sent : m_fleet.requests(address(Protected))) {
            if (sent.toObject().value("uri").toString() == QLatin1String("/binary/bin/upload"))
                uploads << sent.toObject();
        }
        QCOMPARE(uploads.size(), 1);
        QVERIFY(header(uploads.first(), "Authorization").startsWith("Basic "));
        const QByteArray body = "--8fzn2L\r\ncontent-disposition: form-data; name=\"userfile\"; "
                                "filename=\"" +
                                path.toUtf8() +
                                "\"\r\n"
                                "Content-Transfer-Encoding: binary\r\n\r\n" +
                                content + "\r\n--8fzn2L--\r\n";
        QCOMPARE(uploads.first().value("sha256").toString().toLatin1(), sha256(body));
    }

    // A 200 answer whose body stops short of its Content-Length, the connection closed in
    // order behind it (no reset that would fail the reply anyway): the request fails, for
    // an XML reply and for a download.
    void shortAnswersFail_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<QJsonObject>("faults");
        QTest::newRow("XML reply")
            << false << QJsonObject{{"cutAfterBytes", 200}, {"match", "/binary/details"}};
        QTest::newRow("download") << true
                                  << QJsonObject{{"cutAfterBytes", 1000}, {"match", "/backups/"}};
    }

    void shortAnswersFail()
    {
        QFETCH(bool, download);
        QFETCH(QJsonObject, faults);
        KVNRequest summary;
        QVERIFY(!get(summary, Faulty, "/binary/info"));
        const QString image = summary.parameters().value("lastbackup");
        QVERIFY(!image.isEmpty());
        QVERIFY(m_fleet.setFaults(address(Faulty), faults));
        KVNRequest request;
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        if (download)
            QVERIFY(request.doDownloadRequest(address(Faulty), "/backups/" + image, &target));
        else
            QVERIFY(request.doRequest(address(Faulty), "/binary/details"));
        QVERIFY(finish(request));
        QVERIFY(request.errorCode() != 0);
        QVERIFY2(request.errorCode() < 100, qPrintable(request.errorText()));
        QVERIFY(g_log.last().startsWith("1 " + address(Faulty) + ": HTTP error: "));
        if (download)
            QCOMPARE(target.size(), qint64(1000));
    }

    // An older device writes ISO 8859-1 without saying so and lets control characters
    // through: the reply is read all the same, with the letters kept and the control
    // characters dropped.
    void textsOfOlderDevices_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::newRow("at once") << QJsonObject{{"latin1", true}};
        QTest::newRow("split in the declaration")
            << QJsonObject{{"latin1", true}, {"splitAfterBytes", 10}, {"splitDelayMs", 300}};
    }

    void textsOfOlderDevices()
    {
        QFETCH(QJsonObject, faults);
        QVERIFY(m_fleet.setFaults(address(OldTexts), faults));
        KVNRequest request;
        QVERIFY2(!get(request, OldTexts, "/binary/details"), qPrintable(request.errorText()));
        QCOMPARE(request.errorCode(), 0);
        QCOMPARE(request.parameters().value("location"), location);
        QCOMPARE(request.parameters().value("controls"), QStringLiteral("abc"));
        QCOMPARE(request.parameters().value("hostname"), QStringLiteral("old-texts"));
        QVERIFY(request.record());
        QCOMPARE(request.record()->value("location"), location);
    }

    // A device that never completes the connection is given up after the 5 s of the connect
    // timer, not after the idle time-out, which is set far beyond it here; the margin above
    // allows for a slow machine.
    void connectTimeout()
    {
        KVNRequest::setIdleTimeout(120000);
        KVNRequest request;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(request.doRequest(address(Silent), "/binary/info"));
        QVERIFY(finish(request, 100000));
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed >= 4500 && elapsed < 60000, qPrintable(QString::number(elapsed)));
        QCOMPARE(request.errorCode(), 7);
        QCOMPARE(request.errorText(), QStringLiteral("Request timeout"));
        QCOMPARE(g_log.last(),
                 QStringLiteral("1 %1: HTTP error: Request timeout").arg(address(Silent)));
    }

    void idleTimeout()
    {
        QVERIFY(m_fleet.setFaults(address(Faulty), {{"hang", true}}));
        KVNRequest::setIdleTimeout(1500);
        KVNRequest request;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(get(request, Faulty, "/binary/info"));
        QVERIFY(timer.elapsed() >= 1400);
        QCOMPARE(request.errorText(), QStringLiteral("Request timeout"));
    }

    // The idle time-out counts from the last sign of life, not from the request's start: an
    // answer whose two silences each stay below it is read to its end, however long the
    // whole takes.
    void idleTimeoutCountsFromTheLastBytes()
    {
        QVERIFY(m_fleet.setFaults(address(Faulty), {{"latencyMs", 1000},
                                                    {"splitAfterBytes", 100},
                                                    {"splitDelayMs", 1000}}));
        KVNRequest::setIdleTimeout(1500);
        KVNRequest request;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!get(request, Faulty, "/binary/info"));
        QVERIFY2(timer.elapsed() >= 1900, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!request.parameters().value("swversion").isEmpty());
    }

    // A proxy that cannot be reached is named in the error: the device never saw the request.
    void unreachableProxyIsNamed()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        KVNRequest::setProxy("127.0.0.1", port, QStringList(), false);
        KVNRequest request;
        QVERIFY(get(request, Plain, "/binary/info"));
        QCOMPARE(request.errorCode(), int(KVNRequest::ConnectionRefused));
        const QString text = QStringLiteral("proxy 127.0.0.1:%1: Connection refused").arg(port);
        QCOMPARE(request.errorText(), text);
        QCOMPARE(g_log.last(), QStringLiteral("1 %1: HTTP error: %2").arg(address(Plain), text));
        QCOMPARE(m_fleet.requests(address(Plain)).size(), 0);
    }

    // A proxy that drops the connection while the body still goes out: the write fails with a
    // reset or a broken pipe, which the HTTP client reports as a closed connection, a failure
    // in transport that an installation sends again. Nothing reached the device.
    void uploadCutByTheProxy()
    {
        ForwardingProxy proxy;
        QVERIFY(proxy.listen(QHostAddress(SimFleet::block() + ".250"), 3128));
        proxy.setCutAfterBytes(256 * 1024);
        KVNRequest::setProxy(SimFleet::block() + ".250", 3128, QStringList(), false);
        const QString body = writeFile("cut.bin", QByteArray(32 * 1024 * 1024, 'x'));
        KVNRequest request;
        QVERIFY(request.doFileRequest(address(Plain), "/binary/bin/upload", body, "binfile"));
        QVERIFY(finish(request));
        QCOMPARE(request.errorCode(), int(KVNRequest::UnexpectedClose));
        QCOMPARE(request.errorText(),
                 QStringLiteral("proxy %1.250:3128: Connection closed").arg(SimFleet::block()));
        QVERIFY(request.failedInTransport());
        QCOMPARE(uris(m_fleet.requests(address(Plain))), QStringList{"GET /admin/home1.php"});
    }

    // A device that closes the connection under an upload fails it as a closed connection
    // (which the installation tries again), whether the body is a prepared one or a file
    // wrapped on the way; the client cannot send such a body again by itself.
    void uploadCutByTheDevice_data()
    {
        QTest::addColumn<bool>("prepared");
        QTest::newRow("prepared body") << true;
        QTest::newRow("file wrapped on the way") << false;
    }

    void uploadCutByTheDevice()
    {
        QFETCH(bool, prepared);
        QVERIFY(m_fleet.setFaults(
            address(Plain), {{"cutUploadAfterBytes", 64 * 1024}, {"match", "/binary/bin/upload"}}));
        const QByteArray content(4 * 1024 * 1024, 'x');
        const QString path = prepared ? writeFile("cut.body", uploadBody("cut.bin", content))
                                      : writeFile("cut.bin", content);
        KVNRequest request;
        QVERIFY(request.doUploadRequest(address(Plain), "/binary/bin/upload", path,
                                        prepared ? MultipartFraming::PreparedBody
                                                 : MultipartFraming::FilePart));
        QVERIFY(finish(request));
        QCOMPARE(request.errorCode(), int(KVNRequest::UnexpectedClose));
        QCOMPARE(request.errorText(), QStringLiteral("Connection closed"));
        QVERIFY(request.failedInTransport());
        const QList<QJsonObject> uploads = uploadsTo(Plain);
        QCOMPARE(uploads.size(), 1);
        QVERIFY(!uploads.first().value("complete").toBool());
    }

    void proxyRule_data()
    {
        QTest::addColumn<bool>("use");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("useExceptions");
        QTest::addColumn<QStringList>("exceptions");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("hostAddress"); // empty: not known
        QTest::addColumn<bool>("proxied");
        const QStringList none;
        const QString unknown;
        QTest::newRow("on") << true << 3128 << false << none << "updates.test" << unknown << true;
        QTest::newRow("off") << false << 3128 << false << none << "updates.test" << unknown
                             << false;
        QTest::newRow("no port") << true << 0 << false << none << "updates.test" << unknown
                                 << false;
        QTest::newRow("port out of range")
            << true << 65536 << false << none << "updates.test" << unknown << false;
        QTest::newRow("named exactly") << true << 3128 << true << QStringList{"a", "updates.test"}
                                       << "updates.test" << unknown << false;
        QTest::newRow("named otherwise") << true << 3128 << true << QStringList{"UPDATES.test"}
                                         << "updates.test" << unknown << true;
        QTest::newRow("named, list off") << true << 3128 << false << QStringList{"updates.test"}
                                         << "updates.test" << unknown << true;
        QTest::newRow("address of a name") << true << 3128 << true << QStringList{"192.0.2.7"}
                                           << "kvn7.test" << "192.0.2.7" << false;
        QTest::newRow("address written otherwise")
            << true << 3128 << true << QStringList{"192.0.2.07"} << "192.0.2.7" << "192.0.2.7"
            << false;
        QTest::newRow("another address") << true << 3128 << true << QStringList{"192.0.2.8", ""}
                                         << "192.0.2.7" << "192.0.2.7" << true;
    }

    // One rule for every transfer, to a device or to the update server, in the window and
    // in kvnctl: a proxy needs an address and a port; an exception names the host as it is
    // written, or is the dotted address the host stands for.
    void proxyRule()
    {
        QFETCH(bool, use);
        QFETCH(int, port);
        QFETCH(bool, useExceptions);
        QFETCH(QStringList, exceptions);
        QFETCH(QString, host);
        QFETCH(QString, hostAddress);
        QFETCH(bool, proxied);
        ProxySettings settings;
        settings.use = use;
        settings.address = QStringLiteral("proxy.test");
        settings.port = port;
        settings.useExceptions = useExceptions;
        settings.exceptions = exceptions;
        const QNetworkProxy proxy = settings.proxyFor(
            host, hostAddress.isEmpty() ? QHostAddress() : QHostAddress(hostAddress));
        QCOMPARE(proxy.type(), proxied ? QNetworkProxy::HttpProxy : QNetworkProxy::NoProxy);
        if (proxied) {
            QCOMPARE(proxy.hostName(), QStringLiteral("proxy.test"));
            QCOMPARE(int(proxy.port()), port);
        }
    }

    void proxyDecision()
    {
        TestProxy proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        const QStringList exceptions{"10.0.0.1", address(Plain)};

        KVNRequest::setProxy("127.0.0.1", proxy.serverPort(), exceptions, false);
        KVNRequest throughProxy;
        QVERIFY(!get(throughProxy, Plain, "/binary/info"));
        QCOMPARE(throughProxy.parameters().value("via"), QStringLiteral("proxy"));
        QCOMPARE(proxy.requestLines.size(), 1);
        QVERIFY(proxy.requestLines.first().startsWith(
            "GET http://" + address(Plain).toLatin1() + "/binary/info"));

        KVNRequest::setProxy("127.0.0.1", proxy.serverPort(), exceptions, true);
        KVNRequest direct;
        QVERIFY(!get(direct, Plain, "/binary/info"));
        QCOMPARE(direct.parameters().value("hostname"), QStringLiteral("plain"));
        QCOMPARE(proxy.requestLines.size(), 1);

        // Not in the list: through the proxy, also with the list enabled.
        KVNRequest other;
        QVERIFY(!get(other, Faulty, "/binary/info"));
        QCOMPARE(proxy.requestLines.size(), 2);

        // The decision stays with the object, whatever it is asked next.
        QVERIFY(!get(direct, Faulty, "/binary/info"));
        QCOMPARE(proxy.requestLines.size(), 2);
    }

    void downloads()
    {
        KVNRequest summary;
        QVERIFY(!get(summary, Plain, "/binary/info"));
        const QString image = summary.parameters().value("lastbackup");
        QVERIFY(!image.isEmpty());
        QFile target(m_dir.filePath("download.bin"));
        target.remove();
        KVNRequest request;
        request.createProgressDialog("Downloading", "Abort", nullptr);
        QVERIFY(request.doDownloadRequest(address(Plain), "/backups/" + image, &target));
        QVERIFY(!finish(request));
        QVERIFY(!target.isOpen()); // opened here, closed here
        QVERIFY(target.size() > 0);
        QCOMPARE(request.bytesReceived(), target.size());

        // A target that cannot be opened fails the download with the system's reason.
        QFile blocked(m_dir.filePath("no-such-folder/download.bin"));
        QFile probe(blocked.fileName());
        QVERIFY(!probe.open(QIODevice::WriteOnly | QIODevice::Append));
        QVERIFY(request.doDownloadRequest(address(Plain), "/backups/" + image, &blocked));
        QVERIFY(finish(request));
        QCOMPARE(request.errorCode(), 1);
        const QString failed =
            QStringLiteral("Failed to open %1: %2").arg(blocked.fileName(), probe.errorString());
        QCOMPARE(request.errorText(), failed);
        QCOMPARE(g_log.last(), QStringLiteral("1 %1: HTTP error: %2").arg(address(Plain), failed));
        QVERIFY(!blocked.exists());

        // An output the caller opened stays open.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(request.doDownloadRequest(address(Plain), "/backups/" + image, &buffer));
        QVERIFY(!finish(request));
        QVERIFY(buffer.isOpen());
        QCOMPARE(buffer.size(), target.size());
    }

    void abortDuringALargeDownload()
    {
        QVERIFY(m_fleet.setDeviceState(address(Faulty), {{"backupSize", 64 * 1024 * 1024}}));
        KVNRequest request;
        QVERIFY(!get(request, Faulty, "/binary/info"));
        const QString image = request.parameters().value("lastbackup");
        QVERIFY(!image.isEmpty());
        QFile target(m_dir.filePath("large.bin"));
        QSignalSpy done(&request, &KVNRequest::done);
        QVERIFY(request.doDownloadRequest(address(Faulty), "/backups/" + image, &target));
        QTRY_VERIFY(request.bytesReceived() > 1024 * 1024);
        request.abort();
        QVERIFY(done.wait(5000));
        QVERIFY(done.first().at(1).toBool());
        QCOMPARE(request.errorCode(), 7);
        request.closeOutput(true);
        QVERIFY(!target.exists());
        QVERIFY(m_fleet.setDeviceState(address(Faulty), {{"backupSize", 65536}}));
    }

    void progressWindow()
    {
        KVNRequest request;
        request.createProgressDialog("Loading", "Abort", nullptr);
        QVERIFY(request.doRequest(address(Plain), "/binary/info"));
        QVERIFY(!finish(request));
        // Closed at the end of the request; a new one for the next.
        request.createProgressDialog("Loading", "Abort", nullptr);
        QVERIFY(request.doRequest(address(Plain), "/binary/info"));
        QVERIFY(!finish(request));
    }

    void passwordsNeverWritten()
    {
        // Everything a run with passwords writes: debug lines, event log, settings.
        setDebugLevel(9);
        QTemporaryFile errors;
        QVERIFY(errors.open());
        fflush(stderr);
        const int saved = dup(2);
        dup2(errors.handle(), 2);

        KVNRequest::setPasswordCache(address(SessionLogin), sessionPassword);
        KVNRequest login;
        QVERIFY(login.doFileRequest(address(SessionLogin), "/checklogin.php", QString(), QString()));
        finish(login);
        KVNRequest::setPasswordCache(address(Protected), "wrong-secret");
        g_promptAnswer = "secret";
        KVNRequest basic;
        queueList(basic, Protected);

        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        setDebugLevel(0);
        errors.seek(0);
        const QByteArray written = errors.readAll() + g_log.join('\n').toUtf8();
        QVERIFY(written.contains("checklogin")); // the run did log
        for (const QByteArray &secret : {sessionPassword.toUtf8(), QUrl::toPercentEncoding(sessionPassword),
                                         QByteArray("wrong-secret"), QByteArray("secret")})
            QVERIFY2(!written.contains(secret), secret.constData());
    }

    // Hosts as the device list reads them: octets with leading zeros are decimal, and a
    // name goes to its IPv4 address (the devices speak nothing else), whatever order the
    // resolver gives its answers in.
    void hostsReadAsTheListReadsThem()
    {
        const QStringList octets = address(OldTexts).split('.');
        const QString padded = QStringLiteral("%1.%2.%3.%4")
                                   .arg(octets[0])
                                   .arg(octets[1], 3, QLatin1Char('0'))
                                   .arg(octets[2])
                                   .arg(octets[3], 3, QLatin1Char('0'));
        KVNRequest dotted;
        QVERIFY(dotted.doRequest(padded, "/binary/info"));
        QVERIFY(!finish(dotted));
        QCOMPARE(dotted.address().toString(), address(OldTexts));
        QCOMPARE(m_fleet.requests(address(OldTexts)).size(), 1);

        // A name goes to the address its look-up gives, with the name as the Host header.
        KVNRequest named;
        QVERIFY(named.doRequest(namedHost, "/binary/info"));
        QVERIFY(!finish(named));
        QCOMPARE(named.address().toString(), address(Plain));
        const QJsonArray received = m_fleet.requests(address(Plain));
        QCOMPARE(received.size(), 1);
        QVERIFY(received.first()["headers"].toArray().contains(QJsonArray{"Host", namedHost}));

        // Neither a name the table does not know nor one under "invalid" reaches anybody.
        for (const QString &host : {QStringLiteral("kvn-unknown.test"),
                                    QStringLiteral("no-such-host.invalid"),
                                    QStringLiteral("NO-SUCH-HOST.INVALID.")}) {
            KVNRequest unknown;
            QVERIFY(unknown.doRequest(host, "/binary/info"));
            QVERIFY(finish(unknown));
            QCOMPARE(unknown.errorCode(), int(KVNRequest::HostNotFound));
            QCOMPARE(unknown.errorText(), QStringLiteral("Host %1 not found").arg(host));
        }
    }

    // Aborted before anything went out (an address needs no look-up, and the reply starts
    // from the event loop): it ends once, as aborted, and sends nothing.
    void abortBeforeAnythingIsSent()
    {
        KVNRequest request;
        QVERIFY(request.doRequest(address(Plain), "/binary/info"));
        request.abort();
        QVERIFY(finish(request));
        QCOMPARE(request.errorCode(), int(KVNRequest::Aborted));
        QCOMPARE(receivedSoFar(Plain), QStringList());
    }

    void unresolvableHostForTheCache()
    {
        KVNRequest::setPasswordCache("no-such-host.invalid", "x");
        QVERIFY(!KVNRequest::hasCachedPassword("no-such-host.invalid"));
        QCOMPARE(g_log, QStringList{"0 Failed to resolve name no-such-host.invalid"});
        KVNRequest::setPasswordCache("300.1.1.1", "x");
        QVERIFY(!KVNRequest::hasCachedPassword("300.1.1.1"));
        KVNRequest::setPasswordCache(address(Plain), QString());
        QVERIFY(!KVNRequest::hasCachedPassword(address(Plain)));
        KVNRequest::setPasswordCache(address(Plain), "");
        QVERIFY(KVNRequest::hasCachedPassword(address(Plain)));
    }
};

QTEST_GUILESS_MAIN(TestRequest)
#include "tst_request.moc"
