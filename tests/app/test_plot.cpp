// The response plot widget and its items: axes and ticks, the curve sets,
// handle drags with their clamps and signals, the Q arrows, the value label,
// Ctrl+wheel and the transfer timer.
#include "appdata.h"
#include "widgets/curveset.h"
#include "widgets/eqplot.h"
#include "writequeue.h"
#include "widgets/plothandle.h"

#include "effectRespCurv.h"
#include "xdsp_eq.h"
#include "xdsp_output.h"
#include "xdsp_product_v2.h"

#include <QtTest>

#include <QSignalSpy>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

void sendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // The event is sent synchronously, so the plot's state can be checked on the next line. The
    // global position is mapped from the widget position.
    QMouseEvent e(type, pos, w->mapToGlobal(pos.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void press(QWidget* w, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    // The held buttons match the pressed one, as in a real press.
    sendMouse(w, QEvent::MouseButtonPress, pos, button, button);
}

void move(QWidget* w, QPointF pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    // A move carries no button of its own, only the set still held.
    sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}

void release(QWidget* w, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    // After a release no buttons are held.
    sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

void wheel(QWidget* w, int delta, Qt::KeyboardModifiers modifiers)
{
    // A fixed point inside the 800 x 400 plot; a delta of 120 is one wheel notch.
    const QPointF pos(400, 200);
    QWheelEvent e(pos, w->mapToGlobal(pos.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                  modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// The plot, laid out at 800 x 400 pixels.
struct Plot {
    CustomEqPlot plot;
    Plot()
    {
        // Showing the plot and waiting for exposure, then replotting, lays out the axes so that
        // coordToPixel returns real widget pixels.
        plot.resize(800, 400);
        plot.show();
        exposed = QTest::qWaitForWindowExposed(&plot);
        plot.replot();
    }
    bool exposed = false;
    QPointF pixel(double f, double g) const
    {
        // Turns a frequency and gain into a widget pixel through the current axis ranges.
        return QPointF(plot.xAxis->coordToPixel(f), plot.yAxis->coordToPixel(g));
    }
    // The frequency a drag gives when it brings the handle's centre to p
    // (the handle keeps its offset from the pointer): whole hertz, as the
    // processor keeps them.
    double freqAt(QPointF p) const { return std::floor(plot.xAxis->pixelToCoord(p.x())); }
    // The gain a drag gives there: the processor's 0.1 dB steps.
    double gainAt(QPointF p) const
    {
        // For example, a pixel that maps to 3.47 dB gives 34.7, which rounds to 35, so the result
        // is 3.5.
        return std::round(plot.yAxis->pixelToCoord(p.y()) * 10.0) / 10.0;
    }
    BqfItem* handle(int id) const { return plot.findBandItem(id); }
};

// Collects the curve's values in key order, leaving out the frequencies.
QVector<double> graphValues(const QCPGraph* g)
{
    QVector<double> v;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) v.append(it->value);
    return v;
}

// Output 0 with band 3 a peak at 1000 Hz, Q 1.414, +6 dB, the equaliser on
// and crossovers at 100 Hz (high-pass) and 5000 Hz (low-pass).
void tuneOutput0()
{
    // The enable set here makes band 3 the only band these settings turn on.
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 6.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    QCOMPARE(xdsp_audio_output_hpf_set(0, 1, XDSP_XOVER_BUTTERWORTH, 100.0f, XDSP_XOVER_SLOPE_24DB), 0);
    QCOMPARE(xdsp_audio_output_lpf_set(0, 1, XDSP_XOVER_BUTTERWORTH, 5000.0f, XDSP_XOVER_SLOPE_24DB), 0);
}

}  // namespace

class TestPlot : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void axesTicksAndCurveSets_data();
    void axesTicksAndCurveSets();
    void curveSetForwardsByOutput();
    void lockedOutputDrawsFlat();
    void handleDragSendsBandValues();
    void handleDragClamps_data();
    void handleDragClamps();
    void dragGainsTakeProcessorSteps_data();
    void dragGainsTakeProcessorSteps();
    void rightButtonNeitherSelectsNorSends();
    void handlesShareOneSize();
    void crossoverDragStopsAtTheOtherCorner();
    void crossoverSendsOnlyChanges();
    void qArrowsFollowAndSetTheQ();
    void valueLabelKeepsInside_data();
    void valueLabelKeepsInside();
    void ctrlWheelStepsTheQ_data();
    void ctrlWheelStepsTheQ();

private:
    void openLibrary(const char* model, int modelType);
};

void TestPlot::openLibrary(const char* model, int modelType)
{
    // The model type and channel are set before the library opens, in the same order for every
    // test.
    AppData::setModelType(modelType);
    AppData::setCurrentChannel(0);
    QCOMPARE(xdsp_open(model, 3, nullptr), 0);
}

void TestPlot::init()
{
    openLibrary("KRVA615", 1);
}

void TestPlot::cleanup()
{
    xdsp_close();
}

// Each row pairs a model with its top frequency and the tick labels it should show; the 40 kHz
// model adds only a 40K label.
void TestPlot::axesTicksAndCurveSets_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("modelType");
    QTest::addColumn<int>("top");
    QTest::addColumn<QStringList>("labels");
    const QStringList labels20k = {"20", "50", "100", "200", "500", "1K", "2K", "5K", "10K", "20K"};
    QTest::newRow("20 kHz model") << "PLW838" << 2 << 20000 << labels20k;
    QTest::newRow("40 kHz model") << "KRVA615" << 1 << 40000 << (labels20k + QStringList{"40K"});
}

void TestPlot::axesTicksAndCurveSets()
{
    QFETCH(QString, model);
    QFETCH(int, modelType);
    QFETCH(int, top);
    QFETCH(QStringList, labels);
    // init always opens KRVA615, so its library is closed and reopened on the row's model.
    xdsp_close();
    openLibrary(model.toLatin1().constData(), modelType);
    Plot p;
    CustomEqPlot& plot = p.plot;
    QCOMPARE(plotTopFrequency, top);
    QCOMPARE(plot.xAxis->scaleType(), QCPAxis::stLogarithmic);
    QCOMPARE(plot.xAxis->range().lower, 20.0);
    QCOMPARE(plot.xAxis->range().upper, double(top));
    QCOMPARE(plot.yAxis->range().lower, -20.0);
    QCOMPARE(plot.yAxis->range().upper, 20.0);

    // Grid lines at every tick, labels at some; nothing between 20 and 40 kHz.
    const QVector<double> ticks = plot.xAxis->tickVector();
    const QVector<QString> tickLabels = plot.xAxis->tickVectorLabels();
    // Every tick up to the top carries a grid line. The 40 kHz plot has exactly one more tick, at
    // 40000, because nothing lies between 20 and 40 kHz.
    QCOMPARE(ticks.size(), top == 20000 ? 28 : 29);
    QCOMPARE(ticks.first(), 20.0);
    QCOMPARE(ticks.last(), double(top));
    QStringList shown;
    for (int i = 0; i < ticks.size(); ++i)
        if (!tickLabels.at(i).isEmpty()) shown << tickLabels.at(i);
    QCOMPARE(shown, labels);
    QCOMPARE(tickLabels.at(ticks.indexOf(1000)), QStringLiteral("1K"));
    QVERIFY(!ticks.contains(30000));

    QStringList layers;
    // The three custom layers stack above QCustomPlot's standard ones. The current layer stays
    // main, so items created without a layer go there.
    for (int i = 0; i < plot.layerCount(); ++i) layers << plot.layer(i)->name();
    QCOMPARE(layers, (QStringList{"background", "grid", "main", "axes", "legend", "overlay",
                                  "MOVING_CURVE_LAYER", "BQF_LAYER", "SUPPORT_LAYER"}));
    QCOMPARE(plot.currentLayer()->name(), QStringLiteral("main"));

    // One curve set per output, each on the shared 800-point axis.
    QCOMPARE(plot.curves->count(), AppData::outputCount());
    // For a 40 kHz top, the tolerance on the last point works out to 0.4 Hz; for a 20 kHz top it
    // is 0.2 Hz.
    std::vector<float> axis(800);
    for (int ch = 0; ch < plot.curves->count(); ++ch) {
        QCOMPARE(plot.curves->getAxisX(ch, axis.data()), 0);
        QCOMPARE(axis.front(), 20.0f);
        QVERIFY(qAbs(axis.back() - float(top)) < 0.01f * top / 1000);
        // Every output shares the plot's own axisX array.
        QVERIFY(std::equal(axis.begin(), axis.end(), plot.axisX));
    }
}

void TestPlot::curveSetForwardsByOutput()
{
    ResponseCurveSet set;
    // The set's summed line is the calculator's for the same settings.
    tEffectRespCurv* ref = effectRespCurv_create(33, 800, 96000, 0);
    QVERIFY(ref);
    effectRespCurv_set_xZone(ref, 20.0f, 40000.0f);
    for (int n = 0; n < 31; ++n) effectRespCurv_add_bqf(ref, n);
    effectRespCurv_add_xover(ref, 31);
    effectRespCurv_add_xover(ref, 32);
    effectRespCurv_set_bqf(ref, 4, 1, XDSP_BQF_PEAK, 9.0f, 2.0f, 300.0f);
    effectRespCurv_set_xover(ref, 31, 1, XDSP_XOVER_LOWPASS, XDSP_XOVER_BESSEL, 8000.0f, 3);
    effectRespCurv_set_xover(ref, 32, 1, XDSP_XOVER_HIGHPASS, XDSP_XOVER_LINKWITZ_RILEY, 60.0f, 1);
    std::vector<float> want(800), got(800), before(800);
    effectRespCurv_get_line(ref, want.data());
    effectRespCurv_destroy(ref);

    const int ch = 7;
    QCOMPARE(set.setBqf(ch, 4, 1, XDSP_BQF_PEAK, 9.0f, 2.0f, 300.0f), 0);
    // setXover takes no pass kind. Equality with the reference shows that node 31 is built as a
    // low-pass and node 32 as a high-pass.
    QCOMPARE(set.setXover(ch, 31, 1, XDSP_XOVER_BESSEL, 8000.0f, 3), 0);
    QCOMPARE(set.setXover(ch, 32, 1, XDSP_XOVER_LINKWITZ_RILEY, 60.0f, 1), 0);
    QCOMPARE(set.getLine(ch, got.data()), 0);
    QCOMPARE(got, want);

    // Node 30 is a band: a crossover call on it changes nothing.
    QCOMPARE(set.setXover(ch, 30, 1, XDSP_XOVER_BESSEL, 500.0f, 3), -1);
    set.getLine(ch, before.data());
    QCOMPARE(before, want);
    // Other outputs are untouched; outputs that do not exist are refused.
    set.getLine(0, got.data());
    // Output 0 was never set, so its line is exactly zero everywhere.
    QVERIFY(std::all_of(got.begin(), got.end(), [](float v) { return v == 0.0f; }));
    // Output 10 and output -1 are both out of range and return -1.
    QCOMPARE(set.setBqf(10, 0, 1, XDSP_BQF_PEAK, 3.0f, 1.0f, 100.0f), -1);
    QCOMPARE(set.getLine(-1, got.data()), -1);

    // Without equaliser the bands leave the line.
    QCOMPARE(set.setEqEnable(ch, 0), 0);
    QCOMPARE(set.setXover(ch, 31, 0, XDSP_XOVER_BESSEL, 8000.0f, 3), 0);
    QCOMPARE(set.setXover(ch, 32, 0, XDSP_XOVER_BESSEL, 60.0f, 1), 0);
    set.getLine(ch, got.data());
    QVERIFY(std::all_of(got.begin(), got.end(), [](float v) { return qAbs(v) < 1e-4f; }));
}

void TestPlot::lockedOutputDrawsFlat()
{
    tuneOutput0();
    Plot p;
    // The second argument locks the output: its graph and every handle, ids 0 to 32, sit at zero.
    // The processor values stay untouched.
    p.plot.selectChannel(0, true);
    ChannelGraph* g = p.plot.currentGraph;
    QVERIFY(g);
    QCOMPARE(g->dataCount(), 800);
    const QVector<double> values = graphValues(g);
    QVERIFY(std::all_of(values.begin(), values.end(), [](double v) { return v == 0.0; }));
    for (int id = 0; id <= 32; ++id) {
        QCOMPARE(p.handle(id)->position->key(), 0.0);
        QCOMPARE(p.handle(id)->position->value(), 0.0);
    }
    // The curve set still holds the processor's values.
    std::vector<float> line(800);
    p.plot.curves->getLine(0, line.data());
    // The +6 dB band from tuneOutput0 lifts the stored line above 3 dB.
    QVERIFY(*std::max_element(line.begin(), line.end()) > 3.0f);

    // Each output draws in its own colour, two pixels wide.
    p.plot.ensureChannelGraph(5);
    for (int ch : {0, 5}) {
        const ChannelGraph* cg = p.plot.findChannelGraph(ch);
        QVERIFY(cg);
        QCOMPARE(cg->pen().color(), AppData::channelColor(ch));
        QCOMPARE(cg->pen().width(), 2);
        QCOMPARE(cg->pen().capStyle(), Qt::RoundCap);
    }
}

void TestPlot::handleDragSendsBandValues()
{
    tuneOutput0();
    Plot p;
    p.plot.selectChannel(0, false);
    p.plot.replot();
    BqfItem* h = p.handle(3);
    // The handle's text is its id plus one, and the size label pads that to two digits.
    QCOMPARE(h->text(), QStringLiteral("4"));
    QCOMPARE(h->sizeLabel, QStringLiteral("04"));
    const QPointF start = h->position->pixelPosition();
    QVERIFY(qAbs(start.x() - p.pixel(1000, 6).x()) < 0.5);

    QSignalSpy changed(&p.plot, &CustomEqPlot::si_bqf_changed);
    QSignalSpy timed(&p.plot, &CustomEqPlot::si_bqf_timer_changed);
    QSignalSpy selected(&p.plot, &CustomEqPlot::si_bqf_selected);
    QSignalSpy moved(&p.plot, &CustomEqPlot::si_bqf_moved_if);

    // A press on the handle selects it, fills it with the selection colour and reports band 3. It
    // also reports moved_if 0 and starts the 300 ms transfer timer.
    press(&p.plot, start);
    QCOMPARE(p.plot.selectedItem, h);
    QCOMPARE(h->brush().color(), QColor(QStringLiteral("#005BAC")));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).toInt(), 3);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.first().at(0).toInt(), 0);
    QVERIFY(p.plot.transferTimer->isActive());
    QCOMPARE(p.plot.transferTimer->interval(), 300);

    const QPointF target = p.pixel(2000, -5);
    move(&p.plot, target);
    QCOMPARE(moved.last().at(0).toInt(), 1);
    QCOMPARE(changed.count(), 1);
    // (eq on, band, enable, type, frequency, gain, Q)
    const QList<QVariant> a = changed.takeFirst();
    QCOMPARE(a.at(0).toInt(), 1);
    QCOMPARE(a.at(1).toInt(), 3);
    QCOMPARE(a.at(2).toInt(), 1);
    QCOMPARE(a.at(3).toInt(), int(XDSP_BQF_PEAK));
    QCOMPARE(a.at(4).toFloat(), float(p.freqAt(target)));
    QCOMPARE(a.at(5).toFloat(), float(p.gainAt(target)));
    QCOMPARE(a.at(6).toFloat(), 1.414f);
    QCOMPARE(h->freq, float(p.freqAt(target)));
    QCOMPARE(float(h->position->value()), float(p.gainAt(target)));

    // A timer tick sends the held values; the release sends them once more.
    QVERIFY(QMetaObject::invokeMethod(p.plot.transferTimer, "timeout", Qt::DirectConnection));
    QCOMPARE(timed.count(), 1);
    release(&p.plot, target);
    // The release stops the timer and sends the held values through the timer signal once more,
    // not through si_bqf_changed.
    QVERIFY(!p.plot.transferTimer->isActive());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(timed.count(), 2);
    const QList<QVariant> t = timed.last();
    QCOMPARE(t.at(1).toInt(), 3);
    QCOMPARE(t.at(4).toFloat(), h->freq);
    QCOMPARE(t.at(5).toFloat(), h->gain);
    QCOMPARE(t.at(6).toFloat(), 1.414f);

    // The curve follows: its peak is now a dip near 2 kHz.
    const QVector<double> v = graphValues(p.plot.currentGraph);
    // At 2 kHz and -5 dB the band now pulls the curve below -4 dB.
    QVERIFY(*std::min_element(v.begin(), v.end()) < -4.0);
}

