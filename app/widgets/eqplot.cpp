#include "widgets/eqplot.h"

#include "appdata.h"
#include "widgets/bandrules.h"
#include "widgets/qsteptable.h"
#include "writequeue.h"

#include "xdsp_eq.h"
#include "xdsp_output.h"

#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

int plotTopFrequency = 20000;

namespace {

constexpr char kSupportLayer[] = "SUPPORT_LAYER";
constexpr char kBqfLayer[] = "BQF_LAYER";
constexpr char kMovingCurveLayer[] = "MOVING_CURVE_LAYER";
constexpr double kMinQ = 0.404;
constexpr double kMaxQ = 28.852;
constexpr double kXoverHandleGain = -10.0;

// Shown values of a band loaded from the library. The shelves and the peak
// show their gain only while the equaliser is on and the band is enabled
// with a gain; other types show their enable while the equaliser is on,
// or always for the current output's handles (asCurrent).
void loadRule(bool eqOn, int enable, int type, float gain, bool asCurrent, int* shownEnable,
              float* shownGain)
{
    if (isGainCarryingType(type)) {
        const bool active = eqOn && enable != 0 && !isFlatGain(gain);
        *shownEnable = active ? enable : 0;
        *shownGain = active ? gain : 0.0f;
    } else {
        *shownEnable = (eqOn || asCurrent) ? enable : 0;
        *shownGain = gain;
    }
}

// Shown values of an edited band: a disabled or flat shelf or peak shows
// nothing.
void editRule(int enable, int type, float gain, int* shownEnable, float* shownGain)
{
    if (isGainCarryingType(type) && (enable == 0 || isFlatGain(gain))) {
        *shownEnable = 0;
        *shownGain = 0.0f;
    } else {
        *shownEnable = enable;
        *shownGain = gain;
    }
}

// Shown values of a band as the processor holds it, on an output whose
// equaliser is on or bypassed: a bypassed output plays its shelves and peaks
// flat, and nothing of its other types.
void heldRule(bool eqOn, int enable, int type, float gain, int* shownEnable, float* shownGain)
{
    if (eqOn)
        editRule(enable, type, gain, shownEnable, shownGain);
    else
        loadRule(false, enable, type, gain, false, shownEnable, shownGain);
}

// Gains as a band editor's box shows them, in tenths of a dB.
long boxTenths(float gainDb)
{
    return std::lround(double(gainDb) * 10.0);
}

// A layer buffer holds device pixels. Qt draws a pixmap whose device pixel
// ratio is not 1 or 2 through its scaled path, one sample per pixel, which
// takes each whole device pixel of the plot from the buffer's pixel there;
// this buffer copies those itself wherever the painter's device takes the
// buffer's pixels one to one, at whole device pixels. Where the plot ends
// inside a device pixel (a width or height that the ratio does not take to
// whole pixels) the last column and row are left to the scaled path, which
// alone says what it puts there.
class DevicePixelBuffer : public QCPPaintBufferPixmap
{
public:
    DevicePixelBuffer(const QSize& size, double ratio, const CustomEqPlot* plot)
        : QCPPaintBufferPixmap(size, ratio), plot(plot)
    {
    }

    void draw(QCPPainter* painter) const override
    {
        if (!copyWholePixels(painter)) QCPPaintBufferPixmap::draw(painter);
    }

private:
    const CustomEqPlot* plot;

    bool copyWholePixels(QCPPainter* painter) const
    {
        const qreal s = mBuffer.devicePixelRatio();
        if (plot->plainDrawing || !painter || !painter->isActive() || s == 1.0 ||
            !painter->worldTransform().isIdentity())
            return false;
        const QTransform device = painter->deviceTransform();
        if (device.type() > QTransform::TxScale || device.m11() != s || device.m22() != s) return false;
        const QTransform toDevice = QTransform::fromScale(1.0 / s, 1.0 / s);
        painter->save();
        painter->setWorldTransform(toDevice);
        const QTransform t = painter->deviceTransform();
        const bool aligned = t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
                             t.dy() == std::floor(t.dy());
        const int whole = int(std::floor(mSize.width() * s));
        const int wholeRows = int(std::floor(mSize.height() * s));
        if (aligned) {
            const QRectF pixels(0, 0, std::min(whole, mBuffer.width()), std::min(wholeRows, mBuffer.height()));
            painter->drawPixmap(pixels, mBuffer, pixels);
        }
        painter->restore();
        if (!aligned) return false;
        // The part column and row, each under a clip of its own rectangle.
        const QRect rest[] = {QRect(whole, 0, mBuffer.width() + 1 - whole, mBuffer.height() + 1),
                              QRect(0, wholeRows, whole, mBuffer.height() + 1 - wholeRows)};
        for (const QRect& r : rest) {
            if (r.width() <= 1 && r.left() >= mBuffer.width()) continue;
            if (r.height() <= 1 && r.top() >= mBuffer.height()) continue;
            painter->save();
            painter->setWorldTransform(toDevice);
            painter->setClipRect(r, Qt::IntersectClip);
            painter->setWorldTransform(QTransform());
            QCPPaintBufferPixmap::draw(painter);
            painter->restore();
        }
        return true;
    }
};

}  // namespace

// ------------------------------------------------------------ log ticker

QVector<double> QCPAxislog10Ticker::createTickVector(double tickStep, const QCPRange& range)
{
    Q_UNUSED(tickStep)
    Q_UNUSED(range)
    return {20,   30,   40,   50,   60,   70,   80,   90,    100,   200,
            300,  400,  500,  600,  700,  800,  900,  1000,  2000,  3000,
            4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000, 40000};
}

QVector<QString> QCPAxislog10Ticker::createLabelVector(const QVector<double>& ticks,
                                                       const QLocale& locale, QChar formatChar,
                                                       int precision)
{
    Q_UNUSED(ticks)
    Q_UNUSED(locale)
    Q_UNUSED(formatChar)
    Q_UNUSED(precision)
    const QString e;
    return {QStringLiteral("20"), e, e, QStringLiteral("50"), e, e, e, e,
            QStringLiteral("100"), QStringLiteral("200"), e, e, QStringLiteral("500"), e, e, e, e,
            QStringLiteral("1K"), QStringLiteral("2K"), e, e, QStringLiteral("5K"), e, e, e, e,
            QStringLiteral("10K"), QStringLiteral("20K"), QStringLiteral("40K")};
}

// ------------------------------------------------------------ the plot

CustomEqPlot::CustomEqPlot(QWidget* parent)
    : QCustomPlot(parent)
{
    writes = new WriteQueue(this);
    connect(writes, &WriteQueue::si_correctionRefused, this,
            [this](const WriteTarget& target) { showLibraryBand(target.output, target.index); });
    setupPlot();
    bufferMovingLayers();
    curves = new ResponseCurveSet;
    curves->getAxisX(0, axisX);
    axisIncreasing = std::adjacent_find(std::begin(axisX), std::end(axisX),
                                        [](float a, float b) { return !(a < b); }) == std::end(axisX);
}

