// Draws the program's icons: flat shapes in the colours of the dark theme.
// Usage: make_icons <output folder>   (run by tools/make_icons.sh)
//
// Image names and sizes are the ones the windows load; the speaker pictures
// of the car view keep their drawing inside the part that the (sometimes
// smaller) labels show.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// kText is the colour of lines and glyphs. kRed marks the checked and learning states and the
// program's mark.
const QColor kText(0xDC, 0xDC, 0xDC);
const QColor kRed(0xfc, 0x43, 0x41);
const QColor kWindow(0x29, 0x2c, 0x33);

// main sets gOutDir before any image is saved. gFailures counts writes that failed and decides the
// exit status.
QString gOutDir;
int gFailures = 0;

// ARGB32 filled with transparent, so every pixel outside the drawn shapes stays see-through. The
// blank speaker pictures are this canvas unchanged.
QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// The format follows the name: names ending in ".ico" are written as ICO, all others as PNG. A
// failed write is reported and counted, but the program goes on, so the remaining images are still
// produced.
void save(const QImage& img, const QString& name)
{
    const QString path = gOutDir + QLatin1Char('/') + name;
    QImageWriter writer(path);
    writer.setFormat(name.endsWith(QLatin1String(".ico")) ? "ico" : "png");
    if (!writer.write(img)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        ++gFailures;
    }
}

// The QPainter exists only for this call, and its destructor ends painting. Callers therefore save
// the image after paint returns, when the drawing is complete.
void paint(QImage& img, const std::function<void(QPainter&)>& draw)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p);
}

// Round joins and caps keep short strokes and corners from showing square ends at these small
// sizes.
QPen pen(const QColor& color, qreal width)
{
    QPen pn(color, width);
    pn.setJoinStyle(Qt::RoundJoin);
    pn.setCapStyle(Qt::RoundCap);
    return pn;
}

// ---------------------------------------------------------------------------
// Speakers of the car view

struct Look {
    // line is the pen colour and fill the brush for closed shapes. The three Looks below give the
    // normal, hover and checked picture of every speaker.
    QColor line;
    QColor fill;
};

const Look kNormal{kText, QColor(0x4b, 0x50, 0x59)};
const Look kHover{QColor(Qt::white), QColor(0x6b, 0x71, 0x7c)};
const Look kChecked{QColor(Qt::white), kRed};

// The values are degrees passed to QPainter::rotate. In Qt's y-down coordinates a positive angle
// turns clockwise, so Down (90) makes the drawing's +x axis point down the image.
enum class Facing { Right = 0, Down = 90, Left = 180, Up = 270 };

// A loudspeaker seen from the side, sound leaving in the facing direction,
// drawn into box. A tweeter is a small body with a dome.
void drawDriver(QPainter& p, const QRectF& box, Facing facing, bool tweeter, const Look& look)
{
    // The driver is always drawn along +x and then rotated. len is its extent along the sound
    // direction and wid its extent across it. For vertical facings they come from the box's height
    // and width; for example, "top" with a 27 x 17 box facing Down gets len 17 and wid 27.
    const bool horizontal = facing == Facing::Right || facing == Facing::Left;
    const qreal len = horizontal ? box.width() : box.height();
    const qreal wid = horizontal ? box.height() : box.width();
    p.save();
    // Translating to the box centre first makes the rotation turn about the middle of the box. The
    // shape then spans -len/2..len/2 and -wid/2..wid/2 and stays inside the box.
    p.translate(box.center());
    p.rotate(static_cast<int>(facing));
    p.setPen(pen(look.line, 1.2));
    p.setBrush(look.fill);
    const qreal x0 = -len / 2;
    if (!tweeter) {
        // Woofer: the magnet takes the first 28% of len and 40% of wid. The cone widens from 26%
        // of wid to the full width at 86% of len. A rim 14% long then reaches the front end at
        // +len/2.
        p.drawRoundedRect(QRectF(x0, -0.2 * wid, 0.28 * len, 0.4 * wid), 1.5, 1.5);
        QPolygonF cone;
        cone << QPointF(x0 + 0.28 * len, -0.13 * wid) << QPointF(len / 2 - 0.14 * len, -wid / 2)
             << QPointF(len / 2 - 0.14 * len, wid / 2) << QPointF(x0 + 0.28 * len, 0.13 * wid);
        p.drawPolygon(cone);
        p.drawRoundedRect(QRectF(len / 2 - 0.14 * len, -wid / 2, 0.14 * len, wid), 1.5, 1.5);
    } else {
        // Tweeter: the body is 42% long, followed by a flange from 42% to 54% that is 90% wide.
        // The dome's ellipse is centred at x0 + 0.54 len, the flange front. The chord from -90°
        // spanning 180° (in 1/16 degrees, counter-clockwise from 3 o'clock) keeps only its forward
        // half, which bulges to x0 + 0.98 len.
        p.drawRoundedRect(QRectF(x0, -0.28 * wid, 0.42 * len, 0.56 * wid), 1.5, 1.5);
        p.drawRect(QRectF(x0 + 0.42 * len, -0.45 * wid, 0.12 * len, 0.9 * wid));
        const QRectF dome(x0 + 0.54 * len - 0.44 * len, -0.3 * wid, 0.88 * len, 0.6 * wid);
        p.drawChord(dome, -90 * 16, 180 * 16);
    }
    // Undoes the translate, rotate, pen and brush, so the next drawing starts from the unrotated
    // canvas.
    p.restore();
}

