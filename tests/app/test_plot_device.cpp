// The response plot and the band editors inside the main window, against the
// simulated processor (fake hidapi): which band edits reach the processor,
// a band dragged flat, band writes the processor refuses, and Enter in the
// last band editor going on to the first.
#include "appdata.h"
#include "appresources.h"
#include "command_ids.h"
#include "quelmoaudio.h"
#include "failuretexts.h"
#include "dialogs/nodevinfodlg.h"
#include "widgets/bandeditor.h"
#include "widgets/eqplot.h"
#include "widgets/qsteptable.h"
#include "writequeue.h"

#include "fakehid.h"
#include "mainwindow_sim.h"
#include "plot_sim.h"
#include "xdsp_eq.h"
#include "xdsp_link_internal.h"
#include "xdsp_product_v2.h"

#include <QtTest>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <cmath>
#include <memory>

using namespace plotsim;

namespace {

constexpr int kBand = 3;
constexpr int kFlatBand = 9;  // left at the model's default: flat, off

void tick(QTimer* timer)
{
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
}

struct LibraryBand {
    int enable = -1, type = -1;
    float freq = 0, q = 0, gain = 0;
};

LibraryBand libraryBand(int ch, int band)
{
    LibraryBand b;
    xdsp_audio_output_eq_get_bqf(ch, band, &b.enable, &b.type, &b.freq, &b.q, &b.gain);
    return b;
}

// A control of a band editor, by its object name.
template <class T> T* field(EqCtrlWidget* editor, const char* name)
{
    return editor->findChild<T*>(QLatin1String(name));
}

} // namespace

class PlotDeviceTest : public QObject, private PlotWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void qEditsReachTheProcessor_data();
    void qEditsReachTheProcessor();
    void bandDraggedFlatSwitchesTheEqualiserOff_data();
    void bandDraggedFlatSwitchesTheEqualiserOff();
    void bypassedEqualiserKeepsItsBands_data();
    void bypassedEqualiserKeepsItsBands();
    void typeChoiceTakesTheEditorsLampAndGain_data();
    void typeChoiceTakesTheEditorsLampAndGain();
    void refusedBandWriteShowsTheLibrary_data();
    void refusedBandWriteShowsTheLibrary();
    void refusedQCorrectionIsSilent();
    void refusedHeldGestureEnds_data();
    void refusedHeldGestureEnds();
    void clickLeavesTheBand_data();
    void clickLeavesTheBand();
    void qArrowTakesOnlyTheSelectedBand();
    void heldCrossoverWritesOnceWhatItShows();
    void enterInLastBandSelectsFirst();

private:
    EqCtrlWidget* editor(int band) const
    {
        return window->findChild<EqCtrlWidget*>(QStringLiteral("eqWidget%1").arg(band + 1));
    }
    BqfItem* handle() const { return plot()->findBandItem(kBand); }
    QPointF handlePixel() const
    {
        plot()->replot();
        return handle()->position->pixelPosition();
    }
    // The band's record on the processor: frequency, Q x 1000, gain in
    // wire units (600 is 0 dB), type | enable << 6.
    dsp_sim::BandRecord processorBand() const { return proc->state().outputs[0].bands[kBand]; }
    int bandWrites() const { return writes(cmd_id::kBandEq); }
    HeldBand heldBand(int band) const { return decode(proc->state().outputs[0].bands[band]); }
    void viewsShowTheProcessor(int band) const;
};

void PlotDeviceTest::initTestCase()
{
    initSuite();
}

// Output 0 linked with band 4 (id 3) the only active band: a peak at
// 1000 Hz, Q 1.414, +6 dB, the equaliser on.
void PlotDeviceTest::init()
{
    openWindow("KRVA615", 1);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, kBand, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 6.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    reshow(0);
    QCOMPARE(handle()->gain, 6.0f);
    proc->clear_log();
}

void PlotDeviceTest::cleanup()
{
    xdsp_link_set_reply_timeout_ms(4000);
    closeWindow();
}

