/*
 * Turns the action history in the local database into output rows, without contacting a device.
 * configure() checks the options and keeps the start date and the folder, which recordsDirectory()
 * hands out; run() then reads the matching entries in one go, adds a result for each and completes
 * the command itself, so no jobs are made.
 */
#include "ctlhistory.h"

#include "ctlcontext.h"
#include "ctloutput.h"

#include "records/devicehistory.h"
#include "records/recordsdatabase.h"

#include <QCommandLineParser>

namespace {

const QString sinceOption = QStringLiteral("since");

} // namespace

QString CtlHistory::synopsis() const
{
    return QStringLiteral("[HOST...] [--since DATE]");
}

QString CtlHistory::description() const
{
    return tr("Shows what was done to devices (installations, reboots, backups, queues) by "
              "the manager and kvnctl: when, by whom, with what result.");
}

void CtlHistory::addOptions(QCommandLineParser &parser)
{
    addDatabaseOption(parser);
    parser.addOption({sinceOption,
                      tr("Only what was done from DATE on (ISO 8601: 2026-12-18, or a date and "
                         "time such as 2026-12-18T10:00 in local time or with a zone)."),
                      tr("DATE")});
}

bool CtlHistory::configure(const QCommandLineParser &parser, QStringList positional,
                           CtlContext &, QString *error)
{
    if (!positional.isEmpty()) {
        *error = tr("history takes only hosts");
        return false;
    }
    m_directory = databaseFolder(parser);
    if (parser.isSet(sinceOption)) {
        m_since = HistoryEntry::parseTime(parser.value(sinceOption));
        // Without --since m_since stays invalid and sets no limit, so a date that cannot be parsed
        // has to be refused here or it would show the whole history.
        if (!m_since.isValid()) {
            *error = tr("--since takes an ISO 8601 date or date and time, not \"%1\"")
                         .arg(parser.value(sinceOption));
            return false;
        }
    }
    return true;
}

QList<CtlColumn> CtlHistory::columns() const
{
    return {{QStringLiteral("time"), tr("TIME")},
            {QStringLiteral("host"), tr("HOST")},
            {QStringLiteral("action"), tr("ACTION")},
            {QStringLiteral("outcome"), tr("OUTCOME")},
            {QStringLiteral("duration_ms"), tr("MS")},
            {QStringLiteral("user"), tr("USER")},
            {QStringLiteral("details"), tr("DETAILS")},
            {QStringLiteral("result"), tr("RESULT")}};
}

void CtlHistory::run(CtlContext &context)
{
    context.output->setColumns(columns());
    RecordsDatabase *records = RecordsDatabase::shared();
    QList<HistoryEntry> entries;
    // The null test comes first because read() needs the database. After a failure the command is
    // marked failed but still goes on to complete(), so it ends in the ordinary way.
    if (records == nullptr || !DeviceHistory::read(*records, context.hosts, m_since, &entries)) {
        context.output->error(tr("kvnctl: the history cannot be read: %1")
                                  .arg(records ? records->errorString()
                                               : tr("the database is not open")));
        markFailed();
    }
    for (const HistoryEntry &entry : std::as_const(entries)) {
        QJsonObject fields = DeviceHistory::toJson(entry);
        // The device and the error travel in their own members of CtlResult, so they are taken out
        // of the free fields.
        fields.remove(QStringLiteral("device"));
        fields.remove(QStringLiteral("error"));
        // Only the outcome ok gives code 0; a skipped or cancelled action gets 1 like a failed
        // one.
        const bool ok = entry.outcome == QLatin1String(HistoryEntry::ok);
        context.output->add(CtlResult{entry.device, ok, ok ? 0 : 1, entry.error, fields});
    }
    complete(context);
}

CtlJob *CtlHistory::createJob(const QString &, CtlContext &)
{
    return nullptr;
}
