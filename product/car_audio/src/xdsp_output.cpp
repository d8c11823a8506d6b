// Output settings: gain, mute, phase inversion, phase, delay, delay groups,
// crossovers, speaker roles, copies, limiter and the output joint.
#include "xdsp_output.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qzt_log.h"
#include "xds_cmd.h"
#include "xds_data.h"
#include "xds_wire.h"
#include "xdsp_call.h"
#include "xdsp_output_internal.h"
#include "xdsp_system_internal.h"

// ---------------------------------------------------------------------------
// Partner rule and model copies
// ---------------------------------------------------------------------------

int xds_mirror_position(int position)
{
    // Pairs each odd position with the even one after it (1 and 2, 3 and 4, 7 and 8, 9 and 10, 11
    // and 12). Any other position gives -1, including 0, 5 and 6. The partner and joint code read
    // -1 as "this output has no mirror", so such outputs never get a partner.
    switch (position) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 4;
    case 4: return 3;
    case 7: return 8;
    case 8: return 7;
    case 9: return 10;
    case 10: return 9;
    case 11: return 12;
    case 12: return 11;
    default: return -1;
    }
}

int xds_find_partner_in(const tXdsData* m, int n, int start)
{
    // With no joint set, no output has a partner, so setters that follow partners change only the
    // output they name.
    if (!m || m->joint == 0) return -1;
    // Only outputs the model counts are searched. An n outside 0..outputs-1 gives -1 rather than
    // reading past the table.
    const int outputs = xds_model_outputs(m);
    if (n < 0 || n >= outputs) return -1;
    const tXdsOutput& o = m->output[n];
    const int mirror = xds_mirror_position(o.spk_pos);
    if (mirror < 0) return -1;
    // Returns the first other output at or after start (a negative start counts as 0) that has the
    // same band and the mirrored position. Example: output 2 at position 3 in band B matches the
    // first other output at position 4 in band B. Passing the last hit + 1 as start finds further
    // matches.
    for (int j = start < 0 ? 0 : start; j < outputs; ++j) {
        if (j == n) continue;
        if (m->output[j].spk_band == o.spk_band && m->output[j].spk_pos == mirror) return j;
    }
    return -1;
}

int xds_find_partner_output(int n, int start)
{
    // Same search, run on the shared model that xds_data() returns.
    return xds_find_partner_in(xds_data(), n, start);
}

// Pairs are found from the speaker roles alone; m->joint is not read, so the caller can work out
// the pairs for a joint before setting it. pairs may be null to only count them. The search stops
// after maxPairs pairs.
int xds_joint_pairs(const tXdsData* m, int joint, XdsJointPair* pairs, int maxPairs)
{
    // Any joint value other than the two directions, including off, gives no pairs.
    if (!m || (joint != XDSP_JOINT_LEFT_TO_RIGHT && joint != XDSP_JOINT_RIGHT_TO_LEFT)) return 0;
    const bool leftLeads = joint == XDSP_JOINT_LEFT_TO_RIGHT;
    const int outputs = xds_model_outputs(m);
    int count = 0;
    for (int i = 0; i < outputs && count < maxPairs; ++i) {
        const tXdsOutput& a = m->output[i];
        const int mirror = xds_mirror_position(a.spk_pos);
        if (mirror < 0) continue;
        // Only later outputs are searched, so each pair is found once, from its lower index. The
        // break keeps only the first match for output i.
        for (int j = i + 1; j < outputs; ++j) {
            const tXdsOutput& b = m->output[j];
            if (b.spk_band != a.spk_band || b.spk_pos != mirror) continue;
            const bool iIsLeft = (a.spk_pos % 2) == 1;  // left positions are odd
            // Example: with LEFT_TO_RIGHT, i at position 1 (left) and j at position 2 give {i, j},
            // so i is the source whose settings go to j. With RIGHT_TO_LEFT the same outputs give
            // {j, i}.
            const bool iLeads = iIsLeft == leftLeads;
            if (pairs) pairs[count] = XdsJointPair{iLeads ? i : j, iLeads ? j : i};
            ++count;
            break;
        }
    }
    return count;
}

