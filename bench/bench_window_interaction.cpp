// Interactive speed of the main window as a user feels it: the real window,
// offscreen, with the program's font and style sheet, linked to a simulated
// KRVA524 behind the fake hidapi at full-speed USB timing (one 64-byte report
// per millisecond each way), as the simulated program runs it. The window is
// driven through its UI only: mouse events on the plot, the strip and the
// sliders.
//
// A gesture goes as a mouse makes it: a press, a move every 8 ms, the
// release. Everything the window's event loop does meanwhile is timed, in
// steps: a move (or the press, or the release) with the events it posted
// (queued replots, paints); and between moves, each stretch of work the
// event loop did until the next move was due (the 300 ms transfer timer, the
// replies of the link, anything queued), also for 250 ms after the release.
// A step during which a report went out to the processor carried a write
// and is reported apart. The longest step is what the user waits for.
//
// Cases:
//   FullReplot        the reference: the plot replotted whole, 60 times, on a
//                     tuned output;
//   BandDrag          a band handle on the plot, 250 moves, the output's
//                     equaliser on (the drag of a tuned output);
//   BandDragFlat      the same on a flat output with its equaliser off: the
//                     first move switches the equaliser on;
//   BandDragLate      BandDrag with the processor answering 50 ms late;
//   CrossoverDrag     the high-pass handle on the plot, 250 moves;
//   BandEditorSlider  a band editor's gain slider held, 250 moves;
//   GainSlider        the output strip's gain slider held, 250 moves;
//   MasterSlider      the master volume slider held, 250 moves;
//   SwitchOutput      choosing the shown output, 40 clicks on the strip;
//   PhaseBoxLate      10 wheel steps of the phase box, one every 60 ms, with
//                     the processor answering 50 ms late;
//   CrossoverBoxLate  the same on the high-pass frequency box;
//   OffLadderShowLate the first show of an output whose 31 bands hold Qs off
//                     the step ladder (each is corrected and written back),
//                     the processor 50 ms late, watched for 2 s after.
// After the cases a summary gives, per case, the median and worst move step,
// the write-carrying steps, the release and the worst step of all, each also
// as a ratio to the full replot of the same run, and the targets: switching
// the output at most 30 ms, and no step of the late box and show cases as
// long as one late answer (50 ms): none may wait for the processor. A
// gesture's move recomputes its curve, which a full replot does not, so its
// time has no target against the replot: what a move costs is held to the
// instruction budget of bench/callgrind_band_drag.sh, which holds on any
// machine. The figures never fail the run; only a window that does not link
// does.
//
// With --instructions-band-drag N the program runs none of the cases: it
// makes one paced band drag of N moves on the tuned output and exits. Each
// move goes through talvorine_bench_move, so that an instruction counter can
// be switched on around it alone (bench/callgrind_band_drag.sh does so).
#include <benchmark/benchmark.h>

#include "appdata.h"
#include "appresources.h"
#include "quelmoaudio.h"
#include "widgets/bandeditor.h"
#include "widgets/channelframe.h"
#include "widgets/eqplot.h"
#include "widgets/plothandle.h"
#include "widgets/qsteptable.h"

#include "fakehid.h"
#include "qzt_log.h"
#include "xdsp_eq.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kMovePeriod = 8ms;         // a mouse reports a move every 8 ms
constexpr auto kAfterRelease = 250ms;     // watched after the release
constexpr auto kClickPeriod = 60ms;       // between the clicks on the strip
constexpr int kMoves = 250;
constexpr double kIdleRoundMs = 0.1;      // an event-loop round that did nothing
constexpr auto kLate = 50ms;

// The window and its simulated processor, made once for every case.
struct Session {
    std::shared_ptr<dsp_sim::Processor> proc;
    QuelmoAudio* window = nullptr;
    CustomEqPlot* plot = nullptr;
};
Session* gSession = nullptr;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

enum class Kind { Move, Press, Release, Between, Click, Replot };

struct Step {
    Kind kind;
    double ms;
    bool wrote;
};

// The steps of one case, in order.
struct CaseResult {
    std::string name;
    std::vector<Step> steps;
};
std::vector<CaseResult> gResults;

