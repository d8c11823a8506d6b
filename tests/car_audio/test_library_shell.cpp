// The library shell: open and close, the product getters, the exported-call
// frame, the report relay and the life of the transport across close.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audiomsg.h"
#include "audiomsg_internal.h"
#include "dsp_sim_codec.h"
#include "support/sim_requests.h"
#include "xds_data.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"
#include "xdsp_link_internal.h"
#include "xdsp_product_v2.h"

namespace {

// Also the command the equaliser's channel records use.
constexpr int kCmdOutChn = 0x0201;   // acknowledged without a reply handler
// Fed in as a frame, it is relayed to the report callback as XDSP_REPORT_DEVICE.
constexpr int kCmdDevReport = 0x0109;

// ---- setters written on the frame, as the setter families write them -------

const int kFakeSetterCheckLine = __LINE__ + 3;
int test_fake_setter(int ch, int mute)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    // XDSP_CALL_REQUIRE_OPEN above declares m. When the library is closed, it prints the not-open
    // message with its own line number and returns -1. kFakeSetterCheckLine holds that line, so no
    // line may be added between the two. Outputs out of range return XDSP_ERR_RANGE, which the
    // tests below see as -6.
    if (!xdsp_call_output_ok(m, ch)) return XDSP_ERR_RANGE;
    const uint8_t rec[2] = {static_cast<uint8_t>(ch), static_cast<uint8_t>(mute)};
    // Without a link, xdsp_call_set applies the lambda and writes nothing. With a link, it sends
    // the record under 0x0201 and applies the lambda only on a status-0 reply. Status 7 maps to
    // -6, status 2 to -11, and no reply to -10.
    return xdsp_call_set(m, kCmdOutChn, rec, sizeof rec, [&] { m->output[ch].mute = mute; });
}

// A setter that works on the model alone (no not-open test).
int test_model_only_setter(int zone, float gain)
{
    // Skips the open check and works on the model directly, so it runs before open and after
    // close; zone 16 is accepted.
    tXdsData* m = xds_data();
    if (zone < 0 || zone >= XDS_ZONES) return XDSP_ERR_RANGE;
    const uint8_t rec[1] = {static_cast<uint8_t>(zone)};
    return xdsp_call_set(m, 0x0417, rec, sizeof rec, [&] { m->zone[zone].gain = gain; });
}

// ---- a scripted processor on the write callback ----------------------------

// Frames built by the simulator's own codec, so that the library's framing
// is checked against an independent one.
std::vector<uint8_t> frame_of(int command, int flag, const std::vector<uint8_t>& payload)
{
    return dsp_sim::codec::encode(static_cast<std::uint16_t>(command), static_cast<std::uint8_t>(flag), payload);
}

// State of the scripted processor, replaced by a fresh Peer in SetUp before every test.
struct Peer {
    std::vector<std::vector<uint8_t>> written;
    // The context pointer of the last write, checked against &g_context_tag from the config.
    void* context_seen = nullptr;
    // Reply fed back before the request waits; empty: no reply.
    std::vector<uint8_t> reply;
    // When set, the hook closes the library from inside the waiting request.
    bool close_while_waiting = false;
};
Peer g_peer;
int g_context_tag;

// Records each frame and reports it fully written by returning length.
int peer_write(void* context, const char* data, int length)
{
    g_peer.context_seen = context;
    g_peer.written.emplace_back(data, data + length);
    return length;
}

// Runs through the transport's test hooks just before a request starts waiting. A reply fed here
// is already in when the wait begins. Closing first lets a test end the library mid-request.
void peer_before_wait(void*, tAmsgInstance*, int)
{
    if (g_peer.close_while_waiting) xdsp_close();
    if (!g_peer.reply.empty())
        xdsp_com_send_data(g_peer.reply.data(), static_cast<int>(g_peer.reply.size()));
}

// Only the before-wait slot is filled; the other two hooks stay null.
const AmsgTestHooks kPeerHooks = {nullptr, peer_before_wait, nullptr};

