#pragma once

#include "rollout/rolloutplan.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>

// One device of a staged installation as the records keep it. The states are words that stay
// the same in every language (they are stored, and kvnctl prints them for scripts):
// "pending", "sending" (written before the first byte of the image leaves), "waiting" (the
// image's last byte has left: the device's answer, then its version are awaited),
// "installed", "skipped" (it ran the version already) and "failed" (with the reason).
struct RolloutDevice
{
    Q_DECLARE_TR_FUNCTIONS(RolloutDevice)

public:
    static inline const QString pending = QStringLiteral("pending");
    static inline const QString sending = QStringLiteral("sending");
    static inline const QString waiting = QStringLiteral("waiting");
    static inline const QString installed = QStringLiteral("installed");
    static inline const QString skipped = QStringLiteral("skipped");
    static inline const QString failed = QStringLiteral("failed");

    int position = 0;
    QString host;
    int stage = 0;
    QString state = pending;
    QString reason;
    QString fromVersion;
    int attempts = 0; // how often the work on it began
    int uploads = 0;  // how often it accepted the whole image
    QDateTime started;
    QDateTime updated;

    // Whether nothing more happens to it in this run.
    bool settled() const { return state == installed || state == skipped || state == failed; }
    // The state in the user's language.
    static QString stateText(const QString &state);
};

// A staged installation as the records keep it: its plan, where it stands and why, and its
// devices in order. Its state: "running", "paused", "waiting" (for the go-ahead between
// stages), "halted" (by a failure; it can be resumed), "aborted" or "finished".
struct RolloutRecord
{
    Q_DECLARE_TR_FUNCTIONS(RolloutRecord)

public:
    static inline const QString running = QStringLiteral("running");
    static inline const QString paused = QStringLiteral("paused");
    static inline const QString waitingForGoAhead = QStringLiteral("waiting");
    static inline const QString halted = QStringLiteral("halted");
    static inline const QString aborted = QStringLiteral("aborted");
    static inline const QString finished = QStringLiteral("finished");

    qint64 id = 0;
    QDateTime created;
    QDateTime updated;
    QString user;
    QString workstation;
    QString state = running;
    QString reason;
    RolloutPlan plan;
    QList<RolloutDevice> devices;

    // Whether it may be resumed: neither finished nor aborted.
    bool unfinished() const { return state != finished && state != aborted; }
    int count(const QString &deviceState) const;
    static QString stateText(const QString &state);
};
