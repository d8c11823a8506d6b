// Checks shared by the output and equaliser tests: channel records as the
// setters build them, and a field-by-field comparison of the library's
// outputs with the processor's.
#ifndef OUTPUT_CHECKS_H
#define OUTPUT_CHECKS_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "dsp_sim.h"
#include "support/sim_requests.h"
#include "xds_data.h"

namespace output_checks {

using Bytes = std::vector<std::uint8_t>;

// Number of requests of any command.
inline std::size_t request_count(const dsp_sim::Processor& sim) { return sim.requests().size(); }

// A channel record for output ch: every field "unchanged" except `fields`
// (offset, bytes).
inline Bytes channel(int ch, std::initializer_list<std::pair<int, Bytes>> fields)
{
    Bytes b(20, 0xFF);
    b[0] = static_cast<std::uint8_t>(ch);
    for (const auto& f : fields)
        for (std::size_t i = 0; i < f.second.size(); ++i) b[f.first + i] = f.second[i];
    return b;
}

// Little-endian u16 as two bytes.
inline Bytes le16(unsigned v) { return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)}; }

inline std::string hex(const Bytes& b)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (std::uint8_t x : b) {
        s += d[x >> 4];
        s += d[x & 15];
        s += ' ';
    }
    return s;
}

// Every output of the library's model against the processor's state, each
// field within its wire step: what a re-read would show.
inline void expect_outputs_match(const dsp_sim::Processor& sim, const char* where = "")
{
    using namespace dsp_sim::channel_rec;
    namespace w = dsp_sim::wire;
    const dsp_sim::State s = sim.state();
    const tXdsData* m = xds_data();
    ASSERT_EQ(static_cast<std::size_t>(m->outputs), s.outputs.size());
    for (std::size_t i = 0; i < s.outputs.size(); ++i) {
        SCOPED_TRACE(std::string(where) + " output " + std::to_string(i));
        const tXdsOutput& o = m->output[i];
        const dsp_sim::ChannelRecord& c = s.outputs[i].channel;
        const unsigned word = w::u16(c, kSpeaker);
        EXPECT_EQ(o.spk_pos, static_cast<int>(word >> 10));
        EXPECT_EQ(o.spk_band, static_cast<int>((word >> 4) & 0x3F));
        EXPECT_EQ(o.spk_sub, static_cast<int>(word & 0xF));
        EXPECT_NEAR(o.gain, w::gain_db(w::u16(c, kGain)), 0.1);
        EXPECT_EQ(o.phase_invert, c[kInvert]);
        EXPECT_EQ(o.mute, c[kMute]);
        EXPECT_NEAR(o.delay_ms, w::u16(c, kDelay) / 1000.0, 0.0011);
        EXPECT_FLOAT_EQ(o.phase_deg, c[kPhase] * 5.625f);
        EXPECT_EQ(o.hp_freq, w::u16(c, kHpFreq));
        EXPECT_EQ(o.hp_slope, c[kHpSlope]);
        EXPECT_EQ(o.hp_char, c[kHpChar]);
        EXPECT_EQ(o.lp_freq, w::u16(c, kLpFreq));
        EXPECT_EQ(o.lp_slope, c[kLpSlope]);
        EXPECT_EQ(o.lp_char, c[kLpChar]);
        EXPECT_EQ(o.eq_bypass, c[kEqState] == kEqBypassed ? 1 : 0);
        EXPECT_EQ(o.eq_mode, c[kEqMode]);
        const auto& bands = s.outputs[i].bands;
        ASSERT_EQ(static_cast<std::size_t>(o.band_count), bands.size());
        for (std::size_t b = 0; b < bands.size(); ++b) {
            SCOPED_TRACE("band " + std::to_string(b));
            const dsp_sim::BandRecord& r = bands[b];
            EXPECT_EQ(o.band[b].freq, w::u16(r, dsp_sim::band_rec::kFreq));
            EXPECT_NEAR(o.band[b].q, w::u16(r, dsp_sim::band_rec::kQ) / 1000.0, 0.0011);
            EXPECT_NEAR(o.band[b].gain, w::gain_db(w::u16(r, dsp_sim::band_rec::kGain)), 0.1);
            EXPECT_EQ(o.band[b].type, r[dsp_sim::band_rec::kTypeEnable] & 0x3F);
            EXPECT_EQ(o.band[b].enable, r[dsp_sim::band_rec::kTypeEnable] >> 6);
        }
    }
}

}  // namespace output_checks

#endif