// Copies the EQ mode, the bypass and the first `bands` bands, with `bands` clamped to
// 0..XDS_MAX_BANDS. Bands past that count keep dst's own values.
void xds_copy_eq(tXdsOutput& dst, const tXdsOutput& src, int bands)
{
    dst.eq_bypass = src.eq_bypass;
    dst.eq_mode = src.eq_mode;
    const int n = bands < 0 ? 0 : (bands > XDS_MAX_BANDS ? XDS_MAX_BANDS : bands);
    for (int b = 0; b < n; ++b) dst.band[b] = src.band[b];
}

// Copies frequency, characteristic and slope of both filters. Gain, EQ and role fields of dst are
// left alone.
void xds_copy_xover(tXdsOutput& dst, const tXdsOutput& src)
{
    dst.hp_freq = src.hp_freq;
    dst.hp_char = src.hp_char;
    dst.hp_slope = src.hp_slope;
    dst.lp_freq = src.lp_freq;
    dst.lp_char = src.lp_char;
    dst.lp_slope = src.lp_slope;
}

namespace {

using namespace xds_chan;

// ---------------------------------------------------------------------------
// Shared setter bodies (the exported functions check "open" themselves, so
// that the not-open line names them)
// ---------------------------------------------------------------------------

int gain_set(tXdsData* m, int ch, int phaseInvert, float gainDb, int mute)
{
    // Only the gain, invert and mute fields are written here. Every other field of the record
    // keeps what XdsChannelRecord(ch) put there.
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    XdsChannelRecord rec(ch);
    xds_wr16(rec.b + kGain, xds_wire_gain(gainDb));
    rec.b[kInvert] = xds_wire_u8(phaseInvert);
    rec.b[kMute] = xds_wire_u8(mute);
    // The model stores xds_wire_gain_kept(gainDb) rather than gainDb itself, so a later get
    // returns the value derived from what went on the wire.
    const float kept = xds_wire_gain_kept(gainDb);
    return xdsp_call_set(m, XDS_CMD_OUT_CHN, rec.b, kSize, [&] {
        tXdsOutput& o = m->output[ch];
        o.phase_invert = rec.b[kInvert];
        o.mute = rec.b[kMute];
        o.gain = kept;
        // Only the gain follows to the partner. Phase invert and mute stay on ch alone.
        const int partner = xds_setter_partner(m, ch);
        if (partner >= 0) m->output[partner].gain = kept;
    });
}

enum class Pass { High, Low };

// One crossover filter of ch (and of its partner) from wire values.
int xover_set(tXdsData* m, int ch, Pass pass, std::uint16_t freq, std::uint8_t characteristic,
              std::uint8_t slopeCode)
{
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    XdsChannelRecord rec(ch);
    const bool high = pass == Pass::High;
    // Only the fields of the chosen pass are filled. The other filter's fields keep their values
    // from XdsChannelRecord(ch).
    xds_wr16(rec.b + (high ? kHpFreq : kLpFreq), freq);
    rec.b[high ? kHpSlope : kLpSlope] = slopeCode;
    rec.b[high ? kHpChar : kLpChar] = characteristic;
    return xdsp_call_set(m, XDS_CMD_OUT_CHN, rec.b, kSize, [&] {
        auto apply = [&](tXdsOutput& o) {
            if (high) {
                o.hp_freq = freq;
                o.hp_char = characteristic;
                o.hp_slope = slopeCode;
            } else {
                o.lp_freq = freq;
                o.lp_char = characteristic;
                o.lp_slope = slopeCode;
            }
        };
        // The same filter values go to ch and, when xds_for_output_and_partner finds one, to its
        // partner.
        xds_for_output_and_partner(m, ch, apply);
    });
}

// A crossover filter from the interface's form (enable, slope index).
int xover_set_iface(tXdsData* m, int ch, Pass pass, int enable, int characteristic, float freqHz,
                    int slope)
{
    // The enable flag and the slope index are combined into one wire slope code, and the frequency
    // is converted by xds_wire_freq.
    return xover_set(m, ch, pass, xds_wire_freq(freqHz), xds_wire_xover_char(characteristic),
                     xds_wire_slope_code(enable, slope));
}

int xover_get(const tXdsData* m, int ch, Pass pass, int* enable, int* characteristic,
              float* freqHz, int* slope)
{
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    const tXdsOutput& o = m->output[ch];
    const bool high = pass == Pass::High;
    // The stored slope code holds both parts, which are split back into the enable flag and the
    // slope index.
    const int code = high ? o.hp_slope : o.lp_slope;
    if (enable) *enable = xds_wire_slope_enabled(code);
    if (characteristic) *characteristic = high ? o.hp_char : o.lp_char;
    if (freqHz) *freqHz = static_cast<float>(high ? o.hp_freq : o.lp_freq);
    if (slope) *slope = xds_wire_slope_index(code);
    return XDSP_OK;
}

// A slope code of the default table, as the wire carries it.
std::uint8_t table_slope_code(std::int32_t code)
{
    // Table code 0 means the filter is off; any other code n is slope index n - 1. Example: code 3
    // gives enabled with index 2.
    return xds_wire_slope_code(code != 0, code - 1);
}

int speaker_set(tXdsData* m, int ch, int position, int band, int subIndex, bool withSub)
{
    // Position must lie in 0..XDSP_SPK_EXTRA2_RIGHT and band in 0..XDSP_BAND_COUNT-1. Either one
    // out of range sends nothing.
    if (!xdsp_call_output_ok(m, ch) || position < 0 || position > XDSP_SPK_EXTRA2_RIGHT ||
        band < 0 || band >= XDSP_BAND_COUNT)
        return XDSP_ERR_RANGE;
    int joint = 0, currentSub = 0;
    // The joint and the current sub-index are read together inside one xdsp_call_model call.
    xdsp_call_model([&] {
        joint = m->joint;
        currentSub = m->output[ch].spk_sub;
    });
    // Roles decide which outputs form joint pairs, and a role change is refused while any joint is
    // set.
    if (joint != 0) {
        qzt_log_printf(1, "not allow to set speaker when output Joint\n\r");
        return XDSP_ERR_NOT_ALLOWED;
    }
    tXdsOutput& o = m->output[ch];
    // The word carries the three parts together; the plain setter sends the
    // output's current sub-index so that the processor keeps it as well.
    XdsChannelRecord rec(ch);
    const std::uint16_t word = xds_wire_speaker_word(position, band, withSub ? subIndex : currentSub);
    xds_wr16(rec.b + kSpeaker, word);
    int st = xdsp_call_set(m, XDS_CMD_OUT_CHN, rec.b, kSize, [&] {
        o.spk_pos = position;
        o.spk_band = band;
        // Only the low four bits of the sent word are kept as the sub-index. The plain setter
        // leaves spk_sub as it was.
        if (withSub) o.spk_sub = word & 0xF;
    });
    if (st != XDSP_OK) return st;

    // The role's default crossovers, high-pass then low-pass; the first
    // failure is the result (later requests are not sent).
    const std::int32_t* xo = xds_default_xover_or_off(m->product, position, band);
    // If the role request succeeded but a crossover request fails, the model keeps the new role
    // with the crossover it had before.
    st = xover_set(m, ch, Pass::High, xds_wire_u16(xo[0]), xds_wire_xover_char(xo[1]),
                   table_slope_code(xo[2]));
    if (st != XDSP_OK) return st;
    return xover_set(m, ch, Pass::Low, xds_wire_u16(xo[3]), xds_wire_xover_char(xo[4]),
                     table_slope_code(xo[5]));
}

// Copy lists of 0x0205 / 0x0206: [source, count, count targets].
template <typename Copy>
int copy_set(tXdsData* m, int command, int src, int count, const int* targets, Copy&& copy)
{
    // Targets exclude the source, so at most outputs - 1 are allowed. Zero targets is valid and
    // sends just [source, 0].
    if (!xdsp_call_output_ok(m, src) || count < 0 || count > m->outputs - 1 ||
        (count > 0 && !targets))
        return XDSP_ERR_RANGE;
    for (int i = 0; i < count; ++i)
        if (!xdsp_call_output_ok(m, targets[i])) return XDSP_ERR_RANGE;
    std::uint8_t payload[2 + XDS_MAX_OUTPUTS];
    payload[0] = static_cast<std::uint8_t>(src);
    payload[1] = static_cast<std::uint8_t>(count);
    // Example: source 0 and targets {2, 3} give the payload [0, 2, 2, 3] of length 4.
    for (int i = 0; i < count; ++i) payload[2 + i] = static_cast<std::uint8_t>(targets[i]);
    return xdsp_call_set(m, command, payload, 2 + count, [&] {
        for (int i = 0; i < count; ++i) {
            // A target equal to the source is still sent to the processor but skipped in the
            // model. A target listed twice is copied twice.
            if (targets[i] != src) copy(m->output[targets[i]], m->output[src]);
        }
    });
}

bool band_has_phase(int band)
{
    // Only tweeter, midrange and subwoofer outputs carry a phase. The phase getter and setter
    // treat every other band as 0 degrees.
    return band == XDSP_BAND_TWEETER || band == XDSP_BAND_MIDRANGE || band == XDSP_BAND_SUBWOOFER;
}

// The output's phase-invert flag, for the gain setters that keep it.
int phase_invert_of(const tXdsData* m, int ch)
{
    // Read through xdsp_call_model so that the gain-only setters can resend the invert flag the
    // output already has.
    return xdsp_call_model([&] { return m->output[ch].phase_invert; });
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Gain, phase inversion and mute
// ---------------------------------------------------------------------------

int xdsp_audio_output_gain_get(int ch, int* phaseInvert, float* gainDb, int* mute)
{
    // Values come from the model, with no request to the processor.
    XDSP_CALL_READ_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    const tXdsOutput& o = m->output[ch];
    if (phaseInvert) *phaseInvert = o.phase_invert;
    if (gainDb) *gainDb = o.gain;
    if (mute) *mute = o.mute;
    return XDSP_OK;
}

int xdsp_audio_output_gain_get_linear(int ch, int* phaseInvert, int* gainLinear, int* mute)
{
    XDSP_CALL_READ_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    const tXdsOutput& o = m->output[ch];
    if (phaseInvert) *phaseInvert = o.phase_invert;
    // The linear scale is the dB gain shifted by 60: -60 dB gives 0 and 0 dB gives 60. The cast
    // truncates toward zero, so -12.5 dB gives 47.
    if (gainLinear) *gainLinear = static_cast<int>(o.gain + 60.0f);
    if (mute) *mute = o.mute;
    return XDSP_OK;
}

int xdsp_audio_output_gain_set(int ch, int phaseInvert, float gainDb, int mute)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    return gain_set(m, ch, phaseInvert, gainDb, mute);
}

int xdsp_audio_output_gain_set_gain(int ch, float gainDb, int mute)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    // The range check must also run here, because phase_invert_of indexes the output before
    // gain_set does its own check.
    return gain_set(m, ch, phase_invert_of(m, ch), gainDb, mute);
}