void TestPlot::handleDragClamps_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("toFreq");   // pixel target, as coordinates
    QTest::addColumn<double>("toGain");
    // A negative expected frequency or a NaN expected gain means the row takes the value under the
    // mouse instead of a clamp.
    QTest::addColumn<float>("freq");      // < 0: the frequency under the mouse
    QTest::addColumn<float>("gain");      // NaN: the gain under the mouse
    QTest::addColumn<int>("enable");
    const float under = std::numeric_limits<float>::quiet_NaN();
    // Frequencies clamp to 20 Hz and to the top of the KRVA615 model, 40000 Hz; gains clamp to
    // plus or minus 18 dB.
    QTest::newRow("left of 20 Hz") << int(XDSP_BQF_PEAK) << 12.0 << 3.0 << 20.0f << under << 1;
    QTest::newRow("right of the top") << int(XDSP_BQF_PEAK) << 60000.0 << 3.0 << 40000.0f << under << 1;
    QTest::newRow("above 18 dB") << int(XDSP_BQF_PEAK) << 1000.0 << 19.5 << -1.0f << 18.0f << 1;
    QTest::newRow("below -18 dB") << int(XDSP_BQF_PEAK) << 1000.0 << -19.5 << -1.0f << -18.0f << 1;
    // A peak dragged to 0 dB turns its band off. Both all-pass types always send 0 dB, wherever
    // the drag goes.
    QTest::newRow("peak at 0 dB is off") << int(XDSP_BQF_PEAK) << 1000.0 << 0.0 << -1.0f << under << 0;
    QTest::newRow("all-pass has no gain") << int(XDSP_BQF_AP1) << 1000.0 << 9.0 << -1.0f << 0.0f << 1;
    QTest::newRow("second all-pass") << int(XDSP_BQF_AP2) << 1000.0 << -9.0 << -1.0f << 0.0f << 1;
}

