// Equaliser settings against the simulated processor: filter-type coding
// both ways, the band record's encodings, the graphic snap, reset, flatten,
// switch on and bypass, the partner rule, and refused or local-only edits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "dsp_sim.h"
#include "support/linked_sim.h"
#include "support/output_checks.h"
#include "xds_data.h"
#include "xdsp_product_v2.h"

using namespace output_checks;

namespace {

// Command ids used to pick frames out of the simulator log: 0x0201 carries the per-output channel
// records sent by set_type, set_enable, reset and recovery, and 0x0307 carries the single band
// record each set_bqf call sends.
constexpr std::uint16_t kChannel = 0x0201, kBand = 0x0307;

// Uses LinkedSimTest with its default options; Krva524 below overrides options() to link under
// that product name instead.
struct Krva615 : LinkedSimTest {};

struct Band {
    // Every field starts at -1, so a getter that returns 0 without writing a field gives a
    // mismatch instead of passing on zeroed memory.
    int enable = -1, type = -1;
    float freq = -1, q = -1, gain = -1;
};

Band band_of(int ch, int b)
{
    Band r;
    // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions returning
    // void; a failed read still returns the -1 defaults, which then fail the caller's own checks.
    EXPECT_EQ(xdsp_audio_output_eq_get_bqf(ch, b, &r.enable, &r.type, &r.freq, &r.q, &r.gain), 0)
        << "output " << ch << " band " << b;
    return r;
}

int eq_enabled(int ch)
{
    // Starts at -1, so an untouched result never reads as off (0) or on (1).
    int en = -1;
    EXPECT_EQ(xdsp_audio_output_eq_get_enable(ch, &en), 0);
    return en;
}

// [output, band, 1, u16 freq, u16 Q x 1000, u16 gain, type | enable << 6]
Bytes band_record(int ch, int b, unsigned freq, unsigned q, unsigned gain, std::uint8_t flags)
{
    // Bytes in wire order: output and band as single bytes, a constant 1, then frequency, Q and
    // gain as two little-endian bytes each, and the flag byte last. For output 0, band 3, 1000,
    // 4320, 565 and flags 0x40 that gives 00 03 01 E8 03 E0 10 35 02 40.
    Bytes r{static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(b), 1};
    for (unsigned v : {freq, q, gain}) {
        const Bytes w = le16(v);
        r.insert(r.end(), w.begin(), w.end());
    }
    r.push_back(flags);
    return r;
}

TEST_F(Krva615, FilterTypeCodingBothWays)
{
    // Interface type -> processor type on the wire; the getter gives the
    // interface type back.
    const int proc[13] = {10, 1, 2, 3, 4, 5, 6, 7, 8, 0, 9, 11, 12};
    // proc[type] is the processor code for interface type type. Type 9 goes out as 0 (flags 0x40)
    // and type 0 as 10 (flags 0x4A). Each value from 0 to 12 appears exactly once, so the getter
    // can map every code back.
    for (int type = 0; type <= 12; ++type) {
        SCOPED_TRACE(type);
        // Cleared on each pass, so payloads_of sees only this iteration's frame.
        sim().clear_log();
        // The band index equals the type, so the 13 passes edit 13 separate bands of output 1. At
        // 1000 Hz, Q 1.0 and 0 dB the record holds 1000, 1000 and 600, because gain goes out as
        // (dB + 60) x 10.
        ASSERT_EQ(xdsp_audio_output_eq_set_bqf(1, type, 1, type, 1000.0f, 1.0f, 0.0f), 0);
        const std::vector<Bytes> frames = payloads_of(sim(), kBand);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], band_record(1, type, 1000, 1000, 600, static_cast<std::uint8_t>(0x40 | proc[type])))
            << hex(frames[0]);
        EXPECT_EQ(band_of(1, type).type, type);
    }
    expect_outputs_match(sim());
}

