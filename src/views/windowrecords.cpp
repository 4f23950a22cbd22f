/*
 * Opens the history's records in a directory and, once open, makes them the shared ones.
 */
#include "views/windowrecords.h"

#include "base/eventlog.h"
#include "records/recordsdatabase.h"

#include <QDir>

namespace {

RecordsDatabase *g_records = nullptr;

} // namespace

bool WindowRecords::open(RecordsDatabase *records, const QString &directory)
{
    // Kept before the attempt, so that moveTo() can try again after an open that failed.
    g_records = records;
    if (records->open(directory)) {
        RecordsDatabase::setShared(records);
        return true;
    }
    EventLog::warning(tr("The history of actions is not recorded: %1").arg(records->errorString()));
    return false;
}

bool WindowRecords::moveTo(const QString &directory)
{
    return g_records == nullptr || open(g_records, directory);
}