CustomEqPlot::~CustomEqPlot()
{
    delete curves;
}

void CustomEqPlot::setWriteQueue(WriteQueue* queue)
{
    writes = queue;
}

int CustomEqPlot::heldEqState(int channel) const
{
    return writes->heldEqOn(channel) ? 1 : 0;
}

void CustomEqPlot::setupPlot()
{
    plotTopFrequency = AppData::maxFrequency();

    backgroundBrush = QBrush(QColor(QStringLiteral("#292c33")));
    gridPen = QPen(QColor(QStringLiteral("#525355")), 1);
    textPen = QPen(QColor(QStringLiteral("#DCDCDC")), 1);
    setBackground(backgroundBrush);

    QSharedPointer<QCPAxislog10Ticker> logTicker(new QCPAxislog10Ticker);
    logTicker->setLogBase(10);
    logTicker->setTickStepStrategy(QCPAxisTicker::tssReadability);
    xAxis->setTicker(logTicker);
    xAxis->setScaleType(QCPAxis::stLogarithmic);
    xAxis->setRange(20, plotTopFrequency);
    xAxis->grid()->setPen(gridPen);
    xAxis->setTickLabelColor(textPen.color());
    xAxis->setTickPen(gridPen);
    xAxis->setSubTicks(false);
    xAxis->setBasePen(gridPen);

    QSharedPointer<QCPAxisTicker> dbTicker(new QCPAxisTicker);
    dbTicker->setTickStepStrategy(QCPAxisTicker::tssReadability);
    dbTicker->setTickCount(7);
    yAxis->setTicker(dbTicker);
    yAxis->setScaleType(QCPAxis::stLinear);
    yAxis->setRange(-20, 20);
    yAxis->setSubTicks(false);
    yAxis->grid()->setPen(gridPen);
    yAxis->grid()->setZeroLinePen(gridPen);
    yAxis->setBasePen(gridPen);
    yAxis->setTickLabelColor(QColor(QStringLiteral("#DCDCDC")));
    yAxis->setTickPen(gridPen);
    setInteractions(QCP::Interactions());

    // Handles above the curves, the Q arrows above them (drawn whole, so
    // that they read on the row of handles every band starts on), the value
    // label over everything.
    addLayer(QLatin1String(kBqfLayer), layer(layerCount() - 1), limAbove);
    addLayer(QLatin1String(kSupportLayer), layer(layerCount() - 1), limAbove);
    setCurrentLayer(QStringLiteral("main"));

    transferTimer = new QTimer(this);
    transferTimer->setInterval(300);
    connect(transferTimer, &QTimer::timeout, this, &CustomEqPlot::sl_data_update2dev);

    leftQArrow = new QValueItem(this, 0);
    rightQArrow = new QValueItem(this, 1);
    for (QValueItem* arrow : {leftQArrow, rightQArrow}) {
        arrow->setLayer(QLatin1String(kSupportLayer));
        arrow->setClipToAxisRect(false);
        arrow->setVisible(false);
        connect(arrow, &QValueItem::si_send_data2dev, this, &CustomEqPlot::sl_transTimer_start);
        connect(arrow, &QValueItem::si_stop_data2dev, this, &CustomEqPlot::sl_transTimer_stop);
    }
    connect(leftQArrow, &QValueItem::si_qChanged, this, &CustomEqPlot::sl_lqItem_change);
    connect(rightQArrow, &QValueItem::si_qChanged, this, &CustomEqPlot::sl_rqItem_change);

    // The label lies over the handles and the arrows, on a box of the
    // background two pixels wider than its text, so that it reads wherever
    // it lands.
    valueLabel = new ValueStrItem(this);
    valueLabel->setColor(Qt::white);
    valueLabel->setBrush(backgroundBrush);
    valueLabel->setPadding(QMargins(2, 2, 2, 2));
    valueLabel->setLayer(QLatin1String(kSupportLayer));
    valueLabel->setVisible(false);
}

// A gesture changes the current output's curve, the arrows, the label and
// the handles, and nothing else: each of their layers keeps a buffer of its
// own and is drawn alone over the one buffer of the grid, the axes and the
// other outputs' curves. The moving curves lie above the axes and below the
// arrows. The overlay layer holds nothing here (the plot has no selection
// rectangle), so it shares the still buffer instead of keeping one.
void CustomEqPlot::bufferMovingLayers()
{
    addLayer(QLatin1String(kMovingCurveLayer), layer(QStringLiteral("overlay")), limAbove);
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    for (const char* name : {kMovingCurveLayer, kBqfLayer, kSupportLayer}) {
        QCPLayer* moving = layer(QLatin1String(name));
        moving->setMode(QCPLayer::lmBuffered);
        movingLayers.append(moving);
    }
    // A full replot draws the moving layers as well.
    connect(this, &QCustomPlot::beforeReplot, this, [this] {
        movingReplotQueued = false;
        useDevicePixelBuffers();
    });
}

// Before a full replot sets the buffers up (it keeps those it has): one for
// the layers up to the first buffered one, one per buffered layer and one
// for the logical layers after each, as QCustomPlot counts them.
void CustomEqPlot::useDevicePixelBuffers()
{
    int needed = 1;
    for (int i = 0; i < mLayers.size(); ++i) {
        if (mLayers.at(i)->mode() != QCPLayer::lmBuffered) continue;
        ++needed;
        if (i + 1 < mLayers.size() && mLayers.at(i + 1)->mode() == QCPLayer::lmLogical) ++needed;
    }
    for (int i = 0; i < needed; ++i) {
        if (i < mPaintBuffers.size() && dynamic_cast<DevicePixelBuffer*>(mPaintBuffers.at(i).data()))
            continue;
        QSharedPointer<QCPAbstractPaintBuffer> buffer(
            new DevicePixelBuffer(viewport().size(), bufferDevicePixelRatio(), this));
        if (i < mPaintBuffers.size())
            mPaintBuffers[i] = buffer;
        else
            mPaintBuffers.append(buffer);
    }
}

void CustomEqPlot::replotMoving()
{
    if (movingReplotQueued || mReplotQueued) return;
    movingReplotQueued = true;
    QMetaObject::invokeMethod(this, [this] { drawMovingLayers(); }, Qt::QueuedConnection);
}

// A layer draws into the buffer the last full replot gave it: there must
// have been one at the plot's present size, and no buffer may have been
// invalidated since (a layer added or switched, an item or curve added to
// a layer or taken off one).
bool CustomEqPlot::movingLayersDrawable()
{
    return !mPaintBuffers.isEmpty() && !hasInvalidatedPaintBuffers() &&
           mPaintBuffers.first()->size() == viewport().size();
}

