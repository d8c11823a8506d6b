// Values typed into a box reach the processor once, when the user commits
// them, and a slider the processor refuses stops writing: both against the
// simulated processor behind the fake hidapi, counting the requests it got.
#include "appdata.h"
#include "command_ids.h"
#include "quelmoaudio.h"
#include "dialogs/inputvoldlg.h"
#include "dialogs/noisegatedlg.h"
#include "dialogs/powersavedlg.h"
#include "widgets/delaychild.h"
#include "widgets/delaydlg.h"
#include "widgets/mixerdlg.h"
#include "writequeue.h"

#include "fakehid.h"
#include "mainwindow_sim.h"
#include "writeorder_table.h"
#include "xdsp_link_internal.h"

#include <QtTest>

#include <QToolTip>

#include <QAbstractSpinBox>
#include <QSlider>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using writeorder::wireGain;

// Counts only the requests the simulated processor logged for one command id since its log was
// last cleared; answers are left out. Each matching entry adds 1 through the bool-to-int
// promotion, so a log holding two kMatrix requests and their two answers gives 2 for kMatrix.
int requestsOf(const dsp_sim::Processor& proc, std::uint16_t command)
{
    int n = 0;
    for (const dsp_sim::LogEntry& e : proc.log())
        n += e.dir == dsp_sim::LogEntry::Dir::Request && e.command == command;
    return n;
}

// The box to type into, in a window it opens (owned by the test) or in
// the main window.
using Opener = std::function<QAbstractSpinBox*(QuelmoAudio*, std::unique_ptr<QWidget>&)>;
// What the library holds of the edited setting once the write is through.
using Reader = std::function<double()>;

// Builds an opener that creates a fresh Dialog with no parent into the test's owning pointer, and
// then looks the box up by object name. The reset deletes any dialog the pointer held before, and
// the window argument is not used.
template <class Dialog>
Opener inDialog(const char* box)
{
    return [box](QuelmoAudio*, std::unique_ptr<QWidget>& owned) {
        owned.reset(new Dialog(nullptr));
        // The unique_ptr owns the dialog. If closing it also deleted it, the pointer would be left
        // dangling and the dialog would be deleted twice.
        owned->setAttribute(Qt::WA_DeleteOnClose, false);
        owned->show();
        return owned->findChild<QAbstractSpinBox*>(QLatin1String(box));
    };
}

// Builds an opener that only looks the box up inside the main window, under the named child when a
// parent name is given, and the whole window otherwise. It creates nothing, so the owning pointer
// stays empty. A missing parent or box gives nullptr, which focusedBox passes on and the test's
// QVERIFY(box) catches.
Opener inWindow(const char* parent, const char* box)
{
    return [parent, box](QuelmoAudio* w, std::unique_ptr<QWidget>&) -> QAbstractSpinBox* {
        QWidget* at = parent ? w->findChild<QWidget*>(QLatin1String(parent)) : w;
        return at ? at->findChild<QAbstractSpinBox*>(QLatin1String(box)) : nullptr;
    };
}

// Reads the library's copy of output 0, band index 3 (the band "eqWidget4" edits) and returns
// either its frequency or its gain. Null is passed for the fields it does not return.
double bandValue(bool frequency)
{
    float freq = 0.0f;
    float gain = 0.0f;
    xdsp_audio_output_eq_get_bqf(0, 3, nullptr, nullptr, &freq, nullptr, &gain);
    return frequency ? freq : gain;
}

}  // namespace

// A change of the setting made elsewhere than in the box: another view of
// the window, or the processor itself with a new link.
using OtherView = std::function<void(QuelmoAudio*, dsp_sim::Processor&)>;
// The edited setting as the processor holds it.
using ProcessorValue = std::function<double(const dsp_sim::State&)>;

// Decodes one field of output 0, band index 3 from the simulated processor's record. Q is held in
// thousandths, so a wire value of 2272 gives 2.272. Gain goes through wireGain, and frequency is
// taken as the raw number, so 1250 stays 1250. at() throws if the state has fewer outputs or
// bands.
double band4(const dsp_sim::State& st, std::size_t field)
{
    const dsp_sim::BandRecord& r = st.outputs.at(0).bands.at(3);
    const std::uint16_t wire = dsp_sim::wire::u16(r, field);
    return field == dsp_sim::band_rec::kQ ? wire / 1000.0 : field == dsp_sim::band_rec::kGain ? wireGain(wire) : wire;
}

