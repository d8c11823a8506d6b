#include "widgets/plothandle.h"

#include "widgets/bandrules.h"
#include "widgets/eqplot.h"

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPolygon>
#include <QVector>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMaxDragGain = 18.0f;
// The width drawText gives a line it does not wrap.
constexpr qreal kUnwrappedLineWidth = 0x01000000;

// Whether the item's plot draws its texts with a fresh layout each time.
bool drawsPlainly(const QCustomPlot* plot)
{
    const auto* eqPlot = qobject_cast<const CustomEqPlot*>(plot);
    return eqPlot && eqPlot->plainDrawing;
}

// A handle's disc: the circle as wide as its text box, about the box's centre.
QRect discOf(const QRect& box)
{
    const int half = box.width() / 2;
    const int cx = (box.left() + box.right()) / 2;
    const int cy = (box.top() + box.bottom()) / 2;
    return QRect(cx - half, cy - half, 2 * half, 2 * half);
}

// The pixel a point lies in.
QPoint pixelOf(const QPointF& pos)
{
    return QPoint(int(std::floor(pos.x())), int(std::floor(pos.y())));
}

// The pixels of area that paint covers, in the plot's pixels. paint gets a
// painter translated so that it paints in the plot's pixels, as a layer's
// painter does; it sets the item's antialiasing itself.
template <class Paint>
QRegion paintedPixels(const QRect& area, Paint paint)
{
    if (area.isEmpty()) return QRegion();
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QCPPainter painter(&image);
        painter.translate(-area.left(), -area.top());
        paint(&painter);
    }
    QVector<QRect> rows;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width();) {
            if (qAlpha(line[x]) == 0) {
                ++x;
                continue;
            }
            int end = x;
            while (end < image.width() && qAlpha(line[end]) != 0) ++end;
            rows.append(QRect(area.left() + x, area.top() + y, end - x, 1));
            x = end;
        }
    }
    QRegion region;
    region.setRects(rows.constData(), rows.size());
    return region;
}

}  // namespace

// ----------------------------------------------------------- PlotItemText

void PlotItemText::update(QPainter* painter, const QString& boxText_, const QString& text_,
                          int flags_)
{
    const QFont& f = painter->font();
    QPaintDevice* device = painter->device();
    if (layout && flags == flags_ && text == text_ && boxText == boxText_ &&
        dpiX == device->logicalDpiX() && dpiY == device->logicalDpiY() && font == f)
        return;
    font = f;
    dpiX = device->logicalDpiX();
    dpiY = device->logicalDpiY();
    flags = flags_;
    boxText = boxText_;
    text = text_;
    boxRect = painter->fontMetrics().boundingRect(0, 0, 0, 0, flags, boxText);
    // One line as drawText lays it out: aligned left, never wrapped, at the
    // top of the layout.
    layout = std::make_unique<QTextLayout>(text, f, device);
    QTextOption option;
    option.setAlignment(Qt::AlignLeft);
    option.setTextDirection(painter->layoutDirection());
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(kUnwrappedLineWidth);
        line.setPosition(QPointF(0.0, 0.0));
    }
    layout->endLayout();
}

void PlotItemText::draw(QPainter* painter, const QRect& rect)
{
    const QTextLine line = layout ? layout->lineAt(0) : QTextLine();
    if (!line.isValid()) return;
    // Aligned by the line's advance and height, as drawText aligns it.
    const qreal advance = line.horizontalAdvance();
    const qreal height = line.ascent() + line.descent();
    qreal x = rect.x();
    if (flags & Qt::AlignRight)
        x += rect.width() - advance;
    else if (flags & Qt::AlignHCenter)
        x += (rect.width() - advance) / 2;
    qreal y = rect.y();
    if (flags & Qt::AlignBottom)
        y += rect.height() - height;
    else if (flags & Qt::AlignVCenter)
        y += (rect.height() - height) / 2;
    line.draw(painter, QPointF(x, y));
}