void CustomEqPlot::drawMovingLayers()
{
    if (!movingReplotQueued) return;  // a full replot came first
    movingReplotQueued = false;
    if (mReplotQueued) return;        // one is on its way
    if (!movingLayersDrawable()) {
        replot();
        return;
    }
    for (QCPLayer* moving : movingLayers)
        moving->replot();
}

// A curve changes layer with a full replot: the buffer it leaves still
// shows it.
void CustomEqPlot::setCurveMoving(ChannelGraph* graph, bool moving)
{
    QCPLayer* target = moving ? movingLayers.first() : layer(QStringLiteral("main"));
    if (!graph || graph->layer() == target) return;
    graph->setLayer(target);
    replot(rpQueuedReplot);
}

// The current output's curve moves with the gestures; the other curves
// stay in the still buffer, except a joint partner's once it follows.
void CustomEqPlot::setCurrentGraph(ChannelGraph* current)
{
    currentGraph = current;
    for (int i = 0; i < graphCount(); ++i) {
        ChannelGraph* g = qobject_cast<ChannelGraph*>(graph(i));
        setCurveMoving(g, g == current);
    }
}

BqfItem* CustomEqPlot::findBandItem(int bqfId, int channel) const
{
    QCPLayer* bqfLayer = layer(QLatin1String(kBqfLayer));
    if (!bqfLayer) return nullptr;
    for (QCPLayerable* child : bqfLayer->children()) {
        BqfItem* item = qobject_cast<BqfItem*>(child);
        if (item && item->bandId == bqfId && (channel < 0 || item->channelId == channel))
            return item;
    }
    return nullptr;
}

ChannelGraph* CustomEqPlot::findChannelGraph(int channel) const
{
    for (int i = 0; i < graphCount(); ++i) {
        ChannelGraph* g = qobject_cast<ChannelGraph*>(graph(i));
        if (g && g->channel == channel) return g;
    }
    return nullptr;
}

void CustomEqPlot::updateChannelGraph(ChannelGraph* graph, bool flat)
{
    if (!graph) return;
    if (curves->getLine(graph->channel, curveLine) != 0)
        std::fill(std::begin(curveLine), std::end(curveLine), 0.0f);
    QVector<double> keys(kPoints);
    QVector<double> values(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        keys[i] = axisX[i];
        values[i] = flat ? 0.0 : double(curveLine[i]);
    }
    graph->data()->clear();
    // Keys that strictly increase come out of a sort as they went in; the
    // sort of 800 points was most of the cost of each curve update.
    graph->setData(keys, values, axisIncreasing);
    if (graph->layer() == movingLayers.first())
        replotMoving();
    else
        replot(rpQueuedReplot);
}

void CustomEqPlot::redraw(int channel)
{
    updateChannelGraph(findChannelGraph(channel), false);
}

bool CustomEqPlot::allBandsFlat() const
{
    QCPLayer* bqfLayer = layer(QLatin1String(kBqfLayer));
    if (!bqfLayer) return true;
    for (QCPLayerable* child : bqfLayer->children()) {
        const BqfItem* item = qobject_cast<BqfItem*>(child);
        if (!item || item->isCrossover()) continue;
        // A shown band of a gain-carrying type counts by its gain alone.
        if (bandChangesSound(isGainCarryingType(item->filterType) || item->enable != 0, item->filterType,
                             item->gain))
            return false;
    }
    return true;
}

// ---- selection, arrows and label

void CustomEqPlot::sl_bqfItem_selected(int channelId, int bqf_id)
{
    Q_UNUSED(channelId)
    BqfItem* item = findBandItem(bqf_id);
    if (!item) return;
    if (selectedItem) selectedItem->setBrush(Qt::NoBrush);
    selectedItem = item;
    item->setBrush(QBrush(QColor(QStringLiteral("#005BAC"))));
    emit si_bqf_selected(item->bandId);
    placeQArrows();
    placeValueLabel();
    replotMoving();
}

void CustomEqPlot::placeQArrows()
{
    if (!selectedItem) return;
    if (selectedItem->isCrossover()) {
        leftQArrow->setVisible(false);
        rightQArrow->setVisible(false);
        return;
    }
    if (!currentGraph || currentGraph->eqMode != 0) return;
    leftQArrow->setVisible(true);
    rightQArrow->setVisible(true);
    const double f = selectedItem->position->key();
    const double g = selectedItem->position->value();
    const double q = selectedItem->q > 0.0f ? double(selectedItem->q) : kMinQ;
    const double px = xAxis->coordToPixel(f);
    const double py = yAxis->coordToPixel(g);
    const double pxR = xAxis->coordToPixel(f + f / (2.0 * q));
    rightQArrow->position->setPixelPosition(QPointF(pxR + 14, py - 9));
    leftQArrow->position->setPixelPosition(QPointF(px - (pxR - px) - 32, py - 9));
}

void CustomEqPlot::placeValueLabel()
{
    if (!selectedItem) return;
    if (!valueLabel->visible()) valueLabel->setVisible(true);
    const double f = selectedItem->position->key();
    const double g = selectedItem->position->value();
    const double px = xAxis->coordToPixel(f);
    const double py = yAxis->coordToPixel(g);
    const double p20 = xAxis->coordToPixel(20);
    const double pTop = xAxis->coordToPixel(plotTopFrequency);
    const double pMinus12 = yAxis->coordToPixel(-12);
    double x = px;
    if (px - p20 < 65)
        x = p20 + 68;
    else if (pTop - px < 85)
        x = pTop - 88;
    const double y = (pMinus12 - py < 34) ? py - 32 : py + 32;
    valueLabel->position->setPixelPosition(QPointF(x, y));
    if (!selectedItem->isCrossover())
        valueLabel->setValues(int(f), selectedItem->q, float(g));
    else
        valueLabel->setText(QStringLiteral("F:") + QString::number(f, 'g', 6));
}

// x is the pointer's; the arrow's box goes with the pointer from where it
// stood at the press, so the band's edge moves only as far as the pointer
// does sideways.
void CustomEqPlot::sl_lqItem_change(int x)
{
    if (!selectedItem || selectedItem->isCrossover()) return;
    const double px = xAxis->coordToPixel(selectedItem->freq);
    const double boxLeft = leftQArrow->pressCorner.x() + (x - leftQArrow->pressX);
    qArrowMoved(x == leftQArrow->pressX, 2 * px - (boxLeft + 32));
}

void CustomEqPlot::sl_rqItem_change(int x)
{
    if (!selectedItem || selectedItem->isCrossover()) return;
    const double boxLeft = rightQArrow->pressCorner.x() + (x - rightQArrow->pressX);
    qArrowMoved(x == rightQArrow->pressX, boxLeft - 14);
}

