// bench_install make FILE PAYLOAD       - writes a software image 16.1.9 with PAYLOAD bytes
// bench_install build IMAGE             - builds the upload body of IMAGE (UploadBody) and
//                                         prints the seconds; the body is removed
// bench_install body IMAGE OUT          - builds the body and keeps a copy as OUT (for curl)
// bench_install install IMAGE HOST...   - builds the body once and installs it on each host
//                                         in turn (InstallAction); prints the seconds of
//                                         the build, of the uploads and of the whole
// bench_install upload FILE HOST URI    - posts FILE as it is to URI, wrapped in a multipart
//                                         part on the way (KVNRequest), as the old protocol's
//                                         installation sends an image; prints the seconds
// bench_install idle                    - the program set up without work: its peak memory is
//                                         the base the others are read against
#include "actions/installaction.h"
#include "actions/softwareimage.h"
#include "actions/uploadbody.h"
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
    std::fprintf(stderr, "usage: bench_install make FILE PAYLOAD | build IMAGE | body IMAGE OUT | "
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
        UploadBody body;
        InstallAction action;
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (mode == QLatin1String("upload"))
        return args.size() == 4 ? upload(args.at(1), args.at(2), args.at(3)) : usage();
    if (args.size() < 2 || (mode == QLatin1String("body") && args.size() != 3) ||
        (mode == QLatin1String("install") && args.size() < 3))
        return usage();

    SoftwareImage image;
    if (!image.load(args.at(1))) {
        std::fprintf(stderr, "bench_install: %s is not a valid image\n", qPrintable(args.at(1)));
        return 1;
    }
    UploadBody body;
    InstallAction action;
    QElapsedTimer clock;
    double built = 0;
    int result = 1;
    QObject::connect(&body, &UploadBody::finished, &app, [&](bool ok) {
        built = clock.nsecsElapsed() / 1e9;
        if (!ok) {
            std::fprintf(stderr, "bench_install: %s\n", qPrintable(body.errorString()));
            app.quit();
            return;
        }
        if (mode == QLatin1String("build")) {
            std::printf("build=%.3f bytes=%lld\n", built, static_cast<long long>(body.size()));
            result = 0;
            app.quit();
        } else if (mode == QLatin1String("body")) {
            QFile::remove(args.at(2));
            result = QFile::copy(body.path(), args.at(2)) ? 0 : 1;
            app.quit();
        } else {
            action.setBodyPath(body.path());
            action.setDevices(args.mid(2));
            action.start();
        }
    });
    QObject::connect(&action, &DeviceAction::deviceDone, &app,
                     [&](const QString &device, DeviceAction::Outcome outcome) {
                         if (outcome != DeviceAction::Succeeded)
                             std::fprintf(stderr, "bench_install: %s: %s\n", qPrintable(device),
                                          qPrintable(action.request()->errorText()));
                     });
    QObject::connect(&action, &DeviceAction::finished, &app, [&] {
        const double total = clock.nsecsElapsed() / 1e9;
        std::printf("build=%.3f uploads=%.3f total=%.3f errors=%d\n", built, total - built, total,
                    action.errors());
        result = action.errors() == 0 ? 0 : 1;
        app.quit();
    });
    clock.start();
    body.start(image);
    app.exec();
    return result;
}