class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts with an empty peer, the keep-alive set to manual and no report
        // callback.
        g_peer = Peer{};
        xdsp_keepalive_manual(1);
        xdsp_set_devReport_callback(nullptr);
    }
    void TearDown() override
    {
        xdsp_state().connected.store(0);
        xdsp_close();
        xdsp_set_devReport_callback(nullptr);
    }

    // Opens for a product with the scripted peer as writer; requests wait at
    // most 20 ms for a reply.
    void open_with_peer(const char* model = "KRVA615")
    {
        // peer_write receives &g_context_tag as its context, which the status-mapping test checks.
        const tCommCfg cfg = {peer_write, &g_context_tag, 4000};
        ASSERT_EQ(xdsp_open(model, 3, &cfg), 0);
        XdsTransportRef t = xds_transport();
        ASSERT_TRUE(t);
        // The hooks and the time-out are set on the live transport, so they last until the next
        // close; 20000 us keeps the no-reply case to 20 ms.
        amsg_set_test_hooks(t.get(), &kPeerHooks);
        amsg_set_timeout_us(t.get(), 20000);
    }
};

// ---- before open -------------------------------------------------------------

TEST_F(Shell, BeforeOpenEveryCallAnswersWithoutAModel)
{
    // Before open, the sample rate still reads 48000. Channel counts return -1 and zero both
    // outputs, the source table is null, and each source option and the connection read 0.
    EXPECT_EQ(xdsp_get_srate(), 48000);
    int in = 7, out = 7;
    EXPECT_EQ(xdsp_get_product_mainChannels(&in, &out), -1);
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(xdsp_get_sourceTable(), nullptr);
    for (int s = 0; s <= 11; ++s) EXPECT_EQ(xdsp_get_inSource_option(s), 0);
    EXPECT_EQ(xdsp_check_connecting(), 0);

    char buf[32];
    // Filled with 'x' first, so the empty string afterwards shows the failing getters wrote a
    // terminator.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(xdsp_dev_get_type(buf), -1);
    EXPECT_EQ(xdsp_dev_get_version(buf), -1);
    EXPECT_STREQ(buf, "");

    const uint8_t bytes[3] = {0xAA, 0x55, 0x00};
    // Feeding bytes with no transport returns -1 and logs the null instance.
    std::string log = capture_stdout([&] { EXPECT_EQ(xdsp_com_send_data(bytes, 3), -1); });
    EXPECT_NE(log.find("amsg ins is null\n\r"), std::string::npos);

    log = capture_stdout([] { EXPECT_EQ(test_fake_setter(0, 1), -1); });
    EXPECT_EQ(log, "[test_fake_setter] <" + std::to_string(kFakeSetterCheckLine) +
                       ">...xdsp not open\n\r");

    // The model lives in static storage: model-only functions work on it.
    ASSERT_NE(xds_data(), nullptr);
    // Zone 16 is written even though nothing is open.
    EXPECT_EQ(test_model_only_setter(16, -3.0f), 0);
    EXPECT_EQ(xds_data()->zone[16].gain, -3.0f);
}

// ---- opening -----------------------------------------------------------------

TEST_F(Shell, OpenRefusesUnknownNamesAndLeavesAnOpenLibraryAlone)
{
    // Names must match exactly: lower case, empty and a longer name with a known prefix are all
    // refused with the same log line. A null name is refused too.
    for (const char* name : {"unknow", "krva615", "", "KRVA6150"}) {
        const std::string log = capture_stdout([&] { EXPECT_EQ(xdsp_open(name, 3, nullptr), -1); });
        EXPECT_EQ(log, "[err]dsp product not define\n\n\r") << name;
    }
    EXPECT_EQ(xdsp_open(nullptr, 3, nullptr), -1);
    EXPECT_EQ(xdsp_get_sourceTable(), nullptr);

    ASSERT_EQ(xdsp_open("KRVA524", 3, nullptr), 0);
    // An unknown name while a product is open fails without closing it; KRVA524's 4 inputs and 8
    // outputs still read back.
    EXPECT_EQ(xdsp_open("unknow", 3, nullptr), -1);
    int in = 0, out = 0;
    EXPECT_EQ(xdsp_get_product_mainChannels(&in, &out), 0);
    EXPECT_EQ(in, 4);
    EXPECT_EQ(out, 8);
}

