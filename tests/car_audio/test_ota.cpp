// Firmware images and upgrades: the parser against well-formed and damaged
// images (each read from a buffer of exactly its size, so that an over-read
// shows under the sanitizer build), the upgrade of items against the
// simulated processor's scripted upgrades, and the version text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp_sim.h"
#include "dsp_sim_ota.h"
#include "support/linked_sim.h"
#include "support/sim_requests.h"
#include "xds_data.h"
#include "xdsp_internal.h"
#include "xdsp_link_internal.h"
#include "xdsp_ota_internal.h"
#include "xdsp_product_v2.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using dsp_sim::Fault;
using dsp_sim::OtaReceived;
using dsp_sim::OtaScript;

// Command numbers used to pick requests out of the simulator's log: beats, the version query,
// upgrade packets and result polls.
constexpr std::uint16_t kBeat = 0x0103, kVersions = 0x0501, kPacket = 0x0502, kResult = 0x0503;

// ---- image fixtures ---------------------------------------------------------
// Built with the simulator's CRC, which shares no code with the library's.

std::uint8_t crc(const std::uint8_t* p, std::size_t n) { return dsp_sim::codec::crc8_maxim(p, n); }

// Little-endian, low byte first, so 0x0105 is written as 05 01.
void wr16(Bytes& b, std::size_t at, unsigned v)
{
    b[at] = std::uint8_t(v & 0xFF);
    b[at + 1] = std::uint8_t((v >> 8) & 0xFF);
}
// Little-endian over four bytes, so 700 becomes BC 02 00 00, as the start packet in
// PacketsAndPollsOnTheWire expects.
void wr32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// Deterministic filler. The seed makes the two items' data differ, and the i >> 8 term shifts the
// pattern by one every 256 bytes so it does not repeat with that period.
Bytes pattern(std::size_t n, unsigned seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t((i * 7 + seed * 31 + (i >> 8)) & 0xFF);
    return b;
}

struct ItemContent {
    std::string name;  // four characters
    std::uint16_t version;
    Bytes extra;
    Bytes data;
};

// Item layout: a 16-byte header (name at 0, data length D as u32 at 4, version at 8, extra length
// E at 10, CRC at 15), then E extra bytes and D data bytes. The CRC covers everything after the
// header. kMcu gives 16 + 3 + 700 = 719 bytes.
Bytes item_bytes(const ItemContent& s)
{
    Bytes b(16, 0);
    std::memcpy(b.data(), s.name.data(), 4);
    wr32(b, 4, std::uint32_t(s.data.size()));
    wr16(b, 8, s.version);
    b[10] = std::uint8_t(s.extra.size());
    b.insert(b.end(), s.extra.begin(), s.extra.end());
    b.insert(b.end(), s.data.begin(), s.data.end());
    // Computed last, once the extra bytes and data are in place.
    b[15] = crc(b.data() + 16, b.size() - 16);
    return b;
}

// Header: two 16-byte text fields, u32 payload length, count, two unused
// bytes, the payload CRC.
Bytes image_of(const std::vector<Bytes>& items, const std::string& text1 = "KRVA615",
               const std::string& text2 = "fw-2024")
{
    // Text fields are copied up to 16 bytes with no terminator added, so a 16-character text fills
    // its field.
    Bytes img(40, 0);
    std::memcpy(img.data(), text1.data(), std::min<std::size_t>(16, text1.size()));
    std::memcpy(img.data() + 16, text2.data(), std::min<std::size_t>(16, text2.size()));
    for (const Bytes& it : items) img.insert(img.end(), it.begin(), it.end());
    // The header fields are filled after the items so that the length and CRC cover the whole
    // payload.
    wr32(img, 32, std::uint32_t(img.size() - 40));
    img[36] = std::uint8_t(items.size());
    img[39] = crc(img.data() + 40, img.size() - 40);
    return img;
}

// Recomputes the payload CRC after a damage, so the image passes that check and only the intended
// one fails.
void reseal(Bytes& img) { img[39] = crc(img.data() + 40, img.size() - 40); }

const ItemContent kMcu{"MCU1", 0x0105, {0x11, 0x22, 0x33}, pattern(700, 1)};
// 20 bytes and no extra header: one packet, and the smallest item.
const ItemContent kDsp{"DSP1", 0x0203, {}, pattern(20, 2)};

