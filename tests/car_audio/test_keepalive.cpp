// The keep-alive against the simulated processor, with the ticks driven by
// the test: the beat cadence, the quiet second after an exchange, the
// suspension, the loss of a silent processor and the beat-reply reports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "dsp_sim.h"
#include "support/linked_sim.h"
#include "xds_data.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"
#include "xdsp_link_internal.h"
#include "xdsp_product_v2.h"

namespace {

// A report as the application sees it, with the values its handler reads
// through the getters at that moment (so the handler must run where a
// getter may be called).
struct SeenReport {
    int type;
    int source;
    float master_vol;
    int master_mute;
};

std::mutex g_reports_mutex;
std::vector<SeenReport> g_reports;

void record_report(int type, void*)
{
    SeenReport r{type, -1, 1.0f, -1};
    xdsp_dev_sys_get_input_source(&r.source);
    xdsp_dev_sys_get_main_volume(&r.master_vol, &r.master_mute);
    std::lock_guard<std::mutex> lock(g_reports_mutex);
    g_reports.push_back(r);
}

std::vector<SeenReport> reports()
{
    std::lock_guard<std::mutex> lock(g_reports_mutex);
    return g_reports;
}

std::vector<int> report_types()
{
    std::vector<int> t;
    for (const SeenReport& r : reports()) t.push_back(r.type);
    return t;
}

void clear_reports()
{
    std::lock_guard<std::mutex> lock(g_reports_mutex);
    g_reports.clear();
}

int count_of(const std::vector<std::uint16_t>& ids, std::uint16_t id)
{
    int n = 0;
    for (std::uint16_t x : ids) n += x == id ? 1 : 0;
    return n;
}

class KeepAlive : public LinkedSimTest {
protected:
    void SetUp() override
    {
        LinkedSimTest::SetUp();
        if (HasFatalFailure()) return;
        clear_reports();
        xdsp_set_devReport_callback(record_report);
    }

