// Response-curve speed: one output's line as the plot computes it
// (33 nodes, 800 points, 96000 Hz, logarithmic axis 20 Hz .. 20 kHz).
//
// Targets (single core): a full recompute, 31 distinct bands plus both
// crossovers at 48 dB/oct and the summed line, within 1 ms; one band changed
// and the line read again within 50 us. Each benchmark reports its target
// and whether the measured mean meets it. tools/time_response_curve.py runs
// the full recompute beside scipy.signal.sosfreqz on the same cascade.
#include "effectRespCurv.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kNodes = 33;
constexpr int kPoints = 800;
constexpr int kFs = 96000;

// The bench cascade; tools/time_response_curve.py builds the same one.
const float kCentres[31] = {20,   25,   32,   40,   50,   63,   80,    100,   125,   160,   200,
                            250,  315,  400,  500,  630,  800,  1000,  1250,  1600,  2000,  2500,
                            3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
float bandGain(int i) { return -12.0f + 0.8f * i; }
float bandQ(int i) { return 0.5f + 0.25f * (i % 9) + 0.01f * i; }
constexpr float kLowPassHz = 8000.0f;
constexpr float kHighPassHz = 60.0f;

tEffectRespCurv* plotCurve() {
    tEffectRespCurv* c = effectRespCurv_create(kNodes, kPoints, kFs, 0);
    effectRespCurv_set_xZone(c, 20.0f, 20000.0f);
    for (int n = 0; n < 31; ++n) effectRespCurv_add_bqf(c, n);
    effectRespCurv_add_xover(c, 31);
    effectRespCurv_add_xover(c, 32);
    return c;
}

void setAll(tEffectRespCurv* c) {
    for (int n = 0; n < 31; ++n)
        effectRespCurv_set_bqf(c, n, 1, XDSP_BQF_PEAK, bandGain(n), bandQ(n), kCentres[n]);
    effectRespCurv_set_xover(c, 31, 1, XDSP_XOVER_LOWPASS, XDSP_XOVER_BUTTERWORTH, kLowPassHz, XDSP_XOVER_SLOPE_48DB);
    effectRespCurv_set_xover(c, 32, 1, XDSP_XOVER_HIGHPASS, XDSP_XOVER_BUTTERWORTH, kHighPassHz, XDSP_XOVER_SLOPE_48DB);
}

void reportTarget(benchmark::State& state, double seconds, double targetUs) {
    const double meanUs = seconds * 1e6 / double(state.iterations());
    state.counters["target_us"] = targetUs;
    state.counters["meets_target"] = meanUs <= targetUs ? 1.0 : 0.0;
}

void BM_FullRecompute(benchmark::State& state) {
    tEffectRespCurv* c = plotCurve();
    std::vector<float> line(kPoints);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        setAll(c);
        effectRespCurv_get_line(c, line.data());
        benchmark::DoNotOptimize(line.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    reportTarget(state, dt.count(), 1000.0);
    effectRespCurv_destroy(c);
}
BENCHMARK(BM_FullRecompute)->Unit(benchmark::kMicrosecond);

void BM_SingleBandUpdate(benchmark::State& state) {
    tEffectRespCurv* c = plotCurve();
    setAll(c);
    std::vector<float> line(kPoints);
    int step = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A drag: the band's frequency and gain move a little each time.
        const float f = 1000.0f + float(step % 64);
        const float g = bandGain(17) + 0.05f * float(step % 32);
        ++step;
        effectRespCurv_set_bqf(c, 17, 1, XDSP_BQF_PEAK, g, bandQ(17), f);
        effectRespCurv_get_line(c, line.data());
        benchmark::DoNotOptimize(line.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    reportTarget(state, dt.count(), 50.0);
    effectRespCurv_destroy(c);
}
BENCHMARK(BM_SingleBandUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