Bytes two_item_image() { return image_of({item_bytes(kMcu), item_bytes(kDsp)}); }
// The 40-byte image header plus the 719 bytes of the first item: 759.
constexpr std::size_t kSecondItem = 40 + 16 + 3 + 700;  // offset of the second item's header

// A heap copy of exactly the image's size.
struct Exact {
    // The allocation is exactly size bytes. An empty image still gets one byte, while size stays
    // 0.
    explicit Exact(const Bytes& b) : size(b.size()), bytes(new std::uint8_t[b.size() ? b.size() : 1])
    {
        if (!b.empty()) std::memcpy(bytes.get(), b.data(), b.size());
    }
    std::size_t size;
    std::unique_ptr<std::uint8_t[]> bytes;
};

// ---- the parser ---------------------------------------------------------------

TEST(OtaParse, GoodTwoItemImageDescribesEveryItem)
{
    const Bytes img = two_item_image();
    const Exact ex(img);
    tOtaBin bin;
    // Filled with 0xA5 so any field the parser leaves unwritten would show.
    std::memset(&bin, 0xA5, sizeof bin);
    ASSERT_EQ(xdsp_otaBin_parse(ex.bytes.get(), int(ex.size), &bin), 2);
    EXPECT_EQ(bin.count, 2);
    // model holds both 16-byte text fields back to back.
    EXPECT_EQ(std::memcmp(bin.model, img.data(), 32), 0);
    EXPECT_STREQ(bin.model, "KRVA615");

    EXPECT_EQ(bin.item[0].valid, 1);
    EXPECT_STREQ(bin.item[0].name, "MCU1");
    EXPECT_EQ(bin.item[0].version, 0x0105);
    // The offset points at the item header, and the size includes it: 16 + 3 + 700.
    EXPECT_EQ(bin.item[0].offset, 40u);
    EXPECT_EQ(bin.item[0].size, 16u + 3 + 700);
    EXPECT_EQ(bin.item[1].valid, 1);
    EXPECT_STREQ(bin.item[1].name, "DSP1");
    EXPECT_EQ(bin.item[1].version, 0x0203);
    EXPECT_EQ(bin.item[1].offset, kSecondItem);
    EXPECT_EQ(bin.item[1].size, 16u + 20);
    // Unused slots are marked invalid even though they started as 0xA5.
    for (int i = 2; i < 8; ++i) EXPECT_EQ(bin.item[i].valid, 0) << "slot " << i;
}

TEST(OtaParse, EmptyImageGivesNoItemsAndTheModelText)
{
    // Header only, with payload length 0 and count 0 from the zero fill.
    Bytes img(40, 0);
    std::memcpy(img.data(), "KRVA524", 7);
    std::memcpy(img.data() + 16, "second", 6);
    // The CRC of an empty payload is 0, so the zero-filled header already carries a matching CRC.
    ASSERT_EQ(img[39], 0);  // the CRC of nothing
    const Exact ex(img);
    tOtaBin bin{};
    EXPECT_EQ(xdsp_otaBin_parse(ex.bytes.get(), 40, &bin), 0);
    EXPECT_EQ(bin.count, 0);
    EXPECT_EQ(std::memcmp(bin.model, img.data(), 32), 0);
}

// Both text fields are exactly 16 characters and the name exactly four, so none of them has a
// terminator in the image.
TEST(OtaParse, TextFieldsAndNamesWithoutTerminatorsStayBounded)
{
    ItemContent a = kDsp;
    a.name = "ABCD";
    const Bytes img = image_of({item_bytes(a)}, "0123456789ABCDEF", "FEDCBA9876543210");
    const Exact ex(img);
    tOtaBin bin{};
    ASSERT_EQ(xdsp_otaBin_parse(ex.bytes.get(), int(ex.size), &bin), 1);
    // Compared as 32 raw bytes, since the model text has no terminator of its own.
    EXPECT_EQ(std::memcmp(bin.model, "0123456789ABCDEFFEDCBA9876543210", 32), 0);
    // The name still reads back as a terminated four-character string.
    EXPECT_EQ(std::string(bin.item[0].name), "ABCD");
}

// One damage applied to a fresh two-item image, the result parse must give, and the log line it
// must print.
struct BadImage {
    const char* what;
    std::function<void(Bytes&)> damage;
    int expected;
    const char* log;  // the line the parser logs, or nullptr
};