int xdsp_audio_output_gain_set_linear(int ch, int phaseInvert, int gainLinear, int mute)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    // This setter does not clamp, unlike the _gainlinear one. Example: linear 30 becomes -30 dB.
    return gain_set(m, ch, phaseInvert, static_cast<float>(gainLinear) - 60.0f, mute);
}

int xdsp_audio_output_gain_set_gainlinear(int ch, int gainLinear, int mute)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    // Clamped to 0..60, which is -60..0 dB. Example: 75 becomes 60, which is 0 dB.
    const int linear = gainLinear < 0 ? 0 : (gainLinear > 60 ? 60 : gainLinear);
    return gain_set(m, ch, phase_invert_of(m, ch), static_cast<float>(linear - 60), mute);
}

// ---------------------------------------------------------------------------
// Delay
// ---------------------------------------------------------------------------

int xdsp_audio_output_delay_get(int ch, float* seconds)
{
    XDSP_CALL_READ_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    // The model holds milliseconds. Example: 2.5 ms is returned as 0.0025 s.
    if (seconds) *seconds = m->output[ch].delay_ms / 1000.0f;
    return XDSP_OK;
}

int xdsp_audio_output_delay_set(int ch, float seconds)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    XdsChannelRecord rec(ch);
    // The wire field is filled by xds_wire_delay_us, while the model keeps xds_wire_delay_ms_kept
    // of the same seconds.
    xds_wr16(rec.b + kDelay, xds_wire_delay_us(seconds));
    const float kept = xds_wire_delay_ms_kept(seconds);
    return xdsp_call_set(m, XDS_CMD_OUT_CHN, rec.b, kSize, [&] { m->output[ch].delay_ms = kept; });
}