// The band's handle, the value label (when the band is selected) and its
// editor show what the processor holds for it.
void PlotDeviceTest::viewsShowTheProcessor(int band) const
{
    const HeldBand held = heldBand(band);
    const bool eqOn = proc->state().outputs[0].channel[dsp_sim::channel_rec::kEqState] ==
                      dsp_sim::channel_rec::kEqActive;
    const bool active = held.enable != 0 && held.gainTenths != 0;
    const double shownGain = active ? held.gain() : 0.0;

    const BqfItem* h = plot()->findBandItem(band);
    QCOMPARE(h->freq, float(held.freq));
    QCOMPARE(qRound(h->q * 1000.0f), held.qMilli);
    QCOMPARE(qRound(h->gain * 10.0f), held.gainTenths);
    QCOMPARE(h->enable, held.enable);
    QCOMPARE(h->position->key(), double(held.freq));
    QCOMPARE(qRound(h->position->value() * 10.0), qRound(shownGain * 10.0));
    if (plot()->selectedItem == h)
        QCOMPARE(plot()->valueLabel->text(), QStringLiteral("F:%1Q:%2G:%3")
                                                 .arg(held.freq)
                                                 .arg(held.q(), 0, 'f', 3)
                                                 .arg(shownGain, 0, 'f', 1));

    EqCtrlWidget* ed = editor(band);
    QCOMPARE(field<QSpinBox>(ed, "freqSpin")->value(), held.freq);
    QCOMPARE(qRound(field<QDoubleSpinBox>(ed, "qDoublespin")->value() * 1000.0), held.qMilli);
    QCOMPARE(qRound(field<QDoubleSpinBox>(ed, "gainDoublespin")->value() * 10.0),
             eqOn && held.enable ? held.gainTenths : 0);
    QCOMPARE(field<QPushButton>(ed, "stateBtn")->isChecked(), eqOn && active);
}

void PlotDeviceTest::qEditsReachTheProcessor_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("writes");  // band writes the gesture makes at most
    QTest::newRow("Ctrl+wheel up") << QStringLiteral("wheel up") << 3;  // one per notch
    QTest::newRow("Ctrl+wheel down") << QStringLiteral("wheel down") << 3;
    QTest::newRow("right arrow outward") << QStringLiteral("right arrow") << 2;  // a tick and the release
    QTest::newRow("left arrow inward") << QStringLiteral("left arrow") << 2;
}

// A Q set on the plot ends on the Q ladder: the plot, its label, the band
// editor and the processor hold one value, and showing the output again
// finds nothing to correct.
void PlotDeviceTest::qEditsReachTheProcessor()
{
    QFETCH(QString, gesture);
    QFETCH(int, writes);
    CustomEqPlot* p = plot();
    // A click on the handle selects it and writes nothing.
    const QPointF at = handlePixel();
    press(p, at);
    QCOMPARE(p->selectedItem, handle());
    tick(p->transferTimer);
    release(p, at);
    settle();
    QCOMPARE(bandWrites(), 0);

    if (gesture.endsWith(QLatin1String("arrow"))) {
        const bool right = gesture.startsWith(QLatin1Char('r'));
        QValueItem* arrow = right ? p->rightQArrow : p->leftQArrow;
        QVERIFY(arrow->visible());
        // Outward for the right arrow (wider, a smaller Q), inward for the left.
        const QPointF from = arrow->position->pixelPosition() + QPointF(9, 9);
        const QPointF step(right ? 13 : 7, 0);
        press(p, from);
        QVERIFY(arrow->pressed);
        move(p, from + step);
        tick(p->transferTimer);
        move(p, from + 2 * step);
        release(p, from + 2 * step);
    } else {
        for (int notch = 0; notch < 3; ++notch)
            ctrlWheel(p, gesture.endsWith(QLatin1String("up")) ? 120 : -120);
    }
    settle();
    const float q = handle()->q;
    QVERIFY2(q != 1.414f, "the gesture changed the Q");
    QCOMPARE(snapQ(q), q);
    // Steps the worker has not sent yet go out as the last one.
    QVERIFY2(bandWrites() >= 1 && bandWrites() <= writes, qPrintable(QString::number(bandWrites())));
    QCOMPARE(heldBand(kBand).qMilli, qRound(q * 1000.0f));
    QCOMPARE(libraryBand(0, kBand).q, q);
    viewsShowTheProcessor(kBand);

    proc->clear_log();
    reshow(0);
    p->sl_bqfItem_selected(0, kBand);
    settle();
    QCOMPARE(bandWrites(), 0);
    QCOMPARE(handle()->q, q);
    viewsShowTheProcessor(kBand);
}

// The row nearest the 0 dB line is exactly flat: the last active band
// dragged there is written at 0 dB and switches the equaliser off.
void PlotDeviceTest::bandDraggedFlatSwitchesTheEqualiserOff_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("below");  // the row below the line when it runs between two
    QTest::newRow("line on a row") << 300 << false;
    QTest::newRow("line between rows, row above") << 301 << false;
    QTest::newRow("line between rows, row below") << 301 << true;
}

