// System settings (sys1 and sys2 fields, tone, subwoofer volume, music
// effect, factory reset) against the simulated processor, with the request
// bytes of the matrix and volume setters beside them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dsp_sim.h"
#include "support/linked_sim.h"
#include "support/sim_requests.h"
#include "xds_data.h"
#include "xds_replies.h"
#include "xds_wire.h"
#include "xdsp_internal.h"
#include "xdsp_product_v2.h"
#include "xdsp_settle.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A payload of n unchanged markers with some bytes set.
Bytes record(std::size_t n, std::initializer_list<std::pair<std::size_t, std::uint8_t>> fields)
{
    // Every byte starts as 0xFF, the unchanged marker, so only the listed offsets carry values.
    // For example, record(13, {{0, 0x14}}) sets byte 0 to 20.
    Bytes b(n, 0xFF);
    for (const auto& f : fields) b[f.first] = f.second;
    return b;
}

// Runs call, expects exactly one request of command with payload.
void expect_one_request(LinkedSim& ls, const std::function<int()>& call, int command, const Bytes& payload)
{
    // The log is cleared first so that the single request counted belongs to this call.
    ls.sim().clear_log();
    ASSERT_EQ(call(), 0);
    // Waiting for idle lets the simulator log the request before the log is read.
    ASSERT_TRUE(ls.sim().wait_idle());
    const auto rq = requests_of(ls.sim());
    ASSERT_EQ(rq.size(), 1u);
    EXPECT_EQ(rq[0].command, command);
    EXPECT_EQ(rq[0].payload, payload);
}

int get1(int (*getter)(int*))
{
    // A sentinel the getter must overwrite; a getter that returns 0 without writing shows up as
    // -12345.
    int v = -12345;
    EXPECT_EQ(getter(&v), 0);
    return v;
}

std::pair<int, int> get2(int (*getter)(int*, int*))
{
    int a = -12345, b = -12345;
    EXPECT_EQ(getter(&a, &b), 0);
    return {a, b};
}

// ---- request bytes ------------------------------------------------------------

struct ByteCase {
    const char* what;
    std::function<int()> call;
    int command;
    Bytes payload;
};

// The matrix cell for column 2 sits at payload offset 5, three plus the column. It carries 0x80
// for the routed flag plus the level, so 100 gives 0xE4. The input volume for source 10 goes at
// offset 9, one below the source number.
TEST(RequestBytes, MatchTheProcessorsRecords)
{
    // Gains go out little-endian as 600 plus ten times the dB. So +3 dB is 630 (0x76, 0x02), -12
    // dB is 480 (0xE0, 0x01) and +12 dB is 720 (0xD0, 0x02). Tone 2 sits at bytes 1-2, tone 1 at
    // 3-4 and tone 0 at 5-6.
    const ByteCase cases[] = {
        {"matrix: source 3, row 0, column 2, routed at 100", [] { return xdsp_set_matrix(3, 0, 2, 1, 100); },
         0x0305, {0x03, 0x00, 0x01, 0xFF, 0xFF, 0xE4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"noise gate 20", [] { return xdsp_dev_sys_set_noisegate(20); }, 0x0403, record(13, {{0, 0x14}})},
        {"power save on, 600 s", [] { return xdsp_dev_sys_set_powersave(1, 600); }, 0x0403,
         record(13, {{5, 0x58}, {6, 0x82}})},
        {"power save 40000 s keeps the low 15 bits", [] { return xdsp_dev_sys_set_powersave(0, 40000); }, 0x0403,
         record(13, {{5, 0x40}, {6, 0x1C}})},
        {"tone 1 at +3 dB", [] { return xdsp_audio_tone_set(1, 3.0f); }, 0x0309,
         {0xFF, 0xFF, 0xFF, 0x76, 0x02, 0xFF, 0xFF}},
        {"tone 0 at -12 dB", [] { return xdsp_audio_tone_set(0, -12.0f); }, 0x0309,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x01}},
        {"tone 2 at +12 dB", [] { return xdsp_audio_tone_set(2, 12.0f); }, 0x0309,
         {0xFF, 0xD0, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"input volume 25 for source 10", [] { return xdsp_dev_sys_set_inupt_volume(10, 25); }, 0x0407,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x19}},
        {"linear master volume 30, mute 0", [] { return xdsp_dev_sys_set_main_volume_linear(30, 0); }, 0x0301,
         {0x2C, 0x01, 0x00}},
        {"attenuation 150 goes out as 0", [] { return xdsp_dev_sys_set_mainSource_attenuation(150); }, 0x0403,
         record(13, {{1, 0}})},
        {"attenuation -1 goes out as 0", [] { return xdsp_dev_sys_set_mainSource_attenuation(-1); }, 0x0403,
         record(13, {{1, 0}})},
        {"attenuation 100", [] { return xdsp_dev_sys_set_mainSource_attenuation(100); }, 0x0403,
         record(13, {{1, 100}})},
        {"power-on delay 2 tenths", [] { return xdsp_dev_sys_set_startup_delay(0, 2); }, 0x0403,
         record(13, {{3, 2}})},
        {"power-off delay 15 tenths", [] { return xdsp_dev_sys_set_shutdown_delay(1, 15); }, 0x0403,
         record(13, {{4, 15}})},
        {"reverse gear 1/3", [] { return xdsp_carback_set(0, XDSP_CARBACK_THIRD); }, 0x0403, record(13, {{7, 33}})},
        {"voice enhance 10", [] { return xdsp_voiceEnhance_set(10); }, 0x0403, record(13, {{8, 10}})},
        {"dynamic bass on", [] { return xdsp_dev_sys_set_dynamicBass(1); }, 0x0403, record(13, {{9, 1}})},
        {"bridge on", [] { return xdsp_dev_sys_set_bridgeEn(1); }, 0x0403, record(13, {{10, 1}})},
        {"amplifier off", [] { return xdsp_dev_sys_set_ampEn(0); }, 0x0403, record(13, {{11, 0}})},
        {"virtual 2D on", [] { return xdsp_dev_sys_set_virt2DSurrEn(1); }, 0x0405, record(8, {{2, 1}})},
        {"virtual 3D on", [] { return xdsp_dev_sys_set_virt3DSurrEn(1); }, 0x0405, record(8, {{3, 1}})},
    };
    // Power save keeps the on flag in bit 15 and seconds in the low 15 bits, low byte first. On
    // with 600 s is 0x8258, sent as 0x58, 0x82. 40000 (0x9C40) loses bit 15 and goes out as
    // 0x1C40. Linear master volume 30 is -30 dB, sent as 300. Attenuation above 100 or below 0
    // goes out as 0.
    LinkedSim ls(linked_options("KRVA524"));
    ASSERT_EQ(ls.link_result(), 0);
    // The cases share one simulator in order, so the getters below read what the last setter of
    // each field left.
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.what);
        expect_one_request(ls, c.call, c.command, c.payload);
    }
    EXPECT_EQ(get2(xdsp_dev_sys_get_startup_delay), std::make_pair(1, 2));
    EXPECT_EQ(get1(xdsp_dev_sys_get_mainSource_attenuation), 100);
    int on = -1, seconds = -1;
    // The last power-save setter sent off with 40000 s, so the getter sees on 0 and the 15-bit
    // remainder 0x1C40, which is 7232 seconds.
    ASSERT_EQ(xdsp_dev_sys_get_powersave(&on, &seconds), 0);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(seconds, 7232);
    float db = 0;
    ASSERT_EQ(xdsp_audio_tone_get(1, &db), 0);
    EXPECT_FLOAT_EQ(db, 3.0f);
}

