// The manager's records in the local database file: the migration of a file written by the
// queue code of older versions, the write-ahead log, and transactions, checked through the
// sqlite3 shell as an outside reader.
#include "databasetest.h"

#include "device/driver.h"
#include "device/kvn.h"
#include "device/printer.h"
#include "queues/database.h"
#include "records/recordsdatabase.h"

#include <QSqlQuery>
#include <QtTest>

using namespace DatabaseTest;

// Each test starts from a new fixture and opens the records itself, since how the file came about
// (by the queue code, by the records or by a newer layout) is what differs between them.
class tst_RecordsDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_fixture.setUp()); }
    void cleanup() { m_fixture.tearDown(); }

    void migratesAFileOfTheQueueTablesAndKeepsThem();
    void freshFolderServesBothTheRecordsAndTheQueues();
    void reopeningKeepsTheLayout();
    void refusesAFileOfANewerLayout();
    void failedWorkLeavesNothing();
    void twoConnectionsKeepEachOthersRows();

private:
    // Counts through the shell, a connection apart from the records' own, so it sees committed
    // rows only. The table name goes into the statement as it is and must be a plain identifier.
    int count(const QString &table) const
    {
        return m_fixture.sql(QStringLiteral("SELECT count(*) FROM ") + table).trimmed().toInt();
    }

    Fixture m_fixture;
};

// Fills a file through the queue code, lets the records open it, then loads it through the queue
// code again: the migration may add tables and change the journal mode but must keep the stored
// queue and driver.
void tst_RecordsDatabase::migratesAFileOfTheQueueTablesAndKeepsThem()
{
    // A file as the queue code writes it: four tables, no layout version, rollback journal.
    QVERIFY(openDatabase(m_fixture.dir()));
    QVERIFY(storePrinters({queue(QStringLiteral("Floor 2"), QStringLiteral("lpd://10.0.0.9/q"))},
                          QStringLiteral("10.0.0.1")));
    Driver driver;
    driver.name = QStringLiteral("Laser 5");
    driver.version = QStringLiteral("3");
    driver.environment = QStringLiteral("Windows x64");
    QVERIFY(storeDrivers({driver}));
    // Closed so that the shell looks at the file as the queue code leaves it behind.
    closeDatabase();
    // 0 is what SQLite reports for a file whose version was never set, which is how a file from
    // before the records can be told.
    QCOMPARE(m_fixture.sql(QStringLiteral("PRAGMA user_version")).trimmed(), QStringLiteral("0"));
    QCOMPARE(m_fixture.sql(QStringLiteral("PRAGMA journal_mode")).trimmed(),
             QStringLiteral("delete"));

    RecordsDatabase records;
    QVERIFY2(records.open(m_fixture.dir()), qPrintable(records.errorString()));
    QCOMPARE(m_fixture.sql(QStringLiteral("PRAGMA user_version")).trimmed(),
             QString::number(RecordsDatabase::schemaVersion));
    // Write-ahead logging is recorded in the file itself, so the shell's separate connection
    // reports it too.
    QCOMPARE(m_fixture.sql(QStringLiteral("PRAGMA journal_mode")).trimmed(), QStringLiteral("wal"));
    // The inner query sorts the names so that the joined text has a predictable order. Seven
    // tables are expected: the four of the queue code and three added by the migration.
    const QString tables = m_fixture.sql(
        QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                       "WHERE type = 'table' ORDER BY name)"));
    QCOMPARE(tables.trimmed(), QStringLiteral("drivers files history printers rollout_devices "
                                              "rollouts secret"));

    // The queue code still reads what it stored, with the records open beside it.
    QVERIFY(openDatabase(m_fixture.dir()));
    // The loaded object is held to the end of the test, because the printers and drivers checked
    // below are reached through it.
    const std::unique_ptr<KVN> stored = loadDatabase();
    QVERIFY(stored);
    QCOMPARE(stored->printers().size(), 1);
    QCOMPARE(stored->printers().first()->name, QStringLiteral("Floor 2"));
    QCOMPARE(stored->drivers().size(), 1);
    QCOMPARE(stored->drivers().first()->name, QStringLiteral("Laser 5"));
}

// The opposite order to the migration test: the records create the file first, and the queue code
// then has to work in a file that already has a layout version and a write-ahead log.
void tst_RecordsDatabase::freshFolderServesBothTheRecordsAndTheQueues()
{
    RecordsDatabase records;
    QVERIFY2(records.open(m_fixture.dir()), qPrintable(records.errorString()));
    QVERIFY(openDatabase(m_fixture.dir()));
    QVERIFY(storePrinters({queue(QStringLiteral("A"), QStringLiteral("lpd://10.0.0.9/a"))},
                          QStringLiteral("10.0.0.1")));
    // write() passes its connection to the function and takes the returned bool as the verdict.
    // Here true commits, which is why the shell can count the row below.
    QVERIFY(records.write([](QSqlDatabase &db) {
        return QSqlQuery(db).exec(QStringLiteral(
            "INSERT INTO history (time, device, action) VALUES ('2026-01-01T00:00:00.000Z', "
            "'10.0.0.1', 'reboot')"));
    }));
    QCOMPARE(count(QStringLiteral("printers")), 1);
    QCOMPARE(count(QStringLiteral("history")), 1);
}