// QTest data columns can carry these std::function aliases, and QFETCH can read them back, only
// once they are declared as metatypes.
Q_DECLARE_METATYPE(Opener)
Q_DECLARE_METATYPE(Reader)
Q_DECLARE_METATYPE(OtherView)
Q_DECLARE_METATYPE(ProcessorValue)

class TypedValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typedValueIsWrittenOnCommit_data();
    void typedValueIsWrittenOnCommit();
    void typedAgainAfterAnotherViewIsWritten_data();
    void typedAgainAfterAnotherViewIsWritten();
    void typedBeyondTheRangeTakesTheBound_data();
    void typedBeyondTheRangeTakesTheBound();
    void refusedGroovePressStops_data();
    void refusedGroovePressStops();

private:
    // The box focused in its window, with nothing on its way.
    QAbstractSpinBox* focusedBox(const Opener& opener, std::unique_ptr<QWidget>& dialog);

    // The working directory handed once to initSuite. It lives as long as the test object, so it
    // spans every row.
    QTemporaryDir workDir;
    // Plugged in anew by init before every row, so no row sees another row's log, faults or state.
    std::shared_ptr<dsp_sim::Processor> proc;
    // A QPointer becomes null if the window is deleted, instead of dangling.
    QPointer<QuelmoAudio> window;
};

void TypedValuesTest::initTestCase()
{
    // Runs once for the whole suite. Each row then plugs in its own processor and window in init.
    mainwindowsim::initSuite(workDir, 60000, 50);
}

void TypedValuesTest::init()
{
    // Every row starts against a newly plugged processor and a linked window. Waiting for the
    // processor to go idle and then clearing its log keeps the link's own requests out of every
    // requestsOf count.
    proc = mainwindowsim::plugIn("KRVA524", 0);
    window = mainwindowsim::showWindow();
    mainwindowsim::linkWindow(window);
    QVERIFY(proc->wait_idle());
    proc->clear_log();
}

void TypedValuesTest::cleanup()
{
    // Any fault a row added (refusedGroovePressStops adds a refusal) is removed before the window
    // and the processor are closed.
    proc->clear_faults();
    mainwindowsim::closeWindow(window, proc);
}

// Each setting gets two rows, one per commit, named like "mixer level, Enter". The columns give
// the commit, how to reach the box, the text typed, the command whose requests are counted, the
// library read-back and the value expected once committed.
void TypedValuesTest::typedValueIsWrittenOnCommit_data()
{
    QTest::addColumn<QString>("commit");
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("command");
    QTest::addColumn<Reader>("read");
    QTest::addColumn<double>("committed");

    // Enter, or the focus leaving the box with nothing else pressed.
    for (const char* commit : {"Enter", "focus out"}) {
        // Adds a row named after the setting and the commit and fills in the commit column first,
        // so each row below appends only the remaining columns.
        const auto row = [commit](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", name, commit) << QString::fromLatin1(commit);
        };

        row("mixer level") << inDialog<MatrixSettingDlg>("spinBox") << "57" << int(cmd_id::kMatrix)
                           << Reader([] {
                                  int enable = 0;
                                  int level = 0;
                                  // Reads the mixer cell at 0, 0 for the current audio source; the
                                  // enable flag is read but not used.
                                  xdsp_get_matrix(AppData::audioSource, 0, 0, &enable, &level);
                                  return double(level);
                              })
                           << 57.0;
        row("input volume") << inDialog<InputVolDlg>("") << "35" << int(cmd_id::kInputVolume) << Reader([] {
            int volume = 0;
            xdsp_dev_sys_get_inupt_volume(XDSP_SRC_AUX, &volume);
            return double(volume);
        }) << 35.0;
        row("noise gate") << inDialog<NoisegateDlg>("spinBox") << "12" << int(cmd_id::kSystem1) << Reader([] {
            int level = 0;
            xdsp_dev_sys_get_noisegate(&level);
            return double(level);
        }) << 12.0;
        // Power saving on: the box takes a time-out.
        const Opener powerSave = [](QuelmoAudio* w, std::unique_ptr<QWidget>& owned) {
            // Switches power saving on in the library, with 120 s, before the dialog opens. The
            // typed 35 therefore differs from what is held. If the library call fails, the opener
            // gives nullptr and the row fails on QVERIFY(box).
            return xdsp_dev_sys_set_powersave(1, 120) == 0 ? inDialog<PowerSaveDlg>("spinBox")(w, owned) : nullptr;
        };
        row("power saving") << powerSave << "35" << int(cmd_id::kSystem1) << Reader([] {
            int on = 0;
            int seconds = 0;
            xdsp_dev_sys_get_powersave(&on, &seconds);
            return double(seconds);
        }) << 35.0;
        row("delay in ms") << inDialog<DelayDlg>("delay_ms") << "10" << int(cmd_id::kChannelRecord) << Reader([] {
            float seconds = 0.0f;
            xdsp_audio_output_delay_get(0, &seconds);
            // The library holds the delay in seconds, so it is scaled to milliseconds to compare
            // with the typed 10.
            return double(seconds) * 1000.0;
        }) << 10.0;
        row("band gain") << inWindow("eqWidget4", "gainDoublespin") << "2.5" << int(cmd_id::kBandEq)
                         << Reader([] { return bandValue(false); }) << 2.5;
        row("band frequency") << inWindow("eqWidget4", "freqSpin") << "1250" << int(cmd_id::kBandEq)
                              << Reader([] { return bandValue(true); }) << 1250.0;
        row("master volume") << inWindow(nullptr, "totalVolumeDSB") << "-21.8" << int(cmd_id::kMainVolume)
                             << Reader([] {
                                    float gain = 0.0f;
                                    xdsp_dev_sys_get_main_volume(&gain, nullptr);
                                    return double(gain);
                                })
                             << -21.8;
    }
}

