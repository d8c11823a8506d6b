// Receive-side parser throughput: full 1033-byte frames handed in as the
// HID link does, 63 bytes at a time. Target: at least 200 MB/s on one core.
#include "audiomsg.h"
#include "audiomsg_internal.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Response callback: counts each frame the parser delivers into the long long that user points at,
// and returns 0.
int count_frames(void* user, int, int, const void*, int)
{
    ++*static_cast<long long*>(user);
    return 0;
}

void BM_ParseFullFramesIn63BytePieces(benchmark::State& state)
{
    constexpr int kFrames = 64;
    constexpr int kPiece = 63;
    std::vector<std::uint8_t> stream;
    std::uint8_t frame[AMSG_MAX_FRAME];
    std::uint8_t payload[AMSG_MAX_PAYLOAD];
    // Each frame's payload pattern is shifted by its index f, so no two of the 64 frames carry the
    // same bytes.
    for (int f = 0; f < kFrames; ++f) {
        for (int i = 0; i < AMSG_MAX_PAYLOAD; ++i) {
            payload[i] = static_cast<std::uint8_t>(f * 31 + i * 7);
        }
        amsg_build_frame(0x0200 + f, 0x40, payload, AMSG_MAX_PAYLOAD, frame);
        stream.insert(stream.end(), frame, frame + AMSG_MAX_FRAME);
    }

    tAmsgInstance* inst = audiomsg_init(4000, 2048);
    long long delivered = 0;
    audiomsg_regist_respCmdCB(inst, count_frames, &delivered);
    const int size = static_cast<int>(stream.size());
    for (auto _ : state) {
        for (int pos = 0; pos < size; pos += kPiece) {
            // When fewer than 63 bytes remain, the last piece takes only what is left (size -
            // pos).
            const int n = size - pos < kPiece ? size - pos : kPiece;
            audiomsg_write_respData(inst, stream.data() + pos, n);
        }
    }
    // Every iteration feeds the whole stream, so it must deliver all 64 frames; any shortfall or
    // surplus across iterations shows as a mismatch.
    const long long expected = static_cast<long long>(state.iterations()) * kFrames;
    if (delivered != expected) {
        state.SkipWithError("frames were lost");
    }
    // Bytes per iteration times iterations gives the throughput figure in bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
    // kIsRate divides the delivered count by the elapsed time, giving frames per second.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    audiomsg_free(inst);
}
BENCHMARK(BM_ParseFullFramesIn63BytePieces);

} // namespace

BENCHMARK_MAIN();