// One set_bqf call on output 0, band 3, with the expected wire record and getter result. The cases
// run in order on the same band, so each one starts from the state the case before it left.
struct BandCase {
    const char* name;
    int enable, type;
    float freq, q, gain;
    Bytes record;   // the 0x0307 payload (output 0, band 3)
    Band kept;      // what the getter reads afterwards
};

TEST_F(Krva615, BandRecordEncodings)
{
    // Band 3 starts as a disabled peak at 40 Hz, Q 4.32, 0 dB.
    const std::vector<BandCase> cases = {
        {"Part values", 1, 9, 1000.9f, 4.32f, -3.5f, band_record(0, 3, 1000, 4320, 565, 0x40),
         {1, 9, 1000.0f, 4.32f, -3.5f}},
        {"gain below -60 dB", 0, 9, 50.0f, 0.7f, -80.0f, band_record(0, 3, 50, 700, 0, 0x00),
         {0, 9, 50.0f, 0.7f, -60.0f}},
        {"enable 3 is sent as 1", 3, 7, 120.0f, 1.0f, 6.0f, band_record(0, 3, 120, 1000, 660, 0x47),
         {1, 7, 120.0f, 1.0f, 6.0f}},
        {"negative Q and frequency", 1, 9, -10.0f, -1.0f, 0.0f, band_record(0, 3, 0, 0, 600, 0x40),
         {1, 9, 0.0f, 0.0f, 0.0f}},
        {"Q and frequency above the field", 1, 9, 70000.0f, 80.0f, 0.0f,
         band_record(0, 3, 0xFFFE, 0xFFFE, 600, 0x40), {1, 9, 65534.0f, 65.534f, 0.0f}},
        // A type outside the coding keeps the band's type (here the peak of
        // the case before) on the processor and in the model.
        {"type 13 keeps the type", 1, 13, 200.0f, 2.0f, 1.0f, band_record(0, 3, 200, 2000, 610, 0x7F),
         {1, 9, 200.0f, 2.0f, 1.0f}},
        {"type -1 keeps the type", 0, -1, 300.0f, 3.0f, 2.0f, band_record(0, 3, 300, 3000, 620, 0x3F),
         {0, 9, 300.0f, 3.0f, 2.0f}},
    };
    // Tracing the first case: 1000.9 Hz is cut to 1000, Q 4.32 becomes 4320, and -3.5 dB becomes
    // (-3.5 + 60) x 10 = 565. Enable 1 with type 9 (code 0) gives flags 0x40. Below -60 dB the
    // gain goes out as 0 and reads back as -60. Negative values go out as 0, and values above a
    // field stop at 0xFFFE.
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim().clear_log();
        ASSERT_EQ(xdsp_audio_output_eq_set_bqf(0, 3, c.enable, c.type, c.freq, c.q, c.gain), 0);
        const std::vector<Bytes> frames = payloads_of(sim(), kBand);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], c.record) << hex(frames[0]);
        const Band b = band_of(0, 3);
        EXPECT_EQ(b.enable, c.kept.enable);
        EXPECT_EQ(b.type, c.kept.type);
        EXPECT_FLOAT_EQ(b.freq, c.kept.freq);
        // Q gets a tolerance because it passes through the x1000 integer field, and 4.32 -> 4320
        // -> 4.32 need not give back the identical float.
        EXPECT_NEAR(b.q, c.kept.q, 1e-4);
        EXPECT_FLOAT_EQ(b.gain, c.kept.gain);
        expect_outputs_match(sim(), c.name);
    }
}