// The arrow stands for the band's upper edge (mirrored for the left one):
// the bandwidth is twice the distance of that edge from the centre. The Q
// lands on the step ladder, like every Q the editors set and the plot loads,
// so the plot, the label, the editor and the processor hold one value and a
// later load of the output finds nothing to correct. On the pressed column
// the band has the Q it was pressed with.
void CustomEqPlot::qArrowMoved(bool atPressColumn, double edgePixel)
{
    BqfItem* h = selectedItem;
    if (atPressColumn) {
        if (h->q == arrowPressQ) return;
        h->q = arrowPressQ;
        selectedQChanged();
        return;
    }
    const double f = h->freq;
    const double fe = xAxis->pixelToCoord(edgePixel);
    const double bw = 2.0 * (fe - f);
    double q;
    if (bw > f / kMinQ)
        q = kMinQ;
    else if (bw < f / kMaxQ)
        q = kMaxQ;
    else
        q = f / bw;
    h->q = snapQ(float(q));
    selectedQChanged();
}

// A Q is not a gain: the band keeps its enable and gain, the equaliser its
// state, and the curve shows the band as it stands (a bypassed output's
// bands flat, a switched-off band flat).
void CustomEqPlot::selectedQChanged()
{
    BqfItem* h = selectedItem;
    const int eqOn = heldEqState(h->channelId);
    int shownEnable = 0;
    float shownGain = 0.0f;
    heldRule(eqOn != 0, h->enable, h->filterType, h->gain, &shownEnable, &shownGain);
    curves->setBqf(h->channelId, h->bandId, shownEnable, h->filterType, shownGain, h->q, h->freq);
    updateChannelGraph(currentGraph, false);
    mirrorBandToPartner(h->channelId, h->bandId, shownEnable, h->filterType, shownGain, h->q,
                        h->freq);
    placeQArrows();
    placeValueLabel();
    emit si_bqf_changed(eqOn, h->bandId, h->enable, h->filterType, h->freq, h->gain, h->q);
}

// ---- Ctrl+wheel, resize, mouse

// Drawn topmost to bottom: the label, the arrows, the handles (the
// selected one first, which may lie under another). Each answers only on
// the pixels it paints.
QCPAbstractItem* CustomEqPlot::pressTarget(const QPointF& pos) const
{
    if (valueLabel->covers(pos)) return valueLabel;
    for (QValueItem* arrow : {leftQArrow, rightQArrow})
        if (arrow->realVisibility() && arrow->selectTest(pos, false) == 0) return arrow;
    if (selectedItem && selectedItem->realVisibility() && selectedItem->selectTest(pos, false) == 0)
        return selectedItem;
    // The handle drawn last first.
    const QCPLayer* bqfLayer = layer(QLatin1String(kBqfLayer));
    const QList<QCPLayerable*> handles = bqfLayer ? bqfLayer->children() : QList<QCPLayerable*>();
    for (auto it = handles.crbegin(); it != handles.crend(); ++it) {
        BqfItem* h = qobject_cast<BqfItem*>(*it);
        if (h && h->realVisibility() && h->selectTest(pos, false) == 0) return h;
    }
    return nullptr;
}

// At the default width the bands lie about 28 pixels apart, so the Q arrows
// of the selected band reach over its neighbours' handles, and the label
// covers a few. A press goes to what it lands on as drawn; one on the label
// changes nothing, so the handles it hides are never dragged blind.
void CustomEqPlot::mousePressEvent(QMouseEvent* event)
{
    stackedXoverPress = false;
    QCPAbstractItem* target = pressTarget(event->localPos());
    if (!target) {
        QCustomPlot::mousePressEvent(event);
        return;
    }
    // The base class's bookkeeping for the item it hands a press to: that
    // item receives the moves and the release that follow.
    emit mousePress(event);
    mMouseHasMoved = false;
    mMousePressPos = event->pos();
    event->accept();
    if (target == valueLabel) {
        mMouseSignalLayerable = nullptr;
        mMouseEventLayerable = nullptr;
        return;
    }
    mMouseSignalLayerable = target;
    mMouseSignalLayerableDetails = QVariant();
    if (BqfItem* h = qobject_cast<BqfItem*>(target)) {
        h->mousePressEvent(event, QVariant());
        if (h->isCrossover() && h->dragging) {
            const BqfItem* other =
                findBandItem(h->bandId == kLowPassId ? kHighPassId : kLowPassId, h->channelId);
            stackedXoverPress = other && other->realVisibility() &&
                                other->selectTest(event->localPos(), false) == 0;
        }
    } else {
        arrowPressQ = selectedItem ? selectedItem->q : 0.0f;
        static_cast<QValueItem*>(target)->mousePressEvent(event, QVariant());
    }
    mMouseEventLayerable = target;
    mMouseEventLayerableDetails = QVariant();
    event->accept();
}

// The high-pass may not pass the low-pass: of two stacked crossover handles
// only the low-pass can go right and only the high-pass left, whichever of
// them took the press.
void CustomEqPlot::resolveStackedCrossovers(const QMouseEvent* event)
{
    BqfItem* pressed = qobject_cast<BqfItem*>(mMouseEventLayerable.data());
    if (!pressed || !pressed->dragging) {
        stackedXoverPress = false;
        return;
    }
    const double dx = event->localPos().x() - pressed->pressPos.x();
    if (dx == 0.0) return;
    stackedXoverPress = false;
    const int wanted = dx > 0 ? kLowPassId : kHighPassId;
    if (pressed->bandId == wanted) return;
    BqfItem* other = findBandItem(wanted, pressed->channelId);
    if (!other) return;
    const QPointF at = pressed->pressPos;
    pressed->dragging = false;
    sl_bqfItem_selected(other->channelId, other->bandId);
    other->beginDrag(at);
    sentXover = sentValues(*other);
    mMouseEventLayerable = other;
    mMouseSignalLayerable = other;
}

void CustomEqPlot::mouseMoveEvent(QMouseEvent* event)
{
    if (stackedXoverPress) resolveStackedCrossovers(event);
    QCustomPlot::mouseMoveEvent(event);
}

void CustomEqPlot::wheelEvent(QWheelEvent* event)
{
    // The plot never zooms or scrolls.
    event->accept();
    if (event->modifiers() != Qt::ControlModifier) return;
    if (!selectedItem || !currentGraph || currentGraph->eqMode != 0 || selectedItem->bandId >= AppData::kEqBandCount)
        return;
    BqfItem* h = selectedItem;
    const double lq = std::log10(double(h->q));
    double q;
    if (event->angleDelta().y() > 0)
        q = std::min(std::pow(10.0, lq + 0.05), kMaxQ);
    else
        q = std::max(std::pow(10.0, lq - 0.05), kMinQ);
    // A notch always lands on another rung: it is a factor 1.122, more than
    // half of the ladder's widest gap (24.043 to 28.852, a factor 1.2).
    h->q = snapQ(float(q));
    selectedQChanged();
    sl_data_update2dev();
}