TEST_F(Shell, GettersOfTheOpenProduct)
{
    ASSERT_EQ(xdsp_open("KRVA615", 3, nullptr), 0);
    EXPECT_EQ(xdsp_get_srate(), 48000);
    int in = 0, out = 0;
    EXPECT_EQ(xdsp_get_product_mainChannels(&in, &out), 0);
    EXPECT_EQ(in, 8);
    EXPECT_EQ(out, 10);

    const unsigned* table = xdsp_get_sourceTable();
    ASSERT_NE(table, nullptr);
    // The pointer is the open product's own source array, not a copy, as the address compare
    // shows.
    EXPECT_EQ(table, &xds_product_find("KRVA615")->source[0][0]);

    // Not connected: the product's present flags; outside 1..10 always 0.
    EXPECT_EQ(xdsp_get_inSource_option(0), 0);
    EXPECT_EQ(xdsp_get_inSource_option(11), 0);
    EXPECT_EQ(xdsp_get_inSource_option(1), 1);
    EXPECT_EQ(xdsp_get_inSource_option(8), 0);
    EXPECT_EQ(xdsp_get_inSource_option(10), 1);

    // Connected: the processor's availability bytes.
    xds_data()->src_avail[8] = 2;
    xds_data()->src_avail[1] = 0;
    xdsp_state().connected.store(1);
    EXPECT_EQ(xdsp_check_connecting(), 1);
    EXPECT_EQ(xdsp_get_inSource_option(8), 2);
    EXPECT_EQ(xdsp_get_inSource_option(1), 0);
    EXPECT_EQ(xdsp_get_inSource_option(11), 0);
}

TEST_F(Shell, DeviceTypeAndVersionText)
{
    ASSERT_EQ(xdsp_open("KRVA615", 3, nullptr), 0);
    char buf[64];
    // Not connected, the type is the product name, and the version returns -2 with the product
    // name and 0000.
    EXPECT_EQ(xdsp_dev_get_type(buf), 0);
    EXPECT_STREQ(buf, "KRVA615");
    EXPECT_EQ(xdsp_dev_get_version(buf), -2);
    EXPECT_STREQ(buf, "KRVA615-0000");

    // After a link: the processor's name and version.
    tXdsData* m = xds_data();
    std::strcpy(m->dev_name, "KRVA615");
    // Each byte of fw_version is written as a decimal of at least two digits, so 0x0102 gives 01
    // and 02.
    m->fw_version = 0x0102;
    xdsp_state().connected.store(1);
    EXPECT_EQ(xdsp_dev_get_version(buf), 0);
    EXPECT_STREQ(buf, "KRVA615-0102");

    // A full 16-character name: 17 bytes written at most, always terminated,
    // even if the stored terminator were damaged.
    std::memset(m->dev_name, 'N', sizeof m->dev_name);
    std::memset(buf, 0x7E, sizeof buf);
    EXPECT_EQ(xdsp_dev_get_type(buf), 0);
    EXPECT_EQ(std::string(buf), std::string(16, 'N'));
    for (std::size_t i = 17; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0x7E) << i;

    // 0xFFFF gives 255 and 255. The 16 name characters, a dash, six digits and the terminator fill
    // 24 bytes.
    m->fw_version = 0xFFFF;
    std::memset(buf, 0x7E, sizeof buf);
    EXPECT_EQ(xdsp_dev_get_version(buf), 0);
    EXPECT_EQ(std::string(buf), std::string(16, 'N') + "-255255");
    for (std::size_t i = 24; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0x7E) << i;
}

// ---- the exported-call frame --------------------------------------------------

TEST_F(Shell, SetterWithoutLinkChangesOnlyTheModel)
{
    // link_valid is still 0 after open, so the setter only changes the model. Out-of-range outputs
    // return -6, and neither case writes anything.
    open_with_peer();
    EXPECT_EQ(test_fake_setter(3, 1), 0);
    EXPECT_EQ(xds_data()->output[3].mute, 1);
    EXPECT_TRUE(g_peer.written.empty());

    EXPECT_EQ(test_fake_setter(10, 1), -6);
    EXPECT_EQ(test_fake_setter(-1, 1), -6);
    EXPECT_TRUE(g_peer.written.empty());
}