// ---- no field ever carries the unchanged marker ---------------------------------

struct MarkerCase {
    const char* what;
    std::function<int()> call;
    int command;
    std::size_t offset;       // of the field in the request
    Bytes field;              // what it carries
    std::function<int()> read;  // the getter's view afterwards
    int readBack;
};

TEST(UnchangedMarker, ValuesThatWouldEncodeToItAreClamped)
{
    // Adapts a one-value getter to the int() shape of the read field.
    const auto sys1_byte = [](int (*get)(int*)) { return [get] { return get1(get); }; };
    const auto powersave_seconds = [] { return get2(xdsp_dev_sys_get_powersave).second; };
    const auto powersave_on = [] { return get2(xdsp_dev_sys_get_powersave).first; };
    const auto carback = [] { return get2(xdsp_carback_get).second; };
    const auto startup = [] { return get2(xdsp_dev_sys_get_startup_delay).second; };
    const auto shutdown = [] { return get2(xdsp_dev_sys_get_shutdown_delay).second; };
    // For power save, a value whose low byte would be 0xFF is lowered by one. On with 255 s
    // (0x80FF) goes out as 0x80FE and reads 254. The on flag in the high byte survives, as 1023 s
    // shows (0x83FF becomes 0x83FE). One-byte fields that would carry 0xFF, from 255, 511 or -1,
    // land on 0xFE and read back 254.
    const MarkerCase cases[] = {
        {"power save 255 s", [] { return xdsp_dev_sys_set_powersave(1, 255); }, 0x0403, 5, {0xFE, 0x80},
         powersave_seconds, 254},
        {"power save 511 s", [] { return xdsp_dev_sys_set_powersave(0, 511); }, 0x0403, 5, {0xFE, 0x01},
         powersave_seconds, 510},
        {"power save 32767 s", [] { return xdsp_dev_sys_set_powersave(1, 32767); }, 0x0403, 5, {0xFE, 0xFF},
         powersave_seconds, 32766},
        {"power save stays on", [] { return xdsp_dev_sys_set_powersave(1, 1023); }, 0x0403, 5, {0xFE, 0x83},
         powersave_on, 1},
        {"voice enhance 255", [] { return xdsp_voiceEnhance_set(255); }, 0x0403, 8, {0xFE},
         sys1_byte(xdsp_voiceEnhance_get), 254},
        {"voice enhance -1", [] { return xdsp_voiceEnhance_set(-1); }, 0x0403, 8, {0xFE},
         sys1_byte(xdsp_voiceEnhance_get), 254},
        {"reverse gear -1", [] { return xdsp_carback_set(0, -1); }, 0x0403, 7, {0xFE}, carback, 254},
        {"reverse gear 511", [] { return xdsp_carback_set(0, 511); }, 0x0403, 7, {0xFE}, carback, 254},
        {"power-on delay 255 tenths", [] { return xdsp_dev_sys_set_startup_delay(1, 255); }, 0x0403, 3, {0xFE},
         startup, 254},
        {"power-on delay -1", [] { return xdsp_dev_sys_set_startup_delay(1, -1); }, 0x0403, 3, {0xFE}, startup,
         254},
        {"power-off delay 511", [] { return xdsp_dev_sys_set_shutdown_delay(1, 511); }, 0x0403, 4, {0xFE},
         shutdown, 254},
        {"dynamic bass -1", [] { return xdsp_dev_sys_set_dynamicBass(-1); }, 0x0403, 9, {0x00},
         sys1_byte(xdsp_dev_sys_get_dynamicBass), 0},
        {"dynamic bass 255", [] { return xdsp_dev_sys_set_dynamicBass(255); }, 0x0403, 9, {0x01},
         sys1_byte(xdsp_dev_sys_get_dynamicBass), 1},
        {"bridge 2", [] { return xdsp_dev_sys_set_bridgeEn(2); }, 0x0403, 10, {0x01},
         sys1_byte(xdsp_dev_sys_get_bridgeEn), 1},
        {"bridge -1", [] { return xdsp_dev_sys_set_bridgeEn(-1); }, 0x0403, 10, {0x00},
         sys1_byte(xdsp_dev_sys_get_bridgeEn), 0},
        {"amplifier 255", [] { return xdsp_dev_sys_set_ampEn(255); }, 0x0403, 11, {0x01},
         sys1_byte(xdsp_dev_sys_get_ampEn), 1},
        {"virtual 2D 255", [] { return xdsp_dev_sys_set_virt2DSurrEn(255); }, 0x0405, 2, {0x01},
         sys1_byte(xdsp_dev_sys_get_virt2DSurrEn), 1},
        {"virtual 3D -1", [] { return xdsp_dev_sys_set_virt3DSurrEn(-1); }, 0x0405, 3, {0x00},
         sys1_byte(xdsp_dev_sys_get_virt3DSurrEn), 0},
        {"matrix routed at 127", [] { return xdsp_set_matrix(1, 0, 0, 1, 127); }, 0x0305, 3, {0xFE},
         [] { int e = 0, l = 0; EXPECT_EQ(xdsp_get_matrix(1, 0, 0, &e, &l), 0); return e * 1000 + l; }, 1126},
    };
    // Flags are forced to 0 or 1: -1 becomes 0, while 2 and 255 become 1. A routed matrix level of
    // 127 would make 0xFF, so it becomes 0xFE and reads back as routed at level 126, checked as
    // 1126.
    LinkedSim ls(linked_options("KRVA615", true, dsp_sim::Fixture::Distinct));
    ASSERT_EQ(ls.link_result(), 0);
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.what);
        ls.sim().clear_log();
        ASSERT_EQ(c.call(), 0);
        ASSERT_TRUE(ls.sim().wait_idle());
        const auto rq = requests_of(ls.sim());
        ASSERT_EQ(rq.size(), 1u);
        ASSERT_EQ(rq[0].command, c.command);
        // Cuts the field out of the payload at its offset, one or two bytes long.
        const Bytes got(rq[0].payload.begin() + static_cast<std::ptrdiff_t>(c.offset),
                        rq[0].payload.begin() + static_cast<std::ptrdiff_t>(c.offset + c.field.size()));
        EXPECT_EQ(got, c.field);
        // The processor took it (a marker would have left its old value).
        const dsp_sim::State s = ls.sim().state();
        // The processor's copy is chosen per command: sys1 bytes at the same offset for 0x0403,
        // the single sys2 byte for 0x0405, and mixer 1's cell (0, 0) for the one matrix case.
        const Bytes held = c.command == 0x0403   ? Bytes(s.sys1.begin() + c.offset, s.sys1.begin() + c.offset + c.field.size())
                           : c.command == 0x0405 ? Bytes{s.sys2[c.offset]}
                                                 : Bytes{s.mixers[1].at(0, 0)};
        EXPECT_EQ(held, c.field);
        // The library's model agrees as well after the round trip.
        EXPECT_EQ(c.read(), c.readBack);
    }
}