TEST(OtaParse, DamagedImagesAreRefusedWithoutOverRead)
{
    // Each case breaks one check. Cases that change item fields reseal, so the payload CRC still
    // passes and the item check is the one under test. Nine items exceed the eight slots, while a
    // count of 0 on the full payload parses silently to 0.
    const BadImage cases[] = {
        {"truncated header", [](Bytes& b) { b.resize(39); }, -1, "[OTA] inValid format\n\n\r"},
        {"empty file", [](Bytes& b) { b.clear(); }, -1, "[OTA] inValid format\n\n\r"},
        {"length field one more than the file", [](Bytes& b) { wr32(b, 32, std::uint32_t(b.size() - 40 + 1)); }, -1,
         "[OTA] wrong bin size\n\n\r"},
        {"file one byte short", [](Bytes& b) { b.pop_back(); }, -1, "[OTA] wrong bin size\n\n\r"},
        {"nine items", [](Bytes& b) { b[36] = 9; }, -1, "[OTA] wrong bin size\n\n\r"},
        {"no items", [](Bytes& b) { b[36] = 0; }, 0, nullptr},
        {"payload CRC", [](Bytes& b) { b[39] ^= 0x01; }, -1, "[OTA] wrong CRC\n\n\r"},
        {"item CRC", [](Bytes& b) { b[kSecondItem + 16 + 5] ^= 0x40; reseal(b); }, -1, "[OTA] wrong CRC\n\n\r"},
        {"item runs past the end", [](Bytes& b) { wr32(b, kSecondItem + 4, 21); reseal(b); }, -1,
         "[OTA] wrong bin size\n\n\r"},
        {"extra header runs past the end", [](Bytes& b) { b[kSecondItem + 10] = 1; reseal(b); }, -1,
         "[OTA] wrong bin size\n\n\r"},
        {"offset plus size wraps 32 bits",
         [](Bytes& b) {
             // 16 + E + D wraps to 36, exactly what is left.
             b[kSecondItem + 10] = 0x14;
             // D is set near the top of 32 bits. Together with E at 20, the wrapped total matches,
             // and the case still expects a size error.
             wr32(b, kSecondItem + 4, 0xFFFFFFF0u);
             reseal(b);
         },
         -1, "[OTA] wrong bin size\n\n\r"},
        {"data length at the top of 32 bits", [](Bytes& b) { wr32(b, kSecondItem + 4, 0xFFFFFFFFu); reseal(b); }, -1,
         "[OTA] wrong bin size\n\n\r"},
        {"count names a header that is not there", [](Bytes& b) { b[36] = 3; }, -1, "[OTA] wrong bin size\n\n\r"},
        {"count names a header cut short",
         [](Bytes& b) {
             b.insert(b.end(), {'N', 'E', 'X', 'T', 1, 0, 0, 0});  // half a header
             // The payload length grows with the eight added bytes, so the overall size matches
             // and only the cut header can fail.
             wr32(b, 32, std::uint32_t(b.size() - 40));
             // A count of 3 names the cut header.
             b[36] = 3;
             reseal(b);
         },
         -1, "[OTA] wrong bin size\n\n\r"},
    };
    // Each case starts from an undamaged image.
    for (const BadImage& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes img = two_item_image();
        c.damage(img);
        const Exact ex(img);
        tOtaBin bin{};
        // 99 is not a result parse gives, so a call that never ran would show.
        int rt = 99;
        const std::string log = capture_stdout([&] { rt = xdsp_otaBin_parse(ex.bytes.get(), int(ex.size), &bin); });
        EXPECT_EQ(rt, c.expected);
        if (c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        } else {
            // A case with no expected line must print nothing.
            EXPECT_EQ(log, "");
        }
    }
}

// A null image, a null result and a negative size are each refused with -1.
TEST(OtaParse, NullArgumentsAreRefused)
{
    const Bytes img = two_item_image();
    tOtaBin bin{};
    EXPECT_EQ(xdsp_otaBin_parse(nullptr, int(img.size()), &bin), -1);
    EXPECT_EQ(xdsp_otaBin_parse(img.data(), int(img.size()), nullptr), -1);
    EXPECT_EQ(xdsp_otaBin_parse(img.data(), -5, &bin), -1);
}

// ---- upgrades against the simulated processor ---------------------------------

std::vector<int>& percents()
{
    // The progress callback is a plain function pointer with no context, so it records into this
    // shared vector; SetUp clears it.
    static std::vector<int> p;
    return p;
}
void record_percent(int percent) { percents().push_back(percent); }