int xdsp_audio_output_delayGroup_set(const int* outputs, const float* seconds, int count)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    // At most m->outputs entries are accepted. A count of 0 still sends the one-byte payload [0].
    if (count < 0 || !outputs || !seconds || count > m->outputs) return XDSP_ERR_RANGE;
    for (int i = 0; i < count; ++i)
        if (!xdsp_call_output_ok(m, outputs[i])) return XDSP_ERR_RANGE;
    // The payload is the count, then three bytes per entry: the output, then its u16 delay.
    // Example: two entries make 7 bytes.
    std::uint8_t payload[1 + 3 * XDS_MAX_OUTPUTS];
    payload[0] = static_cast<std::uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        payload[1 + 3 * i] = static_cast<std::uint8_t>(outputs[i]);
        xds_wr16(payload + 2 + 3 * i, xds_wire_delay_us(seconds[i]));
    }
    return xdsp_call_set(m, XDS_CMD_DELAY_GROUP, payload, 1 + 3 * count, [&] {
        // When an output appears twice, its last entry is the one the model keeps.
        for (int i = 0; i < count; ++i) m->output[outputs[i]].delay_ms = xds_wire_delay_ms_kept(seconds[i]);
    });
}

// ---------------------------------------------------------------------------
// Phase
// ---------------------------------------------------------------------------