void TestPlot::handleDragClamps()
{
    QFETCH(int, type);
    QFETCH(double, toFreq);
    QFETCH(double, toGain);
    QFETCH(float, freq);
    QFETCH(float, gain);
    QFETCH(int, enable);
    // The band starts at 500 Hz so that a drag to the 1000 Hz rows really moves it.
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 3, 1, type, 500.0f, 1.414f, 6.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    Plot p;
    p.plot.selectChannel(0, false);
    p.plot.replot();
    BqfItem* h = p.handle(3);
    QSignalSpy drag(h, &BqfItem::si_bqf_change);
    press(&p.plot, h->position->pixelPosition());
    QCOMPARE(p.plot.selectedItem, h);
    const QPointF target = p.pixel(toFreq, toGain);
    move(&p.plot, target);
    QCOMPARE(drag.count(), 1);
    const QList<QVariant> a = drag.first();
    // si_bqf_change carries the output, the band, the frequency and the gain.
    QCOMPARE(a.at(0).toInt(), 0);
    QCOMPARE(a.at(1).toInt(), 3);
    QCOMPARE(a.at(2).toFloat(), freq < 0 ? float(p.freqAt(target)) : freq);
    QCOMPARE(a.at(3).toFloat(), std::isnan(gain) ? float(p.gainAt(target)) : gain);
    QCOMPARE(h->enable, enable);
    // The handle is already on the processor's values: a release sends no
    // further drag value.
    release(&p.plot, target);
    QCOMPARE(drag.count(), 1);
}

