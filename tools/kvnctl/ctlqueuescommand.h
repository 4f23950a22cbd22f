#pragma once

#include "ctlcommand.h"

#include "queues/queueimagefile.h"

#include <QJsonObject>
#include <QStringList>

// kvnctl queues copy HOST [KEY...] | install HOST... [KEY...]: queues and drivers copied
// from a device into the manager's local database, and installed from there onto devices.
// Keys are the selection keys ":name:source" and "/version/environment/name"; none means
// everything. The database is the manager's own (found as the window finds it) unless
// --database names another.
class CtlQueuesCommand : public CtlCommand
{
    Q_OBJECT
public:
    using CtlCommand::CtlCommand;

    QString name() const override { return QStringLiteral("queues"); }
    QString synopsis() const override;
    QString description() const override;
    void addOptions(QCommandLineParser &parser) override;
    bool configure(const QCommandLineParser &parser, QStringList positional, CtlContext &context,
                   QString *error) override;
    bool takesHosts() const override { return false; }
    QList<CtlColumn> columns() const override;
    void prepare(CtlContext &context) override;
    CtlJob *createJob(const QString &host, CtlContext &context) override;
    void finish(CtlContext &context) override;

    // The database directory the manager uses: its setting, else its data folder's "db".
    static QString managerDatabaseDirectory();

private:
    // Builds the install image of the chosen keys; an empty string when it is built.
    QString buildImage();

    bool m_copy = true;
    QString m_databaseDirectory;
    QStringList m_keys;
    QueueImageFile m_image;
    QJsonObject m_installFields;
};