void CustomEqPlot::resizeEvent(QResizeEvent* event)
{
    QCustomPlot::resizeEvent(event);
    // Place the arrows and the label on the new geometry, not the last one.
    updateLayout();
    placeQArrows();
    placeValueLabel();
    replot(rpQueuedReplot);
}

// ---- transfer timer

void CustomEqPlot::sl_transTimer_start()
{
    sentXover = selectedItem && selectedItem->isCrossover() ? sentValues(*selectedItem) : SentXover();
    transferTimer->start();
}

void CustomEqPlot::sl_transTimer_stop()
{
    transferTimer->stop();
    sl_data_update2dev();
}

void CustomEqPlot::sl_data_update2dev()
{
    if (!currentGraph || !selectedItem) return;
    const BqfItem* h = selectedItem;
    if (!h->isCrossover()) {
        emit si_bqf_timer_changed(heldEqState(h->channelId), h->bandId, h->enable, h->filterType,
                                  h->freq, h->gain, h->q);
        return;
    }
    // A crossover goes to the worker only when it changed since it was
    // pressed or last sent: a handle held still, or clicked, writes nothing.
    // (The window checks a band against what the processor will hold.)
    const SentXover now = sentValues(*h);
    if (now == sentXover) return;
    sentXover = now;
    emit si_xover_timer_changed(h->enable, h->filterType, h->function, h->freq, h->slope);
}

CustomEqPlot::SentXover CustomEqPlot::sentValues(const BqfItem& h)
{
    SentXover v;
    v.bandId = h.bandId;
    v.enable = h.enable;
    v.function = h.function;
    v.slope = h.slope;
    v.freq = h.freq;
    return v;
}

// ---- library reads and the joint partner

int CustomEqPlot::jointState() const
{
    return writes->heldJoint();
}

// Reads a band as the processor holds it once the writes on their way are
// through, and puts its Q on the step ladder; a Q that moves is written
// back (to the partner as well while the joint is on). A band the library
// cannot give is shown as a disabled peak and nothing is written for it.
bool CustomEqPlot::readBand(int channel, int band, Band* b)
{
    if (!heldBand(channel, band, b)) {
        *b = Band();
        return false;
    }
    // A Q on its way to the processor is on the ladder already: only a Q
    // the library holds is ever corrected.
    Band v = *b;
    const float snapped = snapQ(v.q);
    // The correction goes out behind the writes already on their way (the
    // worker writes the partner's too while joined); the band is shown as it
    // will then be held, and a refusal shows the processor's band again.
    if (snapped != v.q) {
        writes->post(BandWrite{channel, band, v.enable, v.type, v.freq, snapped, v.gain, true});
        v.q = snapped;
    }
    *b = v;
    return true;
}

bool CustomEqPlot::heldBand(int channel, int band, Band* b) const
{
    const std::optional<BandWrite> held = writes->heldBand(channel, band);
    if (!held) return false;
    b->enable = held->enable;
    b->type = held->type;
    b->freq = held->freq;
    b->q = held->q;
    b->gain = held->gain;
    return true;
}

// The handle holds the band's values as the library gave them; where it is
// drawn is up to the caller.
void CustomEqPlot::takeBand(BqfItem* h, const Band& b)
{
    h->enable = b.enable;
    h->filterType = b.type;
    h->freq = b.freq;
    h->q = b.q;
    h->gain = b.gain;
}

void CustomEqPlot::fullReload(int channel)
{
    const bool eqOn = heldEqState(channel) != 0;
    // The load rule decides what each band shows, so the band nodes count.
    curves->setEqEnable(channel, 1);
    for (int band = 0; band < AppData::kEqBandCount; ++band) {
        Band b;
        readBand(channel, band, &b);
        int shownEnable = 0;
        float shownGain = 0.0f;
        loadRule(eqOn, b.enable, b.type, b.gain, false, &shownEnable, &shownGain);
        curves->setBqf(channel, band, shownEnable, b.type, shownGain, b.q, b.freq);
    }
    const CrossoverWrite lp = heldCrossover(channel, false);
    curves->setLowPass(channel, lp.enable, lp.characteristic, lp.freq, lp.slope);
    const CrossoverWrite hp = heldCrossover(channel, true);
    curves->setHighPass(channel, hp.enable, hp.characteristic, hp.freq, hp.slope);
}

// A filter as the processor holds it once the writes on their way are
// through (all zero when the library cannot give it).
CrossoverWrite CustomEqPlot::heldCrossover(int channel, bool highPass) const
{
    const std::optional<CrossoverWrite> held = writes->heldCrossover(channel, highPass);
    return held ? *held : CrossoverWrite{channel, highPass};
}

int CustomEqPlot::heldEqMode(int channel) const
{
    return writes->heldEqMode(channel);
}

void CustomEqPlot::refreshJoinedPartner(int channel)
{
    if (jointState() == 0) return;
    const int partner = AppData::partnerOutput(channel);
    ChannelGraph* g = partner >= 0 ? findChannelGraph(partner) : nullptr;
    if (!g) return;
    fullReload(partner);
    updateChannelGraph(g, false);
}

void CustomEqPlot::mirrorBandToPartner(int channel, int band, int enable, int type, float gain,
                                       float Q, float freq)
{
    if (jointState() == 0) return;
    const int partner = AppData::partnerOutput(channel);
    ChannelGraph* g = partner >= 0 ? findChannelGraph(partner) : nullptr;
    if (!g) return;
    curves->setBqf(partner, band, enable, type, gain, Q, freq);
    setCurveMoving(g, true);
    updateChannelGraph(g, false);
}

void CustomEqPlot::mirrorXoverToPartner(int channel, int passType, int enable, int function,
                                        float freq, int slope)
{
    if (jointState() == 0) return;
    const int partner = AppData::partnerOutput(channel);
    ChannelGraph* g = partner >= 0 ? findChannelGraph(partner) : nullptr;
    if (!g) return;
    if (passType != 0)
        curves->setHighPass(partner, enable, function, freq, slope);
    else
        curves->setLowPass(partner, enable, function, freq, slope);
    setCurveMoving(g, true);
    updateChannelGraph(g, false);
}

// ---- making an output current, other outputs' curves

ChannelGraph* CustomEqPlot::createChannelGraph(int channel, int mode)
{
    ChannelGraph* g = new ChannelGraph(xAxis, yAxis);
    g->setChannel(channel);
    g->eqMode = qint16(mode);
    return g;
}

