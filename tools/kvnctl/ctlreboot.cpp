/*
 * Describes the restart command and gives each host its own CtlRebootJob, which does the actual
 * work.
 */
#include "ctlreboot.h"

#include "ctlrebootjob.h"

QString CtlReboot::synopsis() const
{
    return tr("HOST...");
}

QString CtlReboot::description() const
{
    return tr("Restarts the devices.");
}

bool CtlReboot::configure(const QCommandLineParser &, QStringList positional, CtlContext &,
                          QString *error)
{
    // Any argument left over is refused, naming the first.
    if (!positional.isEmpty()) {
        *error = tr("unexpected argument %1").arg(positional.first());
        return false;
    }
    return true;
}

// The host and result cells come from the result itself, address and software from the fields the
// job reports.
QList<CtlColumn> CtlReboot::columns() const
{
    return {{QStringLiteral("host"), tr("HOST")},
            {QStringLiteral("address"), tr("ADDRESS")},
            {QStringLiteral("software"), tr("SOFTWARE")},
            {QStringLiteral("result"), tr("RESULT")}};
}

CtlJob *CtlReboot::createJob(const QString &host, CtlContext &)
{
    return new CtlRebootJob(host);
}