void PlotDeviceTest::bandDraggedFlatSwitchesTheEqualiserOff()
{
    QFETCH(int, height);
    QFETCH(bool, below);
    CustomEqPlot* p = plot();
    p->setFixedHeight(height);
    QTRY_COMPARE(p->height(), height);
    QSignalSpy recovery(p, &CustomEqPlot::si_bqf_recovery);
    const QPointF from = handlePixel();
    const double zero = p->yAxis->coordToPixel(0.0);
    const QPointF flat(from.x() + 20, below ? std::ceil(zero) : std::floor(zero));
    QVERIFY(std::fabs(flat.y() - zero) <= 0.5);
    press(p, from);
    move(p, flat);
    release(p, flat);
    settle();
    QCOMPARE(handle()->gain, 0.0f);
    QCOMPARE(handle()->enable, 0);
    QCOMPARE(int(dsp_sim::wire::u16(processorBand().data() + dsp_sim::band_rec::kGain)), 600);
    QCOMPARE(processorBand()[dsp_sim::band_rec::kTypeEnable] >> 6, 0);
    QCOMPARE(proc->state().outputs[0].channel[dsp_sim::channel_rec::kEqState], dsp_sim::channel_rec::kEqBypassed);
    QVERIFY(!recovery.isEmpty());
    QCOMPARE(recovery.last().at(0).toBool(), false);
    QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("balanceBtn2"))->isChecked());
}

// A drag off 0 dB switches a bypassed equaliser on, starting from flat
// bands: bands the processor holds tuned are flattened first, bands already
// flat are not flattened again.
void PlotDeviceTest::bypassedEqualiserKeepsItsBands_data()
{
    QTest::addColumn<QString>("gesture");  // on band 7 (id 6), flat and off; the lamp on band 4
    QTest::addColumn<bool>("tuned");       // band 4 keeps its +6 dB while bypassed
    QTest::addColumn<bool>("joined");      // outputs 0 and 1 joined, left to right
    QTest::newRow("bands flat, gain drag") << QStringLiteral("gain drag") << false << false;
    for (const char* g : {"gain drag", "sideways with a 1 px wobble", "editor slider", "editor box", "lamp"})
        QTest::newRow(g) << QString::fromLatin1(g) << true << false;
    QTest::newRow("joined, gain drag") << QStringLiteral("gain drag") << true << true;
    QTest::newRow("joined, editor box") << QStringLiteral("editor box") << true << true;
}

// A gain edit on a bypassed output switches the equaliser on with the bands
// it kept (on the joint partner too), plus the edit: nothing is flattened,
// and the plot and the editors show the kept band again.
void PlotDeviceTest::bypassedEqualiserKeepsItsBands()
{
    QFETCH(QString, gesture);
    QFETCH(bool, tuned);
    QFETCH(bool, joined);
    constexpr int kEdited = 6;
    if (joined) {
        QCOMPARE(AppData::partnerOutput(0), 1);
        QCOMPARE(xdsp_output_joint_set(XDSP_JOINT_LEFT_TO_RIGHT), 0);
    }
    if (tuned)
        QCOMPARE(xdsp_audio_output_eq_set_enable(0, 0), 0);
    else
        QCOMPARE(xdsp_audio_output_eq_reset(0), 0);
    reshow(0);
    settle();
    if (joined)
        QCOMPARE(decode(proc->state().outputs[1].bands[kBand]).gainTenths, tuned ? 60 : 0);
    proc->clear_log();
    CustomEqPlot* p = plot();
    EqCtrlWidget* ed = editor(kEdited);
    p->replot();
    const QPointF from = p->findBandItem(kEdited)->position->pixelPosition();
    int gainTenths = 0;  // what the edited band is to hold: 1 above 0 dB, -1 below
    if (gesture == "gain drag") {
        drag(p, from, from + QPointF(0, -40));
        gainTenths = 1;
    } else if (gesture == "sideways with a 1 px wobble") {
        press(p, from);
        move(p, from + QPointF(20, 0));
        move(p, from + QPointF(40, 0));
        move(p, from + QPointF(40, 1));
        release(p, from + QPointF(40, 1));
        gainTenths = -1;
    } else if (gesture == "editor slider") {
        QSlider* slider = field<QSlider>(ed, "verticalSlider");
        const QPoint mid(slider->width() / 2, slider->height() / 2);
        QTest::mousePress(slider, Qt::LeftButton, {}, mid);
        slider->setValue(20);
        tick(ed->gainTimer);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, mid);
        gainTenths = 20;
    } else if (gesture == "editor box") {
        field<QDoubleSpinBox>(ed, "gainDoublespin")->setValue(2.5);
        gainTenths = 25;
    } else if (gesture == "lamp") {
        // The lamp of the kept band, shown off while bypassed (a flat band's
        // lamp does not go on).
        QVERIFY(!field<QPushButton>(editor(kBand), "stateBtn")->isChecked());
        field<QPushButton>(editor(kBand), "stateBtn")->click();
    }
    settle();

    QList<int> sent;
    for (const dsp_sim::LogEntry& e : proc->log()) {
        if (e.dir == dsp_sim::LogEntry::Dir::Request && e.command == cmd_id::kChannelRecord && e.payload.size() >= 20 &&
            e.payload[dsp_sim::channel_rec::kIndex] == 0)
            sent << e.payload[dsp_sim::channel_rec::kEqState];
    }
    QCOMPARE(sent, QList<int>{1});  // switched on, never flattened
    const dsp_sim::State state = proc->state();  // state() returns a copy: keep it alive
    for (int out : joined ? QList<int>{0, 1} : QList<int>{0}) {
        const auto& o = state.outputs[out];
        QCOMPARE(o.channel[dsp_sim::channel_rec::kEqState], dsp_sim::channel_rec::kEqActive);
        const HeldBand kept = decode(o.bands[kBand]);
        QCOMPARE(kept.gainTenths, tuned ? 60 : 0);
        QCOMPARE(kept.enable, tuned ? 1 : 0);
        const HeldBand edited = decode(o.bands[kEdited]);
        QCOMPARE(edited.enable, gesture == "lamp" ? 0 : 1);
        if (gainTenths == 1)
            QVERIFY(edited.gainTenths > 0);
        else if (gainTenths == -1)
            QVERIFY(edited.gainTenths < 0);
        else
            QCOMPARE(edited.gainTenths, gainTenths);
    }
    // The screen shows the kept band.
    QCOMPARE(handle()->position->value(), tuned ? 6.0 : 0.0);
    QCOMPARE(field<QDoubleSpinBox>(editor(kBand), "gainDoublespin")->value(), tuned ? 6.0 : 0.0);
    QVERIFY(window->findChild<QPushButton*>(QStringLiteral("balanceBtn2"))->isChecked());
}