void TestPlot::dragGainsTakeProcessorSteps_data()
{
    QTest::addColumn<int>("height");
    // Plot heights of 250 and 251, 400 and 401, and 517 put the 0 dB line at different positions
    // against the pixel rows.
    for (int height : {250, 251, 400, 401, 517})
        QTest::addRow("%d pixels", height) << height;
}

// Whatever the plot's height, the rows nearest the 0 dB line (two when it
// runs between rows) give exactly 0 dB, so the last active band dragged back
// there switches the equaliser off; the rows beyond give whole tenths of a
// dB, never 0.
void TestPlot::dragGainsTakeProcessorSteps()
{
    QFETCH(int, height);
    tuneOutput0();
    Plot p;
    // Resizing and replotting before the selection lets the handles lay out on the new height.
    p.plot.resize(800, height);
    p.plot.replot();
    p.plot.selectChannel(0, false);
    p.plot.replot();
    BqfItem* h = p.handle(3);
    QSignalSpy timed(&p.plot, &CustomEqPlot::si_bqf_timer_changed);
    QSignalSpy recovery(&p.plot, &CustomEqPlot::si_bqf_recovery);
    const double zero = p.plot.yAxis->coordToPixel(0.0);
    const double x = h->position->pixelPosition().x();
    press(&p.plot, h->position->pixelPosition());
    // This walks three rows past the rows that touch 0 dB on each side. For example, with zero at
    // 200.0 only row 200 is flat; with zero at 200.5, rows 200 and 201 both are.
    for (int row = int(std::floor(zero)) - 3; row <= int(std::ceil(zero)) + 3; ++row) {
        move(&p.plot, QPointF(x, row));
        const float g = h->gain;
        if (std::fabs(row - zero) <= 0.5) {
            QCOMPARE(g, 0.0f);
            QCOMPARE(h->enable, 0);
        } else {
            // Rows above the line, with smaller y, must give positive gains, and rows below must
            // give negative ones.
            QVERIFY2(g != 0.0f && (g > 0) == (row < zero), qPrintable(QString::number(g)));
            QCOMPARE(float(std::round(g * 10.0) / 10.0), g);
            QCOMPARE(h->enable, 1);
        }
    }
    // Back onto the line: flat, and the equaliser goes off.
    const QPointF flat(x, std::ceil(zero));
    move(&p.plot, flat);
    release(&p.plot, flat);
    QCOMPARE(h->gain, 0.0f);
    QCOMPARE(h->position->value(), 0.0);
    QCOMPARE(recovery.last().at(0).toBool(), false);
    // Draining the write queue pushes the queued writes to the processor before the equaliser
    // switch is read back.
    p.plot.writeQueue()->drain();
    int on = -1;
    xdsp_audio_output_eq_get_enable(0, &on);
    QCOMPARE(on, 0);
    // (eq on, band, enable, type, frequency, gain, Q)
    const QList<QVariant> t = timed.last();
    QCOMPARE(t.at(0).toInt(), 0);
    QCOMPARE(t.at(2).toInt(), 0);
    QCOMPARE(t.at(5).toFloat(), 0.0f);
}