void CustomEqPlot::createBandItems(int channel, bool flat)
{
    const int eqOn = heldEqState(channel);
    bool anyEnabled = false;
    curves->setEqEnable(channel, 1);
    const QFont font(QStringLiteral("Microsoft Yahei"), 8);
    for (int id = 0; id <= kHighPassId; ++id) {
        BqfItem* h = new BqfItem(this);
        h->setBandId(id);
        h->channelId = channel;
        h->setColor(QColor(220, 220, 220));
        h->setFont(font);
        h->setPadding(QMargins(5, 5, 5, 5));
        h->setTextAlignment(Qt::AlignCenter);
        h->setPositionAlignment(Qt::AlignCenter);
        h->setPen(Qt::NoPen);
        h->setBrush(Qt::NoBrush);
        h->setLayer(QLatin1String(kBqfLayer));
        h->setClipToAxisRect(false);
        connect(h, &BqfItem::si_bqf_change, this, &CustomEqPlot::sl_bqfItem_change);
        connect(h, &BqfItem::si_xover_change, this, &CustomEqPlot::sl_xoverItem_change);
        connect(h, &BqfItem::si_bqf_selected, this, &CustomEqPlot::sl_bqfItem_selected);
        connect(h, &BqfItem::si_bqf_move_if, this, &CustomEqPlot::si_bqf_moved_if);
        connect(h, &BqfItem::si_send_data2dev, this, &CustomEqPlot::sl_transTimer_start);
        connect(h, &BqfItem::si_stop_data2dev, this, &CustomEqPlot::sl_transTimer_stop);

        if (id < AppData::kEqBandCount) {
            h->setText(QString::number(id + 1));
            Band b;
            readBand(channel, id, &b);
            anyEnabled |= b.enable != 0;
            takeBand(h, b);
            int shownEnable = 0;
            float shownGain = 0.0f;
            loadRule(eqOn != 0, b.enable, b.type, b.gain, true, &shownEnable, &shownGain);
            curves->setBqf(channel, id, shownEnable, b.type, shownGain, b.q, b.freq);
            emit si_bqf_changed(eqOn, id, shownEnable, b.type, b.freq, shownGain, b.q);
            if (flat)
                h->position->setCoords(0, 0);
            else
                h->position->setCoords(b.freq, shownGain);
            continue;
        }

        const bool low = id == kLowPassId;
        h->setText(low ? QStringLiteral("L") : QStringLiteral("H"));
        const CrossoverWrite x = heldCrossover(channel, !low);
        const int enable = x.enable, characteristic = x.characteristic, slope = x.slope;
        const float freq = x.freq;
        h->enable = enable;
        h->filterType = low ? 0 : 1;
        h->function = characteristic;
        h->freq = freq;
        h->slope = slope;
        if (flat)
            h->position->setCoords(0, 0);
        else
            h->position->setCoords(freq, kXoverHandleGain);
        emit si_xover_changed(enable, h->filterType, characteristic, freq, slope);
    }
    emit si_bqf_recovery(eqOn != 0 && anyEnabled);
}

void CustomEqPlot::selectChannel(int channel, bool flat)
{
    createBandItems(channel, flat);
    const int mode = heldEqMode(channel);
    emit si_update_channel_type(mode);
    if (ChannelGraph* g = findChannelGraph(channel)) {
        setCurrentGraph(g);
        replot(rpQueuedReplot);
        return;
    }
    const BqfItem* lp = findBandItem(kLowPassId, channel);
    const BqfItem* hp = findBandItem(kHighPassId, channel);
    if (lp) curves->setLowPass(channel, lp->enable, lp->function, lp->freq, lp->slope);
    if (hp) curves->setHighPass(channel, hp->enable, hp->function, hp->freq, hp->slope);
    setCurrentGraph(createChannelGraph(channel, mode));
    updateChannelGraph(currentGraph, flat);
}

void CustomEqPlot::ensureChannelGraph(int channel)
{
    if (findChannelGraph(channel)) return;
    fullReload(channel);
    updateChannelGraph(createChannelGraph(channel, heldEqMode(channel)), false);
}

void CustomEqPlot::removeChannelItems(int channel)
{
    QList<BqfItem*> doomed;
    if (QCPLayer* bqfLayer = layer(QLatin1String(kBqfLayer))) {
        for (QCPLayerable* child : bqfLayer->children()) {
            BqfItem* item = qobject_cast<BqfItem*>(child);
            if (item && item->channelId == channel) doomed.append(item);
        }
    }
    for (BqfItem* item : doomed)
        removeItem(item);
    replot(rpQueuedReplot);
    selectedItem = nullptr;
    leftQArrow->setVisible(false);
    rightQArrow->setVisible(false);
    valueLabel->setVisible(false);
}

void CustomEqPlot::removeChannelGraph(int channel)
{
    ChannelGraph* g = findChannelGraph(channel);
    if (!g) return;
    if (currentGraph == g) currentGraph = nullptr;
    removeGraph(g);
    replot(rpQueuedReplot);
}

ChannelGraph* CustomEqPlot::setChannelEqMode(int channel, int mode)
{
    ChannelGraph* g = findChannelGraph(channel);
    if (g) g->eqMode = qint16(mode);
    return g;
}

void CustomEqPlot::reloadCrossover(int channel, int passType)
{
    if (!findChannelGraph(channel)) return;
    const CrossoverWrite x = heldCrossover(channel, passType != 0);
    const int enable = x.enable, characteristic = x.characteristic, slope = x.slope;
    const float freq = x.freq;
    if (applyCrossover(channel, passType, enable, characteristic, freq, slope) == selectedItem) placeValueLabel();
    // The window's crossover boxes belong to the current output.
    if (channel == AppData::currentChannel) emit si_xover_changed(enable, passType, characteristic, freq, slope);
    redraw(channel);
}

BqfItem* CustomEqPlot::applyCrossover(int channel, int passType, int enable, int characteristic, float freq,
                                      int slope)
{
    if (passType != 0)
        curves->setHighPass(channel, enable, characteristic, freq, slope);
    else
        curves->setLowPass(channel, enable, characteristic, freq, slope);
    BqfItem* h = findBandItem(passType != 0 ? kHighPassId : kLowPassId, channel);
    if (h) {
        h->position->setCoords(freq, kXoverHandleGain);
        h->enable = enable;
        h->filterType = passType != 0 ? 1 : 0;
        h->function = characteristic;
        h->freq = freq;
        h->slope = slope;
    }
    return h;
}

void CustomEqPlot::refreshOtherChannels()
{
    const int current = AppData::currentChannel;
    for (int i = 0; i < graphCount(); ++i) {
        ChannelGraph* g = qobject_cast<ChannelGraph*>(graph(i));
        if (!g || g->channel == current) continue;
        fullReload(g->channel);
        updateChannelGraph(g, false);
    }
}

// ---- bypass and reset of the current output

