// Interactive speed of the main window: the real window, offscreen, with the
// program's font and style sheet, linked to a simulated KRVA524 behind the
// fake hidapi at full-speed USB timing (one 64-byte report per millisecond
// each way), as the simulated program runs it.
//
// Each case delivers one gesture step by step and times every step: the
// input event is delivered and then the events it posted (queued replots,
// paints, the 300 ms transfer timers and the replies of the link) are
// processed. Counters, in microseconds: p50_us, p90_us and max_us of the
// steps, and max_x_p50, the worst step over the median.
//   BM_BandDrag       a band handle on the plot, 400 mouse moves, the
//                     output's equaliser on (the drag of a tuned output);
//   BM_BandDragFlat   the same on a flat output with its equaliser off: the
//                     first move switches the equaliser on (two awaited
//                     requests and the other 30 bands shown again);
//   BM_CrossoverDrag  the high-pass handle on the plot, 400 mouse moves;
//   BM_GainSlider     a band editor's gain slider held, 400 mouse moves, the
//                     output's equaliser on;
//   BM_SwitchOutput   choosing the shown output, 40 clicks on the strip (the
//                     reload of its bands, crossovers and curve).
// Targets: a drag's worst step at most 8 ms and at most 4 x its median;
// switching the output at most 30 ms.
#include <benchmark/benchmark.h>

#include "appdata.h"
#include "appresources.h"
#include "quelmoaudio.h"
#include "widgets/bandeditor.h"
#include "widgets/channelframe.h"
#include "widgets/eqplot.h"
#include "widgets/plothandle.h"

#include "fakehid.h"
#include "qzt_log.h"
#include "xdsp_eq.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The window and its simulated processor, made once for every case.
struct Session {
    std::shared_ptr<dsp_sim::Processor> proc;
    QuelmoAudio* window = nullptr;
    CustomEqPlot* plot = nullptr;
};
Session* gSession = nullptr;

void sendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The events a step posted: the queued replot runs from a zero timer and
// posts the paint, so two rounds of the event loop see the step through.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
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

void report(benchmark::State& state, std::vector<double> us)
{
    if (us.empty()) {
        state.SkipWithError("no steps");
        return;
    }
    std::sort(us.begin(), us.end());
    const auto at = [&](double p) { return us[std::min(us.size() - 1, std::size_t(p * double(us.size())))]; };
    const double p50 = at(0.5);
    state.counters["steps"] = double(us.size());
    state.counters["p50_us"] = p50;
    state.counters["p90_us"] = at(0.9);
    state.counters["max_us"] = us.back();
    state.counters["max_x_p50"] = p50 > 0 ? us.back() / p50 : 0.0;
}

// Runs steps 0..n-1 of a gesture, timing each one with its settle.
std::vector<double> timeSteps(int n, const std::function<void(int)>& step)
{
    std::vector<double> us;
    us.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const auto t0 = Clock::now();
        step(i);
        settle();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return us;
}

// A triangle wave over [-1, 1] with the given number of steps per period.
double triangle(int i, int period)
{
    const double phase = double(i % period) / double(period);
    return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
}

// A drag of a plot handle: press on it, n moves along path(i), release.
std::vector<double> dragHandle(int id, int n, const std::function<QPointF(QPointF, int)>& path)
{
    CustomEqPlot* plot = gSession->plot;
    plot->replot();
    BqfItem* h = plot->findBandItem(id);
    if (!h) return {};
    const QPointF start = h->position->pixelPosition();
    sendMouse(plot, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    settle();
    QPointF last = start;
    std::vector<double> us = timeSteps(n, [&](int i) {
        last = path(start, i);
        sendMouse(plot, QEvent::MouseMove, last, Qt::NoButton, Qt::LeftButton);
    });
    sendMouse(plot, QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton);
    settle();
    return us;
}

// Shows output 0 again, as a click on its frame does, so the plot and the
// band editors load it from the library.
void reloadOutput0()
{
    gSession->window->sl_channelFrame_pressed(1);
    gSession->window->sl_channelFrame_pressed(0);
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

// Band 10: sideways over a third of the plot and up and down over 12 dB.
std::vector<double> dragBand10()
{
    return dragHandle(9, 400, [](QPointF s, int i) {
        return s + QPointF(120.0 * triangle(i, 200), -60.0 * std::sin(i * 0.07));
    });
}

void BM_BandDrag(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        prepareOutput0(false);
        state.ResumeTiming();
        report(state, dragBand10());
        idle(150);
    }
}

void BM_BandDragFlat(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        prepareOutput0(true);
        state.ResumeTiming();
        report(state, dragBand10());
        idle(150);
    }
}

void BM_CrossoverDrag(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> us = dragHandle(CustomEqPlot::kHighPassId, 400, [](QPointF s, int i) {
            return s + QPointF(80.0 + 80.0 * triangle(i, 200), 0.0);
        });
        report(state, us);
        idle(150);
    }
}

QPoint sliderHandleCentre(QSlider* slider)
{
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.subControls = QStyle::SC_None;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = slider->orientation();
    opt.maximum = slider->maximum();
    opt.minimum = slider->minimum();
    opt.tickPosition = slider->tickPosition();
    opt.tickInterval = slider->tickInterval();
    opt.upsideDown = slider->orientation() == Qt::Horizontal ? slider->invertedAppearance()
                                                             : !slider->invertedAppearance();
    opt.direction = Qt::LeftToRight;
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    opt.singleStep = slider->singleStep();
    opt.pageStep = slider->pageStep();
    return slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider).center();
}

void BM_GainSlider(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        prepareOutput0(false);
        state.ResumeTiming();
        auto* editor = gSession->window->findChild<EqCtrlWidget*>(QStringLiteral("eqWidget12"));
        QSlider* slider = editor ? editor->findChild<QSlider*>(QStringLiteral("verticalSlider")) : nullptr;
        if (!slider) {
            state.SkipWithError("no gain slider");
            return;
        }
        const QPoint start = sliderHandleCentre(slider);
        sendMouse(slider, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        settle();
        QPointF last = start;
        const double span = slider->height() * 0.3;
        std::vector<double> us = timeSteps(400, [&](int i) {
            last = QPointF(start) + QPointF(0.0, -span * std::sin(i * 0.05));
            sendMouse(slider, QEvent::MouseMove, last, Qt::NoButton, Qt::LeftButton);
        });
        sendMouse(slider, QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton);
        settle();
        report(state, us);
        idle(150);
    }
}

void BM_SwitchOutput(benchmark::State& state)
{
    for (auto _ : state) {
        const int outputs = AppData::outputCount();
        std::vector<double> us = timeSteps(40, [&](int i) {
            ChannelFrame* frame = gSession->window->channelFrame((i + 1) % outputs);
            if (!frame) return;
            const QPoint at = frame->chLabel->rect().center();
            sendMouse(frame->chLabel, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            sendMouse(frame->chLabel, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        });
        report(state, us);
        // Back to the first output for the other cases.
        if (ChannelFrame* frame = gSession->window->channelFrame(0)) {
            const QPoint at = frame->chLabel->rect().center();
            sendMouse(frame->chLabel, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            sendMouse(frame->chLabel, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
            settle();
        }
        idle(150);
    }
}

BENCHMARK(BM_BandDrag)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandDragFlat)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossoverDrag)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GainSlider)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchOutput)->Iterations(1)->Unit(benchmark::kMillisecond);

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

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Session session;
    gSession = &session;
    if (!openSession(&session)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    delete session.window;
    fakehid::unplug();
    if (session.proc) session.proc->stop();
    return 0;
}