// ----------------------------------------------------------- PlotTextItem

bool PlotTextItem::placeText(QCPPainter* painter, const QString& boxText, const QTransform& transform,
                             Placement* placed)
{
    painter->setFont(mainFont());
    const int flags = Qt::TextDontClip | mTextAlignment;
    plain = drawsPlainly(mParentPlot);
    if (!plain) shownText.update(painter, boxText, mText, flags);
    QRect textRect = plain ? painter->fontMetrics().boundingRect(0, 0, 0, 0, flags, boxText) : shownText.box();
    QRect boxRect = textRect.adjusted(-mPadding.left(), -mPadding.top(), mPadding.right(), mPadding.bottom());
    const QPointF textPos = getTextDrawPoint(QPointF(0, 0), boxRect, mPositionAlignment);
    textRect.moveTopLeft(textPos.toPoint() + QPoint(mPadding.left(), mPadding.top()));
    boxRect.moveTopLeft(textPos.toPoint());
    placed->text = textRect;
    placed->box = boxRect;
    const int clipPad = qCeil(mainPen().widthF());
    const QRect boundingRect = boxRect.adjusted(-clipPad, -clipPad, clipPad, clipPad);
    return transform.mapRect(boundingRect).intersects(painter->transform().mapRect(clipRect()));
}

void PlotTextItem::drawPlacedText(QCPPainter* painter, const Placement& placed)
{
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(mainColor()));
    if (plain)
        painter->drawText(placed.text, Qt::TextDontClip | mTextAlignment, mText);
    else
        shownText.draw(painter, placed.text);
}

// ---------------------------------------------------------------- BqfItem

BqfItem::BqfItem(QCustomPlot* parentPlot)
    : PlotTextItem(parentPlot)
{
}

BqfItem::~BqfItem() = default;

void BqfItem::setBandId(int id)
{
    bandId = id;
    sizeLabel = QStringLiteral("%1").arg(id + 1, 2, 10, QLatin1Char('0'));
}

void BqfItem::beginDrag(const QPointF& at)
{
    dragging = true;
    moved = false;
    pressPos = at;
    pressCentre = position->pixelPosition();
    pressFreq = freq;
    pressGain = float(position->value());
    pressHeldGain = gain;
    pressEnable = enable;
    gainHeld = false;
}

bool BqfItem::movedVertically(const QMouseEvent* event) const
{
    return event->localPos().y() != pressPos.y();
}

void BqfItem::dragValues(const QMouseEvent* event, float* f, float* g) const
{
    const QPointF at = event->localPos();
    const QPointF centre = pressCentre + (at - pressPos);
    if (at.x() == pressPos.x()) {
        *f = pressFreq;
    } else {
        const double x = position->keyAxis()->pixelToCoord(centre.x());
        // The processor keeps whole hertz, the fraction cut off: the handle
        // and its label hold the frequency it will be given.
        *f = x < 20.0 ? 20.0f : float(std::floor(std::min(x, double(plotTopFrequency))));
    }
    if (at.y() == pressPos.y()) {
        *g = pressGain;
        return;
    }
    const QCPAxis* valueAxis = position->valueAxis();
    // The row nearest the 0 dB line (both rows when the line runs between
    // two) is exactly 0 dB, so a band can be dragged flat from any height;
    // other gains take the processor's 0.1 dB step, so the handle shows what
    // the processor will hold.
    const double fromZero = std::fabs(centre.y() - valueAxis->coordToPixel(0.0));
    if (fromZero <= 0.5 + 1e-9) {
        *g = 0.0f;
        return;
    }
    const double clamped = std::clamp(valueAxis->pixelToCoord(centre.y()), double(-kMaxDragGain),
                                      double(kMaxDragGain));
    *g = float(std::round(clamped * 10.0) / 10.0);
}

