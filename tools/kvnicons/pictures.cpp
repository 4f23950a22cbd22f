/*
 * Draws the icons and pictures in code with QPainter and lists them in a table of path, format and
 * draw function. A caller walks allPictures() and runs the function of each row, which makes its
 * own image, paints it and returns it; drawApplicationIcon() can also be called directly for a
 * chosen size. The pictures share only the constant colours and the small helpers at the top, so
 * they may be drawn in any order. The banner and the logo contain text, so a QGuiApplication must
 * exist before they are drawn.
 */
#include "pictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace {

// One palette for every picture so that they look like a set.
namespace palette {
const QColor ink(0x1b, 0x2b, 0x3d);
const QColor navy(0x14, 0x3a, 0x66);
const QColor blueDark(0x1b, 0x4f, 0x8a);
const QColor blue(0x2f, 0x6d, 0xb5);
const QColor blueLight(0x5b, 0x9b, 0xe0);
const QColor skyPale(0xe6, 0xee, 0xf8);
// The light, middle and dark shade of a hue are used together, as the highlight, body and rim of a
// badge.
const QColor greenLight(0x6c, 0xd0, 0x7a);
const QColor green(0x2e, 0x9e, 0x44);
const QColor greenDark(0x1c, 0x6e, 0x2e);
const QColor redLight(0xf2, 0x76, 0x68);
const QColor red(0xd3, 0x36, 0x2b);
const QColor redDark(0x93, 0x1e, 0x16);
const QColor amberLight(0xfb, 0xd2, 0x5c);
const QColor amber(0xe8, 0x9f, 0x12);
const QColor amberDark(0xa8, 0x6a, 0x05);
} // namespace palette

// Works on its own copy, so a palette constant passed in keeps its alpha. The range is 0 for clear
// to 255 for opaque.
QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without the fill, whatever no shape covers would hold
    // garbage instead of being transparent.
    image.fill(Qt::transparent);
    return image;
}

// Render hints belong to the painter and not to the image, so a new QPainter needs this call
// before its first shape.
void prepare(QPainter &painter)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
}

// Round caps reach half the pen's width past the end points: a glyph line of width 2 ends 1 unit
// beyond its coordinates, which has to fit inside the picture.
QPen roundPen(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QFont sansFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("Helvetica")});
    // The hint guides the substitute when none of the families above is installed. The size below
    // is in pixels rather than points, so the text does not grow or shrink with the screen's
    // resolution setting.
    font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Fonts differ between machines; shrink until the text fits instead of clipping it.