unsigned long writesSoFar() { return fakehid::counters().writes; }

// The events a step posted: the queued replot runs from a zero timer and
// posts the paint, so two rounds of the event loop see the step through.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Times the steps of one case.
class Recorder
{
public:
    explicit Recorder(std::string name) { result.name = std::move(name); }

    // fn and the events it posted, as one step.
    void step(Kind kind, const std::function<void()>& fn)
    {
        const unsigned long writes = writesSoFar();
        const auto t0 = Clock::now();
        fn();
        settle();
        const double ms = msSince(t0);
        result.steps.push_back({kind, ms, writesSoFar() != writes});
    }

    // Runs the event loop until `until`: each stretch of rounds that did
    // work is one step between moves.
    void runUntil(Clock::time_point until)
    {
        while (Clock::now() < until) {
            const unsigned long writes = writesSoFar();
            double busy = 0.0;
            for (;;) {
                const auto t0 = Clock::now();
                QCoreApplication::processEvents();
                const double ms = msSince(t0);
                if (ms < kIdleRoundMs) break;
                busy += ms;
            }
            if (busy > 0.0) {
                result.steps.push_back({Kind::Between, busy, writesSoFar() != writes});
            } else {
                const auto left = until - Clock::now();
                if (left > Clock::duration::zero()) std::this_thread::sleep_for(std::min<Clock::duration>(left, 200us));
            }
        }
    }

    // Hands the steps to the summary and the case's counters.
    void finish(benchmark::State& state)
    {
        std::vector<double> moves;
        double worst = 0.0;
        for (const Step& s : result.steps) {
            if (s.kind == Kind::Move || s.kind == Kind::Click || s.kind == Kind::Replot) moves.push_back(s.ms);
            worst = std::max(worst, s.ms);
        }
        if (moves.empty()) {
            state.SkipWithError("no steps");
            return;
        }
        std::sort(moves.begin(), moves.end());
        state.counters["steps"] = double(result.steps.size());
        state.counters["p50_ms"] = moves[moves.size() / 2];
        state.counters["max_ms"] = worst;
        gResults.push_back(std::move(result));
    }

private:
    CaseResult result;
};

void sendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

// One move of a gesture and the events it posted: the queued redraw and its
// paint. Kept out of line under a plain name so that a profiler can count
// exactly this work.
extern "C" __attribute__((noinline)) void talvorine_bench_move(QWidget* w, const QPointF* at)
{
    sendMouse(w, QEvent::MouseMove, *at, Qt::NoButton, Qt::LeftButton);
    settle();
}

