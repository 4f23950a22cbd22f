/*
 * Runs one job per host and turns the results into printed output and an exit code. run() waits
 * for prepared(), then either starts the runner or gives every host the same error; both ways meet
 * in complete(), which calls finish(), closes the output and emits done(). stop() is the other
 * end, without done(). Both ends check and set m_completed, so that only the first of them takes
 * effect. The lambdas hold the context by reference, so it must outlive the run.
 */
#include "ctlcommand.h"

#include "ctlcontext.h"
#include "ctljob.h"
#include "ctloutput.h"
#include "ctlrunner.h"

#include "records/recordsdatabase.h"

#include <QCommandLineParser>
#include <QFileInfo>

CtlCommand::CtlCommand(QObject *parent) : QObject(parent) {}

void CtlCommand::addOptions(QCommandLineParser &) {}

void CtlCommand::prepare(CtlContext &)
{
    emit prepared(true, QString());
}

void CtlCommand::finish(CtlContext &) {}

int CtlCommand::exitCodeFor(const QList<CtlResult> &results)
{
    // An empty list gives 0, so a failure without any host has to be carried by m_failed.
    for (const CtlResult &result : results) {
        if (!result.ok)
            return 1;
    }
    return 0;
}

void CtlCommand::run(CtlContext &context)
{
    context.output->setColumns(columns());
    // Connected before prepare() is called, because the default emits prepared() from within that
    // call. The connection ends with the first signal.
    connect(
        this, &CtlCommand::prepared, this,
        [this, &context](bool ok, const QString &error) {
            if (ok)
                runJobs(context);
            else
                failAll(context, error);
        },
        Qt::SingleShotConnection);
    prepare(context);
}

void CtlCommand::runJobs(CtlContext &context)
{
    // stop() may have come while prepare() was still at work; a late prepared() must not start
    // jobs then.
    if (m_completed)
        return;
    m_runner = new CtlRunner(
        context.hosts, context.parallel,
        [this, &context](const QString &host) { return createJob(host, context); }, this);
    m_runner->setUnordered(context.unordered);
    m_runner->setMaxTime(context.maxTimeMs);
    connect(m_runner, &CtlRunner::resultReady, this, [this, &context](const CtlResult &result) {
        m_results.append(result);
        context.output->add(result);
        // Results that cannot be printed are not worth asking for: the run stops soon.
        if (context.output->hasFailed())
            m_runner->holdBack();
    });
    connect(m_runner, &CtlRunner::progress, context.output, &CtlOutput::progress);
    connect(m_runner, &CtlRunner::finished, this, [this, &context] { complete(context); });
    m_runner->start();
}

QString CtlCommand::recordsDirectory() const
{
    return RecordsDatabase::managerDirectory();
}

namespace {

const QString databaseOption = QStringLiteral("database");

} // namespace

void CtlCommand::addDatabaseOption(QCommandLineParser &parser)
{
    parser.addOption({databaseOption,
                      tr("The local database to use (its directory, or its kvndb file) instead "
                         "of the manager's."),
                      tr("path")});
}

QString CtlCommand::databaseFolder(const QCommandLineParser &parser)
{
    if (!parser.isSet(databaseOption))
        return RecordsDatabase::managerDirectory();
    const QFileInfo path(parser.value(databaseOption));
    // If /srv/kvn/kvndb is a file, the result is /srv/kvn; any other path, even one that does not
    // exist, is taken as the folder itself.
    return path.isFile() ? path.absolutePath() : path.absoluteFilePath();
}

void CtlCommand::failAll(CtlContext &context, const QString &error)
{
    if (m_completed)
        return;
    m_failed = true;
    // Without hosts no result would carry the error, so it is printed by itself.
    if (context.hosts.isEmpty())
        context.output->error(error);
    for (const QString &host : std::as_const(context.hosts)) {
        const CtlResult result = CtlResult::failure(host, 1, error);
        m_results.append(result);
        context.output->add(result);
    }
    complete(context);
}

void CtlCommand::complete(CtlContext &context)
{
    if (m_completed)
        return;
    m_completed = true;
    finish(context);
    context.output->finish();
    emit done(m_failed ? 1 : exitCodeFor(m_results));
}

QStringList CtlCommand::stop(CtlContext &context)
{
    QStringList unfinished;
    if (m_completed)
        return unfinished;
    // Set before the runner is stopped, so that a finished() signal from it cannot reach done()
    // through complete().
    m_completed = true;
    if (m_runner) {
        for (const CtlResult &result : m_runner->stop(&unfinished)) {
            m_results.append(result);
            context.output->add(result);
        }
    } else {
        unfinished = context.hosts; // still preparing
    }
    finish(context);
    context.output->finish();
    return unfinished;
}