void BqfItem::mousePressEvent(QMouseEvent* event, const QVariant& details)
{
    Q_UNUSED(details)
    // The press is taken whatever the button, so that this handle receives
    // the moves and the release that follow.
    if (event->button() != Qt::LeftButton) return;
    beginDrag(event->localPos());
    emit si_bqf_selected(channelId, bandId);
    emit si_send_data2dev();
    emit si_bqf_move_if(0);
}

void BqfItem::mouseMoveEvent(QMouseEvent* event, const QPointF& startPos)
{
    emit si_bqf_move_if(1);
    if (!dragging) return;
    // A press held still, or a move report without a move, leaves the
    // handle as it was; once the mouse has left the pressed pixel every move
    // counts, the way back to it included.
    if (!moved && event->pos() == startPos.toPoint()) return;
    moved = true;
    float f = 0.0f;
    float g = 0.0f;
    dragValues(event, &f, &g);
    if (isCrossover()) {
        emit si_xover_change(channelId, bandId, f);
        return;
    }
    if (!isGainCarryingType(filterType)) {
        g = 0.0f;
    } else if (movedVertically(event)) {
        enable = gainLightsLamp(g) ? 1 : 0;
    } else {
        // On the pressed row the band keeps the enable and gain it holds,
        // also where it is shown flat (switched off, or bypassed).
        enable = pressEnable;
        g = pressHeldGain;
    }
    gainHeld = !movedVertically(event);
    emit si_bqf_change(channelId, bandId, f, g);
}

void BqfItem::mouseReleaseEvent(QMouseEvent* event, const QPointF& startPos)
{
    Q_UNUSED(startPos)
    // A drag ended early (its write was refused) has nothing more to send.
    if (event->button() != Qt::LeftButton || !dragging) return;
    dragging = false;
    // A band keeps what its last move gave it, enable and gain together; a
    // crossover takes the release point once more. A click changes nothing.
    if (isCrossover() && moved) {
        float f = 0.0f;
        float g = 0.0f;
        dragValues(event, &f, &g);
        emit si_xover_change(channelId, bandId, f);
    }
    emit si_stop_data2dev();
}

QRect BqfItem::sizeLabelBox() const
{
    const QFont font = mainFont();
    const int flags = Qt::TextDontClip | mTextAlignment;
    // A copy of the measured font has its metrics, its resolution included.
    if (flags != measuredFlags || sizeLabel != measuredLabel || !measuredFont.isCopyOf(font)) {
        measuredBox = QFontMetrics(font).boundingRect(0, 0, 0, 0, flags, sizeLabel);
        measuredFont = font;
        measuredLabel = sizeLabel;
        measuredFlags = flags;
    }
    return measuredBox;
}

QRect BqfItem::discBounds() const
{
    const QRect textRect = sizeLabelBox();
    const QRect box = textRect.adjusted(-mPadding.left(), -mPadding.top(), mPadding.right(), mPadding.bottom());
    const QPoint centre = pixelOf(position->pixelPosition());
    const int reach = std::max(box.width(), box.height()) / 2 + 3;
    return QRect(centre.x() - reach, centre.y() - reach, 2 * reach + 1, 2 * reach + 1);
}

// Painted as draw paints the disc of the selected handle.
QRegion BqfItem::discRegion() const
{
    return paintedPixels(discBounds(), [this](QCPPainter* painter) {
        applyDefaultAntialiasingHint(painter);
        const QPointF pos(position->pixelPosition());
        QTransform transform = painter->transform();
        transform.translate(pos.x(), pos.y());
        if (!qFuzzyIsNull(mRotation)) transform.rotate(mRotation);
        painter->setFont(mainFont());
        const QRect textRect = painter->fontMetrics().boundingRect(
            0, 0, 0, 0, Qt::TextDontClip | mTextAlignment, sizeLabel);
        QRect textBoxRect = textRect.adjusted(-mPadding.left(), -mPadding.top(), mPadding.right(),
                                              mPadding.bottom());
        textBoxRect.moveTopLeft(getTextDrawPoint(QPointF(0, 0), textBoxRect, mPositionAlignment).toPoint());
        painter->setTransform(transform);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::black);
        painter->drawEllipse(discOf(textBoxRect));
    });
}

