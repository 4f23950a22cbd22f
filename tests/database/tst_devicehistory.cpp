// The history of actions in the records: a row as the sqlite3 shell reads it back (every
// column, the time's stored form, NULLs), appending without open records, a row the records
// refuse, reading by device and time, the dates --since takes, and the CSV and JSON written
// for a list.
#include "databasetest.h"

#include "records/devicehistory.h"
#include "records/recordsdatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSysInfo>
#include <QtTest>

using namespace DatabaseTest;

// Each test function, and each data row, works on records opened afresh by init().
// DeviceHistory::append() takes no database, so the tests hand it m_records through
// RecordsDatabase::setShared() and then look at the result from outside, with the sqlite3 shell,
// or through read().
class tst_DeviceHistory : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The fixture comes first, because dir(), where the records are opened, belongs to it.
        QVERIFY(m_fixture.setUp());
        QVERIFY2(m_records.open(m_fixture.dir()), qPrintable(m_records.errorString()));
        RecordsDatabase::setShared(&m_records);
    }
    void cleanup()
    {
        // The records let go of their file before the fixture that supplied the folder is torn
        // down. After appendWithoutRecordsIsANoOp() this is a second close(), so closing records
        // that are already closed has to be harmless.
        m_records.close();
        m_fixture.tearDown();
    }

    void appendStoresEveryColumn();
    void appendWithoutRecordsIsANoOp();
    void appendThatFailsIsReported();
    void readSelects_data();
    void readSelects();
    void parseTime_data();
    void parseTime();
    void renderKeepsDetailsWhole();

private:
    // Builds an entry with a chosen time and the outcome "ok". User, workstation, error, duration
    // and rollout stay unset, which the tests rely on when they expect NULL columns or empty CSV
    // fields.
    static HistoryEntry at(const QString &time, const QString &device, const QString &action)
    {
        HistoryEntry entry(device, action);
        entry.time = QDateTime::fromString(time, Qt::ISODateWithMs);
        entry.outcome = QLatin1String(HistoryEntry::ok);
        return entry;
    }

    Fixture m_fixture;
    // One object lives through the whole run and is opened and closed around each test function,
    // so a test must not count on rows from an earlier one.
    RecordsDatabase m_records{QStringLiteral("history-test")};
};

