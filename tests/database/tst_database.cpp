// Opening, repairing and storing into the local database, checked through the sqlite3
// shell as an outside reader of the file.
#include "../foundation/stderrcapture.h"
#include "databasetest.h"

#include "base/debuglog.h"

#include "device/driver.h"
#include "device/kvn.h"
#include "device/printer.h"
#include "queues/database.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

using namespace DatabaseTest;

// Drives the database functions through their public calls and reads the results back with the
// sqlite3 shell, a separate process that sees only what was committed. Each test function and each
// data row gets a new temporary folder from the fixture; the database directory in it does not
// exist until openDatabase() or the test creates it. Some tests prepare a damaged or incomplete
// file with the shell first, others check identity rules, round trips and rollback. The open
// database, the current directory and the last error are shared by the whole process, so tests
// close, reset or overwrite them on purpose.
Q_DECLARE_METATYPE(Driver)
Q_DECLARE_METATYPE(std::function<void(const QString &)>)
Q_DECLARE_METATYPE(std::function<bool()>)

namespace {

// Compared letter for letter with the shell's .schema output. SQLite keeps a CREATE statement as
// it was written, so odd spacing such as "name TEXT , location" and the order of the tables are
// part of the expectation.
const QString schemaText = QStringLiteral(
    "CREATE TABLE files (id INTEGER PRIMARY KEY, name TEXT UNIQUE, filetime INT, filename "
    "TEXT);\n"
    "CREATE TABLE printers (id INTEGER PRIMARY KEY, name TEXT , location TEXT, comment TEXT, "
    "uri TEXT, tpid INTEGER, szClass TEXT, szDriver TEXT, port INTEGER, driver TEXT, members "
    "TEXT, attribute TEXT, data TEXT, secdesc TEXT, source TEXT);\n"
    "CREATE TABLE drivers (id INTEGER PRIMARY KEY, name TEXT, version INTEGER,  environment "
    "INTEGER, data TEXT, init TEXT, files TEXT);\n"
    "CREATE TABLE secret (id INTEGER PRIMARY KEY, ip TEXT UNIQUE, passwd TEXT);\n");

// The statement of one table, as the schema above holds it.
QString createStatement(const QString &table)
{
    for (const QString &line : schemaText.split(QLatin1Char('\n'))) {
        // Works because each statement takes one line of the schema text. The blank after the name
        // makes the match exact; an unknown table gives a null string.
        if (line.startsWith(QStringLiteral("CREATE TABLE ") + table + QLatin1Char(' ')))
            return line;
    }
    return QString();
}

// Version and environment are text in the record but integers in the table. The init text and the
// file list stay at their defaults, so tests that need them set them afterwards.
Driver driverRecord(const QString &name, const QString &version, const QString &environment,
                    const QString &data = QString())
{
    Driver driver;
    driver.name = name;
    driver.version = version;
    driver.environment = environment;
    driver.data = data;
    return driver;
}

} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT

private:
    // Runs on the fixture's own file whether or not the database is open. The shell creates a
    // missing file, which the repair tests use to build one, but not a missing folder.
    QString sql(const QString &statement) const { return m_fixture.sql(statement); }

    Fixture m_fixture;
    // Just the path, copied in init(); setting up the fixture does not create this directory.
    QString m_dir;