int xdsp_audio_output_phase_get(int ch, float* degrees)
{
    XDSP_CALL_READ_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    const tXdsOutput& o = m->output[ch];
    if (degrees) *degrees = band_has_phase(o.spk_band) ? o.phase_deg : 0.0f;
    return XDSP_OK;
}

int xdsp_audio_output_phase_set(int ch, float degrees)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    // Only the upper bound is checked here. A negative value goes on to xds_wire_phase_steps
    // unchanged.
    if (!xdsp_call_output_ok(m, ch) || degrees > 360.0f) return XDSP_ERR_RANGE;
    const int band = xdsp_call_model([&] { return m->output[ch].spk_band; });
    // Outputs in bands without a phase always send 0, whatever degrees the caller asked for.
    const float wanted = band_has_phase(band) ? degrees : 0.0f;
    XdsChannelRecord rec(ch);
    rec.b[kPhase] = xds_wire_phase_steps(wanted);
    return xdsp_call_set(m, XDS_CMD_OUT_CHN, rec.b, kSize,
                         [&] { m->output[ch].phase_deg = xds_wire_phase_deg(rec.b[kPhase]); });
}

// ---------------------------------------------------------------------------
// Crossover
// ---------------------------------------------------------------------------

int xdsp_audio_output_hpf_get(int ch, int* enable, int* characteristic, float* freqHz, int* slope)
{
    XDSP_CALL_READ_OPEN(m);
    return xover_get(m, ch, Pass::High, enable, characteristic, freqHz, slope);
}

