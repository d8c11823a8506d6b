// Equaliser settings: mode, switch on / bypass, one band, reset and flatten.
// With the output joint on, every change also applies to the partner output
// (the processor does the same on its side).
#include "xdsp_eq.h"

#include <cstdint>

#include "xds_cmd.h"
#include "xds_data.h"
#include "xds_wire.h"
#include "xdsp_call.h"
#include "xdsp_output_internal.h"

namespace {

using namespace xds_chan;

int band_count(const tXdsOutput& o)
{
    return o.band_count < 0 ? 0 : (o.band_count > XDS_MAX_BANDS ? XDS_MAX_BANDS : o.band_count);
}

// The fixed centre table of an equaliser size, or NULL for a size without
// one (only 31 and 15 bands have tables).
const std::int32_t* centre_table(int bands)
{
    if (bands == 31) return xds_eq_centre31;
    if (bands == 15) return xds_eq_centre15;
    return nullptr;
}

float table_q(int bands) { return bands == 15 ? XDS_EQ_Q15 : XDS_EQ_Q31; }

// Graphic mode: every band on the fixed centre and Q of its place; bands
// other than peaking become disabled peaking bands at 0 dB.
void graphic_snap(tXdsOutput& o)
{
    const int n = band_count(o);
    const std::int32_t* centre = centre_table(n);
    if (!centre) return;
    for (int b = 0; b < n; ++b) {
        tXdsBand& band = o.band[b];
        if (band.type != 0) {
            band.enable = 0;
            band.type = 0;
            band.gain = 0.0f;
        }
        band.freq = centre[b];
        band.q = table_q(n);
    }
}

void reset_bands(tXdsOutput& o)
{
    const int n = band_count(o);
    if (!centre_table(n)) return;
    xds_output_eq_defaults(&o, n);
    o.eq_bypass = 1;
}

void flatten_bands(tXdsOutput& o)
{
    const int n = band_count(o);
    if (!centre_table(n)) return;
    for (int b = 0; b < n; ++b) {
        o.band[b].enable = 0;
        o.band[b].gain = 0.0f;
    }
}

// A channel record carrying one equaliser byte (18 operation, 19 mode);
// fn(output&) then applies the change to ch and its partner.
template <typename Fn>
int eq_channel_set(tXdsData* m, int ch, int offset, std::uint8_t value, Fn&& fn)
{
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    XdsChannelRecord rec(ch);
    rec.b[offset] = value;
    return xdsp_call_set(m, XDS_CMD_OUT_CHN, rec.b, kSize, [&] { xds_for_output_and_partner(m, ch, fn); });
}

}  // namespace

extern "C" {

int xdsp_audio_output_eq_get_type(int ch, int* mode)
{
    XDSP_CALL_READ_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    if (mode) *mode = m->output[ch].eq_mode;
    return XDSP_OK;
}

int xdsp_audio_output_eq_set_type(int ch, int mode)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    const std::uint8_t wire = xds_wire_u8(mode);
    return eq_channel_set(m, ch, kEqMode, wire, [wire](tXdsOutput& o) {
        o.eq_mode = wire;
        if (wire == XDSP_EQ_GEQ) graphic_snap(o);
    });
}

int xdsp_audio_output_eq_get_enable(int ch, int* enable)
{
    XDSP_CALL_READ_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    if (enable) *enable = m->output[ch].eq_bypass != 1 ? 1 : 0;
    return XDSP_OK;
}

int xdsp_audio_output_eq_set_enable(int ch, int enable)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    const bool on = enable == 1;
    return eq_channel_set(m, ch, kEqOp, on ? kEqOpOn : kEqOpBypass,
                          [on](tXdsOutput& o) { o.eq_bypass = on ? 0 : 1; });
}

int xdsp_audio_output_eq_get_bqf(int ch, int band, int* enable, int* type, float* freqHz, float* q,
                                 float* gainDb)
{
    XDSP_CALL_READ_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    const tXdsOutput& o = m->output[ch];
    if (band < 0 || band >= band_count(o)) return XDSP_ERR_RANGE;
    const tXdsBand& b = o.band[band];
    const int iface = xds_wire_bqf_to_iface(b.type);
    if (iface < 0) return XDSP_ERR_RANGE;
    if (enable) *enable = b.enable;
    if (type) *type = iface;
    if (freqHz) *freqHz = static_cast<float>(b.freq);
    if (q) *q = b.q;
    if (gainDb) *gainDb = b.gain;
    return XDSP_OK;
}

int xdsp_audio_output_eq_set_bqf(int ch, int band, int enable, int type, float freqHz, float q,
                                 float gainDb)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    if (band < 0 || band >= band_count(m->output[ch])) return XDSP_ERR_RANGE;

    // A type the coding does not know goes out as "unchanged": the
    // processor keeps the band's type, and so does the model.
    const int procType = xds_wire_bqf_to_proc(type);
    std::uint8_t rec[xds_band::kHead + xds_band::kSize];
    rec[0] = static_cast<std::uint8_t>(ch);
    rec[1] = static_cast<std::uint8_t>(band);
    rec[2] = 1;
    std::uint8_t* const fields = rec + xds_band::kHead;
    const std::uint16_t freq = xds_wire_freq(freqHz);
    xds_wr16(fields + xds_band::kFreq, freq);
    xds_wr16(fields + xds_band::kQ, xds_wire_q(q));
    xds_wr16(fields + xds_band::kGain, xds_wire_gain(gainDb));
    fields[xds_band::kFlags] = xds_wire_band_flags(procType, enable);
    const int keptEnable = fields[xds_band::kFlags] >> 6;
    const float keptQ = xds_wire_q_kept(q);
    const float keptGain = xds_wire_gain_kept(gainDb);
    return xdsp_call_set(m, XDS_CMD_OUT_EQ, rec, sizeof rec, [&] {
        xds_for_output_and_partner(m, ch, [&](tXdsOutput& o) {
            if (band >= band_count(o)) return;
            tXdsBand& b = o.band[band];
            b.enable = keptEnable;
            if (procType >= 0) b.type = procType;
            b.freq = freq;
            b.q = keptQ;
            b.gain = keptGain;
        });
    });
}

int xdsp_audio_output_eq_reset(int ch)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    return eq_channel_set(m, ch, kEqOp, kEqOpReset, [](tXdsOutput& o) { reset_bands(o); });
}

int xdsp_audio_output_eq_recovery(int ch)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    return eq_channel_set(m, ch, kEqOp, kEqOpFlatten, [](tXdsOutput& o) { flatten_bands(o); });
}

}  // extern "C"