namespace {

void click(QWidget* w)
{
    const QPoint at = w->rect().center();
    sendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// Lets the link's pending traffic drain between cases.
void idle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// A triangle wave over [-1, 1] with the given number of steps per period.
double triangle(int i, int period)
{
    const double phase = double(i % period) / double(period);
    return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
}

// One gesture on widget w: a press at start, `moves` moves along path(i)
// paced as a mouse paces them, the release at the last point, and the
// event loop watched after it.
void gesture(Recorder& rec, QWidget* w, QPointF start, const std::function<QPointF(int)>& path,
             int moves = kMoves)
{
    rec.step(Kind::Press, [&] { sendMouse(w, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton); });
    QPointF last = start;
    auto due = Clock::now() + kMovePeriod;
    for (int i = 0; i < moves; ++i) {
        rec.runUntil(due);
        due += kMovePeriod;
        last = path(i);
        rec.step(Kind::Move, [&] { talvorine_bench_move(w, &last); });
    }
    rec.runUntil(due);
    rec.step(Kind::Release, [&] { sendMouse(w, QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton); });
    rec.runUntil(Clock::now() + kAfterRelease);
}

// Shows output 0 again with a click on its frame, so the plot and the band
// editors load it from the library.
void reloadOutput0()
{
    if (ChannelFrame* frame = gSession->window->channelFrame(1)) click(frame->chLabel);
    settle();
    if (ChannelFrame* frame = gSession->window->channelFrame(0)) click(frame->chLabel);
    settle();
}

// Output 0 tuned (band 10 a +3 dB peak at 1 kHz, equaliser on) or flat with
// its equaliser off.
void prepareOutput0(bool flat)
{
    if (flat) {
        xdsp_audio_output_eq_reset(0);
        xdsp_audio_output_eq_set_enable(0, 0);
    } else {
        xdsp_audio_output_eq_set_bqf(0, 9, 1, XDSP_BQF_PEAK, 1000.0f, 1.414f, 3.0f);
        xdsp_audio_output_eq_set_enable(0, 1);
    }
    reloadOutput0();
    idle(200);
}

// Band 10 on the plot: sideways over a third of the plot and up and down
// over 12 dB.
bool dragBand10(Recorder& rec, int moves = kMoves)
{
    CustomEqPlot* plot = gSession->plot;
    plot->replot();
    settle();
    BqfItem* h = plot->findBandItem(9);
    if (!h) return false;
    const QPointF s = h->position->pixelPosition();
    gesture(rec, plot, s, [s](int i) {
        return s + QPointF(120.0 * triangle(i, kMoves / 2), -60.0 * std::sin(i * 0.07));
    }, moves);
    return true;
}

void BM_FullReplot(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        prepareOutput0(false);
        state.ResumeTiming();
        Recorder rec("FullReplot");
        CustomEqPlot* plot = gSession->plot;
        for (int i = 0; i < 60; ++i) {
            rec.step(Kind::Replot, [plot] { plot->replot(QCustomPlot::rpImmediateRefresh); });
            rec.runUntil(Clock::now() + kMovePeriod);
        }
        rec.finish(state);
        idle(100);
    }
}

void bandDragCase(benchmark::State& state, const char* name, bool flat, bool late)
{
    for (auto _ : state) {
        state.PauseTiming();
        prepareOutput0(flat);
        if (late) gSession->proc->set_latency(kLate);
        state.ResumeTiming();
        Recorder rec(name);
        const bool dragged = dragBand10(rec);
        state.PauseTiming();
        if (late) {
            gSession->proc->set_latency(0ms);
            idle(300);
        }
        state.ResumeTiming();
        if (!dragged) {
            state.SkipWithError("no band handle");
            return;
        }
        rec.finish(state);
        idle(150);
    }
}

void BM_BandDrag(benchmark::State& state) { bandDragCase(state, "BandDrag", false, false); }
void BM_BandDragFlat(benchmark::State& state) { bandDragCase(state, "BandDragFlat", true, false); }
void BM_BandDragLate(benchmark::State& state) { bandDragCase(state, "BandDragLate", false, true); }

void BM_CrossoverDrag(benchmark::State& state)
{
    for (auto _ : state) {
        Recorder rec("CrossoverDrag");
        CustomEqPlot* plot = gSession->plot;
        plot->replot();
        settle();
        BqfItem* h = plot->findBandItem(CustomEqPlot::kHighPassId);
        if (!h) {
            state.SkipWithError("no crossover handle");
            return;
        }
        const QPointF s = h->position->pixelPosition();
        gesture(rec, plot, s, [s](int i) { return s + QPointF(80.0 + 80.0 * triangle(i, kMoves / 2), 0.0); });
        rec.finish(state);
        idle(150);
    }
}

// Where the slider's handle is drawn: its value's place along the groove,
// by the style's own rule and handle length.
QPointF sliderHandleCentre(QSlider* slider)
{
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    const bool horizontal = slider->orientation() == Qt::Horizontal;
    const bool upsideDown = horizontal ? slider->invertedAppearance() : !slider->invertedAppearance();
    const int handle = slider->style()->pixelMetric(QStyle::PM_SliderLength, &opt, slider);
    const int length = horizontal ? slider->width() : slider->height();
    const double along = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), slider->value(),
                                                         length - handle, upsideDown)
                       + handle / 2.0;
    return horizontal ? QPointF(along, slider->height() / 2.0) : QPointF(slider->width() / 2.0, along);
}