// Typing writes nothing; the commit (Enter, or the focus leaving the box)
// writes the typed value once, and the box keeps showing it.
void TypedValuesTest::typedValueIsWrittenOnCommit()
{
    QFETCH(QString, commit);
    QFETCH(Opener, opener);
    QFETCH(QString, typed);
    QFETCH(int, command);
    QFETCH(Reader, read);
    QFETCH(double, committed);

    std::unique_ptr<QWidget> dialog;
    // focusedBox cleared the processor log once the box had focus and nothing was pending. Only
    // the requests caused by typing or by the commit are counted.
    QAbstractSpinBox* box = focusedBox(opener, dialog);
    QVERIFY(box);

    // With all text selected, the keystrokes replace the shown value instead of being inserted
    // into it.
    box->selectAll();
    QTest::keyClicks(box, typed);
    // Gives any write the keystrokes might have started time to reach the queue, so the checks
    // below show that typing alone sent none.
    QTest::qWait(50);
    QVERIFY(window->writeQueue()->idle());
    QCOMPARE(requestsOf(*proc, std::uint16_t(command)), 0);

    // On "focus out" rows this block is skipped, and the clearFocus below is the only commit. On
    // "Enter" rows the focus-out is a second commit of the same value and must add no request.
    if (commit == QLatin1String("Enter")) {
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(window->writeQueue()->idle());
        QVERIFY(proc->wait_idle());
        QTRY_COMPARE(requestsOf(*proc, std::uint16_t(command)), 1);
        // The two values are compared in tenths after rounding, so a float held as -21.799999
        // still matches the expected -21.8.
        QCOMPARE(qRound(read() * 10), qRound(committed * 10));
    }

    // After Enter the focus leaving the box commits the same value again:
    // nothing more to write, also once a throttled box's interval is over.
    box->clearFocus();
    QTRY_VERIFY(!box->hasFocus());
    // Two of the delay widget's send intervals is long enough for a send held back by its throttle
    // to have gone out before the count is checked.
    QTest::qWait(2 * DelayChildWidget::kSendIntervalMs);
    QTRY_VERIFY(window->writeQueue()->idle());
    QVERIFY(proc->wait_idle());
    // Either path ends with exactly one request: Enter followed by focus-out gives one, and
    // focus-out alone gives one.
    QCOMPARE(requestsOf(*proc, std::uint16_t(command)), 1);
    QCOMPARE(qRound(read() * 10), qRound(committed * 10));
    // Read through the generic "value" property, because the box may be a QSpinBox or a
    // QDoubleSpinBox.
    QCOMPARE(qRound(box->property("value").toDouble() * 10), qRound(committed * 10));
}