void PlotDeviceTest::typeChoiceTakesTheEditorsLampAndGain_data()
{
    QTest::addColumn<bool>("eqOn");
    QTest::addColumn<bool>("lampOn");      // band 4's lamp before the choice
    QTest::addColumn<QList<int>>("types");  // chosen in turn
    QTest::addColumn<int>("enable");        // band 4 on the processor afterwards
    QTest::addColumn<int>("gainTenths");
    QTest::newRow("on, lamp on, AP1") << true << true << QList<int>{XDSP_BQF_AP1} << 1 << 0;
    QTest::newRow("on, lamp on, AP1 and back to PEAK")
        << true << true << QList<int>{XDSP_BQF_AP1, XDSP_BQF_PEAK} << 1 << 0;
    QTest::newRow("on, lamp off, AP1") << true << false << QList<int>{XDSP_BQF_AP1} << 1 << 0;
    // A switched-off band given a type with gain keeps the gain it holds.
    QTest::newRow("on, lamp off, low shelf") << true << false << QList<int>{XDSP_BQF_LS1} << 0 << 60;
    // A bypassed output keeps what it holds: the choice neither flattens
    // the band nor switches the equaliser.
    QTest::newRow("bypassed, AP1") << false << true << QList<int>{XDSP_BQF_AP1} << 1 << 60;
}

// A filter type chosen in a band editor, with band 5 (id 4) at +3 dB beside
// band 4 so that the equaliser keeps playing.
void PlotDeviceTest::typeChoiceTakesTheEditorsLampAndGain()
{
    QFETCH(bool, eqOn);
    QFETCH(bool, lampOn);
    QFETCH(QList<int>, types);
    QFETCH(int, enable);
    QFETCH(int, gainTenths);
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 4, 1, XDSP_BQF_PEAK, 300.0f, 1.414f, 3.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, kBand, lampOn ? 1 : 0, XDSP_BQF_PEAK, 1000.0f, 1.414f, 6.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, eqOn ? 1 : 0), 0);
    reshow(0);
    settle();
    EqCtrlWidget* ed = editor(kBand);
    QComboBox* combo = field<QComboBox>(ed, "comboBox");
    for (int type : types) {
        int index = 0;
        while (index < combo->count() && EqCtrlWidget::typeOfIndex(index) != type)
            ++index;
        QVERIFY(index < combo->count());
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        settle();
    }
    const HeldBand held = heldBand(kBand);
    QCOMPARE(held.enable, enable);
    QCOMPARE(held.gainTenths, gainTenths);
    QCOMPARE(libraryBand(0, kBand).type, types.last());
    QCOMPARE(proc->state().outputs[0].channel[dsp_sim::channel_rec::kEqState],
             eqOn ? dsp_sim::channel_rec::kEqActive : dsp_sim::channel_rec::kEqBypassed);
    // The editor shows what the processor holds: a type without gain lamp on
    // at a greyed 0 dB where the equaliser plays.
    if (eqOn && types.last() == XDSP_BQF_AP1) {
        QVERIFY(field<QPushButton>(ed, "stateBtn")->isChecked());
        QCOMPARE(field<QDoubleSpinBox>(ed, "gainDoublespin")->value(), 0.0);
        QVERIFY(!field<QDoubleSpinBox>(ed, "gainDoublespin")->isEnabled());
    }
}