TEST_F(Shell, SetterWithLinkSendsOneRequestAndMapsItsStatus)
{
    open_with_peer();
    tXdsData* m = xds_data();
    // Setting link_valid by hand makes setters send without a real link exchange.
    m->link_valid.store(1);

    struct Case {
        int reply_status; // -1: no reply
        int result;
        int mute_after;
    };
    const Case cases[] = {
        {0, 0, 1},     // acknowledged: the model follows
        {7, -6, 1},    // bad index from the processor: model unchanged
        {2, -11, 1},   // busy
        {-1, -10, 1},  // no reply in time
    };
    m->output[2].mute = 0;
    int value = 1;
    for (const Case& c : cases) {
        g_peer.written.clear();
        // peer_before_wait feeds this back as a 0x0201 frame with flag 0x40 | status. An empty
        // reply leaves the request to run into its 20 ms time-out.
        g_peer.reply = c.reply_status < 0
                           ? std::vector<uint8_t>()
                           : frame_of(kCmdOutChn, 0x40 | c.reply_status, {});
        EXPECT_EQ(test_fake_setter(2, value), c.result) << c.reply_status;
        EXPECT_EQ(m->output[2].mute, c.mute_after) << c.reply_status;
        ASSERT_EQ(g_peer.written.size(), 1u);
        // Every case writes exactly one frame, with flag 0x80 and payload {output, value}, through
        // the configured context.
        EXPECT_EQ(g_peer.written[0], frame_of(kCmdOutChn, 0x80, {2, static_cast<uint8_t>(value)}));
        EXPECT_EQ(g_peer.context_seen, &g_context_tag);
        value = 5; // the failing cases try to write 5 and must not
    }
}

TEST_F(Shell, WithoutWriteCallbackEveryRequestFails)
{
    // Opened with a null config, so there is no write callback. The request returns -1, the write
    // failure is logged with ret:0, and mute stays 0.
    ASSERT_EQ(xdsp_open("KRVA615", 3, nullptr), 0);
    xds_data()->link_valid.store(1);
    const std::string log = capture_stdout([] { EXPECT_EQ(test_fake_setter(0, 1), -1); });
    EXPECT_NE(log.find(" amsg com_write not complete, ret:0\n\n\r"), std::string::npos);
    EXPECT_EQ(xds_data()->output[0].mute, 0);
}

// ---- reports -------------------------------------------------------------------

struct ReportLog {
    // Atomic because the callback can run on another thread; the other fields are read only after
    // that thread is joined.
    std::atomic<int> count{0};
    int type = 0;
    void* data = nullptr;
    std::thread::id thread;
};
ReportLog g_reports;

void on_report(int type, void* data)
{
    g_reports.type = type;
    g_reports.data = data;
    g_reports.thread = std::this_thread::get_id();
    g_reports.count.fetch_add(1);
}

TEST_F(Shell, ReportsReachTheCallbackOnTheFeedingThread)
{
    open_with_peer();
    g_reports.count = 0;
    xdsp_set_devReport_callback(on_report);

    const std::vector<uint8_t> report = frame_of(kCmdDevReport, 0x00, {1});
    std::thread::id feeder;
    // Fed from a separate thread; the matching thread id shows the callback ran on the thread that
    // called xdsp_com_send_data.
    std::thread t([&] {
        feeder = std::this_thread::get_id();
        EXPECT_EQ(xdsp_com_send_data(report.data(), static_cast<int>(report.size())), 0);
    });
    t.join();
    ASSERT_EQ(g_reports.count.load(), 1);
    EXPECT_EQ(g_reports.type, XDSP_REPORT_DEVICE);
    // A report from a processor frame carries no data pointer.
    EXPECT_EQ(g_reports.data, nullptr);
    EXPECT_EQ(g_reports.thread, feeder);

    // The model layer's reports pass with their data pointer.
    int payload = 0;
    // The model layer's raise passes the caller's pointer through unchanged.
    xds_raise_report(XDSP_REPORT_SWC, &payload);
    EXPECT_EQ(g_reports.count.load(), 2);
    EXPECT_EQ(g_reports.type, XDSP_REPORT_SWC);
    EXPECT_EQ(g_reports.data, &payload);

    // Switched off: dropped.
    xdsp_set_devReport_callback(nullptr);
    EXPECT_EQ(xdsp_com_send_data(report.data(), static_cast<int>(report.size())), 0);
    xds_raise_report(XDSP_REPORT_LIMITER, nullptr);
    xdsp_raise_report(XDSP_REPORT_DISCONNECT, nullptr);
    EXPECT_EQ(g_reports.count.load(), 2);
}

