/*
 * Describes the status command: its help texts, its table columns and the CtlStatusJob that asks
 * one host. It does not override run(), so the work per host is left to CtlCommand.
 */
#include "ctlstatus.h"

#include "ctlstatusjob.h"

QString CtlStatus::synopsis() const
{
    return tr("HOST...");
}

QString CtlStatus::description() const
{
    return tr("Shows each device's address, name, versions and state.");
}

bool CtlStatus::configure(const QCommandLineParser &, QStringList, CtlContext &, QString *)
{
    // Every argument is a host; the framework has taken them all.
    return true;
}

QList<CtlColumn> CtlStatus::columns() const
{
    return {
        {QStringLiteral("host"), tr("HOST")},         {QStringLiteral("address"), tr("ADDRESS")},
        {QStringLiteral("name"), tr("NAME")},         {QStringLiteral("software"), tr("SOFTWARE")},
        {QStringLiteral("firmware"), tr("FIRMWARE")}, {QStringLiteral("state"), tr("STATE")},
        {QStringLiteral("result"), tr("RESULT")}};
}

// The job is made without a parent, so no object tree owns it when it is returned.
CtlJob *CtlStatus::createJob(const QString &host, CtlContext &)
{
    return new CtlStatusJob(host);
}