double BqfItem::selectTest(const QPointF& pos, bool onlySelectable, QVariant* details) const
{
    Q_UNUSED(details)
    if (onlySelectable && !mSelectable) return -1;
    const QPoint pixel = pixelOf(pos);
    if (!discBounds().contains(pixel)) return -1;
    return discRegion().contains(pixel) ? 0 : -1;
}

void BqfItem::draw(QCPPainter* painter)
{
    const QPointF pos(position->pixelPosition());
    QTransform transform = painter->transform();
    transform.translate(pos.x(), pos.y());
    if (!qFuzzyIsNull(mRotation)) transform.rotate(mRotation);
    // The box is that of the two-digit size label, so every handle has the
    // same size whatever its text. The texts never change: they are laid
    // out once.
    Placement placed;
    if (!placeText(painter, sizeLabel, transform, &placed))
        return;
    painter->setTransform(transform);
    const QBrush brush = mainBrush();
    const QPen pen = mainPen();
    if ((brush.style() != Qt::NoBrush && brush.color().alpha() != 0) ||
        (pen.style() != Qt::NoPen && pen.color().alpha() != 0)) {
        painter->setPen(pen);
        painter->setBrush(brush);
        painter->drawEllipse(discOf(placed.box));
    }
    drawPlacedText(painter, placed);
}

// ------------------------------------------------------------- QValueItem

QValueItem::QValueItem(QCustomPlot* plot, int direction_)
    : QCPAbstractItem(plot),
      position(createPosition(QLatin1String("position"))),
      direction(direction_),
      normalBrush(QColor(208, 208, 11)),
      pressedBrush(QColor(174, 15, 26))
{
    position->setCoords(20, 0);
}

QValueItem::~QValueItem() = default;

double QValueItem::selectTest(const QPointF& pos, bool onlySelectable, QVariant* details) const
{
    Q_UNUSED(details)
    if (onlySelectable && !mSelectable) return -1;
    const QPoint pixel = pixelOf(pos);
    if (!box().toAlignedRect().adjusted(-2, -2, 2, 2).contains(pixel)) return -1;
    return drawnRegion().contains(pixel) ? 0 : -1;
}

QRectF QValueItem::box() const
{
    const QPointF p = position->pixelPosition();
    return QRectF(p.x(), p.y(), kWidth, kHeight);
}

void QValueItem::paintShape(QPainter* painter) const
{
    const QPointF p = position->pixelPosition();
    const double x = p.x();
    const double y = p.y();
    if (direction == 0) {
        painter->drawRect(QRect(int(x + 9), int(y + 5), 10, 8));
        QPolygon head;
        head << QPoint(int(x), int(y + 9)) << QPoint(int(x + 9), int(y)) << QPoint(int(x + 9), int(y + 18));
        painter->drawPolygon(head);
    } else {
        painter->drawRect(QRect(int(x), int(y + 5), 10, 8));
        QPolygon head;
        head << QPoint(int(x + 10), int(y)) << QPoint(int(x + 19), int(y + 9)) << QPoint(int(x + 10), int(y + 18));
        painter->drawPolygon(head);
    }
}

QRegion QValueItem::shapeRegion() const
{
    return paintedPixels(box().toAlignedRect().adjusted(-2, -2, 2, 2), [this](QCPPainter* painter) {
        applyDefaultAntialiasingHint(painter);
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(Qt::black);
        paintShape(painter);
    });
}