QFont fitted(QFont font, const QString &text, qreal maxWidth)
{
    // Measures again after each step of one pixel. The loop ends at 6 pixels even if the text is
    // still too wide, so a very long text can run past maxWidth. A font sized in points reports a
    // pixel size of -1 and comes back unchanged.
    while (font.pixelSize() > 6 && QFontMetricsF(font).horizontalAdvance(text) > maxWidth)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// The round base of the device status icons: lit from the upper left, darker rim.
void drawBadge(QPainter &painter, const QRectF &box, const QColor &light, const QColor &base,
               const QColor &rim)
{
    const QPointF centre = box.center();
    const qreal radius = box.width() / 2;
    // The focal point up and left of the centre makes the highlight. The gradient is larger than
    // the circle, so its darkest stop lies outside and the edge only shades towards it. A 16x16
    // box gives a radius of 8, a gradient radius of 10.8 and a focus at (5.2, 4). Only the width
    // of the box sets the size, so the box should be square.
    QRadialGradient fill(centre, radius * 1.35, centre - QPointF(radius * 0.35, radius * 0.5));
    fill.setColorAt(0.0, light);
    fill.setColorAt(0.6, base);
    fill.setColorAt(1.0, base.darker(120));
    painter.setPen(QPen(rim, 1.0));
    painter.setBrush(fill);
    // The rim is centred on the path, half inside and half outside. Drawing at radius - 0.5 keeps
    // it in the box: 7.5 plus half a pen is 8 for a 16x16 box.
    painter.drawEllipse(centre, radius - 0.5, radius - 0.5);
}

// Draws a white glyph with a faint dark shadow under it so it reads on light colours too.
template <typename Draw>
void drawGlyph(QPainter &painter, const QColor &shadow, qreal width, Draw draw)
{
    painter.setBrush(Qt::NoBrush);
    // draw() runs twice, first for the shadow and then in white, so it must use the pen set here
    // and leave the painter's state alone. Restoring takes back the shift of 0.6 before the white
    // pass.
    painter.save();
    painter.translate(0, 0.6);
    painter.setPen(roundPen(withAlpha(shadow, 110), width));
    draw();
    painter.restore();
    painter.setPen(roundPen(Qt::white, width));
    draw();
}

// A printer drawn on a 24x24 grid and scaled into box: paper going in at the back,
// the body with a status light, and a printed page coming out at the front.
struct PrinterLook
{
    // The two body colours are the ends of a vertical gradient; outline also fills the paper slot,
    // and printing colours the lines on the page. Callers fill the struct by position, so
    // reordering the fields would swap their colours silently.
    QColor bodyTop;
    QColor bodyBottom;
    QColor paper;
    QColor outline;
    QColor printing;
};

void drawPrinter(QPainter &painter, const QRectF &box, const PrinterLook &look)
{
    painter.save();
    // Moves before scaling, so that the offset counts in the caller's units and not in grid units.
    // Pens scale too: a 38x38 box has a factor of about 1.58, which makes the 0.9 outline about
    // 1.4 wide.
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);

    const QPen outline(look.outline, 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(outline);
    painter.setBrush(look.paper);
    // The parts are painted from back to front. This sheet reaches down to 9.5 and the body starts
    // at 8, so the body hides its lower end and the paper seems to go in behind.
    painter.drawRect(QRectF(6.5, 1.5, 11, 8));

    QLinearGradient body(0, 8, 0, 18);
    body.setColorAt(0, look.bodyTop);
    body.setColorAt(1, look.bodyBottom);
    painter.setBrush(body);
    painter.drawRoundedRect(QRectF(1.5, 8, 21, 10), 2.5, 2.5);

    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::greenLight);
    painter.drawEllipse(QPointF(18.6, 11.2), 1.1, 1.1);
    painter.setBrush(look.outline);
    painter.drawRoundedRect(QRectF(5, 14, 14, 1.6), 0.8, 0.8);

    painter.setPen(outline);
    painter.setBrush(look.paper);
    // Starts at 15, within the slot that spans 14 to 15.6, and is painted over the body, so the
    // page seems to come out of the slot. It ends at 22.5, below the body's lower edge at 18.
    painter.drawRect(QRectF(6.5, 15, 11, 7.5));
    painter.setPen(QPen(look.printing, 0.9, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8.5, 17.6), QPointF(15.5, 17.6));
    painter.drawLine(QPointF(8.5, 19.9), QPointF(13.5, 19.9));
    painter.restore();
}

// --- Device status (tree rows), 16x16 -------------------------------------------------

QImage drawOk()
{
    QImage image = canvas(16, 16);
    QPainter painter(&image);
    prepare(painter);
    drawBadge(painter, QRectF(0, 0, 16, 16), palette::greenLight, palette::green,
              palette::greenDark);
    drawGlyph(painter, palette::greenDark, 2.0, [&] {
        const QPointF tick[] = {{4.6, 8.3}, {7.0, 10.7}, {11.4, 5.6}};
        painter.drawPolyline(tick, 3);
    });
    return image;
}

QImage drawError()
{
    QImage image = canvas(16, 16);
    QPainter painter(&image);
    prepare(painter);
    drawBadge(painter, QRectF(0, 0, 16, 16), palette::redLight, palette::red, palette::redDark);
    drawGlyph(painter, palette::redDark, 2.0, [&] {
        painter.drawLine(QPointF(5.4, 5.4), QPointF(10.6, 10.6));
        painter.drawLine(QPointF(10.6, 5.4), QPointF(5.4, 10.6));
    });
    return image;
}

