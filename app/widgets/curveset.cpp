#include "widgets/curveset.h"

#include "appdata.h"
#include "effectRespCurv.h"

#include <QPen>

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
