// bench_database sql COUNT [ids]       - prints the SQL that inserts the COUNT drivers of
//                                        the store run in one transaction (with "ids":
//                                        replacing the rows a first run made)
// bench_database store DIR COUNT       - storeDrivers() of COUNT drivers into the database
//                                        in DIR; prints the seconds it took
// bench_database files DIR COUNT SIZE  - fills DIR's database with drivers that need COUNT
//                                        driver files of SIZE bytes, taken in by storeFile()
// bench_database image DIR OUTPUT      - makeImage() of every driver into OUTPUT; prints
//                                        the seconds it took and the image size
#include "device/driver.h"
#include "device/kvn.h"
#include "queues/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstdio>
#include <memory>

namespace {

// Builds synthetic drivers and runs one database operation on them per process, chosen by the
// first argument in main(). The SQL, store and files modes take their drivers from benchDrivers(),
// whose content depends on the index alone, so runs with the same count work on equal data. The
// modes that touch the database call open() before any other database function. The timed modes
// prepare their input before the timer starts, which keeps that work out of the seconds printed. A
// non-zero exit code tells which step failed.
QList<Driver> benchDrivers(int count)
{
    QList<Driver> drivers;
    drivers.reserve(count);
    for (int i = 0; i < count; ++i) {
        Driver driver;
        const QString n = QString::number(i);
        driver.name = QStringLiteral("Korvath Laser ") + n + QStringLiteral(" PCL6");
        driver.version = QStringLiteral("3");
        // Indexes 0, 3, 6 and so on get the first environment: of 10 drivers, 4 are x64 and 6 are
        // x86.
        driver.environment =
            i % 3 == 0 ? QStringLiteral("Windows x64") : QStringLiteral("Windows NT x86");
        // The index is filled in before the text is repeated, so every copy carries it: for index
        // 7, 12 copies of 14 characters make 168.
        driver.data = QStringLiteral("driver-data;%1;").arg(i).repeated(12);
        driver.init = QStringLiteral("init;%1;").arg(i).repeated(10);
        for (int f = 0; f < 6; ++f)
            driver.files << QStringLiteral("kl%1_%2.dll").arg(i).arg(f);
        drivers << driver;
    }
    return drivers;
}

QByteArray quoted(const QString &text)
{
    // Doubling each single quote keeps it inside the SQL literal: it's becomes 'it''s'.
    return "'" + text.toUtf8().replace("'", "''") + "'";
}

int printSql(int count, bool withIds)
{
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write("BEGIN;\n");
    int id = 0;
    for (const Driver &driver : benchDrivers(count)) {
        ++id;
        // Version and environment go in unquoted, as numbers; the file names share one column,
        // separated by newlines.
        out.write("INSERT OR REPLACE INTO drivers (id, name, version, environment, data, init, "
                  "files) VALUES (" +
                  (withIds ? QByteArray::number(id) : QByteArray("NULL")) + ", " +
                  quoted(driver.name) + ", " + driver.version.toUtf8() + ", " +
                  QByteArray::number(Driver::environmentNumber(driver.environment)) + ", " +
                  quoted(driver.data) + ", " + quoted(driver.init) + ", " +
                  quoted(driver.files.join(QLatin1Char('\n'))) + ");\n");
    }
    out.write("COMMIT;\n");
    return 0;
}

bool open(const QString &dir)
{
    if (openDatabase(dir))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(lastDatabaseError()));
    return false;
}

int store(const QString &dir, int count)
{
    if (!open(dir))
        return 1;
    const QList<Driver> drivers = benchDrivers(count);
    QElapsedTimer timer;
    timer.start();
    const bool ok = storeDrivers(drivers);
    const qint64 elapsed = timer.nsecsElapsed();
    std::printf("ok=%d drivers=%d seconds=%.4f\n", int(ok), count, double(elapsed) / 1e9);
    return ok ? 0 : 2;
}

// Ten files per driver, each a valid driver file of `size` bytes.
int fillFiles(const QString &dir, int count, int size)
{
    if (!open(dir))
        return 1;
    constexpr int filesPerDriver = 10;
    // Rounds up so that a remainder gets a driver of its own: 25 files need (25 + 9) / 10 = 3
    // drivers.
    QList<Driver> drivers = benchDrivers((count + filesPerDriver - 1) / filesPerDriver);
    QByteArray bytes(size, '\0');
    // The shifted term moves the pattern on by one every 512 bytes, so blocks don't simply repeat:
    // byte 0 is 0, byte 512 is 1.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + (i >> 9));
    int made = 0;
    for (Driver &driver : drivers) {
        driver.files.clear();
        // The running total ends the last driver early: with 25 files, the third driver gets only
        // file20.dll to file24.dll.
        for (int f = 0; f < filesPerDriver && made < count; ++f, ++made) {
            const QString name = QStringLiteral("file%1.dll").arg(made);
            driver.files << name;
            qToLittleEndian<quint32>(0xDEAD0010, bytes.data());
            // This number is the only content that differs between the files, so no two of them
            // are identical.
            qToLittleEndian<quint32>(quint32(made + 1), bytes.data() + 36);
            QFile file(QStringLiteral("__DRIV%1").arg(made));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
                return 2;
            // Closing writes out what QFile still buffers, before storeFile() is given the file by
            // name.
            file.close();
            if (!storeFile(file.fileName(), name))
                return 3;
        }
    }
    return storeDrivers(drivers) ? 0 : 4;
}

int image(const QString &dir, const QString &output)
{
    // Resolved before the database is opened, so a relative OUTPUT refers to the directory the
    // program was started in, whatever happens to the working directory later.
    const QString outputPath = QFileInfo(output).absoluteFilePath();
    if (!open(dir))
        return 1;
    const std::unique_ptr<KVN> kvn = loadDatabase();
    if (!kvn)
        return 2;
    QList<Driver> picks;
    for (const Driver *driver : kvn->drivers())
        picks << *driver;
    QFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 3;
    QElapsedTimer timer;
    timer.start();
    const bool ok = makeImage(&file, {}, picks);
    file.close();
    // Read after close(), so the time includes writing out the file's last buffered bytes.
    const qint64 elapsed = timer.nsecsElapsed();
    std::printf("ok=%d drivers=%d bytes=%lld seconds=%.4f\n", int(ok), int(picks.size()),
                static_cast<long long>(file.size()), double(elapsed) / 1e9);
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(lastDatabaseError()));
    return ok ? 0 : 4;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    // A COUNT that is no number reads as 0 and gives a transaction without inserts.
    if (args.size() >= 3 && args.at(1) == QLatin1String("sql"))
        return printSql(args.at(2).toInt(), args.size() > 3 && args.at(3) == "ids");
    if (args.size() == 4 && args.at(1) == QLatin1String("store"))
        return store(args.at(2), args.at(3).toInt());
    if (args.size() == 5 && args.at(1) == QLatin1String("files"))
        return fillFiles(args.at(2), args.at(3).toInt(), args.at(4).toInt());
    if (args.size() == 4 && args.at(1) == QLatin1String("image"))
        return image(args.at(2), args.at(3));
    std::fprintf(stderr, "usage: see the head of bench_database.cpp\n");
    return 1;
}