// A clock: the device was asked and has not answered yet.
QImage drawNoResponse()
{
    QImage image = canvas(16, 16);
    QPainter painter(&image);
    prepare(painter);
    drawBadge(painter, QRectF(0, 0, 16, 16), palette::amberLight, palette::amber,
              palette::amberDark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xfb, 0xf0));
    painter.drawEllipse(QPointF(8, 8), 4.9, 4.9);
    // The longer hand is 3.4 units and the other about 2.8; with the round cap's 0.7 both stay
    // inside the face of radius 4.9.
    painter.setPen(roundPen(palette::ink, 1.4));
    painter.drawLine(QPointF(8, 8), QPointF(8, 4.6));
    painter.drawLine(QPointF(8, 8), QPointF(10.4, 9.4));
    return image;
}

// A "no entry" sign: the device answers but its firmware is not supported.
QImage drawNotCompatible()
{
    QImage image = canvas(16, 16);
    QPainter painter(&image);
    prepare(painter);
    const QPointF centre(8, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The white disc ends under the ring, whose band covers radius 5.2 to 7.4, so no gap can show
    // between white and red.
    painter.drawEllipse(centre, 7, 7);

    QRadialGradient ring(centre, 8, centre - QPointF(2.5, 3.5));
    ring.setColorAt(0, palette::redLight);
    ring.setColorAt(0.7, palette::red);
    ring.setColorAt(1, palette::redDark);
    // The gradient serves as the pen's brush. The bar below uses the same one, so ring and bar are
    // shaded alike and merge where they meet.
    painter.setPen(QPen(QBrush(ring), 2.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 6.3, 6.3);

    QPainterPath inside;
    inside.addEllipse(centre, 6.3, 6.3);
    // Cuts the bar off at the middle of the ring's band. Its ends lie about 7.8 from the centre
    // and would otherwise stick out past the ring's outer edge at 7.4.
    painter.setClipPath(inside);
    painter.setPen(QPen(QBrush(ring), 2.2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(2.5, 2.5), QPointF(13.5, 13.5));
    return image;
}

// --- Buttons -----------------------------------------------------------------------------

// The box behind the group expand/collapse signs, aligned to whole pixels to stay crisp.
QImage groupBox(bool plus)
{
    QImage image = canvas(16, 16);
    QPainter painter(&image);
    prepare(painter);
    QLinearGradient fill(0, 2, 0, 14);
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, QColor(0xd9, 0xe4, 0xf1));
    painter.setPen(QPen(QColor(0x6f, 0x86, 0xa3), 1.0));
    painter.setBrush(fill);
    // The half-pixel offset puts the outline on whole pixels: a line of width 1 centred on 2.5
    // covers exactly 2 to 3.
    painter.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);

    // Switched off only after the rounded corners, which need it. The bars are whole-pixel
    // rectangles around the centre (8, 8): this one covers 5 to 11 across and 7 to 9 down, and the
    // plus adds the same bar upright.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(5, 7, 6, 2), palette::blueDark);
    if (plus)
        painter.fillRect(QRect(7, 5, 2, 6), palette::blueDark);
    return image;
}

// Draw functions in the table are called without arguments, so small wrappers like this one fix
// the choice for a shared drawing.
QImage drawPlus()
{
    return groupBox(true);
}

QImage drawMinus()
{
    return groupBox(false);
}

// A double chevron pointing left or right: shows or hides the side pane.
QImage paneArrow(bool left)
{
    QImage image = canvas(16, 16);
    QPainter painter(&image);
    prepare(painter);
    // Mirrors the picture: x becomes 16 - x, so a tip at 7.2 lands on 8.8. The move has to come
    // before the flip, or the arrow would end up outside the image.
    if (left) {
        painter.translate(16, 0);
        painter.scale(-1, 1);
    }
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 2; ++i) {
        // The two chevrons start at 3.6 and 8.2. Each is stroked in wide white first and then in
        // blue, which leaves a pale edge of 0.75 on both sides to set it off from a dark button.
        // The darker one is in front, in the direction of the arrow.
        const qreal x = 3.6 + i * 4.6;
        const QPointF chevron[] = {{x, 4.0}, {x + 3.6, 8.0}, {x, 12.0}};
        painter.setPen(roundPen(withAlpha(Qt::white, 200), 3.4));
        painter.drawPolyline(chevron, 3);
        painter.setPen(roundPen(i == 0 ? palette::blue : palette::blueDark, 1.9));
        painter.drawPolyline(chevron, 3);
    }
    return image;
}

