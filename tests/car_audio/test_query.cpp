// Queries and auxiliary settings against the simulated processor: the
// request bytes of each setter, the values the queries return, their
// failures, and what each one does without a link or before open.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dsp_sim.h"
#include "dsp_sim_query.h"
#include "support/linked_sim.h"
#include "support/sim_requests.h"
#include "xds_data.h"
#include "xdsp_internal.h"
#include "xdsp_product_v2.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using dsp_sim::Fault;

// Command ids as they appear in the simulator's request log. The same ids select which command an
// injected fault applies to.
constexpr std::uint16_t kVoltage = 0x0311, kWifiAp = 0x0410, kWifiCheck = 0x0411, kClock = 0x0414,
                        kCascade = 0x010a, kSensitivity = 0x0415, kZone = 0x0417;

// Each Query test runs against the linked simulator of LinkedSimTest with the options below.
// QueryUnlinked reuses them with the link turned off.
class Query : public LinkedSimTest {
protected:
    LinkedSimOptions options() const override
    {
        LinkedSimOptions o;
        // A dropped reply leaves a request unanswered, so the call waits out this timeout before
        // failing. 200 ms keeps the drop cases short.
        o.reply_timeout_ms = 200;
        return o;
    }
    // The requests so far, the access point's unanswered frame included.
    std::vector<dsp_sim::LogEntry> requests()
    {
        // Waits until the simulator has handled everything sent, so the copied log holds every
        // request of the call just made.
        sim().wait_idle();
        return requests_of(sim());
    }
    int inputs()
    {
        int in = 0, out = 0;
        // Only the input count is used. It bounds the sensitivity input index and sizes the arrays
        // the sensitivity getter fills.
        xdsp_get_product_mainChannels(&in, &out);
        return in;
    }
};

// ---- request bytes ------------------------------------------------------------

struct RequestCase {
    // Label shown by SCOPED_TRACE when a case fails.
    const char* what;
    // Runs the setter and returns its result, which must be 0.
    std::function<int()> call;
    std::uint16_t command;
    // Exact payload bytes the simulator logged for the request.
    Bytes payload;
};

TEST_F(Query, SettersSendTheirRecords)
{
    // Multi-byte values go little-endian: 2024 is 0x07E8, sent as E8 07. The second clock case
    // shows there is no range check: the year keeps its low 16 bits (0x10000 + 2030 gives EE 07),
    // and every other field keeps its low byte (0x1FF gives FF, 256 gives 00, -1 gives FF). Zone
    // gains travel as (dB + 60) x 10, so 6.0 dB is 660 = 0x0294, and -80 dB ends up as 0. The zone
    // index goes out one higher. Cascade 0x105 keeps only its low byte, 05.
    const RequestCase cases[] = {
        {"clock 2024-03-05 14:07:09", [] { return xdsp_set_time(2024, 3, 5, 14, 7, 9); }, kClock,
         {0xE8, 0x07, 0x03, 0x05, 0x0E, 0x07, 0x09}},
        {"clock values travel as their low bits", [] { return xdsp_set_time(0x10000 + 2030, 0x1FF, 256, -1, 60, 61); },
         kClock, {0xEE, 0x07, 0xFF, 0x00, 0xFF, 0x3C, 0x3D}},
        {"zone 0 is zone number 1", [] { return xdsp_audio_zoneGain_set(0, -12.5f, 1); }, kZone,
         {0x01, 0xDB, 0x01, 0x01}},  // (47.5 + 0.05) x 10 = 475
        {"zone 16 is zone number 17", [] { return xdsp_audio_zoneGain_set(16, 6.0f, 0); }, kZone,
         {0x11, 0x94, 0x02, 0x00}},  // 660
        {"zone gain below -60 dB", [] { return xdsp_audio_zoneGain_set(3, -80.0f, 2); }, kZone,
         {0x04, 0x00, 0x00, 0x02}},
        {"input sensitivity", [] { return xdsp_audio_input_sensitivity_set(9, 1, 42); }, kSensitivity,
         {0x09, 0x01, 0x2A}},
        {"cascade", [] { return xdsp_dev_Cascade_set(0x105); }, kCascade, {0x05}},
    };
    // Each case starts from an empty log, so exactly one request must come from its call, and it
    // must carry flag 0x80. The access-point request tested next carries 0x00 instead.
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.what);
        sim().clear_log();
        EXPECT_EQ(c.call(), 0);
        const auto rq = requests();
        ASSERT_EQ(rq.size(), 1u);
        EXPECT_EQ(rq[0].command, c.command);
        EXPECT_EQ(rq[0].flag, 0x80);
        EXPECT_EQ(rq[0].payload, c.payload);
    }
}