TEST_F(Krva615, IndexesOutOfRange)
{
    sim().clear_log();
    Band b;
    int mode = 0;
    // Bands 31 and -1 and output 10 lie outside the bands 0 to 30 and the outputs the other tests
    // use. Each call returns XDSP_ERR_RANGE before any frame goes out, which the request count of
    // zero confirms.
    EXPECT_EQ(xdsp_audio_output_eq_set_bqf(0, 31, 1, 9, 100, 1, 0), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_audio_output_eq_set_bqf(0, -1, 1, 9, 100, 1, 0), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_audio_output_eq_set_bqf(10, 0, 1, 9, 100, 1, 0), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_audio_output_eq_get_bqf(0, 31, &b.enable, &b.type, &b.freq, &b.q, &b.gain), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_audio_output_eq_set_type(10, 1), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_audio_output_eq_get_type(-1, &mode), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_audio_output_eq_set_enable(10, 1), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_audio_output_eq_reset(-1), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_audio_output_eq_recovery(10), XDSP_ERR_RANGE);
    EXPECT_EQ(request_count(sim()), 0u);

    // A type the coding does not know, stored by the processor's own report,
    // is refused by the getter.
    xds_data()->output[0].band[5].type = 13;
    EXPECT_EQ(xdsp_audio_output_eq_get_bqf(0, 5, &b.enable, &b.type, &b.freq, &b.q, &b.gain), XDSP_ERR_RANGE);
    // Puts band 5 back to a coded type, so the model does not keep a value the getter refuses.
    xds_data()->output[0].band[5].type = 0;
}

TEST_F(Krva615, GraphicModeSnapsBandsToTheTable)
{
    ASSERT_EQ(xdsp_audio_output_eq_set_bqf(2, 0, 1, 9, 1234.0f, 2.0f, 6.0f), 0);   // peaking +6 dB
    ASSERT_EQ(xdsp_audio_output_eq_set_bqf(2, 1, 1, 7, 80.0f, 0.7f, 3.0f), 0);     // low shelf
    ASSERT_EQ(xdsp_audio_output_eq_set_bqf(2, 2, 1, 0, 500.0f, 1.0f, 0.0f), 0);    // first-order all-pass
    // Clears the three band frames above, so only the mode switch's traffic is checked.
    sim().clear_log();

    // Switching to graphic sends one channel record on 0x0201: output 2 with item 19 set to 1.
    ASSERT_EQ(xdsp_audio_output_eq_set_type(2, XDSP_EQ_GEQ), 0);
    EXPECT_EQ(payloads_of(sim(), kChannel), (std::vector<Bytes>{channel(2, {{19, {1}}})}));
    int mode = -1;
    ASSERT_EQ(xdsp_audio_output_eq_get_type(2, &mode), 0);
    EXPECT_EQ(mode, XDSP_EQ_GEQ);
    // The snap works band by band. A band that is already a peak (type 9) keeps its enable and
    // gain but moves to the table's frequency and Q (band 0: 20 Hz, Q 4.32). Any other type
    // becomes a disabled 0 dB peak at its table frequency (band 1: 25 Hz, band 2: 32 Hz).
    const Band peak = band_of(2, 0), shelf = band_of(2, 1), allpass = band_of(2, 2);
    EXPECT_EQ(peak.enable, 1);
    EXPECT_EQ(peak.type, 9);
    EXPECT_FLOAT_EQ(peak.gain, 6.0f);
    EXPECT_FLOAT_EQ(peak.freq, 20.0f);
    EXPECT_FLOAT_EQ(peak.q, 4.32f);
    EXPECT_EQ(shelf.enable, 0);
    EXPECT_EQ(shelf.type, 9);
    EXPECT_FLOAT_EQ(shelf.gain, 0.0f);
    EXPECT_FLOAT_EQ(shelf.freq, 25.0f);
    EXPECT_EQ(allpass.enable, 0);
    EXPECT_EQ(allpass.type, 9);
    EXPECT_FLOAT_EQ(allpass.freq, 32.0f);
    expect_outputs_match(sim(), "graphic");

    // Back to parametric changes only the mode.
    ASSERT_EQ(xdsp_audio_output_eq_set_bqf(2, 0, 1, 9, 1500.0f, 3.0f, -2.0f), 0);
    // The 1500 Hz edit made in graphic mode is not snapped, and the switch back to parametric
    // leaves it in place.
    ASSERT_EQ(xdsp_audio_output_eq_set_type(2, XDSP_EQ_PEQ), 0);
    EXPECT_FLOAT_EQ(band_of(2, 0).freq, 1500.0f);
    expect_outputs_match(sim(), "parametric");
}