void CustomEqPlot::setEqBypass(int channel, bool bypass)
{
    if (bypass) {
        for (int band = 0; band < AppData::kEqBandCount; ++band) {
            BqfItem* h = findBandItem(band, channel);
            if (!h) continue;
            curves->setBqf(channel, band, 0, h->filterType, 0.0f, h->q, h->freq);
            h->position->setCoords(h->freq, 0);
            emit si_bqf_changed(0, band, 0, h->filterType, h->freq, 0.0f, h->q);
        }
    } else if (currentGraph && currentGraph->channel == channel) {
        curves->setEqEnable(channel, 1);
        for (int band = 0; band < AppData::kEqBandCount; ++band) {
            Band b;
            readBand(channel, band, &b);
            curves->setBqf(channel, band, b.enable, b.type, b.gain, b.q, b.freq);
            if (BqfItem* h = findBandItem(band, channel)) {
                takeBand(h, b);
                h->position->setCoords(b.freq, b.enable ? b.gain : 0.0f);
            }
            emit si_bqf_changed(1, band, b.enable, b.type, b.freq, b.gain, b.q);
        }
    }
    placeQArrows();
    placeValueLabel();
    updateChannelGraph(currentGraph, false);
    refreshJoinedPartner(channel);
}

void CustomEqPlot::reloadAfterEqReset(int channel)
{
    if (!currentGraph || currentGraph->channel != channel) return;
    for (int band = 0; band < AppData::kEqBandCount; ++band) {
        Band b;
        readBand(channel, band, &b);
        if (BqfItem* h = findBandItem(band, channel)) {
            takeBand(h, b);
            h->position->setCoords(b.freq, b.gain);
        }
        curves->setBqf(channel, band, b.enable, b.type, b.gain, b.q, b.freq);
        emit si_bqf_changed(0, band, b.enable, b.type, b.freq, b.gain, b.q);
    }
    placeQArrows();
    placeValueLabel();
    updateChannelGraph(currentGraph, false);
    refreshJoinedPartner(channel);
    emit si_bqf_recovery(false);
}

// ---- switching the equaliser with the bands

int CustomEqPlot::updateEqEnable(int band, int channel, bool editActive)
{
    const int current = AppData::currentChannel;
    int on = heldEqState(channel);
    if (allBandsFlat()) {
        if (on) {
            writes->post(EqSwitchWrite{current, false, false});
            curves->setEqEnable(current, 0);
            on = 0;
        }
        emit si_bqf_recovery(false);
        return on;
    }
    if (!on && !editActive) {
        // The bands a bypassed output keeps are not what it plays: an edit
        // that leaves the band flat leaves the equaliser bypassed.
        emit si_bqf_recovery(false);
        return on;
    }
    if (!on) {
        // A gain edit switches a bypassed equaliser on with the bands it
        // kept, as the restore button does (the processor switches the joint
        // partner with it), and the edited band's write goes out behind it.
        // The other bands are shown as they are then held again.
        writes->post(EqSwitchWrite{current, true, false});
        curves->setEqEnable(current, 1);
        on = 1;
        for (int id = 0; id < AppData::eqBandCount(); ++id) {
            if (id == band) continue;
            Band b;
            if (!heldBand(channel, id, &b)) b = Band();
            BqfItem* h = findBandItem(id, channel);
            if (h) {
                takeBand(h, b);
            }
            emit si_bqf_changed(1, id, b.enable, b.type, b.freq, b.gain, b.q);
            int shownEnable = 0;
            float shownGain = 0.0f;
            editRule(b.enable, b.type, b.gain, &shownEnable, &shownGain);
            curves->setBqf(channel, id, shownEnable, b.type, shownGain, b.q, b.freq);
            if (h) h->position->setCoords(b.freq, shownGain);
        }
    }
    emit si_bqf_recovery(true);
    return on;
}

// ---- edits from the handles

void CustomEqPlot::sl_bqfItem_change(int channelId, int bqfId, float x, float y)
{
    if (!selectedItem || !currentGraph) return;
    BqfItem* h = selectedItem;
    if (currentGraph->eqMode != 0) x = h->freq;  // graphic: bands keep their frequency
    h->freq = x;
    h->gain = y;
    int shownEnable = 0;
    float shownGain = 0.0f;
    if (h->dragging && h->gainHeld && heldEqState(channelId) == 0) {
        // Moved sideways on a bypassed output: the band keeps the gain it
        // holds and is still shown flat.
        loadRule(false, h->enable, h->filterType, y, false, &shownEnable, &shownGain);
    } else {
        editRule(h->enable, h->filterType, y, &shownEnable, &shownGain);
    }
    curves->setBqf(channelId, bqfId, shownEnable, h->filterType, shownGain, h->q, x);
    h->position->setCoords(x, shownGain);
    placeQArrows();
    placeValueLabel();
    mirrorBandToPartner(channelId, bqfId, shownEnable, h->filterType, shownGain, h->q, x);
    // Only a gain moved off 0 dB switches a bypassed equaliser on.
    const int eqState =
        updateEqEnable(bqfId, channelId, shownEnable != 0 && isGainCarryingType(h->filterType));
    // Once, after the equaliser may have been switched in the curve set (the
    // replot is queued, so nothing draws the curve in between).
    updateChannelGraph(currentGraph, false);
    emit si_bqf_changed(eqState, bqfId, shownEnable, h->filterType, h->freq, h->gain, h->q);
}

void CustomEqPlot::sl_xoverItem_change(int channelId, int bqfId, float x)
{
    if (!selectedItem || !currentGraph) return;
    BqfItem* h = findBandItem(bqfId, channelId);
    if (!h) return;
    float a = x;
    // The low-pass corner never goes below the high-pass corner.
    if (bqfId == kLowPassId) {
        if (const BqfItem* hp = findBandItem(kHighPassId, channelId)) a = std::max(x, hp->freq);
    } else if (const BqfItem* lp = findBandItem(kLowPassId, channelId)) {
        a = std::min(x, lp->freq);
    }
    curves->setXover(channelId, bqfId, h->enable, h->function, a, h->slope);
    mirrorXoverToPartner(channelId, bqfId == kHighPassId ? 1 : 0, h->enable, h->function, a,
                         h->slope);
    h->position->setCoords(a, kXoverHandleGain);
    h->freq = a;
    placeValueLabel();
    updateChannelGraph(currentGraph, false);
    emit si_xover_changed(h->enable, h->filterType, h->function, a, h->slope);
}

// ---- edits from the main window's controls and the band editors

void CustomEqPlot::sl_update_curv_xover(int channelId, int passType, int enable, int function,
                                        float freq, int slope)
{
    if (!findChannelGraph(channelId)) return;
    if (BqfItem* h = applyCrossover(channelId, passType, enable, function, freq, slope))
        sl_bqfItem_selected(channelId, h->bandId);
    mirrorXoverToPartner(channelId, passType, enable, function, freq, slope);
    redraw(channelId);
}

