// bench_queues duplicate DBDIR HOST QUEUES DRIVERS  - copies queues q0000.. and drivers
//                                                    d000.. (with all their files) from HOST
//                                                    into the database in DBDIR (QueueImport)
// bench_queues install DBDIR [--keep-body FILE] HOST...
//                                                  - builds the install image of everything
//                                                    stored once and posts it to each host
//                                                    in turn (QueueImageFile, QueueExport);
//                                                    FILE keeps the very body that was sent,
//                                                    for a peer to post the same bytes
// bench_queues idle                                  - set up without work: the memory base
// Each prints the seconds of its work.
#include "device/kvnrequest.h"
#include "queues/database.h"
#include "queues/queueexport.h"
#include "queues/queueimagefile.h"
#include "queues/queueimport.h"
#include "queues/selectionkey.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: bench_queues duplicate DBDIR HOST QUEUES DRIVERS | "
                         "install DBDIR [--keep-body FILE] HOST... | idle\n");
    return 2;
}

int duplicate(const QString &host, int queues, int drivers)
{
    QStringList keys;
    for (int i = 0; i < drivers; ++i)
        keys << QStringLiteral("/3/Windows NT x86/d%1").arg(i, 3, 10, QLatin1Char('0'));
    for (int i = 0; i < queues; ++i)
        keys << QStringLiteral(":q%1:").arg(i, 4, 10, QLatin1Char('0'));
    QueueImport import;
    import.setSource(host, keys);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&import, &QueueImport::finished, qApp, &QCoreApplication::quit);
    QTimer::singleShot(0, &import, &QueueImport::start);
    QCoreApplication::exec();
    std::printf("duplicate=%.3f queues=%d drivers=%d files=%d missing=%d\n",
                clock.elapsed() / 1000.0, import.storedPrinters(), import.storedDrivers(),
                import.storedFiles(), int(import.missingItems().size()));
    return import.failed() || !import.missingItems().isEmpty() ? 1 : 0;
}

// The body file outlives the image: a second name for its bytes (a copy across file systems).
bool keepBody(const QString &from, const QString &to)
{
    QFile::remove(to);
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ||
           QFile::copy(from, to);
}

int install(const QStringList &hosts, const QString &keptBody)
{
    const std::unique_ptr<KVN> content = loadDatabase();
    if (!content)
        return 1;
    QList<Printer> printers;
    QList<Driver> drivers;
    for (const Printer *printer : content->printers())
        printers << *printer;
    for (const Driver *driver : content->drivers())
        drivers << *driver;
    QElapsedTimer clock;
    clock.start();
    QueueImageFile image;
    if (!image.build(printers, drivers))
        return 1;
    const double built = clock.elapsed() / 1000.0;
    QueueExport action;
    action.setDevices(hosts);
    action.setImagePath(image.path());
    QObject::connect(&action, &DeviceAction::finished, qApp, &QCoreApplication::quit);
    QTimer::singleShot(0, &action, &DeviceAction::start);
    QCoreApplication::exec();
    std::printf("install=%.3f build=%.3f image=%lld errors=%d\n", clock.elapsed() / 1000.0, built,
                static_cast<long long>(image.size()), action.errors());
    if (!keptBody.isEmpty() && !keepBody(image.path(), keptBody))
        return 1;
    return action.errors() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == QLatin1String("idle")) {
        QueueImport import;
        QueueExport action;
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (args.size() < 3 || !openDatabase(args.at(1)))
        return usage();
    if (mode == QLatin1String("duplicate") && args.size() == 5)
        return duplicate(args.at(2), args.at(3).toInt(), args.at(4).toInt());
    if (mode == QLatin1String("install")) {
        const bool keep = args.at(2) == QLatin1String("--keep-body");
        if (keep && args.size() < 5)
            return usage();
        return install(args.mid(keep ? 4 : 2), keep ? args.at(3) : QString());
    }
    return usage();
}
