// bench_install make FILE PAYLOAD       - writes a software image 16.1.9 with PAYLOAD bytes
// bench_install body IMAGE OUT          - writes the upload body the installation streams from
//                                         IMAGE to OUT, byte for byte (for curl)
// bench_install install IMAGE HOST...   - installs IMAGE on each host in turn, streamed from
//                                         the image file (InstallAction); prints the seconds
// bench_install upload FILE HOST URI    - posts FILE as it is to URI, wrapped in a multipart
//                                         part on the way (KVNRequest), as the old protocol's
//                                         installation sends an image; prints the seconds
// bench_install idle                    - the program set up without work: its peak memory is
//                                         the base the others are read against
#include "actions/installaction.h"
#include "actions/softwareimage.h"
#include "device/kvnrequest.h"
#include "device/multipartfilebody.h"
#include "device/multipartframing.h"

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
    std::fprintf(stderr, "usage: bench_install make FILE PAYLOAD | body IMAGE OUT | "
                         "install IMAGE HOST... | upload FILE HOST URI | idle\n");
    return 2;
}

bool makeImage(const QString &path, qint64 payload)
{
    if (payload < 0 || payload > 0xFFFFFFFFLL)
        return false;
    QByteArray header(128, '\0');
    std::memcpy(header.data(), "KVNIsw", 6);
    qToBigEndian<quint32>(quint32(payload), header.data() + 12);
    qToBigEndian<quint32>(16, header.data() + 32);
    qToBigEndian<quint32>(1, header.data() + 36);
    qToBigEndian<quint32>(9, header.data() + 40);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(header) != 128)
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    quint32 x = 0x2545F491u;
    for (char &c : block) {
        x = x * 1664525u + 1013904223u; // not all zeros, so nothing on the way can cheat
        c = char(x >> 24);
    }
    for (qint64 left = payload; left > 0; left -= block.size()) {
        const qint64 n = qMin<qint64>(left, block.size());
        if (file.write(block.constData(), n) != n)
            return false;
    }
    return file.flush();
}

int upload(const QString &file, const QString &host, const QString &uri)
{
    KVNRequest request;
    request.setOldHtmlMode(true); // the old protocol answers pages
    request.setAwaitsWork(true);
    QElapsedTimer clock;
    int result = 1;
    QObject::connect(&request, &KVNRequest::done, [&](int, bool error) {
        if (error)
            std::fprintf(stderr, "bench_install: %s\n", qPrintable(request.errorText()));
        else
            std::printf("upload=%.3f\n", clock.nsecsElapsed() / 1e9);
        result = error ? 1 : 0;
        QCoreApplication::quit();
    });
    clock.start();
    if (!request.doFileRequest(host, uri, file, QStringLiteral("binfile")))
        return 1;
    QCoreApplication::exec();
    return result;
}

// The body as the installation's request reads it: the same framing, the same file bytes.
bool writeBody(const QString &image, const QString &out)
{
    MultipartFileBody body(image, MultipartFraming::partHead("binfile", image.toUtf8()),
                           MultipartFraming::closing());
    QFile file(out);
    if (!body.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    while (!body.atEnd()) {
        const QByteArray block = body.read(1024 * 1024);
        if (block.isEmpty() || file.write(block) != block.size())
            return false;
    }
    return !body.fileCutShort() && file.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString mode = args.at(0);
    if (mode == QLatin1String("make"))
        return args.size() == 3 && makeImage(args.at(1), args.at(2).toLongLong()) ? 0 : 1;
    if (mode == QLatin1String("idle")) {
        InstallAction action;
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (mode == QLatin1String("upload"))
        return args.size() == 4 ? upload(args.at(1), args.at(2), args.at(3)) : usage();
    if (mode == QLatin1String("body"))
        return args.size() == 3 && writeBody(args.at(1), args.at(2)) ? 0 : 1;
    if (mode != QLatin1String("install") || args.size() < 3)
        return usage();

    SoftwareImage image;
    if (!image.load(args.at(1))) {
        std::fprintf(stderr, "bench_install: %s is not a valid image\n", qPrintable(args.at(1)));
        return 1;
    }
    InstallAction action;
    QElapsedTimer clock;
    int result = 1;
    QObject::connect(&action, &DeviceAction::deviceDone, &app,
                     [&](const QString &device, DeviceAction::Outcome outcome) {
                         if (outcome != DeviceAction::Succeeded)
                             std::fprintf(stderr, "bench_install: %s: %s\n", qPrintable(device),
                                          qPrintable(action.request()->errorText()));
                     });
    QObject::connect(&action, &DeviceAction::finished, &app, [&] {
        std::printf("uploads=%.3f errors=%d\n", clock.nsecsElapsed() / 1e9, action.errors());
        result = action.errors() == 0 ? 0 : 1;
        app.quit();
    });
    clock.start();
    action.setImage(image);
    action.setDevices(args.mid(2));
    action.start();
    app.exec();
    return result;
}