// Each row pairs a main-window box with another way to change the same setting, and a reader of
// the simulated processor's own copy of it.
void TypedValuesTest::typedAgainAfterAnotherViewIsWritten_data()
{
    using namespace writeorder;
    using dsp_sim::band_rec::kFreq;
    using dsp_sim::band_rec::kGain;
    using dsp_sim::band_rec::kQ;
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<OtherView>("other");
    QTest::addColumn<ProcessorValue>("held");

    const ProcessorValue q = [](const dsp_sim::State& st) { return band4(st, kQ); };
    // The processor's band 4 Q set to 2.272, taken by a new link.
    const OtherView relinked = [](QuelmoAudio* w, dsp_sim::Processor& proc) {
        w->findChild<QPushButton*>(QStringLiteral("linkBtn"))->click();
        QTRY_COMPARE(w->currentLinkState(), 0);
        dsp_sim::State st = proc.state();
        dsp_sim::wire::put_u16(st.outputs.at(0).bands.at(3), kQ, 2272);
        proc.load_state(st);
        mainwindowsim::linkWindow(w);
    };
    QTest::newRow("band Q, Ctrl+wheel on the plot")
        << inWindow("eqWidget4", "qDoublespin") << "2"
        << OtherView([](QuelmoAudio* w, dsp_sim::Processor&) { ctrlWheel(w, 1); }) << q;
    QTest::newRow("band Q, arrow drag") << inWindow("eqWidget4", "qDoublespin") << "2"
                                        << OtherView([](QuelmoAudio* w, dsp_sim::Processor&) { dragQArrow(w, 1400.0); })
                                        << q;
    QTest::newRow("band Q, new link") << inWindow("eqWidget4", "qDoublespin") << "2" << relinked << q;
    QTest::newRow("band gain, handle drag")
        << inWindow("eqWidget4", "gainDoublespin") << "2.5"
        << OtherView([](QuelmoAudio* w, dsp_sim::Processor&) { dragBand(w, -4.0f); })
        << ProcessorValue([](const dsp_sim::State& st) { return band4(st, kGain); });
    QTest::newRow("band frequency, handle drag")
        << inWindow("eqWidget4", "freqSpin") << "1250"
        << OtherView([](QuelmoAudio* w, dsp_sim::Processor&) { dragHandle(w, 3, 800.0f, 3.0f); })
        << ProcessorValue([](const dsp_sim::State& st) { return band4(st, kFreq); });
    QTest::newRow("output gain, slider")
        << inWindow(nullptr, "channelGainDSB") << "-7.5"
        << OtherView([](QuelmoAudio* w, dsp_sim::Processor&) {
               // setValue emits valueChanged when the value changes, so the window handles it like
               // a move of the slider.
               w->findChild<QSlider*>(QStringLiteral("channelVolumeHSlider"))->setValue(-123);
           })
        << ProcessorValue([](const dsp_sim::State& st) {
               // Output 0's gain as the processor's channel record holds it, decoded through
               // wireGain.
               return wireGain(dsp_sim::wire::u16(st.outputs.at(0).channel, dsp_sim::channel_rec::kGain));
           });
    QTest::newRow("high-pass frequency, handle drag")
        << inWindow(nullptr, "hFreqSpin") << "150"
        << OtherView([](QuelmoAudio* w, dsp_sim::Processor&) { dragHandle(w, CustomEqPlot::kHighPassId, 180.0f, 0.0f); })
        << ProcessorValue([](const dsp_sim::State& st) {
               return double(dsp_sim::wire::u16(st.outputs.at(0).channel, dsp_sim::channel_rec::kHpFreq));
           });
    QTest::newRow("low-pass frequency, handle drag")
        << inWindow(nullptr, "lFreqSpin") << "9000"
        << OtherView([](QuelmoAudio* w, dsp_sim::Processor&) { dragHandle(w, CustomEqPlot::kLowPassId, 12000.0f, 0.0f); })
        << ProcessorValue([](const dsp_sim::State& st) {
               return double(dsp_sim::wire::u16(st.outputs.at(0).channel, dsp_sim::channel_rec::kLpFreq));
           });
}