// A slider held by its handle and moved over 30% of its length, towards its
// middle first and back, twice.
void sliderCase(benchmark::State& state, const char* name, const std::function<QSlider*()>& find)
{
    for (auto _ : state) {
        state.PauseTiming();
        prepareOutput0(false);
        state.ResumeTiming();
        QSlider* slider = find();
        if (!slider || !slider->isEnabled() || !slider->isVisible()) {
            state.SkipWithError("no slider to hold");
            return;
        }
        Recorder rec(name);
        const QPointF start = sliderHandleCentre(slider);
        const bool horizontal = slider->orientation() == Qt::Horizontal;
        const double length = horizontal ? slider->width() : slider->height();
        const double middle = length / 2.0;
        const double at = horizontal ? start.x() : start.y();
        const double span = 0.3 * length * (at < middle ? 1.0 : -1.0);
        const QPointF axis = horizontal ? QPointF(1.0, 0.0) : QPointF(0.0, 1.0);
        bool grabbed = false;
        gesture(rec, slider, start, [&](int i) {
            if (i == 0) grabbed = slider->isSliderDown();
            return start + axis * (span * (triangle(i + kMoves / 4, kMoves / 2) + 1.0) / 2.0);
        });
        if (!grabbed) {
            state.SkipWithError("the press missed the slider's handle");
            return;
        }
        rec.finish(state);
        idle(150);
    }
}

void BM_BandEditorSlider(benchmark::State& state)
{
    sliderCase(state, "BandEditorSlider", [] {
        auto* editor = gSession->window->findChild<EqCtrlWidget*>(QStringLiteral("eqWidget12"));
        return editor ? editor->findChild<QSlider*>(QStringLiteral("verticalSlider")) : nullptr;
    });
}

void BM_GainSlider(benchmark::State& state)
{
    sliderCase(state, "GainSlider",
               [] { return gSession->window->findChild<QSlider*>(QStringLiteral("channelVolumeHSlider")); });
}

void BM_MasterSlider(benchmark::State& state)
{
    sliderCase(state, "MasterSlider",
               [] { return gSession->window->findChild<QSlider*>(QStringLiteral("totalVlumeHSlider")); });
}

void BM_SwitchOutput(benchmark::State& state)
{
    for (auto _ : state) {
        Recorder rec("SwitchOutput");
        const int outputs = AppData::outputCount();
        for (int i = 0; i < 40; ++i) {
            ChannelFrame* frame = gSession->window->channelFrame((i + 1) % outputs);
            if (!frame) break;
            rec.step(Kind::Click, [frame] { click(frame->chLabel); });
            rec.runUntil(Clock::now() + kClickPeriod);
        }
        rec.finish(state);
        // Back to the first output for the other cases.
        if (ChannelFrame* frame = gSession->window->channelFrame(0)) click(frame->chLabel);
        settle();
        idle(150);
    }
}