void PlotDeviceTest::refusedBandWriteShowsTheLibrary_data()
{
    QTest::addColumn<QString>("gesture");
    for (const char* g : {"handle drag", "Ctrl+wheel burst", "Q arrow drag", "gain box", "frequency box",
                          "Q box key", "type", "enable button", "held gain slider"})
        QTest::newRow(g) << QString::fromLatin1(g);
}

// Every band edit the processor refuses is undone on the plot, the value
// label and the band editor, and told once per gesture however many writes
// the gesture made.
void PlotDeviceTest::refusedBandWriteShowsTheLibrary()
{
    QFETCH(QString, gesture);
    mainwindowsim::BoxWatcher boxes;
    CustomEqPlot* p = plot();
    EqCtrlWidget* ed = editor(kBand);
    const dsp_sim::BandRecord before = processorBand();
    p->sl_bqfItem_selected(0, kBand);
    proc->add_fault(cmd_id::kBandEq, dsp_sim::Fault::answer(dsp_sim::status::kRefused));

    if (gesture == "handle drag") {
        const QPointF from = handlePixel();
        press(p, from);
        move(p, from + QPointF(30, 40));
        tick(p->transferTimer);
        move(p, from + QPointF(60, 60));
        tick(p->transferTimer);
        release(p, from + QPointF(60, 60));
    } else if (gesture == "Ctrl+wheel burst") {
        for (int notch = 0; notch < 3; ++notch)
            ctrlWheel(p, 120);
    } else if (gesture == "Q arrow drag") {
        const QPointF from = p->rightQArrow->position->pixelPosition() + QPointF(9, 9);
        press(p, from);
        move(p, from + QPointF(30, 0));
        tick(p->transferTimer);
        move(p, from + QPointF(50, 0));
        release(p, from + QPointF(50, 0));
    } else if (gesture == "gain box") {
        field<QDoubleSpinBox>(ed, "gainDoublespin")->setValue(-4.5);
    } else if (gesture == "frequency box") {
        field<QSpinBox>(ed, "freqSpin")->setValue(2500);
    } else if (gesture == "Q box key") {
        QTest::keyClick(field<QDoubleSpinBox>(ed, "qDoublespin"), Qt::Key_Up);
        QTest::keyClick(field<QDoubleSpinBox>(ed, "qDoublespin"), Qt::Key_Up);
    } else if (gesture == "type") {
        QComboBox* combo = field<QComboBox>(ed, "comboBox");
        const int index = combo->currentIndex() == 0 ? 1 : 0;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    } else if (gesture == "enable button") {
        field<QPushButton>(ed, "stateBtn")->click();
    } else if (gesture == "held gain slider") {
        QSlider* slider = field<QSlider>(ed, "verticalSlider");
        const QPoint mid(slider->width() / 2, slider->height() / 2);
        QTest::mousePress(slider, Qt::LeftButton, {}, mid);
        QVERIFY(ed->gainTimer->isActive());
        slider->setValue(-90);
        tick(ed->gainTimer);
        slider->setValue(-100);
        tick(ed->gainTimer);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, mid);
    }
    QTRY_COMPARE(boxes.texts.size(), 1);
    settle();
    QVERIFY2(bandWrites() >= 1, "the gesture wrote the band");
    QVERIFY(!p->transferTimer->isActive());
    QVERIFY(!ed->gainTimer->isActive());
    QTest::qWait(50);
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(!window->refusalBoxPending());
    const int status = xdsp_audio_output_eq_set_bqf(0, kBand, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 6.0f);
    QVERIFY(status != 0);
    QCOMPARE(boxes.texts.first(), failuretexts::deviceErrorText(status));

    // Shown again: what the library (and the processor) hold.
    QCOMPARE(processorBand(), before);
    const LibraryBand lib = libraryBand(0, kBand);
    QCOMPARE(lib.gain, 6.0f);
    const BqfItem* h = handle();
    QCOMPARE(h->enable, lib.enable);
    QCOMPARE(h->filterType, lib.type);
    QCOMPARE(h->freq, lib.freq);
    QCOMPARE(h->q, lib.q);
    QCOMPARE(h->gain, lib.gain);
    QCOMPARE(h->position->key(), double(lib.freq));
    QCOMPARE(h->position->value(), double(lib.gain));
    QCOMPARE(p->valueLabel->text(), QStringLiteral("F:1000Q:1.414G:6.0"));
    QCOMPARE(field<QSpinBox>(ed, "freqSpin")->value(), 1000);
    QCOMPARE(field<QDoubleSpinBox>(ed, "qDoublespin")->value(), 1.414);
    QCOMPARE(field<QDoubleSpinBox>(ed, "gainDoublespin")->value(), 6.0);
    QCOMPARE(field<QSlider>(ed, "verticalSlider")->value(), 60);
    QCOMPARE(EqCtrlWidget::typeOfIndex(field<QComboBox>(ed, "comboBox")->currentIndex()), int(XDSP_BQF_PEAK));
    QVERIFY(field<QPushButton>(ed, "stateBtn")->isChecked());
    QCOMPARE(proc->state().outputs[0].channel[dsp_sim::channel_rec::kEqState], dsp_sim::channel_rec::kEqActive);
    QVERIFY(window->findChild<QPushButton*>(QStringLiteral("balanceBtn2"))->isChecked());
}