// ---- delays in tenths ------------------------------------------------------------

TEST(Delays, EveryTenthsValueComesBackExactly)
{
    LinkedSim ls(linked_options("KRVA524"));
    ASSERT_EQ(ls.link_result(), 0);
    // Every byte value of tenths is tried; 255 is the only one that cannot be stored as given.
    for (int t = 0; t <= 255; ++t) {
        const int kept = t == 255 ? 254 : t;  // 255 is the unchanged marker
        ASSERT_EQ(xdsp_dev_sys_set_startup_delay(1, t), 0);
        ASSERT_EQ(xdsp_dev_sys_set_shutdown_delay(1, t), 0);
        EXPECT_EQ(get2(xdsp_dev_sys_get_startup_delay), std::make_pair(1, kept)) << t;
        EXPECT_EQ(get2(xdsp_dev_sys_get_shutdown_delay), std::make_pair(1, kept)) << t;
    }
    ASSERT_TRUE(ls.sim().wait_idle());
    // The last value, 255, left both delay bytes at 254 in the processor.
    EXPECT_EQ(ls.sim().state().sys1[3], 254);
    EXPECT_EQ(ls.sim().state().sys1[4], 254);

    // The same through the processor's sys1 reply.
    for (int t = 0; t <= 254; ++t) {
        // Feeds the sys1 reply parser directly. The two delays move in opposite directions, so
        // each value 0..254 is decoded in both fields within one pass.
        Bytes reply(13, 0xFF);
        reply[3] = static_cast<std::uint8_t>(t);
        reply[4] = static_cast<std::uint8_t>(254 - t);
        ASSERT_EQ(xds_reply_sys1(xds_data(), reply.data(), 13), 0);
        EXPECT_EQ(get2(xdsp_dev_sys_get_startup_delay).second, t);
        EXPECT_EQ(get2(xdsp_dev_sys_get_shutdown_delay).second, 254 - t);
    }
}

// ---- ranges -------------------------------------------------------------------

TEST(SystemRanges, OutOfRangeIsRefusedBeforeAnyTraffic)
{
    LinkedSim ls(linked_options("KRVA524"));
    ASSERT_EQ(ls.link_result(), 0);
    float db = 0;
    // The noise gate accepts 0..20 and the tone index 0..2. Tone gain must stay within ±12 dB:
    // 12.0 passes but 12.5 fails. NaN and infinity are refused rather than clamped, and every
    // failure returns XDSP_ERR_RANGE.
    const std::pair<const char*, std::function<int()>> cases[] = {
        {"noise gate 21", [] { return xdsp_dev_sys_set_noisegate(21); }},
        {"noise gate -1", [] { return xdsp_dev_sys_set_noisegate(-1); }},
        {"tone index 3", [] { return xdsp_audio_tone_set(3, 0.0f); }},
        {"tone index -1", [] { return xdsp_audio_tone_set(-1, 0.0f); }},
        {"tone -12.5 dB", [] { return xdsp_audio_tone_set(1, -12.5f); }},
        {"tone +12.5 dB", [] { return xdsp_audio_tone_set(1, 12.5f); }},
        {"tone NaN", [] { return xdsp_audio_tone_set(1, std::numeric_limits<float>::quiet_NaN()); }},
        {"tone infinite", [] { return xdsp_audio_tone_set(1, std::numeric_limits<float>::infinity()); }},
        {"get tone index 3", [&] { return xdsp_audio_tone_get(3, &db); }},
        {"get tone index -1", [&] { return xdsp_audio_tone_get(-1, &db); }},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second(), XDSP_ERR_RANGE) << c.first;
    ASSERT_TRUE(ls.sim().wait_idle());
    // No request at all: every check happens before traffic.
    EXPECT_TRUE(requests_of(ls.sim()).empty());
    // The model keeps its starting noise gate of 5, so no refused value was stored locally either.
    EXPECT_EQ(get1(xdsp_dev_sys_get_noisegate), 5);
}

// ---- proven by a re-read ------------------------------------------------------------