QImage drawLeftArrow()
{
    return paneArrow(true);
}

QImage drawRightArrow()
{
    return paneArrow(false);
}

// --- Dialog pictures -------------------------------------------------------------------

QImage drawInfo()
{
    QImage image = canvas(32, 32);
    QPainter painter(&image);
    prepare(painter);
    const QPointF centre(16, 16);
    QRadialGradient fill(centre, 20, centre - QPointF(5, 8));
    fill.setColorAt(0, palette::blueLight);
    fill.setColorAt(0.55, palette::blue);
    fill.setColorAt(1, palette::blueDark);
    painter.setPen(QPen(palette::navy, 1.0));
    painter.setBrush(fill);
    painter.drawEllipse(centre, 15, 15);

    // A soft highlight on the upper half.
    QLinearGradient shine(0, 2, 0, 16);
    // Fades out at y 16, while the ellipse ends at 15.2, so hardly any white is left there to show
    // its lower edge.
    shine.setColorAt(0, withAlpha(Qt::white, 110));
    shine.setColorAt(1, withAlpha(Qt::white, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shine);
    painter.drawEllipse(QRectF(6, 2.2, 20, 13));

    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(16, 9.3), 2.3, 2.3);
    // The letter is a dot and a polygon instead of text, so it does not depend on the installed
    // fonts. The stem is 3.8 wide, from 14.1 to 17.9, on a foot from 12.4 to 19.6. It has no
    // outline because the pen was switched off for the highlight.
    QPainterPath stem;
    stem.moveTo(12.8, 13.4);
    stem.lineTo(17.9, 13.4);
    stem.lineTo(17.9, 22.6);
    stem.lineTo(19.6, 22.6);
    stem.lineTo(19.6, 24.8);
    stem.lineTo(12.4, 24.8);
    stem.lineTo(12.4, 22.6);
    stem.lineTo(14.1, 22.6);
    stem.lineTo(14.1, 15.6);
    stem.lineTo(12.8, 15.6);
    stem.closeSubpath();
    painter.drawPath(stem);
    return image;
}

// XPM knows only opaque and transparent pixels: settle the soft edges against a light
// dialog grey so they do not turn into a dark fringe.
QImage opaqueEdges(const QImage &source, const QColor &matte)
{
    // Converts to plain ARGB because mix() multiplies by alpha itself; premultiplied colours would
    // be darkened twice. This format also holds one QRgb per pixel, which the cast below relies
    // on. The source image is not changed.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int alpha = qAlpha(pixel);
            // Pixels under about 28 percent coverage (72 of 255) become fully clear; the others
            // become fully opaque, blended with the matte.
            if (alpha < 72) {
                line[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            const auto mix = [&](int colour, int background) {
                // A weighted mean, rounded down: a channel of 200 at alpha 128 over a background
                // of 239 gives (25600 + 30353) / 255 = 219.
                return (colour * alpha + background * (255 - alpha)) / 255;
            };
            line[x] = qRgb(mix(qRed(pixel), matte.red()), mix(qGreen(pixel), matte.green()),
                           mix(qBlue(pixel), matte.blue()));
        }
    }
    return image;
}

QImage drawWarning()
{
    QImage image = canvas(16, 16);
    QPainter painter(&image);
    prepare(painter);
    QPainterPath triangle;
    triangle.moveTo(8, 1.2);
    triangle.lineTo(15.2, 14.4);
    triangle.lineTo(0.8, 14.4);
    triangle.closeSubpath();
    QLinearGradient fill(0, 1, 0, 15);
    fill.setColorAt(0, palette::amberLight);
    fill.setColorAt(1, palette::amber);
    painter.setPen(roundPen(palette::amberDark, 1.0));
    painter.setBrush(fill);
    painter.drawPath(triangle);

    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::ink);
    painter.drawRoundedRect(QRectF(7.1, 5.0, 1.8, 5.4), 0.8, 0.8);
    painter.drawEllipse(QPointF(8, 12.2), 1.05, 1.05);
    // Finishes the painting before opaqueEdges() reads the pixels.
    painter.end();
    return opaqueEdges(image, QColor(0xef, 0xef, 0xef));
}

