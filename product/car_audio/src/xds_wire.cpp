// Wire encodings of the processor's payloads (see xds_wire.h for the rules).
#include "xds_wire.h"

#include <cmath>
#include <cstring>

namespace {

// Truncates x toward zero into lo..hi; NaN gives lo. Clamping happens in
// double precision before the conversion, so no input is undefined.
int clamp_trunc(double x, int lo, int hi)
{
    // The comparisons run in double before any cast, so infinities clamp to lo or hi.
    if (std::isnan(x)) return lo;
    if (x <= static_cast<double>(lo)) return lo;
    if (x >= static_cast<double>(hi)) return hi;
    return static_cast<int>(x);  // truncation toward zero
}

int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

std::uint8_t xds_wire_u8(int v)
{
    // The top value is 0xFE, which keeps the 0xFF marker out. For example, 300 gives 0xFE and -3
    // gives 0.
    return static_cast<std::uint8_t>(clamp_int(v, 0, 0xFE));
}

std::uint16_t xds_wire_u16(int v)
{
    return static_cast<std::uint16_t>(clamp_int(v, 0, 0xFFFE));
}

std::uint8_t xds_wire_low8(int v)
{
    // The value is masked, not clamped. For example, 256 gives 0, and both 511 and -1 give 0xFE.
    const unsigned b = static_cast<unsigned>(v) & 0xFFu;
    return static_cast<std::uint8_t>(b == 0xFFu ? 0xFEu : b);
}

std::uint16_t xds_wire_low16(int v)
{
    const unsigned w = static_cast<unsigned>(v) & 0xFFFFu;
    return static_cast<std::uint16_t>(w == 0xFFFFu ? 0xFFFEu : w);
}

std::uint8_t xds_wire_u8_full(int v)
{
    return static_cast<std::uint8_t>(clamp_int(v, 0, 0xFF));
}

std::uint16_t xds_wire_u16_full(int v)
{
    return static_cast<std::uint16_t>(clamp_int(v, 0, 0xFFFF));
}

std::uint16_t xds_wire_gain(float dB)
{
    // For example, -10 dB gives 50, then 500.5, then 500. The 0.05 offset matters for values like
    // 0.3 dB: the single-precision 60.3 lies just below 60.3, and without the offset it would give
    // 602 instead of 603.
    const float shifted = dB + 60.0f;  // single precision, as the processor's tools compute it
    return static_cast<std::uint16_t>(clamp_trunc((static_cast<double>(shifted) + 0.05) * 10.0, 0, 0xFFFE));
}

float xds_wire_gain_db(std::uint16_t wire)
{
    // Wire 0 decodes to -60 dB and 0xFFFE decodes to 6493.4 dB.
    return static_cast<float>(wire) / 10.0f - 60.0f;
}

std::uint16_t xds_wire_q(float q)
{
    // For example, Q 0.707 gives 707.5, truncated to 707.
    return static_cast<std::uint16_t>(clamp_trunc((static_cast<double>(q) + 0.0005) * 1000.0, 0, 0xFFFE));
}

float xds_wire_q_value(std::uint16_t wire)
{
    return static_cast<float>(wire) / 1000.0f;
}

std::uint16_t xds_wire_delay_us(float seconds)
{
    // Seconds are turned into microseconds. For example, 0.001 s gives 1000, and anything from
    // about 0.0655 s upward clamps to 0xFFFE.
    return static_cast<std::uint16_t>(
        clamp_trunc((static_cast<double>(seconds) + 0.0000005) * 1000.0 * 1000.0, 0, 0xFFFE));
}

float xds_wire_delay_ms(std::uint16_t wire)
{
    // Microseconds divided by 1000 give milliseconds, so 1000 decodes to 1 ms.
    return static_cast<float>(wire) / 1000.0f;
}

float xds_wire_tenths_seconds(std::uint8_t tenths)
{
    return static_cast<float>(tenths) / 10.0f;
}

std::uint8_t xds_wire_phase_steps(float degrees)
{
    // For example, 90 degrees gives 16 steps. 360 degrees and above clamp to 64, and negative
    // angles give 0.
    const float steps = degrees / XDS_WIRE_PHASE_STEP_DEG;  // single precision
    return static_cast<std::uint8_t>(clamp_trunc(static_cast<double>(steps), 0, XDS_WIRE_PHASE_MAX_STEPS));
}

float xds_wire_phase_deg(std::uint8_t steps)
{
    return static_cast<float>(steps) * XDS_WIRE_PHASE_STEP_DEG;
}

std::uint16_t xds_wire_freq(float hz)
{
    return static_cast<std::uint16_t>(clamp_trunc(static_cast<double>(hz), 0, 0xFFFE));
}

std::uint8_t xds_wire_slope_code(int enable, int slopeIndex)
{
    if (enable == 0) return 0;
    // An enabled index 3 gives code 4, and an index of 12 clamps to code 8.
    return static_cast<std::uint8_t>(clamp_int(slopeIndex, 0, XDS_WIRE_SLOPE_MAX_INDEX) + 1);
}

int xds_wire_slope_enabled(int code)
{
    return code != 0 ? 1 : 0;
}

int xds_wire_slope_index(int code)
{
    // Code 0 (off) reports index 2, and codes 1..8 report 0..7.
    return code == 0 ? 2 : code - 1;
}

std::uint8_t xds_wire_xover_char(int characteristic)
{
    return static_cast<std::uint8_t>(clamp_int(characteristic, 0, XDS_WIRE_XCHAR_MAX));
}

std::uint16_t xds_wire_speaker_word(int position, int band, int subIndex)
{
    const unsigned pos = static_cast<unsigned>(clamp_int(position, 0, XDS_WIRE_SPK_POS_UNCHANGED - 1));
    const unsigned bnd = static_cast<unsigned>(clamp_int(band, 0, XDS_WIRE_SPK_BAND_UNCHANGED - 1));
    // For example, sub 17 is masked to 1 and sub 15 becomes 14. Position 2, band 5 and sub 3 give
    // 0x0853.
    unsigned sub = static_cast<unsigned>(subIndex) & 0xFu;
    if (sub == XDS_WIRE_SPK_SUB_UNCHANGED) sub = XDS_WIRE_SPK_SUB_UNCHANGED - 1;
    return static_cast<std::uint16_t>((pos << 10) | (bnd << 4) | sub);
}

bool xds_wire_speaker_split(std::uint16_t word, int* position, int* band, int* subIndex)
{
    const unsigned pos = (word >> 10) & 0x3Fu;
    const unsigned bnd = (word >> 4) & 0x3Fu;
    const unsigned sub = word & 0xFu;
    // The check runs before any output is written, so a word with a marker leaves all three
    // outputs as they were.
    if (pos == XDS_WIRE_SPK_POS_UNCHANGED || bnd == XDS_WIRE_SPK_BAND_UNCHANGED ||
        sub == XDS_WIRE_SPK_SUB_UNCHANGED)
        return false;
    if (position) *position = static_cast<int>(pos);
    if (band) *band = static_cast<int>(bnd);
    if (subIndex) *subIndex = static_cast<int>(sub);
    return true;
}

namespace {
// Processor coding indexed by interface type.
constexpr int kIfaceToProc[XDS_WIRE_BQF_COUNT] = {10, 1, 2, 3, 4, 5, 6, 7, 8, 0, 9, 11, 12};
// Interface coding indexed by processor type.
constexpr int kProcToIface[XDS_WIRE_BQF_COUNT] = {9, 1, 2, 3, 4, 5, 6, 7, 8, 10, 0, 11, 12};
}  // namespace

int xds_wire_bqf_to_proc(int ifaceType)
{
    if (ifaceType < 0 || ifaceType >= XDS_WIRE_BQF_COUNT) return -1;
    // For example, interface 0 maps to processor 10 and interface 9 maps to processor 0.
    return kIfaceToProc[ifaceType];
}

int xds_wire_bqf_to_iface(int procType)
{
    if (procType < 0 || procType >= XDS_WIRE_BQF_COUNT) return -1;
    return kProcToIface[procType];
}

std::uint8_t xds_wire_band_flags(int procType, int enable)
{
    // A type outside 0..12 is sent as 0x3F, so the processor keeps the band's type.
    const unsigned type = (procType >= 0 && procType < XDS_WIRE_BQF_COUNT)
                              ? static_cast<unsigned>(procType)
                              : XDS_WIRE_TYPE_UNCHANGED;
    const unsigned en = enable != 0 ? 1u : 0u;
    // The enable uses bit 6 only and bit 7 stays 0, so the 2-bit enable never reads 3. For
    // example, type 4 enabled gives 0x44.
    return static_cast<std::uint8_t>(type | (en << 6));
}

std::uint8_t xds_wire_matrix_cell(int enable, int level)
{
    // Only enable 1 with level 127 yields 0xFF, and it is sent as 0xFE.
    const unsigned cell = ((static_cast<unsigned>(enable) & 1u) << 7) | (static_cast<unsigned>(level) & 0x7Fu);
    return static_cast<std::uint8_t>(cell == 0xFFu ? 0xFEu : cell);
}

std::uint16_t xds_wire_powersave(int on, int seconds)
{
    unsigned word = ((static_cast<unsigned>(on) & 1u) << 15) | (static_cast<unsigned>(seconds) & 0x7FFFu);
    // For example, on with 255 s is 0x80FF and is sent as 0x80FE (254 s). Seconds are masked to 15
    // bits, so 40000 becomes 7232.
    if ((word & 0xFFu) == 0xFFu) word -= 1;
    return static_cast<std::uint16_t>(word);
}

std::uint8_t xds_wire_switch(int on)
{
    return static_cast<std::uint8_t>(on <= 0 ? 0 : 1);
}

std::int16_t xds_wire_limiter_value4(float value)
{
    // For example, 2.5 gives 25.5, truncated to 25.
    return static_cast<std::int16_t>(clamp_trunc((static_cast<double>(value) + 0.05) * 10.0, -32768, 32767));
}

float xds_wire_limiter_value4_float(std::int16_t wire)
{
    return static_cast<float>(wire) / 10.0f;
}

namespace {
// v clamped to lo..hi; NaN gives nanValue.
float clamp_float(float v, float lo, float hi, float nanValue)
{
    if (std::isnan(v)) return nanValue;
    return v < lo ? lo : (v > hi ? hi : v);
}
}  // namespace

float xds_wire_gain_kept(float dB)
{
    // The bounds are the decoder's own ends, -60 and 6493.4 dB, so the kept value matches what the
    // wire can hold.
    const float lo = xds_wire_gain_db(0);
    return clamp_float(dB, lo, xds_wire_gain_db(0xFFFE), lo);
}

float xds_wire_q_kept(float q)
{
    return clamp_float(q, 0.0f, xds_wire_q_value(0xFFFE), 0.0f);
}

float xds_wire_delay_ms_kept(float seconds)
{
    if (std::isnan(seconds)) return 0.0f;
    // For example, 0.002 s keeps 2 ms, and anything above 65.534 ms is cut to 65.534.
    const double ms = static_cast<double>(seconds) * 1000.0;
    const double hi = static_cast<double>(xds_wire_delay_ms(0xFFFE));
    return static_cast<float>(ms < 0.0 ? 0.0 : (ms > hi ? hi : ms));
}

float xds_wire_limiter_value4_kept(float value)
{
    const float lo = xds_wire_limiter_value4_float(-32768);
    return clamp_float(value, lo, xds_wire_limiter_value4_float(32767), lo);
}

void xds_wire_text(std::uint8_t* field, int size, const void* text, int length)
{
    // Nothing is written for a null field or a size of 0 or below.
    if (!field || size <= 0) return;
    // At most size bytes are copied. For example, size 8 with length 12 copies 8 bytes and leaves
    // no terminator.
    const int n = (!text || length <= 0) ? 0 : (length < size ? length : size);
    if (n > 0) std::memcpy(field, text, static_cast<std::size_t>(n));
    std::memset(field + n, 0, static_cast<std::size_t>(size - n));
}