// ---- close ---------------------------------------------------------------------

TEST_F(Shell, AfterCloseEverythingAnswersAsBeforeOpen)
{
    open_with_peer();
    // Link and connection are set by hand, so the close has state to clear.
    xds_data()->link_valid.store(1);
    xdsp_state().connected.store(1);
    EXPECT_EQ(xdsp_close(), 0);

    // After close, connection and link read 0 and the transport is gone. Each call answers as
    // before open, the model-only setter still works, and the peer never saw a frame.
    EXPECT_EQ(xdsp_check_connecting(), 0);
    EXPECT_EQ(xds_data()->link_valid.load(), 0);
    EXPECT_FALSE(xds_transport());
    const uint8_t bytes[1] = {0xAA};
    EXPECT_EQ(xdsp_com_send_data(bytes, 1), -1);
    EXPECT_EQ(test_fake_setter(0, 1), -1);
    EXPECT_EQ(test_model_only_setter(0, 1.0f), 0); // model only, no traffic
    char buf[32];
    EXPECT_EQ(xdsp_dev_get_type(buf), -1);
    EXPECT_EQ(xdsp_get_sourceTable(), nullptr);
    EXPECT_EQ(xdsp_get_srate(), 48000);
    EXPECT_TRUE(g_peer.written.empty());

    // And it opens again.
    open_with_peer("WZ36");
    int in = 0, out = 0;
    EXPECT_EQ(xdsp_get_product_mainChannels(&in, &out), 0);
    EXPECT_EQ(out, 14);
}

TEST_F(Shell, CloseDuringAWaitingRequestFreesTheTransportAfterIt)
{
    open_with_peer();
    xds_data()->link_valid.store(1);
    // The request ends with -10, the no-reply result. The transport is gone afterwards, so feeding
    // fails.
    g_peer.close_while_waiting = true; // closes from inside the request
    EXPECT_EQ(test_fake_setter(1, 1), -10);
    EXPECT_FALSE(xds_transport());
    EXPECT_EQ(xdsp_com_send_data("x", 1), -1);
}

TEST_F(Shell, ReadingThreadKeepsFeedingAcrossCloseAndOpen)
{
    ASSERT_EQ(xdsp_open("KRVA615", 3, nullptr), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> fed{0};
    const std::vector<uint8_t> report = frame_of(kCmdDevReport, 0x00, {0});
    // Feeds report frames nonstop while the main thread closes and reopens 200 times with
    // alternating products. The test passes if this neither crashes nor hangs.
    std::thread reader([&] {
        while (!stop.load()) {
            xdsp_com_send_data(report.data(), static_cast<int>(report.size()));
            fed.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i) {
        xdsp_close();
        // Waits for at least one feed after each close, so frames arrive while the library is
        // closed as well as while it is open.
        const int seen = fed.load();
        while (fed.load() == seen) std::this_thread::yield();
        ASSERT_EQ(xdsp_open(i % 2 ? "KRVA524" : "KRVA615", 3, nullptr), 0);
    }
    stop = true;
    reader.join();
}

int thread_count()
{
    int n = 0;
    // Counts this process's threads from /proc/self/task, skipping the dot entries; this works
    // only where that directory exists.
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

TEST_F(Shell, SecondOpenReusesTheKeepAliveThread)
{
    ASSERT_EQ(xdsp_open("KRVA615", 3, nullptr), 0);
    EXPECT_TRUE(xdsp_state().keepalive_started.load());
    // Taken after the first open started the keep-alive. A second open, a close and a third open
    // must not add a thread.
    const int threads = thread_count();
    ASSERT_EQ(xdsp_open("KRVA524", 3, nullptr), 0);
    xdsp_close();
    ASSERT_EQ(xdsp_open("TM702", 3, nullptr), 0);
    EXPECT_EQ(thread_count(), threads);
}

} // namespace
