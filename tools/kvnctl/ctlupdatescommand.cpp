/*
 * Lists the versions on the update server and then compares the given hosts with them. run()
 * starts a DeviceVersionCheck and returns; checkDone() prints a row per version and only then
 * starts the jobs, since each job needs the finished list. If the check fails, or no hosts were
 * given, the command completes there without asking a device.
 */
#include "ctlupdatescommand.h"

#include "ctlcontext.h"
#include "ctloutput.h"
#include "ctlupdatesjob.h"

#include "update/deviceversioncheck.h"
#include "update/updatesite.h"

QString CtlUpdatesCommand::description() const
{
    return tr("Lists the device software the update server offers, and which devices could "
              "use it.");
}

// *error is written in either case: an empty text means that the update server can be asked.
bool CtlUpdatesCommand::configure(const QCommandLineParser &, QStringList, CtlContext &,
                                  QString *error)
{
    // A server that cannot be asked is a local problem: nothing goes anywhere, devices
    // included.
    *error = UpdateSite::configurationError();
    return error->isEmpty();
}

// The version rows also carry path and sha256, which have no column here.
QList<CtlColumn> CtlUpdatesCommand::columns() const
{
    return {{QStringLiteral("host"), tr("HOST")},          {QStringLiteral("kind"), tr("ROW")},
            {QStringLiteral("version"), tr("VERSION")},    {QStringLiteral("size"), tr("SIZE")},
            {QStringLiteral("swversion"), tr("SOFTWARE")}, {QStringLiteral("update"), tr("UPDATE")},
            {QStringLiteral("result"), tr("RESULT")}};
}

void CtlUpdatesCommand::run(CtlContext &context)
{
    context.output->setColumns(columns());
    m_check = new DeviceVersionCheck(this);
    // The lambda keeps a reference to context, which therefore has to live until the check is
    // done.
    connect(m_check, &DeviceVersionCheck::checkDone, this,
            [this, &context](bool error) { checkDone(context, error); });
    m_check->start();
}

// One row per version offered, named by the server, then the devices.
void CtlUpdatesCommand::checkDone(CtlContext &context, bool error)
{
    const QString server = UpdateSite::host();
    if (error) {
        // The failure is noted on the command as well as in the row, since no job will run to
        // report one.
        markFailed();
        const QString text =
            m_check->timedOut()
                ? tr("Cannot connect to the update server.")
                : tr("The update server's list could not be read: %1").arg(m_check->errorString());
        context.output->add(
            CtlResult::failure(server, 1, text, {{QStringLiteral("kind"), "server"}}));
    } else {
        // Kept in a member because createJob() hands it to each job later.
        m_list = m_check->list();
        for (const QString &version : m_list.versions()) {
            const DeviceVersionList::Image image = m_list.image(version);
            context.output->add(
                CtlResult::success(server, {{QStringLiteral("kind"), QStringLiteral("version")},
                                            {QStringLiteral("version"), version},
                                            {QStringLiteral("path"), image.path},
                                            {QStringLiteral("size"), image.size},
                                            {QStringLiteral("sha256"), image.sha256}}));
        }
    }
    // The hosts are not asked after a failed check: there is no list to compare their versions
    // with.
    if (error || context.hosts.isEmpty()) {
        complete(context);
        return;
    }
    runJobs(context);
}

CtlJob *CtlUpdatesCommand::createJob(const QString &host, CtlContext &)
{
    return new CtlUpdatesJob(host, m_list);
}