void CustomEqPlot::sl_ui_update_curv_bqf(int channelId, int bqfId, int enable, int type,
                                         float freq, float Q, float gain)
{
    if (!findChannelGraph(channelId)) return;
    BqfItem* h = findBandItem(bqfId, channelId);
    if (h && type < 0) type = h->filterType;  // the library keeps a type it is not told
    if (h) h->gain = gain;
    int shownEnable = 0;
    float shownGain = 0.0f;
    editRule(enable, type, gain, &shownEnable, &shownGain);
    curves->setBqf(channelId, bqfId, shownEnable, type, shownGain, Q, freq);
    if (h) h->position->setCoords(freq, shownGain);
    placeQArrows();
    placeValueLabel();
    mirrorBandToPartner(channelId, bqfId, shownEnable, type, shownGain, Q, freq);
    updateEqEnable(bqfId, channelId, true);
    redraw(channelId);
}

void CustomEqPlot::sl_update_curv_bqf(int channelId, int bqfId, int enable, int type, float freq,
                                      float Q, float gain)
{
    if (!findChannelGraph(channelId)) return;
    if (editKeepsEnableAndGain(channelId, bqfId, enable, type, freq, Q, gain)) return;
    BqfItem* h = findBandItem(bqfId, channelId);
    // An editor that cannot name the band's type (a second-order shelf)
    // reports -1: the library then keeps the type, and so does the plot.
    const int shownType = (h && type < 0) ? h->filterType : type;
    if (h) {
        h->q = Q;
        h->freq = freq;
        h->gain = gain;
        h->enable = enable;
        h->filterType = shownType;
    }
    int shownEnable = 0;
    float shownGain = 0.0f;
    editRule(enable, shownType, gain, &shownEnable, &shownGain);
    curves->setBqf(channelId, bqfId, shownEnable, shownType, shownGain, Q, freq);
    if (h) h->position->setCoords(freq, shownGain);
    mirrorBandToPartner(channelId, bqfId, shownEnable, shownType, shownGain, Q, freq);
    placeQArrows();
    placeValueLabel();
    updateEqEnable(bqfId, channelId, true);

    // The worker writes the band (and the joint partner's) with the slot's
    // own values; a refusal comes back to the window.
    writes->post(BandWrite{channelId, bqfId, enable, type, freq, Q, gain});
    followHeldBands(channelId);
    redraw(channelId);
}

// An editor shows a bypassed output's bands, and a band switched off, flat,
// and reports with a Q, a frequency or a type the enable and gain it shows
// (a type chosen comes with the lamp and gain the editor gives that type).
// Such an edit is no gain edit: the band keeps the enable and gain the
// processor holds, the equaliser its state, and the other bands theirs.
// Only an edit of the lamp or the gain goes on to switch the equaliser.
bool CustomEqPlot::editKeepsEnableAndGain(int channelId, int bqfId, int enable, int type, float freq,
                                          float Q, float gain)
{
    Band b;
    if (!heldBand(channelId, bqfId, &b)) return false;
    const bool eqOn = heldEqState(channelId) != 0;
    int shownEnable = 0;
    float shownGain = 0.0f;
    heldRule(eqOn, b.enable, b.type, b.gain, &shownEnable, &shownGain);
    const bool typeChosen = type >= 0 && type != b.type;
    // Where the equaliser is on, a type chosen is taken with the lamp and
    // gain the editor gives it (a type without gain: on, 0 dB), as it plays
    // so; only a switched-off band given a type with gain keeps the gain it
    // holds, which its editor shows as 0 dB.
    if (typeChosen && eqOn && (b.enable != 0 || !isGainCarryingType(type))) return false;
    // A type without a gain has its gain box off: it shows no gain to edit.
    const bool asShown = (enable != 0) == (shownEnable != 0) &&
                         (!isGainCarryingType(b.type) || boxTenths(gain) == boxTenths(shownGain));
    if (!typeChosen && !asShown) return false;

    if (type >= 0) b.type = type;
    b.freq = freq;
    b.q = Q;
    heldRule(eqOn, b.enable, b.type, b.gain, &shownEnable, &shownGain);
    BqfItem* h = findBandItem(bqfId, channelId);
    if (h) {
        takeBand(h, b);
        h->position->setCoords(b.freq, shownGain);
    }
    curves->setBqf(channelId, bqfId, shownEnable, b.type, shownGain, b.q, b.freq);
    mirrorBandToPartner(channelId, bqfId, shownEnable, b.type, shownGain, b.q, b.freq);
    placeQArrows();
    placeValueLabel();
    writes->post(BandWrite{channelId, bqfId, b.enable, type, freq, Q, b.gain});
    // The editor set its lamp and gain box for the type chosen.
    if (typeChosen && channelId == AppData::currentChannel)
        emit si_bqf_changed(eqOn ? 1 : 0, bqfId, b.enable, b.type, b.freq, b.gain, b.q);
    redraw(channelId);
    return true;
}

// The equaliser follows the bands as the processor will hold them.
void CustomEqPlot::followHeldBands(int channelId)
{
    bool anyActive = false;
    for (int band = 0; band < AppData::eqBandCount() && !anyActive; ++band) {
        Band b;
        if (!heldBand(channelId, band, &b)) continue;
        anyActive = bandChangesSound(b.enable == 1, b.type, b.gain);
    }
    const bool on = heldEqState(channelId) != 0;
    if (on != anyActive) {
        writes->post(EqSwitchWrite{channelId, anyActive, false});
        curves->setEqEnable(channelId, anyActive ? 1 : 0);
        if (channelId == AppData::currentChannel) emit si_bqf_recovery(anyActive);
    }
}

void CustomEqPlot::endGesture()
{
    transferTimer->stop();
    if (selectedItem) selectedItem->dragging = false;
    for (QValueItem* arrow : {leftQArrow, rightQArrow})
        arrow->pressed = false;
}

void CustomEqPlot::showLibraryBand(int channel, int band)
{
    const bool current = channel == AppData::currentChannel;
    if (current) endGesture();
    if (!findChannelGraph(channel)) return;
    Band b;
    if (!heldBand(channel, band, &b)) return;
    followHeldBands(channel);
    int shownEnable = 0;
    float shownGain = 0.0f;
    editRule(b.enable, b.type, b.gain, &shownEnable, &shownGain);
    // Another output's curve is drawn without handles.
    curves->setBqf(channel, band, shownEnable, b.type, shownGain, b.q, b.freq);
    if (BqfItem* h = findBandItem(band, channel)) {
        takeBand(h, b);
        h->position->setCoords(b.freq, shownGain);
    }
    if (current) emit si_bqf_changed(heldEqState(channel), band, b.enable, b.type, b.freq, b.gain, b.q);
    placeQArrows();
    placeValueLabel();
    redraw(channel);
    refreshJoinedPartner(channel);
}
