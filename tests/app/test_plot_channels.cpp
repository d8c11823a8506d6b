// The plot's channel operations against the library's model: loading an
// output (Q put on the ladder, shown values), band editor edits reaching the
// library, the equaliser following its bands, graphic mode, other outputs'
// curves, bypass, reset, crossovers and the joint partner's curve.
#include "appdata.h"
#include "widgets/bandeditor.h"
#include "widgets/eqplot.h"
#include "writequeue.h"

#include "xdsp_eq.h"
#include "xdsp_output.h"
#include "xdsp_product_v2.h"

#include <QtTest>

#include <QDoubleSpinBox>
#include <QSignalSpy>

#include <algorithm>

namespace {

// Fields start at -1 or 0, so an enable or type the library call leaves unwritten cannot pass for
// a real 0 or 1.
struct Band {
    int enable = -1, type = -1;
    float freq = 0, q = 0, gain = 0;
};

// Reads one band of one output straight from the library, apart from the plot, so the tests can
// check what the plot actually wrote.
Band libraryBand(int ch, int band)
{
    Band b;
    xdsp_audio_output_eq_get_bqf(ch, band, &b.enable, &b.type, &b.freq, &b.q, &b.gain);
    return b;
}

// Starts at -1 so a read that fails cannot be mistaken for the equaliser being off (0) or on (1).
int libraryEqOn(int ch)
{
    int on = -1;
    xdsp_audio_output_eq_get_enable(ch, &on);
    return on;
}

// Collects the curve points of an output's graph in the container's key order. If the output has
// no graph, the result is empty.
QVector<double> values(const CustomEqPlot& plot, int ch)
{
    QVector<double> v;
    const ChannelGraph* g = plot.findChannelGraph(ch);
    if (!g) return v;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) v.append(it->value);
    return v;
}

// With no points, this returns 0.0, which the checks below read as a flat curve.
double peak(const QVector<double>& v)
{
    return v.isEmpty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

double floorOf(const QVector<double>& v)
{
    return v.isEmpty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Disables the high-pass at 20 Hz and the low-pass at 20 kHz. The curves measured in these tests
// then come from the equaliser bands alone, unless a test turns a crossover back on.
void crossoversOff(int ch)
{
    xdsp_audio_output_hpf_set(ch, 0, XDSP_XOVER_BUTTERWORTH, 20.0f, XDSP_XOVER_SLOPE_12DB);
    xdsp_audio_output_lpf_set(ch, 0, XDSP_XOVER_BUTTERWORTH, 20000.0f, XDSP_XOVER_SLOPE_12DB);
}

// Band (channel, band, enable, type, freq, gain, Q) of a plot band signal.
QList<QVariant> bandSignal(const QSignalSpy& spy, int band)
{
    // Searches from the newest signal back, so a band's latest report beats the ones sent earlier
    // by the load. In the tests, position 1 is the band, 2 its enable, 4 the frequency, 5 the gain
    // and 6 Q. Position 0 matches the equaliser's on state.
    for (int i = spy.count() - 1; i >= 0; --i)
        if (spy.at(i).at(1).toInt() == band) return spy.at(i);
    return {};
}

}  // namespace

class TestPlotChannels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadPutsQOnTheLadder();
    void loadShowsActiveBandsOnly();
    void bandEditorEditReachesLibraryAndPartner();
    void editorOfASecondOrderShelfKeepsItsType();
    void lastFlatBandSwitchesEqualiserOff();
    void bandOfBypassedOutputKeepsTheOtherBands();
    void reloadedBandsCountAfterTheEqualiserWasOff();
    void graphicModeKeepsFrequencies();
    void otherOutputsRefreshWithoutTheCurrent();
    void bypassAndReset();
    void crossoverReloadAndShow();
    void jointPartnerCurveFollows();

private:
    // Rebuilt for every test in init() and released in cleanup(), so no handles or graphs carry
    // over between tests.
    std::unique_ptr<CustomEqPlot> plot;
};

// Each test starts with channel 0 current, the library open, and outputs 0 to 2 free of
// crossovers. Only then is the plot built.
void TestPlotChannels::init()
{
    AppData::setModelType(1);
    AppData::setCurrentChannel(0);
    QCOMPARE(xdsp_open("KRVA615", 3, nullptr), 0);
    // Outputs 0 and 1 are front left and front right, full range.
    QCOMPARE(AppData::partnerOutput(0), 1);
    for (int ch : {0, 1, 2}) crossoversOff(ch);
    plot.reset(new CustomEqPlot);
    plot->resize(800, 400);
}