// Upgrades against the base fixture's simulator, with a 200 ms reply timeout and 1 ms between
// result polls.
class OtaUpgrade : public LinkedSimTest {
protected:
    LinkedSimOptions options() const override
    {
        LinkedSimOptions o;
        o.reply_timeout_ms = 200;
        return o;
    }
    void SetUp() override
    {
        LinkedSimTest::SetUp();
        XdspOtaPollLimits fast;
        fast.interval_us = 1000;
        // Faster polling keeps the scripted running phases short; TearDown restores the defaults
        // with nullptr.
        xdsp_ota_set_poll_limits(&fast);
        percents().clear();
    }
    void TearDown() override
    {
        xdsp_ota_set_poll_limits(nullptr);
        LinkedSimTest::TearDown();
    }

    // The default chunk of 302 goes through xdsp_dev_ota, whose packets the tests show as 302
    // bytes; any other size goes through xdsp_dev_ota_v2. The item is first copied into a buffer
    // of exactly its size.
    int upgrade(const Bytes& item, int chunk = 302, const char* name = "MCU1")
    {
        const Exact ex(item);
        if (chunk == 302) return xdsp_dev_ota(name, 1, ex.bytes.get(), int(ex.size), record_percent);
        return xdsp_dev_ota_v2(name, 1, ex.bytes.get(), int(ex.size), chunk, record_percent);
    }

    // Waits for the simulator to finish before filtering its log, and reaches the global helper of
    // the same name through ::.
    std::vector<dsp_sim::LogEntry> requests_of(std::uint16_t command)
    {
        sim().wait_idle();
        return ::requests_of(sim(), command);
    }

    // The keep-alive beats again once the upgrade is over.
    void expect_beats_resumed()
    {
        // The suspend flag must be back at 0.
        EXPECT_EQ(xdsp_state().suspend.load(), 0);
        sim().wait_idle();
        // From a clean log, two seconds on the link clock and one keep-alive step must produce
        // exactly one beat.
        sim().clear_log();
        xdsp_link_clock_advance(2.0);
        xdsp_keepalive_step(12);
        EXPECT_EQ(requests_of(kBeat).size(), 1u) << "a beat after the upgrade";
    }
};

// Compares what the simulator assembled with the item's source content. The start flag is the 1
// that every upgrade here passes.
void expect_received_equals_file(const OtaReceived& r, const ItemContent& s)
{
    EXPECT_EQ(r.name, s.name);
    EXPECT_EQ(r.start_flag, 1);
    EXPECT_EQ(r.data_length, s.data.size());
    EXPECT_EQ(r.extra, s.extra);
    EXPECT_EQ(r.data, s.data);
}

TEST_F(OtaUpgrade, EveryItemOfAnImageArrivesAsInTheFile)
{
    // parse reads the vector itself here; each item is then copied into its own exact-size buffer
    // by offset and size.
    const Bytes img = two_item_image();
    tOtaBin bin{};
    ASSERT_EQ(xdsp_otaBin_parse(img.data(), int(img.size()), &bin), 2);
    OtaScript script;
    script.running_polls = 2;
    dsp_sim::ota_set_script(sim(), script);

    for (int i = 0; i < bin.count; ++i) {
        const Exact ex(Bytes(img.begin() + bin.item[i].offset, img.begin() + bin.item[i].offset + bin.item[i].size));
        EXPECT_EQ(xdsp_dev_ota(bin.item[i].name, 1, ex.bytes.get(), int(ex.size), record_percent), 0) << i;
    }
    const std::vector<OtaReceived> got = dsp_sim::ota_received(sim());
    ASSERT_EQ(got.size(), 2u);
    expect_received_equals_file(got[0], kMcu);
    expect_received_equals_file(got[1], kDsp);
    // 700 bytes in packets of 302: 302, 302 and 96.
    EXPECT_EQ(got[0].packet_sizes, (std::vector<std::size_t>{302, 302, 96}));
    EXPECT_EQ(got[1].packet_sizes, (std::vector<std::size_t>{20}));
    EXPECT_EQ(got[0].result, 0);
    // Two running answers plus the final result make three polls.
    EXPECT_EQ(got[0].polls, 3);
}

