#pragma once

#include "records/historyentry.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>

class RecordsDatabase;

// The history of every action on a device in the manager's records: each action appends
// one row per device once its outcome is known, from the window and from kvnctl alike, and
// the window's history page and "kvnctl history" read them back.
//
// Appending never stands in the way of the action: without open records it does nothing,
// and a row that cannot be written only costs the row, but never silently: the event log
// warns of it and appendFailed() tells whoever else reports (kvnctl on its standard error).
class DeviceHistory : public QObject
{
    Q_OBJECT
public:
    enum Format { Csv, Json };

    // The object that announces appended rows (appended()) to whoever shows them.
    static DeviceHistory *instance();

    // Appends to the shared records (RecordsDatabase::shared()); false when none are open
    // or the row could not be written. The time, user and workstation are filled in
    // where the entry leaves them empty.
    static bool append(const HistoryEntry &entry);
    static bool append(RecordsDatabase &records, HistoryEntry entry);

    // The rows of these devices (every device when none are given) from `since` on (all
    // when it is invalid), oldest first. false with the records' errorString() when they
    // cannot be read.
    static bool read(RecordsDatabase &records, const QStringList &devices, const QDateTime &since,
                     QList<HistoryEntry> *entries);

    // The rows as comma-separated values (RFC 4180, UTF-8, a header of the column keys) or
    // as a JSON array of objects with the details as an object.
    static QByteArray render(Format format, const QList<HistoryEntry> &entries);
    // The column keys, as the table stores them.
    static QStringList columnKeys();
    // One row as the JSON object render() writes for it.
    static QJsonObject toJson(const HistoryEntry &entry);
    // Writes render() to the file under a temporary name that takes the file's name once
    // whole; false and *error (the file and the system's reason) otherwise.
    static bool write(const QString &path, Format format, const QList<HistoryEntry> &entries,
                      QString *error);

signals:
    // A row for the device was stored by this process.
    void appended(const QString &device);
    // A row for the device could not be stored (the records' error): it is lost.
    void appendFailed(const QString &device, const QString &error);

private:
    using QObject::QObject;
};