int xdsp_audio_output_hpf_set(int ch, int enable, int characteristic, float freqHz, int slope)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    return xover_set_iface(m, ch, Pass::High, enable, characteristic, freqHz, slope);
}

int xdsp_audio_output_lpf_get(int ch, int* enable, int* characteristic, float* freqHz, int* slope)
{
    XDSP_CALL_READ_OPEN(m);
    return xover_get(m, ch, Pass::Low, enable, characteristic, freqHz, slope);
}

int xdsp_audio_output_lpf_set(int ch, int enable, int characteristic, float freqHz, int slope)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    return xover_set_iface(m, ch, Pass::Low, enable, characteristic, freqHz, slope);
}

// ---------------------------------------------------------------------------
// Speaker role
// ---------------------------------------------------------------------------

int xdsp_audio_output_speaker_get(int ch, int* position, int* band)
{
    XDSP_CALL_READ_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    if (position) *position = m->output[ch].spk_pos;
    if (band) *band = m->output[ch].spk_band;
    return XDSP_OK;
}

int xdsp_audio_output_speaker_get_v2(int ch, int* position, int* band, int* subIndex)
{
    XDSP_CALL_READ_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    if (position) *position = m->output[ch].spk_pos;
    if (band) *band = m->output[ch].spk_band;
    if (subIndex) *subIndex = m->output[ch].spk_sub;
    return XDSP_OK;
}

int xdsp_audio_output_speaker_set(int ch, int position, int band)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    return speaker_set(m, ch, position, band, 0, false);
}

int xdsp_audio_output_speaker_set_v2(int ch, int position, int band, int subIndex)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    return speaker_set(m, ch, position, band, subIndex, true);
}

int xdsp_audio_output_speaker_reset(void)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    // One system byte asks the processor for the reset. The model then gives each output its
    // product's default role.
    return xdsp_sys2_set_byte(m, xds_sys2::kSpeakerOp, xds_sys2::kSpeakerReset, [m] {
        for (int i = 0; i < xds_model_outputs(m); ++i) xds_output_default_role(m->product, i, &m->output[i]);
    });
}

int xdsp_audio_output_speaker_clear(void)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    return xdsp_sys2_set_byte(m, xds_sys2::kSpeakerOp, xds_sys2::kSpeakerClear, [m] {
        // Clear puts every output at no position and full band, and gives it the product's default
        // crossover.
        for (int i = 0; i < xds_model_outputs(m); ++i) {
            tXdsOutput& o = m->output[i];
            o.spk_pos = XDSP_SPK_NONE;
            o.spk_band = XDSP_BAND_FULL;
            xds_output_default_xover(m->product, &o);
        }
    });
}

// ---------------------------------------------------------------------------
// Copies
// ---------------------------------------------------------------------------

int xdsp_audio_output_EQCopy(int src, int count, const int* targets)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    // The band count is read before copy_set, and the copy lambda captures it by value.
    const int bands = m->bands;
    return copy_set(m, XDS_CMD_EQ_COPY, src, count, targets,
                    [bands](tXdsOutput& dst, const tXdsOutput& from) { xds_copy_eq(dst, from, bands); });
}

int xdsp_audio_output_xoverCopy(int src, int count, const int* targets)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    return copy_set(m, XDS_CMD_XOVER_COPY, src, count, targets,
                    [](tXdsOutput& dst, const tXdsOutput& from) { xds_copy_xover(dst, from); });
}

// ---------------------------------------------------------------------------
// Limiter
// ---------------------------------------------------------------------------

int xdsp_audio_output_limiter_get(int ch, int* first, int* second, int* third, float* fourth,
                                  int* fifth)
{
    XDSP_CALL_READ_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    // The five limiter values are returned as stored, first to fifth mapping to v1 to v5.
    const tXdsLimiter& l = m->limiter[ch];
    if (first) *first = l.v1;
    if (second) *second = l.v2;
    if (third) *third = l.v3;
    if (fourth) *fourth = l.v4;
    if (fifth) *fifth = l.v5;
    return XDSP_OK;
}

