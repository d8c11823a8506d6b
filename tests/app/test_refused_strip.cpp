// Edits of the output strip and the crossover controls that the processor
// refuses (simulated processor behind the fake hidapi): afterwards every
// control shows what the library holds, the library still holds what it held
// before, and the user has seen exactly one message for the gesture.
#include "appdata.h"
#include "appresources.h"
#include "command_ids.h"
#include "devicenotifier.h"
#include "quelmoaudio.h"
#include "dialogs/nodevinfodlg.h"
#include "widgets/carpicture.h"
#include "widgets/channelframe.h"
#include "widgets/eqplot.h"
#include "widgets/hornlab.h"

#include "fakehid.h"
#include "xdsp_link_internal.h"
#include "mainwindow_sim.h"

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// What the library holds for one output.
struct Held {
    int invert = -1, mute = -1;
    float gain = 0.0f, phase = 0.0f;
    int hpEnable = -1, hpChar = -1, hpSlope = -1, lpEnable = -1, lpChar = -1, lpSlope = -1;
    float hpFreq = 0.0f, lpFreq = 0.0f;
    QList<int> positions, bands;

    static Held read(int c)
    {
        Held h;
        xdsp_audio_output_gain_get(c, &h.invert, &h.gain, &h.mute);
        xdsp_audio_output_phase_get(c, &h.phase);
        xdsp_audio_output_hpf_get(c, &h.hpEnable, &h.hpChar, &h.hpFreq, &h.hpSlope);
        xdsp_audio_output_lpf_get(c, &h.lpEnable, &h.lpChar, &h.lpFreq, &h.lpSlope);
        AppData::readSpeakerLists(h.positions, h.bands);
        return h;
    }
    bool operator==(const Held& o) const
    {
        return invert == o.invert && mute == o.mute && gain == o.gain && phase == o.phase
               && hpEnable == o.hpEnable && hpChar == o.hpChar && hpSlope == o.hpSlope && hpFreq == o.hpFreq
               && lpEnable == o.lpEnable && lpChar == o.lpChar && lpSlope == o.lpSlope && lpFreq == o.lpFreq
               && positions == o.positions && bands == o.bands;
    }
};

using Edit = std::function<void(QuelmoAudio*)>;

} // namespace

Q_DECLARE_METATYPE(Edit)

class RefusedStripTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void refusedEditShowsTheLibrary_data();
    void refusedEditShowsTheLibrary();

private:
    template <class T> T* child(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }
    void checkShown(const Held& h);

    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QPointer<QuelmoAudio> window;
};

void RefusedStripTest::initTestCase()
{
    mainwindowsim::initSuite(workDir, 60, 50);
}

void RefusedStripTest::cleanup()
{
    xdsp_link_set_reply_timeout_ms(4000);
    mainwindowsim::closeWindow(window, proc);
}

// The controls of the current output against what the library holds.
void RefusedStripTest::checkShown(const Held& h)
{
    QCOMPARE(qRound(child<QDoubleSpinBox>("channelGainDSB")->value() * 10.0), qRound(h.gain * 10.0f));
    QVERIFY(std::fabs(child<QSlider>("channelVolumeHSlider")->value() - h.gain * 10.0f) < 1.0f);
    QCOMPARE(child<QPushButton>("phaseBtn")->isChecked(), h.invert != 0);
    QCOMPARE(child<QPushButton>("channelMuteBtn")->isChecked(), h.mute != 0);
    auto* phase = child<QDoubleSpinBox>("PhaseValue");
    if (phase->isEnabled())
        QCOMPARE(phase->value(), double(h.phase));
    QCOMPARE(child<QSpinBox>("hFreqSpin")->value(), int(h.hpFreq));
    QCOMPARE(child<QSpinBox>("lFreqSpin")->value(), int(h.lpFreq));
    QCOMPARE(child<QComboBox>("hTypeCom")->currentIndex(), h.hpChar);
    QCOMPARE(child<QComboBox>("lTypeCom")->currentIndex(), h.lpChar);
    auto entry = [](int characteristic, int enable, int slope) {
        if (characteristic == 2)
            return (enable && slope % 2 == 1) ? slope / 2 : 4;
        return enable ? slope : 8;
    };
    QCOMPARE(child<QComboBox>("hOctCom")->currentIndex(), entry(h.hpChar, h.hpEnable, h.hpSlope));
    QCOMPARE(child<QComboBox>("lOctCom")->currentIndex(), entry(h.lpChar, h.lpEnable, h.lpSlope));
    auto* car = child<CarHornWidget>("channelWidget");
    for (int out = 0; out < AppData::outputCount(); ++out) {
        ChannelFrame* frame = window->channelFrame(out);
        QCOMPARE(frame->currentIndexType(), h.positions.value(out));
        QCOMPARE(frame->currentSpeakerType(), h.bands.value(out));
        if (HornLab* lab = car->hornLabFor(h.positions.value(out), h.bands.value(out)))
            QVERIFY2(lab->assigned, qPrintable(QStringLiteral("car picture lost output %1").arg(out)));
    }
}