// The plot is released while the library is still open.
void TestPlotChannels::cleanup()
{
    plot.reset();
    xdsp_close();
}

// The library keeps the Q of 4.3199 as given, and the left-to-right joint copies it to output 1.
// Loading output 0 queues a rounded 4.320. Draining the queue writes it to both outputs, the
// handle and the band signal.
void TestPlotChannels::loadPutsQOnTheLadder()
{
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 5, 1, XDSP_BQF_PEAK, 700.0f, 4.3199f, 2.0f), 0);
    QCOMPARE(xdsp_output_joint_set(XDSP_JOINT_LEFT_TO_RIGHT), 0);
    QCOMPARE(libraryBand(1, 5).q, 4.3199f);
    QSignalSpy changed(plot.get(), &CustomEqPlot::si_bqf_changed);
    plot->selectChannel(0, false);
    plot->writeQueue()->drain();
    QCOMPARE(libraryBand(0, 5).q, 4.320f);
    QCOMPARE(libraryBand(1, 5).q, 4.320f);
    QCOMPARE(plot->findBandItem(5)->q, 4.320f);
    QCOMPARE(bandSignal(changed, 5).at(6).toFloat(), 4.320f);
    // An output shown without handles is corrected as well.
    QCOMPARE(xdsp_output_joint_set(XDSP_JOINT_OFF), 0);
    QCOMPARE(xdsp_audio_output_eq_set_bqf(2, 9, 1, XDSP_BQF_PEAK, 700.0f, 1.4141f, 2.0f), 0);
    // Output 2 is only drawn, with no handles, yet its Q of 1.4141 is still written back as 1.414.
    plot->ensureChannelGraph(2);
    plot->writeQueue()->drain();
    QCOMPARE(libraryBand(2, 9).q, 1.414f);
}

// The band signal shows this band disabled at 0 dB. The handle still carries enable 1 and the
// 0.005 dB gain.
void TestPlotChannels::loadShowsActiveBandsOnly()
{
    // A peak with a gain too small to count shows at 0 dB, disabled, while
    // its handle keeps the processor's values.
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 2, 1, XDSP_BQF_PEAK, 300.0f, 2.0f, 0.005f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    QSignalSpy changed(plot.get(), &CustomEqPlot::si_bqf_changed);
    QSignalSpy recovery(plot.get(), &CustomEqPlot::si_bqf_recovery);
    QSignalSpy mode(plot.get(), &CustomEqPlot::si_update_channel_type);
    plot->selectChannel(0, false);
    const BqfItem* h = plot->findBandItem(2);
    QCOMPARE(h->position->value(), 0.0);
    QCOMPARE(h->position->key(), 300.0);
    QCOMPARE(h->enable, 1);
    QCOMPARE(h->gain, 0.005f);
    const QList<QVariant> a = bandSignal(changed, 2);
    QCOMPARE(a.at(0).toInt(), 1);
    QCOMPARE(a.at(2).toInt(), 0);
    QCOMPARE(a.at(5).toFloat(), 0.0f);
    // Selecting an output emits 31 band signals here; bypassAndReset expects the same count.
    QCOMPARE(changed.count(), 31);
    QCOMPARE(recovery.last().at(0).toBool(), true);  // one band is enabled
    QCOMPARE(mode.last().at(0).toInt(), int(XDSP_EQ_PEQ));

    // A first-order low-pass band of an output whose equaliser is off: not
    // drawn for an output shown alongside, drawn once the output is current.
    QCOMPARE(xdsp_audio_output_eq_set_bqf(2, 4, 1, XDSP_BQF_LP1, 1000.0f, 0.707f, 0.0f), 0);
    // The equaliser of output 2 was never switched on, yet its band is stored as enabled.
    QCOMPARE(libraryEqOn(2), 0);
    plot->ensureChannelGraph(2);
    QVERIFY(qAbs(floorOf(values(*plot, 2))) < 0.01);
    // Output 0's handles and graph, and output 2's side graph, are removed first, so selecting
    // output 2 builds a fresh current graph.
    plot->removeChannelItems(0);
    plot->removeChannelGraph(0);
    plot->removeChannelGraph(2);
    plot->selectChannel(2, false);
    QVERIFY(floorOf(values(*plot, 2)) < -20.0);
}