// The handles lie above the arrows: where a handle's disc covers an arrow,
// the handle is what the pointer is on, and the arrow leaves it out.
QRegion QValueItem::coveredRegion() const
{
    QRegion covered;
    const QCPLayer* own = layer();
    if (!own) return covered;
    const QRect area = box().toAlignedRect().adjusted(-2, -2, 2, 2);
    const int ownIndex = own->children().indexOf(const_cast<QValueItem*>(this));
    for (int i = 0; i < mParentPlot->itemCount(); ++i) {
        const BqfItem* h = qobject_cast<const BqfItem*>(mParentPlot->item(i));
        if (!h || !h->realVisibility() || !h->layer()) continue;
        const int above = h->layer()->index() - own->index();
        if (above < 0 || (above == 0 && own->children().indexOf(const_cast<BqfItem*>(h)) < ownIndex))
            continue;
        if (!h->discBounds().intersects(area)) continue;
        covered += h->discRegion();
    }
    return covered;
}

QRegion QValueItem::drawnRegion() const
{
    return shapeRegion() - coveredRegion();
}

void QValueItem::draw(QCPPainter* painter)
{
    if (!visible()) return;
    const QBrush& brush = pressed ? pressedBrush : normalBrush;
    const QRegion covered = coveredRegion();
    // On the screen; a picture drawn scaled keeps the whole arrow.
    if (!covered.isEmpty() && painter->transform().type() <= QTransform::TxTranslate) {
        // The region is in the plot's pixels, not in the painter's
        // antialiasing half-pixel shift.
        const QTransform transform = painter->transform();
        painter->resetTransform();
        painter->setClipRegion(QRegion(box().toAlignedRect().adjusted(-2, -2, 2, 2)) - covered,
                               Qt::IntersectClip);
        painter->setTransform(transform);
    }
    painter->setPen(QPen(brush.color(), 1));
    painter->setBrush(brush);
    paintShape(painter);
}

void QValueItem::mousePressEvent(QMouseEvent* event, const QVariant& details)
{
    Q_UNUSED(event)
    Q_UNUSED(details)
    pressed = true;
    emit si_send_data2dev();
    parentPlot()->replot(QCustomPlot::rpQueuedReplot);
}

void QValueItem::mouseMoveEvent(QMouseEvent* event, const QPointF& startPos)
{
    Q_UNUSED(startPos)
    if (pressed) emit si_qChanged(qRound(event->localPos().x()));
}

void QValueItem::mouseReleaseEvent(QMouseEvent* event, const QPointF& startPos)
{
    Q_UNUSED(event)
    Q_UNUSED(startPos)
    if (!pressed) return;  // ended early: its write was refused
    pressed = false;
    emit si_stop_data2dev();
    parentPlot()->replot(QCustomPlot::rpQueuedReplot);
}

// ----------------------------------------------------------- ValueStrItem

ValueStrItem::ValueStrItem(QCustomPlot* parentPlot)
    : PlotTextItem(parentPlot)
{
}

ValueStrItem::~ValueStrItem() = default;

void ValueStrItem::setValues(int freq, float Q, float gain)
{
    setText(QStringLiteral("F:%1Q:%2G:%3")
                .arg(freq)
                .arg(double(Q), 0, 'f', 3)
                .arg(double(gain), 0, 'f', 1));
}

void ValueStrItem::draw(QCPPainter* painter)
{
    const QPointF pos(position->pixelPosition());
    QTransform local = QTransform::fromTranslate(pos.x(), pos.y());
    if (!qFuzzyIsNull(mRotation)) local.rotate(mRotation);
    const QTransform transform = local * painter->transform();
    Placement placed;
    if (!placeText(painter, mText, transform, &placed))
        return;
    // The box covers whatever lies below on whole pixels, so that the text
    // reads the same wherever the label lands. (An antialiased painter of
    // the plot draws half a pixel off; the box is filled without.)
    const QBrush brush = mainBrush();
    if (brush.style() != Qt::NoBrush && brush.color().alpha() != 0) {
        const bool antialiased = painter->antialiasing();
        painter->setAntialiasing(false);
        painter->fillRect(local.mapRect(QRectF(placed.box)).toRect(), brush);
        painter->setAntialiasing(antialiased);
    }
    painter->setTransform(transform);
    drawPlacedText(painter, placed);
}