// Appends one entry that leaves time, user and workstation to be filled in and one that gives
// time, user and rollout itself, then compares the columns the shell prints.
void tst_DeviceHistory::appendStoresEveryColumn()
{
    // append() is static, so its signals come from the one object that instance() returns. The spy
    // has to exist before the append to see them.
    QSignalSpy appended(DeviceHistory::instance(), &DeviceHistory::appended);
    HistoryEntry entry(QStringLiteral("kvn-7.example"), QLatin1String(HistoryEntry::install));
    // The comma and the quotes in the image name check that the details come back unchanged from
    // the JSON text in the column. No value here may hold a '|', since the row is split at that
    // character below.
    entry.details = {{QStringLiteral("from"), QStringLiteral("16.1.5")},
                     {QStringLiteral("image"), QStringLiteral("kvnsw, \"new\".bin")}};
    entry.setResult(false, QStringLiteral("The device answered 500"));
    entry.durationMs = 1234;
    QVERIFY2(DeviceHistory::append(entry), qPrintable(m_records.errorString()));
    QCOMPARE(appended.size(), 1);
    QCOMPARE(appended.first().first().toString(), QStringLiteral("kvn-7.example"));

    // The shell prints a row with '|' between the columns and NULL as nothing. ifnull() turns a
    // missing rollout into a visible word, so that it differs from an empty text.
    const QStringList columns =
        m_fixture
            .sql(QStringLiteral("SELECT time, user, workstation, device, action, details, outcome, "
                                "error, duration_ms, ifnull(rollout, 'NULL') FROM history"))
            .trimmed()
            .split(QLatin1Char('|'));
    // Checked before the at() calls below, which need all ten columns to be there.
    QCOMPARE(columns.size(), 10);
    // The stored form is UTC with a fixed width down to the millisecond, so such texts sort as
    // strings in the order of their times.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                 .match(columns.at(0))
                 .hasMatch(),
             qPrintable(columns.at(0)));
    // The test gave no time, so the stored one must be about now. A minute either way leaves room
    // for a slow machine.
    const QDateTime stored = QDateTime::fromString(columns.at(0), Qt::ISODateWithMs);
    QVERIFY(qAbs(stored.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QCOMPARE(columns.at(1), HistoryEntry::localUser());
    // Without this check, an empty user on both sides would pass the comparison above.
    QVERIFY(!columns.at(1).isEmpty());
    QCOMPARE(columns.at(2), QSysInfo::machineHostName());
    QCOMPARE(columns.at(3), QStringLiteral("kvn-7.example"));
    QCOMPARE(columns.at(4), QStringLiteral("install"));
    // Compared as parsed objects, so neither the order of the keys nor the spacing of the stored
    // JSON matters.
    QCOMPARE(QJsonDocument::fromJson(columns.at(5).toUtf8()).object(), entry.details);
    QCOMPARE(columns.at(6), QStringLiteral("failed"));
    QCOMPARE(columns.at(7), QStringLiteral("The device answered 500"));
    QCOMPARE(columns.at(8), QStringLiteral("1234"));
    QCOMPARE(columns.at(9), QStringLiteral("NULL"));

    // What was given is kept: a rollout's row names it, a given user is not replaced.
    HistoryEntry staged = at(QStringLiteral("2026-12-18T10:00:00.123Z"), QStringLiteral("kvn-8"),
                             QLatin1String(HistoryEntry::rollout));
    staged.user = QStringLiteral("operator");
    staged.rolloutId = 42;
    QVERIFY(DeviceHistory::append(staged));
    // Neither an error nor a duration was set: both must be stored as NULL, which keeps "not
    // measured" apart from a duration of 0.
    QCOMPARE(m_fixture
                 .sql(QStringLiteral("SELECT time, user, rollout, ifnull(error, 'NULL'), "
                                     "ifnull(duration_ms, 'NULL') FROM history WHERE device = 'kvn-8'"))
                 .trimmed(),
             QStringLiteral("2026-12-18T10:00:00.123Z|operator|42|NULL|NULL"));
}

// With no records open, append() returns false and stays silent: no signal, and no row in the
// file.
void tst_DeviceHistory::appendWithoutRecordsIsANoOp()
{
    // Closing also withdraws the shared pointer that init() set, which the next line checks. That
    // null pointer is the state under test.
    m_records.close();
    QCOMPARE(RecordsDatabase::shared(), nullptr);
    QSignalSpy appended(DeviceHistory::instance(), &DeviceHistory::appended);
    QVERIFY(!DeviceHistory::append(HistoryEntry(QStringLiteral("kvn-1"),
                                                QLatin1String(HistoryEntry::reboot))));
    QCOMPARE(appended.size(), 0);
    // The shell opens the file itself, so it can count although the records are closed. The table
    // is there because init() opened the records once.
    QCOMPARE(m_fixture.sql(QStringLiteral("SELECT count(*) FROM history")).trimmed(),
             QStringLiteral("0"));
}

// The records refuse the row (as when another writer holds them past the busy time-out):
// the loss is warned of in the event log and announced, not passed over.
void tst_DeviceHistory::appendThatFailsIsReported()
{
    // The trigger is created from the shell, beside the open records connection. SQLite aborts the
    // insert with the given text, which makes the failure recognisable in the signal and in the
    // warning below.
    m_fixture.sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON history "
                                 "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END;"));
    // Has to stand before the append, since the warning is read from its entries() afterwards.
    const Capture capture;
    QSignalSpy appended(DeviceHistory::instance(), &DeviceHistory::appended);
    QSignalSpy failed(DeviceHistory::instance(), &DeviceHistory::appendFailed);
    QVERIFY(!DeviceHistory::append(
        HistoryEntry(QStringLiteral("kvn-3"), QLatin1String(HistoryEntry::reboot))));
    QCOMPARE(appended.size(), 0);
    QCOMPARE(failed.size(), 1);
    // appendFailed carries the device first and the error text second.
    QCOMPARE(failed.first().at(0).toString(), QStringLiteral("kvn-3"));
    QVERIFY2(failed.first().at(1).toString().contains(QLatin1String("refused for the test")),
             qPrintable(failed.first().at(1).toString()));
    QCOMPARE(Capture::entries().size(), 1);
    QCOMPARE(Capture::entries().first().first, int(EventLog::Warning));
    // The warning must name the action and the device as well as the reason, because the lost row
    // itself can no longer tell what was done.
    const QString warning = Capture::entries().first().second;
    QVERIFY2(warning.contains(QLatin1String("reboot of kvn-3")) &&
                 warning.contains(QLatin1String("refused for the test")),
             qPrintable(warning));
}