// A value typed, changed by another view, and typed again: the box shows
// what the other view set, so the value typed again is an edit of its own
// and reaches the processor.
void TypedValuesTest::typedAgainAfterAnotherViewIsWritten()
{
    QFETCH(Opener, opener);
    QFETCH(QString, typed);
    QFETCH(OtherView, other);
    QFETCH(ProcessorValue, held);

    std::unique_ptr<QWidget> dialog;
    // Each round opens and focuses the box again, so focusedBox clears the log each time. A
    // QVERIFY inside the lambda returns only from the lambda, which is why every call is followed
    // by a currentTestFailed check.
    auto typeAndEnter = [&] {
        QAbstractSpinBox* box = focusedBox(opener, dialog);
        QVERIFY(box);
        box->selectAll();
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
        mainwindowsim::waitForWrites(window);
        QVERIFY(proc->wait_idle());
    };
    typeAndEnter();
    if (QTest::currentTestFailed())
        return;
    // The processor's value after the first typing, for example Q 2 on the Q rows. The other view
    // must move away from it, and the second typing must bring it back.
    const double first = held(proc->state());

    other(window, *proc);
    if (QTest::currentTestFailed())
        return;
    mainwindowsim::waitForWrites(window);
    QVERIFY(proc->wait_idle());
    // If the other view left the processor within 0.0005 of the first value, typing the same text
    // again would show nothing, so the row fails here instead.
    QVERIFY2(std::fabs(held(proc->state()) - first) > 0.0005, "the other view changed nothing");

    typeAndEnter();
    if (QTest::currentTestFailed())
        return;
    // The same text typed again must be written even though the box had sent that value before.
    // Otherwise the processor would keep the other view's value.
    QCOMPARE(held(proc->state()), first);
}

void TypedValuesTest::typedBeyondTheRangeTakesTheBound_data()
{
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<QString>("typed");
    // Each row's text lies beyond the box's range on the side this column names, for example 45000
    // for the low-pass frequency, above its maximum.
    QTest::addColumn<bool>("above");  // beyond the maximum, else below the minimum
    QTest::addColumn<int>("command");
    QTest::addColumn<Reader>("read");

    QTest::newRow("low-pass frequency") << inWindow(nullptr, "lFreqSpin") << "45000" << true
                                        << int(cmd_id::kChannelRecord) << Reader([] {
                                               int enable = 0, characteristic = 0, slope = 0;
                                               float freq = 0.0f;
                                               xdsp_audio_output_lpf_get(0, &enable, &characteristic, &freq, &slope);
                                               return double(freq);
                                           });
    QTest::newRow("output gain") << inWindow(nullptr, "channelGainDSB") << "-65" << false
                                 << int(cmd_id::kChannelRecord) << Reader([] {
                                        int invert = 0, mute = 0;
                                        float gain = 0.0f;
                                        xdsp_audio_output_gain_get(0, &invert, &gain, &mute);
                                        return double(gain);
                                    });
    QTest::newRow("master volume") << inWindow(nullptr, "totalVolumeDSB") << "12" << true
                                   << int(cmd_id::kMainVolume) << Reader([] {
                                          float gain = 0.0f;
                                          xdsp_dev_sys_get_main_volume(&gain, nullptr);
                                          return double(gain);
                                      });
    QTest::newRow("band gain") << inWindow("eqWidget4", "gainDoublespin") << "-655" << false
                               << int(cmd_id::kBandEq) << Reader([] { return bandValue(false); });
    QTest::newRow("delay in ms") << inDialog<DelayDlg>("delay_ms") << "1000" << true << int(cmd_id::kChannelRecord)
                                 << Reader([] {
                                        float seconds = 0.0f;
                                        xdsp_audio_output_delay_get(0, &seconds);
                                        return double(seconds) * 1000.0;
                                    });
}