void TestPlot::rightButtonNeitherSelectsNorSends()
{
    tuneOutput0();
    Plot p;
    p.plot.selectChannel(0, false);
    p.plot.replot();
    BqfItem* h = p.handle(3);
    QSignalSpy moved(&p.plot, &CustomEqPlot::si_bqf_moved_if);
    QSignalSpy drag(h, &BqfItem::si_bqf_change);
    const QPointF at = h->position->pixelPosition();
    // A right press neither selects nor starts the timer, yet the move below still reports
    // moved_if 1 once.
    press(&p.plot, at, Qt::RightButton);
    QVERIFY(!p.plot.selectedItem);
    QVERIFY(!p.plot.transferTimer->isActive());
    QVERIFY(!h->dragging);
    move(&p.plot, at + QPointF(30, 30), Qt::RightButton);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.first().at(0).toInt(), 1);
    QCOMPARE(drag.count(), 0);
    release(&p.plot, at + QPointF(30, 30), Qt::RightButton);
    QCOMPARE(drag.count(), 0);
}

// Pixels of the selected handle's disc in a rendering of the plot.
static int discPixels(CustomEqPlot& plot)
{
    // Only pixels that match the selection colour exactly are counted, so antialiased edge pixels
    // are left out.
    const QImage image = plot.toPixmap(800, 400).toImage();
    const QRgb blue = QColor(QStringLiteral("#005BAC")).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == blue) ++n;
    return n;
}