void wheelUp(QWidget* w)
{
    const QPointF at(w->rect().center());
    QWheelEvent e(at, QPointF(w->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Ten wheel steps of a box of the window, with the processor late; the
// writes they post reach the processor.
void boxStepsLate(benchmark::State& state, const char* name, QWidget* box)
{
    Recorder rec(name);
    const double before = box ? box->property("value").toDouble() : 0.0;
    const unsigned long writes = writesSoFar();
    gSession->proc->set_latency(kLate);
    for (int i = 0; i < 10 && box; ++i) {
        rec.step(Kind::Click, [box] { wheelUp(box); });
        rec.runUntil(Clock::now() + kClickPeriod);
    }
    rec.runUntil(Clock::now() + kAfterRelease);
    gSession->proc->set_latency(0ms);
    idle(800);
    if (!box || box->property("value").toDouble() == before || writesSoFar() == writes) {
        state.SkipWithError("the box did not step");
        return;
    }
    rec.finish(state);
}

void BM_PhaseBoxLate(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // The phase box takes edits on an output whose role is of band 6:
        // output 0 gets one that no output holds.
        int position = 0, band = 0;
        xdsp_audio_output_speaker_get(0, &position, &band);
        QList<int> positions, bands;
        AppData::readSpeakerLists(positions, bands);
        bool given = band == 6;
        for (int p = 1; p < 16 && !given; ++p) {
            bool held = false;
            for (int i = 0; i < positions.size(); ++i) held = held || (positions[i] == p && bands[i] == 6);
            given = !held && xdsp_audio_output_speaker_set(0, p, 6) == XDSP_OK;
        }
        xdsp_audio_output_phase_set(0, 0.0f);
        reloadOutput0();
        idle(200);
        auto* box = gSession->window->findChild<QWidget*>(QStringLiteral("PhaseValue"));
        state.ResumeTiming();
        if (!given || !box || !box->isEnabled()) {
            state.SkipWithError("no output takes a phase");
            return;
        }
        boxStepsLate(state, "PhaseBoxLate", box);
        state.PauseTiming();
        xdsp_audio_output_speaker_set(0, position, band);
        reloadOutput0();
        idle(200);
        state.ResumeTiming();
    }
}

void BM_CrossoverBoxLate(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        xdsp_audio_output_hpf_set(0, 1, 0, 40.0f, 3);
        reloadOutput0();
        idle(200);
        state.ResumeTiming();
        boxStepsLate(state, "CrossoverBoxLate", gSession->window->findChild<QWidget*>(QStringLiteral("hFreqSpin")));
    }
}

void BM_OffLadderShowLate(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Output 2's bands in the library with a Q between two steps.
        float q = 1.3f;
        while (snapQ(q) == q) q += 0.01f;
        for (int band = 0; band < AppData::eqBandCount(); ++band)
            xdsp_audio_output_eq_set_bqf(1, band, 1, XDSP_BQF_PEAK, 100.0f * float(band + 1), q, 1.0f);
        reloadOutput0();
        idle(200);
        gSession->proc->set_latency(kLate);
        ChannelFrame* frame = gSession->window->channelFrame(1);
        state.ResumeTiming();
        if (!frame) {
            state.SkipWithError("no second output");
            return;
        }
        Recorder rec("OffLadderShowLate");
        rec.step(Kind::Click, [frame] { click(frame->chLabel); });
        rec.runUntil(Clock::now() + 2000ms);
        state.PauseTiming();
        gSession->proc->set_latency(0ms);
        idle(2000);
        float held = 0.0f;
        xdsp_audio_output_eq_get_bqf(1, AppData::eqBandCount() - 1, nullptr, nullptr, nullptr, &held, nullptr);
        reloadOutput0();
        idle(200);
        state.ResumeTiming();
        if (held != snapQ(q)) {
            state.SkipWithError("the Qs were not corrected");
            return;
        }
        rec.finish(state);
    }
}

BENCHMARK(BM_FullReplot)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandDrag)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandDragFlat)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandDragLate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossoverDrag)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandEditorSlider)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GainSlider)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasterSlider)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchOutput)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhaseBoxLate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossoverBoxLate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffLadderShowLate)->Iterations(1)->Unit(benchmark::kMillisecond);

// Median and worst of a set of step times; -1 when there are none.
struct Spread {
    std::size_t n = 0;
    double median = -1.0;
    double worst = -1.0;
};

Spread spread(std::vector<double> ms)
{
    Spread s;
    s.n = ms.size();
    if (ms.empty()) return s;
    std::sort(ms.begin(), ms.end());
    s.median = ms[ms.size() / 2];
    s.worst = ms.back();
    return s;
}

std::string figure(double ms)
{
    char text[32];
    if (ms < 0)
        std::snprintf(text, sizeof text, "%7s", "-");
    else
        std::snprintf(text, sizeof text, "%7.2f", ms);
    return text;
}

const char* verdict(bool met) { return met ? "MET" : "MISSED"; }