// A subwoofer box seen from the front; the cone sits towards side (-1 left,
// 0 centre, 1 right) and a bass port on the other side.
void drawSubwoofer(QPainter& p, const QRectF& box, int side, const Look& look)
{
    p.setPen(pen(look.line, 1.2));
    p.setBrush(look.fill);
    p.drawRoundedRect(box, 3, 3);
    // The cone radius is 36% of the box height. Shifting the centre by side × (half width − r − 3)
    // leaves the cone 3 px from that wall. For a 34 x 22 box: r = 7.92 and the shift is 17 − 7.92
    // − 3 = 6.08; side 0 keeps the cone centred.
    const qreal r = box.height() * 0.36;
    QPointF c = box.center();
    c.rx() += side * (box.width() / 2 - r - 3);
    // The rings have no brush, so the box fill shows through them.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    p.drawEllipse(c, r * 0.4, r * 0.4);
    // A centred cone gets two ports in the bottom corners, 4 px in. A side cone gets one port at
    // mid height, 5 px in from the opposite wall.
    const qreal portR = box.height() * 0.1;
    if (side == 0) {
        p.drawEllipse(QPointF(box.left() + 4 + portR, box.bottom() - 4 - portR), portR, portR);
        p.drawEllipse(QPointF(box.right() - 4 - portR, box.bottom() - 4 - portR), portR, portR);
    } else {
        const qreal px = side < 0 ? box.right() - 5 - portR : box.left() + 5 + portR;
        p.drawEllipse(QPointF(px, box.center().y()), portR, portR);
    }
}

// Writes three pictures with the same geometry, changing only the Look. For example, "left" gives
// left_horn.png, left_hover_horn.png and left_check_horn.png.
void makeSpeakerSet(const QString& base, int w, int h, const std::function<void(QPainter&, const Look&)>& draw)
{
    const struct {
        const char* suffix;
        const Look* look;
    } variants[] = {{"_horn", &kNormal}, {"_hover_horn", &kHover}, {"_check_horn", &kChecked}};
    for (const auto& v : variants) {
        QImage img = canvas(w, h);
        paint(img, [&](QPainter& p) { draw(p, *v.look); });
        save(img, base + QLatin1String(v.suffix) + QLatin1String(".png"));
    }
}

