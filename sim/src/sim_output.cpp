// Output and equaliser commands: the channel record (0x0201) with its
// equaliser operations, one band (0x0307), delay groups (0x030d), the
// limiter (0x030e), equaliser and crossover copies (0x0205, 0x0206), and the
// speaker-role reset / clear and the output joint of the sys2 record (0x0405).
//
// While the output joint is on the processor applies gain, crossover and
// equaliser changes of an output to its partner as well: the output whose
// speaker role has the mirrored position (1-2, 3-4, 7-8, 9-10, 11-12) and the
// same band. Switching the joint on copies each leading output to its partner.
#include "dsp_sim_output.h"
#include "family.h"

#include <algorithm>
#include <vector>

namespace dsp_sim {
namespace family {
namespace {

using namespace channel_rec;

constexpr std::uint8_t kEqOpReset = 0, kEqOpOn = 1, kEqOpBypass = 2, kEqOpFlatten = 3;
constexpr std::uint8_t kModeGraphic = 1;
constexpr std::uint8_t kTypeMask = 0x3F, kTypeUnchanged = 0x3F, kEnableUnchanged = 3;
constexpr std::uint8_t kUnchanged = wire::kUnchanged8;

struct LimiterStore {
    std::vector<LimiterRecord> records;  // grown on first use
    LimiterRecord& at(int output) {
        if (records.size() <= std::size_t(output)) records.resize(std::size_t(output) + 1, LimiterRecord{});
        records[output][0] = static_cast<std::uint8_t>(output);
        return records[output];
    }
};

// ---- speaker roles and the joint ------------------------------------------

struct Role {
    int position;
    int band;
};

Role role_of(const ChannelRecord& c) {
    const std::uint16_t w = wire::u16(c, kSpeaker);
    return {(w >> 10) & 0x3F, (w >> 4) & 0x3F};
}

int mirror_of(int position) {
    switch (position) {
    case 1: case 3: case 7: case 9: case 11: return position + 1;
    case 2: case 4: case 8: case 10: case 12: return position - 1;
    default: return -1;
    }
}

int joint_of(const State& s) {
    const std::uint8_t j = s.sys2[sys2_rec::kJoint];
    return j == kUnchanged ? 0 : j;
}

// The first output after `from` with `out`'s band and mirrored position.
int mirror_output(const State& s, int out, int from) {
    const Role r = role_of(s.outputs[out].channel);
    const int mirror = mirror_of(r.position);
    if (mirror < 0) return -1;
    for (int j = from; j < int(s.outputs.size()); ++j) {
        if (j == out) continue;
        const Role o = role_of(s.outputs[j].channel);
        if (o.position == mirror && o.band == r.band) return j;
    }
    return -1;
}

// The partner a change of `out` also reaches, or -1 while the joint is off.
int partner_of(const State& s, int out) { return joint_of(s) == 0 ? -1 : mirror_output(s, out, 0); }

// ---- equaliser --------------------------------------------------------------

std::vector<BandRecord> default_bands(const ProductShape& shape) {
    return make_default_state(shape).outputs.at(0).bands;
}

void apply_eq_op(Context& ctx, Output& o, std::uint8_t op) {
    switch (op) {
    case kEqOpReset:
        o.bands = default_bands(ctx.shape);
        o.channel[kEqState] = kEqBypassed;
        break;
    case kEqOpOn: o.channel[kEqState] = kEqActive; break;
    case kEqOpBypass: o.channel[kEqState] = kEqBypassed; break;
    case kEqOpFlatten:
        for (BandRecord& b : o.bands) {
            b[band_rec::kTypeEnable] &= kTypeMask;  // disabled
            wire::put_u16(b, band_rec::kGain, wire::kGain0dB);
        }
        break;
    default: break;  // kUnchanged
    }
}

// Graphic mode: each band on its fixed centre and Q; bands other than
// peaking (type 0) become disabled peaking bands at 0 dB.
void graphic_snap(Context& ctx, Output& o) {
    const std::vector<BandRecord> centre = default_bands(ctx.shape);
    for (std::size_t b = 0; b < o.bands.size() && b < centre.size(); ++b) {
        BandRecord& r = o.bands[b];
        if ((r[band_rec::kTypeEnable] & kTypeMask) != 0) {
            r[band_rec::kTypeEnable] = 0;
            wire::put_u16(r, band_rec::kGain, wire::kGain0dB);
        }
        r[band_rec::kFreq] = centre[b][band_rec::kFreq];
        r[band_rec::kFreq + 1] = centre[b][band_rec::kFreq + 1];
        r[band_rec::kQ] = centre[b][band_rec::kQ];
        r[band_rec::kQ + 1] = centre[b][band_rec::kQ + 1];
    }
}

void apply_eq_mode(Context& ctx, Output& o, std::uint8_t mode) {
    if (mode == kUnchanged) return;
    o.channel[kEqMode] = mode;
    if (mode == kModeGraphic) graphic_snap(ctx, o);
}

void merge_band(BandRecord& dst, const std::uint8_t* src) {
    wire::merge_u16(&dst[band_rec::kFreq], src + band_rec::kFreq);
    wire::merge_u16(&dst[band_rec::kQ], src + band_rec::kQ);
    wire::merge_u16(&dst[band_rec::kGain], src + band_rec::kGain);
    const std::uint8_t te = src[band_rec::kTypeEnable];
    std::uint8_t& cur = dst[band_rec::kTypeEnable];
    if ((te & kTypeMask) != kTypeUnchanged) cur = static_cast<std::uint8_t>((cur & ~kTypeMask) | (te & kTypeMask));
    if ((te >> 6) != kEnableUnchanged) cur = static_cast<std::uint8_t>((cur & kTypeMask) | (te & 0xC0));
}

// ---- 0x0201 channel record --------------------------------------------------

// The fields that the joint carries over to the partner: gain, both
// crossovers and the equaliser.
void merge_joint_fields(Context& ctx, Output& o, const std::uint8_t* rq) {
    ChannelRecord& c = o.channel;
    wire::merge_u16(&c[kGain], rq + kGain);
    wire::merge_u16(&c[kHpFreq], rq + kHpFreq);
    wire::merge_u8(&c[kHpSlope], rq[kHpSlope]);
    wire::merge_u8(&c[kHpChar], rq[kHpChar]);
    wire::merge_u16(&c[kLpFreq], rq + kLpFreq);
    wire::merge_u8(&c[kLpSlope], rq[kLpSlope]);
    wire::merge_u8(&c[kLpChar], rq[kLpChar]);
    apply_eq_op(ctx, o, rq[kEqState]);
    apply_eq_mode(ctx, o, rq[kEqMode]);
}

void on_channel_set(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, kSize)) return;
    const int out = rq.data[kIndex];
    if (out >= ctx.shape.outputs) return rp.fail(status::kBadIndex);
    const std::uint8_t op = rq.data[kEqState];
    if (op > kEqOpFlatten && op != kUnchanged) return rp.fail(status::kBadIndex);