void RefusedStripTest::refusedEditShowsTheLibrary_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<bool>("noAnswer");  // the processor does not answer at all

    auto find = [](QuelmoAudio* w, const char* name) { return w->findChild<QWidget*>(QLatin1String(name)); };
    QTest::newRow("gain box") << Edit([=](QuelmoAudio* w) {
        static_cast<QDoubleSpinBox*>(find(w, "channelGainDSB"))->setValue(-12.3);
    }) << false;
    QTest::newRow("gain slider held") << Edit([=](QuelmoAudio* w) {
        auto* slider = static_cast<QSlider*>(find(w, "channelVolumeHSlider"));
        for (int v = -100; v >= -140; v -= 10)
            slider->setValue(v);
    }) << false;
    QTest::newRow("mute") << Edit([=](QuelmoAudio* w) { static_cast<QPushButton*>(find(w, "channelMuteBtn"))->click(); })
                          << false;
    QTest::newRow("phase invert") << Edit([=](QuelmoAudio* w) {
        static_cast<QPushButton*>(find(w, "phaseBtn"))->click();
    }) << false;
    QTest::newRow("phase angle") << Edit([=](QuelmoAudio* w) {
        static_cast<QDoubleSpinBox*>(find(w, "PhaseValue"))->setValue(101.25);
    }) << false;
    QTest::newRow("high-pass frequency") << Edit([=](QuelmoAudio* w) {
        static_cast<QSpinBox*>(find(w, "hFreqSpin"))->setValue(123);
    }) << false;
    QTest::newRow("low-pass frequency") << Edit([=](QuelmoAudio* w) {
        static_cast<QSpinBox*>(find(w, "lFreqSpin"))->setValue(4321);
    }) << false;
    QTest::newRow("high-pass slope") << Edit([=](QuelmoAudio* w) {
        auto* oct = static_cast<QComboBox*>(find(w, "hOctCom"));
        oct->setCurrentIndex(oct->currentIndex() == 5 ? 6 : 5);
    }) << false;
    QTest::newRow("low-pass type, list rebuilt") << Edit([=](QuelmoAudio* w) {
        auto* type = static_cast<QComboBox*>(find(w, "lTypeCom"));
        type->setCurrentIndex(type->currentIndex() == 2 ? 1 : 2);
    }) << false;
    QTest::newRow("crossover drag") << Edit([](QuelmoAudio* w) {
        CustomEqPlot* plot = w->findChild<CustomEqPlot*>(QStringLiteral("eqPlot"));
        for (float f : {150.0f, 170.0f, 190.0f})
            emit plot->si_xover_timer_changed(1, 1, 0, f, 3);
    }) << false;
    QTest::newRow("speaker role") << Edit([](QuelmoAudio* w) {
        // A role no output holds, for output 0.
        if (!mainwindowsim::takeFreeRole(w, 0))
            QFAIL("no free role");
    }) << false;
    QTest::newRow("gain box, no answer") << Edit([=](QuelmoAudio* w) {
        static_cast<QDoubleSpinBox*>(find(w, "channelGainDSB"))->setValue(-7.5);
    }) << true;
}

void RefusedStripTest::refusedEditShowsTheLibrary()
{
    QFETCH(Edit, edit);
    QFETCH(bool, noAnswer);
    proc = mainwindowsim::plugIn("KRVA524", 0);
    window = mainwindowsim::showWindow();
    mainwindowsim::linkWindow(window);
    if (QTest::currentTestFailed())
        return;
    // Output 0 plays the subwoofer, so its phase angle can be edited.
    QCOMPARE(xdsp_audio_output_speaker_set(0, 6, 6), XDSP_OK);
    window->sl_out_reset(0);
    QVERIFY(child<QDoubleSpinBox>("PhaseValue")->isEnabled());
    QVERIFY(proc->wait_idle());

    const Held before = Held::read(0);
    checkShown(before);
    if (noAnswer) {
        xdsp_link_set_reply_timeout_ms(300);
        proc->add_fault(cmd_id::kChannelRecord, dsp_sim::Fault::drop());
    } else {
        proc->add_fault(cmd_id::kChannelRecord, dsp_sim::Fault::answer(dsp_sim::status::kRefused));
    }
    proc->clear_log();

    // Read for 400 ms before it is closed: the rest of the gesture meets the
    // box still open.
    mainwindowsim::BoxWatcher boxes(400);
    edit(window);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 5000);
    QTest::qWait(100);  // nothing more arrives
    QVERIFY2(boxes.texts.size() == 1, qPrintable(boxes.texts.join(QLatin1String(" | "))));
    QVERIFY(!boxes.texts.first().isEmpty());
    QVERIFY(!proc->log().empty());

    const Held after = Held::read(0);
    QVERIFY2(after == before, "a refused edit changed the library's model");
    checkShown(after);
}

QTEST_MAIN(RefusedStripTest)
#include "test_refused_strip.moc"