void makeSpeakers()
{
    // Side-wall speakers face the middle of the car; the centre ones face the
    // cabin from the dashboard (down) or from the rear shelf (up).
    makeSpeakerSet("left", 24, 35, [](QPainter& p, const Look& l) {
        drawDriver(p, QRectF(3, 4, 17, 27), Facing::Right, false, l); });
    // The box starts at x 4 rather than 3. With width 17 this leaves 3 px on the right of the 24
    // px canvas, mirroring the 3 px that "left" leaves on its left.
    makeSpeakerSet("right", 24, 35, [](QPainter& p, const Look& l) {
        drawDriver(p, QRectF(4, 4, 17, 27), Facing::Left, false, l); });
    makeSpeakerSet("left_high", 25, 29, [](QPainter& p, const Look& l) {
        drawDriver(p, QRectF(4, 7, 16, 15), Facing::Right, true, l); });
    // As with left/right: 4 + 16 leaves 5 px on the right of 25, and 5 + 16 leaves 4, so the two
    // tweeters mirror each other.
    makeSpeakerSet("right_high", 25, 29, [](QPainter& p, const Look& l) {
        drawDriver(p, QRectF(5, 7, 16, 15), Facing::Left, true, l); });
    makeSpeakerSet("top", 35, 24, [](QPainter& p, const Look& l) {
        drawDriver(p, QRectF(4, 3, 27, 17), Facing::Down, false, l); });
    makeSpeakerSet("top_high", 29, 25, [](QPainter& p, const Look& l) {
        drawDriver(p, QRectF(7, 4, 15, 16), Facing::Down, true, l); });
    makeSpeakerSet("bottom", 42, 34, [](QPainter& p, const Look& l) {
        drawDriver(p, QRectF(8, 7, 26, 20), Facing::Up, false, l); });
    makeSpeakerSet("bottom_high", 41, 29, [](QPainter& p, const Look& l) {
        drawDriver(p, QRectF(12, 6, 17, 17), Facing::Up, true, l); });
    makeSpeakerSet("left_bottom", 42, 34, [](QPainter& p, const Look& l) {
        drawSubwoofer(p, QRectF(4, 6, 34, 22), -1, l); });
    // The two subwoofers share the same box and differ only in the side the cone sits on.
    makeSpeakerSet("right_bottom", 42, 34, [](QPainter& p, const Look& l) {
        drawSubwoofer(p, QRectF(4, 6, 34, 22), 1, l); });

    // Blank pictures of unassigned speakers: fully transparent.
    save(canvas(29, 41), "v_null.png");
    // The horizontal blank uses the vertical blank's size turned on its side.
    save(canvas(41, 29), "h_null.png");
}

// ---------------------------------------------------------------------------
// Car seen from above, front at the top, in thin light lines.

void makeCar()
{
    // The drawing is symmetric about x 130. The body spans x 42 to 218, and the wheels at x 36 and
    // 214 (10 wide) straddle its sides.
    QImage img = canvas(260, 350);
    paint(img, [](QPainter& p) {
        QColor line = kText;
        // Alpha 190 softens the lines against the window behind them.
        line.setAlpha(190);
        p.setPen(pen(line, 1.5));
        p.setBrush(Qt::NoBrush);

        // Body: slightly narrower at the nose.
        QPainterPath body;
        // Points on the right mirror those on the left about x 130 (80↔180, 44↔216, 95↔165). The
        // path runs from the nose down the left side, round the tail and up the right side.
        body.moveTo(80, 10);
        body.cubicTo(50, 12, 44, 40, 44, 80);
        body.lineTo(42, 290);
        body.cubicTo(42, 325, 60, 340, 95, 341);
        body.lineTo(165, 341);
        body.cubicTo(200, 340, 218, 325, 218, 290);
        body.lineTo(216, 80);
        body.cubicTo(216, 40, 210, 12, 180, 10);
        // Closing the subpath draws the straight nose from 180,10 back to 80,10.
        body.closeSubpath();
        p.drawPath(body);

        // Wheels, half under the body.
        for (const QRectF& wheel : {QRectF(36, 58, 10, 42), QRectF(214, 58, 10, 42),
                                    QRectF(36, 252, 10, 42), QRectF(214, 252, 10, 42)})
            p.drawRoundedRect(wheel, 4, 4);

        // Mirrors.
        p.drawEllipse(QRectF(28, 112, 15, 9));
        p.drawEllipse(QRectF(217, 112, 15, 9));

        // Bonnet lines, windscreen, roof, rear window and boot.
        QPainterPath bonnet;
        // Each moveTo starts a new subpath, so the two bonnet curves are drawn without a line
        // joining them.
        bonnet.moveTo(72, 30);
        bonnet.cubicTo(66, 60, 64, 80, 66, 102);
        bonnet.moveTo(188, 30);
        bonnet.cubicTo(194, 60, 196, 80, 194, 102);
        p.drawPath(bonnet);

        QPainterPath screen;
        screen.moveTo(62, 128);
        screen.cubicTo(70, 108, 100, 100, 130, 100);
        screen.cubicTo(160, 100, 190, 108, 198, 128);
        // The windscreen's lower edge is a shallower curve back to the start, which closes it into
        // a crescent.
        screen.cubicTo(170, 120, 90, 120, 62, 128);
        p.drawPath(screen);

        p.drawRoundedRect(QRectF(70, 136, 120, 118), 16, 16);

        QPainterPath rear;
        rear.moveTo(66, 262);
        rear.cubicTo(95, 256, 165, 256, 194, 262);
        rear.cubicTo(188, 282, 168, 292, 130, 292);
        rear.cubicTo(92, 292, 72, 282, 66, 262);
        p.drawPath(rear);

        // Side windows.
        p.drawLine(QPointF(54, 140), QPointF(54, 250));
        p.drawLine(QPointF(206, 140), QPointF(206, 250));

        // Lamps.
        p.drawArc(QRectF(52, 14, 34, 22), 100 * 16, 80 * 16);
        p.drawArc(QRectF(174, 14, 34, 22), 0, 80 * 16);
        p.drawLine(QPointF(58, 332), QPointF(84, 337));
        p.drawLine(QPointF(202, 332), QPointF(176, 337));
    });
    save(img, "car.png");
}

