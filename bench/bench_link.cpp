// The full link of a KRVA615 (handshake, model check, full read) to the
// simulated processor:
//   zero_latency    the processor answers as soon as its thread runs;
//   usb_full_speed  the processor models a full-speed USB HID link, one
//                   64-byte report per millisecond in each direction.
// Counters: requests and reports of one link, and floor_ms, the time the
// reports alone take on the USB link (one millisecond each, the exchanges
// following one another). Target: usb_full_speed within 1.2 x floor_ms
// (the x_floor counter).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "dsp_sim.h"
#include "qzt_log.h"
#include "xdsp_internal.h"
#include "xdsp_link_internal.h"
#include "xdsp_product_v2.h"

namespace {

// 64-byte reports that a frame of n payload bytes takes: 63 frame bytes each.
long reports_of(std::size_t payload)
{
    constexpr std::size_t kFrameOverhead = 9;
    constexpr std::size_t kPerReport = 63;
    return static_cast<long>((payload + kFrameOverhead + kPerReport - 1) / kPerReport);
}

void BM_LinkKrva615(benchmark::State& state, bool usb)
{
    qzt_log_set_level(1);
    dsp_sim::Processor sim("KRVA615", dsp_sim::Fixture::Distinct);
    sim.set_receiver([](const std::uint8_t* data, std::size_t size) {
        xdsp_com_send_data(data, static_cast<int>(size));
    });
    const dsp_sim::Timing timing = usb ? dsp_sim::Timing::usb_full_speed() : dsp_sim::Timing::immediate();
    sim.set_timing(timing);
    xdsp_keepalive_manual(1);
    const tCommCfg cfg = {&dsp_sim::Processor::write_callback, &sim, 4000};
    if (xdsp_open("KRVA615", 3, &cfg) != 0) {
        state.SkipWithError("xdsp_open failed");
        return;
    }

    long requests = 0;
    long reports = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        sim.clear_log();
        const auto t0 = std::chrono::steady_clock::now();
        const int r = xdsp_dev_connect(0);
        const auto t1 = std::chrono::steady_clock::now();
        if (r != 0) {
            state.SkipWithError("link failed");
            break;
        }
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        seconds += s;

        requests = 0;
        reports = 0;
        for (const dsp_sim::LogEntry& e : sim.log()) {
            if (e.dir == dsp_sim::LogEntry::Dir::Request) ++requests;
            reports += reports_of(e.payload.size());
        }
        // Back to not connected without a goodbye, so the next iteration
        // links the same processor again.
        xdsp_state().connected.store(0);
    }

    const double floor_ms = static_cast<double>(reports) * timing.report_period.count() / 1000.0;
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["reports"] = static_cast<double>(reports);
    state.counters["floor_ms"] = floor_ms;
    if (usb && state.iterations() > 0 && floor_ms > 0)
        state.counters["x_floor"] = seconds * 1000.0 / static_cast<double>(state.iterations()) / floor_ms;

    sim.stop();
    xdsp_close();
    xdsp_keepalive_manual(0);
}

BENCHMARK_CAPTURE(BM_LinkKrva615, zero_latency, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinkKrva615, usb_full_speed, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