TEST(ReRead, EverySetterReachesTheProcessor)
{
    LinkedSim ls(linked_options("KRVA615"));
    ASSERT_EQ(ls.link_result(), 0);
    // Source 3, row 5, column 9, routed at level 61. It is read back below as 1061: 1000 for the
    // routed flag plus the level.
    ASSERT_EQ(xdsp_set_matrix(3, 5, 9, 1, 61), 0);
    ASSERT_EQ(xdsp_dev_sys_set_input_source(6), 0);
    ASSERT_EQ(xdsp_dev_sys_set_mix_source(2), 0);
    ASSERT_EQ(xdsp_dev_sys_set_default_source(10), 0);
    ASSERT_EQ(xdsp_dev_sys_set_main_volume(-17.5f, 1), 0);
    ASSERT_EQ(xdsp_dev_sys_set_inupt_volume(7, 41), 0);
    ASSERT_EQ(xdsp_dev_sys_set_noisegate(17), 0);
    ASSERT_EQ(xdsp_dev_sys_set_mainSource_attenuation(80), 0);
    ASSERT_EQ(xdsp_dev_sys_set_startup_delay(1, 37), 0);
    ASSERT_EQ(xdsp_dev_sys_set_shutdown_delay(1, 91), 0);
    ASSERT_EQ(xdsp_dev_sys_set_powersave(1, 1234), 0);
    ASSERT_EQ(xdsp_carback_set(0, 75), 0);
    ASSERT_EQ(xdsp_voiceEnhance_set(7), 0);
    ASSERT_EQ(xdsp_dev_sys_set_dynamicBass(1), 0);
    ASSERT_EQ(xdsp_dev_sys_set_bridgeEn(1), 0);
    ASSERT_EQ(xdsp_dev_sys_set_ampEn(1), 0);
    ASSERT_EQ(xdsp_dev_sys_set_virt2DSurrEn(1), 0);
    ASSERT_EQ(xdsp_dev_sys_set_virt3DSurrEn(1), 0);
    ASSERT_EQ(xdsp_audio_tone_set(0, -5.5f), 0);
    ASSERT_EQ(xdsp_audio_tone_set(2, 7.0f), 0);

    // Forget everything and read the processor back.
    xds_set_defaults(xds_data());
    ASSERT_EQ(get1(xdsp_dev_sys_get_noisegate), 5);
    ASSERT_EQ(xdsp_syncup_config(), 0);

    int e = 0, l = 0;
    ASSERT_EQ(xdsp_get_matrix(3, 5, 9, &e, &l), 0);
    EXPECT_EQ(e * 1000 + l, 1061);
    EXPECT_EQ(get1(xdsp_dev_sys_get_input_source), 6);
    EXPECT_EQ(get1(xdsp_dev_sys_get_mix_source), 2);
    EXPECT_EQ(get1(xdsp_dev_sys_get_default_source), 10);
    float db = 0;
    int mute = 0;
    ASSERT_EQ(xdsp_dev_sys_get_main_volume(&db, &mute), 0);
    EXPECT_FLOAT_EQ(db, -17.5f);
    EXPECT_EQ(mute, 1);
    int v = 0;
    ASSERT_EQ(xdsp_dev_sys_get_inupt_volume(7, &v), 0);
    EXPECT_EQ(v, 41);
    EXPECT_EQ(get1(xdsp_dev_sys_get_noisegate), 17);
    EXPECT_EQ(get1(xdsp_dev_sys_get_mainSource_attenuation), 80);
    EXPECT_EQ(get2(xdsp_dev_sys_get_startup_delay), std::make_pair(1, 37));
    EXPECT_EQ(get2(xdsp_dev_sys_get_shutdown_delay), std::make_pair(1, 91));
    // On with 1234 s survives the round trip through the 15-bit seconds field.
    EXPECT_EQ(get2(xdsp_dev_sys_get_powersave), std::make_pair(1, 1234));
    EXPECT_EQ(get2(xdsp_carback_get), std::make_pair(0, 75));
    EXPECT_EQ(get1(xdsp_voiceEnhance_get), 7);
    EXPECT_EQ(get1(xdsp_dev_sys_get_dynamicBass), 1);
    EXPECT_EQ(get1(xdsp_dev_sys_get_bridgeEn), 1);
    EXPECT_EQ(get1(xdsp_dev_sys_get_ampEn), 1);
    EXPECT_EQ(get1(xdsp_dev_sys_get_virt2DSurrEn), 1);
    EXPECT_EQ(get1(xdsp_dev_sys_get_virt3DSurrEn), 1);
    ASSERT_EQ(xdsp_audio_tone_get(0, &db), 0);
    EXPECT_FLOAT_EQ(db, -5.5f);
    ASSERT_EQ(xdsp_audio_tone_get(1, &db), 0);
    // Tone 1 was never set, so it reads the processor's 0 dB.
    EXPECT_FLOAT_EQ(db, 0.0f);
    ASSERT_EQ(xdsp_audio_tone_get(2, &db), 0);
    EXPECT_FLOAT_EQ(db, 7.0f);
}

// The sys2 record is shared with the output family: the joint byte and the
// surround bytes each reach the processor alone.
TEST(ReRead, SurroundAndJointShareTheSys2Record)
{
    LinkedSim ls(linked_options("KRVA615"));
    ASSERT_EQ(ls.link_result(), 0);
    // The joint write falls between the two surround writes, so a setter that rewrote other sys2
    // bytes would undo a neighbour's value.
    ASSERT_EQ(xdsp_dev_sys_set_virt3DSurrEn(1), 0);
    ASSERT_EQ(xdsp_output_joint_set(XDSP_JOINT_LEFT_TO_RIGHT), 0);
    ASSERT_EQ(xdsp_dev_sys_set_virt2DSurrEn(1), 0);
    ASSERT_TRUE(ls.sim().wait_idle());
    const auto sys2 = ls.sim().state().sys2;
    EXPECT_EQ(sys2[1], 1);
    EXPECT_EQ(sys2[2], 1);
    EXPECT_EQ(sys2[3], 1);
    // Turning 3D off touches byte 3 only; the joint byte 1 keeps its 1.
    ASSERT_EQ(xdsp_dev_sys_set_virt3DSurrEn(0), 0);
    ASSERT_TRUE(ls.sim().wait_idle());
    EXPECT_EQ(ls.sim().state().sys2[1], 1);
    EXPECT_EQ(ls.sim().state().sys2[3], 0);
}

// ---- failures and the model ---------------------------------------------------