TEST_F(Krva615, ResetFlattenAndBypass)
{
    ASSERT_EQ(xdsp_audio_output_eq_set_enable(4, 1), 0);
    ASSERT_EQ(xdsp_audio_output_eq_set_bqf(4, 7, 1, 8, 9000.0f, 0.5f, -4.0f), 0);
    ASSERT_EQ(xdsp_audio_output_eq_set_bqf(4, 8, 1, 9, 777.0f, 1.5f, 2.5f), 0);
    ASSERT_EQ(xdsp_audio_output_eq_set_type(4, XDSP_EQ_PEQ), 0);
    EXPECT_EQ(eq_enabled(4), 1);
    sim().clear_log();

    // Flatten: every band off at 0 dB; type, frequency and Q stay.
    ASSERT_EQ(xdsp_audio_output_eq_recovery(4), 0);
    EXPECT_EQ(payloads_of(sim(), kChannel), (std::vector<Bytes>{channel(4, {{18, {3}}})}));
    Band b = band_of(4, 7);
    EXPECT_EQ(b.enable, 0);
    EXPECT_FLOAT_EQ(b.gain, 0.0f);
    EXPECT_EQ(b.type, 8);
    EXPECT_FLOAT_EQ(b.freq, 9000.0f);
    EXPECT_FLOAT_EQ(b.q, 0.5f);
    EXPECT_EQ(eq_enabled(4), 1);
    expect_outputs_match(sim(), "flatten");

    // Reset: defaults and bypassed; the mode stays.
    ASSERT_EQ(xdsp_audio_output_eq_set_bqf(4, 8, 1, 9, 777.0f, 1.5f, 2.5f), 0);
    ASSERT_EQ(xdsp_audio_output_eq_set_type(4, XDSP_EQ_GEQ), 0);
    sim().clear_log();
    ASSERT_EQ(xdsp_audio_output_eq_reset(4), 0);
    // Reset sends item 18 = 0 and bypasses the equaliser; all 31 bands return to disabled peaks at
    // 0 dB and Q 4.32.
    EXPECT_EQ(payloads_of(sim(), kChannel), (std::vector<Bytes>{channel(4, {{18, {0}}})}));
    EXPECT_EQ(eq_enabled(4), 0);
    for (int i = 0; i < 31; ++i) {
        b = band_of(4, i);
        EXPECT_EQ(b.enable, 0) << i;
        EXPECT_EQ(b.type, 9) << i;
        EXPECT_FLOAT_EQ(b.gain, 0.0f) << i;
        EXPECT_FLOAT_EQ(b.q, 4.32f) << i;
    }
    EXPECT_FLOAT_EQ(band_of(4, 8).freq, 125.0f);
    int mode = -1;
    ASSERT_EQ(xdsp_audio_output_eq_get_type(4, &mode), 0);
    EXPECT_EQ(mode, XDSP_EQ_GEQ);
    expect_outputs_match(sim(), "reset");

    // Only 1 switches on; 0 and 2 bypass.
    struct Case { int arg; std::uint8_t op; int enabled; } cases[] = {{1, 1, 1}, {2, 2, 0}, {1, 1, 1}, {0, 2, 0}, {-7, 2, 0}};
    // Only arg 1 sends item 18 = 1 and reads back as on. Any other value (2, 0 or -7) sends 2 and
    // reads back as bypassed. The cases mostly alternate, so each change starts from the opposite
    // state.
    for (const Case& c : cases) {
        sim().clear_log();
        ASSERT_EQ(xdsp_audio_output_eq_set_enable(4, c.arg), 0);
        EXPECT_EQ(payloads_of(sim(), kChannel), (std::vector<Bytes>{channel(4, {{18, {c.op}}})})) << c.arg;
        EXPECT_EQ(eq_enabled(4), c.enabled) << c.arg;
        expect_outputs_match(sim(), "enable");
    }
}

