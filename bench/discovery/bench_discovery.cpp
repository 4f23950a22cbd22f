// One discovery search over an address range with the engine as the program runs it,
// timed phase by phase: the sending (one request per 100 ms tick, one extra tick per
// range) and the wait for late replies, with what came back.
//
//     bench_discovery FROM TO
//
// Prints key=value lines; exits 1 unless every usable address answered exactly once.
#include "discovery/iprange.h"
#include "discovery/server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Lets the server's signals record a search while the event loop runs, then works out the figures
// once done() has ended the loop. Every time stamp comes from one clock started right before the
// search, so the send times and the two end marks can be subtracted from each other directly. The
// handlers are connected before the search starts, so no signal is missed. Bad arguments exit with
// 2, which keeps them apart from a search with wrong results.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_discovery FROM TO\n");
        return 2;
    }
    const QHostAddress from(QString::fromLatin1(argv[1]));
    const QHostAddress to(QString::fromLatin1(argv[2]));
    const IpRange range(from, to);
    if (!range.isValid()) {
        std::fprintf(stderr, "bench_discovery: %s - %s is no valid range\n", argv[1], argv[2]);
        return 2;
    }
    const quint32 usable = range.count();

    Server server;
    QElapsedTimer clock;
    QList<qint64> sent;
    QHash<QString, int> answers;
    qint64 almostDoneAt = -1;
    qint64 doneAt = -1;
    QObject::connect(&server, &Server::scanned,
                     [&](const QString &) { sent << clock.nsecsElapsed(); });
    // A new address starts at 0 in the hash, so a repeated answer raises its count instead of
    // being lost.
    QObject::connect(&server, &Server::found, [&](const Device &device) { ++answers[device.ip]; });
    QObject::connect(&server, &Server::allmostDone, [&] { almostDoneAt = clock.nsecsElapsed(); });
    QObject::connect(&server, &Server::done, [&] {
        doneAt = clock.nsecsElapsed();
        app.quit();
    });

    server.addRange(from, to);
    // Started from within the event loop, because a quit() issued before exec() would have no
    // effect.
    QTimer::singleShot(0, [&] {
        clock.start();
        server.startSearch();
    });
    app.exec();

    const double tick = Server::TickMilliseconds / 1000.0;
    // For 254 usable addresses this is 255 ticks of 0.1 s, or 25.5 s.
    const double sendingExpected = (usable + 1) * tick;
    const double waitExpected = Server::FinalTimeoutSeconds;
    const double sending = almostDoneAt / 1e9;
    const double wait = (doneAt - almostDoneAt) / 1e9;
    const double total = doneAt / 1e9;

    // Interval between consecutive requests against the 100 ms tick.
    QList<double> deviations;
    double sum = 0;
    for (int i = 1; i < sent.size(); ++i) {
        const double interval = (sent[i] - sent[i - 1]) / 1e9;
        sum += interval;
        // Early and late requests count alike: intervals of 97 ms and 103 ms both deviate by 3 ms.
        deviations << std::fabs(interval - tick);
    }
    std::sort(deviations.begin(), deviations.end());
    const double mean = sent.size() > 1 ? sum / (sent.size() - 1) : 0;
    const double worst = deviations.isEmpty() ? 0 : deviations.last();
    // The index is cut to a whole number: 254 requests leave 253 deviations, and 0.95 * 252 =
    // 239.4 picks element 239.
    const double p95 = deviations.isEmpty() ? 0 : deviations[int(0.95 * (deviations.size() - 1))];

    int once = 0;
    int more = 0;
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        (it.value() == 1 ? once : more) += 1;
    // Both counts are made signed before subtracting, so more answering addresses than expected
    // give a negative number rather than wrapping round.
    const int missing = int(usable) - int(answers.size());

    std::printf("usable=%u requests=%lld\n", usable, static_cast<long long>(sent.size()));
    // The sign shows the direction: 25.755 s against 25.5 s expected prints +1.00.
    std::printf("sending_seconds=%.3f expected=%.3f error_percent=%+.2f\n", sending,
                sendingExpected, 100 * (sending - sendingExpected) / sendingExpected);
    std::printf("wait_seconds=%.3f expected=%.3f error_percent=%+.2f\n", wait, waitExpected,
                100 * (wait - waitExpected) / waitExpected);
    std::printf("total_seconds=%.3f expected=%.3f error_percent=%+.2f\n", total,
                sendingExpected + waitExpected,
                100 * (total - sendingExpected - waitExpected) / (sendingExpected + waitExpected));
    std::printf("interval_mean_ms=%.3f interval_p95_deviation_ms=%.3f "
                "interval_worst_deviation_ms=%.3f\n",
                mean * 1000, p95 * 1000, worst * 1000);
    std::printf("found_once=%d found_more_than_once=%d missing=%d\n", once, more, missing);
    return once == int(usable) && more == 0 && missing == 0 ? 0 : 1;
}