// The rows to select from are written by readSelects(). By time they are: a reboot (17th, 09:00),
// b install (17th, 23:59:59.999), a install (18th, 08:59:59.999), b reboot (18th, 10:00:00.123).
// An empty device list selects all devices, an empty "since" sets no lower bound.
void tst_DeviceHistory::readSelects_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QString>("since");
    QTest::addColumn<QStringList>("expected"); // "device action", in order

    QTest::newRow("everything, oldest first")
        << QStringList() << QString()
        << QStringList{"a reboot", "b install", "a install", "b reboot"};
    QTest::newRow("one device") << QStringList{"a"} << QString()
                                << QStringList{"a reboot", "a install"};
    QTest::newRow("two devices") << QStringList{"a", "b"} << QString()
                                 << QStringList{"a reboot", "b install", "a install", "b reboot"};
    // A device without history is not an error: read() succeeds with an empty list.
    QTest::newRow("a device without rows") << QStringList{"c"} << QString() << QStringList();
    // A bare date starts at midnight UTC, so b's install, one millisecond before it, falls out.
    QTest::newRow("since a date") << QStringList() << QStringLiteral("2026-12-18")
                                  << QStringList{"a install", "b reboot"};
    QTest::newRow("since a time in UTC") << QStringList() << QStringLiteral("2026-12-18T10:00:00Z")
                                         << QStringList{"b reboot"};
    // The bound is inclusive: a row at exactly 10:00:00.123 is selected, while a bound of .124 in
    // the next row leaves nothing.
    QTest::newRow("since to the millisecond")
        << QStringList() << QStringLiteral("2026-12-18T10:00:00.123Z") << QStringList{"b reboot"};
    QTest::newRow("since the millisecond after")
        << QStringList() << QStringLiteral("2026-12-18T10:00:00.124Z") << QStringList();
    // 10:59:59.999 at +02:00 is 08:59:59.999 UTC, the very millisecond of a's install, which is
    // therefore still included.
    QTest::newRow("since a time in another zone")
        << QStringList() << QStringLiteral("2026-12-18T10:59:59.999+02:00")
        << QStringList{"a install", "b reboot"};
    QTest::newRow("device and time") << QStringList{"a"} << QStringLiteral("2026-12-18")
                                     << QStringList{"a install"};
}

void tst_DeviceHistory::readSelects()
{
    QFETCH(QStringList, devices);
    QFETCH(QString, since);
    QFETCH(QStringList, expected);
    // Written out of order: reading sorts by time.
    QVERIFY(DeviceHistory::append(at("2026-12-18T08:59:59.999Z", "a", "install")));
    QVERIFY(DeviceHistory::append(at("2026-12-17T09:00:00.000Z", "a", "reboot")));
    QVERIFY(DeviceHistory::append(at("2026-12-18T10:00:00.123Z", "b", "reboot")));
    QVERIFY(DeviceHistory::append(at("2026-12-17T23:59:59.999Z", "b", "install")));

    // An invalid QDateTime stands for "no lower bound".
    const QDateTime from = since.isEmpty() ? QDateTime() : HistoryEntry::parseTime(since);
    // Without this check, a "since" text that failed to parse would silently read the whole
    // history.
    QVERIFY(since.isEmpty() || from.isValid());
    QList<HistoryEntry> entries;
    // Reading is given its database explicitly, unlike append(), which uses the shared one.
    QVERIFY2(DeviceHistory::read(m_records, devices, from, &entries),
             qPrintable(m_records.errorString()));
    QStringList found;
    for (const HistoryEntry &entry : std::as_const(entries))
        found << entry.device + QLatin1Char(' ') + entry.action;
    // Comparing whole lists checks the order as well as the selection.
    QCOMPARE(found, expected);
}

// A date alone means midnight UTC, while a date and time without a zone is local time. Text that
// is no date gives an invalid time.
void tst_DeviceHistory::parseTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // UTC, stored form; empty: invalid

    QTest::newRow("date") << "2026-12-18" << "2026-12-18T00:00:00.000Z";
    QTest::newRow("time in UTC") << "2026-12-18T10:00Z" << "2026-12-18T10:00:00.000Z";
    QTest::newRow("milliseconds") << "2026-12-18T10:00:00.123Z" << "2026-12-18T10:00:00.123Z";
    // 10:00 at one and a half hours behind UTC is 11:30 UTC.
    QTest::newRow("offset") << "2026-12-18T10:00:00-01:30" << "2026-12-18T11:30:00.000Z";
    // The expected value depends on the time zone of the machine running the test, so it is
    // computed here instead of written out.
    QTest::newRow("local time")
        << "2026-12-18T10:00:00"
        << HistoryEntry::timeText(QDateTime(QDate(2026, 12, 18), QTime(10, 0), Qt::LocalTime));
    QTest::newRow("not a date") << "yesterday" << "";
    // A day that does not exist is refused, not carried over into March.
    QTest::newRow("no such day") << "2026-02-30" << "";
    QTest::newRow("empty") << "" << "";
}