int xdsp_audio_output_limiter_set(int ch, int first, int second, int third, float fourth,
                                  int fifth)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    // The limiter record has no "unchanged" values: every field uses the
    // whole range of its type.
    std::uint8_t rec[9];
    // The record is the channel, a u8, three u16 values and a final u8, 9 bytes in all.
    rec[0] = static_cast<std::uint8_t>(ch);
    rec[1] = xds_wire_u8_full(first);
    xds_wr16(rec + 2, xds_wire_u16_full(second));
    xds_wr16(rec + 4, xds_wire_u16_full(third));
    xds_wr16(rec + 6, static_cast<std::uint16_t>(xds_wire_limiter_value4(fourth)));
    rec[8] = xds_wire_u8_full(fifth);
    return xdsp_call_set(m, XDS_CMD_LIMITER, rec, sizeof rec, [&] {
        tXdsLimiter& l = m->limiter[ch];
        // The model takes back the converted wire bytes, so it holds the values as sent. The
        // fourth value is stored via xds_wire_limiter_value4_kept.
        l.v1 = rec[1];
        l.v2 = xds_rd16(rec + 2);
        l.v3 = xds_rd16(rec + 4);
        l.v4 = xds_wire_limiter_value4_kept(fourth);
        l.v5 = rec[8];
    });
}

int xdsp_audio_output_limiter_active_get(int ch, int* active)
{
    XDSP_CALL_READ_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    // The active flag is read through xds_shared_get instead of plainly like the other limiter
    // fields.
    if (active) *active = xds_shared_get(m->limiter[ch].active);
    return XDSP_OK;
}

// ---------------------------------------------------------------------------
// Output joint
// ---------------------------------------------------------------------------

int xdsp_output_joint_set(int joint)
{
    tXdsData* const m = xds_data();
    XdsJointPair pairs[XDS_MAX_OUTPUTS];
    // The pairs for the requested joint are worked out from the current roles, before anything is
    // sent.
    const int pairCount = xdsp_call_model([&] { return xds_joint_pairs(m, joint, pairs, XDS_MAX_OUTPUTS); });
    // A joint without any mirrored pair is refused before the processor is
    // told, so that the processor and the model keep the same joint state.
    if ((joint == XDSP_JOINT_LEFT_TO_RIGHT || joint == XDSP_JOINT_RIGHT_TO_LEFT) && pairCount == 0)
        return XDSP_ERR_NOT_ALLOWED;

    // The model keeps the wire byte, so xdsp_output_joint_get returns the value as converted by
    // xds_wire_u8.
    const std::uint8_t wire = xds_wire_u8(joint);
    const int st = xdsp_sys2_set_byte(m, xds_sys2::kJoint, wire, [&] {
        m->joint = wire;
        // Each pair copies gain, both crossovers and the EQ bands up to m->bands from source to
        // destination. Mute, invert, delay and phase are not copied.
        for (int k = 0; k < pairCount; ++k) {
            const tXdsOutput& src = m->output[pairs[k].source];
            tXdsOutput& dst = m->output[pairs[k].destination];
            dst.gain = src.gain;
            xds_copy_xover(dst, src);
            xds_copy_eq(dst, src, m->bands);
        }
    });
    if (st != XDSP_OK) return st;
    // Told once the copies are made, outside the model guard.
    for (int k = 0; k < pairCount; ++k) std::printf("#joint cp:%d->%d\n", pairs[k].source, pairs[k].destination);
    // Flushed so that the copy lines appear at once even when stdout is buffered.
    std::fflush(stdout);
    return XDSP_OK;
}

int xdsp_output_joint_get(int* joint)
{
    XDSP_CALL_READ_OPEN(m);
    // The joint is read from the model as last stored by xdsp_output_joint_set.
    if (joint) *joint = m->joint;
    return XDSP_OK;
}

int xdsp_output_joint_copy(int from, int to)
{
    (void)from;
    (void)to;
    return XDSP_OK;
}

}  // extern "C"