TEST_F(Krva615, RoundTripThroughARead)
{
    ASSERT_EQ(xdsp_audio_output_eq_set_bqf(3, 10, 1, 4, 2222.7f, 0.707f, -7.25f), 0);
    ASSERT_EQ(xdsp_audio_output_eq_set_bqf(6, 30, 1, 10, 18000.0f, 9.5f, 11.0f), 0);
    ASSERT_EQ(xdsp_audio_output_eq_set_enable(3, 1), 0);
    ASSERT_EQ(xdsp_audio_output_eq_set_type(6, XDSP_EQ_GEQ), 0);

    // Resets the whole model first, so the checks below can only pass if xdsp_syncup_config reads
    // each value back from the processor.
    xds_set_defaults(xds_data());
    ASSERT_EQ(xdsp_syncup_config(), 0);

    Band b = band_of(3, 10);
    EXPECT_EQ(b.enable, 1);
    EXPECT_EQ(b.type, 4);
    // 2222.7 Hz comes back as 2222 because the frequency field holds whole hertz. Gain gets 0.1 dB
    // of slack because -7.25 dB is 527.5 tenths, which the field cannot hold exactly.
    EXPECT_FLOAT_EQ(b.freq, 2222.0f);
    EXPECT_NEAR(b.q, 0.707f, 1e-3);
    EXPECT_NEAR(b.gain, -7.25f, 0.1f);
    EXPECT_EQ(eq_enabled(3), 1);
    int mode = -1;
    ASSERT_EQ(xdsp_audio_output_eq_get_type(6, &mode), 0);
    EXPECT_EQ(mode, XDSP_EQ_GEQ);
    b = band_of(6, 30);  // a notch becomes a disabled peak in graphic mode
    EXPECT_EQ(b.enable, 0);
    EXPECT_EQ(b.type, 9);
    // 20000 Hz is band 30's table frequency in graphic mode.
    EXPECT_FLOAT_EQ(b.freq, 20000.0f);
    expect_outputs_match(sim(), "after the read");
}

struct Krva524 : LinkedSimTest {
    LinkedSimOptions options() const override { return linked_options("KRVA524"); }
};

TEST_F(Krva524, JointEditsReachThePartner)
{
    // With joint mode on, an edit to one output of a partner pair also lands on the other output
    // in the model.
    ASSERT_EQ(xdsp_output_joint_set(1), 0);
    sim().clear_log();

    // Output 0 (front left) and 1 (front right) are partners.
    ASSERT_EQ(xdsp_audio_output_eq_set_bqf(0, 12, 1, 9, 400.0f, 2.0f, 4.0f), 0);
    const std::vector<Bytes> frames = payloads_of(sim(), kBand);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][0], 0);  // the request names the edited output only
    const Band right = band_of(1, 12);
    EXPECT_EQ(right.enable, 1);
    EXPECT_FLOAT_EQ(right.gain, 4.0f);
    EXPECT_FLOAT_EQ(band_of(2, 12).gain, 0.0f);  // no partner of output 0
    expect_outputs_match(sim(), "band");

    // Each operation runs on one side of a pair and is checked on the other: enable 1 -> 0, mode 7
    // -> 6, flatten 0 -> 1, reset 1 -> 0.
    ASSERT_EQ(xdsp_audio_output_eq_set_enable(1, 1), 0);
    EXPECT_EQ(eq_enabled(0), 1);
    ASSERT_EQ(xdsp_audio_output_eq_set_type(7, XDSP_EQ_GEQ), 0);
    int mode = -1;
    ASSERT_EQ(xdsp_audio_output_eq_get_type(6, &mode), 0);
    EXPECT_EQ(mode, XDSP_EQ_GEQ);
    ASSERT_EQ(xdsp_audio_output_eq_recovery(0), 0);
    EXPECT_EQ(band_of(1, 12).enable, 0);
    ASSERT_EQ(xdsp_audio_output_eq_reset(1), 0);
    EXPECT_EQ(eq_enabled(0), 0);
    expect_outputs_match(sim(), "operations");

    // With the joint off, the partner is left alone.
    ASSERT_EQ(xdsp_output_joint_set(0), 0);
    ASSERT_EQ(xdsp_audio_output_eq_set_bqf(0, 12, 1, 9, 400.0f, 2.0f, -9.0f), 0);
    EXPECT_FLOAT_EQ(band_of(1, 12).gain, 0.0f);
    expect_outputs_match(sim(), "joint off");
}