    // Runs ticks and waits until the processor has answered what they sent.
    void ticks(int n)
    {
        xdsp_keepalive_step(n);
        ASSERT_TRUE(sim().wait_idle());
    }
    int beats() { return count_of(sim().requests(), 0x0103); }
};

TEST_F(KeepAlive, BeatsEveryTwelveTicksOnAnIdleLink)
{
    xdsp_link_clock_advance(2.0);  // the link's last exchange lies 2 s back
    ticks(11);
    EXPECT_EQ(beats(), 0);
    ticks(1);
    ASSERT_EQ(beats(), 1);
    const dsp_sim::LogEntry beat = sim().log().front();
    EXPECT_EQ(beat.command, 0x0103);
    EXPECT_EQ(beat.flag, 0x80);
    EXPECT_EQ(beat.payload, std::vector<std::uint8_t>{0});
    ticks(24);
    EXPECT_EQ(beats(), 3);
    EXPECT_EQ(report_types(), (std::vector<int>{XDSP_REPORT_BEAT, XDSP_REPORT_BEAT, XDSP_REPORT_BEAT}));
    EXPECT_EQ(xdsp_check_connecting(), 1);
}

TEST_F(KeepAlive, NoBeatWithinASecondOfAnExchange)
{
    char* names[6];
    // A request completing every 500 ms keeps the beats away.
    for (int round = 0; round < 6; ++round) {
        ASSERT_EQ(xdsp_dev_get_preset_list(names), 6);
        xdsp_link_clock_advance(0.5);
        ticks(5);
    }
    EXPECT_EQ(beats(), 0);
    // Once the requests stop, the next twelfth tick beats.
    xdsp_link_clock_advance(1.0);
    ticks(6);
    EXPECT_EQ(beats(), 1);

    // The immediate beat follows the same rule.
    sim().clear_log();
    ASSERT_EQ(xdsp_dev_get_preset_list(names), 6);
    EXPECT_EQ(xdsp_dev_set_beat(), 0);
    ASSERT_TRUE(sim().wait_idle());
    EXPECT_EQ(beats(), 0);
    xdsp_link_clock_advance(1.0);
    EXPECT_EQ(xdsp_dev_set_beat(), 0);
    ASSERT_TRUE(sim().wait_idle());
    EXPECT_EQ(beats(), 1);
}

TEST_F(KeepAlive, ASilentProcessorIsLostOnceAfterMoreThanFiveSeconds)
{
    sim().set_silent(true);
    // The tick that sees the last received byte starts the count; the loss
    // comes when more than 50 ticks (5 s) have passed since then.
    ticks(51);
    EXPECT_EQ(xdsp_check_connecting(), 1);
    EXPECT_TRUE(report_types().empty());
    ticks(1);
    EXPECT_EQ(report_types(), std::vector<int>{XDSP_REPORT_DISCONNECT});
    EXPECT_EQ(xdsp_check_connecting(), 0);
    EXPECT_EQ(xds_data()->link_valid.load(), 0);

    // Lost: no more beats, no second report.
    sim().clear_log();
    xdsp_link_clock_advance(2.0);
    ticks(60);
    EXPECT_EQ(beats(), 0);
    EXPECT_EQ(report_types().size(), 1u);
}

TEST_F(KeepAlive, ASuspendedLinkNeitherBeatsNorIsLost)
{
    sim().set_silent(true);
    xdsp_link_clock_advance(2.0);
    xdsp_state().suspend.store(1);
    ticks(100);
    EXPECT_EQ(beats(), 0);
    EXPECT_TRUE(report_types().empty());
    EXPECT_EQ(xdsp_check_connecting(), 1);

    // Resumed with a fresh loss clock.
    xdsp_state().suspend.store(0);
    ticks(45);
    EXPECT_TRUE(report_types().empty());
    EXPECT_GT(beats(), 0);
    ticks(10);
    EXPECT_EQ(report_types(), std::vector<int>{XDSP_REPORT_DISCONNECT});
}

TEST_F(KeepAlive, TheLossRuleStillCountsAfterWeeksConnected)
{
    sim().set_silent(true);
    xdsp_state().rx_flag.store(0);
    const long long thirty_days = 30LL * 24 * 3600 * 10;
    XdspKeepAlive ka;
    ka.clock = thirty_days;
    ka.last_rx = thirty_days;
    for (int i = 0; i < 51; ++i) xdsp_keepalive_tick(ka);
    EXPECT_EQ(xdsp_check_connecting(), 1);
    xdsp_keepalive_tick(ka);
    EXPECT_EQ(xdsp_check_connecting(), 0);
    EXPECT_EQ(report_types(), std::vector<int>{XDSP_REPORT_DISCONNECT});
}

// ---- a request waiting when the link goes ---------------------------------------

struct LinkEndCase {
    const char* name;
    std::function<void()> end;
    bool reported;  // the end is the keep-alive's loss, with its report
    bool relinks;   // the library stays open: the next request is looked at too
};

std::ostream& operator<<(std::ostream& os, const LinkEndCase& c) { return os << c.name; }

// Set by the requesting thread once its request has returned; what it read
// when the loss was reported.
std::atomic<bool> g_request_returned{false};
std::atomic<int> g_returned_at_report{-1};

void note_report_order(int type, void*)
{
    if (type == XDSP_REPORT_DISCONNECT) g_returned_at_report = g_request_returned ? 1 : 0;
}

class RequestAtLinkEnd : public LinkedSimTest, public ::testing::WithParamInterface<LinkEndCase> {};

// The processor takes the request and falls silent; its reply would be
// awaited a minute. Ending the link ends the wait at once, with the status
// of a request left unanswered, and the setter leaves the model as it was.
TEST_P(RequestAtLinkEnd, EndsAtOnceUnanswered)
{
    g_request_returned = false;
    g_returned_at_report = -1;
    xdsp_set_devReport_callback(note_report_order);
    xdsp_link_set_reply_timeout_ms(60000);
    float before = -1.0f;
    ASSERT_EQ(xdsp_audio_output_delay_get(0, &before), 0);

    auto taken = std::make_shared<std::promise<void>>();
    auto once = std::make_shared<std::atomic<bool>>(false);
    dsp_sim::Processor* p = &sim();
    sim().set_request_hook([p, taken, once](const dsp_sim::LogEntry& r) {
        if (r.command == 0x0103 || once->exchange(true)) return;
        p->set_silent(true);
        taken->set_value();
    });
    sim().add_fault(0x0201, dsp_sim::Fault::hold());
    auto request = std::async(std::launch::async, [] {
        const int r = xdsp_audio_output_delay_set(0, 0.004f);
        g_request_returned = true;
        return r;
    });
    ASSERT_EQ(taken->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    const auto ended = std::chrono::steady_clock::now();
    GetParam().end();
    // A third of the reply time-out: the wait was ended, not run out.
    ASSERT_EQ(request.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - ended, std::chrono::seconds(20));
    EXPECT_EQ(request.get(), XDSP_ERR_TIMEOUT);
    if (GetParam().reported) {
        EXPECT_EQ(g_returned_at_report.load(), 0) << "the loss is reported before the request returns";
    }
    if (!GetParam().relinks) return;

    float after = -1.0f;
    ASSERT_EQ(xdsp_audio_output_delay_get(0, &after), 0);
    EXPECT_EQ(after, before);
    // The ended wait does not reach the next request: it waits for and takes
    // its own reply.
    sim().set_request_hook(nullptr);
    sim().clear_faults();
    sim().set_silent(false);
    xdsp_link_set_reply_timeout_ms(4000);
    ASSERT_EQ(xdsp_dev_link_restore(), 0);
    ASSERT_EQ(xdsp_audio_output_delay_set(0, 0.004f), 0);
    ASSERT_EQ(xdsp_audio_output_delay_get(0, &after), 0);
    EXPECT_NE(after, before);
}

// A second setter that passed the link check while the first held the turn
// stands behind it when the link goes: its turn comes after the end, so it
// returns as the first does, at once, and its frame never reaches the
// processor.
TEST_P(RequestAtLinkEnd, ASetterWaitingItsTurnEndsUnsent)
{
    xdsp_link_set_reply_timeout_ms(60000);
    float gain_before = 0.0f;
    int invert = 0, mute = 0;
    ASSERT_EQ(xdsp_audio_output_gain_get(2, &invert, &gain_before, &mute), 0);

    auto taken = std::make_shared<std::promise<void>>();
    auto once = std::make_shared<std::atomic<bool>>(false);
    dsp_sim::Processor* p = &sim();
    sim().set_request_hook([p, taken, once](const dsp_sim::LogEntry& r) {
        if (r.command == 0x0103 || once->exchange(true)) return;
        p->set_silent(true);
        taken->set_value();
    });
    auto first = std::async(std::launch::async, [] { return xdsp_audio_output_delay_set(0, 0.004f); });
    ASSERT_EQ(taken->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto second = std::async(std::launch::async, [] { return xdsp_audio_output_gain_set(2, 0, -7.0f, 0); });
    const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (xdsp_call_turns_waiting() == 0 && std::chrono::steady_clock::now() < by)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(xdsp_call_turns_waiting(), 1) << "the second setter waits for its turn";

    const auto ended = std::chrono::steady_clock::now();
    GetParam().end();
    // The reply time-out is a minute: a bound of a sixth of it tells an
    // ended wait from one run out, however loaded the machine.
    ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - ended, std::chrono::seconds(10));
    EXPECT_EQ(second.get(), XDSP_ERR_TIMEOUT);
    ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(first.get(), XDSP_ERR_TIMEOUT);
    EXPECT_EQ(count_of(sim().requests(), 0x0201), 1) << "only the first setter's frame was written";
    if (!GetParam().relinks) return;

    float gain_after = 0.0f;
    ASSERT_EQ(xdsp_audio_output_gain_get(2, &invert, &gain_after, &mute), 0);
    EXPECT_EQ(gain_after, gain_before);
}

INSTANTIATE_TEST_SUITE_P(
    KeepAlive, RequestAtLinkEnd,
    ::testing::Values(LinkEndCase{"keep-alive loss", [] { xdsp_keepalive_step(60); }, true, true},
                      LinkEndCase{"unlink", [] { xdsp_dev_link(0, 0); }, false, true},
                      LinkEndCase{"close", [] { xdsp_close(); }, false, false}),
    [](const ::testing::TestParamInfo<LinkEndCase>& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (c == ' ' || c == '-') c = '_';
        return n;
    });

// ---- beat-reply reports ------------------------------------------------------------

struct BeatCase {
    const char* name;
    std::function<void(dsp_sim::Processor&)> arrange;
    std::vector<int> reports;
};

TEST(BeatReports, EachChangeOnTheProcessorRaisesItsReportInOrder)
{
    using dsp_sim::State;
    const BeatCase cases[] = {
        {"nothing changed", [](dsp_sim::Processor&) {}, {1}},
        {"source button", [](dsp_sim::Processor& p) { p.press_source_button(5); }, {1, 2}},
        {"source 0", [](dsp_sim::Processor& p) { p.press_source_button(0); }, {1}},
        {"source 11", [](dsp_sim::Processor& p) { p.press_source_button(11); }, {1}},
        {"volume knob: 0 dB muted", [](dsp_sim::Processor& p) { p.set_master_volume_local(0x0258, 1); }, {1, 4}},
        {"volume knob: -12 dB", [](dsp_sim::Processor& p) { p.set_master_volume_local(480, 0); }, {1, 4}},
        {"status bytes",
         [](dsp_sim::Processor& p) {
             p.with_state([](State& s) {
                 s.storage = 0;
                 s.bluetooth = 1;
                 s.aptx = 1;
                 s.usb_audio = 1;
             });
         },
         {1, 5, 7, 8, 9}},
        {"only aptX", [](dsp_sim::Processor& p) { p.with_state([](State& s) { s.aptx = 2; }); }, {1, 8}},
        {"everything at once",
         [](dsp_sim::Processor& p) {
             p.press_source_button(10);
             p.set_master_volume_local(300, 1);
             p.with_state([](State& s) {
                 s.storage = 2;
                 s.bluetooth = 3;
                 s.aptx = 4;
                 s.usb_audio = 5;
             });
         },
         {1, 2, 4, 5, 7, 8, 9}},
    };
    for (const BeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        LinkedSim ls;
        ASSERT_EQ(ls.link_result(), 0);
        clear_reports();
        xdsp_set_devReport_callback(record_report);
        c.arrange(ls.sim());
        const dsp_sim::State s = ls.sim().state();

        xdsp_link_clock_advance(2.0);
        ASSERT_EQ(xdsp_dev_set_beat(), 0);
        ASSERT_TRUE(ls.sim().wait_idle());
        EXPECT_EQ(report_types(), c.reports);

        const std::uint8_t source = s.source[0];
        const int expected_source = source >= 1 && source <= 10 ? source : 3;
        const tXdsData* m = xds_data();
        EXPECT_EQ(m->cur_source, expected_source);
        const double volume = (s.master[0] | s.master[1] << 8) / 10.0 - 60.0;
        EXPECT_NEAR(m->master_vol, volume, 1e-3);
        EXPECT_EQ(m->master_mute, s.master[2]);
        EXPECT_EQ(m->storage_status, s.storage);
        EXPECT_EQ(m->bt_status, s.bluetooth);
        EXPECT_EQ(m->aptx_status, s.aptx);
        EXPECT_EQ(m->uac_status, s.usb_audio);
        // The model changed before each report was raised.
        for (const SeenReport& r : reports()) {
            if (r.type == XDSP_REPORT_SOURCE) {
                EXPECT_EQ(r.source, expected_source);
            }
            if (r.type == XDSP_REPORT_MAIN_VOL) {
                EXPECT_NEAR(r.master_vol, volume, 1e-3);
                EXPECT_EQ(r.master_mute, s.master[2]);
            }
        }

        // The same values again: only the beat itself is reported.
        clear_reports();
        ASSERT_EQ(xdsp_dev_set_beat(), 0);
        ASSERT_TRUE(ls.sim().wait_idle());
        EXPECT_EQ(report_types(), std::vector<int>{XDSP_REPORT_BEAT});
    }
}

TEST(BeatReports, TheModelFollowsWithoutACallback)
{
    LinkedSim ls;
    ASSERT_EQ(ls.link_result(), 0);
    xdsp_set_devReport_callback(nullptr);
    ls.sim().set_master_volume_local(0x0258, 1);
    ls.sim().press_source_button(7);
    xdsp_link_clock_advance(2.0);
    ASSERT_EQ(xdsp_dev_set_beat(), 0);
    ASSERT_TRUE(ls.sim().wait_idle());
    EXPECT_EQ(xds_data()->master_mute, 1);
    EXPECT_EQ(xds_data()->cur_source, 7);
}

} // namespace
