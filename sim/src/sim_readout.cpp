// The requests of the full read: every record the library reads at link
// time, answered from state.
#include "family.h"

#include <algorithm>

namespace dsp_sim::family {
namespace {

constexpr std::size_t kPresetNameMax = 36;

template <std::size_t N>
void answer_record(const Request& rq, Reply& rp, const std::array<std::uint8_t, N>& record) {
    if (!expect_size(rq, rp, 1)) return;
    rp.payload.assign(record.begin(), record.end());
}

// 0x0202 [output] -> channel record.
void on_channel(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 1)) return;
    const int out = rq.data[0];
    if (out >= ctx.shape.outputs) return rp.fail(status::kBadIndex);
    ChannelRecord c = ctx.state.outputs[out].channel;
    c[channel_rec::kIndex] = static_cast<std::uint8_t>(out);
    rp.payload.assign(c.begin(), c.end());
}

// 0x0308 [output, first band, count] -> the same three bytes and the band records.
void on_bands(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 3)) return;
    const int out = rq.data[0], first = rq.data[1], count = rq.data[2];
    if (out >= ctx.shape.outputs || count == 0 || first + count > ctx.shape.bands)
        return rp.fail(status::kBadIndex);
    rp.payload = {rq.data[0], rq.data[1], rq.data[2]};
    const Output& o = ctx.state.outputs[out];
    for (int b = first; b < first + count; ++b) rp.payload.insert(rp.payload.end(), o.bands[b].begin(), o.bands[b].end());
}

// 0x0306 [source, first row, count] -> the same three bytes and count x outputs cells.
void on_mixer(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 3)) return;
    const int source = rq.data[0], first = rq.data[1], count = rq.data[2];
    if (!ctx.shape.has_source(source)) return rp.fail(status::kBadIndex);
    const Mixer& m = ctx.state.mixers[source];
    if (count == 0 || first + count > m.rows ||
        3 + std::size_t(count) * m.columns > codec::kMaxPayload)
        return rp.fail(status::kBadIndex);
    rp.payload = {rq.data[0], rq.data[1], rq.data[2]};
    const auto begin = m.cells.begin() + std::ptrdiff_t(first) * m.columns;
    rp.payload.insert(rp.payload.end(), begin, begin + std::ptrdiff_t(count) * m.columns);
}

// 0x030a [output or 0xFF] -> tone record for that output byte.
void on_tone(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 1)) return;
    if (rq.data[0] != 0xFF && rq.data[0] >= ctx.shape.outputs) return rp.fail(status::kBadIndex);
    rp.payload.assign(ctx.state.tone.begin(), ctx.state.tone.end());
    rp.payload[tone_rec::kOutput] = rq.data[0];
}

void on_master(Context& ctx, const Request& rq, Reply& rp) { answer_record(rq, rp, ctx.state.master); }
void on_source(Context& ctx, const Request& rq, Reply& rp) { answer_record(rq, rp, ctx.state.source); }
void on_sys1(Context& ctx, const Request& rq, Reply& rp) { answer_record(rq, rp, ctx.state.sys1); }
void on_sys2(Context& ctx, const Request& rq, Reply& rp) { answer_record(rq, rp, ctx.state.sys2); }
void on_input_volume(Context& ctx, const Request& rq, Reply& rp) { answer_record(rq, rp, ctx.state.input_volume); }
void on_source_list(Context& ctx, const Request& rq, Reply& rp) { answer_record(rq, rp, ctx.state.source_list); }

// 0x0413: the lock flag. The password field goes out as zeros: the host does
// not keep it, and the processor does not give its password away.
void on_lock(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 1)) return;
    rp.payload.assign(lock_rec::kSize, 0);
    rp.payload[lock_rec::kFlag] = ctx.state.lock[lock_rec::kFlag];
}

// 0x0418 -> [count, count x {u16 gain, u8 flag}].
void on_zones(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 1)) return;
    rp.payload = {static_cast<std::uint8_t>(ctx.state.zones.size())};
    for (const auto& z : ctx.state.zones) rp.payload.insert(rp.payload.end(), z.begin(), z.end());
}

// 0x0402 -> [current preset index] then the names of the six slots, separated
// by ';' (an empty name for a free slot).
void on_presets(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 1)) return;
    rp.payload = {ctx.state.current_preset};
    for (std::size_t i = 0; i < ctx.state.preset_names.size(); ++i) {
        if (i > 0) rp.payload.push_back(';');
        const std::string& name = ctx.state.preset_names[i];
        rp.payload.insert(rp.payload.end(), name.begin(),
                          name.begin() + std::ptrdiff_t(std::min<std::size_t>(name.size(), kPresetNameMax)));
    }
}

}  // namespace

void register_readout(Registry& r) {
    r.add(0x0108, on_source_list);
    r.add(0x0202, on_channel);
    r.add(0x0302, on_master);
    r.add(0x0304, on_source);
    r.add(0x0306, on_mixer);
    r.add(0x0308, on_bands);
    r.add(0x030a, on_tone);
    r.add(0x0402, on_presets);
    r.add(0x0404, on_sys1);
    r.add(0x0406, on_sys2);
    r.add(0x0408, on_input_volume);
    r.add(0x0413, on_lock);
    r.add(0x0418, on_zones);
}

}  // namespace dsp_sim::family
