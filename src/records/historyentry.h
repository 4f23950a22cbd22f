#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

// One row of the action history: what was done to which device, when, by whom and from
// which workstation, with what result. The action and outcome are stable keys (scripts
// filter on them, kvnctl prints them); actionText() and outcomeText() are what the user
// reads. Details are a JSON object of the action's own facts (versions, image, names),
// never a password.
class HistoryEntry
{
    Q_DECLARE_TR_FUNCTIONS(HistoryEntry)

public:
    // Action keys.
    static constexpr const char *install = "install";
    static constexpr const char *rollout = "rollout";
    static constexpr const char *reboot = "reboot";
    static constexpr const char *backupCreate = "backup create";
    static constexpr const char *backupDelete = "backup delete";
    static constexpr const char *backupDownload = "backup download";
    static constexpr const char *queuesInstall = "queues install";
    static constexpr const char *queuesCopy = "queues copy";
    static constexpr const char *updateWizard = "update wizard";
    // Outcome keys.
    static constexpr const char *ok = "ok";
    static constexpr const char *failed = "failed";
    static constexpr const char *skipped = "skipped";
    static constexpr const char *cancelled = "cancelled";

    HistoryEntry() = default;
    HistoryEntry(const QString &device, const QString &action) : device(device), action(action) {}

    qint64 id = 0;  // the row's number once stored
    QDateTime time; // UTC
    QString user;
    QString workstation;
    QString device; // the host as the user gave it
    QString action;
    QJsonObject details;
    QString outcome;
    QString error;
    qint64 durationMs = -1; // unknown below 0
    qint64 rolloutId = 0;   // the staged installation the action belongs to; 0 for none

    // The outcome and error in one: ok, or failed with the reason.
    void setResult(bool succeeded, const QString &errorText);

    // The texts the user reads for an action or outcome key; an unknown key as it is.
    static QString actionText(const QString &action);
    static QString outcomeText(const QString &outcome);
    // The details as one line, "key: value, ..." with lists joined by commas.
    QString detailsText() const;

    // The stored form of a time: UTC, ISO 8601 with milliseconds ("...T10:00:00.123Z"),
    // which sorts as text.
    static QString timeText(const QDateTime &time);
    // A date ("2026-12-18", the day's start in UTC) or a date and time (with or without
    // seconds, milliseconds and zone; without a zone it is local time); invalid when it
    // is neither.
    static QDateTime parseTime(const QString &text);

    // The login of the user running the program, and this machine's host name.
    static QString localUser();
    static QString localWorkstation();
};