TEST_F(OtaUpgrade, PacketsAndPollsOnTheWire)
{
    ASSERT_EQ(upgrade(item_bytes(kMcu)), 0);
    const auto packets = requests_of(kPacket);
    // The start packet plus three data packets for 700 bytes at 302 each.
    ASSERT_EQ(packets.size(), 4u);
    // Start packet: u32 0, the name, the start flag, u32 D, E and the extra header.
    const Bytes start = {0, 0, 0, 0, 'M', 'C', 'U', '1', 1, 0xBC, 0x02, 0, 0, 3, 0x11, 0x22, 0x33};
    EXPECT_EQ(packets[0].payload, start);
    // Data packets carry their sequence number 1 to 3 as a little-endian u32, and each asks for a
    // reply.
    for (std::uint8_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(packets[n].flag, 0x80);
        EXPECT_EQ(Bytes(packets[n].payload.begin(), packets[n].payload.begin() + 4), (Bytes{n, 0, 0, 0}));
    }
    const auto polls = requests_of(kResult);
    // With the default script, the first poll already returns the result, so there is one poll.
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0].flag, 0x80);
    EXPECT_EQ(polls[0].payload, Bytes{0});
}

TEST_F(OtaUpgrade, PercentRisesToOneHundred)
{
    OtaScript script;
    script.running_polls = 3;
    dsp_sim::ota_set_script(sim(), script);
    ASSERT_EQ(upgrade(item_bytes(kMcu)), 0);
    // The data-phase percent is bytes sent over the total: 302 * 100 / 700 = 43 and 604 * 100 /
    // 700 = 86, then 100. The script's three running answers come next as 25, 50 and 75.
    const std::vector<int>& p = percents();
    // Data phase: 43, 86, 100 (each above the last); the flash phase: 25, 50,
    // 75; the end: 100.
    EXPECT_EQ(p, (std::vector<int>{43, 86, 100, 25, 50, 75, 100}));
}

TEST_F(OtaUpgrade, KeepAliveIsSuspendedForTheWholeUpgrade)
{
    std::vector<int> suspended_seen;
    std::vector<int> connected_seen;
    // Runs inside each packet and result request. Four packets and one poll give five
    // observations.
    sim().set_request_hook([&](const dsp_sim::LogEntry& rq) {
        if (rq.command != kPacket && rq.command != kResult) return;
        suspended_seen.push_back(xdsp_state().suspend.load());
        // Six seconds of silence and ticks: no beat, no loss while suspended.
        xdsp_link_clock_advance(6.0);
        xdsp_keepalive_step(60);
        connected_seen.push_back(xdsp_check_connecting());
    });
    ASSERT_EQ(upgrade(item_bytes(kMcu)), 0);
    sim().set_request_hook(nullptr);
    // Every observation saw the keep-alive suspended and the link still connected.
    EXPECT_EQ(suspended_seen, std::vector<int>(5, 1));
    EXPECT_EQ(connected_seen, std::vector<int>(5, 1));
    // No beat went out during the upgrade.
    EXPECT_TRUE(requests_of(kBeat).empty());
    expect_beats_resumed();
}

// One scripted upgrade: the script, the packet size, the return value, how many data packets the
// processor recorded, and the last percent reported.
struct ScriptCase {
    const char* what;
    OtaScript script;
    int chunk;
    int expected;
    int data_packets;  // data packets the processor saw
    int last_percent;  // the callback's final value
};

// Each helper sets a single field of an otherwise default script.
OtaScript refuse_start()
{
    OtaScript s;
    s.refuse_start = true;
    return s;
}
OtaScript refuse_packet(std::uint32_t n)
{
    OtaScript s;
    s.refuse_packet = n;
    return s;
}
OtaScript drop_packet(std::uint32_t n)
{
    OtaScript s;
    s.drop_packet = n;
    return s;
}
OtaScript running_then(int polls, std::uint8_t result)
{
    OtaScript s;
    s.running_polls = polls;
    s.result = result;
    return s;
}
OtaScript silent_polls()
{
    OtaScript s;
    s.silent_polls = true;
    return s;
}