// Putting a loaded Q on the ladder is not the user's edit: refused, the band
// keeps the library's Q and nobody is told.
void PlotDeviceTest::refusedQCorrectionIsSilent()
{
    mainwindowsim::BoxWatcher boxes;
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, kBand, 1, XDSP_BQF_PEAK, 1000.0f, 1.4141f, 6.0f), 0);
    proc->add_fault(cmd_id::kBandEq, dsp_sim::Fault::answer(dsp_sim::status::kRefused));
    proc->clear_log();
    reshow(0);
    mainwindowsim::waitForWrites(window);
    QVERIFY(bandWrites() >= 1);
    QTRY_COMPARE(handle()->q, 1.4141f);
    QCOMPARE(libraryBand(0, kBand).q, 1.4141f);
    QTest::qWait(50);
    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(!window->refusalBoxPending());
}

void PlotDeviceTest::refusedHeldGestureEnds_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("noAnswer");  // else refused
    for (const char* g : {"crossover handle", "band handle", "held gain slider"}) {
        QTest::addRow("%s, refused", g) << QString::fromLatin1(g) << false;
        QTest::addRow("%s, not answered", g) << QString::fromLatin1(g) << true;
    }
}

// Handles and the held editor slider are written from the worker, and a
// refusal (or a time-out) comes back queued while the gesture is still
// held: the gesture ends there, so its timer sends nothing more behind the
// box and no second box follows once it is closed. Handle, label and
// editor show what the processor kept.
void PlotDeviceTest::refusedHeldGestureEnds()
{
    QFETCH(QString, gesture);
    QFETCH(bool, noAnswer);
    const bool crossover = gesture == "crossover handle";
    const bool slider = gesture == "held gain slider";
    const std::uint16_t command = crossover ? cmd_id::kChannelRecord : cmd_id::kBandEq;
    CustomEqPlot* p = plot();
    EqCtrlWidget* ed = editor(kBand);
    QSlider* gain = field<QSlider>(ed, "verticalSlider");
    const QPoint mid(gain->width() / 2, gain->height() / 2);
    p->replot();
    BqfItem* h = crossover ? p->findBandItem(CustomEqPlot::kHighPassId) : handle();
    QVERIFY(h);
    const QPointF from = h->position->pixelPosition();
    const dsp_sim::BandRecord before = processorBand();
    if (noAnswer) {
        xdsp_link_set_reply_timeout_ms(300);
        proc->add_fault(command, dsp_sim::Fault::drop(), 1);
    } else {
        proc->add_fault(command, dsp_sim::Fault::answer(dsp_sim::status::kRefused));
    }
    mainwindowsim::BoxWatcher boxes(400);
    QTimer* timer = slider ? ed->gainTimer : p->transferTimer;
    if (slider)
        p->sl_bqfItem_selected(0, kBand);
    else
        press(p, from);
    const QString label = p->valueLabel->text();
    const QPointF labelAt = p->valueLabel->position->pixelPosition();
    if (slider)
        QTest::mousePress(gain, Qt::LeftButton, {}, mid);
    const float kept = h->freq;
    if (slider) {
        gain->setValue(-90);
        QCOMPARE(h->gain, -9.0f);  // shown at once
    } else {
        move(p, from + QPointF(40, crossover ? 0 : -20));
        QVERIFY(p->valueLabel->text() != label);
    }
    QVERIFY(timer->isActive());
    tick(timer);  // the first write, refused in the worker
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), 5000);
    QVERIFY(!timer->isActive());
    QCOMPARE(h->freq, kept);
    QCOMPARE(h->position->key(), double(kept));
    QCOMPARE(p->valueLabel->text(), label);
    QCOMPARE(p->valueLabel->position->pixelPosition(), labelAt);
    if (!crossover) {
        QCOMPARE(processorBand(), before);
        QCOMPARE(h->gain, 6.0f);
        QCOMPARE(gain->value(), 60);
        QCOMPARE(field<QDoubleSpinBox>(ed, "gainDoublespin")->value(), 6.0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 5000);
    proc->clear_log();
    QTest::qWait(3 * p->transferTimer->interval());
    if (slider)
        QTest::mouseRelease(gain, Qt::LeftButton, {}, mid);
    else
        release(p, from + QPointF(40, 0));
    QTest::qWait(100);
    QCOMPARE(boxes.texts.size(), 1);
    for (const dsp_sim::LogEntry& e : proc->log())
        QVERIFY2(e.command != command, "the refused gesture went on writing");
}

