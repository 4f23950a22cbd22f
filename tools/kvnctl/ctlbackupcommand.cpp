/*
 * Turns the arguments of the backup command into one operation, a list of hosts and, for download
 * and delete, image names. configure() has to run first: it picks the operation and fills the
 * members that columns() and createJob() later read. Hosts go into the shared CtlContext, while
 * operation, names and directory stay in the command and are handed to the job created for a host.
 * Errors in the arguments are reported through the error string and a false return, before this
 * command creates a job.
 */
#include "ctlbackupcommand.h"

#include "ctlcontext.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTemporaryFile>

namespace {

const QString outputOption = QStringLiteral("output");

} // namespace

QString CtlBackupCommand::synopsis() const
{
    return QStringLiteral("list HOST... | create HOST... | download HOST [NAME] | delete HOST "
                          "NAME...");
}

QString CtlBackupCommand::description() const
{
    return tr("Lists, creates, downloads or deletes the backup images of devices.");
}

void CtlBackupCommand::addOptions(QCommandLineParser &parser)
{
    parser.addOption({outputOption,
                      tr("Directory a download is stored in (default: the current one)."),
                      tr("directory")});
}

bool CtlBackupCommand::configure(const QCommandLineParser &parser, QStringList positional,
                                 CtlContext &context, QString *error)
{
    // The action word is taken off the list, so what remains starts with a host. An empty list
    // gives an empty action, which matches no branch and ends in the error below.
    const QString action = positional.isEmpty() ? QString() : positional.takeFirst();
    if (action == QLatin1String("list"))
        m_operation = CtlBackupJob::List;
    else if (action == QLatin1String("create"))
        m_operation = CtlBackupJob::Create;
    else if (action == QLatin1String("download"))
        m_operation = CtlBackupJob::Download;
    else if (action == QLatin1String("delete"))
        m_operation = CtlBackupJob::Delete;
    else {
        *error = tr("backup needs list, create, download or delete");
        return false;
    }
    if (parser.isSet(outputOption) && m_operation != CtlBackupJob::Download) {
        *error = tr("--output belongs to backup download");
        return false;
    }
    // Without --output the path is empty, which QDir treats as the working directory. It is made
    // absolute here, so a later change of working directory can't move the target.
    m_directory =
        QDir(parser.isSet(outputOption) ? parser.value(outputOption) : QString()).absolutePath();
    // Every remaining word is a host for these two; m_names stays empty.
    if (m_operation == CtlBackupJob::List || m_operation == CtlBackupJob::Create)
        return context.addHosts(positional, error);
    // The directory check comes last because it can create directories: a download with wrong
    // arguments fails before touching the disk.
    return configureOne(positional, context, error) &&
           (m_operation != CtlBackupJob::Download || checkDirectory(error));
}

// A download with nowhere to go is found before any device is asked: the directory is
// made when it is missing, and a file is tried in it.
bool CtlBackupCommand::checkDirectory(QString *error) const
{
    if (!QDir().mkpath(m_directory)) {
        *error = tr("cannot create the output directory %1").arg(m_directory);
        return false;
    }
    // The X's are replaced to form a unique name, so no existing file is overwritten, and the
    // probe is removed when it goes out of scope.
    QTemporaryFile probe(m_directory + QStringLiteral("/.kvnctl-XXXXXX"));
    if (!probe.open()) {
        *error = tr("cannot write into the output directory %1: %2")
                     .arg(m_directory, probe.errorString());
        return false;
    }
    return true;
}

// download and delete name images of one device.
bool CtlBackupCommand::configureOne(QStringList positional, CtlContext &context, QString *error)
{
    // Taking the host off leaves just the image names: "delete box a b" arrives as box, a, b and
    // ends with m_names holding a and b.
    if (!positional.isEmpty() && !context.addHosts({positional.takeFirst()}, error))
        return false;
    // Counts the hosts in the context, not the words typed, so a missing host is caught here too
    // when the context holds none.
    if (context.hosts.size() != 1) {
        *error = tr("backup %1 works on one device")
                     .arg(m_operation == CtlBackupJob::Download ? QStringLiteral("download")
                                                                : QStringLiteral("delete"));
        return false;
    }
    m_names = positional;
    // No name at all is accepted for a download, and the job then gets an empty list; delete
    // insists on at least one.
    if (m_operation == CtlBackupJob::Download && m_names.size() > 1) {
        *error = tr("backup download takes one image name");
        return false;
    }
    if (m_operation == CtlBackupJob::Delete && m_names.isEmpty()) {
        *error = tr("backup delete needs the names of the images");
        return false;
    }
    return true;
}

QList<CtlColumn> CtlBackupCommand::columns() const
{
    // The first string is a fixed key, the second a translated heading, so only the heading varies
    // with the language.
    const CtlColumn host{QStringLiteral("host"), tr("HOST")};
    const CtlColumn result{QStringLiteral("result"), tr("RESULT")};
    switch (m_operation) {
    case CtlBackupJob::List:
        return {host,
                {QStringLiteral("count"), tr("IMAGES")},
                {QStringLiteral("active"), tr("RUNNING")},
                {QStringLiteral("names"), tr("NAMES")},
                result};
    case CtlBackupJob::Download:
        return {host,
                {QStringLiteral("name"), tr("IMAGE")},
                {QStringLiteral("file"), tr("FILE")},
                {QStringLiteral("size"), tr("SIZE")},
                result};
    case CtlBackupJob::Delete:
        return {host,
                {QStringLiteral("deleted"), tr("DELETED")},
                {QStringLiteral("notdeleted"), tr("NOT DELETED")},
                result};
    // Create has no details of its own and falls out to the plain host and result pair.
    case CtlBackupJob::Create:
        break;
    }
    return {host, result};
}

CtlJob *CtlBackupCommand::createJob(const QString &host, CtlContext &)
{
    return new CtlBackupJob(host, m_operation, m_names, m_directory);
}
