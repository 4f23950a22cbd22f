// bench_startup HOSTS_FILE
//
// Writes the dotted-IPv4 devices of HOSTS_FILE (one per line) into the private settings
// of this run, then measures the start-up to a shown main window, and the
// longest stall of the event loop while the first refresh of all devices runs.
#include "app/guihooks.h"
#include "app/orragui.h"
#include "app/startup.h"
#include "base/appsettings.h"
#include "views/kvntree.h"
#include "views/kvntreeitem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

// Adds user and system time over all threads of the process, so threads besides the GUI thread
// count too. Callers use the difference of two calls.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread: within a stall, what the GUI thread itself did. The rest
// of a stall is time the scheduler gave to other threads and processes.
qint64 threadCpuMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Whole seconds become microseconds and the nanoseconds are cut down to them: 2 s and 345678
    // ns give 2000345.
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    // Started before QApplication exists, so that its construction counts in the figure from
    // process start; the second timer starts only after the settings are written.
    sinceStart.start();
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_startup HOSTS_FILE\n");
        return 2;
    }
    setApplicationNames();
    installGuiHooks();
    QFile hostsFile(QString::fromLocal8Bit(argv[1]));
    if (!hostsFile.open(QIODevice::ReadOnly))
        return 2;
    const QStringList hosts =
        QString::fromLatin1(hostsFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int count = int(hosts.size());
    {
        // The block destroys this object before the window is built further down, so the device
        // list is complete by then.
        ScopedSettings settings;
        settings.clear();
        settings.beginGroup(QStringLiteral("KVNTree"));
        settings.setValue(QStringLiteral("autorefresh"), false);
        settings.beginWriteArray(QStringLiteral("server"), count);
        for (int i = 0; i < count; ++i) {
            settings.setArrayIndex(i);
            settings.setValue(QStringLiteral("host"), hosts.at(i));
            settings.setValue(QStringLiteral("ssl"), false);
        }
        settings.endArray();
    }

    QElapsedTimer timer;
    timer.start();
    auto *window = new OrraGui;
    window->show();
    const qint64 constructed = timer.elapsed();
    // Stays -1 until the event loop makes its first pass, because the zero timer fires only there;
    // a returned show() does not yet mean that the loop runs.
    qint64 shown = -1;
    QTimer::singleShot(0, [&] { shown = timer.elapsed(); });

    // The event loop's longest gap while the first refresh runs.
    qint64 longestStall = 0;
    qint64 longestStallBusy = 0; // the GUI thread's CPU time within it, in microseconds
    qint64 lastTick = -1;
    qint64 lastTickCpu = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = timer.elapsed();
        const qint64 cpu = threadCpuMicroseconds();
        // The first tick has no predecessor and only sets the baseline. Ticks at 10 ms and 45 ms
        // make a gap of 35 ms; if the thread's CPU clock went from 5000 to 25000 in between, 20.0
        // ms of it were busy.
        if (lastTick >= 0 && now - lastTick > longestStall) {
            longestStall = now - lastTick;
            longestStallBusy = cpu - lastTickCpu;
            if (qEnvironmentVariableIsSet("BENCH_TRACE"))
                std::fprintf(stderr, "stall %lld ms (GUI thread busy %.1f ms) ending at %lld ms\n",
                             static_cast<long long>(longestStall), longestStallBusy / 1000.0,
                             static_cast<long long>(now));
        }
        lastTick = now;
        lastTickCpu = cpu;
    });
    ticker.start(1);

    // Found by type and object name, so renaming the tree in the window breaks the two connections
    // below.
    KVNTree *tree = window->findChild<KVNTree *>(QStringLiteral("kvnTree"));
    qint64 refreshStarted = -1;
    double cpuAtRefresh = 0;
    QObject::connect(tree, &KVNTree::setStatus, [&](const QString &, int done, int) {
        // Only the first report with nothing done opens the measurement; a later zero leaves the
        // start where it is. Stalls recorded before this moment belong to the start-up and are
        // dropped.
        if (done == 0 && refreshStarted < 0) {
            refreshStarted = timer.elapsed();
            cpuAtRefresh = cpuSeconds();
            longestStall = 0;
            longestStallBusy = 0;
        }
    });
    QObject::connect(tree, &KVNTree::requestsCompleted, [&] {
        const qint64 cycle = timer.elapsed() - refreshStarted;
        int ok = 0;
        QMap<QString, int> failures;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            // Failures are grouped by the row's text in column 2: forty devices with the same text
            // print as one line with the count 40.
            ok += tree->row(i)->ok ? 1 : 0;
            if (!tree->row(i)->ok)
                ++failures[tree->row(i)->text(2)];
        }
        for (auto it = failures.cbegin(); it != failures.cend(); ++it)
            std::printf("  %d failed: %s\n", it.value(), qPrintable(it.key()));
        std::printf("devices in the settings: %d (%d answered)\n", count, ok);
        std::printf("window constructed: %lld ms, shown (event loop running): %lld ms\n",
                    static_cast<long long>(constructed), static_cast<long long>(shown));
        // The two clocks differ by a constant, and adding it moves shown onto the earlier clock:
        // readings of 5200 and 5000 with shown at 300 give 500 ms.
        std::printf("process start to shown window: %lld ms\n",
                    static_cast<long long>(sinceStart.elapsed() - timer.elapsed() + shown));
        // The CPU time is that of the whole process: 3.0 s over 200 devices print as 15.00 ms.
        // qMax keeps an empty list from dividing by zero.
        std::printf("first refresh: %lld ms, CPU %.2f ms per device\n",
                    static_cast<long long>(cycle),
                    1000.0 * (cpuSeconds() - cpuAtRefresh) / qMax(1, count));
        std::printf("longest event-loop stall during the refresh: %lld ms (GUI thread busy "
                    "%.1f ms of it)\n",
                    static_cast<long long>(longestStall), longestStallBusy / 1000.0);
        window->quit();
        application.exit(0);
    });
    if (count == 0) {
        // Nothing to refresh: only the start-up counts.
        QTimer::singleShot(1000, [&] {
            std::printf("window constructed: %lld ms, shown (event loop running): %lld ms\n",
                        static_cast<long long>(constructed), static_cast<long long>(shown));
            window->quit();
            application.exit(0);
        });
    }
    const int code = application.exec();
    // Deleted while the application still exists, and while the locals that the tree's handlers
    // capture by reference are still alive.
    delete window;
    return code;
}
