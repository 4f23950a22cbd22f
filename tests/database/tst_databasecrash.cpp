// A store call killed in the middle leaves the database as it was before the call or as it
// is after it, never in between. The test program runs the store in a copy of itself
// ("--store DIRECTORY KIND COUNT") and kills that copy with SIGKILL while the transaction
// has already written into the database file.
#include "databasetest.h"

#include "device/driver.h"
#include "device/printer.h"
#include "queues/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <sys/types.h>

using namespace DatabaseTest;

namespace {

// Rows present before the killed call; the call replaces them and adds the rest.
constexpr int initialRows = 10;

QList<Printer> printers(int count, const QString &tag)
{
    QList<Printer> list;
    for (int i = 0; i < count; ++i) {
        Printer printer;
        printer.name = QStringLiteral("Q%1").arg(i);
        printer.uri = tag;
        printer.data = QString(400, QLatin1Char('p'));
        list << printer;
    }
    return list;
}

QList<Driver> drivers(int count, const QString &tag)
{
    QList<Driver> list;
    for (int i = 0; i < count; ++i) {
        Driver driver;
        driver.name = QStringLiteral("D%1").arg(i);
        driver.data = tag;
        driver.init = QString(400, QLatin1Char('i'));
        list << driver;
    }
    return list;
}

bool storeRows(const QString &kind, int count, const QString &tag)
{
    return kind == QLatin1String("printers") ? storePrinters(printers(count, tag), "A")
                                             : storeDrivers(drivers(count, tag));
}

// The column that tells the old rows from the new ones.
QString tagColumn(const QString &kind)
{
    return kind == QLatin1String("printers") ? QStringLiteral("uri") : QStringLiteral("data");
}

int storeInChild(const QString &directory, const QString &kind, int count)
{
    if (!openDatabase(directory))
        return 2;
    return storeRows(kind, count, QStringLiteral("new")) ? 0 : 3;
}

} // namespace

class TestDatabaseCrash : public QObject
{
    Q_OBJECT

private:
    Fixture m_fixture;

private slots:
    void init() { QVERIFY(m_fixture.setUp()); }
    void cleanup() { m_fixture.tearDown(); }

    void killedStoreIsAllOrNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("printers") << "printers";
        QTest::newRow("drivers") << "drivers";
    }

    void killedStoreIsAllOrNothing()
    {
        QFETCH(QString, kind);
        const QString dir = m_fixture.dir();
        const QString file = m_fixture.dbFile();
        const QString journal = file + QStringLiteral("-journal");
        QVERIFY(openDatabase(dir));
        QVERIFY(storeRows(kind, initialRows, QStringLiteral("old")));
        closeDatabase();
        const QString table = kind;
        const auto sql = [this](const QString &statement) { return m_fixture.sql(statement); };
        const QString before = sql("SELECT * FROM " + table + " ORDER BY id");
        const QString tag = tagColumn(kind);

        // Large enough that SQLite spills the transaction into the file before it commits;
        // should a fast machine finish first, try again with more.
        bool killedInside = false;
        int count = 20000;
        for (int attempt = 0; attempt < 4 && !killedInside; ++attempt, count *= 2) {
            const qint64 sizeBefore = QFileInfo(file).size();
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--store"), dir, kind, QString::number(count)});
            QVERIFY(child.waitForStarted(-1));
            while (child.state() == QProcess::Running) {
                if (QFile::exists(journal) && QFileInfo(file).size() > sizeBefore) {
                    ::kill(pid_t(child.processId()), SIGKILL);
                    break;
                }
                child.waitForFinished(1);
            }
            child.waitForFinished(-1);
            if (child.exitStatus() == QProcess::NormalExit)
                QCOMPARE(child.exitCode(), 0);
            killedInside = child.exitStatus() == QProcess::CrashExit && QFile::exists(journal);
            QCOMPARE(sql("PRAGMA integrity_check"), QStringLiteral("ok\n"));
            if (killedInside) {
                // The shell has rolled the hot journal back.
                QCOMPARE(sql("SELECT * FROM " + table + " ORDER BY id"), before);
                QVERIFY(!QFile::exists(journal));
                break;
            }
            // Finished, or killed just after the commit: every row of the call is there.
            QCOMPARE(sql("SELECT count(*), group_concat(DISTINCT " + tag + ") FROM " + table),
                     QString::number(count) + "|new\n");
            QCOMPARE(sql("DELETE FROM " + table + " WHERE id > " + QString::number(initialRows) +
                         "; UPDATE " + table + " SET " + tag + " = 'old'; VACUUM;"),
                     QString());
            QCOMPARE(sql("SELECT * FROM " + table + " ORDER BY id"), before);
        }
        QVERIFY2(killedInside, "every store finished before it could be killed");

        // The database is usable afterwards.
        QVERIFY(openDatabase(dir));
        QVERIFY(storeRows(kind, initialRows + 1, QStringLiteral("later")));
        closeDatabase();
        QCOMPARE(sql("SELECT count(*) FROM " + table), QString::number(initialRows + 1) + '\n');
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--store") == 0)
        return storeInChild(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]),
                            QByteArray(argv[4]).toInt());
    TestDatabaseCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_databasecrash.moc"
