// Driver files in the file store and the install image built from the database.
#include "databasetest.h"

#include "device/driver.h"
#include "device/kvn.h"
#include "device/printer.h"
#include "queues/database.h"
#include "queues/selectionkey.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace DatabaseTest;

namespace {

// The tests put this value into the header of each driver file they build. Only variants of it are
// tested against storeFile: bit 0 may be set as well, while bit 1 or reversed bytes must be
// refused.
constexpr quint32 magic = 0xDEAD0010;

// An output that takes `limit` bytes and refuses the rest.
class ShortDevice : public QIODevice
{
public:
    // The device opens itself, so a test can hand it straight to makeImage, which refuses an
    // output that is not open for writing.
    explicit ShortDevice(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }
    QByteArray data;

protected:
    // QIODevice declares this pure virtual, so it has to exist; -1 reports an error to anyone who
    // tries to read.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *bytes, qint64 size) override
    {
        // The limit counts all writes together. With a limit of 30 and 20 bytes held, a write of
        // 15 finds room for 10, takes those and returns 10; the next write finds no room and
        // returns -1.
        const qint64 room = m_limit - data.size();
        // The error text is set already on a partial write, so a caller that stops at the short
        // count can report "device full" without writing again.
        if (room < size)
            setErrorString(QStringLiteral("device full"));
        if (room <= 0)
            return -1;
        const qint64 taken = qMin(room, size);
        data.append(bytes, taken);
        return taken;
    }

private:
    // Total number of bytes accepted over the life of the device, not per write.
    qint64 m_limit;
};

// Fields other than the name and the files keep the defaults of Driver. With an empty file list
// the record serves as a selection for makeImage, which still finds the driver's files through the
// database.
Driver driverRecord(const QString &name, const QStringList &files)
{
    Driver driver;
    driver.name = name;
    driver.files = files;
    return driver;
}

} // namespace

// Drives storeFile, makeImage and appendFile against a real database directory and checks the
// outcome from several sides: the returned values and lastDatabaseError, the rows read with sql,
// and the files on disk. A download starts in the database directory, and storing it moves it into
// the "files" folder and records it in the files table; makeImage later finds it through that
// table. Qt Test runs init and cleanup around each data row, so no row sees what another one
// stored.
class TestDatabaseFiles : public QObject
{
    Q_OBJECT

private:
    // The result is text with columns joined by '|' and a newline after each row, as in
    // "a.dll|1\n"; a statement that yields no rows gives an empty string.
    QString sql(const QString &statement) const { return m_fixture.sql(statement); }
    // Downloads lie here, directly in the database directory, until storeFile takes them.
    QString inDatabase(const QString &name) const { return m_dir + QLatin1Char('/') + name; }
    // The same bare file name is used before and after storing; only the folder differs.
    QString inStore(const QString &name) const { return m_dir + QStringLiteral("/files/") + name; }
    QStringList storeContents() const
    {
        // Hidden files are listed too, so a leftover whose name starts with a dot would also make
        // a comparison fail.
        return QDir(m_dir + QStringLiteral("/files")).entryList(QDir::Files | QDir::Hidden);
    }

    // Downloads `bytes` as `download` and stores it as the device's file `name`.
    bool store(const QString &download, const QString &name, const QByteArray &bytes)
    {
        // Starts as true, so the helper succeeds only if storeFile clears the flag itself.
        bool failed = true;
        return writeFile(inDatabase(download), bytes) && storeFile(download, name, &failed) &&
               !failed;
    }

    // The image's expected bytes: the kvninfo text from the records as the database gives
    // them back, then the contents of the stored files.
    static QByteArray expectedImage(const KVN &kvn, const QList<int> &printers,
                                    const QList<int> &drivers, bool printersElement,
                                    bool driversElement, const QByteArray &files)
    {
        QByteArray xml = "<kvninfo>\n";
        // The element depends on whether queues were selected, not on whether one is written.
        // Selecting only Q2, which has no URI, still gives an empty printers element.
        if (printersElement) {
            xml += "<printers>\n";
            for (int i : printers)
                xml += kvn.printer(i)->toXml();
            xml += "</printers>\n";
        }
        if (driversElement) {
            xml += "<drivers>\n";
            for (int i : drivers)
                xml += kvn.driver(i)->toXml();
            xml += "</drivers>\n";
        }
        // The file contents follow the closing tag directly, with no separator, so their order
        // matters to the comparison.
        return xml + "</kvninfo>\n" + files;
    }