private slots:
    void init()
    {
        // Runs before each data row as well, so ids start at 1 again in each of them.
        QVERIFY(m_fixture.setUp());
        m_dir = m_fixture.dir();
    }

    // The fixture closes the database and leaves its directory before the temporary folder is
    // deleted, because openDatabase() makes the database directory the current one and a folder in
    // use can't be removed on some platforms.
    void cleanup() { m_fixture.tearDown(); }

    void createsDirectoriesAndSchema()
    {
        Capture capture;
        QVERIFY2(openDatabase(m_dir), qPrintable(lastDatabaseError()));
        const QString store = m_dir + QStringLiteral("/files");
        // The list is compared as a whole, so the order counts too: the database directory first,
        // then the file store inside it.
        QCOMPARE(capture.entries(),
                 (QList<Entry>{{EventLog::Information, "Creating \"" + m_dir + "\" ..."},
                               {EventLog::Information, "Creating \"" + store + "\" ..."}}));
        QVERIFY(QFileInfo(store).isDir());
        // The current path comes back with symbolic links resolved, and the temporary folder may
        // lie behind one, so the expected side is made canonical. databaseDirectory() returns the
        // path as it was passed in.
        QCOMPARE(QDir::currentPath(), QDir(m_dir).canonicalPath());
        QCOMPARE(databaseDirectory(), m_dir);
        closeDatabase();
        QCOMPARE(databaseDirectory(), QString());
        QCOMPARE(sql(".schema"), schemaText);

        // Opening it again creates nothing and changes nothing.
        capture.entries().clear();
        QVERIFY2(openDatabase(m_dir), qPrintable(lastDatabaseError()));
        QVERIFY(capture.entries().isEmpty());
        closeDatabase();
        QCOMPARE(sql(".schema"), schemaText);
    }

    void openFailures_data()
    {
        // The directory is relative to the fixture's root, prepare receives the full path and puts
        // the obstacle in place, and error is the expected start of the message, with %1 standing
        // for the root.
        QTest::addColumn<QString>("directory");
        QTest::addColumn<std::function<void(const QString &)>>("prepare");
        QTest::addColumn<QString>("error");
        const auto nothing = [](const QString &) {};
        // Neither a nor b exists. Creating the missing parent as well would make this open
        // succeed.
        QTest::newRow("only one level is created")
            << "/a/b" << std::function<void(const QString &)>(nothing)
            << "Failed to create directory %1/a/b";
        QTest::newRow("file store blocked by a file")
            << "/db" << std::function<void(const QString &)>([](const QString &dir) {
                   // The directory itself is fine here; a plain file holds the name the store
                   // folder needs.
                   QDir().mkpath(dir);
                   writeFile(dir + "/files", "x");
               })
            << "Failed to create directory %1/db/files";
        QTest::newRow("database file is a folder")
            << "/db" << std::function<void(const QString &)>([](const QString &dir) {
                   // The file store is made beforehand so that the open gets past it and fails at
                   // the database file.
                   QDir().mkpath(dir + "/files");
                   QDir().mkpath(dir + "/kvndb");
               })
            << "Failed open database: ";
        QTest::newRow("database file is no database")
            << "/db" << std::function<void(const QString &)>([](const QString &dir) {
                   // SQLite does not look at a file's header until the first statement runs, so
                   // the open itself succeeds and the error comes from the first table, files.
                   QDir().mkpath(dir + "/files");
                   writeFile(dir + "/kvndb", QByteArray(4096, 'x'));
               })
            << "Failed to create database table files: file is not a database";
    }

    void openFailures()
    {
        QFETCH(QString, directory);
        QFETCH(std::function<void(const QString &)>, prepare);
        QFETCH(QString, error);
        const QString dir = m_fixture.root() + directory;
        prepare(dir);
        QVERIFY(!openDatabase(dir));
        // Has to wait until here, because the data function runs before init() has made a root for
        // the row.
        error.replace(QStringLiteral("%1"), m_fixture.root());
        QVERIFY2(lastDatabaseError().startsWith(error), qPrintable(lastDatabaseError()));
        QCOMPARE(databaseDirectory(), QString());
        // A failed open must leave nothing half open: the store is refused, and its own error
        // takes the place of the open's.
        QVERIFY(!storeDrivers({Driver()}));
        QCOMPARE(lastDatabaseError(), QStringLiteral("Database is not open"));
    }

    void repairsMissingTable_data()
    {
        QTest::addColumn<QString>("missing");
        for (const char *table : {"files", "printers", "drivers", "secret"})
            QTest::newRow(table) << QString::fromLatin1(table);
    }

    void repairsMissingTable()
    {
        QFETCH(QString, missing);
        // The shell can create the database file but not the folder around it.
        QVERIFY(QDir().mkpath(m_dir));
        QStringList statements;
        for (const char *table : {"files", "printers", "drivers", "secret"}) {
            if (missing != QLatin1String(table))
                statements << createStatement(QString::fromLatin1(table));
        }
        // A row in a table that is present must survive the repair.
        const QString keep = missing == "drivers" ? "files" : "drivers";
        statements << "INSERT INTO " + keep + " (id, name) VALUES (7, 'kept');";
        // Empty output means success; a failing shell answers with text that starts with "sqlite3
        // failed: ".
        QCOMPARE(sql(statements.join(QLatin1Char(' '))), QString());

        QVERIFY2(openDatabase(m_dir), qPrintable(lastDatabaseError()));
        closeDatabase();
        QCOMPARE(
            sql("SELECT name FROM sqlite_master WHERE type = 'table' AND name = '" + missing + "'"),
            missing + "\n");
        // The full list shows that the repair added the one table and nothing else. The inner
        // query sorts the names, so the result doesn't depend on which table was created last.
        QCOMPARE(sql(QStringLiteral("SELECT group_concat(name) FROM (SELECT name FROM "
                                    "sqlite_master WHERE type = 'table' ORDER BY name)")),
                 QStringLiteral("drivers,files,printers,secret\n"));
        QCOMPARE(sql("SELECT id, name FROM " + keep), QStringLiteral("7|kept\n"));
    }

    void repairIsLogged()
    {
        // With both directories present, the repair of printers and secret is the only work left
        // for the open.
        QVERIFY(QDir().mkpath(m_dir + "/files"));
        QCOMPARE(sql(createStatement("drivers") + createStatement("files")), QString());
        // The level is global. It goes back to 0 before the first check, since a failing check
        // would return and leave logging on for later tests; that is why the result is kept in
        // opened first.
        setDebugLevel(1);
        StderrCapture capture;
        const bool opened = openDatabase(m_dir);
        const QByteArray log = capture.text();
        setDebugLevel(0);
        QVERIFY(opened);
        // The log names the resolved directory, which can differ from the path passed in when the
        // temporary folder is reached through a link.
        const QByteArray directory = QDir(m_dir).canonicalPath().toUtf8();
        QCOMPARE(log, "[database] initialized database " + directory +
                          "/kvndb\n"
                          "[database] create missing table printers.\n"
                          "[database] create missing table secret.\n");
    }

    void failedRepairLeavesItClosed()
    {
        QVERIFY(QDir().mkpath(m_dir));
        // A view takes the name of the missing table, so that creating it fails.
        QCOMPARE(sql(createStatement("files") + createStatement("printers") +
                     createStatement("drivers") + "CREATE VIEW secret AS SELECT 1;"),
                 QString());
        QVERIFY(!openDatabase(m_dir));
        QVERIFY2(lastDatabaseError().startsWith("Failed to create database table secret: "),
                 qPrintable(lastDatabaseError()));
        QCOMPARE(databaseDirectory(), QString());
        // The printers table exists and is intact, but a partly repaired database must not accept
        // records.
        QVERIFY(!storePrinters({queue("Q1", "u")}, "A"));
        QCOMPARE(lastDatabaseError(), QStringLiteral("Database is not open"));
    }

    void closedDatabaseRefusesEverything()
    {
        QVERIFY(openDatabase(m_dir));
        closeDatabase();
        QBuffer image;
        image.open(QIODevice::WriteOnly);
        bool failed = false;
        // Each entry returns true when the call was wrongly let through, which brings the
        // different ways of refusing to one form: false, a null pointer, or -1 for a file time.
        // storeFile() must both return false and set its flag, so the entry is also true when the
        // flag stayed unset.
        const QList<std::function<bool()>> calls = {
            [] { return storePrinters({queue("Q1", "u")}, "A"); },
            [] { return storeDrivers({driverRecord("D", "3", "Windows x64")}); },
            [&failed] { return storeFile("__DRIV000001", "a.dll", &failed) || !failed; },
            [] { return fileTime("a.dll") != -1; },
            [] { return loadDatabase() != nullptr; },
            [&image] { return makeImage(&image, {queue("Q1", "")}, {}); },
        };
        for (int i = 0; i < calls.size(); ++i) {
            // Plants another error before each call. Otherwise the message left by the previous
            // call would satisfy the check even if this one reported nothing.
            reportSqlError(QStringLiteral("stale"));
            // The message is the position in the list, counted from 0, so "2" means storeFile().
            QVERIFY2(!calls.at(i)(), qPrintable(QString::number(i)));
            QCOMPARE(lastDatabaseError(), QStringLiteral("Database is not open"));
        }
        // The refusal has to come before the first byte is written to the device.
        QCOMPARE(image.data(), QByteArray());
    }

    // Each row: store calls "source|name=uri,name=uri", then the table as sqlite3 shows it.
    void queueIdentity_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("table");
        // Name and source together identify a queue. The second call finds row 1 and changes its
        // uri, so the id stays 1.
        QTest::newRow("same name and source replaces")
            << QStringList{"A|Q1=u1", "A|Q1=u2"} << "1|Q1|A|u2\n";
        QTest::newRow("other source adds")
            << QStringList{"A|Q1=u1", "B|Q1=u2"} << "1|Q1|A|u1\n2|Q1|B|u2\n";
        QTest::newRow("other name adds")
            << QStringList{"A|Q1=u1", "A|Q2=u2"} << "1|Q1|A|u1\n2|Q2|A|u2\n";
        // Row 1 is updated in place. Deleting and inserting it again would give it the next free
        // id, 3, and put it after the queue of source B.
        QTest::newRow("replacing keeps the id")
            << QStringList{"A|Q1=u1", "B|Q1=u2", "A|Q1=u3"} << "1|Q1|A|u3\n2|Q1|B|u2\n";
        QTest::newRow("twice in one call") << QStringList{"A|Q1=u1,Q1=u2"} << "1|Q1|A|u2\n";
        // Q1 and q1 are two queues, so names are compared with their case.
        QTest::newRow("names differ in case")
            << QStringList{"A|Q1=u1,q1=u2"} << "1|Q1|A|u1\n2|q1|A|u2\n";
    }

    void queueIdentity()
    {
        QFETCH(QStringList, calls);
        QVERIFY(openDatabase(m_dir));
        for (const QString &call : calls) {
            // "A|Q1=u1,Q1=u2" splits into source A and two queues named Q1, stored by a single
            // call. A value in these rows therefore can't contain a bar or a comma.
            const QString source = call.section(QLatin1Char('|'), 0, 0);
            QList<Printer> printers;
            for (const QString &item : call.section(QLatin1Char('|'), 1).split(QLatin1Char(',')))
                printers << queue(item.section('=', 0, 0), item.section('=', 1));
            QVERIFY2(storePrinters(printers, source), qPrintable(lastDatabaseError()));
        }
        QTEST(sql("SELECT id, name, source, uri FROM printers ORDER BY id"), "table");
    }

    // Each row: the drivers stored one call each, then the table as sqlite3 shows it.
    void driverIdentity_data()
    {
        // The table shows id, name, version, environment and data. The environment appears as its
        // number: 1 for "Windows NT x86", 6 for "Windows x64".
        QTest::addColumn<QList<Driver>>("drivers");
        QTest::addColumn<QString>("table");
        const QString x86 = QStringLiteral("Windows NT x86");
        const QString x64 = QStringLiteral("Windows x64");
        QTest::newRow("same triple replaces")
            << QList<Driver>{driverRecord("D", "3", x86, "a"), driverRecord("D", "3", x86, "b")}
            << "1|D|3|1|b\n";
        QTest::newRow("other version adds")
            << QList<Driver>{driverRecord("D", "3", x86, "a"), driverRecord("D", "2", x86, "b")}
            << "1|D|3|1|a\n2|D|2|1|b\n";
        QTest::newRow("other environment adds")
            << QList<Driver>{driverRecord("D", "3", x86, "a"), driverRecord("D", "3", x64, "b")}
            << "1|D|3|1|a\n2|D|3|6|b\n";
        QTest::newRow("other name adds")
            << QList<Driver>{driverRecord("D", "3", x86, "a"), driverRecord("E", "3", x86, "b")}
            << "1|D|3|1|a\n2|E|3|1|b\n";
        // "3" and "03" both become the integer 3, so the second record replaces the first.
        QTest::newRow("versions compare as numbers")
            << QList<Driver>{driverRecord("D", "3", x86, "a"), driverRecord("D", "03", x86, "b")}
            << "1|D|3|1|b\n";
        // Two different names share number 1, so the second driver overwrites the first although
        // the texts differ.
        QTest::newRow("environments compare by number")
            << QList<Driver>{driverRecord("D", "3", x86, "a"),
                             driverRecord("D", "3", "Windows NT ARM", "b")}
            << "1|D|3|1|b\n";
        // An empty version, "0" and "abc" all become 0. The three records meet in one row, and the
        // last one's data, c, remains.
        QTest::newRow("empty version is 0")
            << QList<Driver>{driverRecord("D", "", x86, "a"), driverRecord("D", "0", x86, "b"),
                             driverRecord("D", "abc", x86, "c")}
            << "1|D|0|1|c\n";
        // A name may contain a slash without being cut there: "HP/Laser" and "HP" remain two
        // drivers.
        QTest::newRow("name with slashes") << QList<Driver>{driverRecord("HP/Laser", "3", x86, "a"),
                                                            driverRecord("HP", "3", x86, "b")}
                                           << "1|HP/Laser|3|1|a\n2|HP|3|1|b\n";
    }

    void driverIdentity()
    {
        QFETCH(QList<Driver>, drivers);
        QVERIFY(openDatabase(m_dir));
        for (const Driver &driver : drivers)
            QVERIFY2(storeDrivers({driver}), qPrintable(lastDatabaseError()));
        QTEST(sql("SELECT id, name, version, environment, data FROM drivers ORDER BY id"), "table");
        // DISTINCT folds equal rows, so a single line proves the types for all rows. A number
        // stored as text would show up as another line.
        QCOMPARE(sql("SELECT DISTINCT typeof(version) || typeof(environment) FROM drivers"),
                 QStringLiteral("integerinteger\n"));

        // The same drivers again, in one call, change nothing but the data.
        const QString before = sql("SELECT id, name, version, environment FROM drivers");
        // In one call, records of the same identity still have to find each other's row, and none
        // may get a new id.
        QVERIFY(storeDrivers(drivers));
        QCOMPARE(sql("SELECT id, name, version, environment FROM drivers"), before);
    }

    void recordsComeBackAsStored()
    {
        QVERIFY(openDatabase(m_dir));
        Printer printer;
        printer.name = "Q1";
        printer.info = "the comment";
        printer.location = "2nd floor";
        printer.uri = "lpd://10.0.0.9/q";
        printer.driver = "Laser 5";
        printer.rawPort = "9100";
        printer.thinprintId = "12";
        printer.thinprintClass = "class";
        printer.thinprintDriver = "tpdrv";
        printer.attribute = "attr";
        // The empty entry in the middle checks that splitting the stored text keeps empty parts;
        // dropping it would shift m3 to second place.
        printer.members = QStringList{"m1", "", "m3"};
        printer.data = "smb data";
        printer.secdesc = "sd";
        printer.source = "ignored: the call's source wins";
        Driver driver = driverRecord("Laser 5", "2", "Windows x64", "ddata");
        driver.init = "dinit";
        // The repeated name is deliberate: the list keeps its order and its duplicates.
        driver.files = QStringList{"a.dll", "b.dll", "a.dll"};
        QVERIFY(storePrinters({printer}, "10.0.0.5"));
        // "First" is stored ahead of the full record and so comes back as driver 0, the full one
        // as driver 1.
        QVERIFY(storeDrivers({driverRecord("First", "3", "Windows 4.0"), driver}));

        // The comment and the location are stored crosswise to their column names.
        QCOMPARE(sql("SELECT location, comment, tpid, typeof(tpid), port, typeof(port), szClass, "
                     "szDriver, source, hex(members) FROM printers"),
                 "the comment|2nd floor|12|integer|9100|integer|class|tpdrv|10.0.0.5|" +
                     QString::fromLatin1(QByteArray("m1\n\nm3").toHex().toUpper()) + "\n");
        // Lists are stored as one text joined with line feeds. Hex keeps those apart from the line
        // feeds the shell prints itself.
        QCOMPARE(sql("SELECT hex(files) FROM drivers WHERE name = 'Laser 5'"),
                 QString::fromLatin1(QByteArray("a.dll\nb.dll\na.dll").toHex().toUpper()) + "\n");

        const std::unique_ptr<KVN> kvn = loadDatabase();
        QVERIFY(kvn);
        QCOMPARE(kvn->name(), QString());
        QCOMPARE(kvn->printerCount(), 1);
        // The call's source replaced the record's own, so the expected record is adjusted before
        // the comparison.
        printer.source = "10.0.0.5";
        const Printer *loaded = kvn->printer(0);
        // The fields below are compared one by one as well, so the test doesn't rest on what
        // toXml() includes.
        QCOMPARE(loaded->toXml(), printer.toXml());
        QCOMPARE(loaded->source, printer.source);
        QCOMPARE(loaded->info, printer.info);
        QCOMPARE(loaded->location, printer.location);
        QCOMPARE(loaded->driver, printer.driver);
        QCOMPARE(loaded->attribute, printer.attribute);
        QCOMPARE(loaded->members, printer.members);
        QCOMPARE(kvn->driverCount(), 2);
        QCOMPARE(kvn->driver(0)->name, QStringLiteral("First"));
        // The table holds the environment as a number; loading turns it back into the name.
        QCOMPARE(kvn->driver(0)->environment, QStringLiteral("Windows 4.0"));
        const Driver *loadedDriver = kvn->driver(1);
        QCOMPARE(loadedDriver->toXml(), driver.toXml());
        QCOMPARE(loadedDriver->files, driver.files);
    }

    // The round trip is not exact for numbers: a queue without a port or thinprint id and a driver
    // without a version come back with the text "0", not with an empty string.
    void emptyNumbersComeBackAsZero()
    {
        QVERIFY(openDatabase(m_dir));
        QVERIFY(storePrinters({queue("Q1", "u")}, "A"));
        QVERIFY(storeDrivers({driverRecord("D", "", "Windows NT x86")}));
        QCOMPARE(sql("SELECT tpid, port FROM printers"), QStringLiteral("0|0\n"));
        const std::unique_ptr<KVN> kvn = loadDatabase();
        QVERIFY(kvn);
        QCOMPARE(kvn->printer(0)->rawPort, QStringLiteral("0"));
        QCOMPARE(kvn->printer(0)->thinprintId, QStringLiteral("0"));
        QCOMPARE(kvn->driver(0)->version, QStringLiteral("0"));
    }

    void valuesAreStoredVerbatim_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << "O'Brien";
        QTest::newRow("double quote") << "a\"b";
        // Pasted into a quoted SQL literal, this would end the literal and run a second statement.
        QTest::newRow("statement") << "x'); DROP TABLE printers; --";
        QTest::newRow("semicolons") << ";;;";
        // Covers SQLite's parameter forms and Qt's %1 marker, in case a value ever passes through
        // text substitution.
        QTest::newRow("placeholders") << "? :name @p %1";
        // The last character lies beyond 16 bits, so it takes two QChars in memory and four bytes
        // in UTF-8.
        QTest::newRow("non-ASCII") << QStringLiteral("B\u00fcro \u4e2d \U0001F5A8");
        QTest::newRow("line feed") << "two\nlines";
    }

    void valuesAreStoredVerbatim()
    {
        QFETCH(QString, value);
        QVERIFY(openDatabase(m_dir));
        Printer printer = queue(value, value);
        printer.info = value;
        QVERIFY(storePrinters({printer}, value));
        // The second store has to find the first row by a name and source that hold the special
        // characters. Failing that, the query below would print two lines instead of one.
        QVERIFY(storePrinters({printer}, value));
        QVERIFY(storeDrivers({driverRecord(value, "3", "Windows x64", value)}));
        const QString hex = QString::fromLatin1(value.toUtf8().toHex().toUpper());
        // The info text is read from the location column, where the store puts it. Hex spares the
        // comparison from quotes and line feeds in the value.
        QCOMPARE(sql("SELECT hex(name), hex(source), hex(uri), hex(location) FROM printers"),
                 (QStringList{hex, hex, hex, hex}.join(QLatin1Char('|')) + '\n'));
        QCOMPARE(sql("SELECT hex(name), hex(data) FROM drivers"), hex + '|' + hex + '\n');
        // Four tables are still there, so nothing in a value was run as a statement.
        QCOMPARE(sql("SELECT count(*) FROM sqlite_master WHERE type = 'table'"),
                 QStringLiteral("4\n"));
        const std::unique_ptr<KVN> kvn = loadDatabase();
        QVERIFY(kvn);
        QCOMPARE(kvn->printer(0)->name, value);
        QCOMPARE(kvn->printer(0)->source, value);
        QCOMPARE(kvn->driver(0)->name, value);
    }

    // A failing record undoes the whole call, shows its box and leaves its text.
    void failedStoreChangesNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<std::function<bool()>>("store");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("queues") << "printers" << std::function<bool()>([] {
            // The bad record stands in the middle: ok1 is written before the failure and has to be
            // undone, ok2 must not be written after it.
            return storePrinters({queue("ok1", "u"), queue("bad", "u"), queue("ok2", "u")}, "A");
        }) << "Store queue"
                                << "Failed to store queue \"bad\"";
        QTest::newRow("drivers") << "drivers" << std::function<bool()>([] {
            return storeDrivers(
                {driverRecord("ok1", "3", "Windows x64"), driverRecord("bad", "3", "Windows x64")});
        }) << "Store driver"
                                 << "Failed to store driver \"bad\"";
    }

    void failedStoreChangesNothing()
    {
        QFETCH(QString, table);
        QFETCH(std::function<bool()>, store);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QVERIFY(openDatabase(m_dir));
        // The trigger makes SQLite refuse just the record named "bad". RAISE(ABORT) undoes only
        // its own statement and leaves the transaction open, so ok1 disappears only if the store
        // rolls back. The row inserted here shows that older content survives.
        QCOMPARE(sql("INSERT INTO " + table + " (name) VALUES ('ok1'); CREATE TRIGGER refuse " +
                     "BEFORE INSERT ON " + table + " WHEN NEW.name = 'bad' BEGIN " +
                     "SELECT RAISE(ABORT, 'refused by trigger'); END;"),
                 QString());
        const QString before = sql("SELECT * FROM " + table);

        Capture capture;
        QVERIFY(!store());
        // One box for the whole call, not one for each record.
        QCOMPARE(capture.warnings().size(), 1);
        QCOMPARE(capture.warnings().at(0).first, title);
        // Compared by its start, since more text may follow the trigger's message.
        QVERIFY2(capture.warnings().at(0).second.startsWith(message + ": refused by trigger"),
                 qPrintable(capture.warnings().at(0).second));
        QVERIFY2(lastDatabaseError().startsWith(message + ": refused by trigger"),
                 qPrintable(lastDatabaseError()));
        QCOMPARE(sql("SELECT * FROM " + table), before);
        // The write lock is gone: another program can write at once.
        QCOMPARE(sql("DELETE FROM " + table + " WHERE name = 'nothing'"), QString());

        // The error stays available to other contexts until the next one.
        reportSqlError(QString());
        QVERIFY2(lastDatabaseError().startsWith("database text: refused by trigger"),
                 qPrintable(lastDatabaseError()));
    }

    void failedLoadReportsError()
    {
        QVERIFY(openDatabase(m_dir));
        QVERIFY(storePrinters({queue("Q1", "u")}, "A"));
        // Dropped after the open, because opening would create the table again.
        QCOMPARE(sql("DROP TABLE drivers"), QString());
        // The printers table could still be read, but a partial result is not handed out: the
        // pointer is null.
        QVERIFY(!loadDatabase());
        QVERIFY2(lastDatabaseError().contains("no such table: drivers"),
                 qPrintable(lastDatabaseError()));
    }

    void reopeningMovesToTheOtherDirectory()
    {
        QVERIFY(openDatabase(m_dir));
        QVERIFY(storePrinters({queue("Q1", "u")}, "A"));
        const QString other = m_fixture.root() + QStringLiteral("/other");
        // Opened without closing the first database, so the call itself has to switch over.
        QVERIFY(openDatabase(other));
        QCOMPARE(databaseDirectory(), other);
        QCOMPARE(QDir::currentPath(), QDir(other).canonicalPath());
        QVERIFY(storePrinters({queue("Q2", "u")}, "A"));
        // Each file holds only its own queue: Q2 went to the new directory, and the old file still
        // has just Q1.
        QCOMPARE(sql("SELECT name FROM printers"), QStringLiteral("Q1\n"));
        QCOMPARE(sqlite(other + "/kvndb", "SELECT name FROM printers"), QStringLiteral("Q2\n"));
    }
};

// Runs with a QCoreApplication and no widgets; the test that provokes a warning box collects it
// through Capture's hook.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
