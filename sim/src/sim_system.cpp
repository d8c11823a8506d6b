// Processor-wide settings: the sys1 record (0x0403), the virtual-surround
// bytes of the sys2 record (0x0405, shared with the speaker and joint bytes
// of the output family), the tone record (0x0309) and the factory reset
// (0x0409). A byte (or word) of all ones leaves its field as it is; a request
// that holds a value out of range is refused whole.
#include "family.h"
#include "preset_store.h"

namespace dsp_sim::family {
namespace {

constexpr std::uint8_t kUnchanged = wire::kUnchanged8;
constexpr std::uint8_t kNoiseGateMax = 20;
constexpr std::uint8_t kAttenuationMax = 100;
// Tone levels -12 .. +12 dB in wire form.
constexpr std::uint16_t kToneMin = 480, kToneMax = 720;

void on_sys1(Context& ctx, const Request& rq, Reply& rp) {
    using namespace sys1_rec;
    if (!expect_size(rq, rp, kSize)) return;
    const std::uint8_t* d = rq.data;
    using wire::byte_ok;
    if (!byte_ok(d[kNoiseGate], kNoiseGateMax) || !byte_ok(d[kAttenuation], kAttenuationMax) ||
        !byte_ok(d[kBootSource], kSourceCount - 1) || !byte_ok(d[kDynBass], 1) || !byte_ok(d[kBridge], 1) ||
        !byte_ok(d[kAmplifier], 1))
        return rp.fail(status::kBadIndex);
    std::array<std::uint8_t, kSize>& s = ctx.state.sys1;
    for (std::size_t i : {kNoiseGate, kAttenuation, kBootSource, kOnDelay, kOffDelay, kReverse, kVoice, kDynBass,
                          kBridge, kAmplifier})
        wire::merge_u8(&s[i], d[i]);
    // The power-save word is left as it is when its low byte is 0xFF.
    if (d[kPowerSave] != kUnchanged) {
        s[kPowerSave] = d[kPowerSave];
        s[kPowerSave + 1] = d[kPowerSave + 1];
    }
}

// Bytes 2 and 3 of the sys2 record: the virtual 2D and 3D surround switches.
void on_sys2_surround(Context& ctx, const Request& rq, Reply& rp) {
    using namespace sys2_rec;
    if (!expect_size(rq, rp, kSize)) return;
    if (!wire::byte_ok(rq.data[kVirtual2D], 1) || !wire::byte_ok(rq.data[kVirtual3D], 1))
        return rp.fail(status::kBadIndex);
    wire::merge_u8(&ctx.state.sys2[kVirtual2D], rq.data[kVirtual2D]);
    wire::merge_u8(&ctx.state.sys2[kVirtual3D], rq.data[kVirtual3D]);
}

// [output or 0xFF for all, u16 tone 2, u16 tone 1, u16 tone 0]. The
// processor keeps one set of tone levels for all outputs.
void on_tone(Context& ctx, const Request& rq, Reply& rp) {
    using namespace tone_rec;
    if (!expect_size(rq, rp, kSize)) return;
    if (rq.data[kOutput] != kUnchanged && rq.data[kOutput] >= ctx.shape.outputs) return rp.fail(status::kBadIndex);
    for (std::size_t off : {kTone2, kTone1, kTone0}) {
        const std::uint16_t v = wire::u16(rq.data + off);
        if (v != wire::kUnchanged16 && (v < kToneMin || v > kToneMax)) return rp.fail(status::kBadIndex);
    }
    for (std::size_t off : {kTone2, kTone1, kTone0}) wire::merge_u16(ctx.state.tone.data() + off, rq.data + off);
}

// [0]: every setting back to the product's defaults, the stored presets
// erased and the lock cleared (flag and password). The source list and the
// status bytes are the processor's own and stay.
void on_factory_reset(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 1)) return;
    if (rq.data[0] != 0) return rp.fail(status::kBadIndex);
    State fresh = make_default_state(ctx.shape);
    const State& old = ctx.state;
    fresh.source_list = old.source_list;
    fresh.storage = old.storage;
    fresh.bluetooth = old.bluetooth;
    fresh.aptx = old.aptx;
    fresh.usb_audio = old.usb_audio;
    ctx.state = std::move(fresh);
    ctx.extensions.get<PresetStore>() = PresetStore{};
}

}  // namespace

void register_system(Registry& r) {
    r.add(0x0403, on_sys1);
    r.add_part(0x0405, on_sys2_surround);
    r.add(0x0309, on_tone);
    r.add(0x0409, on_factory_reset);
}

}  // namespace dsp_sim::family