void PlotDeviceTest::clickLeavesTheBand_data()
{
    QTest::addColumn<int>("state");   // 0 on at +6 dB, 1 off with +6 dB kept, 2 flat and untouched
    QTest::addColumn<int>("offset");  // pixels below the handle's centre
    QTest::addColumn<bool>("moveAndBack");
    const char* const states[] = {"on at +6 dB", "off, +6 dB kept", "flat"};
    for (int state = 0; state < 3; ++state)
        for (int offset : {0, 2, -2, 4, -4})
            for (bool back : {false, true})
                QTest::addRow("%s, %+d px, %s", states[state], offset, back ? "moved and back" : "click")
                    << state << offset << back;
}

// A press and release without a move leaves the band as the processor holds
// it and writes nothing; after a move the band takes enable and gain from
// the last move, here back at the pressed point.
void PlotDeviceTest::clickLeavesTheBand()
{
    QFETCH(int, state);
    QFETCH(int, offset);
    QFETCH(bool, moveAndBack);
    const int band = state == 2 ? kFlatBand : kBand;
    if (state == 1) {
        // Switched off with its lamp: the processor keeps the gain.
        field<QPushButton>(editor(kBand), "stateBtn")->click();
        settle();
        QCOMPARE(heldBand(kBand).enable, 0);
        QCOMPARE(heldBand(kBand).gainTenths, 60);
    }
    const HeldBand before = heldBand(band);
    const int eqStateBefore = proc->state().outputs[0].channel[dsp_sim::channel_rec::kEqState];
    CustomEqPlot* p = plot();
    p->replot();
    BqfItem* h = p->findBandItem(band);
    const QPoint at = (h->position->pixelPosition() + QPointF(0, offset)).toPoint();
    proc->clear_log();

    press(p, at);
    QCOMPARE(p->selectedItem, h);
    tick(p->transferTimer);
    if (moveAndBack) {
        move(p, at + QPoint(20, -30));
        tick(p->transferTimer);
        move(p, at);
    }
    release(p, at);
    settle();

    const HeldBand held = heldBand(band);
    if (!moveAndBack) {
        QCOMPARE(writes(cmd_id::kBandEq), 0);
        QCOMPARE(writes(cmd_id::kChannelRecord), 0);
        QCOMPARE(held.freq, before.freq);
        QCOMPARE(held.gainTenths, before.gainTenths);
        QCOMPARE(held.enable, before.enable);
        QCOMPARE(int(proc->state().outputs[0].channel[dsp_sim::channel_rec::kEqState]), eqStateBefore);
    } else {
        // The handle keeps its offset from the pointer: back on the pressed
        // pixel it is back on its centre, with the values it was pressed
        // with (a switched-off band with the gain it keeps).
        QCOMPARE(held.freq, before.freq);
        QCOMPARE(held.gainTenths, before.gainTenths);
        QCOMPARE(held.enable, before.enable);
    }
    viewsShowTheProcessor(band);
}

// A pixel the arrow paints: the first of its top or bottom row, an end of
// its middle row, or the one nearest the middle of its box.
QPoint paintedPixel(const QValueItem* arrow, const QString& part)
{
    const QRegion region = arrow->drawnRegion();
    const QRect bounds = region.boundingRect();
    const int middle = qRound(arrow->box().center().y() - 0.5);
    QPoint best(-1, -1);
    double bestScore = 1e9;
    for (const QRect& r : region) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                double score = 0;
                if (part == "top") score = (y - bounds.top()) * 1000 + x;
                else if (part == "bottom") score = (bounds.bottom() - y) * 1000 + x;
                else if (part == "left end") score = y == middle ? x : 1e8;
                else if (part == "right end") score = y == middle ? -x : 1e8;
                else score = QLineF(QPointF(x + 0.5, y + 0.5), arrow->box().center()).length();
                if (score < bestScore) {
                    bestScore = score;
                    best = QPoint(x, y);
                }
            }
        }
    }
    return best;
}