TEST(SystemFailures, RefusedRequestLeavesTheModel)
{
    struct Case {
        const char* what;
        int command;
        std::function<int()> call;
        std::function<int()> read;
    };
    // Each case names the command to fault and a read that returns the field as an int. The tone
    // read is scaled by ten, so 6.0 dB would show as 60.
    const Case cases[] = {
        {"noise gate", 0x0403, [] { return xdsp_dev_sys_set_noisegate(9); }, [] { return get1(xdsp_dev_sys_get_noisegate); }},
        {"power save", 0x0403, [] { return xdsp_dev_sys_set_powersave(1, 99); },
         [] { return get2(xdsp_dev_sys_get_powersave).second; }},
        {"virtual 2D", 0x0405, [] { return xdsp_dev_sys_set_virt2DSurrEn(1); }, [] { return get1(xdsp_dev_sys_get_virt2DSurrEn); }},
        {"tone", 0x0309, [] { return xdsp_audio_tone_set(1, 6.0f); },
         [] { float db = 0; EXPECT_EQ(xdsp_audio_tone_get(1, &db), 0); return static_cast<int>(db * 10); }},
    };
    LinkedSim ls(linked_options("KRVA524"));
    ASSERT_EQ(ls.link_result(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Value before the call; both refusals must leave it exactly as it was.
        const int before = c.read();
        // A bad-index answer maps to XDSP_ERR_RANGE and a busy answer to XDSP_ERR_BUSY, each fault
        // covering one request.
        ls.sim().add_fault(static_cast<std::uint16_t>(c.command), dsp_sim::Fault::answer(dsp_sim::status::kBadIndex), 1);
        EXPECT_EQ(c.call(), XDSP_ERR_RANGE);
        EXPECT_EQ(c.read(), before);
        ls.sim().add_fault(static_cast<std::uint16_t>(c.command), dsp_sim::Fault::answer(dsp_sim::status::kBusy), 1);
        EXPECT_EQ(c.call(), XDSP_ERR_BUSY);
        EXPECT_EQ(c.read(), before);
    }
    // No answer at all.
    const int gate = get1(xdsp_dev_sys_get_noisegate);
    ls.sim().add_fault(0x0403, dsp_sim::Fault::drop(), 1);
    // The new value always differs from the current one, so a model update despite the timeout
    // would show.
    EXPECT_EQ(xdsp_dev_sys_set_noisegate(gate == 1 ? 2 : 1), XDSP_ERR_TIMEOUT);
    EXPECT_EQ(get1(xdsp_dev_sys_get_noisegate), gate);
}

TEST(SystemNotOpen, CheckedFunctionsFailAndTheOthersKeepTheModel)
{
    // Every call below runs with the library closed.
    xdsp_close();
    int a = 0, b = 0;
    float f = 0;
    // -1 with the not-open line.
    const std::pair<const char*, std::function<int()>> failing[] = {
        {"noise gate set", [] { return xdsp_dev_sys_set_noisegate(3); }},
        {"noise gate get", [&] { return xdsp_dev_sys_get_noisegate(&a); }},
        {"attenuation get", [&] { return xdsp_dev_sys_get_mainSource_attenuation(&a); }},
        {"startup get", [&] { return xdsp_dev_sys_get_startup_delay(&a, &b); }},
        {"shutdown get", [&] { return xdsp_dev_sys_get_shutdown_delay(&a, &b); }},
        {"power save get", [&] { return xdsp_dev_sys_get_powersave(&a, &b); }},
        {"reverse get", [&] { return xdsp_carback_get(&a, &b); }},
        {"voice get", [&] { return xdsp_voiceEnhance_get(&a); }},
        {"dynamic bass get", [&] { return xdsp_dev_sys_get_dynamicBass(&a); }},
        {"bridge get", [&] { return xdsp_dev_sys_get_bridgeEn(&a); }},
        {"amplifier get", [&] { return xdsp_dev_sys_get_ampEn(&a); }},
        {"2D get", [&] { return xdsp_dev_sys_get_virt2DSurrEn(&a); }},
        {"3D get", [&] { return xdsp_dev_sys_get_virt3DSurrEn(&a); }},
        {"tone get", [&] { return xdsp_audio_tone_get(0, &f); }},
        {"subwoofer set", [] { return xdsp_dev_sys_set_subwoofer_volume_linear(30, 0); }},
        {"subwoofer get", [&] { return xdsp_dev_sys_get_subwoofer_volume_linear(&a, &b); }},
        {"music effect get", [&] { return xdsp_audio_music_effect_get(&a); }},
        {"factory reset", [] { return xdsp_dev_sys_set_factory(); }},
    };
    for (const auto& c : failing) EXPECT_EQ(c.second(), XDSP_ERR_FAILED) << c.first;

    // No open check: the model alone changes.
    tXdsData* m = xds_data();
    EXPECT_EQ(xdsp_dev_sys_set_mainSource_attenuation(44), 0);
    EXPECT_EQ(m->main_atten, 44);
    EXPECT_EQ(xdsp_dev_sys_set_startup_delay(0, 12), 0);
    EXPECT_EQ(xdsp_dev_sys_set_shutdown_delay(0, 13), 0);
    EXPECT_FLOAT_EQ(m->power_off_delay, 1.3f);
    EXPECT_EQ(xdsp_dev_sys_set_powersave(1, 20), 0);
    EXPECT_EQ(m->power_save, 0x8014);
    EXPECT_EQ(xdsp_carback_set(0, 25), 0);
    EXPECT_EQ(xdsp_voiceEnhance_set(3), 0);
    EXPECT_EQ(xdsp_dev_sys_set_dynamicBass(1), 0);
    EXPECT_EQ(xdsp_dev_sys_set_bridgeEn(1), 0);
    EXPECT_EQ(xdsp_dev_sys_set_ampEn(1), 0);
    EXPECT_EQ(xdsp_dev_sys_set_virt2DSurrEn(1), 0);
    EXPECT_EQ(xdsp_dev_sys_set_virt3DSurrEn(1), 0);
    EXPECT_EQ(m->virt3d, 1);
    EXPECT_EQ(xdsp_audio_tone_set(2, -4.0f), 0);
    EXPECT_FLOAT_EQ(m->tone[2], -4.0f);
    EXPECT_EQ(xdsp_audio_music_effect_set(XDSP_MUSIC_EFFECT_NONE), 0);
}

TEST(SystemNotLinked, SettersChangeTheModelAlone)
{
    // Passing false opens without linking, as open_result checks. Setters and getters then work on
    // the model alone, while the factory reset needs the link.
    LinkedSim ls(linked_options("KRVA524", false));
    ASSERT_EQ(ls.open_result(), 0);
    EXPECT_EQ(xdsp_dev_sys_set_noisegate(11), 0);
    EXPECT_EQ(xdsp_audio_tone_set(0, 2.5f), 0);
    EXPECT_EQ(xdsp_dev_sys_set_virt2DSurrEn(1), 0);
    EXPECT_EQ(get1(xdsp_dev_sys_get_noisegate), 11);
    EXPECT_EQ(get1(xdsp_dev_sys_get_virt2DSurrEn), 1);
    float db = 0;
    ASSERT_EQ(xdsp_audio_tone_get(0, &db), 0);
    EXPECT_FLOAT_EQ(db, 2.5f);
    int effect = -1;
    EXPECT_EQ(xdsp_audio_music_effect_get(&effect), 0);
    // The music effect reads 0 from the model without any link.
    EXPECT_EQ(effect, 0);
    EXPECT_EQ(xdsp_dev_sys_set_factory(), XDSP_ERR_NOT_CONNECTED);
    ASSERT_TRUE(ls.sim().wait_idle());
    EXPECT_TRUE(requests_of(ls.sim()).empty());
}

// ---- subwoofer volume ------------------------------------------------------------

TEST(SubwooferVolume, SetsEverySubwooferOutput)
{
    // KRVA615: outputs 8 and 9 are the subwoofers.
    LinkedSim ls(linked_options("KRVA615"));
    ASSERT_EQ(ls.link_result(), 0);
    // Output 9 gets phase inversion 1 at -20 dB first, so the subwoofer write must carry that
    // inversion through.
    ASSERT_EQ(xdsp_audio_output_gain_set(9, 1, -20.0f, 0), 0);  // its phase inversion is kept
    ls.sim().clear_log();

    // The linear scale is dB plus 60, sent as 600 plus ten times the dB. So 70 clamps to 60, which
    // is 0 dB and 600 on the wire.
    ASSERT_EQ(xdsp_dev_sys_set_subwoofer_volume_linear(70, 0), 0);  // clamped to 60: 0 dB
    ASSERT_TRUE(ls.sim().wait_idle());
    const auto rq = requests_of(ls.sim());
    // One output-gain request per subwoofer output, in output order.
    ASSERT_EQ(rq.size(), 2u);
    const int outputs[2] = {8, 9};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(outputs[k]);
        EXPECT_EQ(rq[k].command, 0x0201);
        // Payload bytes checked here: 0 is the output index, 3-4 the gain, 5 the phase invert and
        // 6 the mute.
        ASSERT_EQ(rq[k].payload.size(), 20u);
        EXPECT_EQ(rq[k].payload[0], outputs[k]);
        EXPECT_EQ(xds_rd16(rq[k].payload.data() + 3), 600);   // 0 dB
        EXPECT_EQ(rq[k].payload[5], k == 1 ? 1 : 0);           // phase invert
        EXPECT_EQ(rq[k].payload[6], 0);                        // mute
        // The simulator's channel record holds the same gain at bytes 3-4.
        EXPECT_EQ(xds_rd16(ls.sim().state().outputs[outputs[k]].channel.data() + 3), 600);
    }
    EXPECT_EQ(get2(xdsp_dev_sys_get_subwoofer_volume_linear), std::make_pair(60, 0));

    // The getter returns the mute flag beside the level.
    ASSERT_EQ(xdsp_dev_sys_set_subwoofer_volume_linear(45, 1), 0);
    EXPECT_EQ(get2(xdsp_dev_sys_get_subwoofer_volume_linear), std::make_pair(45, 1));
    // Below 0 clamps to 0, which is -60 dB on each subwoofer output; output 9 still keeps its
    // inversion.
    ASSERT_EQ(xdsp_dev_sys_set_subwoofer_volume_linear(-5, 0), 0);  // clamped to 0: -60 dB
    EXPECT_EQ(get2(xdsp_dev_sys_get_subwoofer_volume_linear), std::make_pair(0, 0));
    float db = 0;
    int inv = -1, mute = -1;
    ASSERT_EQ(xdsp_audio_output_gain_get(9, &inv, &db, &mute), 0);
    EXPECT_FLOAT_EQ(db, -60.0f);
    EXPECT_EQ(inv, 1);

    // The first failing request ends the loop.
    ls.sim().clear_log();
    ls.sim().add_fault(0x0201, dsp_sim::Fault::answer(dsp_sim::status::kBusy), 1);
    // The busy answer to the first request, for output 8, ends the call before output 9. The model
    // keeps its last stored pair, (0, 0).
    EXPECT_EQ(xdsp_dev_sys_set_subwoofer_volume_linear(30, 0), XDSP_ERR_BUSY);
    ASSERT_TRUE(ls.sim().wait_idle());
    EXPECT_EQ(requests_of(ls.sim()).size(), 1u);
    EXPECT_EQ(get2(xdsp_dev_sys_get_subwoofer_volume_linear), std::make_pair(0, 0));
}