TEST_F(OtaUpgrade, ScriptedUpgradesEndWithTheirResult)
{
    // Worked rows: a refused start or packet gives -5 and an unanswered one gives -10. Refusing
    // packet 2 leaves one recorded data packet and stops at 43 percent, while a dropped packet 2
    // is recorded, making two. 512-byte packets split 700 bytes into 512 and 188; one-byte packets
    // give 700. Failed flash results give -1.
    const ScriptCase cases[] = {
        {"accepted at once", OtaScript{}, 302, 0, 3, 100},
        {"start refused", refuse_start(), 302, -5, 0, 0},
        {"second packet refused", refuse_packet(2), 302, -5, 1, 43},
        {"second packet unanswered", drop_packet(2), 302, -10, 2, 43},
        {"running for a while, then done", running_then(5, 0), 302, 0, 3, 100},
        {"failed with flag 2", running_then(1, 2), 302, -1, 3, 50},
        {"failed with flag 3", running_then(0, 3), 302, -1, 3, 100},
        {"an undefined flag", running_then(0, 7), 302, -1, 3, 100},
        {"result polls unanswered", silent_polls(), 302, -10, 3, 100},
        {"512-byte packets", OtaScript{}, 512, 0, 2, 100},
        {"one-byte packets", OtaScript{}, 1, 0, 700, 100},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The received list is cleared so each case sees only its own upgrade.
        dsp_sim::ota_clear_received(sim());
        dsp_sim::ota_set_script(sim(), c.script);
        percents().clear();
        EXPECT_EQ(upgrade(item_bytes(kMcu), c.chunk), c.expected);
        const auto got = dsp_sim::ota_received(sim());
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(int(got[0].packet_sizes.size()), c.data_packets);
        // Even a refused start reports a percent, which is 0.
        ASSERT_FALSE(percents().empty());
        EXPECT_EQ(percents().back(), c.last_percent);
        // The keep-alive must resume after every outcome, failures included.
        expect_beats_resumed();
    }
}

TEST_F(OtaUpgrade, AProcessorThatStaysRunningEndsInATimeOut)
{
    // At most 20 running answers, with 100 µs between polls.
    XdspOtaPollLimits lim;
    lim.interval_us = 100;
    lim.running_answers = 20;
    xdsp_ota_set_poll_limits(&lim);
    // A running count of -1 keeps the processor running for good, so the poll limit ends the
    // upgrade.
    dsp_sim::ota_set_script(sim(), running_then(-1, 0));
    std::string log;
    int rt = 0;
    log = capture_stdout([&] { rt = upgrade(item_bytes(kDsp)); });
    // Exactly 20 polls, then -10 and a log line naming the limit.
    EXPECT_EQ(rt, -10);
    EXPECT_EQ(requests_of(kResult).size(), 20u);
    EXPECT_NE(log.find("ota check result timeout[20]\n\n\r"), std::string::npos);
    expect_beats_resumed();
}

TEST_F(OtaUpgrade, ALinkLostDuringThePollEndsWithNotConnected)
{
    dsp_sim::ota_set_script(sim(), running_then(-1, 0));
    int polls = 0;
    sim().set_request_hook([&](const dsp_sim::LogEntry& rq) {
        // The third result poll clears the link flag, so the upgrade stops there with -2.
        if (rq.command == kResult && ++polls == 3) xds_data()->link_valid.store(0);
    });
    EXPECT_EQ(upgrade(item_bytes(kDsp)), -2);
    sim().set_request_hook(nullptr);
    EXPECT_EQ(requests_of(kResult).size(), 3u);
    // Suspension is lifted after this failure too.
    EXPECT_EQ(xdsp_state().suspend.load(), 0);
}

TEST_F(OtaUpgrade, AStatusReplyOfAPacketIsMapped)
{
    sim().add_fault(kPacket, Fault::answer(2), 2);  // the first data packet: busy
    // The status answer 2 to that packet maps to -11, and the processor records no data.
    EXPECT_EQ(upgrade(item_bytes(kMcu)), -11);
    sim().clear_faults();
    EXPECT_EQ(dsp_sim::ota_received(sim()).at(0).packet_sizes.size(), 0u);
}

