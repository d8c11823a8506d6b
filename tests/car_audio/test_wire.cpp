// Wire encoders and decoders: the protocol's rounding, both directions, and
// the rule that no encoder yields an unchanged marker or misbehaves on odd
// input.
#include "xds_wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// In every case below, NaN goes to the low clamp, and infinity to the high one where it is tested.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(WireGain, ProtocolValues)
{
    // Gain goes on the wire as tenths of a dB offset by 600: 0 dB is 600, -3.5 dB is -35 + 600 =
    // 565, and -60 dB is 0.
    struct Case { float dB; std::uint16_t wire; } cases[] = {
        {0.0f, 600}, {-3.5f, 565}, {3.0f, 630}, {-30.0f, 300}, {-60.0f, 0},
        {12.0f, 720}, {-0.1f, 599}, {15.0f, 750},
    };
    for (const auto& c : cases) EXPECT_EQ(xds_wire_gain(c.dB), c.wire) << c.dB;
}

TEST(WireGain, OutOfRangeClampsAndNeverGivesMarker)
{
    EXPECT_EQ(xds_wire_gain(-61.0f), 0);
    EXPECT_EQ(xds_wire_gain(-1e30f), 0);
    EXPECT_EQ(xds_wire_gain(-kInf), 0);
    EXPECT_EQ(xds_wire_gain(kNaN), 0);
    // 6493.5 dB gives 64935 + 600 = 65535, so the encoder must step down to 0xFFFE.
    EXPECT_EQ(xds_wire_gain(6493.5f), 0xFFFE);  // would be exactly 0xFFFF
    EXPECT_EQ(xds_wire_gain(1e30f), 0xFFFE);
    EXPECT_EQ(xds_wire_gain(kInf), 0xFFFE);
}

TEST(WireGain, DecodeAndRoundTrip)
{
    EXPECT_FLOAT_EQ(xds_wire_gain_db(600), 0.0f);
    EXPECT_FLOAT_EQ(xds_wire_gain_db(565), -3.5f);
    EXPECT_FLOAT_EQ(xds_wire_gain_db(0), -60.0f);
    // Every wire value from 0 to 1200 must survive decode then encode, so the encoder's rounding
    // has to absorb float error in the decoded dB value.
    for (int w = 0; w <= 1200; ++w)
        EXPECT_EQ(xds_wire_gain(xds_wire_gain_db(static_cast<std::uint16_t>(w))), w);
}

TEST(WireQ, EncodeDecode)
{
    // Q is sent in thousandths: 0.707 becomes 707; negatives and NaN clamp to 0, and 65.535, which
    // would be 65535, clamps to 0xFFFE.
    EXPECT_EQ(xds_wire_q(4.32f), 4320);
    EXPECT_EQ(xds_wire_q(2.145f), 2145);
    EXPECT_EQ(xds_wire_q(0.707f), 707);
    EXPECT_EQ(xds_wire_q(-1.0f), 0);
    EXPECT_EQ(xds_wire_q(kNaN), 0);
    EXPECT_EQ(xds_wire_q(65.535f), 0xFFFE);
    EXPECT_EQ(xds_wire_q(1e9f), 0xFFFE);
    EXPECT_FLOAT_EQ(xds_wire_q_value(4320), 4.32f);
}

TEST(WireDelay, EncodeDecode)
{
    // Delay is taken in seconds and sent in whole microseconds, but decoded to milliseconds: 12500
    // us reads back as 12.5.
    EXPECT_EQ(xds_wire_delay_us(0.0f), 0);
    EXPECT_EQ(xds_wire_delay_us(0.001f), 1000);
    EXPECT_EQ(xds_wire_delay_us(0.0125f), 12500);
    EXPECT_EQ(xds_wire_delay_us(-0.5f), 0);
    EXPECT_EQ(xds_wire_delay_us(0.065535f), 0xFFFE);  // 65535 us is the marker
    EXPECT_EQ(xds_wire_delay_us(10.0f), 0xFFFE);
    EXPECT_EQ(xds_wire_delay_us(kNaN), 0);
    EXPECT_FLOAT_EQ(xds_wire_delay_ms(12500), 12.5f);
}

TEST(WirePhase, EncodeDecode)
{
    // Phase is counted in steps of 5.625 degrees and truncated, not rounded: 100 / 5.625 = 17.8
    // gives 17 and 5.6 gives 0; results stay within 0 to 64.
    struct Case { float deg; std::uint8_t steps; } cases[] = {
        {0.0f, 0}, {90.0f, 16}, {100.0f, 17}, {5.6f, 0}, {5.625f, 1}, {360.0f, 64},
        {400.0f, 64}, {-10.0f, 0}, {kNaN, 0}, {kInf, 64},
    };
    for (const auto& c : cases) EXPECT_EQ(xds_wire_phase_steps(c.deg), c.steps) << c.deg;
    EXPECT_FLOAT_EQ(xds_wire_phase_deg(17), 95.625f);
    // Decoding does not clamp: 0xFE gives 254 steps, far past 360 degrees.
    EXPECT_FLOAT_EQ(xds_wire_phase_deg(0xFE), 254 * 5.625f);
}

