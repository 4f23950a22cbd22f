/*
 * Runs the three queue actions on the local database, doing all local work in configure() before a
 * job exists. configure() sorts the arguments into action, hosts and keys, opens the database and
 * then, for install, builds m_image or, for list, fills m_contents. Copy and install go on through
 * the base class's run() and createJob(), while list prints its rows itself without hosts. The
 * database opened in configure() is closed again in finish().
 */
#include "ctlqueuescommand.h"

#include "ctlcontext.h"
#include "ctloutput.h"
#include "ctlqueuesjobs.h"

#include "device/kvn.h"
#include "queues/database.h"
#include "queues/selectionkey.h"
#include "records/recordsdatabase.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

// The first character decides between key and host: ":name:source" and "/version/environment/name"
// are keys, a plain device name is a host.
bool isKey(const QString &argument)
{
    return argument.startsWith(QLatin1Char(':')) || argument.startsWith(QLatin1Char('/'));
}

} // namespace

QString CtlQueuesCommand::synopsis() const
{
    return QStringLiteral("copy HOST [KEY...] | install HOST... [KEY...] | list");
}

QString CtlQueuesCommand::description() const
{
    return tr("Copies queues and drivers into the local database, installs them on devices, "
              "or lists the database's queues and drivers with their keys.");
}

void CtlQueuesCommand::addOptions(QCommandLineParser &parser)
{
    addDatabaseOption(parser);
}

// The steps run from cheap to costly: action, hosts and keys are checked first, so a wrong command
// line returns before the database is opened.
bool CtlQueuesCommand::configure(const QCommandLineParser &parser, QStringList positional,
                                 CtlContext &context, QString *error)
{
    const QString action = positional.isEmpty() ? QString() : positional.takeFirst();
    if (action == QLatin1String("copy")) {
        m_action = Copy;
    } else if (action == QLatin1String("install")) {
        m_action = Install;
    } else if (action == QLatin1String("list")) {
        m_action = List;
    } else {
        *error = tr("queues needs copy, install or list");
        return false;
    }
    QStringList hosts;
    // Hosts and keys are told apart one by one and may therefore be mixed in any order after the
    // action.
    for (const QString &argument : std::as_const(positional))
        (isKey(argument) ? m_keys : hosts) << argument;
    // The context is checked as well as the arguments, since it can already hold hosts of its own.
    if (m_action == List && (!hosts.isEmpty() || !m_keys.isEmpty() || !context.hosts.isEmpty())) {
        *error = tr("queues list takes no hosts or keys");
        return false;
    }
    if (!context.addHosts(hosts, error))
        return false;
    // Counted after addHosts() and on the context's whole list, so hosts that did not come from
    // these arguments count too.
    if (m_action == Copy && context.hosts.size() != 1) {
        *error = tr("queues copy works on one device");
        return false;
    }
    if (!openTheDatabase(parser, error))
        return false;
    // Both helpers return an empty text on success, and the return value below is read from that.
    // Copy assigns nothing here, so it relies on *error still being empty, as the caller must pass
    // it.
    if (m_action == Install)
        *error = buildImage();
    else if (m_action == List)
        *error = readContents();
    return error->isEmpty();
}

bool CtlQueuesCommand::openTheDatabase(const QCommandLineParser &parser, QString *error)
{
    // Kept in a member because recordsDirectory() hands out the same folder.
    m_databaseDirectory = databaseFolder(parser);
    if (openDatabase(m_databaseDirectory))
        return true;
    *error =
        tr("Failed to open the database in %1: %2").arg(m_databaseDirectory, lastDatabaseError());
    return false;
}

QList<CtlColumn> CtlQueuesCommand::columns() const
{
    switch (m_action) {
    case Copy:
        return {{QStringLiteral("host"), tr("HOST")},
                {QStringLiteral("queues"), tr("QUEUES")},
                {QStringLiteral("drivers"), tr("DRIVERS")},
                {QStringLiteral("files"), tr("NEW FILES")},
                {QStringLiteral("missing"), tr("NOT COPIED")},
                {QStringLiteral("result"), tr("RESULT")}};
    case Install:
        return {{QStringLiteral("host"), tr("HOST")},
                {QStringLiteral("address"), tr("ADDRESS")},
                {QStringLiteral("queues"), tr("QUEUES")},
                {QStringLiteral("drivers"), tr("DRIVERS")},
                {QStringLiteral("result"), tr("RESULT")}};
    case List:
        // List leaves the switch and takes the columns below it, which gives the function a return
        // value on every path.
        break;
    }
    return {{QStringLiteral("kind"), tr("KIND")},
            {QStringLiteral("key"), tr("KEY")},
            {QStringLiteral("name"), tr("NAME")},
            {QStringLiteral("source"), tr("SOURCE")},
            {QStringLiteral("version"), tr("VERSION")},
            {QStringLiteral("environment"), tr("ENVIRONMENT")}};
}