// ---------------------------------------------------------------------------
// Small glyphs

// Loudspeaker glyph with its sound leaving to the right, in a square.
void drawSpeakerGlyph(QPainter& p, const QRectF& r, const QColor& color)
{
    // The shape is filled only, with no outline. The box is 25% wide between 35% and 65% of the
    // height, and the cone flares to 55% of the width, spanning 8%–92%. The right 45% stays empty
    // for the marks callers add.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPolygonF shape;
    const qreal w = r.width();
    const qreal h = r.height();
    shape << QPointF(r.left(), r.top() + 0.35 * h) << QPointF(r.left() + 0.25 * w, r.top() + 0.35 * h)
          << QPointF(r.left() + 0.55 * w, r.top() + 0.08 * h) << QPointF(r.left() + 0.55 * w, r.top() + 0.92 * h)
          << QPointF(r.left() + 0.25 * w, r.top() + 0.65 * h) << QPointF(r.left(), r.top() + 0.65 * h);
    p.drawPolygon(shape);
}

void makeGlyphs()
{
    // Mute and sound-on buttons (18 x 18).
    {
        QImage img = canvas(18, 18);
        paint(img, [](QPainter& p) {
            drawSpeakerGlyph(p, QRectF(1, 2, 16, 14), kText);
            p.setPen(pen(kText, 1.4));
            p.setBrush(Qt::NoBrush);
            // The cone ends at x 1 + 0.55 × 16 = 9.8. Both arcs are centred near x 10 and span
            // −50°..50° about 3 o'clock, so the waves open to the right of the cone.
            p.drawArc(QRectF(6.5, 5.5, 7, 7), -50 * 16, 100 * 16);
            p.drawArc(QRectF(4.5, 2.5, 12, 13), -50 * 16, 100 * 16);
        });
        save(img, "voice.png");
    }
    {
        QImage img = canvas(18, 18);
        paint(img, [](QPainter& p) {
            drawSpeakerGlyph(p, QRectF(1, 2, 16, 14), kText);
            p.setPen(pen(kRed, 1.8));
            // The red cross lies between x 11 and 16, clear of the cone.
            p.drawLine(QPointF(11, 6), QPointF(16, 12));
            p.drawLine(QPointF(16, 6), QPointF(11, 12));
        });
        save(img, "mute.png");
    }

    // Arrow of drop-down buttons and combo boxes.
    {
        QImage img = canvas(12, 12);
        paint(img, [](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(kText);
            p.drawPolygon(QPolygonF() << QPointF(2, 4) << QPointF(10, 4) << QPointF(6, 9));
        });
        save(img, "down.png");
    }

    // Check marks of exclusive menu entries (normal and under the mouse).
    const struct {
        const char* name;
        QColor ring;
        QColor dot;
    } marks[] = {{"checked.png", kText, kRed}, {"checked_hover.png", QColor(Qt::white), QColor(Qt::white)}};
    for (const auto& m : marks) {
        QImage img = canvas(16, 16);
        paint(img, [&](QPainter& p) {
            p.setPen(pen(m.ring, 1.2));
            p.setBrush(Qt::NoBrush);
            // The ring and dot are concentric on the 16 px canvas's centre. The hover mark uses
            // white for both.
            p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
            p.setPen(Qt::NoPen);
            p.setBrush(m.dot);
            p.drawEllipse(QPointF(8, 8), 3, 3);
        });
        save(img, m.name);
    }

    // Window buttons of the title bar (20 x 20, light on the dark bar).
    {
        QImage img = canvas(20, 20);
        paint(img, [](QPainter& p) {
            p.setPen(pen(kText, 1.6));
            p.drawLine(QPointF(4, 14), QPointF(16, 14));
        });
        save(img, "min.ico");
    }
    {
        QImage img = canvas(20, 20);
        paint(img, [](QPainter& p) {
            p.setPen(pen(kText, 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(4.5, 4.5, 11, 11));
        });
        save(img, "max.ico");
    }
    {
        QImage img = canvas(20, 20);
        paint(img, [](QPainter& p) {
            p.setPen(pen(kText, 1.6));
            p.drawLine(QPointF(5, 5), QPointF(15, 15));
            p.drawLine(QPointF(15, 5), QPointF(5, 15));
        });
        save(img, "close.ico");
    }
    // Close button of the dialogs' white title bars.
    {
        QImage img = canvas(16, 16);
        paint(img, [](QPainter& p) {
            // Dark grey, because this glyph sits on a white bar, unlike the light title-bar
            // buttons above.
            p.setPen(pen(QColor(0x33, 0x33, 0x33), 1.6));
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
        });
        save(img, "title_close.ico");
    }
}

// Five level bars, the program's mark.
void drawBars(QPainter& p, const QRectF& r, const QColor& color)
{
    // Heights are fractions of r's height, and all bars stand on r's bottom. Each of the five
    // slots is width/5 wide, with the bar in its middle 70%. For the banner's 30 px mark: slots of
    // 6, bars of 4.2, the tallest 26 high.
    const qreal heights[] = {0.45, 0.8, 1.0, 0.65, 0.35};
    const qreal step = r.width() / 5;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (int i = 0; i < 5; ++i) {
        const qreal h = r.height() * heights[i];
        p.drawRoundedRect(QRectF(r.left() + i * step + step * 0.15, r.bottom() - h, step * 0.7, h), 1, 1);
    }
}

void makeLogos()
{
    // Banner of the model dialog and the main window's title bar (shown
    // scaled into 380 x 40 and 190 x 20).
    QImage banner = canvas(380, 40);
    paint(banner, [](QPainter& p) {
        // The text width is measured from this same font below, so the centring follows whatever
        // font Qt actually resolves.
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(26);
        font.setBold(true);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
        p.setFont(font);
        const QString name = QStringLiteral("TALVORINE");
        const QFontMetricsF fm(font);
        const qreal textWidth = fm.horizontalAdvance(name);
        const qreal markWidth = 30;
        // The mark, a 12 px gap and the text are centred as a group. With text 250 wide: left =
        // (380 − 30 − 12 − 250) / 2 = 44.
        const qreal left = (380 - markWidth - 12 - textWidth) / 2;
        drawBars(p, QRectF(left, 7, markWidth, 26), kRed);
        p.setPen(kText);
        // The baseline is placed so that the midpoint between ascent and descent falls on y 20,
        // the canvas's vertical middle.
        p.drawText(QPointF(left + markWidth + 12, 20 + (fm.ascent() - fm.descent()) / 2), name);
    });
    save(banner, "title.png");

    // Small mark of the dialogs' white title bars (20 x 20).
    QImage mark = canvas(20, 20);
    paint(mark, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        // The half-pixel inset keeps the square's antialiased edge inside the 20 px canvas. The
        // white bars are drawn on top of it.
        p.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 4, 4);
        drawBars(p, QRectF(3, 4, 14, 12), QColor(Qt::white));
    });
    save(mark, "adf.png");
}

