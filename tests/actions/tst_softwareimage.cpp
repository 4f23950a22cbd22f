/*
 * Builds image files byte by byte and checks what SoftwareImage reads from them, which files it
 * refuses and which debug line each refusal writes. header() and imageBytes() produce the bytes,
 * writeFile() stores them in a shared temporary directory, and loadLogged() loads a file while
 * capturing stderr. Refusals go through verifyRefusal(), which compares the exact log line and the
 * state left behind. The log comparisons rely on init() raising the debug level before each test.
 * The last test checks the static version match without any file.
 */
#include "actions/softwareimage.h"
#include "base/debuglog.h"

#include "../foundation/stderrcapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// 4294967296, one more than a quint32 can hold. The cast comes before the shift because shifting a
// 32-bit int by 32 is undefined.
constexpr qint64 FourGiB = qint64(1) << 32;

// Stores the value with its highest byte first, whatever the machine's own order: the shifts are
// 24, 16, 8 and 0, so 0x01020304 becomes 01 02 03 04. The four bytes must already exist at the
// offset.
void putWord(QByteArray &bytes, int offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (24 - 8 * i));
}

// A header built from the documented layout. The words that are not read hold filler,
// so that reading a field at the wrong offset shows.
QByteArray header(const QByteArray &kind, quint32 major, quint32 minor, quint32 patch,
                  quint32 payloadSize, const QByteArray &magic = "KVNI")
{
    QByteArray bytes(SoftwareImage::HeaderSize, '\xa5');
    // Padding or cutting to exactly four bytes keeps the header's length. Replacing four bytes
    // with a two-letter text would shrink it and move every later field.
    bytes.replace(0, 4, magic.leftJustified(4, '\0', true));
    // The zero padding is part of what gets checked: "swx" is stored as 73 77 78 00 and is refused
    // as a type.
    bytes.replace(4, 4, kind.leftJustified(4, '\0', true));
    // The size is taken as given and need not match any real payload; the refusal rows use that to
    // make header and file disagree.
    putWord(bytes, 12, payloadSize);
    putWord(bytes, 32, major);
    putWord(bytes, 36, minor);
    putWord(bytes, 40, patch);
    return bytes;
}

// A whole image of version 16-4.2: the header and its payload.
QByteArray imageBytes(const QByteArray &kind, int payloadSize)
{
    return header(kind, 16, 4, 2, quint32(payloadSize)) + QByteArray(payloadSize, 'p');
}

// The complete line expected on stderr, including the newline, so that a second line or a changed
// reason fails the comparison. A null path gives "file <>", which fromHeader() relies on.
QByteArray logLine(const QString &path, const QByteArray &reason)
{
    return "[types]    Image: file <" + path.toUtf8() + "> " + reason + "\n";
}

// Root may read any file whatever its mode, so an unreadable file is tried as an
// ordinary user: the real and effective ids drop, root stays the saved id to return to.
class UnprivilegedScope
{
public:
    // Does nothing for an ordinary user. If root may not change its ids, m_dropped stays false and
    // unprivileged() reports false, so the test can stop with a clear message.
    UnprivilegedScope()
    {
        if (geteuid() == 0)
            m_dropped = setresuid(65534, 65534, 0) == 0;
    }
    ~UnprivilegedScope()
    {
        // Returning works because the saved id is still 0. If it fails, the process ends, as later
        // tests would otherwise run with the wrong user.
        if (m_dropped && setresuid(0, 0, 0) != 0)
            qFatal("cannot return to root");
    }
    // Asks for the current effective id rather than m_dropped, so it is also true when the tests
    // were started by an ordinary user.
    bool unprivileged() const { return geteuid() != 0; }

private:
    // True only if the constructor changed the ids; otherwise the destructor has nothing to
    // restore.
    bool m_dropped = false;
};

} // namespace

