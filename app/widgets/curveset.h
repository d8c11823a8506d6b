// Response curves of the plot: one calculator curve set per output and the
// plot curve that draws one output's summed response.
#ifndef TALVORINE_CURVESET_H
#define TALVORINE_CURVESET_H

#include <qcustomplot.h>

#include <vector>

struct tEffectRespCurv;

// One curve set of the response-curve calculator per output (index = output
// number). Each set has 33 nodes (0..30 the equaliser bands, 31 the
// low-pass, 32 the high-pass) and 800 points on a logarithmic axis from
// 20 Hz to the plot's top frequency, computed at 96000 Hz for every model.
// Every operation returns the calculator's result; an output without a set
// gives -1 and changes nothing.
class ResponseCurveSet
{
public:
    static constexpr int kNodes = 33;
    static constexpr int kPoints = 800;
    static constexpr int kSampleRate = 96000;
    static constexpr int kLowPassNode = 31;
    static constexpr int kHighPassNode = 32;

    ResponseCurveSet();
    ~ResponseCurveSet();
    ResponseCurveSet(const ResponseCurveSet&) = delete;
    ResponseCurveSet& operator=(const ResponseCurveSet&) = delete;

    int count() const { return int(curves.size()); }

    int getAxisX(int channel, float* out);
    int getLine(int channel, float* out);
    int setBqf(int channel, int node, int enable, int type, float gain, float Q, float freq);
    int setEqEnable(int channel, int enable);
    int setLowPass(int channel, int enable, int function, float freq, int slope);
    int setHighPass(int channel, int enable, int function, float freq, int slope);
    // Node 31 as setLowPass, node 32 as setHighPass; any other node: nothing.
    int setXover(int channel, int node, int enable, int function, float freq, int slope);

private:
    void initCurves();
    void releaseCurves();
    tEffectRespCurv* curve(int channel) const;

    std::vector<tEffectRespCurv*> curves;
};

// The plot curve of one output.
class ChannelGraph : public QCPGraph
{
    Q_OBJECT

public:
    ChannelGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);
    ~ChannelGraph() override;

    // Output index and its pen (the output's colour, 2 pixels, round cap).
    void setChannel(int output);

    int channel = -1;
    // XDSP_EQ_PEQ (0) parametric; any other value graphic.
    qint16 eqMode = 0;

protected:
    // The line in vertical strips, each given only the points near it: the
    // pixels of one polyline at much less cost. One polyline where strips
    // cannot tile the device (a device pixel ratio that makes a strip no
    // whole number of device pixels wide) or when the plot draws plainly.
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
};

#endif // TALVORINE_CURVESET_H