// An edit made in the band editor reaches the library through the plot's slot and the write queue.
// With the joint on, the partner output receives the same band.
void TestPlotChannels::bandEditorEditReachesLibraryAndPartner()
{
    QCOMPARE(xdsp_output_joint_set(XDSP_JOINT_LEFT_TO_RIGHT), 0);
    plot->selectChannel(0, false);
    plot->ensureChannelGraph(1);
    EqCtrlWidget editor;
    editor.setBandNumber(4);
    connect(&editor, &EqCtrlWidget::si_bqf_valueChanged, plot.get(), &CustomEqPlot::sl_update_curv_bqf);
    connect(&editor, &EqCtrlWidget::si_bqf_selected, plot.get(), &CustomEqPlot::sl_bqfItem_selected);
    const Band before = libraryBand(0, 4);
    // Loads the editor with the band as stored, so changing only the gain leaves the frequency and
    // Q untouched.
    editor.setBand(libraryEqOn(0), 0, 4, before.enable, before.type, before.freq, before.q, before.gain);
    QSignalSpy recovery(plot.get(), &CustomEqPlot::si_bqf_recovery);

    // Setting the spin box fires the editor's value signal, which drives sl_update_curv_bqf.
    editor.findChild<QDoubleSpinBox*>(QStringLiteral("gainDoublespin"))->setValue(-7.5);
    plot->writeQueue()->drain();
    const Band b = libraryBand(0, 4);
    QCOMPARE(b.enable, 1);
    QCOMPARE(b.type, int(XDSP_BQF_PEAK));
    QCOMPARE(b.freq, before.freq);
    QCOMPARE(b.gain, -7.5f);
    QCOMPARE(libraryEqOn(0), 1);  // the bypassed equaliser came on
    QCOMPARE(libraryBand(1, 4).gain, -7.5f);
    QCOMPARE(libraryEqOn(1), 1);
    QCOMPARE(recovery.last().at(0).toBool(), true);
    // The edit also selects band 4's handle, through the connection to sl_bqfItem_selected.
    QCOMPARE(plot->selectedItem, plot->findBandItem(4));
    QCOMPARE(plot->findBandItem(4)->position->value(), -7.5);
    QVERIFY(floorOf(values(*plot, 0)) < -7.0);
    // The partner graph must match point for point, not just share the dip.
    QCOMPARE(values(*plot, 1), values(*plot, 0));

    // Back to 0 dB: the last active band switches the equaliser off.
    editor.findChild<QDoubleSpinBox*>(QStringLiteral("gainDoublespin"))->setValue(0.0);
    plot->writeQueue()->drain();
    QCOMPARE(libraryBand(0, 4).enable, 0);
    QCOMPARE(libraryEqOn(0), 0);
    QCOMPARE(recovery.last().at(0).toBool(), false);
    QVERIFY(qAbs(floorOf(values(*plot, 0))) < 0.01);
}

// A second-order low shelf must survive an editor edit even though the editor's type combo cannot
// show it.
void TestPlotChannels::editorOfASecondOrderShelfKeepsItsType()
{
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 6, 1, XDSP_BQF_LS2, 150.0f, 0.707f, 5.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    plot->selectChannel(0, false);
    EqCtrlWidget editor;
    editor.setBandNumber(6);
    connect(&editor, &EqCtrlWidget::si_bqf_valueChanged, plot.get(), &CustomEqPlot::sl_update_curv_bqf);
    editor.setBand(1, 0, 6, 1, XDSP_BQF_LS2, 150.0f, 0.707f, 5.0f);
    QSignalSpy edits(&editor, &EqCtrlWidget::si_bqf_valueChanged);
    editor.findChild<QDoubleSpinBox*>(QStringLiteral("gainDoublespin"))->setValue(-3.0);
    // A single spin box change produces exactly one edit signal.
    QCOMPARE(edits.count(), 1);
    // The type in the edit signal is -1. The plot must keep the handle's LS2 rather than write
    // that value.
    QCOMPARE(edits.first().at(3).toInt(), -1);  // the combo has no entry for it
    plot->writeQueue()->drain();
    const Band b = libraryBand(0, 6);
    QCOMPARE(b.type, int(XDSP_BQF_LS2));
    QCOMPARE(b.gain, -3.0f);
    QCOMPARE(plot->findBandItem(6)->filterType, int(XDSP_BQF_LS2));
    QCOMPARE(plot->findBandItem(6)->position->value(), -3.0);
    QVERIFY(floorOf(values(*plot, 0)) < -2.5);
}