TEST(WireCrossover, FrequencySlopeCharacteristic)
{
    // Frequency truncates to whole hertz, so 1000.9 becomes 1000.
    EXPECT_EQ(xds_wire_freq(1000.9f), 1000);
    EXPECT_EQ(xds_wire_freq(20000.0f), 20000);
    EXPECT_EQ(xds_wire_freq(-5.0f), 0);
    EXPECT_EQ(xds_wire_freq(65535.0f), 0xFFFE);
    EXPECT_EQ(xds_wire_freq(kNaN), 0);

    // A disabled slope encodes as 0 whatever its index; an enabled one encodes as index + 1 with
    // the index clamped to 0..7, so 7 and 300 both give 8 and -4 gives 1.
    EXPECT_EQ(xds_wire_slope_code(0, 3), 0);
    EXPECT_EQ(xds_wire_slope_code(1, 0), 1);
    EXPECT_EQ(xds_wire_slope_code(1, 7), 8);
    EXPECT_EQ(xds_wire_slope_code(1, 300), 8);
    EXPECT_EQ(xds_wire_slope_code(1, -4), 1);
    EXPECT_EQ(xds_wire_slope_enabled(0), 0);
    // Decoding code 0 reports disabled with index 2, while code 2 gives index 1, that is code - 1.
    EXPECT_EQ(xds_wire_slope_index(0), 2);
    EXPECT_EQ(xds_wire_slope_enabled(2), 1);
    EXPECT_EQ(xds_wire_slope_index(2), 1);
    for (int s = 0; s <= 7; ++s) EXPECT_EQ(xds_wire_slope_index(xds_wire_slope_code(1, s)), s);

    // The crossover characteristic clamps to 0..7.
    EXPECT_EQ(xds_wire_xover_char(2), 2);
    EXPECT_EQ(xds_wire_xover_char(7), 7);
    EXPECT_EQ(xds_wire_xover_char(200), 7);
    EXPECT_EQ(xds_wire_xover_char(-1), 0);
}