// The access-point payload is 128 bytes: the name zero-padded in the first 64 and the password
// zero-padded in the last 64. The simulator decodes both, and the current name reads back without
// any check request in between.
TEST_F(Query, WifiAccessPointIsSentPaddedAndWithoutAReply)
{
    sim().clear_log();
    EXPECT_EQ(xdsp_set_wifiap("garage", "pa55word"), 0);
    const auto rq = requests();
    ASSERT_EQ(rq.size(), 1u);
    EXPECT_EQ(rq[0].command, kWifiAp);
    EXPECT_EQ(rq[0].flag, 0x00);
    Bytes expected(128, 0);
    std::memcpy(expected.data(), "garage", 6);
    std::memcpy(expected.data() + 64, "pa55word", 8);
    EXPECT_EQ(rq[0].payload, expected);
    const dsp_sim::QueryState q = dsp_sim::query_state(sim());
    EXPECT_EQ(q.wifi_name, "garage");
    EXPECT_EQ(q.wifi_password, "pa55word");
    char name[XDSP_WIFI_NAME_SIZE];
    EXPECT_EQ(xdsp_get_currrent_wifi(name), 0);
    EXPECT_STREQ(name, "garage");
}

// Texts longer than 64 bytes are cut, not refused. 70 name bytes and 68 password bytes both arrive
// as exactly 64, leaving no terminator on the wire.
TEST_F(Query, WifiTextsAreCutTo64Bytes)
{
    const std::string long_name(70, 'n');
    const std::string long_password = std::string(64, 'p') + "tail";
    sim().clear_log();
    EXPECT_EQ(xdsp_set_wifiap(long_name.c_str(), long_password.c_str()), 0);
    const auto rq = requests();
    ASSERT_EQ(rq.size(), 1u);
    ASSERT_EQ(rq[0].payload.size(), 128u);
    EXPECT_EQ(Bytes(rq[0].payload.begin(), rq[0].payload.begin() + 64), Bytes(64, 'n'));
    EXPECT_EQ(Bytes(rq[0].payload.begin() + 64, rq[0].payload.end()), Bytes(64, 'p'));
    char name[XDSP_WIFI_NAME_SIZE + 8];
    // The buffer is larger than needed and pre-filled with 'x'. The comparison therefore passes
    // only if the getter writes a terminator right after the 64 name bytes.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(xdsp_get_currrent_wifi(name), 0);
    EXPECT_EQ(std::string(name), std::string(64, 'n'));

    // A NULL password counts as empty; a NULL name is refused.
    sim().clear_log();
    EXPECT_EQ(xdsp_set_wifiap("open-net", nullptr), 0);
    // Needed because the state is read directly here rather than through requests(), which waits
    // by itself.
    sim().wait_idle();
    EXPECT_EQ(dsp_sim::query_state(sim()).wifi_password, "");
    // The refused call returns -8 before sending, so the log still holds only the open-net
    // request.
    EXPECT_EQ(xdsp_set_wifiap(nullptr, "x"), -8);
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(Query, TheWifiPasswordIsNeverLogged)
{
    const char* secret = "Zq7-unlogged-secret";
    // Gives the check a known answer so that its log line can be matched below.
    dsp_sim::query_set_wifi(sim(), 1, -40, "garage");
    const std::string log = capture_stdout([&] {
        EXPECT_EQ(xdsp_set_wifiap("garage", secret), 0);
        int state = 0, signal = 0;
        EXPECT_EQ(xdsp_check_wifiap(&state, &signal), 0);
    });
    // Searching for a prefix catches a partial echo of the password as well as the whole one.
    EXPECT_EQ(log.find("Zq7"), std::string::npos) << log;
    // Proves the capture holds the library's output at all, so the missing secret is not just an
    // empty log.
    EXPECT_NE(log.find("wifinet:1,RSSI:-40, ssid:garage\n\n\r"), std::string::npos) << log;
}

// ---- queries ------------------------------------------------------------------

TEST_F(Query, VoltageIsReturnedInVoltsOnce)
{
    // The simulator reports hundredths of a volt: 1234 becomes 12.34 V. The -250 below becomes
    // -2.5 V, so the value is signed.
    dsp_sim::query_set_voltage(sim(), 1234);
    float v = -1.0f;
    std::string log;
    log = capture_stdout([&] { EXPECT_EQ(xdsp_dev_get_voltage(&v), 0); });
    EXPECT_FLOAT_EQ(v, 12.34f);
    EXPECT_NE(log.find("get dev voltage:12.340\n\n\r"), std::string::npos) << log;
    EXPECT_EQ(xds_data()->voltage_flag, 0);  // the answer is taken once

    dsp_sim::query_set_voltage(sim(), -250);
    EXPECT_EQ(xdsp_dev_get_voltage(&v), 0);
    EXPECT_FLOAT_EQ(v, -2.5f);
}

// Each failure below writes 0.0 to the output, so the stale 7.0 never survives. A dropped reply
// gives -10, a reply too short for the value gives -8, and a null pointer gives -1.
TEST_F(Query, VoltageFailuresWriteZero)
{
    float v = 7.0f;
    sim().add_fault(kVoltage, Fault::drop());
    EXPECT_EQ(xdsp_dev_get_voltage(&v), -10);
    EXPECT_EQ(v, 0.0f);
    sim().clear_faults();
    sim().add_fault(kVoltage, Fault::truncate(2));  // a reply too short to carry the voltage
    v = 7.0f;
    EXPECT_EQ(xdsp_dev_get_voltage(&v), -8);
    EXPECT_EQ(v, 0.0f);
    sim().clear_faults();
    EXPECT_EQ(xdsp_dev_get_voltage(nullptr), -1);

    // Clearing link_valid makes the library treat the link as down. It returns -2 without sending
    // anything, yet still logs the zero it wrote.
    xds_data()->link_valid.store(0);
    sim().clear_log();
    v = 7.0f;
    std::string log;
    log = capture_stdout([&] { EXPECT_EQ(xdsp_dev_get_voltage(&v), -2); });
    EXPECT_EQ(v, 0.0f);
    EXPECT_NE(log.find("get dev voltage:0.000\n\n\r"), std::string::npos) << log;
    EXPECT_TRUE(requests().empty());
}

TEST_F(Query, WifiStateReportsStateSignalAndName)
{
    dsp_sim::query_set_wifi(sim(), 1, -67, "carport-5g");
    int state = 0, signal = 0;
    EXPECT_EQ(xdsp_check_wifiap(&state, &signal), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(signal, -67);
    char name[XDSP_WIFI_NAME_SIZE];
    EXPECT_EQ(xdsp_get_currrent_wifi(name), 0);
    EXPECT_STREQ(name, "carport-5g");

    // A full 64-byte name has no terminator on the wire.
    dsp_sim::query_set_wifi(sim(), 0, 10, std::string(64, 'w'));
    EXPECT_EQ(xdsp_check_wifiap(&state, &signal), 0);
    EXPECT_EQ(xdsp_get_currrent_wifi(name), 0);
    EXPECT_EQ(std::string(name), std::string(64, 'w'));

    // On a dropped check the outputs fall back to state 0 and signal -120. The name from the
    // previous answer is left alone.
    sim().add_fault(kWifiCheck, Fault::drop());
    EXPECT_EQ(xdsp_check_wifiap(&state, &signal), -10);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(signal, -120);
    EXPECT_EQ(xdsp_get_currrent_wifi(name), 0);
    EXPECT_EQ(std::string(name), std::string(64, 'w'));  // kept from the last answer
}

// ---- settings kept in the model ---------------------------------------------------

TEST_F(Query, SettingsReachTheProcessorAndTheModel)
{
    // These setters update both the simulator and the library's model. The getters then answer
    // with the same values.
    EXPECT_EQ(xdsp_dev_Cascade_set(3), 0);
    int cascade = -1;
    EXPECT_EQ(xdsp_dev_Cascade_get(&cascade), 0);
    EXPECT_EQ(cascade, 3);
    EXPECT_EQ(dsp_sim::query_state(sim()).cascade, 3);

    const int n = inputs();
    // At least two inputs are needed, so the last index differs from index 0 and a write to the
    // wrong slot would show.
    ASSERT_GT(n, 1);
    // The second argument is the input index and the third the value. The getter then fills one
    // int per input.
    EXPECT_EQ(xdsp_audio_input_sensitivity_set(0, n - 1, 17), 0);
    std::vector<int> sens(std::size_t(n), -1);
    EXPECT_EQ(xdsp_audio_input_sensitivity_get(0, sens.data()), 0);
    EXPECT_EQ(sens[std::size_t(n - 1)], 17);
    EXPECT_EQ(dsp_sim::query_state(sim()).sensitivity.at(std::size_t(n - 1)), 17);

    // Zones 0 and 15 land in the simulator's zones array. Zone 16 (zone number 17) is kept apart
    // as zone17.
    for (int zone : {0, 15, 16}) {
        SCOPED_TRACE(zone);
        EXPECT_EQ(xdsp_audio_zoneGain_set(zone, -3.5f, 1), 0);
        float g = 0.0f;
        int flag = 0;
        EXPECT_EQ(xdsp_audio_zoneGain_get(zone, &g, &flag), 0);
        EXPECT_FLOAT_EQ(g, -3.5f);
        EXPECT_EQ(flag, 1);
    }
    const dsp_sim::State st = sim().state();
    // -3.5 dB encodes as (-3.5 + 60) x 10 = 565, stored little-endian. zone17 carries the same two
    // bytes, 0x35 0x02, followed by the flag.
    EXPECT_EQ(st.zones[0][0] | st.zones[0][1] << 8, 565);
    EXPECT_EQ(st.zones[15][0] | st.zones[15][1] << 8, 565);
    EXPECT_EQ(dsp_sim::query_state(sim()).zone17, (std::array<std::uint8_t, 3>{0x35, 0x02, 0x01}));
}

TEST_F(Query, ValuesOutsideTheirRangeAreRefusedBeforeAnythingIsSent)
{
    // The log is cleared first, so the final check proves no out-of-range call sent anything.
    sim().clear_log();
    const int n = inputs();
    // Valid input indexes are 0..n-1 and valid zones are 0..16. The zone setter answers -1 where
    // the zone getter answers -6.
    EXPECT_EQ(xdsp_audio_input_sensitivity_set(0, n, 1), -6);
    EXPECT_EQ(xdsp_audio_input_sensitivity_set(0, -1, 1), -6);
    EXPECT_EQ(xdsp_audio_zoneGain_set(17, 0.0f, 0), -1);
    EXPECT_EQ(xdsp_audio_zoneGain_set(-1, 0.0f, 0), -1);
    float g = 0.0f;
    int flag = 0;
    EXPECT_EQ(xdsp_audio_zoneGain_get(17, &g, &flag), -6);
    EXPECT_EQ(xdsp_audio_zoneGain_get(-1, &g, &flag), -6);
    EXPECT_TRUE(requests().empty());
}

TEST_F(Query, ARefusedSettingLeavesTheModelUnchanged)
{
    ASSERT_EQ(xdsp_audio_input_sensitivity_set(0, 0, 11), 0);
    ASSERT_EQ(xdsp_audio_zoneGain_set(2, 1.0f, 1), 0);
    ASSERT_EQ(xdsp_dev_Cascade_set(1), 0);
    // A nonzero processor status, or no answer at all, makes each setter fail with the codes
    // asserted below. The getters must still return the values from the first three calls.
    sim().add_fault(kSensitivity, Fault::answer(7));
    sim().add_fault(kZone, Fault::answer(6));
    sim().add_fault(kCascade, Fault::drop());
    EXPECT_EQ(xdsp_audio_input_sensitivity_set(0, 0, 99), -6);
    EXPECT_EQ(xdsp_audio_zoneGain_set(2, -9.0f, 0), -8);
    EXPECT_EQ(xdsp_dev_Cascade_set(2), -10);
    sim().add_fault(kClock, Fault::answer(5));
    EXPECT_EQ(xdsp_set_time(2024, 1, 1, 0, 0, 0), -5);

    std::vector<int> sens(std::size_t(inputs()), -1);
    EXPECT_EQ(xdsp_audio_input_sensitivity_get(0, sens.data()), 0);
    EXPECT_EQ(sens[0], 11);
    float g = 0.0f;
    int flag = 0;
    EXPECT_EQ(xdsp_audio_zoneGain_get(2, &g, &flag), 0);
    EXPECT_FLOAT_EQ(g, 1.0f);
    EXPECT_EQ(flag, 1);
    int cascade = 0;
    EXPECT_EQ(xdsp_dev_Cascade_get(&cascade), 0);
    EXPECT_EQ(cascade, 1);
}

// ---- without a link, and before open ------------------------------------------------

class QueryUnlinked : public Query {
protected:
    // Same options as Query but without a link.
    LinkedSimOptions options() const override
    {
        LinkedSimOptions o = Query::options();
        o.link = false;
        return o;
    }
};

TEST_F(QueryUnlinked, SettersKeepTheModelAndQueriesNeedTheLink)
{
    // Cascade, sensitivity and zone setters succeed without the link and send nothing. The clock
    // and voltage calls need the link and return -2.
    EXPECT_EQ(xdsp_dev_Cascade_set(4), 0);
    EXPECT_EQ(xdsp_audio_input_sensitivity_set(0, 0, 8), 0);
    EXPECT_EQ(xdsp_audio_zoneGain_set(16, 2.5f, 1), 0);
    EXPECT_EQ(xdsp_set_time(2024, 3, 5, 14, 7, 9), -2);
    float v = 1.0f;
    EXPECT_EQ(xdsp_dev_get_voltage(&v), -2);
    EXPECT_TRUE(requests().empty());

    int cascade = 0;
    // The getters answer from the model, so the values from the unlinked setters above are visible
    // here.
    EXPECT_EQ(xdsp_dev_Cascade_get(&cascade), 0);
    EXPECT_EQ(cascade, 4);
    float g = 0.0f;
    int flag = 0;
    EXPECT_EQ(xdsp_audio_zoneGain_get(16, &g, &flag), 0);
    EXPECT_FLOAT_EQ(g, 2.5f);
    EXPECT_EQ(flag, 1);

    // The access point and the Wi-Fi state do not look at the link.
    EXPECT_EQ(xdsp_set_wifiap("lot", "pw"), 0);
    int state = 0, signal = 0;
    // Both Wi-Fi calls return 0 and are sent regardless of the link, so the log holds exactly
    // these two requests.
    EXPECT_EQ(xdsp_check_wifiap(&state, &signal), 0);
    const auto rq = requests();
    ASSERT_EQ(rq.size(), 2u);
    EXPECT_EQ(rq[0].command, kWifiAp);
    EXPECT_EQ(rq[1].command, kWifiCheck);
}

TEST(QueryClosed, BeforeOpen)
{
    float v = 3.0f;
    EXPECT_EQ(xdsp_dev_get_voltage(&v), -1);
    EXPECT_EQ(v, 0.0f);
    int a = 0, b = 0;
    EXPECT_EQ(xdsp_set_wifiap("n", "p"), -1);
    EXPECT_EQ(xdsp_check_wifiap(&a, &b), -1);
    char name[XDSP_WIFI_NAME_SIZE];
    EXPECT_EQ(xdsp_get_currrent_wifi(name), -1);
    EXPECT_EQ(xdsp_set_time(2024, 1, 1, 0, 0, 0), -1);
    EXPECT_EQ(xdsp_dev_Cascade_get(&a), -1);
    int values[24];
    EXPECT_EQ(xdsp_audio_input_sensitivity_get(0, values), -1);
    float g = 0.0f;
    EXPECT_EQ(xdsp_audio_zoneGain_get(0, &g, &a), -1);
    // The setters without the open test work on the (empty) model alone.
    EXPECT_EQ(xdsp_dev_Cascade_set(1), 0);
    EXPECT_EQ(xdsp_audio_zoneGain_set(0, 0.0f, 0), 0);
}

}  // namespace
