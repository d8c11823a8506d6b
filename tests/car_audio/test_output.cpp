// Output settings against the simulated processor: the bytes each setter
// sends and the value the model keeps, re-reads that agree with the model,
// speaker roles with their default crossovers, the left/right partner rule
// and the output joint, copies, delay groups, the limiter, and the behaviour
// without a link and on a refused request.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dsp_sim.h"
#include "dsp_sim_output.h"
#include "support/linked_sim.h"
#include "support/output_checks.h"
#include "xds_data.h"
#include "xdsp_output_internal.h"
#include "xdsp_product_v2.h"

using namespace output_checks;

namespace {

// Command codes that payloads_of filters the simulator's log by. Each test reads back only the
// requests sent under one code.
constexpr std::uint16_t kChannel = 0x0201, kEqCopy = 0x0205, kXoverCopy = 0x0206,
                        kDelayGroup = 0x030d, kLimiter = 0x030e, kSys2 = 0x0405;

// Fixture with the default linked options. The range tests below treat index 10 as the first
// output past its end, so the model has 10 outputs.
struct Krva615 : LinkedSimTest {};

// Same linked fixture opened as KRVA524, the model whose mirrored left/right pairs the partner and
// joint tests rely on.
struct Krva524 : LinkedSimTest {
    LinkedSimOptions options() const override { return linked_options("KRVA524"); }
};

float gain_of(int ch)
{
    // The out-parameters start at values no getter returns, so a getter that writes nothing shows
    // up in the checks.
    int inv = -1, mute = -1;
    float g = -1000.0f;
    EXPECT_EQ(xdsp_audio_output_gain_get(ch, &inv, &g, &mute), 0);
    return g;
}

float delay_ms_of(int ch)
{
    float s = -1.0f;
    EXPECT_EQ(xdsp_audio_output_delay_get(ch, &s), 0);
    // The getter reports seconds; tests compare milliseconds, so 0.0125 s reads as 12.5.
    return s * 1000.0f;
}

float phase_of(int ch)
{
    float d = -1.0f;
    EXPECT_EQ(xdsp_audio_output_phase_get(ch, &d), 0);
    return d;
}

// The "#joint" lines of captured standard output.
std::string joint_lines(const std::string& printed)
{
    // rfind with position 0 only matches at the start of a line, so it acts as a prefix test on
    // "#joint".
    std::istringstream in(printed);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("#joint", 0) == 0) out += line + "\n";
    return out;
}

// ---------------------------------------------------------------------------
// Channel record encodings: one request each, the model keeps the value the
// processor holds.
// ---------------------------------------------------------------------------

struct EncodingCase {
    const char* name;
    std::function<int()> call;
    Bytes record;                  // the one 0x0201 payload
    std::function<void()> model;   // checks of the getters afterwards
};