TEST_F(OtaUpgrade, AnAnswerThatCameTooLateNeverAcknowledgesANewPacket)
{
    // The answer to the second data packet is held back: the run times out.
    sim().add_fault(kPacket, Fault::hold(), 3);
    // The held answer makes the first run end in -10 after the start packet and two data packets.
    EXPECT_EQ(upgrade(item_bytes(kMcu)), -10);
    // One answer is still held, to be released during the second run.
    ASSERT_EQ(sim().held_count(), 1u);
    // The retry's start packet: the late answer arrives while it waits, its
    // own answer only later.
    sim().add_fault(kPacket, Fault::delay_by(std::chrono::milliseconds(100)), 1);
    bool released = false;
    // On the retry's first packet, the held answer is released at once; released keeps the hook
    // from releasing twice.
    sim().set_request_hook([&](const dsp_sim::LogEntry& rq) {
        if (rq.command != kPacket || released) return;
        released = true;
        sim().release_held(dsp_sim::Attach::Now);
    });
    std::string log;
    int rt = 0;
    log = capture_stdout([&] { rt = upgrade(item_bytes(kMcu)); });
    // The late answer is not taken as the start's acknowledgement, so the start fails with -5 and
    // logs that line.
    EXPECT_EQ(rt, -5);
    EXPECT_NE(log.find("ota[MCU1] start failed\n\n\r"), std::string::npos);
    sim().wait_idle();
    sim().set_request_hook(nullptr);
    EXPECT_EQ(requests_of(kPacket).size(), 4u);  // three of the first run, the retry's start
}

TEST_F(OtaUpgrade, PacketSizesOutsideOneTo512AreRefusedBeforeAnythingIsSent)
{
    // 0 and -1 lie below the range, 513 and 600 above it.
    for (int chunk : {0, -1, 513, 600}) {
        SCOPED_TRACE(chunk);
        sim().clear_log();
        percents().clear();
        EXPECT_EQ(upgrade(item_bytes(kMcu), chunk), -5);
        EXPECT_TRUE(requests_of(kPacket).empty());
        // The callback is still called once, with 0, before the size is refused.
        EXPECT_EQ(percents(), std::vector<int>{0});
        EXPECT_EQ(xdsp_state().suspend.load(), 0);
    }
}

TEST_F(OtaUpgrade, ItemsThatDoNotFitTheirBufferAreRefused)
{
    // Each variant makes the stated lengths disagree with the buffer.
    const Bytes whole = item_bytes(kMcu);
    const Bytes cut(whole.begin(), whole.end() - 1);      // one data byte missing
    const Bytes header_only(whole.begin(), whole.begin() + 16);
    const Bytes short_header(whole.begin(), whole.begin() + 15);
    Bytes wrapped = item_bytes(kDsp);
    // With E at 32 and D at 0xFFFFFFF0, the sum 16 + 32 + 0xFFFFFFF0 is 0x100000020, which is 32
    // in 32 bits, while the buffer holds 36 bytes.
    wrapped[10] = 0x20;
    wr32(wrapped, 4, 0xFFFFFFF0u);  // 16 + E + D wraps to 32 bits
    const Bytes wraps = wrapped;
    for (const Bytes* b : {&cut, &header_only, &short_header, &wraps}) {
        sim().clear_log();
        std::string log;
        int rt = 0;
        log = capture_stdout([&] { rt = upgrade(*b); });
        EXPECT_EQ(rt, -1);
        EXPECT_NE(log.find("[OTA] inValid format\n\n\r"), std::string::npos);
        EXPECT_TRUE(requests_of(kPacket).empty());
    }
    // A null item and a null name are refused with -1 as well.
    EXPECT_EQ(xdsp_dev_ota("MCU1", 1, nullptr, 100, record_percent), -1);
    EXPECT_EQ(xdsp_dev_ota(nullptr, 1, whole.data(), int(whole.size()), record_percent), -1);
}

TEST_F(OtaUpgrade, AShortNameIsPaddedWithZeros)
{
    Exact ex(item_bytes(kDsp));
    // A one-character name: the other bytes of the four-byte name go out as zeros. A null progress
    // callback is accepted.
    char name[2] = {'X', '\0'};
    EXPECT_EQ(xdsp_dev_ota(name, 1, ex.bytes.get(), int(ex.size), nullptr), 0);
    EXPECT_EQ(dsp_sim::ota_received(sim()).at(0).name, std::string("X\0\0\0", 4));
}

TEST(OtaUpgradeWithoutLink, NeedsAnOpenConnectedLibrary)
{
    const Bytes item = item_bytes(kDsp);
    // Runs before any open; the LinkedSim that follows opens the library with no link.
    EXPECT_EQ(xdsp_dev_ota("DSP1", 1, item.data(), int(item.size()), nullptr), -1);  // not open
    LinkedSimOptions o;
    o.link = false;
    LinkedSim ls(o);
    ASSERT_EQ(ls.open_result(), 0);
    percents().clear();
    // Not connected gives -2 before any progress report or request.
    EXPECT_EQ(xdsp_dev_ota("DSP1", 1, item.data(), int(item.size()), record_percent), -2);
    EXPECT_TRUE(percents().empty());
    ls.sim().wait_idle();
    EXPECT_TRUE(ls.sim().requests().empty());
}