// List has no hosts to make jobs for, so its rows, read in configure(), are printed here and the
// command is completed directly. The columns are set first because the output picks each row's
// cells by them.
void CtlQueuesCommand::run(CtlContext &context)
{
    if (m_action != List) {
        CtlCommand::run(context);
        return;
    }
    context.output->setColumns(columns());
    for (const CtlResult &row : std::as_const(m_contents))
        context.output->add(row);
    complete(context);
}

// Queue rows carry no version or environment and driver rows no source; those cells stay empty.
// The host is empty too, as the list has no column for it.
QString CtlQueuesCommand::readContents()
{
    const std::unique_ptr<KVN> content = loadDatabase();
    if (!content)
        return tr("Failed to load information from database!");
    // The rows take over values and not pointers: content is destroyed when this function returns,
    // while run() prints the rows later.
    for (const Printer *printer : content->printers()) {
        m_contents << CtlResult::success(QString(),
                                         {{QStringLiteral("kind"), QStringLiteral("queue")},
                                          {QStringLiteral("key"), printerKey(*printer)},
                                          {QStringLiteral("name"), printer->name},
                                          {QStringLiteral("source"), printer->source}});
    }
    for (const Driver *driver : content->drivers()) {
        m_contents << CtlResult::success(QString(),
                                         {{QStringLiteral("kind"), QStringLiteral("driver")},
                                          {QStringLiteral("key"), driverKey(*driver)},
                                          {QStringLiteral("name"), driver->name},
                                          {QStringLiteral("version"), driver->version},
                                          {QStringLiteral("environment"), driver->environment}});
    }
    return QString();
}

// Starts with everything in the database, narrows it to the given keys if there are any, and
// builds m_image from the result. Each failure returns its text before m_installFields is set.
QString CtlQueuesCommand::buildImage()
{
    const std::unique_ptr<KVN> content = loadDatabase();
    if (!content)
        return tr("Failed to load information from database!");
    QList<Printer> printers;
    QList<Driver> drivers;
    QStringList stored;
    // One pass collects the keys to check against and, as copies, the full lists that are
    // installed when no key is given.
    for (const Printer *printer : content->printers()) {
        stored << printerKey(*printer);
        printers << *printer;
    }
    for (const Driver *driver : content->drivers()) {
        stored << driverKey(*driver);
        drivers << *driver;
    }
    // Tested before the keys, so an empty database gets this advice and not a list of unknown
    // keys.
    if (stored.isEmpty())
        return tr("First you need to duplicate queues and driver from an KVN into the local "
                  "database.");
    if (!m_keys.isEmpty()) {
        QStringList unknown;
        // All unknown keys are gathered before giving up, so one message names every one of them.
        for (const QString &key : std::as_const(m_keys)) {
            if (!stored.contains(key))
                unknown << key;
        }
        if (!unknown.isEmpty())
            return tr("Not in the local database: %1 (\"kvnctl queues list\" shows its keys)")
                .arg(unknown.join(QStringLiteral(", ")));
        // The full lists have to be emptied first, or the chosen items would be added to
        // everything already in them.
        printers.clear();
        drivers.clear();
        readSelectionKeys(m_keys, &printers, &drivers);
    }
    const QStringList unencodable = QueueImageFile::unencodable(drivers);
    if (!unencodable.isEmpty())
        return tr("These drivers have names that cannot be sent to a KVN: %1")
            .arg(unencodable.join(QStringLiteral(", ")));
    if (!m_image.build(printers, drivers))
        return m_image.errorString();
    // Counted from the lists that went into the image. Three queues and one driver give 3 and 1,
    // reported alike for every host that takes it.
    m_installFields = {{QStringLiteral("queues"), int(printers.size())},
                       {QStringLiteral("drivers"), int(drivers.size())}};
    return QString();
}

// The caller gets a new job for each host. Install jobs are all given the one image built in
// configure(), so no host causes another build.
CtlJob *CtlQueuesCommand::createJob(const QString &host, CtlContext &)
{
    if (m_action == Copy)
        return new CtlQueuesCopyJob(host, m_keys);
    return new CtlQueuesInstallJob(host, m_image, m_installFields);
}

void CtlQueuesCommand::finish(CtlContext &)
{
    closeDatabase();
}