class TestSoftwareImage : public QObject
{
    Q_OBJECT

private:
    // Writes the bytes and, if a size is given, stretches the file to it. The added part reads as
    // zeros and need not take up disk space, which makes files past 4 GiB affordable. An existing
    // file is truncated first, so the rows of a table can reuse one name.
    QString writeFile(const QString &name, const QByteArray &bytes, qint64 size = -1)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // Uses qFatal() because QVERIFY returns without a value and cannot be used in a function
        // that returns a string.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            (size >= 0 && !file.resize(size)))
            qFatal("cannot write %s", qPrintable(path));
        // The file is flushed and closed as the function returns, so the caller loads the complete
        // contents.
        return path;
    }

    // Loads the file with the image's debug lines enabled and returns what they wrote.
    QByteArray loadLogged(SoftwareImage &image, const QString &path, bool *accepted)
    {
        // The capture covers just this load and ends with the function, so lines from earlier
        // calls do not get in.
        StderrCapture capture;
        *accepted = image.load(path);
        return capture.text();
    }

    // A refusal writes one line with its reason and leaves nothing to show.
    void verifyRefusal(const QString &path, const QByteArray &reason)
    {
        SoftwareImage image;
        // Starts as the opposite of the expected result, so the check below proves that load()
        // returned false.
        bool accepted = true;
        QCOMPARE(loadLogged(image, path, &accepted), logLine(path, reason));
        QVERIFY(!accepted);
        QVERIFY(!image.valid());
        // The path is kept even for a refused file, whereas the texts must be null and not merely
        // empty.
        QCOMPARE(image.path(), path);
        QVERIFY(image.typeText().isNull());
        QVERIFY(image.versionText().isNull());
        QVERIFY(!image.isSoftwareOrModule());
        QVERIFY(image.kindName().isNull());
        // The user is told why, not only the debug output.
        QVERIFY(!image.errorString().isEmpty());
    }

    QTemporaryDir m_dir;