// The keystroke that takes a box beyond its range gives it its bound (the
// box's validator alone would drop the digit), the user is told beside the
// box, and the commit writes the bound once.
void TypedValuesTest::typedBeyondTheRangeTakesTheBound()
{
    QFETCH(Opener, opener);
    QFETCH(QString, typed);
    QFETCH(bool, above);
    QFETCH(int, command);
    QFETCH(Reader, read);

    std::unique_ptr<QWidget> dialog;
    QAbstractSpinBox* box = focusedBox(opener, dialog);
    QVERIFY(box);
    // The bound is read from the box's own range, so the expected value follows however the box is
    // configured.
    const double bound = box->property(above ? "maximum" : "minimum").toDouble();

    box->selectAll();
    QTest::keyClicks(box, typed);
    // The tooltip must appear while typing, before any commit, and its text must name the side
    // that was crossed. On failure the actual text is printed.
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains(above ? QStringLiteral("最大值") : QStringLiteral("最小值")),
             qPrintable(QToolTip::text()));
    // Going past the range only changes the box; nothing is written before Enter.
    QCOMPARE(requestsOf(*proc, std::uint16_t(command)), 0);

    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(window->writeQueue()->idle());
    QVERIFY(proc->wait_idle());
    QTRY_COMPARE(requestsOf(*proc, std::uint16_t(command)), 1);
    // An exact comparison, since the box takes its bound itself rather than a computed value.
    QCOMPARE(box->property("value").toDouble(), bound);
    // The delay is held in whole sample periods: within one of the bound.
    QVERIFY2(std::fabs(read() - bound) < 0.03, qPrintable(QString::number(read())));
}

// Opens the box, makes its top-level window active, focuses the box, and waits until the write
// queue and the processor are idle before clearing the log. Any wait that times out gives nullptr.
// The window is activated first because Qt reports focus only for a widget in the active window.
QAbstractSpinBox* TypedValuesTest::focusedBox(const Opener& opener, std::unique_ptr<QWidget>& dialog)
{
    QAbstractSpinBox* box = opener(window, dialog);
    if (!box)
        return nullptr;
    QWidget* top = box->window();
    QApplication::setActiveWindow(top);
    if (!QTest::qWaitForWindowActive(top))
        return nullptr;
    box->setFocus(Qt::OtherFocusReason);
    if (!QTest::qWaitFor([box] { return box->hasFocus(); }))
        return nullptr;
    // Opening a dialog or focusing a box can start writes of its own. Waiting them out before the
    // log is cleared keeps them out of the counts.
    if (!QTest::qWaitFor([this] { return window->writeQueue()->idle(); }) || !proc->wait_idle())
        return nullptr;
    proc->clear_log();
    return box;
}

// Each slider by its object name as it stands, with the command its writes are counted under.
void TypedValuesTest::refusedGroovePressStops_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("command");
    QTest::newRow("gain slider") << "channelVolumeHSlider" << int(cmd_id::kChannelRecord);
    QTest::newRow("master slider") << "totalVlumeHSlider" << int(cmd_id::kMainVolume);
}

// The mouse held on the groove steps the slider again and again; the first
// step is refused, and no other goes out while the mouse is still down.
void TypedValuesTest::refusedGroovePressStops()
{
    QFETCH(QString, slider);
    QFETCH(int, command);

    auto* s = window->findChild<QSlider*>(slider);
    QVERIFY(s);
    {
        // Blocking signals moves the handle to the end without starting a write.
        const QSignalBlocker block(s);
        s->setValue(s->maximum());  // the handle at the right end: the press lands on the groove
    }
    // From here on, requests for this command are answered with the simulated processor's refused
    // status.
    proc->add_fault(std::uint16_t(command), dsp_sim::Fault::answer(dsp_sim::status::kRefused));
    // Collects the texts of the boxes shown while it lives.
    mainwindowsim::BoxWatcher boxes;
    // A tenth of the width at mid-height lies left of the handle parked at the right end, so the
    // press pages the slider instead of grabbing the handle.
    const QPoint groove(s->width() / 10, s->height() / 2);
    QTest::mousePress(s, Qt::LeftButton, {}, groove);
    // The refusal of the first page step shows exactly one box.
    QTRY_COMPARE(boxes.texts.size(), 1);
    // ProcessorValue well past the slider's repeat delay (500 ms, then a step every 50 ms).
    QTest::qWait(1200);
    QTest::mouseRelease(s, Qt::LeftButton, {}, groove);
    QTRY_VERIFY(window->writeQueue()->idle());
    QVERIFY(proc->wait_idle());
    // Over the 1200 ms hold the slider would have repeated its step many times, yet only one
    // request reached the processor and no second box appeared.
    QCOMPARE(requestsOf(*proc, std::uint16_t(command)), 1);
    QCOMPARE(boxes.texts.size(), 1);
}

QTEST_MAIN(TypedValuesTest)
#include "test_typedvalues.moc"
