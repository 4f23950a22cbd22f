// bench_xmlreply generate FILE  - writes a settings reply of about 20 MB
// bench_xmlreply parse FILE     - feeds FILE to the reply reader in 4 KiB chunks and
//                                 prints the time taken and what was read
#include "device/kvn.h"
#include "device/kvnxmlhandler.h"
#include "device/kvnxmlreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

namespace {

// The bulk is filler: 5000 printers with 1500 + 700 bytes make 11 MB and 2000 drivers with 3000 +
// 1500 bytes make 9 MB, so the loop counts and the block length together set the size of the
// reply.
int generate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    const QByteArray data(1500, 'A');
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvnxml version=\"1.0\">\n"
               "<kvninfo name=\"bench\" type=\"153\">\n");
    for (int i = 0; i < 60; ++i)
        file.write("<param name=\"key" + QByteArray::number(i) + "\">value & more " +
                   QByteArray::number(i) + "</param>\n");
    for (int i = 0; i < 5000; ++i) {
        const QByteArray n = QByteArray::number(i);
        file.write("<printer><param name=\"name\">Queue " + n +
                   "</param><param name=\"printer-location\">Floor " + n +
                   "</param><param name=\"printer-info\">Comment for queue " + n +
                   "</param><param name=\"device-uri\">lpd://10.1.2.3/q" + n +
                   "</param><param name=\"driver\">Driver " + n +
                   "</param><param name=\"raw-port\">9100</param>"
                   "<param name=\"thinprint-id\">" + n + "</param>\n<smb><data>" + data +
                   "</data><secdesc>" + data.left(700) + "</secdesc></smb>\n</printer>\n");
    }
    // Queue n above names "Driver n", but drivers exist only for 0 to 1999, so queues 2000 to 4999
    // refer to a driver that the reply does not hold.
    for (int i = 0; i < 2000; ++i) {
        const QByteArray n = QByteArray::number(i);
        file.write("<driver><param name=\"name\">Driver " + n +
                   "</param>\n<param name=\"version\">3</param>\n"
                   "<param name=\"environment\">Windows NT x86</param>\n<files>\n");
        for (int f = 0; f < 8; ++f)
            file.write("<file>drv" + n + "_" + QByteArray::number(f) + ".dll</file>\n");
        file.write("</files>\n<smb>\n<data>" + data + data + "</data>\n<init>" + data +
                   "</init>\n</smb>\n</driver>\n");
    }
    file.write("</kvninfo>\n</kvnxml>\n");
    std::printf("%lld bytes\n", static_cast<long long>(file.size()));
    return 0;
}

// Returns 1 when the file cannot be opened and 2 when the reader refuses the content; the result
// line is printed in the second case too, with ok=0.
int parse(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // Declared before the reader, which is given its address, so that it is destroyed after it.
    KVNXmlHandler handler;
    KVNXmlReader reader(&handler);
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    // Chunks end wherever 4096 bytes end, in the middle of a tag or a value too, so the reader has
    // to carry its state from call to call. The first refused chunk ends the loop, and finish() is
    // then skipped. Reading the file counts in the measured time.
    while (ok && !file.atEnd())
        ok = reader.addChunk(file.read(4096));
    ok = ok && reader.finish();
    // Taken before the handler is asked for its results, so that counting and printing stay out of
    // the figure.
    const qint64 elapsed = timer.nsecsElapsed();
    const KVN *kvn = handler.record();
    std::printf("ok=%d printers=%d drivers=%d params=%lld seconds=%.3f\n", int(ok),
                kvn ? kvn->printerCount() : 0, kvn ? kvn->driverCount() : 0,
                static_cast<long long>(handler.parameters().size()), double(elapsed) / 1e9);
    return ok ? 0 : 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "generate") == 0)
        return generate(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "parse") == 0)
        return parse(QString::fromLocal8Bit(argv[2]));
    std::fprintf(stderr, "usage: bench_xmlreply generate|parse FILE\n");
    return 1;
}
