/*
 * Checks the Printer and Driver records, the KVN object that holds them, and the text keys that
 * name them in a selection. Values go in through setParam or plain fields and come out through
 * toXml, printerKey, driverKey and readSelectionKey, where they are compared with exact bytes or
 * strings. A slot whose name ends in _data fills a table, and Qt Test runs the slot of the same
 * name without the suffix once for each row. The test class has no members and each case builds
 * its own objects on the stack, so the cases do not depend on their order.
 */
#include "device/driver.h"
#include "device/kvn.h"
#include "device/printer.h"
#include "queues/selectionkey.h"

#include <QtTest>

// Q_OBJECT in a .cpp file needs the moc output included at the end of that file; without it the
// private slots have no meta-object and the link fails.
class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    // Sets the fields by parameter name, then checks what setParam ignores and what clear()
    // empties.
    void printerParams()
    {
        Printer printer;
        // Pairs a parameter name with a pointer to the member it must reach. The two often differ,
        // as in "printer-info" and info, so a new parameter needs a row here to be covered by both
        // loops.
        const QList<QPair<QString, QString Printer::*>> fields = {
            {"source", &Printer::source},
            {"name", &Printer::name},
            {"printer-info", &Printer::info},
            {"printer-location", &Printer::location},
            {"device-uri", &Printer::uri},
            {"driver", &Printer::driver},
            {"raw-port", &Printer::rawPort},
            {"thinprint-id", &Printer::thinprintId},
            {"thinprint-class", &Printer::thinprintClass},
            {"thinprint-driver", &Printer::thinprintDriver},
            {"data", &Printer::data},
            {"secdesc", &Printer::secdesc},
        };
        // The value is made from the parameter name, so two swapped fields would show: "raw-port"
        // must leave "raw-port value" in rawPort.
        for (const auto &field : fields) {
            printer.setParam(field.first, field.first + QStringLiteral(" value"));
            QCOMPARE(printer.*(field.second), field.first + QStringLiteral(" value"));
        }
        // Parameter names are case-sensitive, so "Name" must not touch name. The attribute and
        // members fields exist in the record but cannot be reached through setParam.
        printer.setParam(QStringLiteral("Name"), QStringLiteral("changed"));
        printer.setParam(QStringLiteral("attribute"), QStringLiteral("never from a device"));
        printer.setParam(QStringLiteral("members"), QStringLiteral("never from a device"));
        QCOMPARE(printer.name, QStringLiteral("name value"));
        QVERIFY(printer.attribute.isEmpty());
        QVERIFY(printer.members.isEmpty());

        // Filled directly because setParam ignores both names; otherwise clear() would have
        // nothing to remove here and the checks below would prove nothing.
        printer.attribute = QStringLiteral("a");
        printer.members = QStringList{"m"};
        printer.clear();
        for (const auto &field : fields)
            QVERIFY((printer.*(field.second)).isEmpty());
        QVERIFY(printer.attribute.isEmpty());
        QVERIFY(printer.members.isEmpty());
    }

    // Starts from the defaults of a new record, overwrites them by parameter name and then clears
    // the record.
    void driverParams()
    {
        Driver driver;
        QCOMPARE(driver.version, QStringLiteral("3"));
        QCOMPARE(driver.environment, QStringLiteral("Windows NT x86"));
        // "file" appends where the other parameters replace. The null second value is kept as an
        // entry of its own, so files ends with two elements, "a.dll" and an empty one.
        driver.setParam(QStringLiteral("file"), QStringLiteral("a.dll"));
        driver.setParam(QStringLiteral("file"), QString());
        driver.setParam(QStringLiteral("name"), QStringLiteral("Laser 5"));
        driver.setParam(QStringLiteral("version"), QStringLiteral("2"));
        driver.setParam(QStringLiteral("environment"), QStringLiteral("Windows x64"));
        driver.setParam(QStringLiteral("data"), QStringLiteral("d"));
        driver.setParam(QStringLiteral("init"), QStringLiteral("i"));
        // A parameter name in another case is ignored, so version stays "2" and does not become
        // "9".
        driver.setParam(QStringLiteral("Version"), QStringLiteral("9"));
        QCOMPARE(driver.files, (QStringList{"a.dll", ""}));
        QCOMPARE(driver.name, QStringLiteral("Laser 5"));
        QCOMPARE(driver.version, QStringLiteral("2"));
        QCOMPARE(driver.environment, QStringLiteral("Windows x64"));
        QCOMPARE(driver.data, QStringLiteral("d"));
        QCOMPARE(driver.init, QStringLiteral("i"));

        driver.clear();
        QVERIFY(driver.files.isEmpty());
        QVERIFY(driver.name.isEmpty());
        // Cleared means empty, not the defaults of a new record.
        QVERIFY(driver.version.isEmpty());
        QVERIFY(driver.environment.isEmpty());
    }

    // Each row streams its values in the order of the columns. The info and secdesc texts have no
    // column: printerFragment sets them to "info" and "sd" when the name is not empty.
    void printerFragment_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QByteArray>("expected");
        // Empty fields still produce their elements, so the fragment has the same shape whatever
        // is set. There is no element for source, driver, attribute or members.
        QTest::newRow("empty") << QString() << QString() << QString() << QString()
                               << QByteArray("<printer>"
                                             "<param name=\"name\"></param>"
                                             "<param name=\"printer-location\"></param>"
                                             "<param name=\"printer-info\"></param>"
                                             "<param name=\"device-uri\"></param>"
                                             "<param name=\"thinprint-id\"></param>"
                                             "<param name=\"thinprint-class\"></param>"
                                             "<param name=\"thinprint-driver\"></param>"
                                             "<param name=\"raw-port\"></param>"
                                             "\n<smb><data></data><secdesc></secdesc></smb>\n"
                                             "</printer>\n");
        // The characters &, <, > and the double quote are escaped in element text: "x&y" becomes
        // "x&amp;y". This applies to the data element inside smb as well as to the param elements.
        QTest::newRow("R&D") << "R&D" << "<a> \"b\"" << "lpd://h/q?a&b" << "x&y"
                             << QByteArray("<printer>"
                                           "<param name=\"name\">R&amp;D</param>"
                                           "<param name=\"printer-location\">&lt;a&gt; "
                                           "&quot;b&quot;</param>"
                                           "<param name=\"printer-info\">info</param>"
                                           "<param name=\"device-uri\">lpd://h/q?a&amp;b</param>"
                                           "<param name=\"thinprint-id\"></param>"
                                           "<param name=\"thinprint-class\"></param>"
                                           "<param name=\"thinprint-driver\"></param>"
                                           "<param name=\"raw-port\"></param>"
                                           "\n<smb><data>x&amp;y</data><secdesc>sd</secdesc></smb>\n"
                                           "</printer>\n");
        // Name, location and comment travel as UTF-8, everything else as ISO 8859-1.
        QTest::newRow("encodings") << QStringLiteral("B\u00fcro \u4e2d") << QStringLiteral("\u00e9")
                                   << QStringLiteral("\u00e9\u4e2d") << QStringLiteral("\u00fc")
                                   << QByteArray("<printer>"
                                                 "<param name=\"name\">B\xc3\xbcro \xe4\xb8\xad</param>"
                                                 "<param name=\"printer-location\">\xc3\xa9</param>"
                                                 "<param name=\"printer-info\">info</param>"
                                                 "<param name=\"device-uri\">\xe9?</param>"
                                                 "<param name=\"thinprint-id\"></param>"
                                                 "<param name=\"thinprint-class\"></param>"
                                                 "<param name=\"thinprint-driver\"></param>"
                                                 "<param name=\"raw-port\"></param>"
                                                 "\n<smb><data>\xfc</data><secdesc>sd</secdesc></smb>\n"
                                                 "</printer>\n");
    }

    // Compares the whole fragment byte for byte, so changes in element order, line breaks or
    // escaping fail here.
    void printerFragment()
    {
        QFETCH(QString, name);
        QFETCH(QString, location);
        QFETCH(QString, uri);
        QFETCH(QString, data);
        Printer printer;
        printer.name = name;
        printer.location = location;
        printer.uri = uri;
        printer.data = data;
        // The "empty" row keeps these two fields empty as well, because its expected text has no
        // content in any element.
        if (!name.isEmpty()) {
            printer.info = QStringLiteral("info");
            printer.secdesc = QStringLiteral("sd");
        }
        // Set to a recognisable text that the expected bytes do not contain; if toXml wrote one of
        // these fields, the comparison would fail.
        printer.source = QStringLiteral("never written");
        printer.attribute = QStringLiteral("never written");
        printer.members = QStringList{"never written"};
        QTEST(printer.toXml(), "expected");
    }

    // Gives four neighbouring fields different values. The rows of printerFragment leave them
    // empty, so two values written into each other's element would go unnoticed there.
    void printerFragmentFieldOrder()
    {
        Printer printer;
        printer.uri = "u";
        printer.driver = "never written";
        printer.rawPort = "9100";
        printer.thinprintId = "7";
        printer.thinprintClass = "c";
        printer.thinprintDriver = "td";
        const QByteArray xml = printer.toXml();
        // The adjacent literals join into one string, so this holds only if the four elements
        // follow each other in this order with nothing between them.
        QVERIFY(xml.contains("<param name=\"thinprint-id\">7</param>"
                             "<param name=\"thinprint-class\">c</param>"
                             "<param name=\"thinprint-driver\">td</param>"
                             "<param name=\"raw-port\">9100</param>"));
        // Covers the driver field, which setParam accepts but toXml leaves out.
        QVERIFY(!xml.contains("never written"));
    }

    // Checks a filled driver and a cleared one. Version and environment are not set in the first,
    // so its fragment shows the defaults "3" and "Windows NT x86".
    void driverFragment()
    {
        Driver driver;
        driver.name = QStringLiteral("Laser & Co \u00e9\u4e2d");
        // The empty entry is skipped on output while the duplicate is kept, so four entries give
        // three file elements in list order.
        driver.files = QStringList{"a.dll", "", "a.dll", "b<1>.ini"};
        driver.data = QStringLiteral("\"d\"");
        driver.init = QStringLiteral("i");
        QCOMPARE(driver.toXml(), QByteArray("<driver>"
                                            "<param name=\"name\">Laser &amp; Co \xe9?</param>\n"
                                            "<param name=\"version\">3</param>\n"
                                            "<param name=\"environment\">Windows NT x86</param>\n"
                                            "<files>\n"
                                            "<file>a.dll</file>\n"
                                            "<file>a.dll</file>\n"
                                            "<file>b&lt;1&gt;.ini</file>\n"
                                            "</files>\n"
                                            "\n<smb>\n<data>&quot;d&quot;</data>\n<init>i</init>\n"
                                            "</smb>\n"
                                            "</driver>\n"));
        // clear() also removes the default version and environment. Their elements are still
        // written, with no content, and the files element stays even though it lists nothing.
        Driver empty;
        empty.clear();
        QCOMPARE(empty.toXml(), QByteArray("<driver><param name=\"name\"></param>\n"
                                           "<param name=\"version\"></param>\n"
                                           "<param name=\"environment\"></param>\n"
                                           "<files>\n</files>\n"
                                           "\n<smb>\n<data></data>\n<init></init>\n</smb>\n"
                                           "</driver>\n"));
    }

    // Each row gives a name, the number it must map to and the name that number maps back to. The
    // last two differ from a plain round trip when the input is a short or unknown name.
    void environments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        // The name of that number: the name itself where it is one of the seven.
        QTest::addColumn<QString>("canonical");
        QTest::newRow("4.0") << "Windows 4.0" << 0 << "Windows 4.0";
        QTest::newRow("x86") << "Windows NT x86" << 1 << "Windows NT x86";
        QTest::newRow("R4000") << "Windows NT R4000" << 2 << "Windows NT R4000";
        QTest::newRow("Alpha") << "Windows NT Alpha_AXP" << 3 << "Windows NT Alpha_AXP";
        QTest::newRow("PowerPC") << "Windows NT PowerPC" << 4 << "Windows NT PowerPC";
        QTest::newRow("IA64") << "Windows IA64" << 5 << "Windows IA64";
        QTest::newRow("x64") << "Windows x64" << 6 << "Windows x64";
        QTest::newRow("short") << "x86" << 1 << "Windows NT x86";
        // A name that is not recognised falls back to 1, so its canonical name is "Windows NT x86"
        // and the original text is lost.
        QTest::newRow("unknown") << "Windows NT ARM" << 1 << "Windows NT x86";
        // The misspelt start does not matter: "Windowz x64" still gives 6.
        QTest::newRow("only the tail counts") << "Windowz x64" << 6 << "Windows x64";
        // The comparison is case-sensitive, so "X64" is not taken for "x64" and gets the fallback
        // 1 instead of 6.
        QTest::newRow("case") << "Windows X64" << 1 << "Windows NT x86";
        QTest::newRow("empty") << "" << 1 << "Windows NT x86";
    }

    // Maps the name to its number first, then the expected number back to a name. A failed
    // QCOMPARE returns at once, so the second check runs only when the first holds.
    void environments()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(Driver::environmentNumber(name), number);
        QTEST(Driver::environmentName(number), "canonical");
    }

    // Numbers outside 0 to 6 are accepted on both sides: 9 and -1 give the name of number 1.
    // Within the range, turning a number into a name and back must return the same number.
    void environmentNames()
    {
        QCOMPARE(Driver::environmentName(0), QStringLiteral("Windows 4.0"));
        QCOMPARE(Driver::environmentName(6), QStringLiteral("Windows x64"));
        QCOMPARE(Driver::environmentName(9), QStringLiteral("Windows NT x86"));
        QCOMPARE(Driver::environmentName(-1), QStringLiteral("Windows NT x86"));
        for (int n = 0; n <= 6; ++n)
            QCOMPARE(Driver::environmentNumber(Driver::environmentName(n)), n);
    }

    // A queue key is ":name:source" and a driver key is "/version/environment/name". The driver
    // here sets only its name, so the key shows the defaults of a new record.
    void keys()
    {
        Printer printer;
        printer.name = QStringLiteral("Q1");
        printer.source = QStringLiteral("10.0.0.5");
        QCOMPARE(printerKey(printer), QStringLiteral(":Q1:10.0.0.5"));
        Driver driver;
        driver.name = QStringLiteral("Laser 5");
        QCOMPARE(driverKey(driver), QStringLiteral("/3/Windows NT x86/Laser 5"));
    }

    // The sourceOrVersion column holds the source for a queue row and the version for a driver
    // row; environment is meaningful for driver rows only.
    void readKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sourceOrVersion");
        QTest::addColumn<QString>("environment");
        // The kinds are stored as int to match the column type; readKeys casts the returned kind
        // the same way before comparing.
        const int none = int(SelectionKind::None);
        const int printer = int(SelectionKind::Printer);
        const int driver = int(SelectionKind::Driver);
        // A key with just a name leaves version and environment as the new record had them, "3"
        // and "Windows NT x86".
        QTest::newRow("driver, name only") << "/Laser 5" << driver << "Laser 5" << "3"
                                           << "Windows NT x86";
        QTest::newRow("driver, full") << "/2/Windows x64/Laser 5" << driver << "Laser 5" << "2"
                                      << "Windows x64";
        // The name is what follows the environment, slashes included, so it comes last in the key:
        // "HP/Laser" stays whole.
        QTest::newRow("driver, name with /") << "/3/Windows NT x86/HP/Laser" << driver << "HP/Laser"
                                             << "3" << "Windows NT x86";
        // Empty parts replace the defaults: the environment becomes empty here and does not stay
        // "Windows NT x86".
        QTest::newRow("driver, empty parts kept") << "/3//" << driver << "" << "3" << "";
        // One slash after the leading one is neither a plain name nor a full key, so the key is
        // rejected.
        QTest::newRow("driver, three parts") << "/3/Laser" << none << "" << "" << "";
        QTest::newRow("queue") << ":Q1:10.0.0.5" << printer << "Q1" << "10.0.0.5" << "";
        QTest::newRow("queue without source") << ":Q1" << printer << "Q1" << "" << "";
        // The first colon after the leading one ends the queue name, so later colons belong to the
        // source and "host:8080" keeps its port.
        QTest::newRow("queue, source with a colon") << ":Q1:host:8080" << printer << "Q1"
                                                    << "host:8080" << "";
        QTest::newRow("other first character") << "Q1:host" << none << "" << "" << "";
        QTest::newRow("empty") << "" << none << "" << "" << "";
    }

    // Reads into fresh records, so fields the key does not mention still show their defaults. For
    // rejected keys only the kind is compared.
    void readKeys()
    {
        QFETCH(QString, key);
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, sourceOrVersion);
        QFETCH(QString, environment);
        Printer printer;
        Driver driver;
        QCOMPARE(int(readSelectionKey(key, &printer, &driver)), kind);
        if (kind == int(SelectionKind::Printer)) {
            QCOMPARE(printer.name, name);
            QCOMPARE(printer.source, sourceOrVersion);
        } else if (kind == int(SelectionKind::Driver)) {
            QCOMPARE(driver.name, name);
            QCOMPARE(driver.version, sourceOrVersion);
            QCOMPARE(driver.environment, environment);
        }
    }

    // Writes a key and reads it back: "/4/Windows x64/A/B" must give the same three fields. The
    // printer pointer may be null when the key names a driver.
    void keysRoundTrip()
    {
        Driver driver;
        driver.name = QStringLiteral("A/B");
        // Version and environment differ from the defaults, so finding them in the second record
        // proves that they came from the key.
        driver.version = QStringLiteral("4");
        driver.environment = QStringLiteral("Windows x64");
        Driver read;
        QCOMPARE(readSelectionKey(driverKey(driver), nullptr, &read), SelectionKind::Driver);
        QCOMPARE(read.name, driver.name);
        QCOMPARE(read.version, driver.version);
        QCOMPARE(read.environment, driver.environment);
    }

    // Covers the device name, the bounds of the lists, and copying and assigning a device with its
    // records.
    void deviceRecord()
    {
        KVN kvn(QStringLiteral("dev"));
        QCOMPARE(kvn.name(), QStringLiteral("dev"));
        QCOMPARE(kvn.value(QStringLiteral("absent")), QString());
        KVN unnamed;
        // A device without a name is called by its "ipaddr" value, and by an empty string while it
        // has neither.
        QCOMPARE(unnamed.deviceName(), QString());
        unnamed.setValues({{"ipaddr", "10.0.0.9"}});
        QCOMPARE(unnamed.deviceName(), QStringLiteral("10.0.0.9"));
        QCOMPARE(kvn.deviceName(), QStringLiteral("dev"));

        Printer printer;
        printer.name = QStringLiteral("Q1");
        Driver driver;
        driver.name = QStringLiteral("D1");
        kvn.addPrinter(printer);
        kvn.addDriver(driver);
        kvn.setValues({{"swversion", "16.2.1"}});
        QCOMPARE(kvn.printerCount(), 1);
        QCOMPARE(kvn.driverCount(), 1);
        // With one record in each list only index 0 is valid. Other indexes, negative ones
        // included, give a null pointer, so callers must check before using the result.
        QVERIFY(kvn.printer(1) == nullptr);
        QVERIFY(kvn.printer(-1) == nullptr);
        QVERIFY(kvn.driver(1) == nullptr);
        QVERIFY(kvn.driver(-1) == nullptr);

        {
            // A copy must own its records. The block changes the copy and then destroys it, so a
            // shared printer would show up below as a changed name or as freed memory.
            KVN copy(kvn);
            QVERIFY(copy.printer(0) != kvn.printer(0));
            QCOMPARE(copy.printer(0)->name, QStringLiteral("Q1"));
            QCOMPARE(copy.driver(0)->name, QStringLiteral("D1"));
            QCOMPARE(copy.value(QStringLiteral("swversion")), QStringLiteral("16.2.1"));
            copy.printer(0)->name = QStringLiteral("changed in the copy");
        }
        QCOMPARE(kvn.printer(0)->name, QStringLiteral("Q1"));

        // Starts with two printers so that the count of 1 afterwards shows that assignment
        // replaces the old records and does not add to them.
        KVN assigned(QStringLiteral("other"));
        assigned.addPrinter(Printer());
        assigned.addPrinter(Printer());
        assigned = kvn;
        QCOMPARE(assigned.name(), QStringLiteral("dev"));
        QCOMPARE(assigned.printerCount(), 1);
        QVERIFY(assigned.printer(0) != kvn.printer(0));
        KVN &same = assigned; // assigning an object to itself keeps it whole
        assigned = same;
        // An assignment that emptied its target before copying would lose the printer here and
        // leave a count of 0.
        QCOMPARE(assigned.printerCount(), 1);
    }
};

// The main function made here creates no application object, so cases that need an event loop or
// widgets cannot be added to this program.
QTEST_APPLESS_MAIN(TestRecords)
#include "tst_records.moc"