// --- Window pictures -------------------------------------------------------------------

// A few linked nodes: the network the print servers sit on.
void drawNetwork(QPainter &painter, const QColor &colour, int lineAlpha, int nodeAlpha)
{
    const QPointF nodes[] = {{222, 12}, {246, 28}, {271, 13}, {292, 33},
                             {262, 50}, {232, 47}, {286, 4}};
    // The pairs are indexes into nodes, so they must stay within 0 to 6: {0, 1} joins (222, 12)
    // and (246, 28). Reordering the nodes changes which ones are linked.
    const int links[][2] = {{0, 1}, {1, 2}, {2, 3}, {1, 4}, {3, 4}, {1, 5}, {2, 6}, {4, 5}};
    painter.setPen(QPen(withAlpha(colour, lineAlpha), 1.2));
    for (const auto &link : links)
        painter.drawLine(nodes[link[0]], nodes[link[1]]);
    painter.setPen(Qt::NoPen);
    // Painted after the links, so the dots lie over the line ends. The larger circle is a faint
    // glow at a third of the alpha: 110 / 3 gives 36.
    for (const QPointF &node : nodes) {
        painter.setBrush(withAlpha(colour, nodeAlpha / 3));
        painter.drawEllipse(node, 4.5, 4.5);
        painter.setBrush(withAlpha(colour, nodeAlpha));
        painter.drawEllipse(node, 2.4, 2.4);
    }
}