// ---- the version text -----------------------------------------------------------

class McuVersion : public LinkedSimTest {};

// Each item prints as its name, a space, and the version's two bytes in decimal with at least two
// digits each, so 0x0105 is "01.05".
TEST_F(McuVersion, TextListsTheProcessorsItems)
{
    struct Case {
        const char* what;
        std::vector<dsp_sim::OtaVersion> items;
        std::string text;
    };
    std::vector<dsp_sim::OtaVersion> six;
    std::string six_text;
    // Six names, IT0X to IT5X, with versions 01.00 to 01.05, each line ending in a line feed.
    for (int i = 0; i < 6; ++i) {
        const std::string name = "IT" + std::to_string(i) + "X";
        six.push_back({name, std::uint16_t(0x0100 + i)});
        six_text += name + " 01.0" + std::to_string(i) + "\n";
    }
    const Case cases[] = {
        {"four items, no line feed at the end",
         {{"MCU1", 0x0105}, {"DSP1", 0x0203}, {"BTM1", 0x0301}, {"AMP1", 0x0100}},
         "MCU1 01.05\nDSP1 02.03\nBTM1 03.01\nAMP1 01.00"},
        {"two items, each line ends", {{"AAAA", 0x0102}, {"BBBB", 0x0304}}, "AAAA 01.02\nBBBB 03.04\n"},
        {"six items keep the fourth line apart from the fifth", six, six_text},
        {"no items", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dsp_sim::ota_set_versions(sim(), c.items);
        // Filled with 'x' so that a missing terminator would show as extra characters.
        char out[XDSP_MCU_VERSION_TEXT];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(xdsp_dev_get_mcu_version(out), 0);
        EXPECT_EQ(std::string(out), c.text);
    }
}

// 0xFFFF prints each byte as 255, giving the longest line: 4 + 1 + 7 = 12 characters plus its line
// feed. Sixteen such lines are 208 characters.
TEST_F(McuVersion, SixteenItemsWithThreeDigitVersionsStayInsideTheRoom)
{
    std::vector<dsp_sim::OtaVersion> items;
    for (int i = 0; i < 16; ++i) items.push_back({"ZZZZ", 0xFFFF});
    dsp_sim::ota_set_versions(sim(), items);
    // Eight spare bytes behind the room, which must keep their 'x'.
    char out[XDSP_MCU_VERSION_TEXT + 8];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(xdsp_dev_get_mcu_version(out), 0);
    const std::string text(out);
    EXPECT_EQ(text.size(), 16u * 13);  // sixteen lines of 12 characters, each with its line feed
    EXPECT_EQ(text.substr(0, 12), "ZZZZ 255.255");
    for (std::size_t i = XDSP_MCU_VERSION_TEXT; i < sizeof out; ++i) EXPECT_EQ(out[i], 'x');
}

TEST_F(McuVersion, FailuresLeaveTheTextEmpty)
{
    char out[XDSP_MCU_VERSION_TEXT];
    // Answer 7 gives -6, a dropped answer -10, a null buffer -1 and a lost link -2. Each failure
    // that has a buffer leaves it empty.
    sim().add_fault(kVersions, Fault::answer(7));
    std::strcpy(out, "old");
    EXPECT_EQ(xdsp_dev_get_mcu_version(out), -6);
    EXPECT_STREQ(out, "");
    sim().clear_faults();
    sim().add_fault(kVersions, Fault::drop());
    std::strcpy(out, "old");
    EXPECT_EQ(xdsp_dev_get_mcu_version(out), -10);
    EXPECT_STREQ(out, "");
    sim().clear_faults();
    EXPECT_EQ(xdsp_dev_get_mcu_version(nullptr), -1);
    // Marks the link lost through the library.
    xdsp_dev_link(0, 0);
    std::strcpy(out, "old");
    EXPECT_EQ(xdsp_dev_get_mcu_version(out), -2);
    EXPECT_STREQ(out, "");
}

TEST(McuVersionClosed, NotOpenGivesMinusOneAndAnEmptyText)
{
    // No fixture, so the library is not open.
    char out[16] = "old";
    EXPECT_EQ(xdsp_dev_get_mcu_version(out), -1);
    EXPECT_STREQ(out, "");
}

}  // namespace