    State& s = ctx.state;
    const int partner = partner_of(s, out);
    ChannelRecord& c = s.outputs[out].channel;
    const std::uint16_t word = wire::u16(rq.data + kSpeaker);
    if (((word >> 10) & 0x3F) != 0x3F && ((word >> 4) & 0x3F) != 0x3F && (word & 0xF) != 0xF)
        wire::put_u16(c, kSpeaker, word);
    wire::merge_u8(&c[kInvert], rq.data[kInvert]);
    wire::merge_u8(&c[kMute], rq.data[kMute]);
    wire::merge_u16(&c[kDelay], rq.data + kDelay);
    wire::merge_u8(&c[kPhase], rq.data[kPhase]);
    merge_joint_fields(ctx, s.outputs[out], rq.data);
    if (partner >= 0) merge_joint_fields(ctx, s.outputs[partner], rq.data);
}

// ---- 0x0307 band records ------------------------------------------------------

// [output, first band, count, count x 7-byte band record]
void on_band_set(Context& ctx, const Request& rq, Reply& rp) {
    if (rq.size < 3 || (rq.size - 3) % band_rec::kSize != 0) return rp.fail(status::kBadLength);
    const int out = rq.data[0], first = rq.data[1], count = rq.data[2];
    if (std::size_t(count) != (rq.size - 3) / band_rec::kSize) return rp.fail(status::kBadLength);
    if (out >= ctx.shape.outputs || count == 0 || first + count > ctx.shape.bands)
        return rp.fail(status::kBadIndex);
    const int partner = partner_of(ctx.state, out);
    for (int k = 0; k < count; ++k) {
        const std::uint8_t* rec = rq.data + 3 + band_rec::kSize * std::size_t(k);
        merge_band(ctx.state.outputs[out].bands[first + k], rec);
        if (partner >= 0) merge_band(ctx.state.outputs[partner].bands[first + k], rec);
    }
}

// ---- 0x030d delay group ---------------------------------------------------------

// [count, count x {output, u16 delay in microseconds}]
void on_delay_group(Context& ctx, const Request& rq, Reply& rp) {
    if (rq.size < 1 || rq.size != 1 + 3 * std::size_t(rq.data[0])) return rp.fail(status::kBadLength);
    const int count = rq.data[0];
    for (int k = 0; k < count; ++k)
        if (rq.data[1 + 3 * k] >= ctx.shape.outputs) return rp.fail(status::kBadIndex);
    for (int k = 0; k < count; ++k) {
        ChannelRecord& c = ctx.state.outputs[rq.data[1 + 3 * k]].channel;
        wire::merge_u16(&c[kDelay], rq.data + 2 + 3 * k);
    }
}

// ---- 0x030e limiter -------------------------------------------------------------

void on_limiter(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 9)) return;
    const int out = rq.data[0];
    if (out >= ctx.shape.outputs) return rp.fail(status::kBadIndex);
    LimiterRecord& rec = ctx.extensions.get<LimiterStore>().at(out);
    std::copy(rq.data, rq.data + rec.size(), rec.begin());
}