QImage drawBanner()
{
    // This format has no transparency and the image starts undefined, so the background must fill
    // the whole of it before anything else is drawn.
    QImage image(300, 60, QImage::Format_RGB32);
    QPainter painter(&image);
    prepare(painter);

    QLinearGradient background(0, 0, 300, 0);
    background.setColorAt(0, palette::navy);
    background.setColorAt(0.55, palette::blueDark);
    background.setColorAt(1, palette::blue);
    painter.fillRect(image.rect(), background);
    QLinearGradient shine(0, 0, 0, 30);
    shine.setColorAt(0, withAlpha(Qt::white, 40));
    shine.setColorAt(1, withAlpha(Qt::white, 0));
    painter.fillRect(QRect(0, 0, 300, 30), shine);

    drawNetwork(painter, Qt::white, 60, 110);

    // The printer sits on a soft halo so it stands out from the dark end of the banner.
    QRadialGradient halo(QPointF(31, 30), 28);
    // The halo is centred on the printer's box: 12 + 19 = 31 and 11 + 19 = 30. It fades to nothing
    // at the radius of the circle that is filled with it, so no edge shows.
    halo.setColorAt(0, withAlpha(palette::blueLight, 120));
    halo.setColorAt(1, withAlpha(palette::blueLight, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(QPointF(31, 30), 28, 28);
    drawPrinter(painter, QRectF(12, 11, 38, 38),
                {QColor(0xfa, 0xfc, 0xff), QColor(0xc9, 0xd8, 0xea), Qt::white, palette::navy,
                 palette::blue});

    const QString name = QStringLiteral("KVN Manager");
    // The name starts at x 62 and keeps 10 pixels free on the right, which leaves 228 for it.
    const QFont nameFont = fitted(sansFont(24, true), name, 300 - 62 - 10);
    painter.setFont(nameFont);
    painter.setPen(withAlpha(Qt::black, 90));
    // A dark copy, one pixel to the right and down, goes first as the shadow; the white text then
    // covers most of it.
    painter.drawText(QPointF(63, 34), name);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(62, 33), name);

    const QString line = QStringLiteral("Print server management");
    painter.setFont(fitted(sansFont(11, false), line, 300 - 63 - 10));
    painter.setPen(QColor(0xc8, 0xdc, 0xf4));
    painter.drawText(QPointF(63, 49), line);

    painter.setPen(Qt::NoPen);
    painter.fillRect(QRect(0, 58, 300, 2), withAlpha(palette::amber, 220));
    return image;
}

QImage drawLogo()
{
    QImage image = canvas(160, 60);
    QPainter painter(&image);
    prepare(painter);

    // The mark: a cube seen from a corner, three facets in three shades of blue.
    const QPointF centre(29, 30);
    const qreal radius = 24;
    QPointF corner[6];
    for (int i = 0; i < 6; ++i) {
        // Starts at the top and runs clockwise, as y grows downwards: corner 0 is (29, 6), corner
        // 1 about (49.8, 18) and corner 3 (29, 54).
        const qreal angle = qDegreesToRadians(-90.0 + 60.0 * i);
        corner[i] = centre + QPointF(radius * qCos(angle), radius * qSin(angle));
    }
    // Each facet is made of three neighbouring corners and the centre. Corners 1, 3 and 5 belong
    // to two facets each, so the facets share their edges and leave no gaps.
    const QPointF top[] = {corner[0], corner[1], centre, corner[5]};
    const QPointF right[] = {centre, corner[1], corner[2], corner[3]};
    const QPointF left[] = {corner[5], centre, corner[3], corner[4]};
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(palette::blueLight);
    painter.drawPolygon(top, 4);
    painter.setBrush(palette::blueDark);
    painter.drawPolygon(right, 4);
    painter.setBrush(palette::blue);
    painter.drawPolygon(left, 4);

    const QString word = QStringLiteral("Korvath");
    const qreal textLeft = 60;
    const QFont font = fitted(sansFont(28, true), word, 160 - textLeft - 2);
    const QFontMetricsF metrics(font);
    // Centres the text's height on y 30 whatever font was found. With an ascent of 26 and a
    // descent of 6 the baseline is 40 and the text spans 14 to 46. The amber underline is placed
    // from the baseline, so it moves along.
    const qreal baseline = 30 + (metrics.ascent() - metrics.descent()) / 2;
    painter.setFont(font);
    painter.setPen(palette::navy);
    painter.drawText(QPointF(textLeft, baseline), word);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::amber);
    painter.drawRect(QRectF(textLeft + 1, baseline + 5, 22, 2.4));
    return image;
}

// The window background tile: pale blue with a faint diagonal weave. The lines repeat
// every 8 pixels along both edges, so the 64x64 tile joins without seams.
QImage drawBackground()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(palette::skyPale);
    QPainter painter(&image);
    prepare(painter);
    painter.setPen(QPen(withAlpha(Qt::white, 70), 1.0));
    // A line moves 64 to the right on its way down, so the first ones must start left of the tile;
    // starting at 0 would leave the lower left half without lines. The other direction below runs
    // to 128 for the same reason.
    for (int x = -64; x <= 64; x += 8)
        painter.drawLine(QPointF(x, 0), QPointF(x + 64, 64));
    painter.setPen(QPen(withAlpha(palette::blue, 10), 1.0));
    for (int x = -64; x <= 128; x += 8)
        painter.drawLine(QPointF(x, 0), QPointF(x - 64, 64));
    return image;
}

QImage drawWindowIcon()
{
    return drawApplicationIcon(64);
}

} // namespace

