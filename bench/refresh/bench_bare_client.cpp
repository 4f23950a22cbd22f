// bench_bare_client BASE COUNT CYCLES MODE
//
// The least a Qt client can do for the refresh's request: "/binary/info" fetched from COUNT
// devices from the address BASE on, five at a time, each over a QTcpSocket of its own on the
// same event loop, the reply's body read as XML, CYCLES times. No request engine (no
// time-outs, credentials, cookies, proxy or error texts), no device record beyond the
// reader's, no tree. It sets the refresh's CPU time per device against what its parts cost
// at the least: MODE "libxml2" hands the body to libxml2's SAX parser with empty callbacks;
// MODE "reader" to the program's own reply reader (KVNXmlReader with KVNXmlHandler), which
// builds the device's parameters as the refresh does.
//
// Prints "cycle=N ok=M of=COUNT cpu_ms_per_device=X" a cycle (CPU time from getrusage()).
#include "device/kvnxmlhandler.h"
#include "device/kvnxmlreader.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <libxml/parser.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// libxml2 alone: the document is parsed, nothing is kept.
bool parseWithLibxml2(const char *body, int size)
{
    static const xmlSAXHandler sax = [] {
        xmlSAXHandler handler;
        std::memset(&handler, 0, sizeof handler);
        handler.initialized = XML_SAX2_MAGIC;
        handler.startElementNs = [](void *, const xmlChar *, const xmlChar *, const xmlChar *, int,
                                    const xmlChar **, int, int, const xmlChar **) {};
        handler.endElementNs = [](void *, const xmlChar *, const xmlChar *, const xmlChar *) {};
        handler.characters = [](void *, const xmlChar *, int) {};
#if LIBXML_VERSION >= 21200
        handler.serror = [](void *, const xmlError *) {};
#else
        handler.serror = [](void *, xmlErrorPtr) {};
#endif
        return handler;
    }();
    if (size < 4)
        return false;
    xmlParserCtxtPtr context =
        xmlCreatePushParserCtxt(const_cast<xmlSAXHandler *>(&sax), nullptr, body, 4, nullptr);
    const bool ok = context != nullptr && xmlParseChunk(context, body + 4, size - 4, 1) == 0 &&
                    context->wellFormed;
    xmlFreeParserCtxt(context);
    return ok;
}

// One GET at a time on a connection of its own, the whole reply gathered, then its body read.
class Fetch : public QObject
{
public:
    Fetch(bool programReader, std::function<void(Fetch *self, bool ok)> done)
        : m_programReader(programReader), m_done(std::move(done))
    {
    }

    void start(const QHostAddress &address)
    {
        m_input.clear();
        m_socket = new QTcpSocket(this);
        m_socket->setProxy(QNetworkProxy::NoProxy);
        const QByteArray host = address.toString().toLatin1();
        connect(m_socket, &QTcpSocket::connected, this, [this, host] {
            m_socket->write("GET /binary/info HTTP/1.1\r\nHost: " + host +
                            "\r\nUser-Agent: bench_bare_client\r\nAccept: */*\r\n\r\n");
        });
        connect(m_socket, &QTcpSocket::readyRead, this, &Fetch::readable);
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { end(false); });
        m_socket->connectToHost(address, 80);
    }

private:
    void readable()
    {
        m_input += m_socket->read(m_socket->bytesAvailable());
        const qsizetype headEnd = m_input.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const qsizetype field = m_input.indexOf("\r\nContent-Length: ");
        if (field < 0 || field > headEnd)
            return end(false);
        const qsizetype length = std::atol(m_input.constData() + field + 18);
        const qsizetype bodyStart = headEnd + 4;
        if (m_input.size() < bodyStart + length)
            return;
        const bool ok =
            m_input.startsWith("HTTP/1.1 200 ") &&
            (m_programReader ? readWithProgramReader(m_input.mid(bodyStart, length))
                             : parseWithLibxml2(m_input.constData() + bodyStart, int(length)));
        end(ok);
    }

    bool readWithProgramReader(const QByteArray &body)
    {
        KVNXmlHandler handler;
        KVNXmlReader reader(&handler);
        return reader.addChunk(body) && reader.finish() && handler.record() != nullptr &&
               !handler.parameters().isEmpty();
    }

    void end(bool ok)
    {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
        m_done(this, ok);
    }

    const bool m_programReader;
    std::function<void(Fetch *, bool)> m_done;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_input;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 4 ||
        (args.at(3) != QLatin1String("libxml2") && args.at(3) != QLatin1String("reader"))) {
        std::fprintf(stderr, "usage: bench_bare_client BASE COUNT CYCLES libxml2|reader\n");
        return 2;
    }
    xmlInitParser();
    const quint32 base = QHostAddress(args.at(0)).toIPv4Address();
    const int count = args.at(1).toInt();
    const int cycles = args.at(2).toInt();
    const bool programReader = args.at(3) == QLatin1String("reader");
    constexpr int atOnce = 5;

    int cycle = 0;
    int started = 0;
    int ended = 0;
    int ok = 0;
    int result = 0;
    double cpuAtStart = cpuSeconds();
    std::vector<std::unique_ptr<Fetch>> fetches;
    std::function<void(Fetch *)> startNext = [&](Fetch *fetch) {
        if (started < count)
            fetch->start(QHostAddress(base + quint32(started++)));
    };
    const auto fetchEnded = [&](Fetch *self, bool answered) {
        ok += answered ? 1 : 0;
        if (++ended < count) {
            startNext(self);
            return;
        }
        const double cpu = cpuSeconds() - cpuAtStart;
        std::printf("cycle=%d ok=%d of=%d cpu_ms_per_device=%.3f\n", cycle + 1, ok, count,
                    cpu * 1000 / count);
        std::fflush(stdout);
        if (ok != count)
            result = 1;
        if (++cycle == cycles) {
            app.quit();
            return;
        }
        started = ended = ok = 0;
        cpuAtStart = cpuSeconds();
        for (const auto &each : fetches)
            startNext(each.get());
    };
    for (int i = 0; i < atOnce; ++i)
        fetches.push_back(std::make_unique<Fetch>(programReader, fetchEnded));
    for (const auto &fetch : fetches)
        startNext(fetch.get());
    const int exitCode = app.exec();
    return exitCode != 0 ? exitCode : result;
}