TEST_F(Krva615, ChannelRecordEncodings)
{
    // Output 0 is front left full range, output 8 a rear-left subwoofer.
    const std::vector<EncodingCase> cases = {
        {"gain -3.5 dB", [] { return xdsp_audio_output_gain_set(0, 1, -3.5f, 0); },
         channel(0, {{3, le16(565)}, {5, {1}}, {6, {0}}}),
         [] { EXPECT_FLOAT_EQ(gain_of(0), -3.5f); }},
        {"gain below -60 dB clamps", [] { return xdsp_audio_output_gain_set(0, 0, -75.0f, 1); },
         channel(0, {{3, le16(0)}, {5, {0}}, {6, {1}}}),
         [] { EXPECT_FLOAT_EQ(gain_of(0), -60.0f); }},
        {"gainlinear 75 is 0 dB", [] { return xdsp_audio_output_gain_set_gainlinear(0, 75, 0); },
         channel(0, {{3, le16(600)}, {5, {0}}, {6, {0}}}),
         [] { EXPECT_FLOAT_EQ(gain_of(0), 0.0f); }},
        {"gainlinear -5 is -60 dB", [] { return xdsp_audio_output_gain_set_gainlinear(0, -5, 0); },
         channel(0, {{3, le16(0)}, {5, {0}}, {6, {0}}}),
         [] {
             int inv = 0, lin = -1, mute = 0;
             EXPECT_EQ(xdsp_audio_output_gain_get_linear(0, &inv, &lin, &mute), 0);
             EXPECT_EQ(lin, 0);
         }},
        {"gain flag 255 is not the marker", [] { return xdsp_audio_output_gain_set(0, 255, 0.0f, -1); },
         channel(0, {{3, le16(600)}, {5, {0xFE}}, {6, {0}}}),
         [] {
             int inv = -1, mute = -1;
             float g = 0;
             EXPECT_EQ(xdsp_audio_output_gain_get(0, &inv, &g, &mute), 0);
             EXPECT_EQ(inv, 0xFE);
             EXPECT_EQ(mute, 0);
         }},
        {"linear 75 is +15 dB", [] { return xdsp_audio_output_gain_set_linear(0, 1, 75, 1); },
         channel(0, {{3, le16(750)}, {5, {1}}, {6, {1}}}),
         [] { EXPECT_FLOAT_EQ(gain_of(0), 15.0f); }},
        {"delay 12.5 ms", [] { return xdsp_audio_output_delay_set(0, 0.0125f); },
         channel(0, {{7, le16(12500)}}),
         [] { EXPECT_NEAR(delay_ms_of(0), 12.5f, 1e-4); }},
        {"delay 65.535 ms is not the marker", [] { return xdsp_audio_output_delay_set(0, 0.065535f); },
         channel(0, {{7, le16(0xFFFE)}}),
         [] { EXPECT_NEAR(delay_ms_of(0), 65.534f, 1e-3); }},
        {"negative delay", [] { return xdsp_audio_output_delay_set(0, -0.002f); },
         channel(0, {{7, le16(0)}}),
         [] { EXPECT_FLOAT_EQ(delay_ms_of(0), 0.0f); }},
        {"phase 90 on a subwoofer", [] { return xdsp_audio_output_phase_set(8, 90.0f); },
         channel(8, {{9, {16}}}),
         [] { EXPECT_FLOAT_EQ(phase_of(8), 90.0f); }},
        {"phase 100 is whole steps", [] { return xdsp_audio_output_phase_set(8, 100.0f); },
         channel(8, {{9, {17}}}),
         [] { EXPECT_FLOAT_EQ(phase_of(8), 95.625f); }},
        {"negative phase", [] { return xdsp_audio_output_phase_set(8, -20.0f); },
         channel(8, {{9, {0}}}),
         [] { EXPECT_FLOAT_EQ(phase_of(8), 0.0f); }},
        {"phase on full range is 0", [] { return xdsp_audio_output_phase_set(0, 90.0f); },
         channel(0, {{9, {0}}}),
         [] { EXPECT_FLOAT_EQ(phase_of(0), 0.0f); }},
        {"high-pass", [] { return xdsp_audio_output_hpf_set(0, 1, 2, 1000.9f, 3); },
         channel(0, {{10, le16(1000)}, {12, {4}}, {13, {2}}}),
         [] {
             int en = -1, ch = -1, sl = -1;
             float f = 0;
             EXPECT_EQ(xdsp_audio_output_hpf_get(0, &en, &ch, &f, &sl), 0);
             EXPECT_EQ(en, 1);
             EXPECT_EQ(ch, 2);
             EXPECT_FLOAT_EQ(f, 1000.0f);
             EXPECT_EQ(sl, 3);
         }},
        {"low-pass off, clamped fields", [] { return xdsp_audio_output_lpf_set(0, 0, 200, 70000.0f, 300); },
         channel(0, {{14, le16(0xFFFE)}, {16, {0}}, {17, {7}}}),
         [] {
             int en = -1, ch = -1, sl = -1;
             float f = 0;
             EXPECT_EQ(xdsp_audio_output_lpf_get(0, &en, &ch, &f, &sl), 0);
             EXPECT_EQ(en, 0);
             EXPECT_EQ(ch, 7);
             EXPECT_FLOAT_EQ(f, 65534.0f);
             EXPECT_EQ(sl, 2);  // off reads as 18 dB/oct
         }},
        {"low-pass slope clamps to 48 dB", [] { return xdsp_audio_output_lpf_set(1, 1, -3, 5000.0f, 300); },
         channel(1, {{14, le16(5000)}, {16, {8}}, {17, {0}}}),
         [] {
             int en = -1, ch = -1, sl = -1;
             float f = 0;
             EXPECT_EQ(xdsp_audio_output_lpf_get(1, &en, &ch, &f, &sl), 0);
             EXPECT_EQ(sl, 7);
         }},
    };
    // Each case clears the log first, so the single-frame and single-request checks see only that
    // case's traffic. Without the clear, earlier cases' frames would pile up.
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim().clear_log();
        // ASSERT stops the case at the first failing call, so later checks never read a stale
        // frame.
        ASSERT_EQ(c.call(), 0);
        const std::vector<Bytes> frames = payloads_of(sim(), kChannel);
        // One 0x0201 frame and one request in total: the setter folds all of its fields into a
        // single record and sends nothing else.
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(request_count(sim()), 1u);
        EXPECT_EQ(frames[0], c.record) << hex(frames[0]);
        // Gain is stored in tenths of a dB above -60 dB. For -3.5 dB that is (-3.5 + 60) × 10 =
        // 565, and -75 dB clamps to 0. Delay is sent in microseconds, so 12.5 ms becomes 12500 and
        // 65.535 ms is held to 0xFFFE. Phase moves in 5.625 degree steps and rounds down: 90 gives
        // 16, and 100 gives 17, which reads back as 95.625. The filter slope goes out as slope + 1
        // when enabled and as 0 when off, so slope 3 becomes 4 and a clamped 7 becomes 8.
        c.model();
        // Compares the model with the simulator's copy of every output after the case, not only
        // the field the case touched.
        expect_outputs_match(sim(), c.name);
    }
}

TEST_F(Krva615, ArgumentsOutOfRangeSendNothing)
{
    // The bound comes from the product query, not a constant, so "outputs" is the first index that
    // must be refused.
    int outputs = 0, inputs = 0;
    ASSERT_EQ(xdsp_get_product_mainChannels(&inputs, &outputs), 0);
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"gain ch -1", [] { return xdsp_audio_output_gain_set(-1, 0, 0, 0); }},
        {"gain ch = outputs", [=] { return xdsp_audio_output_gain_set(outputs, 0, 0, 0); }},
        {"delay", [=] { return xdsp_audio_output_delay_set(outputs, 0.001f); }},
        {"phase 361", [] { return xdsp_audio_output_phase_set(8, 361.0f); }},
        {"hpf", [=] { return xdsp_audio_output_hpf_set(outputs, 1, 0, 100, 1); }},
        {"speaker ch = outputs", [=] { return xdsp_audio_output_speaker_set(outputs, 1, 0); }},
        {"speaker position 13", [] { return xdsp_audio_output_speaker_set(0, 13, 0); }},
        {"speaker band 7", [] { return xdsp_audio_output_speaker_set_v2(0, 1, 7, 0); }},
        {"speaker band -1", [] { return xdsp_audio_output_speaker_set(0, 1, -1); }},
        {"limiter", [=] { return xdsp_audio_output_limiter_set(outputs, 1, 2, 3, 4, 5); }},
        {"getter", [=] {
             float g;
             return xdsp_audio_output_gain_get(outputs, nullptr, &g, nullptr);
         }},
    };
    // The log is cleared once for all calls, because none of them may produce a request.
    sim().clear_log();
    // Every one must fail with XDSP_ERR_RANGE before any traffic.
    for (const auto& c : calls) EXPECT_EQ(c.second(), XDSP_ERR_RANGE) << c.first;
    EXPECT_EQ(request_count(sim()), 0u);
}

