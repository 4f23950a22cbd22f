// kvnprobe HOST URI [--post DATA] [--upload FILE] [--download FILE] [--password P|-]
//
// Sends one request to a device with the manager's own request engine and prints what
// came back: parameters, queues, drivers, strings, and the error code and text.
#include "base/debuglog.h"
#include "base/eventlog.h"
#include "device/driver.h"
#include "device/kvn.h"
#include "device/kvnrequest.h"
#include "device/printer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace {

// printReply and the done handler both write here. The stream buffers, so lines appear at a flush
// or when it is destroyed.
QTextStream out(stdout);

void printEventLog(int kind, const QString &text)
{
    // The kind is the index: 0 prints [error], 3 and 4 both print [debug]. The range test below
    // keeps numbers such as 5 or -1 off the table; they print [log].
    static const char *const kinds[] = {"error", "warning", "info", "debug", "debug"};
    std::fprintf(stderr, "[%s] %s\n", kind >= 0 && kind <= 4 ? kinds[kind] : "log",
                 qPrintable(text));
}

// Reports a finished request from its parsed results. Empty lists print nothing, so a reply shows
// just the sections it filled. Sorting the keys makes the order independent of the container.
void printReply(const KVNRequest &request)
{
    QStringList keys = request.parameters().keys();
    keys.sort();
    // A reply that produced a device record is listed from that record, and the parameter keys
    // gathered above are replaced by its own. Otherwise the bare parameters are printed.
    if (const KVN *kvn = request.record()) {
        out << "device: " << kvn->name() << "\n";
        keys = kvn->values().keys();
        keys.sort();
        for (const QString &key : keys)
            out << "  " << key << " = " << kvn->value(key) << "\n";
    } else {
        for (const QString &key : keys)
            out << "  " << key << " = " << request.parameters().value(key) << "\n";
    }
    for (const Printer *printer : request.printers()) {
        out << "queue: " << printer->name << "\n"
            << "  location = " << printer->location << "\n"
            << "  comment = " << printer->info << "\n"
            << "  uri = " << printer->uri << "\n"
            << "  driver = " << printer->driver << "\n"
            << "  raw-port = " << printer->rawPort << "\n"
            << "  thinprint = " << printer->thinprintId << " / " << printer->thinprintClass
            << " / " << printer->thinprintDriver << "\n";
    }
    for (const Driver *driver : request.drivers()) {
        out << "driver: " << driver->name << " (version " << driver->version << ", "
            << driver->environment << ")\n";
        for (const QString &file : driver->files)
            out << "  file = " << file << "\n";
    }
    for (const QString &string : request.strings())
        out << "string: " << string << "\n";
    if (!request.response().isEmpty())
        out << "response: " << request.response() << "\n";
}

} // namespace

// Exit status: 0 when the request succeeded, 1 when it failed or could not be started, 2 when the
// number of positional arguments is wrong. The request is asynchronous: it is started here, and
// the event loop then runs until done arrives.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvnprobe"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sends one request to a KVN device and prints the parsed reply."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("host"), QStringLiteral("device address or name"));
    parser.addPositionalArgument(QStringLiteral("uri"), QStringLiteral("for example /binary/details"));
    const QCommandLineOption post(QStringLiteral("post"), QStringLiteral("send DATA as a form POST"),
                                  QStringLiteral("data"));
    const QCommandLineOption upload(QStringLiteral("upload"),
                                    QStringLiteral("upload FILE as a multipart POST"),
                                    QStringLiteral("file"));
    const QCommandLineOption download(QStringLiteral("download"),
                                      QStringLiteral("write the reply body into FILE"),
                                      QStringLiteral("file"));
    const QCommandLineOption password(
        QStringLiteral("password"),
        QStringLiteral("the device's admin password; - reads it from standard input"),
        QStringLiteral("password"));
    const QCommandLineOption debug(QStringLiteral("debug"),
                                   QStringLiteral("print the engine's debug lines"));
    parser.addOptions({post, upload, download, password, debug});
    parser.process(application);

    const QStringList positional = parser.positionalArguments();
    // showHelp() ends the process, so both at() calls below find their argument.
    if (positional.size() != 2)
        parser.showHelp(2);
    const QString host = positional.at(0);
    const QString uri = positional.at(1);

    EventLog::setSink(&printEventLog);
    if (parser.isSet(debug))
        setDebugLevel(5);
    // With - one line is read from standard input, which keeps the password out of the process
    // list. It is cached under the same host string the request uses, and before the request
    // starts.
    if (parser.isSet(password)) {
        QString secret = parser.value(password);
        if (secret == QLatin1String("-"))
            secret = QTextStream(stdin).readLine();
        KVNRequest::setPasswordCache(host, secret);
    }

    KVNRequest request;
    // Declared at this level because the request writes to it while the event loop runs. Without
    // --download the name is empty and the file is not opened.
    QFile output(parser.value(download));
    QObject::connect(&request, &KVNRequest::done, &application, [&](int id, bool error) {
        out << "request " << id << ": " << (error ? "failed" : "ok") << "\n";
        if (parser.isSet(download)) {
            out << "bytes: " << request.bytesReceived() << "\n";
        } else {
            printReply(request);
        }
        out << "error code: " << request.errorCode() << "\n"
            << "error text: " << request.errorText() << "\n";
        out.flush();
        application.exit(error ? 1 : 0);
    });

    bool started;
    // When several options are given, --download wins over --upload, and --upload over --post.
    // With none of them the data passed on is an empty string.
    if (parser.isSet(download)) {
        output.open(QIODevice::WriteOnly | QIODevice::Truncate);
        started = request.doDownloadRequest(host, uri, &output);
    } else if (parser.isSet(upload)) {
        started = request.doFileRequest(host, uri, parser.value(upload));
    } else {
        started = request.doRequest(host, uri, parser.value(post));
    }
    // Without a started request the event loop is not entered, as no done signal would end it.
    if (!started) {
        out << "request not started\n";
        return 1;
    }
    return application.exec();
}