void printSummary()
{
    const CaseResult* reference = nullptr;
    for (const CaseResult& r : gResults)
        if (r.name == "FullReplot") reference = &r;
    std::vector<double> replots;
    if (reference)
        for (const Step& s : reference->steps)
            if (s.kind == Kind::Replot) replots.push_back(s.ms);
    const double ref = spread(replots).median;

    std::printf("\nWindow interaction, ms. Moves every %lld ms; a write step is any step during which a "
                "report went out.\n",
                static_cast<long long>(kMovePeriod.count()));
    std::printf("%-17s %5s %7s %7s | %5s %7s %7s | %7s | %7s %6s\n", "case", "moves", "median", "worst", "write",
                "median", "worst", "release", "worst", "x ref");
    struct Row {
        std::string name;
        Spread moves;
        double worst;
    };
    std::vector<Row> rows;
    for (const CaseResult& r : gResults) {
        std::vector<double> moves, writes;
        double release = -1.0;
        double worst = 0.0;
        for (const Step& s : r.steps) {
            if (s.kind == Kind::Move || s.kind == Kind::Click || s.kind == Kind::Replot) moves.push_back(s.ms);
            if (s.wrote) writes.push_back(s.ms);
            if (s.kind == Kind::Release) release = s.ms;
            worst = std::max(worst, s.ms);
        }
        const Spread m = spread(moves);
        const Spread w = spread(writes);
        std::printf("%-17s %5zu %s %s | %5zu %s %s | %s | %s %6.2f\n", r.name.c_str(), m.n, figure(m.median).c_str(),
                    figure(m.worst).c_str(), w.n, figure(w.median).c_str(), figure(w.worst).c_str(),
                    figure(release).c_str(), figure(worst).c_str(), ref > 0 ? worst / ref : 0.0);
        rows.push_back({r.name, m, worst});
    }

    std::printf("\nTargets:\n");
    for (const Row& row : rows) {
        if (row.name == "PhaseBoxLate" || row.name == "CrossoverBoxLate" || row.name == "OffLadderShowLate") {
            const double late = double(kLate.count());
            std::printf("  %-17s worst step  %7.2f ms     < %.0f ms     %s\n", row.name.c_str(), row.worst, late,
                        verdict(row.worst < late));
        } else if (row.name == "SwitchOutput") {
            std::printf("  %-17s worst step  %7.2f ms     <= 30 ms     %s\n", row.name.c_str(), row.worst,
                        verdict(row.worst <= 30.0));
        }
    }
    std::printf("  The gestures' moves: the instruction budget of bench/callgrind_band_drag.sh (9M a move at\n"
                "  device pixel ratio 1, times the ratio squared); their times are above, for reading.\n");
}

// Opens the window as the simulated program does and links it.
bool openSession(Session* s)
{
    AppData::setModelType(0);  // KRVA524
    AppData::setCurrentChannel(0);
    dsp_sim::Options options;
    options.model = "KRVA524";
    s->proc = fakehid::plug_in(options);
    s->proc->set_timing(dsp_sim::Timing::usb_full_speed());
    // No device notices: the window is linked once, below.
    QuelmoAudio::setNotifierFactory([](QObject*) { return nullptr; });
    s->window = QuelmoAudio::getInstance();
    s->window->initialRefresh();
    s->window->show();
    s->window->sl_open_hid();
    QElapsedTimer t;
    t.start();
    while (s->window->currentLinkState() != 2 && t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    if (s->window->currentLinkState() != 2) {
        std::fprintf(stderr, "bench_window_interaction: the simulated processor did not link\n");
        return false;
    }
    s->plot = s->window->findChild<CustomEqPlot*>(QStringLiteral("eqPlot"));
    if (!s->plot) return false;
    idle(300);
    return true;
}

}  // namespace

// The band drag alone, for an instruction count of its moves.
int instructionsBandDrag(int moves)
{
    prepareOutput0(false);
    const QSize size = gSession->plot->size();
    std::printf("plot %dx%d, %d moves\n", size.width(), size.height(), moves);
    Recorder rec("BandDrag");
    return dragBand10(rec, moves) ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qzt_log_set_level(1);
    // The window reads and writes "./info.txt".
    QTemporaryDir workDir;
    if (!workDir.isValid() || !QDir::setCurrent(workDir.path())) return 1;
    AppResources::init();
    AppResources::applyApplicationFont(app);
    AppResources::applyStyleSheet(app);
    AppResources::installTranslator(app);

    int instructionMoves = 0;
    if (argc == 3 && std::string(argv[1]) == "--instructions-band-drag") {
        instructionMoves = std::max(1, std::atoi(argv[2]));
        argc = 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Session session;
    gSession = &session;
    if (!openSession(&session)) return 1;
    int result = 0;
    if (instructionMoves > 0) {
        result = instructionsBandDrag(instructionMoves);
    } else {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        printSummary();
    }

    delete session.window;
    fakehid::unplug();
    if (session.proc) session.proc->stop();
    return result;
}
