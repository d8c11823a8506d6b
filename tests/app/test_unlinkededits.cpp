// Edits made while the window has no link to the processor (simulated
// processor behind the fake hidapi, pulled out): each gesture is refused with
// one box, the control shows again what it showed, and after the next link
// the views show what the processor holds.
#include "appdata.h"
#include "quelmoaudio.h"
#include "writequeue.h"
#include "widgets/bandeditor.h"
#include "widgets/delaychild.h"
#include "widgets/delaydlg.h"
#include "widgets/eqplot.h"
#include "widgets/mixercell.h"
#include "widgets/mixerdlg.h"

#include "fakehid.h"
#include "mainwindow_sim.h"
#include "plot_sim.h"

#include <QtTest>

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// An edit of the window, and the value its control shows (read before the
// edit, after the refusal, and after the next link against the library).
struct Gesture {
    // edit performs the gesture, shown reads the control, and library reads the library's copy. An
    // empty library function, as in the mixer row, skips every comparison with the library.
    std::function<void(QuelmoAudio*)> edit;
    std::function<double(QuelmoAudio*)> shown;
    std::function<double()> library;
};

// Finds a child of w by object name, or gives nullptr. Callers dereference the result directly.
template <class T>
T* named(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

// The library's gain of one output; its invert and mute flags are read and dropped.
double libraryGain(int output)
{
    int invert = 0, mute = 0;
    float gain = 0.0f;
    xdsp_audio_output_gain_get(output, &invert, &gain, &mute);
    return gain;
}

double libraryBandGain(int output, int band)
{
    int enable = 0, type = 0;
    float freq = 0, q = 0, gain = 0;
    xdsp_audio_output_eq_get_bqf(output, band, &enable, &type, &freq, &q, &gain);
    return gain;
}

// Clicks "DelayBtn" when no delay dialog exists or the one found is hidden, then looks again and
// returns whatever that second lookup finds.
DelayDlg* delays(QuelmoAudio* w)
{
    auto* dlg = w->findChild<DelayDlg*>();
    if (!dlg || !dlg->isVisible()) {
        named<QPushButton>(w, "DelayBtn")->click();
        dlg = w->findChild<DelayDlg*>();
    }
    return dlg;
}

// Opens the mixer in the same way and returns its first cell. The result is nullptr when no dialog
// is found, and value(0) also gives nullptr for an empty list.
MatrixChildCtrlWidget* mixerCell(QuelmoAudio* w)
{
    auto* dlg = w->findChild<MatrixSettingDlg*>();
    if (!dlg || !dlg->isVisible()) {
        named<QPushButton>(w, "matrixBtn")->click();
        dlg = w->findChild<MatrixSettingDlg*>();
    }
    return dlg ? dlg->findChildren<MatrixChildCtrlWidget*>().value(0) : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Gesture)

class UnlinkedEditsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void editWithoutLinkIsRefused_data();
    void editWithoutLinkIsRefused();

private:
    void linkThenLose();

    QTemporaryDir workDir;
    std::shared_ptr<dsp_sim::Processor> proc;
    QPointer<QuelmoAudio> window;
};

void UnlinkedEditsTest::initTestCase()
{
    mainwindowsim::initSuite(workDir, 60, 50);
}

void UnlinkedEditsTest::cleanup()
{
    mainwindowsim::closeWindow(window, proc);
}

// Linked once (the library then holds the processor's values), then pulled
// out: the window ends the link.
void UnlinkedEditsTest::linkThenLose()
{
    // Each row plugs in its own processor and window here rather than in an init slot; cleanup
    // closes whatever the row ends with.
    proc = mainwindowsim::plugIn("KRVA524", 0);
    window = mainwindowsim::showWindow();
    mainwindowsim::linkWindow(window);
    if (QTest::currentTestFailed())
        return;
    // Sets output 0, band 4 to a 6 dB peak at 1000 Hz with Q 1.414 and enables output 0's
    // equaliser. The plot and band editor rows then start from a gain the library holds.
    QCOMPARE(xdsp_audio_output_eq_set_bqf(0, 3, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 6.0f), 0);
    QCOMPARE(xdsp_audio_output_eq_set_enable(0, 1), 0);
    // Calls the channel frame handler for 1 and then 0, ending on output 0, the output every
    // reader in the rows uses.
    window->sl_channelFrame_pressed(1);
    window->sl_channelFrame_pressed(0);
    mainwindowsim::waitForWrites(window);
    // The loss's own boxes land in this watcher. Each row creates its watcher later, so those
    // boxes never count there.
    mainwindowsim::BoxWatcher lossBoxes;
    fakehid::unplug();
    // Allows up to 10 s for the window to notice the unplug and drop its link state to 0.
    QTRY_COMPARE_WITH_TIMEOUT(window->currentLinkState(), 0, 10000);
    // Waits until no modal widget is left, so the row's gesture is not blocked by a box from the
    // loss.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The processor is stopped and released; a new one is plugged in only at the end of the row.
    proc->stop();
    proc.reset();
}