TEST_F(Krva615, RoundTripThroughARead)
{
    // Every value is chosen off a step boundary, so the read-back shows the processor's rounding.
    // -12.3 dB comes back within a tenth, 185 degrees comes back as 180 (32 × 5.625), and 95.5 Hz
    // comes back as 95.
    ASSERT_EQ(xdsp_audio_output_gain_set(2, 1, -12.3f, 1), 0);
    ASSERT_EQ(xdsp_audio_output_delay_set(3, 0.00425f), 0);
    ASSERT_EQ(xdsp_audio_output_phase_set(9, 185.0f), 0);
    ASSERT_EQ(xdsp_audio_output_hpf_set(4, 1, 1, 95.5f, 5), 0);
    ASSERT_EQ(xdsp_audio_output_lpf_set(4, 1, 2, 8000.0f, 0), 0);
    ASSERT_EQ(xdsp_audio_output_speaker_set_v2(6, 3, 5, 9), 0);
    ASSERT_EQ(xdsp_audio_output_limiter_set(1, 7, 900, 40000, -6.0f, 3), 0);

    // Forget the model's picture, then read everything back.
    xds_set_defaults(xds_data());
    // Resetting the model to defaults first means any value that survives must have come back
    // through the read, not from the earlier writes.
    ASSERT_EQ(xdsp_syncup_config(), 0);

    int inv = 0, mute = 0, en = 0, ch = 0, sl = 0, pos = 0, band = 0, sub = 0;
    float g = 0, f = 0;
    ASSERT_EQ(xdsp_audio_output_gain_get(2, &inv, &g, &mute), 0);
    EXPECT_NEAR(g, -12.3f, 0.1f);
    EXPECT_EQ(inv, 1);
    EXPECT_EQ(mute, 1);
    EXPECT_NEAR(delay_ms_of(3), 4.25f, 0.001f);
    EXPECT_FLOAT_EQ(phase_of(9), 180.0f);
    ASSERT_EQ(xdsp_audio_output_hpf_get(4, &en, &ch, &f, &sl), 0);
    EXPECT_EQ(en, 1);
    EXPECT_EQ(ch, 1);
    EXPECT_FLOAT_EQ(f, 95.0f);
    EXPECT_EQ(sl, 5);
    ASSERT_EQ(xdsp_audio_output_lpf_get(4, &en, &ch, &f, &sl), 0);
    EXPECT_EQ(en, 1);
    EXPECT_EQ(ch, 2);
    EXPECT_FLOAT_EQ(f, 8000.0f);
    EXPECT_EQ(sl, 0);
    ASSERT_EQ(xdsp_audio_output_speaker_get_v2(6, &pos, &band, &sub), 0);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(band, 5);
    EXPECT_EQ(sub, 9);
    // This check runs after the syncup, so the model rebuilt from the read must agree with the
    // simulator field for field.
    expect_outputs_match(sim(), "after the read");

    // The library never reads the limiter back; the processor holds what was sent.
    const dsp_sim::LimiterRecord lim = dsp_sim::limiter_record(sim(), 1);
    // The record holds the output, then 7, then 900 and 40000 as little-endian 16-bit values
    // (0x0384 and 0x9C40), then the fourth field and the last byte, 3.
    EXPECT_EQ(Bytes(lim.begin(), lim.end()), (Bytes{1, 7, 0x84, 0x03, 0x40, 0x9C, 0xC5, 0xFF, 3}));
}

// ---------------------------------------------------------------------------
// Speaker roles
// ---------------------------------------------------------------------------

TEST_F(Krva615, SpeakerSetSendsRoleThenDefaultCrossovers)
{
    // Output 5 starts unassigned; surround left midrange gets 600 Hz / 1900 Hz.
    ASSERT_EQ(xdsp_audio_output_speaker_set(5, 7, 2), 0);
    // A role change makes three 0x0201 requests in order: the role, then the default high-pass,
    // then the default low-pass.
    const std::vector<Bytes> frames = payloads_of(sim(), kChannel);
    ASSERT_EQ(frames.size(), 3u);
    // Field 1 packs position << 10, band << 4 and a low 4-bit sub-index. Here that is 7 << 10 | 2
    // << 4 = 0x1C20.
    EXPECT_EQ(frames[0], channel(5, {{1, le16(7 << 10 | 2 << 4)}})) << hex(frames[0]);
    EXPECT_EQ(frames[1], channel(5, {{10, le16(600)}, {12, {2}}, {13, {0}}})) << hex(frames[1]);
    EXPECT_EQ(frames[2], channel(5, {{14, le16(1900)}, {16, {2}}, {17, {0}}})) << hex(frames[2]);
    int pos = -1, band = -1;
    ASSERT_EQ(xdsp_audio_output_speaker_get(5, &pos, &band), 0);
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(band, 2);
    expect_outputs_match(sim());

    // Position 9 has no default crossovers: both filters off at 0 Hz.
    ASSERT_EQ(xdsp_audio_output_speaker_set(5, 9, 0), 0);
    int en = -1, ch = -1, sl = -1;
    float f = -1;
    ASSERT_EQ(xdsp_audio_output_hpf_get(5, &en, &ch, &f, &sl), 0);
    EXPECT_EQ(en, 0);
    EXPECT_FLOAT_EQ(f, 0.0f);
    expect_outputs_match(sim());
}

