/*
 * Runs the installation rules against small image files written for the purpose and checks
 * verdicts, version keys and refusal texts. The table in verdict_data() feeds verdict(), which has
 * image() write and load a file of the row's kind, wraps it in a policy and asks that policy about
 * a target built from the row. The remaining tests ask a policy directly, one of them with an
 * image that was never loaded. The image files share one temporary directory and are named after
 * their kind.
 */
#include "actions/installationpolicy.h"
#include "testimage.h"

#include <QTemporaryDir>
#include <QtTest>

// Lets the enum travel inside a QVariant, which QTest::addColumn() and QFETCH need for the
// "expected" column.
Q_DECLARE_METATYPE(InstallationPolicy::Verdict)

// The rules the installation dialogs and kvnctl share: which devices an image suits, when a
// device already runs it, and what a refusal says.
class TestInstallationPolicy : public QObject
{
    Q_OBJECT

private:
    // Writes an image of the given kind and version and loads it back. A second call with the same
    // kind reuses the same file name. A failed load only warns here and still returns the image,
    // so a caller that depends on it checks valid() itself, as verdict() does.
    SoftwareImage image(const QByteArray &kind, quint32 major, quint32 minor, quint32 patch)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(kind) + QStringLiteral(".bin"));
        writeImage(path, kind, major, minor, patch, 64);
        SoftwareImage loaded;
        if (!loaded.load(path))
            qWarning() << "image not loaded:" << loaded.errorString();
        return loaded;
    }

    QTemporaryDir m_dir;

private slots:
    void verdict_data()
    {
        // The values of each row must follow the order and types of these columns. A plain literal
        // is streamed as a QString, which is why the kind is wrapped in QByteArray in every row.
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("oldProtocol");
        QTest::addColumn<QString>("software");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("force");
        QTest::addColumn<InstallationPolicy::Verdict>("expected");

        using V = InstallationPolicy::Verdict;
        // The major must be the first number of the software or of the firmware.
        QTest::newRow("software, major of the software") << QByteArray("sw") << false << "16.3.1"
                                                         << "15.0.0" << false << V::Install;
        // Software 15 does not match the image's major 16, but firmware 16 does, and one match is
        // enough.
        QTest::newRow("software, major of the firmware") << QByteArray("sw") << false << "15.3.1"
                                                         << "16.0.0" << false << V::Install;
        QTest::newRow("software, other major") << QByteArray("sw") << false << "15.3.1"
                                               << "15.0.0" << false << V::Unsuitable;
        // Without the old protocol, unknown versions match no major. The same empty versions
        // further down are accepted for software because the protocol flag is set there.
        QTest::newRow("no versions known") << QByteArray("sw") << false << ""
                                           << "" << false << V::Unsuitable;
        // The device already runs the image's version: left out unless forced.
        QTest::newRow("software already installed") << QByteArray("sw") << false << "16.4.2"
                                                    << "16.0.0" << false << V::AlreadyInstalled;
        // Same versions as the row before; force alone turns AlreadyInstalled into Install.
        QTest::newRow("software installed again") << QByteArray("sw") << false << "16.4.2"
                                                  << "16.0.0" << true << V::Install;
        // Firmware compares with the firmware version, not the software's.
        QTest::newRow("firmware already installed") << QByteArray("fw") << false << "16.1.0"
                                                    << "16.4.2" << false << V::AlreadyInstalled;
        // The software equals the image's 16.4.2, but the firmware is 16.1.0, so there is still
        // something to install.
        QTest::newRow("firmware, software on its version") << QByteArray("fw") << false << "16.4.2"
                                                           << "16.1.0" << false << V::Install;
        // A module names no version a device reports: never already installed.
        QTest::newRow("module") << QByteArray("mod") << false << "16.4.2"
                                << "16.4.2" << false << V::Install;
        // The old protocol reports no versions: software and modules of any major go there,
        // nothing else; it is never on the image's version.
        QTest::newRow("old protocol, software") << QByteArray("sw") << true << ""
                                                << "" << false << V::Install;
        QTest::newRow("old protocol, module") << QByteArray("mod") << true << ""
                                              << "" << false << V::Install;
        // Firmware is refused by its kind here, before any version could matter.
        QTest::newRow("old protocol, firmware") << QByteArray("fw") << true << ""
                                                << "" << false << V::Unsuitable;
        QTest::newRow("old protocol, patch") << QByteArray("pat") << true << ""
                                             << "" << false << V::Unsuitable;
    }

    void verdict()
    {
        QFETCH(QByteArray, kind);
        QFETCH(bool, oldProtocol);
        QFETCH(QString, software);
        QFETCH(QString, firmware);
        QFETCH(bool, force);
        QFETCH(InstallationPolicy::Verdict, expected);

        // Every row is judged against version 16.4.2, so the table's versions have to be read
        // relative to that number.
        const SoftwareImage loaded = image(kind, 16, 4, 2);
        QVERIFY(loaded.valid());
        const InstallationPolicy policy(loaded);
        const InstallationTarget target{oldProtocol, software, firmware};
        QCOMPARE(policy.verdict(target, force), expected);
        // suits() knows nothing of force or of the installed version: a device that is already on
        // 16.4.2 still suits, although its verdict is AlreadyInstalled.
        QCOMPARE(policy.suits(target), expected != InstallationPolicy::Verdict::Unsuitable);
    }

    void invalidImageSuitsNothing()
    {
        // The outer braces matter: with parentheses the line would declare a function instead of a
        // policy.
        const InstallationPolicy policy{SoftwareImage()};
        // Both branches are tried, a target with plausible versions and one with the old protocol,
        // as the latter is accepted without any version match.
        QVERIFY(!policy.suits({false, QStringLiteral("16.4.2"), QStringLiteral("16.4.2")}));
        QVERIFY(!policy.suits({true, QString(), QString()}));
    }

    void versionKeyAndTexts()
    {
        const InstallationPolicy firmware(image("fw", 16, 4, 2));
        QCOMPARE(firmware.versionKey(), QStringLiteral("fwversion"));
        // A module shares the software's key, even though it never counts as already installed.
        QCOMPARE(InstallationPolicy(image("sw", 16, 4, 2)).versionKey(),
                 QStringLiteral("swversion"));
        QCOMPARE(InstallationPolicy(image("mod", 16, 4, 2)).versionKey(),
                 QStringLiteral("swversion"));

        // The versions appear as the target holds them: the two-part "14.2" is not padded to three
        // parts.
        QCOMPARE(firmware.unsuitableText({false, QStringLiteral("15.1.0"), QStringLiteral("14.2")}),
                 QStringLiteral("The image (major version 16) does not suit software 15.1.0, "
                                "firmware 14.2"));
        // For the old protocol the text speaks of the kinds that can be chosen, as there are no
        // versions to name.
        QCOMPARE(firmware.unsuitableText({true, QString(), QString()}),
                 QStringLiteral("Only Software Images or Modules can be selected for KVN Manager "
                                "incompatible KVNs"));
    }
};

QTEST_GUILESS_MAIN(TestInstallationPolicy)
#include "tst_installationpolicy.moc"