// Opening a file that already has the current layout must neither recreate its tables nor change
// the version.
void tst_RecordsDatabase::reopeningKeepsTheLayout()
{
    {
        // The inner scope destroys the first object, so the second one opens the file anew.
        RecordsDatabase records;
        QVERIFY(records.open(m_fixture.dir()));
        QVERIFY(records.write([](QSqlDatabase &db) {
            return QSqlQuery(db).exec(QStringLiteral(
                "INSERT INTO history (time, device, action) VALUES "
                "('2026-01-01T00:00:00.000Z', '10.0.0.1', 'reboot')"));
        }));
    }
    RecordsDatabase again;
    QVERIFY2(again.open(m_fixture.dir()), qPrintable(again.errorString()));
    QCOMPARE(count(QStringLiteral("history")), 1);
    QCOMPARE(m_fixture.sql(QStringLiteral("PRAGMA user_version")).trimmed(),
             QString::number(RecordsDatabase::schemaVersion));
}

void tst_RecordsDatabase::refusesAFileOfANewerLayout()
{
    // The records have not been opened yet, so the folder may not exist, and the shell creates a
    // file but no folder for it.
    QVERIFY(QDir().mkpath(m_fixture.dir()));
    // 7 only has to be above RecordsDatabase::schemaVersion. When the layout version reaches it,
    // this number must be raised for the test to keep its meaning.
    QCOMPARE(m_fixture.sql(QStringLiteral("CREATE TABLE later (x); PRAGMA user_version = 7;")),
             QString());
    RecordsDatabase records;
    QVERIFY(!records.open(m_fixture.dir()));
    // A refused file must not leave the object half open.
    QVERIFY(!records.isOpen());
    QVERIFY2(records.errorString().contains(QLatin1String("newer version")),
             qPrintable(records.errorString()));
    // Nothing was added to the file it does not understand.
    QCOMPARE(m_fixture.sql(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = "
                                          "'history'"))
                 .trimmed(),
             QStringLiteral("0"));
}

// The first statement succeeds and the function then reports failure: write() must roll the insert
// back, return false and keep the reason.
void tst_RecordsDatabase::failedWorkLeavesNothing()
{
    RecordsDatabase records;
    QVERIFY(records.open(m_fixture.dir()));
    QVERIFY(!records.write([&records](QSqlDatabase &db) {
        QSqlQuery(db).exec(QStringLiteral("INSERT INTO history (time, device, action) VALUES "
                                          "('2026-01-01T00:00:00.000Z', '10.0.0.1', 'reboot')"));
        // fail() records the text and returns false, so a step can report its error and end the
        // work in one statement.
        return records.fail(QStringLiteral("second step failed"), QString());
    }));
    // The rollback must not overwrite the reason given by the function.
    QCOMPARE(records.errorString(), QStringLiteral("second step failed"));
    QCOMPARE(count(QStringLiteral("history")), 0);
    // The connection is usable again afterwards.
    QVERIFY(records.write([](QSqlDatabase &db) {
        return QSqlQuery(db).exec(QStringLiteral(
            "INSERT INTO history (time, device, action) VALUES ('2026-01-01T00:00:00.000Z', "
            "'10.0.0.2', 'reboot')"));
    }));
    // One row, not two: the insert rolled back earlier did not linger in an open transaction to be
    // committed with this one.
    QCOMPARE(count(QStringLiteral("history")), 1);
}

// Two records objects on the same file write in turn, as two running programs would, and no row
// may be lost or refused.
void tst_RecordsDatabase::twoConnectionsKeepEachOthersRows()
{
    // The different names keep the two database connections apart. In Qt, a connection added under
    // a name in use replaces the earlier one.
    RecordsDatabase first(QStringLiteral("first"));
    RecordsDatabase second(QStringLiteral("second"));
    QVERIFY(first.open(m_fixture.dir()));
    QVERIFY(second.open(m_fixture.dir()));
    // Preparing, binding and executing all happen inside one write(), so each row is a transaction
    // of its own.
    const auto insert = [](RecordsDatabase &records, int n) {
        return records.write([n](QSqlDatabase &db) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("INSERT INTO history (time, device, action) VALUES "
                                         "('2026-01-01T00:00:00.000Z', ?, 'reboot')"));
            query.addBindValue(QStringLiteral("10.0.0.%1").arg(n));
            return query.exec();
        });
    };
    // Odd numbers go through the first connection and even ones through the second, ten rows each,
    // so each write after the first follows a commit made by the other.
    for (int n = 0; n < 20; ++n)
        QVERIFY(insert(n % 2 ? first : second, n));
    QCOMPARE(count(QStringLiteral("history")), 20);
}

QTEST_GUILESS_MAIN(tst_RecordsDatabase)
#include "tst_recordsdatabase.moc"
