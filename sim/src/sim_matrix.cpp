// Mixer rows (0x0305), master volume (0x0301), sources (0x0303) and input
// volumes (0x0407): the records of what the processor plays and how loud.
// A byte (or word) of all ones leaves its field as it is; a request that
// holds a value out of range is refused whole.
#include "family.h"

namespace dsp_sim::family {
namespace {

constexpr std::uint8_t kUnchanged = wire::kUnchanged8;
constexpr std::uint8_t kInputVolumeMax = 50;

// [source 1..10, first row, count n] and n x outputs cell bytes.
void on_mixer_rows(Context& ctx, const Request& rq, Reply& rp) {
    if (rq.size < 3) return rp.fail(status::kBadLength);
    const int source = rq.data[0], first = rq.data[1], count = rq.data[2];
    if (!ctx.shape.has_source(source)) return rp.fail(status::kBadIndex);
    Mixer& m = ctx.state.mixers[source];
    if (count == 0 || first + count > m.rows) return rp.fail(status::kBadIndex);
    if (rq.size != 3 + std::size_t(count) * m.columns) return rp.fail(status::kBadLength);
    const std::uint8_t* cells = rq.data + 3;
    for (int r = 0; r < count; ++r)
        for (int j = 0; j < m.columns; ++j) wire::merge_u8(&m.at(first + r, j), cells[r * m.columns + j]);
}

// [u16 gain (dB + 60) x 10, u8 mute].
void on_master(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, master_rec::kSize)) return;
    wire::merge_u16(ctx.state.master.data() + master_rec::kGain, rq.data + master_rec::kGain);
    wire::merge_u8(&ctx.state.master[master_rec::kMute], rq.data[master_rec::kMute]);
}

// [current source 1..10, mix source 0..10].
void on_sources(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, source_rec::kSize)) return;
    const std::uint8_t current = rq.data[source_rec::kCurrent], mix = rq.data[source_rec::kMix];
    if (current != kUnchanged && (current < 1 || current >= kSourceCount)) return rp.fail(status::kBadIndex);
    if (!wire::byte_ok(mix, kSourceCount - 1)) return rp.fail(status::kBadIndex);
    wire::merge_u8(&ctx.state.source[source_rec::kCurrent], current);
    wire::merge_u8(&ctx.state.source[source_rec::kMix], mix);
}

// Byte k: the volume 0..50 of source k + 1.
void on_input_volume(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, kInputVolumeSize)) return;
    for (std::size_t k = 0; k < kInputVolumeSize; ++k)
        if (!wire::byte_ok(rq.data[k], kInputVolumeMax)) return rp.fail(status::kBadIndex);
    for (std::size_t k = 0; k < kInputVolumeSize; ++k) wire::merge_u8(&ctx.state.input_volume[k], rq.data[k]);
}

}  // namespace

void register_matrix(Registry& r) {
    r.add(0x0301, on_master);
    r.add(0x0303, on_sources);
    r.add(0x0305, on_mixer_rows);
    r.add(0x0407, on_input_volume);
}

}  // namespace dsp_sim::family
