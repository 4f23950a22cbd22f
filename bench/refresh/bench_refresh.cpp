// bench_refresh BASE COUNT [CYCLES]
//
// The device tree's refresh as the program runs it: a shown tree (offscreen) with COUNT
// devices from the address BASE on (added in one go, timed), reload() CYCLES times (default
// 2), each cycle timed until requestsCompleted(). A 1 ms timer on the same event loop
// measures the longest gap between its ticks, i.e. the longest time the user interface
// could not react. CPU time (user + system, every thread) comes from getrusage().
//
// The 1 ms timer wakes the program a thousand times a second, which costs CPU time of its
// own (about as much as curl takes for a device, at 500 devices on a shared virtual machine):
// with BENCH_NO_STALL_METER set it stays off, and the CPU time is the refresh's alone.
//
// Settings and data go to a temporary home, never the user's own.
#include "device/kvnrequest.h"
#include "views/kvntree.h"
#include "views/kvntreeitem.h"
#include "views/treefilter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

qint64 threadCpuNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Longest gap between the ticks of a 1 ms timer while it is armed, and the CPU time the
// GUI thread itself spent within it and within any one gap: on a busy machine a gap can
// also be time in which the scheduler ran other processes.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = threadCpuNanoseconds();
            const qint64 gap = now - m_last;
            if (gap > m_longest) {
                m_longest = gap;
                m_longestGapBusy = cpu - m_lastCpu;
            }
            m_longestBusy = qMax(m_longestBusy, cpu - m_lastCpu);
            // With BENCH_TRACE, each long spell of work with its place on the monotonic
            // clock, to find it in a profile taken with "perf record -k mono".
            if (m_trace && cpu - m_lastCpu > 8 * 1000 * 1000) {
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                const double end = ts.tv_sec + ts.tv_nsec / 1e9;
                std::fprintf(stderr, "busy %.1f ms in a gap of %.1f ms ending at %.6f\n",
                             (cpu - m_lastCpu) / 1e6, gap / 1e6, end);
            }
            if (gap > 16 * 1000 * 1000)
                ++m_overFrame;
            m_last = now;
            m_lastCpu = cpu;
        });
    }
    void start()
    {
        m_longest = 0;
        m_longestGapBusy = 0;
        m_longestBusy = 0;
        m_overFrame = 0;
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNanoseconds();
        if (m_armed)
            m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longestMs() const { return m_longest / 1e6; }
    double longestGapBusyMs() const { return m_longestGapBusy / 1e6; }
    double longestBusyMs() const { return m_longestBusy / 1e6; }
    int overFrame() const { return m_overFrame; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    const bool m_trace = qEnvironmentVariableIsSet("BENCH_TRACE");
    const bool m_armed = !qEnvironmentVariableIsSet("BENCH_NO_STALL_METER");
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longest = 0;
    qint64 m_longestGapBusy = 0; // the GUI thread's CPU time within the longest gap
    qint64 m_longestBusy = 0;
    int m_overFrame = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("KVN Bench"));
    app.setApplicationName(QStringLiteral("bench_refresh"));
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_refresh BASE COUNT [CYCLES]\n");
        return 2;
    }
    const quint32 base = QHostAddress(args.at(0)).toIPv4Address();
    const int count = args.at(1).toInt();
    const int cycles = args.size() > 2 ? args.at(2).toInt() : 2;

    KVNTree tree;
    tree.loadSettings();
    tree.setAutoRefresh(false, 60);
    // In one go, as a scan's findings join the list.
    QElapsedTimer adding;
    adding.start();
    tree.beginAddingMany();
    for (int i = 0; i < count; ++i)
        tree.addHost(QHostAddress(base + quint32(i)).toString(), false, QString());
    tree.endAddingMany();
    std::printf("added_many=%d milliseconds=%.1f\n", count, adding.nsecsElapsed() / 1e6);
    std::fflush(stdout);
    tree.resize(1200, 800);
    tree.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        app.processEvents(QEventLoop::AllEvents, 50);

    StallMeter stalls;
    QElapsedTimer clock;
    double cpuAtStart = 0;
    int cycle = 0;
    int result = 0;
    QObject::connect(&tree, &KVNTree::requestsCompleted, &app, [&] {
        const double seconds = clock.nsecsElapsed() / 1e9;
        const double cpu = cpuSeconds() - cpuAtStart;
        stalls.stop();
        int ok = 0;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            ok += tree.row(i)->ok ? 1 : 0;
        std::printf("cycle=%d seconds=%.3f ok=%d of=%d longest_stall_ms=%.1f stall_busy_ms=%.1f "
                    "longest_busy_ms=%.1f stalls_over_16ms=%d cpu_s=%.3f cpu_ms_per_device=%.3f\n",
                    cycle + 1, seconds, ok, count, stalls.longestMs(), stalls.longestGapBusyMs(),
                    stalls.longestBusyMs(), stalls.overFrame(), cpu, cpu * 1000 / qMax(1, count));
        std::fflush(stdout);
        if (ok != count)
            result = 1;
        // The next cycle starts from the event loop, as the refresh timer would start it.
        if (++cycle < cycles)
            QTimer::singleShot(100, &app, [&] {
                stalls.start();
                cpuAtStart = cpuSeconds();
                clock.start();
                tree.reload();
            });
        else
            QTimer::singleShot(100, &app, [&] {
                // One more device: the list is written again, all of it.
                stalls.start();
                tree.addHost(QHostAddress(base + quint32(count)).toString(), false, QString());
                QTimer::singleShot(1000, &app, [&] {
                    stalls.stop();
                    std::printf("added_one=1 longest_stall_ms=%.1f stall_busy_ms=%.1f "
                                "longest_busy_ms=%.1f\n",
                                stalls.longestMs(), stalls.longestGapBusyMs(),
                                stalls.longestBusyMs());
                    // The filter line typed into, a key at a time: each text applied to
                    // every row and the view brought up to date, as the user sees it.
                    const QStringList typed{"1",      "12",         "127.0.2",  "127.0.23",
                                            "127.0.231.1", "version:16", "version:16.1",
                                            "nomatch", "",          "kvn"};
                    double total = 0;
                    double longest = 0;
                    for (const QString &text : typed) {
                        QElapsedTimer keystroke;
                        keystroke.start();
                        tree.filter()->setText(text);
                        app.processEvents();
                        const double ms = keystroke.nsecsElapsed() / 1e6;
                        total += ms;
                        longest = qMax(longest, ms);
                    }
                    std::printf("filter_keystrokes=%d filter_mean_ms=%.2f filter_longest_ms=%.2f\n",
                                int(typed.size()), total / typed.size(), longest);
                    app.quit();
                });
            });
    });
    QTimer::singleShot(0, &app, [&] {
        stalls.start();
        cpuAtStart = cpuSeconds();
        clock.start();
        tree.reload();
    });
    app.exec();
    return result;
}