// Drawn on a 64-pixel grid and scaled, so that every size of the desktop's icon theme is
// sharp rather than a resampled bitmap.
QImage drawApplicationIcon(int size)
{
    QImage image = canvas(size, size);
    QPainter painter(&image);
    prepare(painter);
    // From here on coordinates and pen widths are in grid units. At size 16 the factor is 0.25, so
    // the outline of width 1 is a quarter of a pixel; at size 64 it is 1.
    painter.scale(size / 64.0, size / 64.0);

    // Shadow, then the rounded tile.
    painter.setPen(Qt::NoPen);
    // Each layer is one unit larger than the one before. All four overlap in the middle and only
    // the last reaches the rim, which gives a soft edge. The last one ends at y 63.75, just inside
    // the picture.
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(withAlpha(Qt::black, 18));
        painter.drawRoundedRect(QRectF(4 - i * 0.5, 5.5 - i * 0.25, 56 + i, 56 + i), 12 + i * 0.5,
                                12 + i * 0.5);
    }
    const QRectF tile(4, 3, 56, 56);
    QLinearGradient fill(0, tile.top(), 0, tile.bottom());
    fill.setColorAt(0, palette::blueLight);
    fill.setColorAt(1, palette::blueDark);
    painter.setPen(QPen(palette::navy, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    QLinearGradient shine(0, tile.top(), 0, tile.center().y());
    shine.setColorAt(0, withAlpha(Qt::white, 90));
    shine.setColorAt(1, withAlpha(Qt::white, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shine);
    painter.drawRoundedRect(QRectF(6, 4.5, 52, 26), 10, 10);

    drawPrinter(painter, QRectF(10, 7, 40, 40),
                {QColor(0xfc, 0xfd, 0xff), QColor(0xc6, 0xd6, 0xea), Qt::white, palette::navy,
                 palette::blue});

    // Network badge in the corner: one node linked down to two.
    const QPointF badge(47, 46);
    QRadialGradient green(badge, 13, badge - QPointF(3, 4));
    green.setColorAt(0, palette::greenLight);
    green.setColorAt(1, palette::greenDark);
    // The badge overlaps the printer's lower right corner, so it is painted later, and its white
    // ring separates the two.
    painter.setPen(QPen(Qt::white, 2.0));
    painter.setBrush(green);
    painter.drawEllipse(badge, 10.5, 10.5);
    painter.setPen(roundPen(Qt::white, 1.4));
    painter.setBrush(Qt::NoBrush);
    // An open bracket: up from the left node, across, and down to the right one; the single line
    // below joins it to the top node. The points are offsets from badge, so the whole sign moves
    // with it.
    const QPointF links[] = {badge + QPointF(-4.5, 4), badge + QPointF(-4.5, 0.5),
                             badge + QPointF(4.5, 0.5), badge + QPointF(4.5, 4)};
    painter.drawPolyline(links, 4);
    painter.drawLine(badge + QPointF(0, -4), badge + QPointF(0, 0.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The nodes come last to cover the line ends. Subtracting 2.2 centres each square of 4.4 on
    // its point.
    for (const QPointF &node :
         {badge + QPointF(0, -4.6), badge + QPointF(-4.5, 4.6), badge + QPointF(4.5, 4.6)})
        painter.drawRoundedRect(QRectF(node - QPointF(2.2, 2.2), QSizeF(4.4, 4.4)), 0.9, 0.9);
    return image;
}

// Built on the first call and kept until the program ends, so the reference stays valid. The rows
// hold functions, so nothing is drawn until the caller runs one. Paths are relative to the output
// folder, and a row marked XPM needs a picture with hard edges, as drawWarning() makes through
// opaqueEdges().
const std::vector<Picture> &allPictures()
{
    static const std::vector<Picture> pictures = {
        {"tree/ok.png", "PNG", drawOk},
        {"tree/error.png", "PNG", drawError},
        {"tree/no_response.png", "PNG", drawNoResponse},
        {"tree/not_compatible.png", "PNG", drawNotCompatible},
        {"buttons/plus.png", "PNG", drawPlus},
        {"buttons/minus.png", "PNG", drawMinus},
        {"buttons/left_arrow.png", "PNG", drawLeftArrow},
        {"buttons/right_arrow.png", "PNG", drawRightArrow},
        {"res/info.png", "PNG", drawInfo},
        {"res/mini_pix_warning.xpm", "XPM", drawWarning},
        {"gui/top2.png", "PNG", drawBanner},
        {"gui/korvath_logo.png", "PNG", drawLogo},
        {"gui/blue.png", "PNG", drawBackground},
        {"gui/kvnmanager.png", "PNG", drawWindowIcon},
    };
    return pictures;
}