// ---- 0x0205 / 0x0206 copies -----------------------------------------------------

// [source, count, count targets]; false after failing the reply.
bool check_copy(const Context& ctx, const Request& rq, Reply& rp) {
    if (rq.size < 2 || rq.size != 2 + std::size_t(rq.data[1])) {
        rp.fail(status::kBadLength);
        return false;
    }
    for (std::size_t k = 0; k < rq.size; ++k) {
        if (k == 1) continue;
        if (rq.data[k] >= ctx.shape.outputs) {
            rp.fail(status::kBadIndex);
            return false;
        }
    }
    return true;
}

void on_eq_copy(Context& ctx, const Request& rq, Reply& rp) {
    if (!check_copy(ctx, rq, rp)) return;
    const Output src = ctx.state.outputs[rq.data[0]];
    for (std::size_t k = 2; k < rq.size; ++k) {
        Output& dst = ctx.state.outputs[rq.data[k]];
        dst.channel[kEqState] = src.channel[kEqState];
        dst.channel[kEqMode] = src.channel[kEqMode];
        dst.bands = src.bands;
    }
}

void on_xover_copy(Context& ctx, const Request& rq, Reply& rp) {
    if (!check_copy(ctx, rq, rp)) return;
    const ChannelRecord src = ctx.state.outputs[rq.data[0]].channel;
    for (std::size_t k = 2; k < rq.size; ++k) {
        ChannelRecord& dst = ctx.state.outputs[rq.data[k]].channel;
        std::copy(src.begin() + kHpFreq, src.begin() + kLpChar + 1, dst.begin() + kHpFreq);
    }
}

// ---- 0x0405: speaker roles (byte 0) and the output joint (byte 1) ------------

constexpr std::uint8_t kSpeakerReset = 1, kSpeakerClear = 2;

void apply_speaker_op(Context& ctx, std::uint8_t v) {
    for (int i = 0; i < ctx.shape.outputs; ++i) {
        ChannelRecord& c = ctx.state.outputs[i].channel;
        if (v == kSpeakerReset) {
            const int pos = ctx.shape.position[i], band = ctx.shape.band[i];
            wire::put_u16(c, kSpeaker, wire::speaker_word(pos, band, ctx.shape.sub_index[i]));
            wire::put_xover(c, ctx.shape.default_xover(pos, band));
        } else {
            const int sub = wire::u16(c, kSpeaker) & 0xF;
            wire::put_u16(c, kSpeaker, wire::speaker_word(0, 0, sub));
            wire::put_xover(c, ctx.shape.default_xover(0, 0));
        }
    }
}

void copy_joint(Output& dst, const Output& src) {
    dst.channel[kGain] = src.channel[kGain];
    dst.channel[kGain + 1] = src.channel[kGain + 1];
    std::copy(src.channel.begin() + kHpFreq, src.channel.end(), dst.channel.begin() + kHpFreq);
    dst.bands = src.bands;
}

void apply_joint(Context& ctx, std::uint8_t v) {
    State& s = ctx.state;
    s.sys2[sys2_rec::kJoint] = v;
    if (v != 1 && v != 2) return;
    // For each output the first later output of the mirrored role; the odd
    // (left) position leads for joint 1, the even one for joint 2.
    for (int i = 0; i < int(s.outputs.size()); ++i) {
        const int j = mirror_output(s, i, i + 1);
        if (j < 0) continue;
        const bool iIsLeft = role_of(s.outputs[i].channel).position % 2 == 1;
        const bool iLeads = iIsLeft == (v == 1);
        const Output src = s.outputs[iLeads ? i : j];
        copy_joint(s.outputs[iLeads ? j : i], src);
    }
}

// This family's part of the sys2 record: the speaker operation (1 reset, 2
// clear) and the joint state (0..2); other bytes belong to other parts.
void on_sys2_output(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, sys2_rec::kSize)) return;
    const std::uint8_t op = rq.data[sys2_rec::kSpeaker], joint = rq.data[sys2_rec::kJoint];
    if ((op != kUnchanged && op != kSpeakerReset && op != kSpeakerClear) || !wire::byte_ok(joint, 2))
        return rp.fail(status::kBadIndex);
    if (op != kUnchanged) apply_speaker_op(ctx, op);
    if (joint != kUnchanged) apply_joint(ctx, joint);
}

}  // namespace

void register_output(Registry& r) {
    r.add(0x0201, on_channel_set);
    r.add(0x0205, on_eq_copy);
    r.add(0x0206, on_xover_copy);
    r.add(0x0307, on_band_set);
    r.add(0x030d, on_delay_group);
    r.add(0x030e, on_limiter);
    r.add_part(0x0405, on_sys2_output);
}

}  // namespace family

LimiterRecord limiter_record(Processor& processor, int output) {
    LimiterRecord rec{};
    if (output < 0) return rec;
    processor.with_extension<family::LimiterStore>([&](family::LimiterStore& s) { rec = s.at(output); });
    return rec;
}

}  // namespace dsp_sim
