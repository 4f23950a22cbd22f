#include "ctlqueuescommand.h"

#include "ctlcontext.h"
#include "ctlqueuesjobs.h"

#include "app/appsettings.h"
#include "device/kvn.h"
#include "queues/database.h"
#include "queues/selectionkey.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

const QString databaseOption = QStringLiteral("database");

bool isKey(const QString &argument)
{
    return argument.startsWith(QLatin1Char(':')) || argument.startsWith(QLatin1Char('/'));
}

} // namespace

QString CtlQueuesCommand::synopsis() const
{
    return QStringLiteral("copy HOST [KEY...] | install HOST... [KEY...]");
}

QString CtlQueuesCommand::description() const
{
    return tr("Copies queues and drivers into the local database, or installs them on devices.");
}

void CtlQueuesCommand::addOptions(QCommandLineParser &parser)
{
    parser.addOption({databaseOption,
                      tr("The local database to use (its directory, or its kvndb file) instead "
                         "of the manager's."),
                      tr("path")});
}

bool CtlQueuesCommand::configure(const QCommandLineParser &parser, QStringList positional,
                                 CtlContext &context, QString *error)
{
    const QString action = positional.isEmpty() ? QString() : positional.takeFirst();
    if (action != QLatin1String("copy") && action != QLatin1String("install")) {
        *error = tr("queues needs copy or install");
        return false;
    }
    m_copy = action == QLatin1String("copy");
    QStringList hosts;
    for (const QString &argument : std::as_const(positional))
        (isKey(argument) ? m_keys : hosts) << argument;
    if (!context.addHosts(hosts, error))
        return false;
    if (m_copy && context.hosts.size() != 1) {
        *error = tr("queues copy works on one device");
        return false;
    }
    if (parser.isSet(databaseOption)) {
        const QFileInfo path(parser.value(databaseOption));
        m_databaseDirectory = path.isFile() ? path.absolutePath() : path.absoluteFilePath();
    }
    return true;
}

QString CtlQueuesCommand::managerDatabaseDirectory()
{
    const QString configured =
        ScopedSettings().value(QStringLiteral("Config/databasedir")).toString();
    return configured.isEmpty() ? AppSettings::dataDirectory(QStringLiteral("db")) : configured;
}

QList<CtlColumn> CtlQueuesCommand::columns() const
{
    if (m_copy)
        return {{QStringLiteral("host"), tr("HOST")},
                {QStringLiteral("queues"), tr("QUEUES")},
                {QStringLiteral("drivers"), tr("DRIVERS")},
                {QStringLiteral("files"), tr("NEW FILES")},
                {QStringLiteral("missing"), tr("NOT COPIED")},
                {QStringLiteral("result"), tr("RESULT")}};
    return {{QStringLiteral("host"), tr("HOST")},
            {QStringLiteral("address"), tr("ADDRESS")},
            {QStringLiteral("queues"), tr("QUEUES")},
            {QStringLiteral("drivers"), tr("DRIVERS")},
            {QStringLiteral("result"), tr("RESULT")}};
}

void CtlQueuesCommand::prepare(CtlContext &)
{
    if (m_databaseDirectory.isEmpty())
        m_databaseDirectory = managerDatabaseDirectory();
    if (!openDatabase(m_databaseDirectory)) {
        emit prepared(false, tr("Failed to open the database in %1: %2")
                                 .arg(m_databaseDirectory, lastDatabaseError()));
        return;
    }
    const QString error = m_copy ? QString() : buildImage();
    emit prepared(error.isEmpty(), error);
}

QString CtlQueuesCommand::buildImage()
{
    const std::unique_ptr<KVN> content = loadDatabase();
    if (!content)
        return tr("Failed to load information from database!");
    QList<Printer> printers;
    QList<Driver> drivers;
    QStringList stored;
    for (const Printer *printer : content->printers()) {
        stored << printerKey(*printer);
        printers << *printer;
    }
    for (const Driver *driver : content->drivers()) {
        stored << driverKey(*driver);
        drivers << *driver;
    }
    if (stored.isEmpty())
        return tr("First you need to duplicate queues and driver from an KVN into the local "
                  "database.");
    if (!m_keys.isEmpty()) {
        QStringList unknown;
        for (const QString &key : std::as_const(m_keys)) {
            if (!stored.contains(key))
                unknown << key;
        }
        if (!unknown.isEmpty())
            return tr("Not in the local database: %1").arg(unknown.join(QStringLiteral(", ")));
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
    m_installFields = {{QStringLiteral("queues"), int(printers.size())},
                       {QStringLiteral("drivers"), int(drivers.size())}};
    return QString();
}

CtlJob *CtlQueuesCommand::createJob(const QString &host, CtlContext &)
{
    if (m_copy)
        return new CtlQueuesCopyJob(host, m_keys);
    return new CtlQueuesInstallJob(host, m_image.path(), m_installFields);
}

void CtlQueuesCommand::finish(CtlContext &)
{
    closeDatabase();
}