void TestPlot::handlesShareOneSize()
{
    Plot p;
    p.plot.selectChannel(0, false);
    p.plot.replot();
    QCOMPARE(discPixels(p.plot), 0);  // no disc until a handle is selected
    // The two handles are placed well apart so their discs cannot overlap in the count.
    p.handle(0)->position->setPixelPosition(QPointF(200, 100));
    p.handle(30)->position->setPixelPosition(QPointF(600, 100));
    p.plot.sl_bqfItem_selected(0, 0);
    const int one = discPixels(p.plot);
    p.plot.sl_bqfItem_selected(0, 30);
    const int thirtyOne = discPixels(p.plot);
    QVERIFY(one > 100);
    // The two discs must match within a tenth; a count above 100 shows that a disc was drawn at
    // all.
    QVERIFY2(qAbs(one - thirtyOne) <= one / 10, qPrintable(QStringLiteral("%1 %2").arg(one).arg(thirtyOne)));
}

void TestPlot::crossoverDragStopsAtTheOtherCorner()
{
    tuneOutput0();
    Plot p;
    p.plot.selectChannel(0, false);
    p.plot.replot();
    BqfItem* low = p.handle(31);
    BqfItem* high = p.handle(32);
    QCOMPARE(low->text(), QStringLiteral("L"));
    QCOMPARE(high->text(), QStringLiteral("H"));
    // Crossover handles sit on the -10 dB line, and they show no Q arrows.
    QCOMPARE(low->position->value(), -10.0);
    QSignalSpy xover(&p.plot, &CustomEqPlot::si_xover_changed);
    QSignalSpy timed(&p.plot, &CustomEqPlot::si_xover_timer_changed);

    // The low-pass stops at the high-pass corner.
    press(&p.plot, low->position->pixelPosition());
    QVERIFY(!p.plot.leftQArrow->visible() && !p.plot.rightQArrow->visible());
    QCOMPARE(p.plot.valueLabel->text(), QStringLiteral("F:5000"));
    move(&p.plot, p.pixel(50, -10));
    QCOMPARE(xover.count(), 1);
    // (enable, type 0 low-pass, characteristic, frequency, slope)
    QCOMPARE(xover.last(), (QList<QVariant>{1, 0, 0, 100.0f, 3}));
    QCOMPARE(low->freq, 100.0f);
    QCOMPARE(p.plot.valueLabel->text(), QStringLiteral("F:100"));
    release(&p.plot, p.pixel(50, -10));
    QCOMPARE(xover.count(), 2);  // the release reports the corner once more
    QCOMPARE(timed.count(), 1);
    QCOMPARE(timed.last(), (QList<QVariant>{1, 0, 0, 100.0f, 3}));

    // Stacked, the handles give a drag to the right to the low-pass, the one
    // that can go there.
    press(&p.plot, high->position->pixelPosition());
    move(&p.plot, p.pixel(1000, -10));
    release(&p.plot, p.pixel(1000, -10));
    const float lowFreq = float(p.freqAt(p.pixel(1000, -10)));
    QCOMPARE(xover.last(), (QList<QVariant>{1, 0, 0, lowFreq, 3}));
    QCOMPARE(low->freq, lowFreq);
    QCOMPARE(high->freq, 100.0f);

    // The high-pass stops at the low-pass corner.
    const QPointF at = p.pixel(12500, -10);
    press(&p.plot, high->position->pixelPosition());
    QCOMPARE(p.plot.selectedItem, high);
    move(&p.plot, at);
    // The high-pass is reported as type 1, and its drag toward 12500 Hz stops at the low-pass
    // frequency.
    QCOMPARE(xover.last(), (QList<QVariant>{1, 1, 0, lowFreq, 3}));
    release(&p.plot, at);
    // With the low-pass near 1000 Hz the high-pass can only stay there.
    QCOMPARE(high->freq, lowFreq);
}

