#pragma once

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// The manager's own records in the local database file "kvndb", beside the queues and drivers:
// the history of every action on a device and the state of staged installations. The window
// and kvnctl each open it on a connection of their own, often at the same time, so the file is
// kept in write-ahead-log mode: readers never block the writer, and a write is on disk once
// its transaction is committed, which is what lets a killed process be resumed from it.
//
// Opening migrates the file from the layout older versions wrote (the four queue tables,
// schema version 0): tables are only ever added, the old ones stay as they are.
class RecordsDatabase
{
    Q_DECLARE_TR_FUNCTIONS(RecordsDatabase)

public:
    // The layout this code writes (SQLite's user_version of the file).
    static constexpr int schemaVersion = 1;
    static constexpr const char *fileName = "kvndb";

    explicit RecordsDatabase(const QString &connectionName = QStringLiteral("kvn-records"));
    ~RecordsDatabase();
    RecordsDatabase(const RecordsDatabase &) = delete;
    RecordsDatabase &operator=(const RecordsDatabase &) = delete;

    // The database folder the window uses: "Config/databasedir" of the settings, else the
    // data folder's "db".
    static QString managerDirectory();

    // Opens (creating where needed) the file in `directory` and brings its layout up to
    // schemaVersion. false with errorString() on failure; an open database is closed first.
    bool open(const QString &directory);
    void close();
    bool isOpen() const;
    QString directory() const { return m_directory; }
    QString errorString() const { return m_error; }
    QSqlDatabase connection() const;

    // Runs `work` in one transaction that takes the write lock at once (so two processes
    // never interleave a read and its write) and commits it when `work` returns true.
    // false when the transaction could not be begun or committed, or `work` failed; the
    // error is in errorString().
    bool write(const std::function<bool(QSqlDatabase &)> &work);
    // Notes the failure of a statement for errorString(); always false.
    bool fail(const QString &context, const QString &sqlError);

    // The records the process writes its history to; null while none is open.
    static RecordsDatabase *shared();
    static void setShared(RecordsDatabase *records);

private:
    bool migrate();
    bool exec(const QString &statement);

    QString m_connectionName;
    QString m_directory;
    QString m_error;
};
