#pragma once

#include <QCoreApplication>
#include <QString>

class RecordsDatabase;

// The window's use of the manager's records: opened beside the local database when the
// window starts and again wherever the database folder is moved, and made the records the
// history is written to. Records that cannot be opened cost only the history: the event
// log says so once per attempt, and every action still runs.
class WindowRecords
{
    Q_DECLARE_TR_FUNCTIONS(WindowRecords)

public:
    // Opens `records` in the directory; they are the ones moveTo() opens again later.
    static bool open(RecordsDatabase *records, const QString &directory);
    // The records open() was given, opened in the new directory; false only when there
    // are records and they cannot be opened there.
    static bool moveTo(const QString &directory);
};
