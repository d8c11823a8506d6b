#include "widgets/curveset.h"

#include "appdata.h"
#include "effectRespCurv.h"

#include "widgets/eqplot.h"

#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// The raster engine's antialiasing rasteriser walks every edge of a stroke's
// outline once for each band of rows it renders, so one long curve costs many
// times what its pixels do. Drawn in vertical strips, each clipped to its own
// columns and given only the points of the segments that reach into it, the
// same curve costs less than half and gives the same pixels: a pixel of the
// 2-pixel line (bevel joins, round caps) depends only on the segments within
// a pixel and a half of it, and a strip's outline has those same edges there.
constexpr int kStripWidth = 48;
// How far beyond its strip a segment may begin or end and still be given to
// it, in pixels: more than the line's half width and the pixel an
// antialiased edge spreads into.
constexpr double kStripMargin = 4.0;

// Strips tile the device exactly when their edges, whole pixels of the plot,
// all round alike to device pixels: with no rotation or shear and a strip a
// whole number of device pixels wide. A clip rectangle of whole plot pixels
// is taken to the device pixels its edges round to, so wherever the first
// strip begins (antialiased painters draw half a pixel off), each next one
// begins where the last ended: at 125 %, 150 % and 175 % as at 100 % and
// 200 %.
bool stripsTileDevice(const QPainter* painter)
{
    const QTransform t = painter->deviceTransform();
    if (t.type() > QTransform::TxScale) return false;
    const qreal s = t.m11();
    const qreal stripPixels = kStripWidth * s;
    return s == t.m22() && s >= 1.0 && stripPixels == std::floor(stripPixels);
}

// Finite points in the order of their x: the strips can find theirs.
bool pointsInOrder(const QVector<QPointF>& lines)
{
    for (int i = 0; i < lines.size(); ++i) {
        const QPointF& p = lines.at(i);
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
        if (i > 0 && p.x() < lines.at(i - 1).x()) return false;
    }
    return true;
}

}  // namespace

ResponseCurveSet::ResponseCurveSet()
{
    initCurves();
}

ResponseCurveSet::~ResponseCurveSet()
{
    releaseCurves();
}

void ResponseCurveSet::releaseCurves()
{
    for (tEffectRespCurv* c : curves)
        effectRespCurv_destroy(c);
    curves.clear();
}

void ResponseCurveSet::initCurves()
{
    const float top = float(AppData::maxFrequency());
    const int count = AppData::outputCount();
    releaseCurves();
    for (int ch = 0; ch < count; ++ch) {
        tEffectRespCurv* c = effectRespCurv_create(kNodes, kPoints, kSampleRate, 0);
        effectRespCurv_set_xZone(c, 20.0f, top);
        curves.push_back(c);
        for (int node = 0; node < kLowPassNode; ++node)
            effectRespCurv_add_bqf(c, node);
        effectRespCurv_add_xover(c, kLowPassNode);
        effectRespCurv_add_xover(c, kHighPassNode);
    }
}

tEffectRespCurv* ResponseCurveSet::curve(int channel) const
{
    if (channel < 0 || channel >= int(curves.size())) return nullptr;
    return curves[std::size_t(channel)];
}

int ResponseCurveSet::getAxisX(int channel, float* out)
{
    tEffectRespCurv* c = curve(channel);
    return c ? effectRespCurv_get_axisX(c, out) : -1;
}

int ResponseCurveSet::getLine(int channel, float* out)
{
    tEffectRespCurv* c = curve(channel);
    return c ? effectRespCurv_get_line(c, out) : -1;
}

int ResponseCurveSet::setBqf(int channel, int node, int enable, int type, float gain, float Q,
                             float freq)
{
    tEffectRespCurv* c = curve(channel);
    return c ? effectRespCurv_set_bqf(c, node, enable, type, gain, Q, freq) : -1;
}

int ResponseCurveSet::setEqEnable(int channel, int enable)
{
    tEffectRespCurv* c = curve(channel);
    return c ? effectRespCurv_set_eq_enable(c, enable) : -1;
}

int ResponseCurveSet::setLowPass(int channel, int enable, int function, float freq, int slope)
{
    tEffectRespCurv* c = curve(channel);
    return c ? effectRespCurv_set_xover(c, kLowPassNode, enable, XDSP_XOVER_LOWPASS, function,
                                        freq, slope)
             : -1;
}

int ResponseCurveSet::setHighPass(int channel, int enable, int function, float freq, int slope)
{
    tEffectRespCurv* c = curve(channel);
    return c ? effectRespCurv_set_xover(c, kHighPassNode, enable, XDSP_XOVER_HIGHPASS, function,
                                        freq, slope)
             : -1;
}

int ResponseCurveSet::setXover(int channel, int node, int enable, int function, float freq,
                               int slope)
{
    if (node == kLowPassNode) return setLowPass(channel, enable, function, freq, slope);
    if (node == kHighPassNode) return setHighPass(channel, enable, function, freq, slope);
    return -1;
}

ChannelGraph::ChannelGraph(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis)
{
}

ChannelGraph::~ChannelGraph() = default;

void ChannelGraph::setChannel(int output)
{
    channel = output;
    QPen pen(AppData::channelColor(output), 2, Qt::SolidLine, Qt::RoundCap);
    setPen(pen);
}

void ChannelGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const
{
    const auto* plot = qobject_cast<const CustomEqPlot*>(mParentPlot);
    const QPen& pen = painter->pen();
    if ((plot && plot->plainDrawing) || lines.size() < 3 || pen.style() != Qt::SolidLine ||
        painter->modes().testFlag(QCPPainter::pmVectorized) ||
        mParentPlot->plottingHints().testFlag(QCP::phFastPolylines) || !stripsTileDevice(painter) ||
        !pointsInOrder(lines)) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    if (pen.color().alpha() == 0) return;
    applyDefaultAntialiasingHint(painter);

    // The strips reach a pixel beyond the plottable's clip on either side:
    // a half-pixel shift moves them all by one device pixel.
    const QRect clip = clipRect();
    const int n = lines.size();
    const int begin = std::max(clip.left() - 2, int(std::floor(lines.first().x() - kStripMargin)));
    const int end = std::min(clip.left() + clip.width() + 2,
                             int(std::ceil(lines.last().x() + kStripMargin)));
    int from = 0;
    for (int left = begin; left < end; left += kStripWidth) {
        const int right = std::min(left + kStripWidth, end);
        // From the last point at least the margin left of the strip to the
        // first point at least the margin right of it.
        while (from + 1 < n && lines.at(from + 1).x() <= left - kStripMargin) ++from;
        int to = from;
        while (to + 1 < n && lines.at(to).x() < right + kStripMargin) ++to;
        if (to == from) continue;
        painter->save();
        painter->setClipRect(QRect(left, clip.top() - 2, right - left, clip.height() + 4),
                             Qt::IntersectClip);
        painter->drawPolyline(lines.constData() + from, to - from + 1);
        painter->restore();
    }
}