private slots:
    // Runs before every test function and every data row. Level 2 is what makes the refusal lines
    // appear.
    void init() { setDebugLevel(2); }
    // Runs after a failed test too, so a level changed inside a test does not reach the next one.
    void cleanup() { setDebugLevel(0); }

    void kinds_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<quint32>("major");
        QTest::addColumn<quint32>("minor");
        QTest::addColumn<quint32>("patch");
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<QString>("versionText");
        QTest::addColumn<bool>("softwareOrModule");
        QTest::addColumn<QString>("kindName");
        QTest::newRow("sw") << QByteArray("sw") << 16u << 4u << 2u << "Software image"
                            << "16-4.2" << true << "software";
        // Minor 0x14 is 20, yet 4 is shown: for software, firmware and patches the text carries
        // the minor's low four bits, 20 - 16 = 4.
        QTest::newRow("fw") << QByteArray("fw") << 16u << 0x14u << 3u << "Firmware image"
                            << "16-4.3" << false << "firmware";
        QTest::newRow("pat minor 0x14") << QByteArray("pat") << 16u << 0x14u << 0u << "Patch"
                                        << "16-4.0" << false << "patch";
        // The patch number 7 is replaced by "X"; backups and third-party images are shown the same
        // way.
        QTest::newRow("mod") << QByteArray("mod") << 16u << 1u << 7u << "Module image"
                             << "16-1.X" << true << "module";
        // The same minor 0x14 as for firmware, but a module shows it whole, as 20.
        QTest::newRow("mod minor 0x14") << QByteArray("mod") << 16u << 0x14u << 0u << "Module image"
                                        << "16-20.X" << true << "module";
        QTest::newRow("bak") << QByteArray("bak") << 15u << 3u << 1u << "Backup image"
                             << "15-3.X" << false << "backup";
        QTest::newRow("3rd") << QByteArray("3rd") << 1u << 0u << 9u << "3rd party image"
                             << "1-0.X" << false << "other";
        // A bootstrap image joins major and minor with a dot and drops the patch number 5.
        QTest::newRow("bsp") << QByteArray("bsp") << 2u << 7u << 5u << "Bootstrap image"
                             << "2.7" << false << "other";
        // Signed numbers would show as -1 here. The minor becomes 15, the low four bits of
        // 0xFFFFFFFF.
        QTest::newRow("largest numbers, unsigned")
            << QByteArray("sw") << 0xFFFFFFFFu << 0xFFFFFFFFu << 0xFFFFFFFFu << "Software image"
            << "4294967295-15.4294967295" << true << "software";
        // Zero is an ordinary version number and does not make the image invalid.
        QTest::newRow("zeros") << QByteArray("bsp") << 0u << 0u << 0u << "Bootstrap image"
                               << "0.0" << false << "other";
    }

    void kinds()
    {
        QFETCH(QByteArray, kind);
        QFETCH(quint32, major);
        QFETCH(quint32, minor);
        QFETCH(quint32, patch);
        // Must stay as long as the 300 passed to header() below, or the size check refuses every
        // row.
        const QByteArray payload(300, 'p');
        const QString path =
            writeFile(kind + ".bin", header(kind, major, minor, patch, 300) + payload);

        SoftwareImage image;
        bool accepted = false;
        // An accepted image writes nothing, even at the level that shows refusals.
        QCOMPARE(loadLogged(image, path, &accepted), QByteArray());
        QVERIFY(accepted);
        QVERIFY(image.valid());
        QCOMPARE(image.path(), path);
        QTEST(image.typeText(), "typeText");
        QTEST(image.versionText(), "versionText");
        QCOMPARE(image.majorVersion(), major);
        QTEST(image.isSoftwareOrModule(), "softwareOrModule");
        QTEST(image.kindName(), "kindName");
        QCOMPARE(image.errorString(), QString());
    }

    // Sizes at and past the limits of 32-bit arithmetic; large files are sparse.
    void validSizes_data()
    {
        QTest::addColumn<quint32>("payloadSize");
        QTest::addColumn<qint64>("fileSize");
        // A header without payload is the smallest valid image.
        QTest::newRow("header only") << 0u << qint64(128);
        // 0x80000000 + 128 = 0x80000080, which is negative as a signed 32-bit number.
        QTest::newRow("past 2 GiB") << 0x80000000u << qint64(0x80000080);
        // 0xFFFFFF80 + 0x80 is exactly 2^32, which 32-bit arithmetic would turn into 0.
        QTest::newRow("exactly 4 GiB") << 0xFFFFFF80u << FourGiB;
        QTest::newRow("largest payload") << 0xFFFFFFFFu << FourGiB + 127;
    }

    void validSizes()
    {
        QFETCH(quint32, payloadSize);
        QFETCH(qint64, fileSize);
        const QString path = writeFile("large.bin", header("sw", 16, 4, 2, payloadSize), fileSize);
        // Confirms that the file system really made the large file, so that a failure below points
        // at the image code.
        QCOMPARE(QFileInfo(path).size(), fileSize);

        SoftwareImage image;
        bool accepted = false;
        QCOMPARE(loadLogged(image, path, &accepted), QByteArray());
        QVERIFY(accepted);
        QCOMPARE(image.versionText(), QStringLiteral("16-4.2"));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("fileSize"); // -1: as written
        QTest::addColumn<QByteArray>("reason");
        // A complete header less its last byte: 127 is the largest size that is too small.
        QTest::newRow("127 bytes")
            << imageBytes("sw", 0).chopped(1) << qint64(-1) << QByteArray("is too small.");
        QTest::newRow("empty") << QByteArray() << qint64(-1) << QByteArray("is too small.");
        QTest::newRow("reversed magic")
            << header("sw", 16, 4, 2, 0, "INVK") << qint64(-1)
            << QByteArray("has wrong magic (0x494e564b != 0x4b564e49).");
        QTest::newRow("lower-case magic")
            << header("sw", 16, 4, 2, 0, "kvni") << qint64(-1)
            << QByteArray("has wrong magic (0x6b766e69 != 0x4b564e49).");
        // The log gives the size the header implies first, 128 + 1000 = 1128, and then the file's
        // real size.
        QTest::newRow("one byte more than said") << imageBytes("sw", 1000) + "p" << qint64(-1)
                                                 << QByteArray("wrong size info (1128 != 1129).");
        QTest::newRow("one byte less than said") << imageBytes("sw", 1000).chopped(1) << qint64(-1)
                                                 << QByteArray("wrong size info (1128 != 1127).");
        // The explicit length keeps the bytes after the embedded zero; without it the text would
        // end at "sw" and be a valid type.
        QTest::newRow("sw then a non-zero byte")
            << header(QByteArray("sw\0\x01", 4), 16, 4, 2, 0) << qint64(-1)
            << QByteArray("invalid type (0x73770001).");
        QTest::newRow("sw then a letter")
            << header("swx", 16, 4, 2, 0) << qint64(-1) << QByteArray("invalid type (0x73777800).");
        QTest::newRow("upper-case SW")
            << header("SW", 16, 4, 2, 0) << qint64(-1) << QByteArray("invalid type (0x53570000).");
        // The fourth letter fills the place of the zero byte, so a comparison of the first three
        // letters would wrongly accept it.
        QTest::newRow("pat without padding") << header("patc", 16, 4, 2, 0) << qint64(-1)
                                             << QByteArray("invalid type (0x70617463).");
        QTest::newRow("no type") << header("", 16, 4, 2, 0) << qint64(-1)
                                 << QByteArray("invalid type (0x0).");
        // The checks run in order; the first failure is the one reported.
        QTest::newRow("magic before size")
            << header("xx", 16, 4, 2, 5, "INVK") << qint64(-1)
            << QByteArray("has wrong magic (0x494e564b != 0x4b564e49).");
        // The size fails with 128 + 5 = 133 against 128, and the equally invalid type "xx" is not
        // mentioned.
        QTest::newRow("size before type") << header("xx", 16, 4, 2, 5) << qint64(-1)
                                          << QByteArray("wrong size info (133 != 128).");
        // 64-bit sizes in the comparison and in the log line.
        QTest::newRow("past 2 GiB, one byte more")
            << header("sw", 16, 4, 2, 0x80000000) << qint64(0x80000081)
            << QByteArray("wrong size info (2147483776 != 2147483777).");
        // 4294967168 + 128 = 4294967296; a 32-bit sum would be 0 and would also be logged as such.
        QTest::newRow("payload near 4 GiB in a small file")
            << header("sw", 16, 4, 2, 0xFFFFFF80) << qint64(-1)
            << QByteArray("wrong size info (4294967296 != 128).");
        // The header implies 128 + 72 = 200 bytes. The file has 2^32 + 200, whose low 32 bits are
        // 200 as well, so a truncated file size would pass.
        QTest::newRow("file past 4 GiB that a 32-bit size would match")
            << header("sw", 16, 4, 2, 72) << FourGiB + 200
            << QByteArray("wrong size info (200 != 4294967496).");
    }

    void refused()
    {
        QFETCH(QByteArray, content);
        QFETCH(qint64, fileSize);
        QFETCH(QByteArray, reason);
        verifyRefusal(writeFile("refused.bin", content, fileSize), reason);
    }

    void missing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no such file") << "missing.bin";
        QTest::newRow("link to nothing") << "dangling.bin";
    }

    void missing()
    {
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        // Nothing creates nowhere.bin, so the link itself is there but its target is not; it must
        // be reported like a missing file.
        if (name == QLatin1String("dangling.bin"))
            QVERIFY(QFile::link(m_dir.filePath("nowhere.bin"), path));
        verifyRefusal(path, "does not exist.");
    }

    void unreadable()
    {
        // The ordinary user must reach the file through the directory; the group bits count
        // too, as the dropped user keeps root's group.
        const QFile::Permissions traverse = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::ExeOther;
        // The owner keeps write access, as this and later tests still create files in the
        // directory.
        QVERIFY(QFile::setPermissions(m_dir.path(), traverse));
        const QString path = writeFile("unreadable.bin", imageBytes("sw", 0));
        // Has to happen before the ids drop, since the ordinary user could not change a file that
        // root owns.
        QVERIFY(QFile::setPermissions(path, QFile::Permissions()));

        // Root reads every file: the test needs an ordinary user, or root able to become one
        // for a moment (as the tests run it, with every right).
        UnprivilegedScope scope;
        // The scope object also restores root when this check returns early.
        QVERIFY2(scope.unprivileged(), "root cannot give up its rights here");
        verifyRefusal(path, "is not readable exist.");
    }

    // A directory exists and is readable, but cannot be opened as a file.
    void directory()
    {
        const QString path = m_dir.filePath("folder.bin");
        // The directory must exist before its size is asked for below, as that size decides which
        // reason is expected.
        QVERIFY(QDir(m_dir.path()).mkdir("folder.bin"));
        // File systems differ in the size they give a directory.
        const QByteArray reason =
            QFileInfo(path).size() < 128 ? "is too small." : "read error (-1).";
        // The size check comes before the read: a directory listed with 4096 bytes passes it and
        // then fails to be read, giving -1.
        verifyRefusal(path, reason);
    }

    void quietBelowItsLevel()
    {
        // Lowers the level 2 set by init(). The file is one byte short, 132 instead of 133, so it
        // is still refused, but silently.
        setDebugLevel(1);
        const QString path = writeFile("quiet.bin", imageBytes("sw", 5).chopped(1));
        SoftwareImage image;
        bool accepted = true;
        QCOMPARE(loadLogged(image, path, &accepted), QByteArray());
        QVERIFY(!accepted);
    }

    // A failed check leaves the header as read; a later load starts afresh.
    void headerKeptAfterFailure()
    {
        setDebugLevel(0); // the lines are checked above
        SoftwareImage image;
        QVERIFY(image.load(writeFile("first.bin", imageBytes("mod", 0))));
        QCOMPARE(image.typeText(), QStringLiteral("Module image"));

        // The header promises 5 payload bytes that are not there. Magic is right and the size
        // check fails, so the header has been read by then.
        const QString second = writeFile("second.bin", header("sw", 9, 1, 1, 5));
        QVERIFY(!image.load(second));
        QVERIFY(!image.valid());
        QCOMPARE(image.path(), second);
        QVERIFY(image.typeText().isNull());
        // The major of the refused file stays readable while the texts are null, so a caller must
        // check valid() before trusting the number.
        QCOMPARE(image.majorVersion(), 9u);

        // The same object is used again to show that the earlier refusal leaves no trace in a
        // valid load.
        const QString third = writeFile("third.bin", header("sw", 17, 1, 1, 0));
        QVERIFY(image.load(third));
        QCOMPARE(image.versionText(), QStringLiteral("17-1.1"));
    }

    // The checks after reading, on a header already in memory.
    void fromHeader()
    {
        SoftwareImage image;
        // The file size comes from the second argument, 128 + 1000 = 1128, and not from the 178
        // bytes passed. Bytes after the header are tolerated.
        QVERIFY(image.fromHeader(header("fw", 16, 2, 1, 1000) + QByteArray(50, 'p'), 1128));
        QCOMPARE(image.versionText(), QStringLiteral("16-2.1"));
        QVERIFY(image.path().isNull());

        StderrCapture capture;
        // The stated size 128 is fine, but only 127 bytes of header arrived, so the failure is
        // reported as a short read with that count.
        QVERIFY(!image.fromHeader(header("fw", 16, 2, 1, 0).left(127), 128));
        QCOMPARE(capture.text(), logLine(QString(), "read error (127)."));
        QVERIFY(!image.valid());
        // The version accepted a moment ago must not survive the failed call.
        QVERIFY(image.versionText().isNull());
    }

    void suits_data()
    {
        QTest::addColumn<quint32>("major");
        QTest::addColumn<QString>("swversion");
        QTest::addColumn<QString>("fwversion");
        QTest::addColumn<bool>("suits");
        QTest::newRow("software") << 16u << "16.2.1"
                                  << "" << true;
        QTest::newRow("firmware only") << 16u << "15.4.0"
                                       << "16.0.3" << true;
        QTest::newRow("neither") << 16u << "15.4.0"
                                 << "15.0.3" << false;
        QTest::newRow("firmware without software") << 16u << ""
                                                   << "16.0.3" << true;
        QTest::newRow("no versions") << 16u << ""
                                     << "" << false;
        // A failed number conversion in Qt returns 0, so major 0 would match missing versions if
        // the conversion's success were not checked.
        QTest::newRow("major 0, no versions") << 0u << ""
                                              << "" << false;
        QTest::newRow("major 0, null versions") << 0u << QString() << QString() << false;
        QTest::newRow("major 0, words") << 0u << "unknown"
                                        << "n/a" << false;
        // The part before the first dot is empty, which is no number and not 0.
        QTest::newRow("major 0, dot first") << 0u << ".1.2"
                                            << "" << false;
        // A real 0 does match, so major 0 cannot simply be refused.
        QTest::newRow("major 0, version 0") << 0u << "0.9.1"
                                            << "" << true;
        QTest::newRow("no dot") << 16u << "16"
                                << "" << true;
        // Read as decimal 16; taken as octal, 016 would be 14.
        QTest::newRow("decimal, leading zero") << 16u << "016.2.1"
                                               << "" << true;
        // Guards against comparing text prefixes, as "160" begins with "16".
        QTest::newRow("longer number") << 16u << "160.2.1"
                                       << "" << false;
        QTest::newRow("shorter number") << 16u << "1.6.0"
                                        << "" << false;
        // With automatic base detection 0x10 would be 16 and match.
        QTest::newRow("hexadecimal is no number") << 16u << "0x10.1.1"
                                                  << "" << false;
        QTest::newRow("negative") << 16u << "-16.1.1"
                                  << "" << false;
        // Beyond the range of a signed int, so the version must be read as unsigned.
        QTest::newRow("largest major") << 0xFFFFFFFFu << "4294967295.0.0"
                                       << "" << true;
        // 4294967296 is 2^32 and would wrap to 0 in 32 bits.
        QTest::newRow("too large is no number, not 0") << 0u << "4294967296.0.0"
                                                       << "" << false;
    }

    void suits()
    {
        QFETCH(quint32, major);
        QFETCH(QString, swversion);
        QFETCH(QString, fwversion);
        QTEST(SoftwareImage::suits(major, swversion, fwversion), "suits");
    }
};

QTEST_GUILESS_MAIN(TestSoftwareImage)
#include "tst_softwareimage.moc"