TEST_F(Krva615, SpeakerSubIndexNeverSendsTheMarker)
{
    // Sub-index 15 would fill all four low bits. The setter sends 14 instead, the same way 255 and
    // 65535 become 0xFE and 0xFFFE above.
    ASSERT_EQ(xdsp_audio_output_speaker_set_v2(0, 1, 0, 15), 0);
    ASSERT_EQ(xdsp_audio_output_speaker_set_v2(1, 2, 0, 0x25), 0);  // low 4 bits: 5
    const std::vector<Bytes> frames = payloads_of(sim(), kChannel);
    // Two role changes give six frames, three each, so frames[3] is the second call's role record.
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0], channel(0, {{1, le16(1 << 10 | 14)}})) << hex(frames[0]);
    EXPECT_EQ(frames[3], channel(1, {{1, le16(2 << 10 | 5)}})) << hex(frames[3]);
    int pos = 0, band = 0, sub = 0;
    ASSERT_EQ(xdsp_audio_output_speaker_get_v2(0, &pos, &band, &sub), 0);
    EXPECT_EQ(sub, 14);
    // The plain setter keeps the sub-index, on the processor as in the model.
    sim().clear_log();
    // speaker_set has no sub-index argument. The 14 set above must survive in both the request and
    // the model.
    ASSERT_EQ(xdsp_audio_output_speaker_set(0, 3, 1), 0);
    EXPECT_EQ(payloads_of(sim(), kChannel).at(0), channel(0, {{1, le16(3 << 10 | 1 << 4 | 14)}}));
    ASSERT_EQ(xdsp_audio_output_speaker_get_v2(0, &pos, &band, &sub), 0);
    EXPECT_EQ(sub, 14);
    expect_outputs_match(sim());
}

TEST_F(Krva615, SpeakerSetReportsAFailingCrossoverRequest)
{
    // The processor takes the role but refuses the high-pass: the caller
    // learns of it, and the low-pass is not sent.
    sim().add_fault(kChannel, dsp_sim::Fault::answer(dsp_sim::status::kBadIndex), 2);
    // A kBadIndex answer reaches the caller as XDSP_ERR_RANGE even though the role request before
    // it succeeded.
    EXPECT_EQ(xdsp_audio_output_speaker_set(5, 3, 3), XDSP_ERR_RANGE);
    EXPECT_EQ(payloads_of(sim(), kChannel).size(), 2u);
    // The model must hold the accepted role and not the refused crossover, matching what the
    // simulator kept.
    expect_outputs_match(sim());

    // A refused role changes nothing and sends no crossover.
    sim().clear_log();
    // Refusing the first request, the role itself, with kBusy yields XDSP_ERR_BUSY, and no
    // crossover request follows.
    sim().add_fault(kChannel, dsp_sim::Fault::answer(dsp_sim::status::kBusy), 1);
    EXPECT_EQ(xdsp_audio_output_speaker_set(6, 1, 1), XDSP_ERR_BUSY);
    EXPECT_EQ(payloads_of(sim(), kChannel).size(), 1u);
    expect_outputs_match(sim());
}