void tst_DeviceHistory::parseTime()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QDateTime time = HistoryEntry::parseTime(text);
    // timeText() brings local times and offsets to the one UTC form, so the rows can be compared
    // as text. An invalid time is mapped to the empty string that the data uses for it.
    QCOMPARE(time.isValid() ? HistoryEntry::timeText(time) : QString(), expected);
}

// Renders two entries chosen for awkward content: JSON with commas and quotes, a duration of 0, an
// error of two lines, and fields that are not set. The same list then goes through write(), whose
// file must equal the rendered bytes.
void tst_DeviceHistory::renderKeepsDetailsWhole()
{
    HistoryEntry entry = at("2026-12-18T10:00:00.123Z", "kvn-1", "queues install");
    entry.details = {{QStringLiteral("queues"), QJsonArray{"Floor 2, left", "Say \"hi\""}}};
    entry.user = QStringLiteral("ann");
    entry.workstation = QStringLiteral("desk");
    // Zero is a measured duration and must appear as 0. The second entry has none and must leave
    // the field empty.
    entry.durationMs = 0;
    HistoryEntry failed = at("2026-12-18T10:00:01.000Z", "kvn-2", "reboot");
    failed.setResult(false, QStringLiteral("line one\nline two"));

    const QByteArray csv = DeviceHistory::render(DeviceHistory::Csv, {entry, failed});
    // The details are one CSV field: the compact JSON is put in quotes and each quote inside it is
    // doubled, so {"queues": begins as "{""queues"":.
    const QByteArray detailsJson = QJsonDocument(entry.details).toJson(QJsonDocument::Compact);
    // Rows end in CR LF, while the line break inside the error stays a bare LF within its quoted
    // field. A field that needs no quoting, such as {}, is written bare.
    QCOMPARE(csv,
             QByteArray("time,device,action,details,outcome,error,duration_ms,user,workstation,"
                        "rollout\r\n"
                        "2026-12-18T10:00:00.123Z,kvn-1,queues install,\"") +
                 QByteArray(detailsJson).replace("\"", "\"\"") +
                 "\",ok,,0,ann,desk,\r\n"
                 "2026-12-18T10:00:01.000Z,kvn-2,reboot,{},failed,\"line one\nline two\",,,,\r\n");

    const QJsonArray json =
        QJsonDocument::fromJson(DeviceHistory::render(DeviceHistory::Json, {entry, failed})).array();
    QCOMPARE(json.size(), 2);
    QCOMPARE(json.at(0)["details"].toObject(), entry.details);
    // toInt(-1) returns -1 for a missing or null value, so 0 proves that a number was written.
    QCOMPARE(json.at(0)["duration_ms"].toInt(-1), 0);
    // isNull() is false for a key that is absent, so an unset value has to be written as an
    // explicit null.
    QVERIFY(json.at(1)["duration_ms"].isNull());
    QVERIFY(json.at(1)["rollout"].isNull());
    QCOMPARE(json.at(1)["error"].toString(), QStringLiteral("line one\nline two"));

    const QString path = QDir(m_fixture.dir()).filePath(QStringLiteral("history.csv"));
    QString error;
    QVERIFY2(DeviceHistory::write(path, DeviceHistory::Csv, {entry, failed}, &error),
             qPrintable(error));
    QFile file(path);
    // Opened without text mode, so that the line ends are compared byte for byte.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), csv);
    // The path uses the file just written as if it were a folder, so the target cannot be created.
    // The error must then name the file that failed.
    QVERIFY(!DeviceHistory::write(QDir(path).filePath(QStringLiteral("x.csv")), DeviceHistory::Csv,
                                  {entry}, &error));
    QVERIFY(error.contains(QStringLiteral("x.csv")));
}

// Runs under a QCoreApplication, so no display is needed. The moc file is included below because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_DeviceHistory)
#include "tst_devicehistory.moc"