TEST(SubwooferVolume, WithoutSubwooferNothingIsSent)
{
    LinkedSim ls(linked_options("PLW838"));  // every output full range
    ASSERT_EQ(ls.link_result(), 0);
    // With no subwoofer output the call returns 0 without sending anything. The stored level is
    // not updated, so the getter still reports (0, 0), not (70, 1).
    EXPECT_EQ(xdsp_dev_sys_set_subwoofer_volume_linear(70, 1), 0);
    ASSERT_TRUE(ls.sim().wait_idle());
    EXPECT_TRUE(requests_of(ls.sim()).empty());
    EXPECT_EQ(get2(xdsp_dev_sys_get_subwoofer_volume_linear), std::make_pair(0, 0));
}

// ---- factory reset ------------------------------------------------------------------

// Every field that the full read fills agrees with the processor's state.
void expect_model_equals(const dsp_sim::State& s)
{
    const tXdsData* m = xds_data();
    for (int i = 0; i < m->outputs; ++i) {
        SCOPED_TRACE(testing::Message() << "output " << i);
        const auto& c = s.outputs[static_cast<std::size_t>(i)].channel;
        const tXdsOutput& o = m->output[i];
        // Channel record bytes 1-2 hold a word with the speaker position in bits 10-15, band in
        // bits 4-9 and sub in bits 0-3. After it come gain at 3-4, invert 5, mute 6, delay 7-8,
        // phase 9, high pass 10-13 and low pass 14-17. EQ bypass is byte 18, where only 2 counts
        // as bypassed, and EQ mode is byte 19.
        const std::uint16_t word = xds_rd16(c.data() + 1);
        EXPECT_EQ(o.spk_pos, word >> 10);
        EXPECT_EQ(o.spk_band, (word >> 4) & 0x3F);
        EXPECT_EQ(o.spk_sub, word & 0xF);
        EXPECT_FLOAT_EQ(o.gain, xds_wire_gain_db(xds_rd16(c.data() + 3)));
        EXPECT_EQ(o.phase_invert, c[5]);
        EXPECT_EQ(o.mute, c[6]);
        EXPECT_FLOAT_EQ(o.delay_ms, xds_wire_delay_ms(xds_rd16(c.data() + 7)));
        EXPECT_FLOAT_EQ(o.phase_deg, xds_wire_phase_deg(c[9]));
        EXPECT_EQ(o.hp_freq, xds_rd16(c.data() + 10));
        EXPECT_EQ(o.hp_slope, c[12]);
        EXPECT_EQ(o.hp_char, c[13]);
        EXPECT_EQ(o.lp_freq, xds_rd16(c.data() + 14));
        EXPECT_EQ(o.lp_slope, c[16]);
        EXPECT_EQ(o.lp_char, c[17]);
        EXPECT_EQ(o.eq_bypass, c[18] == 2 ? 1 : 0);
        EXPECT_EQ(o.eq_mode, c[19]);
        for (int b = 0; b < m->bands; ++b) {
            // Band record: frequency at bytes 0-1, Q at 2-3 and gain at 4-5. Byte 6 carries the
            // type in its low six bits and the enable in its top two.
            const auto& r = s.outputs[static_cast<std::size_t>(i)].bands[static_cast<std::size_t>(b)];
            EXPECT_EQ(o.band[b].freq, xds_rd16(r.data())) << "band " << b;
            EXPECT_FLOAT_EQ(o.band[b].q, xds_wire_q_value(xds_rd16(r.data() + 2))) << "band " << b;
            EXPECT_FLOAT_EQ(o.band[b].gain, xds_wire_gain_db(xds_rd16(r.data() + 4))) << "band " << b;
            EXPECT_EQ(o.band[b].type, r[6] & 0x3F) << "band " << b;
            EXPECT_EQ(o.band[b].enable, r[6] >> 6) << "band " << b;
        }
    }
    // Source 0 is skipped, and only sources present in the product's first source row have a mixer
    // to compare. Row counts must match before any cell is read.
    for (int k = 1; k < XDS_SOURCES; ++k) {
        if (!m->product->source[0][k]) continue;
        const dsp_sim::Mixer& mx = s.mixers[static_cast<std::size_t>(k)];
        ASSERT_EQ(m->matrix[k].rows, mx.rows);
        for (int r = 0; r < mx.rows; ++r)
            for (int j = 0; j < mx.columns; ++j)
                EXPECT_EQ(m->matrix[k].cell[r][j], mx.at(r, j)) << "source " << k << " cell " << r << "," << j;
    }
    EXPECT_FLOAT_EQ(m->tone[2], xds_wire_gain_db(xds_rd16(s.tone.data() + 1)));
    EXPECT_FLOAT_EQ(m->tone[1], xds_wire_gain_db(xds_rd16(s.tone.data() + 3)));
    EXPECT_FLOAT_EQ(m->tone[0], xds_wire_gain_db(xds_rd16(s.tone.data() + 5)));
    EXPECT_FLOAT_EQ(m->master_vol, xds_wire_gain_db(xds_rd16(s.master.data())));
    EXPECT_EQ(m->master_mute, s.master[2]);
    EXPECT_EQ(m->cur_source, s.source[0]);
    EXPECT_EQ(m->mix_source, s.source[1]);
    // Model input volumes are indexed 1..10, the processor's 0..9.
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(m->in_vol[k], s.input_volume[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_EQ(m->noise_gate, s.sys1[0]);
    EXPECT_EQ(m->main_atten, s.sys1[1]);
    EXPECT_EQ(m->boot_source, s.sys1[2]);
    // The delays go through the getter because the model keeps them in seconds, not tenths.
    EXPECT_EQ(get2(xdsp_dev_sys_get_startup_delay).second, s.sys1[3]);
    EXPECT_EQ(get2(xdsp_dev_sys_get_shutdown_delay).second, s.sys1[4]);
    EXPECT_EQ(m->power_save, xds_rd16(s.sys1.data() + 5));
    EXPECT_EQ(m->carback_vol, s.sys1[7]);
    EXPECT_EQ(m->voice_enhance, s.sys1[8]);
    EXPECT_EQ(m->dynamic_bass, s.sys1[9]);
    EXPECT_EQ(m->bridge, s.sys1[10]);
    EXPECT_EQ(m->amp_enable, s.sys1[11]);
    EXPECT_EQ(m->joint, s.sys2[1]);
    EXPECT_EQ(m->virt2d, s.sys2[2]);
    EXPECT_EQ(m->virt3d, s.sys2[3]);
}

// Stage and percent as xdsp_dev_get_process reported them at one moment.
struct Progress {
    int stage;
    int percent;
};

// Guards g_progress, which the request hook appends to while the test later reads it.
std::mutex g_progress_mutex;
std::vector<Progress> g_progress;

void record_progress()
{
    Progress p{};
    // Takes a snapshot of stage and percent as each request reaches the simulator.
    p.stage = xdsp_dev_get_process(nullptr, &p.percent);
    std::lock_guard<std::mutex> lock(g_progress_mutex);
    g_progress.push_back(p);
}

// Filled by the settle hook: how often it ran, and the progress seen when it did.
int g_settle_calls = 0;
Progress g_at_settle{};

TEST(FactoryReset, RestoresTheDefaultsAndReadsThemBack)
{
    LinkedSim ls(linked_options("KRVA615", true, dsp_sim::Fixture::Distinct));
    ASSERT_EQ(ls.link_result(), 0);
    const dsp_sim::State defaults = dsp_sim::make_default_state(ls.sim().shape());
    // The Distinct fixture leaves the processor away from its defaults, as this confirms, so the
    // reset has something to change.
    ASSERT_NE(ls.sim().state().sys1, defaults.sys1);
    // Model and processor agree before the reset, so agreement afterwards checks the re-read
    // against a changed state.
    expect_model_equals(ls.sim().state());

    // A scene write ran before: the reset reports its own stage from the start.
    xdsp_state().proc_stage.store(XDSP_PROC_SCENE_WRITE);
    xdsp_state().scene_percent.store(55);

    g_progress.clear();
    g_settle_calls = 0;
    // Records progress once per request, so progress entries and requests pair up one to one.
    ls.sim().set_request_hook([](const dsp_sim::LogEntry&) { record_progress(); });
    // The reset must settle once for 1000 ms before the re-read. The stage and percent seen there
    // show that device read has already begun, at 1 percent.
    xdsp_settle_set_hook([](int ms) {
        EXPECT_EQ(ms, 1000);
        ++g_settle_calls;
        g_at_settle.stage = xdsp_dev_get_process(nullptr, &g_at_settle.percent);
    });
    const int r = xdsp_dev_sys_set_factory();
    xdsp_settle_set_hook(nullptr);
    ASSERT_TRUE(ls.sim().wait_idle());
    // The request hook is cleared only after idle, so every request has been recorded.
    ls.sim().set_request_hook(nullptr);
    ASSERT_EQ(r, 0);

    const auto rq = requests_of(ls.sim());
    ASSERT_GT(rq.size(), 30u);
    // The reset itself is 0x0409 with the single byte 0. The read that follows starts with 0x0402
    // and ends with 0x0418.
    EXPECT_EQ(rq[0].command, 0x0409);
    EXPECT_EQ(rq[0].payload, Bytes{0});
    EXPECT_EQ(rq[1].command, 0x0402);  // the full read starts with the preset list
    EXPECT_EQ(rq.back().command, 0x0418);
    EXPECT_EQ(g_settle_calls, 1);
    EXPECT_EQ(g_at_settle.stage, XDSP_PROC_DEVICE_READ);
    EXPECT_EQ(g_at_settle.percent, 1);

    {
        std::lock_guard<std::mutex> lock(g_progress_mutex);
        ASSERT_EQ(g_progress.size(), rq.size());
        EXPECT_EQ(g_progress[0].percent, 0);  // while the reset itself is on its way
        // Every recorded stage is device read, despite the scene write set up before. Percent
        // never goes down, and it reaches at least 90 by the last request.
        for (std::size_t i = 0; i < g_progress.size(); ++i) {
            EXPECT_EQ(g_progress[i].stage, XDSP_PROC_DEVICE_READ) << i;
            if (i > 0) {
                EXPECT_GE(g_progress[i].percent, g_progress[i - 1].percent) << i;
            }
        }
        EXPECT_GE(g_progress.back().percent, 90);
    }
    int percent = -1;
    // Percent reaches 100 only once the call has returned.
    EXPECT_EQ(xdsp_dev_get_process(nullptr, &percent), XDSP_PROC_DEVICE_READ);
    EXPECT_EQ(percent, 100);

    // The processor holds its defaults (its lock, source list and status bytes
    // are its own), and the model holds what it read.
    const dsp_sim::State now = ls.sim().state();
    EXPECT_EQ(now.outputs, defaults.outputs);
    EXPECT_EQ(now.mixers, defaults.mixers);
    EXPECT_EQ(now.tone, defaults.tone);
    EXPECT_EQ(now.master, defaults.master);
    EXPECT_EQ(now.source, defaults.source);
    EXPECT_EQ(now.input_volume, defaults.input_volume);
    EXPECT_EQ(now.sys1, defaults.sys1);
    EXPECT_EQ(now.sys2, defaults.sys2);
    EXPECT_EQ(now.preset_names, defaults.preset_names);
    expect_model_equals(now);
    for (int i = 0; i < XDS_PRESETS; ++i) EXPECT_STREQ(xds_data()->preset_name[i], "") << i;
}

TEST(FactoryReset, FailuresStopBeforeTheRead)
{
    LinkedSim ls(linked_options("KRVA524"));
    ASSERT_EQ(ls.link_result(), 0);
    // A hook for every case, removed at the end as in the test above.
    xdsp_settle_set_hook([](int) {});
    // A dropped reset times out, and a refused one maps to XDSP_ERR_NOT_ALLOWED.
    const std::pair<dsp_sim::Fault, int> faults[] = {
        {dsp_sim::Fault::drop(), XDSP_ERR_TIMEOUT},
        {dsp_sim::Fault::answer(dsp_sim::status::kRefused), XDSP_ERR_NOT_ALLOWED},
    };
    for (const auto& f : faults) {
        ls.sim().clear_log();
        ls.sim().add_fault(0x0409, f.first, 1);
        EXPECT_EQ(xdsp_dev_sys_set_factory(), f.second);
        ASSERT_TRUE(ls.sim().wait_idle());
        const auto rq = requests_of(ls.sim());
        // Only the reset went out, so the read never started.
        ASSERT_EQ(rq.size(), 1u);
        EXPECT_EQ(rq[0].command, 0x0409);
        int percent = -1;
        // The stage has already changed to device read, but still at 0 percent.
        EXPECT_EQ(xdsp_dev_get_process(nullptr, &percent), XDSP_PROC_DEVICE_READ);
        EXPECT_EQ(percent, 0);
    }
    // A failing read returns its status and the percent stays below 100.
    ls.sim().clear_log();
    // Here the reset succeeds, and a busy answer to 0x0404 during the read makes the call return
    // XDSP_ERR_BUSY. Progress then stops at 90 or more but below 100.
    ls.sim().add_fault(0x0404, dsp_sim::Fault::answer(dsp_sim::status::kBusy), 1);
    EXPECT_EQ(xdsp_dev_sys_set_factory(), XDSP_ERR_BUSY);
    int percent = -1;
    xdsp_dev_get_process(nullptr, &percent);
    EXPECT_LT(percent, 100);
    EXPECT_GE(percent, 90);
    xdsp_settle_set_hook(nullptr);
}

}  // namespace