// ---------------------------------------------------------------------------
// Keys of the steering-wheel learning dialog (206 x 156): normal, being
// learned, and out of use in SWI mode.

void triangle(QPainter& p, QPointF tip, qreal w, qreal h, bool pointsRight)
{
    // The tip is at the given point. The back edge lies w behind it, against the pointing
    // direction, and is h tall, centred on the tip's y.
    const qreal back = pointsRight ? tip.x() - w : tip.x() + w;
    p.drawPolygon(QPolygonF() << tip << QPointF(back, tip.y() - h / 2) << QPointF(back, tip.y() + h / 2));
}

void drawKeyGlyph(QPainter& p, const QString& key, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // (103, 78) is the centre of the 206 x 156 key.
    const QPointF mid(103, 78);
    if (key == QLatin1String("up")) {           // previous track
        // Both triangles are 36 wide, so they span −34..+2 and +2..+38 around mid. The bar at
        // −42..−34 meets the first triangle's tip.
        p.drawRect(QRectF(mid.x() - 42, mid.y() - 24, 8, 48));
        triangle(p, QPointF(mid.x() - 34, mid.y()), 36, 48, false);
        triangle(p, QPointF(mid.x() + 2, mid.y()), 36, 48, false);
    } else if (key == QLatin1String("down")) {  // next track
        triangle(p, QPointF(mid.x() - 2, mid.y()), 36, 48, true);
        triangle(p, QPointF(mid.x() + 34, mid.y()), 36, 48, true);
        p.drawRect(QRectF(mid.x() + 34, mid.y() - 24, 8, 48));
    } else if (key == QLatin1String("Play")) {  // play / pause
        // The triangle spans mid − 38..mid + 2. The pause bars sit at +14..+24 and +32..+42.
        triangle(p, QPointF(mid.x() + 2, mid.y()), 40, 50, true);
        p.drawRect(QRectF(mid.x() + 14, mid.y() - 25, 10, 50));
        p.drawRect(QRectF(mid.x() + 32, mid.y() - 25, 10, 50));
    } else if (key == QLatin1String("source")) {  // switch source: two opposite arrows
        // The upper arrow's bar (−36..+20) runs into its triangle (+18..+40). The lower arrow
        // mirrors it, pointing left.
        p.drawRect(QRectF(mid.x() - 36, mid.y() - 18, 56, 8));
        triangle(p, QPointF(mid.x() + 40, mid.y() - 14), 22, 26, true);
        p.drawRect(QRectF(mid.x() - 20, mid.y() + 10, 56, 8));
        triangle(p, QPointF(mid.x() - 40, mid.y() + 14), 22, 26, false);
    } else {                                     // mute, volume down, volume up
        // Every key not named above comes here. "mute" gets a cross, "add" a plus, and any other
        // key, such as "minus", only the bar.
        drawSpeakerGlyph(p, QRectF(mid.x() - 48, mid.y() - 28, 56, 56), c);
        p.setPen(pen(c, 8));
        const QPointF sign(mid.x() + 30, mid.y());
        if (key == QLatin1String("mute")) {
            p.drawLine(sign + QPointF(-12, -12), sign + QPointF(12, 12));
            p.drawLine(sign + QPointF(12, -12), sign + QPointF(-12, 12));
        } else {
            p.drawLine(sign + QPointF(-13, 0), sign + QPointF(13, 0));
            if (key == QLatin1String("add"))
                p.drawLine(sign + QPointF(0, -13), sign + QPointF(0, 13));
        }
    }
}