// The transfer timer sends a crossover only when it changed since the press
// or the last send: a click, or a handle held still, sends nothing more.
void TestPlot::crossoverSendsOnlyChanges()
{
    tuneOutput0();
    Plot p;
    p.plot.selectChannel(0, false);
    p.plot.replot();
    BqfItem* high = p.handle(32);
    QSignalSpy timed(&p.plot, &CustomEqPlot::si_xover_timer_changed);
    QSignalSpy xover(&p.plot, &CustomEqPlot::si_xover_changed);
    const auto tick = [&] {
        QVERIFY(QMetaObject::invokeMethod(p.plot.transferTimer, "timeout", Qt::DirectConnection));
    };
    // Pressed 3 pixels off its centre and released there: nothing moves.
    const QPointF off = high->position->pixelPosition() + QPointF(3, 2);
    press(&p.plot, off);
    QCOMPARE(p.plot.selectedItem, high);
    // A tick before any move finds nothing changed since the press and sends nothing.
    tick();
    move(&p.plot, off);  // a move report without a move
    release(&p.plot, off);
    QCOMPARE(timed.count(), 0);
    QCOMPARE(xover.count(), 0);
    QCOMPARE(high->freq, 100.0f);

    press(&p.plot, off);
    const QPointF to = off + QPointF(40, 0);
    move(&p.plot, to);
    tick();
    QCOMPARE(timed.count(), 1);
    const float sent = timed.last().at(3).toFloat();
    // The handle's centre is the pointer minus the press offset.
    QCOMPARE(sent, float(p.freqAt(to - QPointF(3, 2))));  // the centre moved by 40 px
    QCOMPARE(high->freq, sent);
    QCOMPARE(p.plot.valueLabel->text(), QStringLiteral("F:%1").arg(int(sent)));
    // With no change since the last send, these ticks and the release add nothing more.
    tick();
    tick();
    release(&p.plot, to);
    QCOMPARE(timed.count(), 1);
}

void TestPlot::qArrowsFollowAndSetTheQ()
{
    tuneOutput0();
    Plot p;
    p.plot.selectChannel(0, false);
    p.plot.replot();
    p.plot.sl_bqfItem_selected(0, 3);
    QValueItem* left = p.plot.leftQArrow;
    QValueItem* right = p.plot.rightQArrow;
    QVERIFY(left->visible() && right->visible());
    // The label joins frequency, Q and gain; the gain is shown to one decimal place.
    QCOMPARE(p.plot.valueLabel->text(), QStringLiteral("F:1000Q:1.414G:6.0"));

    // Beside the band's upper edge and its mirror, centred on the handle.
    const QPointF h = p.pixel(1000, 6);
    // The band's upper edge is 1000 + 1000 / 2.828, about 1353.6 Hz. The right arrow sits 14 px
    // beyond it, and the left arrow sits 32 px beyond its mirror about the handle.
    const double edge = p.plot.xAxis->coordToPixel(1000 + 1000 / (2 * 1.414));
    QVERIFY(qAbs(right->position->pixelPosition().x() - (edge + 14)) < 0.5);
    QVERIFY(qAbs(left->position->pixelPosition().x() - (h.x() - (edge - h.x()) - 32)) < 0.5);
    QVERIFY(qAbs(right->position->pixelPosition().y() - (h.y() - 9)) < 0.5);

    QSignalSpy changed(&p.plot, &CustomEqPlot::si_bqf_changed);
    QSignalSpy timed(&p.plot, &CustomEqPlot::si_bqf_timer_changed);
    // The press lands 9, 9 px inside the right arrow and uses the right button. It marks the arrow
    // pressed and starts the transfer timer.
    press(&p.plot, right->position->pixelPosition() + QPointF(9, 9), Qt::RightButton);
    QVERIFY(right->pressed);
    QVERIFY(p.plot.transferTimer->isActive());
    // Dragging far right gives the lowest Q, 0.404, and dragging onto the handle gives the
    // highest, 28.852; each move sends once.
    move(&p.plot, QPointF(790, h.y()), Qt::RightButton);
    QCOMPARE(p.handle(3)->q, 0.404f);
    QCOMPARE(changed.last().at(6).toFloat(), 0.404f);
    move(&p.plot, QPointF(h.x(), h.y()), Qt::RightButton);
    QCOMPARE(p.handle(3)->q, 28.852f);
    QCOMPARE(changed.count(), 2);
    release(&p.plot, QPointF(h.x(), h.y()), Qt::RightButton);
    QVERIFY(!right->pressed);
    QCOMPARE(timed.count(), 1);
    QCOMPARE(timed.last().at(6).toFloat(), 28.852f);

    // Selecting a crossover hides the arrows.
    p.plot.sl_bqfItem_selected(0, 32);
    QVERIFY(!left->visible() && !right->visible());
    QCOMPARE(p.plot.valueLabel->text(), QStringLiteral("F:100"));
}

void TestPlot::valueLabelKeepsInside_data()
{
    QTest::addColumn<int>("fromEdge");   // 0: from 20 Hz, 1: from the top, 2: middle
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("aboveMinus12");  // pixels above the -12 dB line
    QTest::addColumn<double>("labelDx");       // label x from the reference edge (or handle)
    QTest::addColumn<double>("labelDy");       // label y from the handle
    // The label stays 68 px right of the 20 Hz edge and 88 px left of the top edge. It sits 32 px
    // below the handle, or 32 px above when the handle is 20 px or less above -12 dB, and 32 px
    // below again by 40 px above.
    QTest::newRow("near 20 Hz") << 0 << 50.0 << 100.0 << 68.0 << 32.0;
    QTest::newRow("near the top") << 1 << -80.0 << 100.0 << -88.0 << 32.0;
    QTest::newRow("just above -12 dB") << 2 << 0.0 << 20.0 << 0.0 << -32.0;
    QTest::newRow("below -12 dB") << 2 << 0.0 << -20.0 << 0.0 << -32.0;
    QTest::newRow("well above -12 dB") << 2 << 0.0 << 40.0 << 0.0 << 32.0;
}