TEST(WireSpeaker, WordBothWays)
{
    // The word packs the first part into bits 10 to 15, the second into bits 4 to 9 and the
    // sub-index into bits 0 to 3: 1, 0, 5 gives 0x0400 | 5 = 0x0405.
    EXPECT_EQ(xds_wire_speaker_word(1, 0, 5), 0x0405);
    EXPECT_EQ(xds_wire_speaker_word(12, 6, 0), (12 << 10) | (6 << 4));
    // Out-of-range parts never produce an unchanged part.
    EXPECT_EQ(xds_wire_speaker_word(99, 99, 15), (62 << 10) | (62 << 4) | 14);
    // Negative first and second parts clamp to 0, but the sub-index is masked, so -1 becomes all
    // ones and drops to 14.
    EXPECT_EQ(xds_wire_speaker_word(-3, -1, -1), 14);
    EXPECT_EQ(xds_wire_speaker_word(0, 0, 0x13), 3);  // low 4 bits of the sub-index

    int p = -1, b = -1, s = -1;
    ASSERT_TRUE(xds_wire_speaker_split(0x0405, &p, &b, &s));
    EXPECT_EQ(p, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(s, 5);
    // A field of all ones in any of the three positions makes split return false and leave all
    // three outputs untouched.
    for (std::uint16_t marker : {std::uint16_t{0xFFFF}, std::uint16_t(0x3F << 10), std::uint16_t(0x3F << 4),
                                 std::uint16_t{0x000F}}) {
        p = b = s = 77;
        EXPECT_FALSE(xds_wire_speaker_split(marker, &p, &b, &s)) << marker;
        EXPECT_EQ(p, 77);
        EXPECT_EQ(b, 77);
        EXPECT_EQ(s, 77);
    }
}

TEST(WireBandType, CodingBothWays)
{
    // Interface band types map to processor types by rotating 0, 9 and 10 (0 to 10, 9 to 0, 10 to
    // 9); other codes up to 12 pass through, and anything outside gives -1.
    EXPECT_EQ(xds_wire_bqf_to_proc(0), 10);
    EXPECT_EQ(xds_wire_bqf_to_proc(9), 0);
    EXPECT_EQ(xds_wire_bqf_to_proc(10), 9);
    EXPECT_EQ(xds_wire_bqf_to_proc(7), 7);
    EXPECT_EQ(xds_wire_bqf_to_proc(12), 12);
    EXPECT_EQ(xds_wire_bqf_to_proc(13), -1);
    EXPECT_EQ(xds_wire_bqf_to_proc(-1), -1);
    // Mapping back must restore each interface type, and a processor type of 0x3E or -1 has no
    // interface equivalent.
    for (int t = 0; t < XDS_WIRE_BQF_COUNT; ++t) EXPECT_EQ(xds_wire_bqf_to_iface(xds_wire_bqf_to_proc(t)), t);
    EXPECT_EQ(xds_wire_bqf_to_iface(0x3E), -1);
    EXPECT_EQ(xds_wire_bqf_to_iface(-1), -1);

    // Flags put the type in the low six bits and set 0x40 for any nonzero enable: 7 with 5 gives
    // 0x47; a type of -1 or above the range becomes 0x3F.
    EXPECT_EQ(xds_wire_band_flags(0, 1), 0x40);
    EXPECT_EQ(xds_wire_band_flags(10, 0), 10);
    EXPECT_EQ(xds_wire_band_flags(7, 5), 0x47);
    EXPECT_EQ(xds_wire_band_flags(-1, 1), 0x7F);  // keep the processor's type
    EXPECT_EQ(xds_wire_band_flags(40, 0), 0x3F);
}

TEST(WireComposite, CellPowerSaveLimiter)
{
    // A cell sets 0x80 only when the first argument is 1 and keeps the low seven bits of the
    // value, so 200 becomes 72; a result of 0xFF steps down to 0xFE.
    EXPECT_EQ(xds_wire_matrix_cell(1, 100), 0xE4);
    EXPECT_EQ(xds_wire_matrix_cell(2, 100), 0x64);
    EXPECT_EQ(xds_wire_matrix_cell(0, 200), 72);
    EXPECT_EQ(xds_wire_matrix_cell(1, 127), 0xFE);
    EXPECT_EQ(xds_wire_matrix_cell(-1, -1), 0xFE);

    // Power save puts the flag in bit 15 and the low 15 bits of the time below it: 600 is 0x258,
    // giving 0x8258, and 40000 wraps to 40000 - 32768 = 7232.
    EXPECT_EQ(xds_wire_powersave(1, 600), 0x8258);
    EXPECT_EQ(xds_wire_powersave(0, 40000), 7232);
    EXPECT_EQ(xds_wire_powersave(0, 255), 254);       // low byte 0xFF reads as unchanged
    EXPECT_EQ(xds_wire_powersave(1, 0x7FFF), 0xFFFE);
    EXPECT_EQ(xds_wire_powersave(-1, -1), 0xFFFE);

    // Limiter values are tenths held in a signed 16-bit range; values far out of range and NaN
    // clamp to its ends.
    EXPECT_EQ(xds_wire_limiter_value4(-6.0f), -59);
    EXPECT_EQ(xds_wire_limiter_value4(3.2f), 32);
    EXPECT_EQ(xds_wire_limiter_value4(-1e9f), -32768);
    EXPECT_EQ(xds_wire_limiter_value4(1e9f), 32767);
    EXPECT_EQ(xds_wire_limiter_value4(kNaN), -32768);
    EXPECT_FLOAT_EQ(xds_wire_limiter_value4_float(-59), -5.9f);
}

TEST(WireIntegers, ClampAndMask)
{
    // The plain integer encoders clamp to one below the all-ones marker, while the low variants
    // mask first and then step 255 or 0xFFFF down, so 0x1234 gives 0x34.
    EXPECT_EQ(xds_wire_u8(-5), 0);
    EXPECT_EQ(xds_wire_u8(254), 254);
    EXPECT_EQ(xds_wire_u8(255), 254);
    EXPECT_EQ(xds_wire_u8(100000), 254);
    EXPECT_EQ(xds_wire_u16(-5), 0);
    EXPECT_EQ(xds_wire_u16(0xFFFF), 0xFFFE);
    EXPECT_EQ(xds_wire_u16(std::numeric_limits<int>::max()), 0xFFFE);
    EXPECT_EQ(xds_wire_low8(0x1234), 0x34);
    EXPECT_EQ(xds_wire_low8(255), 254);
    EXPECT_EQ(xds_wire_low8(-1), 254);
    // The lowest int has zero low bits, so it masks to 0.
    EXPECT_EQ(xds_wire_low8(std::numeric_limits<int>::min()), 0);
    EXPECT_EQ(xds_wire_low16(2024), 2024);
    EXPECT_EQ(xds_wire_low16(-1), 0xFFFE);
    // The _full variants clamp to the whole range, all-ones value included.
    EXPECT_EQ(xds_wire_u8_full(255), 255);
    EXPECT_EQ(xds_wire_u8_full(-1), 0);
    EXPECT_EQ(xds_wire_u16_full(0xFFFF), 0xFFFF);
    EXPECT_EQ(xds_wire_u16_full(70000), 0xFFFF);
}

TEST(WireBytes, LittleEndian)
{
    std::uint8_t b[4] = {};
    // Multi-byte values are written low byte first.
    xds_wr16(b, 0x8258);
    EXPECT_EQ(b[0], 0x58);
    EXPECT_EQ(b[1], 0x82);
    EXPECT_EQ(xds_rd16(b), 0x8258);
    xds_wr32(b, 0xA1B2C3D4u);
    EXPECT_EQ(b[0], 0xD4);
    EXPECT_EQ(b[3], 0xA1);
    EXPECT_EQ(xds_rd32(b), 0xA1B2C3D4u);
}

}  // namespace