// At the default width the bands lie a handle's width apart and the Q arrows
// of the selected band reach under its neighbours: a press on any pixel an
// arrow paints changes the selected band's Q, and no other band.
void PlotDeviceTest::qArrowTakesOnlyTheSelectedBand()
{
    constexpr int kSelected = 9;  // band 10
    CustomEqPlot* p = plot();
    p->replot();
    const double spacing = p->findBandItem(kSelected + 1)->position->pixelPosition().x() -
                           p->findBandItem(kSelected)->position->pixelPosition().x();
    QVERIFY2(spacing < 35, qPrintable(QString::number(spacing)));
    p->sl_bqfItem_selected(0, kSelected);

    for (QValueItem* arrow : {p->leftQArrow, p->rightQArrow}) {
        // Pixels the arrow paints (it moves with the Q): its top and bottom
        // rows, its two ends on the middle row and the one nearest its centre.
        for (const char* part : {"top", "bottom", "left end", "right end", "centre"}) {
            const QPoint at = paintedPixel(arrow, part);
            const QString where = QStringLiteral("%1 arrow, %2").arg(arrow == p->rightQArrow ? "right" : "left", part);
            std::array<dsp_sim::BandRecord, 31> before;
            for (int b = 0; b < 31; ++b)
                before[b] = proc->state().outputs[0].bands[b];
            // A few pixels sideways wherever the press was: the left arrow
            // widens the band, the right one narrows it again.
            const QPointF to(arrow->box().left() + (arrow == p->rightQArrow ? 7 : -5), at.y());
            QCOMPARE(p->pressTarget(at), arrow);
            press(p, at);
            QVERIFY2(arrow->pressed, qPrintable(where));
            move(p, to);
            release(p, to);
            settle();
            QCOMPARE(p->selectedItem, p->findBandItem(kSelected));
            const HeldBand was = decode(before[kSelected]);
            const HeldBand now = heldBand(kSelected);
            QVERIFY2(now.qMilli != was.qMilli, qPrintable(where));
            QCOMPARE(now.freq, was.freq);
            QCOMPARE(now.gainTenths, was.gainTenths);
            QCOMPARE(now.enable, was.enable);
            for (int b = 0; b < 31; ++b) {
                if (b != kSelected)
                    QVERIFY2(proc->state().outputs[0].bands[b] == before[b],
                             qPrintable(where + QStringLiteral(": band %1 changed").arg(b + 1)));
            }
            viewsShowTheProcessor(kSelected);
        }
    }
}

// A crossover handle dragged and then held still writes the changed filter
// once, not on every tick of the transfer timer; the handle, its label and
// the frequency box show the whole hertz the processor holds.
void PlotDeviceTest::heldCrossoverWritesOnceWhatItShows()
{
    CustomEqPlot* p = plot();
    p->replot();
    BqfItem* h = p->findBandItem(CustomEqPlot::kHighPassId);
    const QPointF from = h->position->pixelPosition();
    press(p, from);
    move(p, from + QPointF(37, 0));
    QTest::qWait(2000);
    release(p, from + QPointF(37, 0));
    const auto heldFreq = [this] {
        return int(dsp_sim::wire::u16(proc->state().outputs[0].channel.data() + dsp_sim::channel_rec::kHpFreq));
    };
    QTRY_COMPARE(float(heldFreq()), h->freq);
    QTest::qWait(100);
    QCOMPARE(writes(cmd_id::kChannelRecord), 1);
    QVERIFY(h->freq > 20.0f);
    QCOMPARE(std::floor(h->freq), h->freq);
    QCOMPARE(h->position->key(), double(h->freq));
    QCOMPARE(p->valueLabel->text(), QStringLiteral("F:%1").arg(heldFreq()));
    QCOMPARE(window->findChild<QSpinBox*>(QStringLiteral("hFreqSpin"))->value(), heldFreq());
}

void PlotDeviceTest::enterInLastBandSelectsFirst()
{
    window->sl_bqf_selected(30);
    auto* last = editor(30);
    auto* first = editor(0);
    QVERIFY(last->bandSelected);
    window->sl_bqf_selected(31);  // a crossover handle: no band editor is selected
    QVERIFY(!last->bandSelected);
    window->sl_bqf_selected(30);
    window->sl_EqCtrlWidget_gainDoublespin_Enter();
    QVERIFY(!last->bandSelected);
    QVERIFY(first->bandSelected);
}

QTEST_MAIN(PlotDeviceTest)
#include "test_plot_device.moc"
