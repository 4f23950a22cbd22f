/*
 * Turns the signals of a Server into plain lists and times that a test can inspect afterwards.
 * Milestones share one text list, which preserves their order relative to each other. Asked
 * addresses and found devices have lists of their own, and a device reported twice is kept twice.
 * A single clock stamps the events; clear() restarts it, so one recorder can serve several
 * searches in turn.
 */
#pragma once

#include "discovery/device.h"
#include "discovery/server.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>

// Everything a discovery engine reports during a search, with the time of each request
// (milliseconds since the recorder was made).
class SearchRecorder : public QObject
{
public:
    explicit SearchRecorder(Server *server)
    {
        m_clock.start();
        // Passing this as context ends the connections when the recorder is destroyed.
        connect(server, &Server::rangeStarted, this, [this](const QString &range, int total) {
            events << QStringLiteral("range %1 (%2)").arg(range).arg(total);
        });
        connect(server, &Server::scanned, this, [this](const QString &ip) {
            scanned << ip;
            scanTimes << m_clock.elapsed();
        });
        connect(server, &Server::found, this, [this](const Device &device) { found << device; });
        connect(server, &Server::allmostDone, this, [this] {
            events << QStringLiteral("allmostDone");
            allmostDoneAt = m_clock.elapsed();
        });
        connect(server, &Server::done, this, [this] {
            events << QStringLiteral("done");
            doneAt = m_clock.elapsed();
            ++doneCount;
        });
    }

    QStringList foundAddresses() const
    {
        QStringList addresses;
        for (const Device &device : found)
            addresses << device.ip;
        return addresses;
    }

    void clear()
    {
        events.clear();
        scanned.clear();
        scanTimes.clear();
        found.clear();
        doneCount = 0;
        // -1 means "not reached", since 0 is a possible time.
        allmostDoneAt = doneAt = -1;
        m_clock.restart();
    }

    qint64 elapsed() const { return m_clock.elapsed(); }

    QStringList events; // "range A - B (n)", "allmostDone", "done", in order
    QStringList scanned;
    // Entry i belongs to scanned[i].
    QList<qint64> scanTimes;
    QList<Device> found;
    int doneCount = 0;
    qint64 allmostDoneAt = -1;
    qint64 doneAt = -1;

private:
    QElapsedTimer m_clock;
};