void TestPlot::valueLabelKeepsInside()
{
    QFETCH(int, fromEdge);
    QFETCH(double, dx);
    QFETCH(double, aboveMinus12);
    QFETCH(double, labelDx);
    QFETCH(double, labelDy);
    tuneOutput0();
    Plot p;
    p.plot.selectChannel(0, false);
    p.plot.replot();
    const double p20 = p.plot.xAxis->coordToPixel(20);
    const double pTop = p.plot.xAxis->coordToPixel(plotTopFrequency);
    const double ref = fromEdge == 0 ? p20 : fromEdge == 1 ? pTop : (p20 + pTop) / 2;
    const QPointF at(ref + dx, p.plot.yAxis->coordToPixel(-12) - aboveMinus12);
    // The handle is placed by pixel and then selected, so the label is positioned from that pixel.
    p.handle(3)->position->setPixelPosition(at);
    p.plot.sl_bqfItem_selected(0, 3);
    QVERIFY(p.plot.valueLabel->visible());
    const QPointF label = p.plot.valueLabel->position->pixelPosition();
    QVERIFY2(qAbs(label.x() - ((fromEdge == 2 ? at.x() : ref) + labelDx)) < 0.5,
             qPrintable(QString::number(label.x())));
    QVERIFY2(qAbs(label.y() - (at.y() + labelDy)) < 0.5, qPrintable(QString::number(label.y())));
}

void TestPlot::ctrlWheelStepsTheQ_data()
{
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("delta");
    QTest::addColumn<float>("q");
    QTest::addColumn<float>("expected");  // 0: unchanged, nothing sent
    const int ctrl = int(Qt::ControlModifier);
    // A twentieth of a decade from 1.414 is 1.5865 up and 1.2602 down; each
    // ends on the nearest rung of the Q ladder.
    QTest::newRow("up") << 3 << 0 << ctrl << 120 << 1.414f << 1.596f;
    QTest::newRow("down") << 3 << 0 << ctrl << -120 << 1.414f << 1.256f;
    QTest::newRow("up from between rungs") << 3 << 0 << ctrl << 120 << 4.41f << 4.966f;
    QTest::newRow("up to the top") << 3 << 0 << ctrl << 120 << 28.0f << 28.852f;
    QTest::newRow("down to the bottom") << 3 << 0 << ctrl << -120 << 0.41f << 0.404f;
    // Only Ctrl alone, in mode 0, with a band selected, steps the Q; every other case leaves it
    // and sends nothing.
    QTest::newRow("no Ctrl") << 3 << 0 << 0 << 120 << 1.414f << 0.0f;
    QTest::newRow("Ctrl and Shift") << 3 << 0 << (ctrl | int(Qt::ShiftModifier)) << 120 << 1.414f << 0.0f;
    QTest::newRow("graphic mode") << 3 << 1 << ctrl << 120 << 1.414f << 0.0f;
    QTest::newRow("crossover") << 31 << 0 << ctrl << 120 << 1.414f << 0.0f;
    QTest::newRow("nothing selected") << -1 << 0 << ctrl << 120 << 1.414f << 0.0f;
}

void TestPlot::ctrlWheelStepsTheQ()
{
    QFETCH(int, band);
    QFETCH(int, mode);
    QFETCH(int, modifiers);
    QFETCH(int, delta);
    QFETCH(float, q);
    QFETCH(float, expected);
    tuneOutput0();
    Plot p;
    p.plot.selectChannel(0, false);
    p.plot.replot();
    p.plot.setChannelEqMode(0, mode);
    if (band >= 0) p.plot.sl_bqfItem_selected(0, band);
    // The Q is set after the selection so that the step starts from the row's value.
    p.handle(3)->q = q;
    QSignalSpy changed(&p.plot, &CustomEqPlot::si_bqf_changed);
    QSignalSpy timed(&p.plot, &CustomEqPlot::si_bqf_timer_changed);
    wheel(&p.plot, delta, Qt::KeyboardModifiers(modifiers));
    // Ctrl+wheel never zooms: the frequency range stays at 20 to 40000 Hz.
    QCOMPARE(p.plot.xAxis->range().lower, 20.0);
    QCOMPARE(p.plot.xAxis->range().upper, 40000.0);
    if (expected == 0.0f) {
        QCOMPARE(p.handle(3)->q, q);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(timed.count(), 0);
        return;
    }
    QCOMPARE(p.handle(3)->q, expected);
    // A step sends the new Q once on each signal.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(6).toFloat(), expected);
    QCOMPARE(timed.count(), 1);
    QCOMPARE(timed.first().at(6).toFloat(), expected);
}

QTEST_MAIN(TestPlot)
#include "test_plot.moc"