void makeSteeringWheelKeys()
{
    // These strings are both file-name parts and the exact values drawKeyGlyph compares, case
    // included ("Play").
    const char* const keys[] = {"up", "down", "Play", "mute", "source", "minus", "add"};
    const struct {
        const char* suffix;
        QColor border;
        QColor fill;
        QColor glyph;
    } states[] = {
        {"", kText, QColor(0x32, 0x36, 0x3e), kText},
        {"_study", kRed, QColor(0x3d, 0x2f, 0x33), kRed},
        {"_disable", QColor(0x5a, 0x5e, 0x66), QColor(0x2c, 0x2f, 0x35), QColor(0x5a, 0x5e, 0x66)},
    };
    // 7 keys × 3 states give 21 images, for example SteeringWheelControl_Play_study.png.
    for (const char* key : keys) {
        for (const auto& s : states) {
            QImage img = canvas(206, 156);
            paint(img, [&](QPainter& p) {
                p.setPen(pen(s.border, 4));
                p.setBrush(s.fill);
                // The 4 px pen extends 2 px outside the rectangle. The 4 px inset keeps the border
                // inside the canvas.
                p.drawRoundedRect(QRectF(4, 4, 198, 148), 20, 20);
                drawKeyGlyph(p, QString::fromLatin1(key), s.glyph);
            });
            save(img, QStringLiteral("SteeringWheelControl_%1%2.png")
                          .arg(QString::fromLatin1(key), QString::fromLatin1(s.suffix)));
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Created before the argument check, so a QGuiApplication always exists before any drawing or
    // text layout.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons <output folder>\n");
        return 2;
    }
    gOutDir = QString::fromLocal8Bit(argv[1]);
    // mkpath creates missing parent folders too. Its result isn't checked; an unusable folder
    // shows up as failed writes in save.
    QDir().mkpath(gOutDir);
    makeSpeakers();
    makeCar();
    makeGlyphs();
    makeLogos();
    makeSteeringWheelKeys();
    // Returns 1 if any image failed, but only after every image has been attempted.
    return gFailures == 0 ? 0 : 1;
}