    static QByteArray fileBytes(const QString &name)
    {
        // Repeating the name gives each file its own contents, so a swapped, missing or doubled
        // file shows up in the image. For "a.dll" the payload is 5 * 1000 = 5000 bytes, which also
        // leaves room for a write to be cut inside it.
        return driverFile(magic, 1, name.toUtf8().repeated(1000));
    }

    // Queues Q1 from A and from B, Q2 from A without a URI, Q3 from A; drivers D1 (a.dll,
    // b.dll) and D2 (b.dll, c.dll and never fetched.dll); the files a, b and c fetched.
    void fillDatabase()
    {
        // The order of these calls fixes the indexes that makeImage_data uses: 0 to 2 for the
        // queues from A, then 3 for Q1 from B. A queue added in between shifts them.
        QVERIFY(
            storePrinters({queue("Q1", "lpd://a/q1"), queue("Q2", ""), queue("Q3", "u3")}, "A"));
        // The same name from another source must become a second row and leave the one from A
        // alone; the key ":Q1" relies on matching both.
        QVERIFY(storePrinters({queue("Q1", "lpd://b/q1")}, "B"));
        // The empty name in D1 must not lead to a file in the image, and "never fetched.dll" has
        // no stored copy, so it must be left out without an error.
        QVERIFY(storeDrivers({driverRecord("D1", {"a.dll", "", "b.dll"}),
                              driverRecord("D2", {"b.dll", "c.dll", "never fetched.dll"})}));
        // The files are deliberately not stored in alphabetical order. The image is expected to
        // follow this order and not the driver's own list: D2 lists b.dll before c.dll, yet its
        // image holds c.dll first.
        for (const QString name : {"c.dll", "a.dll", "b.dll"})
            QVERIFY(store("__DRIV_" + name, name, fileBytes(name)));
    }

    Fixture m_fixture;
    // Set by init for each data row. The _data functions run before that and cannot use it.
    QString m_dir;

private slots:
    void init()
    {
        // Must come first, because the directory taken from the fixture and the database opened in
        // it depend on it.
        QVERIFY(m_fixture.setUp());
        m_dir = m_fixture.dir();
        QVERIFY2(openDatabase(m_dir), qPrintable(lastDatabaseError()));
    }

    void cleanup() { m_fixture.tearDown(); }