TEST_F(Krva615, SpeakerResetAndClear)
{
    // Gives outputs 0 and 8 non-default roles, and output 0 a sub-index of 4, so clear and reset
    // have something to undo.
    ASSERT_EQ(xdsp_audio_output_speaker_set_v2(0, 7, 3, 4), 0);
    ASSERT_EQ(xdsp_audio_output_speaker_set(8, 11, 1), 0);
    sim().clear_log();

    ASSERT_EQ(xdsp_audio_output_speaker_clear(), 0);
    // Clear and reset are single 0x0405 requests that differ only in their first byte, 2 for clear
    // and 1 for reset.
    ASSERT_EQ(payloads_of(sim(), kSys2), (std::vector<Bytes>{{2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}));
    // Clear zeroes position and band on all 10 outputs but leaves the sub-index alone, so output 0
    // still reads 4.
    for (int ch = 0; ch < 10; ++ch) {
        int pos = -1, band = -1, sub = -1;
        ASSERT_EQ(xdsp_audio_output_speaker_get_v2(ch, &pos, &band, &sub), 0);
        EXPECT_EQ(pos, 0);
        EXPECT_EQ(band, 0);
        EXPECT_EQ(sub, ch == 0 ? 4 : 0);  // kept
    }
    expect_outputs_match(sim(), "clear");

    sim().clear_log();
    ASSERT_EQ(xdsp_audio_output_speaker_reset(), 0);
    ASSERT_EQ(payloads_of(sim(), kSys2), (std::vector<Bytes>{{1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}));
    int pos = -1, band = -1, sub = -1;
    ASSERT_EQ(xdsp_audio_output_speaker_get_v2(8, &pos, &band, &sub), 0);
    // Reset does not zero the roles: output 8 returns to position 3, band 6, with an 80 Hz
    // low-pass, the model's default role and crossover for that output.
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(band, 6);
    EXPECT_EQ(sub, 0);
    int en = 0, ch = 0, sl = 0;
    float f = 0;
    ASSERT_EQ(xdsp_audio_output_lpf_get(8, &en, &ch, &f, &sl), 0);
    EXPECT_FLOAT_EQ(f, 80.0f);
    expect_outputs_match(sim(), "reset");
}

// ---------------------------------------------------------------------------
// Partner rule and output joint (KRVA524: front 0/1, rear 2/3, rear
// subwoofers 6/7 are mirrored pairs; 4 is the centre, 5 unassigned)
// ---------------------------------------------------------------------------

TEST(OutputPartner, RuleOnTheModel)
{
    // Plain TEST without the linked fixture. The library is opened directly so the model can be
    // edited by hand.
    ASSERT_EQ(xdsp_open("KRVA524", 3, nullptr), 0);
    tXdsData* m = xds_data();
    // With the joint off, no output has a partner, whatever its role.
    EXPECT_EQ(xds_find_partner_output(0, 0), -1);  // joint off
    m->joint = 1;
    // Each case is output n, the index the search starts from, and the expected partner. Starting
    // past the partner, as in {0, 2}, finds none.
    struct Case { int n, start, partner; } cases[] = {
        {0, 0, 1}, {1, 0, 0}, {2, 0, 3}, {3, 0, 2}, {6, 0, 7}, {7, 0, 6},
        {4, 0, -1},  // centre: no mirror
        {5, 0, -1},  // unassigned
        {0, 2, -1},  // no match from index 2 on
        {2, 4, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(xds_find_partner_output(c.n, c.start), c.partner) << c.n << " from " << c.start;
    // A same-position output with another band is no partner; the lowest
    // matching index wins.
    m->output[5].spk_pos = 2;
    m->output[5].spk_band = 0;
    EXPECT_EQ(xds_find_partner_output(0, 0), 1);
    EXPECT_EQ(xds_find_partner_output(0, 2), 5);
    // Once output 1's band differs, it no longer matches, so output 5 becomes the partner even
    // when the search starts at 0.
    m->output[1].spk_band = 3;
    EXPECT_EQ(xds_find_partner_output(0, 0), 5);
    // Restores the joint before closing, so the model does not carry a joint setting into later
    // tests.
    m->joint = 0;
    xdsp_close();
}

TEST_F(Krva524, JointCopiesLeadersAndTheProcessorAgrees)
{
    // Outputs 0 and 1 are given different gain, inversion and mute, and output 3 a high-pass, so
    // the copy made when the joint turns on can be seen field by field.
    ASSERT_EQ(xdsp_audio_output_gain_set(0, 0, -3.0f, 0), 0);
    ASSERT_EQ(xdsp_audio_output_gain_set(1, 1, -10.0f, 1), 0);
    ASSERT_EQ(xdsp_audio_output_hpf_set(3, 1, 2, 150.0f, 4), 0);
    ASSERT_EQ(xdsp_audio_output_delay_set(0, 0.002f), 0);
    sim().clear_log();

    // Left leads: 0 -> 1, 2 -> 3, 6 -> 7.
    testing::internal::CaptureStdout();
    // Joint 1 makes the left side lead: every mirrored pair is copied left to right, and one
    // #joint line is printed for each pair.
    ASSERT_EQ(xdsp_output_joint_set(1), 0);
    EXPECT_EQ(joint_lines(testing::internal::GetCapturedStdout()), "#joint cp:0->1\n#joint cp:2->3\n#joint cp:6->7\n");
    // Byte 1 of the 0x0405 record carries the joint value.
    EXPECT_EQ(payloads_of(sim(), kSys2), (std::vector<Bytes>{{0xFF, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}));
    int joint = -1;
    ASSERT_EQ(xdsp_output_joint_get(&joint), 0);
    EXPECT_EQ(joint, 1);
    EXPECT_FLOAT_EQ(gain_of(1), -3.0f);
    int inv = -1, mute = -1;
    float g = 0;
    ASSERT_EQ(xdsp_audio_output_gain_get(1, &inv, &g, &mute), 0);
    // The copy moved the gain from 0 to 1 but left output 1's own inversion and mute, so gain is
    // copied while inversion and mute are not.
    EXPECT_EQ(inv, 1);   // not copied
    EXPECT_EQ(mute, 1);  // not copied
    expect_outputs_match(sim(), "joint 1");

    // Gain and crossover edits reach the partner (both ways), mute, phase
    // and delay do not; the request names the edited output only.
    sim().clear_log();
    ASSERT_EQ(xdsp_audio_output_gain_set(0, 0, -6.5f, 1), 0);
    // The first payload byte is the output index. Only output 0 is named even though the model
    // also changes output 1.
    EXPECT_EQ(payloads_of(sim(), kChannel).at(0)[0], 0);
    EXPECT_FLOAT_EQ(gain_of(1), -6.5f);
    ASSERT_EQ(xdsp_audio_output_gain_get(1, &inv, &g, &mute), 0);
    EXPECT_EQ(mute, 1);
    ASSERT_EQ(xdsp_audio_output_delay_set(0, 0.004f), 0);
    // Output 1's delay stays 0 while output 0's is 4 ms, so delay does not reach the partner.
    EXPECT_FLOAT_EQ(delay_ms_of(1), 0.0f);
    // The low-pass is edited on the right output 7 and read on 6, which shows crossover edits
    // travel right to left as well.
    ASSERT_EQ(xdsp_audio_output_lpf_set(7, 1, 1, 90.0f, 2), 0);
    int en = 0, ch = 0, sl = 0;
    float f = 0;
    ASSERT_EQ(xdsp_audio_output_lpf_get(6, &en, &ch, &f, &sl), 0);
    EXPECT_FLOAT_EQ(f, 90.0f);
    EXPECT_EQ(ch, 1);
    expect_outputs_match(sim(), "partner edits");

    // Roles are fixed while the joint is on.
    sim().clear_log();
    // With the joint on, a role change is refused before any request, because it could break the
    // pairing the joint depends on.
    EXPECT_EQ(xdsp_audio_output_speaker_set(0, 3, 0), XDSP_ERR_NOT_ALLOWED);
    EXPECT_EQ(request_count(sim()), 0u);

    // Right leads.
    ASSERT_EQ(xdsp_output_joint_set(0), 0);
    ASSERT_EQ(xdsp_audio_output_gain_set(1, 0, 4.0f, 0), 0);
    testing::internal::CaptureStdout();
    // Joint 2 makes the right side lead, so each pair copies right to left and output 0 takes
    // output 1's 4 dB.
    ASSERT_EQ(xdsp_output_joint_set(2), 0);
    EXPECT_EQ(joint_lines(testing::internal::GetCapturedStdout()), "#joint cp:1->0\n#joint cp:3->2\n#joint cp:7->6\n");
    EXPECT_FLOAT_EQ(gain_of(0), 4.0f);
    expect_outputs_match(sim(), "joint 2");
    // Called after the joint checks, joint_copy(0, 1) must report 0.
    EXPECT_EQ(xdsp_output_joint_copy(0, 1), 0);
}

// Fixture opened as PLW838, whose outputs have no mirrored pair for the joint to use.
struct Plw838 : LinkedSimTest {
    LinkedSimOptions options() const override { return linked_options("PLW838"); }
};

TEST_F(Plw838, JointWithoutAPairIsRefusedBeforeTheProcessorHearsOfIt)
{
    for (int joint : {1, 2}) {
        // Both leading sides are refused with XDSP_ERR_NOT_ALLOWED, and the model's joint stays 0
        // after each attempt.
        EXPECT_EQ(xdsp_output_joint_set(joint), XDSP_ERR_NOT_ALLOWED);
        int j = -1;
        ASSERT_EQ(xdsp_output_joint_get(&j), 0);
        EXPECT_EQ(j, 0);
    }
    EXPECT_EQ(request_count(sim()), 0u);
    // Reads the simulator's own joint byte, proving the processor never saw a request.
    EXPECT_EQ(sim().state().sys2[dsp_sim::sys2_rec::kJoint], 0);
    // Off is always allowed.
    EXPECT_EQ(xdsp_output_joint_set(0), 0);
    EXPECT_EQ(payloads_of(sim(), kSys2).size(), 1u);
}

// ---------------------------------------------------------------------------
// Copies, delay groups, limiter
// ---------------------------------------------------------------------------

TEST_F(Krva615, CopiesReachTheTargets)
{
    // Gives output 2 an EQ band, EQ enable and both crossovers, so the copies have distinct values
    // to carry.
    ASSERT_EQ(xdsp_audio_output_eq_set_bqf(2, 4, 1, 7, 333.0f, 0.9f, 5.5f), 0);
    ASSERT_EQ(xdsp_audio_output_eq_set_enable(2, 1), 0);
    ASSERT_EQ(xdsp_audio_output_hpf_set(2, 1, 1, 123.0f, 3), 0);
    ASSERT_EQ(xdsp_audio_output_lpf_set(2, 1, 2, 4567.0f, 6), 0);
    sim().clear_log();

    const int eqTargets[] = {5, 9};
    ASSERT_EQ(xdsp_audio_output_EQCopy(2, 2, eqTargets), 0);
    // The copy payload is the source, the count, then each target index.
    EXPECT_EQ(payloads_of(sim(), kEqCopy), (std::vector<Bytes>{{2, 2, 5, 9}}));
    const int xoTargets[] = {0, 1, 3};
    ASSERT_EQ(xdsp_audio_output_xoverCopy(2, 3, xoTargets), 0);
    EXPECT_EQ(payloads_of(sim(), kXoverCopy), (std::vector<Bytes>{{2, 3, 0, 1, 3}}));
    int en = 0, type = 0;
    float f = 0, q = 0, g = 0;
    // Target 9 now holds band 4 from source 2, type 7 and 5.5 dB gain, in the model as well as in
    // the simulator.
    ASSERT_EQ(xdsp_audio_output_eq_get_bqf(9, 4, &en, &type, &f, &q, &g), 0);
    EXPECT_EQ(type, 7);
    EXPECT_FLOAT_EQ(g, 5.5f);
    expect_outputs_match(sim(), "copies");

    sim().clear_log();
    // A count of 10 equals the number of outputs, which is already too many.
    const int tooMany[10] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 0};
    const int outOfRange[] = {10};
    EXPECT_EQ(xdsp_audio_output_EQCopy(2, 10, tooMany), XDSP_ERR_RANGE);  // count = outputs
    EXPECT_EQ(xdsp_audio_output_xoverCopy(2, 1, outOfRange), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_audio_output_EQCopy(10, 1, eqTargets), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_audio_output_EQCopy(2, -1, eqTargets), XDSP_ERR_RANGE);
    // Each refusal is checked on its own: too many targets, target 10, source 10, a negative count
    // and a null target list. None may send a request.
    EXPECT_EQ(xdsp_audio_output_xoverCopy(2, 1, nullptr), XDSP_ERR_RANGE);
    EXPECT_EQ(request_count(sim()), 0u);
}

TEST_F(Krva615, DelayGroup)
{
    const int outs[] = {1, 4, 7};
    const float secs[] = {0.001f, 0.0125f, 0.07f};
    ASSERT_EQ(xdsp_audio_output_delayGroup_set(outs, secs, 3), 0);
    const std::vector<Bytes> frames = payloads_of(sim(), kDelayGroup);
    ASSERT_EQ(frames.size(), 1u);
    // The payload is the count, then for each entry the output and the delay in microseconds as
    // little-endian 16 bits: 1 ms is 1000 (E8 03), 12.5 ms is 12500 (D4 30), and 70 ms is clamped
    // to 0xFFFE.
    EXPECT_EQ(frames[0], (Bytes{3, 1, 0xE8, 0x03, 4, 0xD4, 0x30, 7, 0xFE, 0xFF})) << hex(frames[0]);
    EXPECT_NEAR(delay_ms_of(4), 12.5f, 1e-4);
    EXPECT_NEAR(delay_ms_of(7), 65.534f, 1e-3);
    expect_outputs_match(sim());

    sim().clear_log();
    // A count of zero still sends a request, carrying only the count byte.
    ASSERT_EQ(xdsp_audio_output_delayGroup_set(outs, secs, 0), 0);
    EXPECT_EQ(payloads_of(sim(), kDelayGroup), (std::vector<Bytes>{{0}}));

    sim().clear_log();
    const int bad[] = {1, 10};
    const int many[11] = {};
    const float manySecs[11] = {};
    EXPECT_EQ(xdsp_audio_output_delayGroup_set(outs, secs, -1), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_audio_output_delayGroup_set(nullptr, secs, 1), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_audio_output_delayGroup_set(outs, nullptr, 1), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_audio_output_delayGroup_set(bad, secs, 2), XDSP_ERR_RANGE);
    // Refused cases: a negative count, a null output list, a null delay list, output 10 in the
    // list and 11 entries. None of them sends anything.
    EXPECT_EQ(xdsp_audio_output_delayGroup_set(many, manySecs, 11), XDSP_ERR_RANGE);
    EXPECT_EQ(request_count(sim()), 0u);
}

TEST_F(Krva615, Limiter)
{
    // Each field is clamped to its width: 300 becomes 255, -1 becomes 0 and 70000 becomes 0xFFFF.
    // 0xFFFF is kept here, unlike the delay's 0xFFFE.
    ASSERT_EQ(xdsp_audio_output_limiter_set(3, 300, -1, 70000, -6.0f, 2), 0);
    EXPECT_EQ(payloads_of(sim(), kLimiter), (std::vector<Bytes>{{3, 255, 0, 0, 0xFF, 0xFF, 0xC5, 0xFF, 2}}));
    int a = 0, b = 0, c = 0, e = 0;
    float d = 0;
    ASSERT_EQ(xdsp_audio_output_limiter_get(3, &a, &b, &c, &d, &e), 0);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 0xFFFF);
    EXPECT_FLOAT_EQ(d, -6.0f);
    EXPECT_EQ(e, 2);

    int active = -1;
    // Nothing has been reported yet, so output 2 starts out inactive.
    ASSERT_EQ(xdsp_audio_output_limiter_active_get(2, &active), 0);
    EXPECT_EQ(active, 0);
    // The simulator pushes a limiter report the library did not ask for. wait_idle lets the
    // library take it in before the next read.
    sim().push_limiter_active({0x82, 0x03});
    ASSERT_TRUE(sim().wait_idle());
    ASSERT_EQ(xdsp_audio_output_limiter_active_get(2, &active), 0);
    // The report marks output 2 active and leaves output 3 inactive, as these two reads show.
    EXPECT_EQ(active, 1);
    ASSERT_EQ(xdsp_audio_output_limiter_active_get(3, &active), 0);
    EXPECT_EQ(active, 0);
}

// ---------------------------------------------------------------------------
// Refused requests and no link
// ---------------------------------------------------------------------------

struct Refusal {
    const char* name;
    std::uint16_t command;
    std::function<int()> call;
};

TEST_F(Krva524, RefusedRequestLeavesTheModelAlone)
{
    const int targets[] = {3};
    const int outs[] = {2};
    const float secs[] = {0.01f};
    const std::vector<Refusal> cases = {
        {"gain", kChannel, [] { return xdsp_audio_output_gain_set(0, 1, -20.0f, 1); }},
        {"delay", kChannel, [] { return xdsp_audio_output_delay_set(0, 0.01f); }},
        {"phase", kChannel, [] { return xdsp_audio_output_phase_set(6, 45.0f); }},
        {"hpf", kChannel, [] { return xdsp_audio_output_hpf_set(0, 1, 1, 300.0f, 1); }},
        {"speaker", kChannel, [] { return xdsp_audio_output_speaker_set(5, 7, 1); }},
        {"delay group", kDelayGroup, [&] { return xdsp_audio_output_delayGroup_set(outs, secs, 1); }},
        {"eq copy", kEqCopy, [&] { return xdsp_audio_output_EQCopy(0, 1, targets); }},
        {"xover copy", kXoverCopy, [&] { return xdsp_audio_output_xoverCopy(0, 1, targets); }},
        {"limiter", kLimiter, [] { return xdsp_audio_output_limiter_set(0, 1, 2, 3, 4.0f, 5); }},
        {"speaker clear", kSys2, [] { return xdsp_audio_output_speaker_clear(); }},
        {"joint", kSys2, [] { return xdsp_output_joint_set(1); }},
    };
    // Outputs 0 and 1 are made to differ first, so a joint copy applied despite the refusal would
    // change the model and fail the memcmp.
    ASSERT_EQ(xdsp_audio_output_hpf_set(0, 1, 0, 200.0f, 2), 0);  // make outputs 0 and 1 differ
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // The output and limiter arrays and the joint are snapshotted before each case, so the
        // comparison covers every output and not just the one the call names.
        const std::vector<tXdsOutput> outputsBefore(xds_data()->output, xds_data()->output + XDS_MAX_OUTPUTS);
        const std::vector<tXdsLimiter> limitersBefore(xds_data()->limiter, xds_data()->limiter + XDS_MAX_OUTPUTS);
        const int jointBefore = xds_data()->joint;
        // Faults from the previous case are removed, so exactly one refusal is armed, on the
        // command this case uses.
        sim().clear_faults();
        sim().add_fault(c.command, dsp_sim::Fault::answer(dsp_sim::status::kBadIndex));
        // The refusal arrives as kBadIndex and must come back as XDSP_ERR_RANGE, with the model
        // byte-for-byte unchanged.
        EXPECT_EQ(c.call(), XDSP_ERR_RANGE);
        EXPECT_EQ(std::memcmp(outputsBefore.data(), xds_data()->output, sizeof xds_data()->output), 0);
        EXPECT_EQ(std::memcmp(limitersBefore.data(), xds_data()->limiter, sizeof xds_data()->limiter), 0);
        EXPECT_EQ(jointBefore, xds_data()->joint);
    }
    sim().clear_faults();
    // After all refusals the model must still agree with the simulator, which never accepted any
    // of these changes.
    expect_outputs_match(sim());
}

TEST(OutputWithoutLink, SettersChangeTheModelAndSendNothing)
{
    LinkedSimOptions o;
    o.model = "KRVA524";
    // With no link the library opens against the model alone. Setters must update it and return 0
    // without any traffic.
    o.link = false;
    LinkedSim ls(o);
    ASSERT_EQ(ls.open_result(), 0);
    const int targets[] = {5};
    const int outs[] = {4};
    const float secs[] = {0.003f};
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"gain", [] {
             ASSERT_EQ(xdsp_audio_output_gain_set(0, 1, -7.0f, 1), 0);
             EXPECT_FLOAT_EQ(gain_of(0), -7.0f);
         }},
        {"gain_set_gain keeps the inversion", [] {
             // gain_set_gain takes no inversion argument, so the 1 from the step before stays
             // while mute becomes 0.
             ASSERT_EQ(xdsp_audio_output_gain_set_gain(0, -8.0f, 0), 0);
             int inv = 0, mute = 1;
             float g = 0;
             ASSERT_EQ(xdsp_audio_output_gain_get(0, &inv, &g, &mute), 0);
             EXPECT_EQ(inv, 1);
             EXPECT_EQ(mute, 0);
             EXPECT_FLOAT_EQ(g, -8.0f);
         }},
        {"delay", [] {
             ASSERT_EQ(xdsp_audio_output_delay_set(1, 0.005f), 0);
             EXPECT_NEAR(delay_ms_of(1), 5.0f, 1e-4);
         }},
        {"delay group", [&] {
             ASSERT_EQ(xdsp_audio_output_delayGroup_set(outs, secs, 1), 0);
             EXPECT_NEAR(delay_ms_of(4), 3.0f, 1e-4);
         }},
        {"phase", [] {
             ASSERT_EQ(xdsp_audio_output_phase_set(6, 22.5f), 0);
             EXPECT_FLOAT_EQ(phase_of(6), 22.5f);
         }},
        {"speaker", [] {
             // Without a link the role still brings its default high-pass, 600 Hz for position 1,
             // band 2.
             ASSERT_EQ(xdsp_audio_output_speaker_set(5, 1, 2), 0);
             int pos = 0, band = 0, en = 0, ch = 0, sl = 0;
             float f = 0;
             ASSERT_EQ(xdsp_audio_output_speaker_get(5, &pos, &band), 0);
             EXPECT_EQ(pos, 1);
             EXPECT_EQ(band, 2);
             ASSERT_EQ(xdsp_audio_output_hpf_get(5, &en, &ch, &f, &sl), 0);
             EXPECT_FLOAT_EQ(f, 600.0f);
         }},
        {"xover copy", [&] {
             // Copies output 0's crossover onto 5, replacing the 600 Hz high-pass with output 0's
             // 70 Hz.
             ASSERT_EQ(xdsp_audio_output_xoverCopy(0, 1, targets), 0);
             int en = 0, ch = 0, sl = 0;
             float f = 0;
             ASSERT_EQ(xdsp_audio_output_hpf_get(5, &en, &ch, &f, &sl), 0);
             EXPECT_FLOAT_EQ(f, 70.0f);
         }},
        {"limiter", [] {
             ASSERT_EQ(xdsp_audio_output_limiter_set(2, 1, 2, 3, 4.5f, 6), 0);
             int a = 0, b = 0, c = 0, e = 0;
             float d = 0;
             ASSERT_EQ(xdsp_audio_output_limiter_get(2, &a, &b, &c, &d, &e), 0);
             EXPECT_EQ(c, 3);
             EXPECT_FLOAT_EQ(d, 4.5f);
         }},
        {"joint", [] {
             // Right output 1 leads, so output 0 takes 1's untouched gain of 0 dB and loses the -8
             // dB set earlier.
             ASSERT_EQ(xdsp_output_joint_set(2), 0);
             EXPECT_FLOAT_EQ(gain_of(0), 0.0f);  // right output 1 leads
             // The joint is turned off again so the following reset is not refused.
             ASSERT_EQ(xdsp_output_joint_set(0), 0);
         }},
        {"speaker reset", [] {
             // Reset returns output 5 to position 0, band 0, undoing the role set three steps
             // earlier.
             ASSERT_EQ(xdsp_audio_output_speaker_reset(), 0);
             int pos = 0, band = 0;
             ASSERT_EQ(xdsp_audio_output_speaker_get(5, &pos, &band), 0);
             EXPECT_EQ(pos, 0);
             EXPECT_EQ(band, 0);
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.first);
        s.second();
    }
    // Across all the steps, the unlinked simulator must have logged no request.
    EXPECT_EQ(request_count(ls.sim()), 0u);
}

TEST(OutputNotOpen, SettersAndGettersFail)
{
    float g = 0;
    int j = 0;
    // Nothing is open here. Setters, getters and reset fail with XDSP_ERR_FAILED, while joint_copy
    // still returns 0.
    EXPECT_EQ(xdsp_audio_output_gain_set(0, 0, 0.0f, 0), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_audio_output_gain_get(0, nullptr, &g, nullptr), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_audio_output_speaker_reset(), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_output_joint_get(&j), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_output_joint_copy(0, 1), 0);
}

}  // namespace
