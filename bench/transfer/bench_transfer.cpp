// bench_transfer make FILE SIZE           - writes a prebuilt multipart upload body of about
//                                           SIZE bytes (a third-party image of valid
//                                           header)
// bench_transfer upload HOST URI FILE     - one doUploadRequest() of FILE as a prepared body,
//                                           streamed from disk; prints the seconds
// bench_transfer download HOST URI FILE   - one doDownloadRequest() into FILE; prints the
//                                           seconds and the bytes received
// bench_transfer idle                     - the same program set up, without a request: its
//                                           peak memory is the base the others are read
//                                           against
#include "device/kvnrequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QtEndian>
#include <cstdio>
#include <cstring>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: bench_transfer make FILE SIZE | upload HOST URI FILE | "
                         "download HOST URI FILE | idle\n");
    return 2;
}

bool makeBody(const QString &path, qint64 size)
{
    const QByteArray head = "--8fzn2L\r\ncontent-disposition: form-data; name=\"binfile\"; "
                            "filename=\"big.bin\"\r\nContent-Transfer-Encoding: binary\r\n\r\n";
    const QByteArray tail = "\r\n--8fzn2L--\r\n";
    const qint64 image = size - head.size() - tail.size();
    const qint64 payload = image - 128;
    if (payload <= 0 || payload > 0xFFFFFFFFLL)
        return false;
    // The device's 128-byte image header: magic "KVNI", kind, payload size, version.
    QByteArray header(128, '\0');
    std::memcpy(header.data(), "KVNI3rd", 7);
    qToBigEndian<quint32>(quint32(payload), header.data() + 12);
    qToBigEndian<quint32>(1, header.data() + 32);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool ok = file.write(head) == head.size() && file.write(header) == header.size();
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    quint32 x = 0x2545F491u;
    for (char &c : block) {
        x = x * 1664525u + 1013904223u; // not all zeros, so nothing on the way can cheat
        c = char(x >> 24);
    }
    for (qint64 left = payload; ok && left > 0; left -= block.size())
        ok = file.write(block.constData(), qMin<qint64>(left, block.size())) ==
             qMin<qint64>(left, block.size());
    return ok && file.write(tail) == tail.size() && file.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString mode = args.at(0);

    if (mode == QLatin1String("make")) {
        if (args.size() != 3)
            return usage();
        return makeBody(args.at(1), args.at(2).toLongLong()) ? 0 : 1;
    }

    KVNRequest request;
    if (mode == QLatin1String("idle")) {
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (args.size() != 4 || (mode != QLatin1String("upload") && mode != QLatin1String("download")))
        return usage();

    QFile output(args.at(3));
    QElapsedTimer clock;
    int result = 1;
    QObject::connect(&request, &KVNRequest::done, &app, [&](int, bool error) {
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (error)
            std::fprintf(stderr, "bench_transfer: %s\n", qPrintable(request.errorText()));
        else
            std::printf("seconds=%.3f bytes=%lld answer=%s\n", seconds,
                        static_cast<long long>(request.bytesReceived()),
                        qPrintable(request.response()));
        result = error ? 1 : 0;
        app.quit();
    });
    clock.start();
    if (mode == QLatin1String("upload"))
        request.doUploadRequest(args.at(1), args.at(2), args.at(3), MultipartFraming::PreparedBody);
    else
        request.doDownloadRequest(args.at(1), args.at(2), &output);
    app.exec();
    return result;
}