    void storeFileChecksTheHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("error");
        const QByteArray payload(300, 'p');
        QTest::newRow("magic") << driverFile(magic, 5, payload) << true << "";
        QTest::newRow("magic with bit 0 set") << driverFile(magic | 1, 5, payload) << true << "";
        // A header without any payload is a valid driver file.
        QTest::newRow("header only") << driverFile(magic, 5, {}) << true << "";
        // The last argument limits the file to 39 bytes, too short for the header. That counts as
        // a failed read, a different error from a complete header with the wrong magic.
        QTest::newRow("39 bytes") << driverFile(magic, 5, {}, 39) << false
                                  << "Failed to read from file x.dll";
        QTest::newRow("empty") << QByteArray() << false << "Failed to read from file x.dll";
        // Together with the row for bit 0 this pins down the tolerance: 0xDEAD0011 is accepted,
        // 0xDEAD0012 is not.
        QTest::newRow("magic with bit 1 set")
            << driverFile(magic | 2, 5, payload) << false << "File x.dll is not a driver file";
        // 0x1000ADDE is 0xDEAD0010 with its four bytes reversed.
        QTest::newRow("magic in the wrong byte order")
            << driverFile(0x1000ADDE, 5, payload) << false << "File x.dll is not a driver file";
    }

    void storeFileChecksTheHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, stored);
        QFETCH(QString, error);
        QVERIFY(writeFile(inDatabase("__DRIVabc123"), bytes));
        bool failed = !stored;
        QCOMPARE(storeFile("__DRIVabc123", "x.dll", &failed), stored);
        QCOMPARE(failed, !stored);
        if (stored) {
            // Storing moves the file: the download is gone and the same bytes lie in the store
            // under the same name.
            QVERIFY(!QFile::exists(inDatabase("__DRIVabc123")));
            QCOMPARE(readFile(inStore("__DRIVabc123")), bytes);
            QCOMPARE(sql("SELECT name, filetime, filename FROM files"),
                     QStringLiteral("x.dll|5|__DRIVabc123\n"));
            QCOMPARE(fileTime("x.dll"), qint64(5));
        } else {
            QCOMPARE(lastDatabaseError(), error);
            // A refused file stays where it was, unchanged, and leaves neither a copy nor a row
            // behind; fileTime then answers 0 for the unknown name.
            QCOMPARE(readFile(inDatabase("__DRIVabc123")), bytes);
            QCOMPARE(storeContents(), QStringList());
            QCOMPARE(sql("SELECT count(*) FROM files"), QStringLiteral("0\n"));
            QCOMPARE(fileTime("x.dll"), qint64(0));
        }
    }

    void storeFileNeedsAFile_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("error");
        QTest::newRow("no name") << ""
                                 << "No file name provided";
        QTest::newRow("missing") << "__DRIVnone"
                                 << "File x.dll does not exist";
        // "." names an existing folder, so it must be refused as a name and not reported as
        // missing.
        QTest::newRow("folder name") << "."
                                     << "Invalid file name .";
        // Only the last part, "..", is the file name here, but the error quotes the whole name as
        // given.
        QTest::newRow("parent folder") << "files/.."
                                       << "Invalid file name files/..";
    }

    void storeFileNeedsAFile()
    {
        QFETCH(QString, storedName);
        QFETCH(QString, error);
        // Starts as false, so the check below proves that storeFile sets it.
        bool failed = false;
        QVERIFY(!storeFile(storedName, "x.dll", &failed));
        QVERIFY(failed);
        QCOMPARE(lastDatabaseError(), error);
        QCOMPARE(sql("SELECT count(*) FROM files"), QStringLiteral("0\n"));
    }

    // Stored stamp, then the downloaded one: only a larger unsigned stamp replaces.
    void storeFileComparesTimeStamps_data()
    {
        QTest::addColumn<quint32>("storedStamp");
        QTest::addColumn<quint32>("newStamp");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("equal") << 100u << 100u << false;
        QTest::newRow("older") << 100u << 99u << false;
        QTest::newRow("newer") << 100u << 101u << true;
        // Read as signed 32-bit numbers, 0x80000000 would be negative and look older than
        // 0x7fffffff. The next row checks the same pair the other way round.
        QTest::newRow("newer past the sign bit") << 0x7fffffffu << 0x80000000u << true;
        QTest::newRow("older below the sign bit") << 0x80000000u << 0x7fffffffu << false;
        QTest::newRow("the largest stamp") << 0xfffffffeu << 0xffffffffu << true;
    }

    void storeFileComparesTimeStamps()
    {
        QFETCH(quint32, storedStamp);
        QFETCH(quint32, newStamp);
        QFETCH(bool, replaced);
        const QByteArray first = driverFile(magic, storedStamp, "first");
        const QByteArray second = driverFile(magic, newStamp, "second");
        QVERIFY(store("__DRIV000001", "a.dll", first));
        // The wider type keeps large stamps positive: 0x80000000 comes back as 2147483648.
        QCOMPARE(fileTime("a.dll"), qint64(storedStamp));

        QVERIFY(writeFile(inDatabase("__DRIV000002"), second));
        bool failed = true;
        // A copy that is not newer is no failure: storeFile returns false but also clears the
        // flag. Callers need both values to tell "stored", "not needed" and "failed" apart.
        QCOMPARE(storeFile("__DRIV000002", "a.dll", &failed), replaced);
        QVERIFY(!failed);
        QCOMPARE(fileTime("a.dll"), qint64(replaced ? newStamp : storedStamp));
        QCOMPARE(sql("SELECT name, filetime, filename FROM files"),
                 QStringLiteral("a.dll|%1|%2\n")
                     .arg(replaced ? newStamp : storedStamp)
                     .arg(replaced ? "__DRIV000002" : "__DRIV000001"));
        // The replaced copy leaves the store; a copy that is not newer stays with the caller.
        QCOMPARE(storeContents(), QStringList{replaced ? "__DRIV000002" : "__DRIV000001"});
        QCOMPARE(QFile::exists(inDatabase("__DRIV000002")), !replaced);
    }

    void storeFileKeepsCopiesInTheStore_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("name");
        // The marker stands for the database directory, which is not known yet when the rows are
        // built; the test fills it in.
        QTest::newRow("absolute path") << "%1/__DRIVabs"
                                       << "a.dll";
        QTest::newRow("device name with parent folders") << "__DRIVdev"
                                                         << "../../escape.dll";
        QTest::newRow("device name with an absolute path") << "__DRIVdev"
                                                           << "/tmp/escape.dll";
    }

    void storeFileKeepsCopiesInTheStore()
    {
        QFETCH(QString, storedName);
        QFETCH(QString, name);
        // replace leaves the rows without a marker untouched, whereas arg would print a warning
        // for them.
        storedName.replace(QStringLiteral("%1"), m_dir);
        // Whatever path the caller gives, the copy is expected in the store under its bare file
        // name.
        const QString bare = QFileInfo(storedName).fileName();
        QVERIFY(writeFile(inDatabase(bare), driverFile(magic, 9, "x")));
        bool failed = true;
        QVERIFY(storeFile(storedName, name, &failed));
        QVERIFY(!failed);
        QCOMPARE(storeContents(), QStringList{bare});
        // The device's name is kept in the row exactly as given, parent folders included; it
        // serves as a key and does not decide where the copy goes.
        QCOMPARE(sql("SELECT filename FROM files WHERE name = '" + name + "'"), bare + '\n');
        // Joined to the store's path, "../../escape.dll" would climb above the database directory,
        // so no file may turn up in the fixture's root.
        QCOMPARE(QDir(m_fixture.root()).entryList(QDir::Files), QStringList());
    }

    void storeFileNeverOverwritesACopy()
    {
        QVERIFY(store("__DRIVsame", "a.dll", driverFile(magic, 1, "a")));
        // Another download under a name the store already holds.
        QVERIFY(writeFile(inDatabase("__DRIVsame"), driverFile(magic, 2, "b")));
        Capture capture;
        bool failed = false;
        QVERIFY(!storeFile("__DRIVsame", "b.dll", &failed));
        QVERIFY(failed);
        QCOMPARE(capture.warnings().size(), 1);
        QCOMPARE(capture.warnings().at(0).first, QStringLiteral("Store file"));
        QVERIFY(lastDatabaseError().startsWith("Failed to store file \"b.dll\": "));
        // The failed call adds no row for b.dll and does not touch the row of a.dll, whose copy
        // holds the name.
        QCOMPARE(sql("SELECT name, filetime FROM files"), QStringLiteral("a.dll|1\n"));
        QCOMPARE(readFile(inStore("__DRIVsame")), driverFile(magic, 1, "a"));
        QCOMPARE(readFile(inDatabase("__DRIVsame")), driverFile(magic, 2, "b"));
    }

    void storeFileRowFailure()
    {
        // The trigger lets the file checks pass and makes only the insert of the row fail, with a
        // text the test can recognise in the error.
        QCOMPARE(sql("CREATE TRIGGER refuse BEFORE INSERT ON files BEGIN "
                     "SELECT RAISE(ABORT, 'disk says no'); END;"),
                 QString());
        QVERIFY(writeFile(inDatabase("__DRIV000001"), driverFile(magic, 3, "x")));
        Capture capture;
        bool failed = false;
        QVERIFY(!storeFile("__DRIV000001", "a.dll", &failed));
        QVERIFY(failed);
        QCOMPARE(capture.warnings().size(), 1);
        QCOMPARE(capture.warnings().at(0).first, QStringLiteral("Store file"));
        QVERIFY2(capture.warnings().at(0).second.startsWith(
                     "Failed to store file \"a.dll\": disk says no"),
                 qPrintable(capture.warnings().at(0).second));
        QVERIFY2(lastDatabaseError().startsWith("Failed to store file \"a.dll\": disk says no"),
                 qPrintable(lastDatabaseError()));
        // When the row cannot be written, the download must be back in its place or never have
        // left it, and the store must not keep a copy that no row names.
        QVERIFY(QFile::exists(inDatabase("__DRIV000001")));
        QCOMPARE(storeContents(), QStringList());
    }

    // Each row: selection keys, then which loaded queues and drivers the image holds (by
    // index), whether the elements are there, the files appended, and the error.
    void makeImage_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<int>>("printers");
        QTest::addColumn<QList<int>>("drivers");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("error");
        const QList<int> none;
        // Loaded in table order: Q1/A, Q2/A, Q3/A, Q1/B; D1, D2.
        QTest::newRow("nothing") << QStringList() << none << none << QStringList() << "";
        QTest::newRow("queue by name and source")
            << QStringList{":Q1:B"} << QList<int>{3} << none << QStringList() << "";
        // A key without a source selects the queue from every source, here the rows 0 and 3.
        QTest::newRow("name only matches both sources")
            << QStringList{":Q1"} << QList<int>{0, 3} << none << QStringList() << "";
        QTest::newRow("queue without uri is counted, not written")
            << QStringList{":Q2:A"} << none << none << QStringList() << "";
        QTest::newRow("queue gone") << QStringList{":Q1:A", ":Q9:A"} << none << none
                                    << QStringList() << "Only 1 printers found while 2 specified";
        // Matches are counted per key, not per row. ":Q1" finds two rows, and counting those would
        // give 2 of 2 and hide that Q9 is gone.
        QTest::newRow("queue gone behind two sources")
            << QStringList{":Q1", ":Q9"} << none << none << QStringList()
            << "Only 1 printers found while 2 specified";
        QTest::newRow("queue from another source")
            << QStringList{":Q3:B"} << none << none << QStringList()
            << "Only 0 printers found while 1 specified";
        // The key holds version, environment and name. The stored drivers set neither of the first
        // two, so 3 and "Windows NT x86" are the defaults of Driver.
        QTest::newRow("driver with its files")
            << QStringList{"/3/Windows NT x86/D1"} << none << QList<int>{0}
            << QStringList{"a.dll", "b.dll"} << "";
        QTest::newRow("driver key with defaults")
            << QStringList{"/D2"} << none << QList<int>{1} << QStringList{"c.dll", "b.dll"} << "";
        // b.dll belongs to both drivers but is appended once. Drivers are expected in table order,
        // although the keys name D2 first.
        QTest::newRow("shared file once, unfetched file left out")
            << QStringList{"/3/Windows NT x86/D2", "/3/Windows NT x86/D1"} << none
            << QList<int>{0, 1} << QStringList{"c.dll", "a.dll", "b.dll"} << "";
        QTest::newRow("driver of another version")
            << QStringList{"/2/Windows NT x86/D1"} << none << none << QStringList()
            << "Only 0 drivers found while 1 specified";
        QTest::newRow("driver gone")
            << QStringList{"/3/Windows NT x86/D1", "/3/Windows NT x86/D9"} << none << none
            << QStringList() << "Only 1 drivers found while 2 specified";
        // The order of the keys, and the mixing of both kinds, has no effect: Q3 is picked before
        // Q1 but written after it.
        QTest::newRow("queues and drivers")
            << QStringList{":Q3:A", "/D1", ":Q1:A"} << QList<int>{0, 2} << QList<int>{0}
            << QStringList{"a.dll", "b.dll"} << "";
    }

    void makeImage()
    {
        QFETCH(QStringList, keys);
        QFETCH(QList<int>, printers);
        QFETCH(QList<int>, drivers);
        QFETCH(QStringList, files);
        QFETCH(QString, error);
        fillDatabase();
        // The records are read back so that the expected text comes from what the database holds,
        // not from what fillDatabase passed in.
        const std::unique_ptr<KVN> kvn = loadDatabase();
        QVERIFY(kvn);

        QList<Printer> pickedPrinters;
        QList<Driver> pickedDrivers;
        for (const QString &key : std::as_const(keys)) {
            Printer printer;
            Driver driver;
            // The returned kind tells which of the two records the key has filled in; only that
            // one is added to a selection.
            const SelectionKind kind = readSelectionKey(key, &printer, &driver);
            if (kind == SelectionKind::Printer)
                pickedPrinters << printer;
            else if (kind == SelectionKind::Driver)
                pickedDrivers << driver;
        }
        QBuffer image;
        QVERIFY(image.open(QIODevice::WriteOnly));
        if (!error.isEmpty()) {
            // The leading colons are needed because the test function of the same name hides the
            // global makeImage inside this class.
            QVERIFY(!::makeImage(&image, pickedPrinters, pickedDrivers));
            QCOMPARE(lastDatabaseError(), error);
            return;
        }
        QVERIFY2(::makeImage(&image, pickedPrinters, pickedDrivers),
                 qPrintable(lastDatabaseError()));
        QByteArray fileData;
        for (const QString &file : std::as_const(files))
            fileData += fileBytes(file);
        // The element flags come from the selection and not from the expected rows, so a queue
        // that is counted but not written still has its element.
        QCOMPARE(image.data(), expectedImage(*kvn, printers, drivers, !pickedPrinters.isEmpty(),
                                             !pickedDrivers.isEmpty(), fileData));
    }

    void makeImageSkipsCopiesItCannotRead()
    {
        fillDatabase();
        // The row for a.dll stays, so makeImage looks for a copy that no longer exists.
        QVERIFY(QFile::remove(inStore("__DRIV_a.dll")));
        // A row that points out of the store is not followed.
        QVERIFY(writeFile(inDatabase("outside"), "secret"));
        QCOMPARE(sql("UPDATE files SET filename = '../outside' WHERE name = 'b.dll'"), QString());
        Capture capture;
        QBuffer image;
        image.open(QIODevice::WriteOnly);
        // Neither of D1's files can be read, yet the image is still a success: it ends with the
        // text, and each skipped file leaves an information entry in the log.
        QVERIFY(::makeImage(&image, {}, {driverRecord("D1", {})}));
        QVERIFY(image.data().endsWith("</kvninfo>\n"));
        QCOMPARE(capture.entries(),
                 (QList<Entry>{{EventLog::Information, "Failed to append file a.dll to image."},
                               {EventLog::Information, "Failed to append file b.dll to image."}}));
    }

    void makeImageStopsOnAShortWrite_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("logged");
        // The two opening tags take 10 bytes each with their newlines, so 30 bytes end inside the
        // first driver's text.
        QTest::newRow("in the text") << 30 << "Failed to write the image: device full" << false;
        // 40 bytes before the end lie inside b.dll, the last file, whose payload alone is 5000
        // bytes. Unlike a copy that cannot be read, an output that refuses bytes makes the whole
        // call fail.
        QTest::newRow("in a driver file") << -40 << "Failed to append file b.dll to image." << true;
    }

    void makeImageStopsOnAShortWrite()
    {
        QFETCH(int, limit);
        QFETCH(QString, error);
        QFETCH(bool, logged);
        fillDatabase();
        QBuffer full;
        full.open(QIODevice::WriteOnly);
        // A first complete run measures the image, so the cut point follows any change in the
        // length of the text.
        QVERIFY(::makeImage(&full, {}, {driverRecord("D1", {})}));
        // Negative: that many bytes short of the whole image, inside the last file.
        ShortDevice output(limit < 0 ? full.size() + limit : limit);
        Capture capture;
        QVERIFY(!::makeImage(&output, {}, {driverRecord("D1", {})}));
        QCOMPARE(lastDatabaseError(), error);
        QCOMPARE(capture.entries().size(), logged ? 1 : 0);
    }

    void makeImageNeedsAWritableOutput()
    {
        // Three outputs are refused: none at all, one open only for reading and one never opened.
        QVERIFY(!::makeImage(nullptr, {}, {}));
        QBuffer readOnly;
        readOnly.open(QIODevice::ReadOnly);
        QVERIFY(!::makeImage(&readOnly, {}, {}));
        QBuffer closed;
        QVERIFY(!::makeImage(&closed, {}, {}));
    }

    void makeImageLetsEventsRun()
    {
        fillDatabase();
        bool ran = false;
        // A zero timer fires only when events are processed. Nothing in this test does that, so
        // the flag can be set only from within makeImage; callers must expect other slots to run
        // before it returns.
        QTimer::singleShot(0, this, [&ran] { ran = true; });
        QBuffer image;
        image.open(QIODevice::WriteOnly);
        QVERIFY(::makeImage(&image, {queue("Q1", "")}, {}));
        QVERIFY(ran);
    }

    void appendFileCopiesEveryByte_data()
    {
        QTest::addColumn<int>("size");
        // The sizes cover the empty file, a single byte and both sides of 131072; 400000 is three
        // times that plus a remainder of 6784.
        for (int size : {0, 1, 16384, 131071, 131072, 131073, 400000})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    void appendFileCopiesEveryByte()
    {
        QFETCH(int, size);
        QByteArray bytes(size, '\0');
        // The product alone would repeat every 256 bytes. The shifted index changes the pattern
        // from one stretch to the next: byte 0 is 0, byte 256 is 1.
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 131) ^ (i >> 8));
        QVERIFY(writeFile(inDatabase("source"), bytes));
        QBuffer output;
        output.open(QIODevice::WriteOnly);
        // Bytes already in the output must stay in front of the appended file.
        output.write("head");
        QVERIFY(appendFile(&output, inDatabase("source")));
        QCOMPARE(output.data(), "head" + bytes);

        // A source that cannot be opened fails before anything is written, so the output keeps its
        // earlier contents.
        QVERIFY(!appendFile(&output, inDatabase("missing")));
        QCOMPARE(output.data(), "head" + bytes);
    }
};

// This main creates a QCoreApplication without a GUI, which the timer test needs for its events.
QTEST_GUILESS_MAIN(TestDatabaseFiles)
#include "tst_databasefiles.moc"