void UnlinkedEditsTest::editWithoutLinkIsRefused_data()
{
    QTest::addColumn<Gesture>("gesture");
    auto gainBox = [](QuelmoAudio* w) { return named<QDoubleSpinBox>(w, "channelGainDSB"); };
    QTest::newRow("strip gain box") << Gesture{
        [=](QuelmoAudio* w) { gainBox(w)->setValue(-4.0); },
        [=](QuelmoAudio* w) { return gainBox(w)->value(); },
        [] { return libraryGain(0); }};
    QTest::newRow("strip gain slider") << Gesture{
        [](QuelmoAudio* w) {
            auto* slider = named<QSlider>(w, "channelVolumeHSlider");
            // Five setValue calls (-100, -110, -120, -130, -140) made while unlinked must still
            // give a single box.
            for (int v = -100; v >= -140; v -= 10)
                slider->setValue(v);
        },
        [](QuelmoAudio* w) { return named<QSlider>(w, "channelVolumeHSlider")->value() / 10.0; },
        [] { return libraryGain(0); }};
    QTest::newRow("plot drag") << Gesture{
        [](QuelmoAudio* w) {
            CustomEqPlot* plot = named<CustomEqPlot>(w, "eqPlot");
            // Replotting first brings the band items' pixel positions up to date before the drag
            // reads them.
            plot->replot();
            const QPointF from = plot->findBandItem(3)->position->pixelPosition();
            // Drags the band 4 handle 40 pixels straight down.
            plotsim::drag(plot, from, from + QPointF(0, 40));
        },
        [](QuelmoAudio* w) { return double(named<CustomEqPlot>(w, "eqPlot")->findBandItem(3)->gain); },
        [] { return libraryBandGain(0, 3); }};
    QTest::newRow("band editor gain box") << Gesture{
        [](QuelmoAudio* w) { named<QDoubleSpinBox>(named<EqCtrlWidget>(w, "eqWidget4"), "gainDoublespin")->setValue(-3.0); },
        [](QuelmoAudio* w) {
            return named<QDoubleSpinBox>(named<EqCtrlWidget>(w, "eqWidget4"), "gainDoublespin")->value();
        },
        [] { return libraryBandGain(0, 3); }};
    QTest::newRow("delay") << Gesture{
        [](QuelmoAudio* w) { named<QSlider>(delays(w)->panels().at(0), "horizontalSlider")->setValue(144); },
        [](QuelmoAudio* w) { return double(delays(w)->panels().at(0)->step()); },
        [] {
            float seconds = 0.0f;
            xdsp_audio_output_delay_get(0, &seconds);
            // The library's delay in seconds is turned into samples at 48000 per second to compare
            // with the panel's step; 0.003 s gives 144.
            return std::round(seconds * 48000.0);
        }};
    QTest::newRow("mixer") << Gesture{
        [](QuelmoAudio* w) { named<QSpinBox>(mixerCell(w), "spinBox")->setValue(37); },
        [](QuelmoAudio* w) { return double(named<QSpinBox>(mixerCell(w), "spinBox")->value()); },
        std::function<double()>()};
}

void UnlinkedEditsTest::editWithoutLinkIsRefused()
{
    QFETCH(Gesture, gesture);
    linkThenLose();
    if (QTest::currentTestFailed())
        return;
    // The value shown before the edit. Where a library reader exists, it must also equal the
    // library's value, so the row starts from what the link loaded.
    const double before = gesture.shown(window);
    if (gesture.library)
        QCOMPARE(gesture.shown(window), gesture.library());

    mainwindowsim::BoxWatcher boxes;
    gesture.edit(window);
    // One box for the whole gesture, however many edits it made.
    QTRY_COMPARE(boxes.texts.size(), 1);
    mainwindowsim::waitForWrites(window);
    // An extra 50 ms for a late second box to show up before the texts are compared.
    QTest::qWait(50);
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("未连接到设备！")});
    // The control goes back to its earlier value, and the library still holds that value: the
    // refused edit was kept nowhere.
    QTRY_COMPARE(gesture.shown(window), before);
    if (gesture.library)
        QCOMPARE(gesture.library(), before);

    // The next link shows what the processor holds.
    proc = mainwindowsim::plugIn("KRVA524", 0);
    mainwindowsim::linkWindow(window);
    if (gesture.library)
        QTRY_COMPARE(gesture.shown(window), gesture.library());
}

QTEST_MAIN(UnlinkedEditsTest)
#include "test_unlinkededits.moc"
