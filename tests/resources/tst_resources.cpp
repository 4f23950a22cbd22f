// The pictures drawn at build time are compiled into kvngui and load from ":/".

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTest>

// Loads pictures from resource paths and checks their size and how much of them is opaque.
// picture_data() fills a table and Qt Test runs picture() once for each row, so one more picture
// needs only one more row. The other slots cover what the table does not: the real format of the
// XPM, a path without a slash after the colon, and the alpha channel of the window icon. The slots
// share no state and can run in any order.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void picture_data();
    void picture();
    void warningIsXpm();
    void styleSheetPathResolves();
    void windowIconIsUsable();
};

namespace {

// The share of pixels that are at least half opaque.
double coverage(const QImage &image)
{
    // The cast of each scan line below holds only for 32-bit pixels; an image with a palette would
    // be misread without this conversion.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            covered += qAlpha(line[x]) >= 128;
    }
    // The cast keeps the division from being an integer one: 64 of 256 pixels give 0.25, not 0.
    // The image must have pixels, which picture() checks before it calls this.
    return double(covered) / (argb.width() * argb.height());
}

} // namespace

void TestResources::picture_data()
{
    // The names and types here must match the QFETCH lines in picture(), and each row gives its
    // values in this order.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("smallest");
    QTest::addColumn<QSize>("largest");
    QTest::addColumn<bool>("opaque");

    // Equal smallest and largest sizes ask for exactly that size; the arrows may be anything from
    // 16x16 to 24x24.
    const QSize icon(16, 16);
    QTest::newRow("ok") << ":/tree/ok.png" << icon << icon << false;
    QTest::newRow("error") << ":/tree/error.png" << icon << icon << false;
    QTest::newRow("no_response") << ":/tree/no_response.png" << icon << icon << false;
    QTest::newRow("not_compatible") << ":/tree/not_compatible.png" << icon << icon << false;
    QTest::newRow("plus") << ":/buttons/plus.png" << icon << icon << false;
    QTest::newRow("minus") << ":/buttons/minus.png" << icon << icon << false;
    QTest::newRow("left_arrow") << ":/buttons/left_arrow.png" << icon << QSize(24, 24) << false;
    QTest::newRow("right_arrow") << ":/buttons/right_arrow.png" << icon << QSize(24, 24) << false;
    QTest::newRow("info") << ":/res/info.png" << QSize(32, 32) << QSize(32, 32) << false;
    QTest::newRow("warning") << ":/res/mini_pix_warning.xpm" << icon << icon << false;
    QTest::newRow("top2") << ":/gui/top2.png" << QSize(280, 50) << QSize(320, 70) << true;
    QTest::newRow("logo") << ":/gui/korvath_logo.png" << QSize(140, 50) << QSize(180, 70) << false;
    QTest::newRow("blue") << ":/gui/blue.png" << QSize(1, 32) << QSize(128, 128) << true;
    QTest::newRow("window icon") << ":/gui/kvnmanager.png" << QSize(64, 64) << QSize(64, 64)
                                 << false;
}

void TestResources::picture()
{
    QFETCH(QString, path);
    QFETCH(QSize, smallest);
    QFETCH(QSize, largest);
    QFETCH(bool, opaque);

    // Checked apart from decoding, so that a missing resource and an unreadable picture fail on
    // different lines.
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QImage image(path);
    QVERIFY(!image.isNull());
    QVERIFY2(image.width() >= smallest.width() && image.height() >= smallest.height(),
             qPrintable(path));
    QVERIFY2(image.width() <= largest.width() && image.height() <= largest.height(),
             qPrintable(path));
    QVERIFY(!QPixmap(path).isNull());

    // Something was drawn, and icons keep a transparent surround.
    const double covered = coverage(image);
    if (opaque) {
        // The exact comparison holds because equal counts divide to exactly 1.0; one pixel with an
        // alpha below 128 fails it.
        QCOMPARE(covered, 1.0);
    } else {
        // For a 16x16 icon of 256 pixels, the two bounds let 26 to 243 covered pixels pass.
        QVERIFY2(covered > 0.1, qPrintable(path));
        QVERIFY2(covered < 0.95, qPrintable(path));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
}

void TestResources::warningIsXpm()
{
    QImageReader reader(QStringLiteral(":/res/mini_pix_warning.xpm"));
    QCOMPARE(reader.format(), QByteArray("xpm"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(16, 16));

    QFile file(QStringLiteral(":/res/mini_pix_warning.xpm"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Looks at the raw bytes, independently of the image reader. readLine() keeps the line end,
    // hence startsWith().
    QVERIFY(file.readLine().startsWith("/* XPM */"));
}

// The main window's style sheet names the tile without the slash after the colon.
void TestResources::styleSheetPathResolves()
{
    QVERIFY(QFile::exists(QStringLiteral(":gui/blue.png")));
    QVERIFY(!QImage(QStringLiteral(":gui/blue.png")).isNull());
}

void TestResources::windowIconIsUsable()
{
    const QPixmap pixmap(QStringLiteral(":/gui/kvnmanager.png"));
    QVERIFY(!pixmap.isNull());
    QVERIFY(pixmap.hasAlphaChannel());
}

// Creates the application object before the slots run; QPixmap cannot be used without one.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