TEST_F(Krva524, RefusedRequestLeavesTheModelAlone)
{
    ASSERT_EQ(xdsp_output_joint_set(1), 0);  // the partner must stay unchanged, too
    const std::vector<std::pair<std::uint16_t, std::function<int()>>> calls = {
        {kBand, [] { return xdsp_audio_output_eq_set_bqf(0, 2, 1, 3, 700.0f, 1.0f, 5.0f); }},
        {kChannel, [] { return xdsp_audio_output_eq_set_type(0, XDSP_EQ_GEQ); }},
        {kChannel, [] { return xdsp_audio_output_eq_set_enable(0, 1); }},
        {kChannel, [] { return xdsp_audio_output_eq_reset(0); }},
        {kChannel, [] { return xdsp_audio_output_eq_recovery(0); }},
    };
    // Band 2 first gets type 9 at 2 dB, so a leaked type 3 / 5 dB write would change bytes the
    // memcmp compares.
    ASSERT_EQ(xdsp_audio_output_eq_set_bqf(0, 2, 1, 9, 700.0f, 1.0f, 2.0f), 0);
    for (const auto& c : calls) {
        // A fresh snapshot of every output before each call. With the joint on, output 1, the
        // partner, is covered by the same compare.
        const std::vector<tXdsOutput> before(xds_data()->output, xds_data()->output + XDS_MAX_OUTPUTS);
        sim().clear_faults();
        // The simulator answers requests on that command with a bad-index status, which each
        // setter turns into XDSP_ERR_RANGE.
        sim().add_fault(c.first, dsp_sim::Fault::answer(dsp_sim::status::kBadIndex));
        EXPECT_EQ(c.second(), XDSP_ERR_RANGE);
        EXPECT_EQ(std::memcmp(before.data(), xds_data()->output, sizeof xds_data()->output), 0);
    }
    sim().clear_faults();
    expect_outputs_match(sim());
}

TEST(EqWithoutLink, SettersChangeTheModelAndSendNothing)
{
    LinkedSimOptions o;
    // link = false opens against the simulator without linking, so every setter takes the
    // model-only path. The graphic snap still runs (band 0 moves to 20 Hz), and the simulator gets
    // no request.
    o.link = false;
    LinkedSim ls(o);
    ASSERT_EQ(ls.open_result(), 0);
    ASSERT_EQ(xdsp_audio_output_eq_set_bqf(1, 0, 1, 9, 1000.0f, 1.0f, 3.0f), 0);
    EXPECT_FLOAT_EQ(band_of(1, 0).gain, 3.0f);
    ASSERT_EQ(xdsp_audio_output_eq_set_enable(1, 1), 0);
    EXPECT_EQ(eq_enabled(1), 1);
    ASSERT_EQ(xdsp_audio_output_eq_set_type(1, XDSP_EQ_GEQ), 0);
    EXPECT_FLOAT_EQ(band_of(1, 0).freq, 20.0f);
    ASSERT_EQ(xdsp_audio_output_eq_recovery(1), 0);
    EXPECT_EQ(band_of(1, 0).enable, 0);
    ASSERT_EQ(xdsp_audio_output_eq_reset(1), 0);
    EXPECT_EQ(eq_enabled(1), 0);
    EXPECT_EQ(request_count(ls.sim()), 0u);
}

TEST(EqNotOpen, Fails)
{
    // A plain TEST without the fixture, so the library is not open and each of these calls returns
    // XDSP_ERR_FAILED.
    int mode = 0;
    EXPECT_EQ(xdsp_audio_output_eq_get_type(0, &mode), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_audio_output_eq_set_bqf(0, 0, 1, 9, 100, 1, 0), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_audio_output_eq_reset(0), XDSP_ERR_FAILED);
}

}  // namespace