// Band 3 is the only active band, so flattening it must switch the whole equaliser off.
void TestPlotChannels::lastFlatBandSwitchesEqualiserOff()
{
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 6.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    plot->selectChannel(0, false);
    plot->sl_bqfItem_selected(0, 3);
    BqfItem* h = plot->findBandItem(3);
    QSignalSpy changed(plot.get(), &CustomEqPlot::si_bqf_changed);
    QSignalSpy recovery(plot.get(), &CustomEqPlot::si_bqf_recovery);
    // As a drag to 0 dB reports it: the handle has just turned itself off.
    h->enable = 0;
    emit h->si_bqf_change(0, 3, 1000.0f, 0.0f);
    plot->writeQueue()->drain();
    QCOMPARE(libraryEqOn(0), 0);
    QCOMPARE(recovery.last().at(0).toBool(), false);
    // Only the dragged band is signalled, carrying 0 in position 0 to report the equaliser off.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toInt(), 0);
    QVERIFY(qAbs(floorOf(values(*plot, 0))) < 0.01 && qAbs(peak(values(*plot, 0))) < 0.01);

    // One step of a drag back up switches it on again and draws the band.
    h->enable = 1;
    emit h->si_bqf_change(0, 3, 1000.0f, 4.0f);
    plot->writeQueue()->drain();
    QCOMPARE(libraryEqOn(0), 1);
    QCOMPARE(recovery.last().at(0).toBool(), true);
    QVERIFY(peak(values(*plot, 0)) > 3.5);
}

// A gain edit on a bypassed output switches the equaliser on with the bands
// it kept: the other band plays again as it was.
void TestPlotChannels::bandOfBypassedOutputKeepsTheOtherBands()
{
    // Both bands are enabled in the library, but the output's equaliser stays off. Band 7, at +4
    // dB, is the one that has to come back.
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 6.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 7, 1, XDSP_BQF_PEAK, 200.0f, 2.0f, 4.0f), 0);
    QCOMPARE(libraryEqOn(0), 0);
    plot->selectChannel(0, false);
    plot->sl_bqfItem_selected(0, 3);
    BqfItem* h = plot->findBandItem(3);
    QSignalSpy changed(plot.get(), &CustomEqPlot::si_bqf_changed);
    QSignalSpy recovery(plot.get(), &CustomEqPlot::si_bqf_recovery);
    h->enable = 1;
    emit h->si_bqf_change(0, 3, 1000.0f, 3.0f);
    plot->writeQueue()->drain();
    QCOMPARE(libraryEqOn(0), 1);
    QCOMPARE(recovery.last().at(0).toBool(), true);
    const Band other = libraryBand(0, 7);
    QCOMPARE(other.enable, 1);
    QCOMPARE(other.gain, 4.0f);
    // Switching on re-signals band 7 as enabled, and its handle is placed at its stored 4 dB.
    QCOMPARE(bandSignal(changed, 7).at(2).toInt(), 1);
    QCOMPARE(plot->findBandItem(7)->position->value(), 4.0);
    // The edited band 3 is signalled last, after the bands that were re-signalled.
    const QList<QVariant> last = changed.last();
    QCOMPARE(last.at(0).toInt(), 1);
    QCOMPARE(last.at(1).toInt(), 3);
    QCOMPARE(last.at(5).toFloat(), 3.0f);
    QVERIFY(peak(values(*plot, 0)) > 2.5);
}

// After the plot has switched the equaliser off itself, a later reload must draw bands that reach
// the library by other means.
void TestPlotChannels::reloadedBandsCountAfterTheEqualiserWasOff()
{
    // Flatten the only active band: the plot switches the equaliser off.
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 6.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    plot->selectChannel(0, false);
    plot->sl_bqfItem_selected(0, 3);
    BqfItem* h = plot->findBandItem(3);
    h->enable = 0;
    emit h->si_bqf_change(0, 3, 1000.0f, 0.0f);
    plot->writeQueue()->drain();
    QCOMPARE(libraryEqOn(0), 0);
    // New bands arrive in the library (a preset, a scene) and the output is
    // shown again: its bands are drawn.
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 10, 1, XDSP_BQF_PEAK, 2000.0f, 1.414f, 5.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    // Both the graph and the handles are dropped, so selectChannel reloads everything from the
    // library.
    plot->removeChannelGraph(0);
    plot->removeChannelItems(0);
    plot->selectChannel(0, false);
    QVERIFY(peak(values(*plot, 0)) > 4.5);
}

