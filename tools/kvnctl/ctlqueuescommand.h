#pragma once

#include "ctlcommand.h"

#include "queues/queueimagefile.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

// kvnctl queues copy HOST [KEY...] | install HOST... [KEY...] | list: queues and drivers
// copied from a device into the manager's local database, installed from there onto
// devices, or the database's contents listed with their keys. Keys are the selection keys
// ":name:source" and "/version/environment/name"; none means everything. The database is
// the manager's own (found as the window finds it) unless --database names another.
//
// The database and the install image are checked before any device is asked: a database
// that does not open, an unknown key or an image that cannot be built is a local problem
// (exit status 2, nothing sent).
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
    bool needsHosts() const override { return m_action != List; }
    bool usesRecords() const override { return m_action != List; }
    // The database the command was given, else the manager's.
    QString recordsDirectory() const override { return m_databaseDirectory; }
    QList<CtlColumn> columns() const override;
    void run(CtlContext &context) override;
    CtlJob *createJob(const QString &host, CtlContext &context) override;
    void finish(CtlContext &context) override;

private:
    enum Action { Copy, Install, List };

    bool openTheDatabase(const QCommandLineParser &parser, QString *error);
    // Builds the install image of the chosen keys; an empty string when it is built.
    QString buildImage();
    // The database's queues and drivers as result rows; an error text when it cannot be
    // read.
    QString readContents();

    Action m_action = Copy;
    QString m_databaseDirectory;
    QStringList m_keys;
    QueueImageFile m_image;
    QJsonObject m_installFields;
    QList<CtlResult> m_contents; // List: one row per queue and driver
};