void TestPlotChannels::graphicModeKeepsFrequencies()
{
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 6.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    plot->selectChannel(0, false);
    // Switching to graphic mode returns the graph of an output that has one. Output 5 has no
    // graph, so the call returns null.
    QCOMPARE(plot->setChannelEqMode(0, XDSP_EQ_GEQ), plot->currentGraph);
    QVERIFY(!plot->setChannelEqMode(5, XDSP_EQ_GEQ));
    plot->sl_bqfItem_selected(0, 3);
    BqfItem* h = plot->findBandItem(3);
    QSignalSpy changed(plot.get(), &CustomEqPlot::si_bqf_changed);
    // In graphic mode, a drag to 5000 Hz and -2 dB keeps the band at 1000 Hz and takes only the
    // gain. Both the handle and the signal report 1000 Hz.
    emit h->si_bqf_change(0, 3, 5000.0f, -2.0f);
    QCOMPARE(h->freq, 1000.0f);
    QCOMPARE(h->position->key(), 1000.0);
    QCOMPARE(h->position->value(), -2.0);
    QCOMPARE(changed.last().at(4).toFloat(), 1000.0f);
}

void TestPlotChannels::otherOutputsRefreshWithoutTheCurrent()
{
    plot->selectChannel(0, false);
    plot->ensureChannelGraph(2);
    QVERIFY(plot->currentGraph == plot->findChannelGraph(0));
    // The current curve is saved before the library changes, to show that refreshOtherChannels
    // does not redraw it.
    const QVector<double> current = values(*plot, 0);
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 6.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    QCOMPARE(xdsp_audio_output_eq_set_bqf(2, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, -6.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(2, 1), 0);
    // Output 2 is redrawn with its -6 dB band. Output 0 keeps the old curve even though the
    // library now holds a +6 dB band for it.
    plot->refreshOtherChannels();
    QCOMPARE(values(*plot, 0), current);
    QVERIFY(floorOf(values(*plot, 2)) < -5.5);
    QCOMPARE(plot->graphCount(), 2);
    // Removing the side graph leaves the current graph in place.
    plot->removeChannelGraph(2);
    QVERIFY(!plot->findChannelGraph(2));
    QVERIFY(plot->currentGraph);
}

void TestPlotChannels::bypassAndReset()
{
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 6.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    plot->selectChannel(0, false);
    QSignalSpy changed(plot.get(), &CustomEqPlot::si_bqf_changed);
    QSignalSpy recovery(plot.get(), &CustomEqPlot::si_bqf_recovery);

    // Bypass re-signals all 31 bands, each as disabled at 0 dB, and flattens the curve. Band 3's
    // handle keeps its 6 dB so that un-bypassing can restore it.
    plot->setEqBypass(0, true);
    QCOMPARE(changed.count(), 31);
    QCOMPARE(bandSignal(changed, 3), (QList<QVariant>{0, 3, 0, int(XDSP_BQF_PEAK), 1000.0f, 0.0f, 1.414f}));
    QCOMPARE(plot->findBandItem(3)->position->value(), 0.0);
    QCOMPARE(plot->findBandItem(3)->gain, 6.0f);  // the handle keeps its values
    QVERIFY(qAbs(peak(values(*plot, 0))) < 0.01);

    changed.clear();
    // Un-bypassing signals band 3 at its kept values: enabled, 1000 Hz, 6 dB, Q 1.414.
    plot->setEqBypass(0, false);
    QCOMPARE(bandSignal(changed, 3), (QList<QVariant>{1, 3, 1, int(XDSP_BQF_PEAK), 1000.0f, 6.0f, 1.414f}));
    QCOMPARE(plot->findBandItem(3)->position->value(), 6.0);
    QVERIFY(peak(values(*plot, 0)) > 5.5);

    changed.clear();
    // The library is reset first. reloadAfterEqReset then re-signals every band from the cleared
    // state and reports that no band is active.
    QCOMPARE(xdsp_audio_output_eq_reset(0), 0);
    plot->reloadAfterEqReset(0);
    QCOMPARE(changed.count(), 31);
    const QList<QVariant> a = bandSignal(changed, 3);
    QCOMPARE(a.at(0).toInt(), 0);
    QCOMPARE(a.at(5).toFloat(), 0.0f);
    QCOMPARE(recovery.last().at(0).toBool(), false);
    QVERIFY(qAbs(peak(values(*plot, 0))) < 0.01);
}

void TestPlotChannels::crossoverReloadAndShow()
{
    plot->selectChannel(0, false);
    QSignalSpy xover(plot.get(), &CustomEqPlot::si_xover_changed);
    // Turns the low-pass back on: Bessel at 3000 Hz, 36 dB slope. The handle, the signal and a
    // curve below -40 dB must all follow the library.
    QCOMPARE(xdsp_audio_output_lpf_set(0, 1, XDSP_XOVER_BESSEL, 3000.0f, XDSP_XOVER_SLOPE_36DB), 0);
    plot->reloadCrossover(0, 0);
    // Item 31 is output 0's low-pass handle; its key sits at the cutoff, 3000 Hz, and its value at
    // -10.
    const BqfItem* low = plot->findBandItem(31);
    QCOMPARE(low->position->key(), 3000.0);
    QCOMPARE(low->position->value(), -10.0);
    QCOMPARE(low->function, int(XDSP_XOVER_BESSEL));
    QCOMPARE(xover.last(), (QList<QVariant>{1, 0, 1, 3000.0f, 5}));
    QVERIFY(floorOf(values(*plot, 0)) < -40.0);

    // Shown from the main window's controls: selected and drawn, not written.
    xover.clear();
    // Values from the main window's controls move and select the high-pass handle, item 32, and
    // draw its slope. No crossover signal is sent, and the library high-pass stays disabled.
    plot->sl_update_curv_xover(0, 1, 1, XDSP_XOVER_LINKWITZ_RILEY, 200.0f, XDSP_XOVER_SLOPE_24DB);
    const BqfItem* high = plot->findBandItem(32);
    QCOMPARE(plot->selectedItem, high);
    QCOMPARE(high->freq, 200.0f);
    QCOMPARE(high->filterType, 1);
    QCOMPARE(high->position->key(), 200.0);
    QCOMPARE(xover.count(), 0);
    int enable = -1;
    xdsp_audio_output_hpf_get(0, &enable, nullptr, nullptr, nullptr);
    QCOMPARE(enable, 0);
    // The first point has the lowest key, where an active high-pass cuts deepest.
    QVERIFY(values(*plot, 0).first() < -40.0);
}

// With the joint on, output 1's curve follows every band and crossover change made on output 0,
// point for point.
void TestPlotChannels::jointPartnerCurveFollows()
{
    QCOMPARE(xdsp_output_joint_set(XDSP_JOINT_LEFT_TO_RIGHT), 0);
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 6.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    plot->selectChannel(0, false);
    plot->ensureChannelGraph(1);
    QCOMPARE(values(*plot, 1), values(*plot, 0));

    plot->sl_bqfItem_selected(0, 3);
    BqfItem* h = plot->findBandItem(3);
    // The band is moved to 3000 Hz and -4 dB. The partner curve must dip by the same amount, as
    // well as stay equal.
    emit h->si_bqf_change(0, 3, 3000.0f, -4.0f);
    QVERIFY(floorOf(values(*plot, 1)) < -3.5);
    QCOMPARE(values(*plot, 1), values(*plot, 0));

    plot->sl_bqfItem_selected(0, 31);
    // A drag of the low-pass handle to 8000 Hz must also be mirrored on the partner curve.
    emit plot->findBandItem(31)->si_xover_change(0, 31, 8000.0f);
    QCOMPARE(values(*plot, 1), values(*plot, 0));

    // Without the joint the partner's curve stays as it is.
    QCOMPARE(xdsp_output_joint_set(XDSP_JOINT_OFF), 0);
    // A copy of the partner's curve is taken after the joint is turned off; the edit that follows
    // must leave it exactly as copied.
    const QVector<double> partner = values(*plot, 1);
    plot->sl_bqfItem_selected(0, 3);
    emit h->si_bqf_change(0, 3, 500.0f, 5.0f);
    QCOMPARE(values(*plot, 1), partner);
    // Output 0 did change, so an unchanged partner curve is not simply an edit that had no effect.
    QVERIFY(values(*plot, 0) != partner);
}

QTEST_MAIN(TestPlotChannels)
#include "test_plot_channels.moc"
