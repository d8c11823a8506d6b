// Scene files against the simulated processor: save and load round trips,
// the checks a damaged or foreign image meets, save failures, the progress
// and the keep-alive suspension around every transfer.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audiomsg.h"
#include "dsp_sim.h"
#include "dsp_sim_scene.h"
#include "support/linked_sim.h"
#include "support/sim_requests.h"
#include "xdsp_build_keys.h"
#include "xdsp_internal.h"
#include "xdsp_link_internal.h"
#include "xdsp_product_v2.h"
#include "xdsp_settle.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using dsp_sim::Fault;
using dsp_sim::Fixture;
using dsp_sim::State;

// Drives the library's scene save, load and check calls against a linked simulated processor, and
// inspects each image byte by byte with its own little-endian readers and an independent MD5 and
// AES. An image is a header of kHead bytes followed by packets, each a marker, a length, an index
// and data. packets_of walks that body, so a test can change a good image and fix its digest with
// reseal. Saves hand their image to on_scene_write, which records it in the global g_writer; the
// fixture resets that writer and the settle counter before each test. SuspendProbe,
// sent_after_last and the progress query check the suspension, the reread and the reported stage
// around each transfer.
constexpr std::uint16_t kClientRead = 0x040a, kClientWrite = 0x040b, kWholeRead = 0x040c,
                        kWholeWrite = 0x040d;
// Header size, laid out as the checks below read it: kind (4 bytes), cipher flag (4), body digest
// (16), vendor (16), customer (16), model (48), so 4+4+16+16+16+48 = 104.
constexpr int kHead = 104;

// Little-endian: bytes {0x34, 0x12} at `at` give 0x1234. The caller keeps at+1 inside b.
std::uint16_t rd16(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] | (b[at + 1] << 8)); }
std::uint32_t rd32(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
// Little-endian store of the low 16 bits of v; higher bits are dropped.
void wr16(Bytes& b, std::size_t at, unsigned v)
{
    b[at] = std::uint8_t(v & 0xFF);
    b[at + 1] = std::uint8_t(v >> 8);
}

// Independent digest and cipher (libcrypto; the library uses nettle).
Bytes md5_of(const std::uint8_t* data, std::size_t size)
{
    // An MD5 digest is always 16 bytes.
    Bytes d(16);
    unsigned n = 0;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return early and so only work in
    // void functions.
    EXPECT_EQ(EVP_Digest(data, size, d.data(), &n, EVP_md5(), nullptr), 1);
    return d;
}

void aes_ecb_encrypt_blocks(std::uint8_t* data, std::size_t size)
{
    // The unique_ptr frees the context even when one of the ASSERTs below returns early.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const auto* key = reinterpret_cast<const unsigned char*>(XDSP_BUILD_SCENE_KEY);  // 15 characters and the zero
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr), 1);
    // With padding off, the output is exactly as long as the input, so size must be a whole number
    // of 16-byte blocks. No final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int out = 0;
    // Enciphers in place: the same buffer is both input and output.
    ASSERT_EQ(EVP_EncryptUpdate(ctx.get(), data, &out, data, int(size)), 1);
    ASSERT_EQ(std::size_t(out), size);
}

// Writes a fresh MD5 of the body into the header.
void reseal(Bytes& img)
{
    // Needs img.size() >= kHead. Every byte after the header is hashed, including stray tail bytes
    // that no packet covers.
    const Bytes d = md5_of(img.data() + kHead, img.size() - kHead);
    // The digest lives at bytes 8 to 23 of the header.
    std::copy(d.begin(), d.end(), img.begin() + 8);
}

// One packet as found in an image: offset points at its 2-byte marker, followed by length and
// index, then length bytes of data.
struct Packet {
    std::size_t offset;  // in the image
    std::uint16_t length;
    std::uint16_t index;
};
// Splits the body into packets without checking markers or indices, so damaged images can still be
// located and edited.
std::vector<Packet> packets_of(const Bytes& img)
{
    std::vector<Packet> out;
    std::size_t pos = kHead;
    // Parses only while at least 7 bytes remain. Shorter tails, such as the 3 or 4 stray bytes
    // some cases append, are left out.
    while (pos + 6 < img.size()) {
        const Packet p{pos, rd16(img, pos + 2), rd16(img, pos + 4)};
        // A declared length that runs past the image ends the walk instead of indexing out of
        // bounds.
        if (pos + 6 + p.length > img.size()) break;
        out.push_back(p);
        pos += 6 + p.length;
    }
    return out;
}

// ---- the write callback --------------------------------------------------------

struct Writer {
    // Every image the library handed to the callback, in call order.
    std::vector<Bytes> images;
    int answer = 0;  // 0: the image length (success), else this value
};
Writer g_writer;

// Records the image before answering. A failed or partial write is therefore still visible as
// exactly one callback call.
int on_scene_write(const char* data, int length)
{
    g_writer.images.emplace_back(data, data + length);
    // With answer 100 and a longer image, the library is told that only 100 bytes were written.
    return g_writer.answer == 0 ? length : g_writer.answer;
}

// kind 0 selects the client scene; any other value selects the whole scene.
int save(int kind) { return kind == 0 ? xdsp_client_scence_save(on_scene_write) : xdsp_client_wholeScence_save(on_scene_write); }

// Loads a copy of img in a buffer of exactly its size, so that a read past
// its end is caught by the address sanitizer.
int load(int kind, const Bytes& img)
{
    // For an empty image, one byte is allocated so the pointer is usable, but size 0 is still
    // passed.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[img.size() + (img.empty() ? 1 : 0)]);
    if (!img.empty()) std::memcpy(exact.get(), img.data(), img.size());
    const int size = int(img.size());
    return kind == 0 ? xdsp_client_scence_load(exact.get(), size) : xdsp_client_wholeScence_load(exact.get(), size);
}

// Atomic because it is bumped from the settle hook and read by the tests.
std::atomic<int> g_settle_calls{0};
void count_settle(int ms)
{
    // Every settle the library requests must be 1000 ms.
    EXPECT_EQ(ms, 1000);
    ++g_settle_calls;
}

// True only if `later` occurs after the final `last` request. For ids {W, 0x0202, W} it is false;
// for {W, W, 0x0202} it is true; if W never occurs it is false.
bool sent_after_last(dsp_sim::Processor& p, std::uint16_t last, std::uint16_t later)
{
    const std::vector<std::uint16_t> ids = p.requests();
    bool seen = false, after = false;
    for (std::uint16_t id : ids) {
        if (id == last) {
            seen = true;
            // Each new `last` clears an earlier match, so only what follows the final one counts.
            after = false;
        } else if (seen && id == later) {
            after = true;
        }
    }
    return after;
}

// The fields a scene does not carry: the processor's own status, its source
// list and its lock (never written to a file); a client scene carries no
// presets either.
void adopt_non_scene_fields(State& to, const State& from, int kind)
{
    // Copying these fields makes a whole-state comparison differ only in what the scene carries.
    to.lock = from.lock;
    to.source_list = from.source_list;
    to.storage = from.storage;
    to.bluetooth = from.bluetooth;
    to.aptx = from.aptx;
    to.usb_audio = from.usb_audio;
    // For a client scene, the presets must match beforehand too, or the equality after the load
    // would fail on them.
    if (kind == 0) {
        to.preset_names = from.preset_names;
        to.current_preset = from.current_preset;
    }
}

// Records the suspend flag as the processor sees each request.
struct SuspendProbe {
    // Requests of the watched command seen while the suspend flag was set.
    std::atomic<int> seen_set{0};
    std::atomic<int> seen_clear{0};
    // Replaces any earlier hook on p, and it runs for as long as the processor does. The probe
    // must outlive those requests.
    void attach(dsp_sim::Processor& p, std::uint16_t command)
    {
        p.set_request_hook([this, command](const dsp_sim::LogEntry& e) {
            if (e.command != command) return;
            (xdsp_state().suspend.load() ? seen_set : seen_clear)++;
        });
    }
};

class SceneTest : public ::testing::Test {
protected:
    // g_writer and the settle counter are globals, so each test starts from a cleared state.
    void SetUp() override
    {
        g_writer = Writer{};
        g_settle_calls = 0;
        xdsp_settle_set_hook(count_settle);
    }
    // Removes the counting hook so it cannot outlive this fixture.
    void TearDown() override { xdsp_settle_set_hook(nullptr); }

    // A client or whole image saved from a processor with distinct values.
    static Bytes saved_image(int kind, State* source_state = nullptr)
    {
        // The Distinct fixture gives the saved image values that differ from the Defaults fixture
        // the loads use.
        LinkedSim a({"KRVA615", Fixture::Distinct});
        EXPECT_EQ(a.link_result(), 0);
        g_writer = Writer{};
        EXPECT_EQ(save(kind), 0);
        EXPECT_EQ(g_writer.images.size(), 1u);
        if (source_state) *source_state = a.sim().state();
        // Returns an empty image instead of indexing into an empty vector after a failed EXPECT.
        return g_writer.images.empty() ? Bytes() : g_writer.images[0];
    }
};

// ---- round trip -------------------------------------------------------------------

TEST_F(SceneTest, RoundTripCarriesTheFirstProcessorsStateToTheSecond)
{
    // The same checks run for the client scene (0) and the whole scene (1).
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind == 0 ? "client scene" : "whole scene");
        const std::uint16_t read_cmd = kind == 0 ? kClientRead : kWholeRead;
        const std::uint16_t write_cmd = kind == 0 ? kClientWrite : kWholeWrite;
        State first;
        Bytes img;
        int announced = 0;
        {
            SuspendProbe probe;
            LinkedSim a({"KRVA615", Fixture::Distinct});
            ASSERT_EQ(a.link_result(), 0);
            // The count the processor will announce, used below to expect announced + 1 read
            // requests and packets.
            announced = dsp_sim::scene_packet_count(a.sim(), kind);
            probe.attach(a.sim(), read_cmd);
            g_writer = Writer{};
            ASSERT_EQ(save(kind), 0);
            ASSERT_EQ(g_writer.images.size(), 1u);
            img = g_writer.images[0];
            EXPECT_EQ(probe.seen_clear.load(), 0);
            // One read for the count plus one per packet, each made with the keep-alive suspended;
            // none are made with it clear.
            EXPECT_EQ(probe.seen_set.load(), announced + 1);
            // The suspension is lifted once the save returns.
            EXPECT_EQ(xdsp_state().suspend.load(), 0);
            int stage = -1, percent = -1;
            EXPECT_EQ(xdsp_dev_get_process(&stage, &percent), XDSP_PROC_DEVICE_READ);
            EXPECT_EQ(percent, 100);
            // Captured before `a` leaves scope at the closing brace.
            first = a.sim().state();
        }

        // Header: kind, plain body, the digest of the body, the identity.
        ASSERT_GT(img.size(), std::size_t(kHead));
        // The kind is stored as a 32-bit value; the cipher flag at byte 4 is 0 for a saved, plain
        // body.
        EXPECT_EQ(rd32(img, 0), std::uint32_t(kind));
        EXPECT_EQ(rd32(img, 4), 0u);
        EXPECT_EQ(Bytes(img.begin() + 8, img.begin() + 24), md5_of(img.data() + kHead, img.size() - kHead));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&img[24]), 16), std::string("tqrb", 4) + std::string(12, '\0'));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&img[40]), 16),
                  std::string("talvorine") + std::string(7, '\0'));
        // The model text fills its 48-byte field with zeros after the name.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&img[56]), 48), std::string("KRVA615") + std::string(41, '\0'));
        // Body: packet 0 with the count, then packets 1..count in order.
        const std::vector<Packet> packets = packets_of(img);
        // Packet 0 holds the count, so a count of N gives N + 1 packets.
        ASSERT_EQ(packets.size(), std::size_t(announced + 1));
        EXPECT_EQ(rd16(img, kHead), 0xB0B0);
        EXPECT_EQ(packets[0].length, 2);
        EXPECT_EQ(packets[0].index, 0);
        // Packet 0's two data bytes follow its 6-byte header, so the count sits at kHead + 6.
        EXPECT_EQ(rd16(img, kHead + 6), announced);
        std::size_t total = kHead;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(packets[i].index, i);
            EXPECT_EQ(rd16(img, packets[i].offset), 0xB0B0);
            total += 6 + packets[i].length;
        }
        // A saved image has no bytes after its last packet.
        EXPECT_EQ(total, img.size());

        SuspendProbe probe;
        g_settle_calls = 0;
        LinkedSim b({"KRVA615", Fixture::Defaults});
        ASSERT_EQ(b.link_result(), 0);
        // The second processor is given the first's non-scene fields, so the load alone must bring
        // the two states level.
        b.sim().with_state([&](State& s) { adopt_non_scene_fields(s, first, kind); });
        // Guards against a load that passes by changing nothing.
        ASSERT_NE(b.sim().state(), first);
        probe.attach(b.sim(), write_cmd);
        ASSERT_EQ(load(kind, img), 0);
        EXPECT_EQ(b.sim().state(), first);
        // One write request per packet, packet 0 included.
        EXPECT_EQ(requests_of(b.sim(), write_cmd).size(), packets.size());
        EXPECT_EQ(probe.seen_set.load(), int(packets.size()));
        EXPECT_EQ(probe.seen_clear.load(), 0);
        EXPECT_EQ(xdsp_state().suspend.load(), 0);
        // A successful load asks for exactly one settle.
        EXPECT_EQ(g_settle_calls.load(), 1);
        int stage = -1, percent = -1;
        EXPECT_EQ(xdsp_dev_get_process(&stage, &percent), XDSP_PROC_DEVICE_READ);
        EXPECT_EQ(percent, 100);
        // The full read brought the new values into the model.
        EXPECT_TRUE(sent_after_last(b.sim(), write_cmd, 0x0202));
        const std::uint16_t gain0 = dsp_sim::wire::u16(first.outputs[0].channel, dsp_sim::channel_rec::kGain);
        // The model's gain for output 0 must match the processor's stored value, converted to dB,
        // within 0.05.
        EXPECT_NEAR(xds_data()->output[0].gain, dsp_sim::wire::gain_db(gain0), 0.05);
    }
}

TEST_F(SceneTest, ImageOfOneKindIsRefusedByTheOtherLoad)
{
    const Bytes client = saved_image(0);
    const Bytes whole = saved_image(1);
    LinkedSim b({"KRVA615", Fixture::Defaults});
    ASSERT_EQ(b.link_result(), 0);
    // A kind mismatch is refused before anything is sent, as the two checks below confirm.
    EXPECT_EQ(load(1, client), XDSP_ERR_MODEL);
    EXPECT_EQ(load(0, whole), XDSP_ERR_MODEL);
    EXPECT_TRUE(requests_of(b.sim(), kClientWrite).empty());
    EXPECT_TRUE(requests_of(b.sim(), kWholeWrite).empty());
}

// ---- damaged and foreign images -------------------------------------------------------

TEST_F(SceneTest, DamagedOrForeignImagesAreRefused)
{
    State first;
    const Bytes good = saved_image(0, &first);
    const std::vector<Packet> packets = packets_of(good);
    // Several cases edit packets[1] to packets[3], so the saved image must have at least four
    // packets.
    ASSERT_GE(packets.size(), 4u);
    const int all = int(packets.size());

    struct Case {
        const char* name;
        std::function<void(Bytes&)> mutate;
        std::function<void(dsp_sim::Processor&)> arm;  // faults of the processor
        int result;
        int packets_sent;
        // reread: a 0x0202 request follows the last write.
        bool reread;       // the processor is read again after the packets
        bool equals_first; // the processor ends with the saved state
    };
    const auto none = [](dsp_sim::Processor&) {};
    // Zero-fills the whole field before copying text, so a shorter name leaves no trace of the old
    // one. The text must fit within size.
    const auto set_text = [](Bytes& img, std::size_t at, std::size_t size, const std::string& text) {
        std::fill(img.begin() + long(at), img.begin() + long(at + size), 0);
        std::copy(text.begin(), text.end(), img.begin() + long(at));
    };
    const std::vector<Case> cases = {
        {"short image", [](Bytes& i) { i.resize(103); }, none, XDSP_ERR_VERIFY, 0, false, false},
        {"empty image", [](Bytes& i) { i.clear(); }, none, XDSP_ERR_VERIFY, 0, false, false},
        {"wrong kind", [](Bytes& i) { i[0] = 1; }, none, XDSP_ERR_MODEL, 0, false, false},
        {"wrong vendor", [&](Bytes& i) { set_text(i, 24, 16, "tqrc"); }, none, XDSP_ERR_MODEL, 0, false, false},
        {"vendor filling its field", [&](Bytes& i) { set_text(i, 24, 16, "tqrb" + std::string(12, 'x')); }, none,
         XDSP_ERR_MODEL, 0, false, false},
        {"wrong customer", [&](Bytes& i) { set_text(i, 40, 16, "talvorinf"); }, none, XDSP_ERR_MODEL, 0, false, false},
        {"wrong model", [&](Bytes& i) { set_text(i, 56, 48, "KRVA524"); }, none, XDSP_ERR_MODEL, 0, false, false},
        {"model of 48 bytes without terminator, nothing after the header",
         [&](Bytes& i) {
             // Only the header is kept, so the buffer ends right after the 48-byte model field.
             i.resize(kHead);
             // A model with no terminator in its field: the load must compare it without reading
             // past the buffer.
             set_text(i, 56, 48, "KRVA615" + std::string(41, 'K'));
         },
         none, XDSP_ERR_MODEL, 0, false, false},
        {"flipped body byte", [](Bytes& i) { i[kHead + 20] ^= 0x01; }, none, XDSP_ERR_VERIFY, 0, false, false},
        {"flipped digest byte", [](Bytes& i) { i[8 + 5] ^= 0x80; }, none, XDSP_ERR_VERIFY, 0, false, false},
        // A body whose digest fits is still checked whole before the first
        // packet goes out: the processor never holds part of a bad file.
        {"bad marker on packet 3",
         [&](Bytes& i) {
             // Changes the high byte of packet 3's marker.
             i[packets[3].offset + 1] = 0xB1;
             reseal(i);
         },
         none, XDSP_ERR_VERIFY, 0, false, false},
        {"last packet longer than the image",
         [&](Bytes& i) {
             const Packet& p = packets.back();
             // For a last packet at offset o in an image of S bytes, the length becomes S-o-5, so
             // its data would end at o+6+S-o-5 = S+1, one byte past the image.
             wr16(i, p.offset + 2, unsigned(i.size() - p.offset - 6 + 1));
             reseal(i);
         },
         none, XDSP_ERR_VERIFY, 0, false, false},
        {"packets 1 and 2 in the other order",
         [&](Bytes& i) {
             // Swaps the indices of packets 1 and 2 in place, so the image reads 0, 2, 1, 3, and
             // so on.
             wr16(i, packets[1].offset + 4, 2);
             wr16(i, packets[2].offset + 4, 1);
             reseal(i);
         },
         none, XDSP_ERR_VERIFY, 0, false, false},
        {"an index missing",
         [&](Bytes& i) {
             // Removes packet 2 whole, so the indices run 0, 1, 3, and so on.
             i.erase(i.begin() + long(packets[2].offset), i.begin() + long(packets[3].offset));
             reseal(i);
         },
         none, XDSP_ERR_VERIFY, 0, false, false},
        {"no packet 0",
         [&](Bytes& i) {
             // The body now starts with packet 1.
             i.erase(i.begin() + long(kHead), i.begin() + long(packets[1].offset));
             reseal(i);
         },
         none, XDSP_ERR_VERIFY, 0, false, false},
        {"no packets at all",
         [](Bytes& i) {
             // Three body bytes, too few for even one 6-byte packet header.
             i.resize(kHead + 3);
             reseal(i);
         },
         none, XDSP_ERR_VERIFY, 0, false, false},
        {"last packet too long for one write request",
         [&](Bytes& i) {
             const Packet& p = packets.back();
             // The last packet grows to AMSG_MAX_PAYLOAD - 1 data bytes. With its 2-byte index the
             // write payload is AMSG_MAX_PAYLOAD + 1. For a length of 40, grow is MAX - 41.
             const std::size_t grow = std::size_t(AMSG_MAX_PAYLOAD - 1 - p.length);
             i.insert(i.end(), grow, 0x5A);
             wr16(i, p.offset + 2, unsigned(p.length + grow));
             reseal(i);
         },
         none, XDSP_ERR_VERIFY, 0, false, false},
        {"plain body marked enciphered",
         [](Bytes& i) {
             // Flag 1 on a body that was never enciphered. Deciphering it gives bytes that fail
             // the checks.
             i[4] = 1;
             reseal(i);
         },
         none, XDSP_ERR_VERIFY, 0, false, false},
        {"packet 0 shorter than its count",
         [&](Bytes& i) {
             // Keeps packet 0's header and one byte of its count, and sets its length to 1.
             i.resize(kHead + 7);
             wr16(i, kHead + 2, 1);
             reseal(i);
         },
         none, XDSP_ERR_VERIFY, 0, false, false},
        {"four stray bytes after the body",
         [](Bytes& i) {
             // Four bytes are fewer than a packet header plus data needs, so the load ignores them
             // and succeeds.
             i.insert(i.end(), {0xB0, 0xB0, 0x01, 0x00});
             reseal(i);
         },
         none, XDSP_OK, all, true, true},
        {"count 0 and no packets",
         [](Bytes& i) {
             // Keeps packet 0 only, with a count of 0. That one packet is sent and the processor
             // is reread, but its state stays at the defaults.
             i.resize(kHead + 8);
             wr16(i, kHead + 6, 0);
             reseal(i);
         },
         none, XDSP_OK, 1, true, false},
        {"enciphered body with a tail shorter than a block",
         [](Bytes& i) {
             std::size_t body = i.size() - kHead;
             // Ensures a tail shorter than one block exists. Only whole blocks are enciphered, so
             // those tail bytes stay plain.
             if (body % 16 == 0) {
                 i.insert(i.end(), {0, 0, 0});  // stray bytes, ignored by the load
                 body += 3;
             }
             aes_ecb_encrypt_blocks(i.data() + kHead, body / 16 * 16);
             // Sets the cipher flag, then reseals, because the digest covers the enciphered bytes.
             i[4] = 1;
             reseal(i);
         },
         none, XDSP_OK, all, true, true},
        {"processor status 7 on packet 1", [](Bytes&) {},
         [](dsp_sim::Processor& p) { p.add_fault(kClientWrite, Fault::answer(7), 2); }, XDSP_ERR_RANGE, 2, true,
         false},
        {"processor status 7 on packet 3", [](Bytes&) {},
         [](dsp_sim::Processor& p) { p.add_fault(kClientWrite, Fault::answer(7), 4); }, XDSP_ERR_RANGE, 4, true,
         false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy of the saved image and a new processor.
        Bytes img = good;
        c.mutate(img);
        LinkedSim b({"KRVA615", Fixture::Defaults});
        ASSERT_EQ(b.link_result(), 0);
        b.sim().with_state([&](State& s) { adopt_non_scene_fields(s, first, 0); });
        // Faults are armed after linking, so they hit only the load's requests.
        c.arm(b.sim());
        g_settle_calls = 0;

        EXPECT_EQ(load(0, img), c.result);
        EXPECT_EQ(xdsp_state().suspend.load(), 0);
        const auto writes = requests_of(b.sim(), kClientWrite);
        // ASSERT stops this case here, because the payload loop below relies on the count.
        ASSERT_EQ(int(writes.size()), c.packets_sent);
        // What was sent is the image's packets, index and data, in file order
        // (deciphered when the body was enciphered).
        const Bytes& plain = img.size() > 4 && img[4] == 1 ? good : img;
        // An enciphered image is compared against the good image, since what goes out is its
        // deciphered packets.
        const std::vector<Packet> sent = packets_of(plain);
        // Stops at the shorter of the two lists, so a mismatched count cannot read past either.
        for (std::size_t n = 0; n < writes.size() && n < sent.size(); ++n) {
            const Packet& p = sent[n];
            // A write payload is the packet's index plus its data, offset+4 up to offset+6+length;
            // the marker and length are not sent.
            EXPECT_EQ(writes[n].payload,
                      Bytes(plain.begin() + long(p.offset + 4), plain.begin() + long(p.offset + 6 + p.length)));
        }
        EXPECT_EQ(sent_after_last(b.sim(), kClientWrite, 0x0202), c.reread);
        // Only full successes leave the saved state. A processor fault midway leaves part of the
        // scene written.
        if (c.equals_first) {
            EXPECT_EQ(b.sim().state(), first);
        }

        // The model shows what the processor holds, whatever happened.
        const State now = b.sim().state();
        // Read from the processor's current state, so the check holds after partial loads too.
        const std::uint16_t gain0 = dsp_sim::wire::u16(now.outputs[0].channel, dsp_sim::channel_rec::kGain);
        EXPECT_NEAR(xds_data()->output[0].gain, dsp_sim::wire::gain_db(gain0), 0.05);

        int stage = -1, percent = -1;
        // Only the stage and percent are used here; the return value is not.
        xdsp_dev_get_process(&stage, &percent);
        if (c.result == XDSP_OK) {
            EXPECT_EQ(stage, XDSP_PROC_DEVICE_READ);
            EXPECT_EQ(percent, 100);
            EXPECT_EQ(g_settle_calls.load(), 1);
        } else {
            // A failure never reads as a finished load.
            EXPECT_FALSE(stage == XDSP_PROC_DEVICE_READ && percent == 100);
            // A refused or failed load asks for no settle.
            EXPECT_EQ(g_settle_calls.load(), 0);
        }
    }
}

// The check names why an image does not fit, sends nothing, and agrees with
// the status that the load itself gives the same image.
TEST_F(SceneTest, CheckNamesWhatTheImageIs)
{
    const Bytes client = saved_image(0);
    const Bytes whole = saved_image(1);
    const auto set_text = [](Bytes& img, std::size_t at, std::size_t size, const std::string& text) {
        std::fill(img.begin() + long(at), img.begin() + long(at + size), 0);
        std::copy(text.begin(), text.end(), img.begin() + long(at));
    };
    // 2000 bytes of a fixed, deterministic fill that is not a scene.
    Bytes noise(2000);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = std::uint8_t(i * 7919 + 13);

    struct Case {
        const char* name;
        Bytes img;
        // kind is the load the image is checked for, not the kind stored in the image.
        int kind;  // the load it is checked for
        int verdict;
        int status;
    };
    // The statuses show the order of the checks: under 104 bytes gives VERIFY, while a 104-byte or
    // longer header with the wrong identity gives MODEL before the digest is looked at.
    std::vector<Case> cases = {
        {"client scene for the client load", client, 0, XDSP_SCENE_FIT, XDSP_OK},
        {"whole scene for the whole load", whole, 1, XDSP_SCENE_FIT, XDSP_OK},
        {"whole scene for the client load", whole, 0, XDSP_SCENE_OTHER_KIND, XDSP_ERR_MODEL},
        {"client scene for the whole load", client, 1, XDSP_SCENE_OTHER_KIND, XDSP_ERR_MODEL},
        {"empty", Bytes(), 0, XDSP_SCENE_FOREIGN, XDSP_ERR_VERIFY},
        {"shorter than the header", Bytes(client.begin(), client.begin() + 103), 0, XDSP_SCENE_FOREIGN,
         XDSP_ERR_VERIFY},
        {"bytes of no scene", noise, 0, XDSP_SCENE_FOREIGN, XDSP_ERR_MODEL},
        {"header of zeros", Bytes(500, 0), 1, XDSP_SCENE_FOREIGN, XDSP_ERR_MODEL},
    };
    // Builds a case from a copy of `from`, changed by mutate, so client and whole stay untouched.
    const auto add = [&](const char* name, const Bytes& from, int kind, const std::function<void(Bytes&)>& mutate,
                         int verdict, int status) {
        Bytes img = from;
        mutate(img);
        cases.push_back({name, img, kind, verdict, status});
    };
    add("another vendor", client, 0, [&](Bytes& i) { set_text(i, 24, 16, "tqrc"); }, XDSP_SCENE_FOREIGN,
        XDSP_ERR_MODEL);
    add("another customer", whole, 1, [&](Bytes& i) { set_text(i, 40, 16, "talvorinf"); }, XDSP_SCENE_FOREIGN,
        XDSP_ERR_MODEL);
    // A kind that is neither 0 nor 1 counts as foreign, not as the other kind.
    add("a kind that is neither", client, 0, [](Bytes& i) { i[0] = 7; }, XDSP_SCENE_FOREIGN, XDSP_ERR_MODEL);
    add("another model", client, 0, [&](Bytes& i) { set_text(i, 56, 48, "KRVA524"); }, XDSP_SCENE_OTHER_MODEL,
        XDSP_ERR_MODEL);
    // The model verdict wins over the kind mismatch, so the model is compared first.
    add("another model and the other kind", whole, 0, [&](Bytes& i) { set_text(i, 56, 48, "KRVA524"); },
        XDSP_SCENE_OTHER_MODEL, XDSP_ERR_MODEL);
    // The whole 48-byte field is compared, so a longer name that begins with this model's name
    // does not match.
    add("a model name that only starts like this one", client, 0,
        [&](Bytes& i) { set_text(i, 56, 48, "KRVA6150"); }, XDSP_SCENE_OTHER_MODEL, XDSP_ERR_MODEL);
    add("flipped body byte", client, 0, [](Bytes& i) { i[kHead + 20] ^= 0x01; }, XDSP_SCENE_DAMAGED,
        XDSP_ERR_VERIFY);
    // The kind is judged before the digest: a damaged image of the other kind still reads as the
    // other kind.
    add("the other kind and a flipped body byte", client, 1, [](Bytes& i) { i[kHead + 20] ^= 0x01; },
        XDSP_SCENE_OTHER_KIND, XDSP_ERR_MODEL);
    add("a bad marker under a good digest", client, 0,
        [](Bytes& i) {
            // Packet 0 takes 8 bytes, so packet 1's marker starts at kHead + 8; this sets its high
            // byte.
            i[kHead + 8 + 1] = 0xB1;  // packet 1's marker
            reseal(i);
        },
        XDSP_SCENE_BAD_PACKETS, XDSP_ERR_VERIFY);
    add("enciphered body", client, 0,
        [](Bytes& i) {
            // Only whole blocks are enciphered; a remainder, if any, stays plain.
            aes_ecb_encrypt_blocks(i.data() + kHead, (i.size() - kHead) / 16 * 16);
            i[4] = 1;
            reseal(i);
        },
        XDSP_SCENE_FIT, XDSP_OK);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkedSim b({"KRVA615", Fixture::Defaults});
        ASSERT_EQ(b.link_result(), 0);
        // One spare byte past the image, unlike load(), which allocates the exact size.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[c.img.size() + 1]);
        std::copy(c.img.begin(), c.img.end(), exact.get());
        int verdict = -1;
        EXPECT_EQ(xdsp_scene_check(exact.get(), int(c.img.size()), c.kind, &verdict), c.status);
        EXPECT_EQ(verdict, c.verdict);
        // The verdict pointer may be null, and the status stays the same.
        EXPECT_EQ(xdsp_scene_check(exact.get(), int(c.img.size()), c.kind, nullptr), c.status);
        // A check sends nothing to the processor.
        EXPECT_TRUE(b.sim().requests().empty());
        // The load on the same image must give the same status as the check.
        EXPECT_EQ(load(c.kind, c.img), c.status);
    }
}

TEST_F(SceneTest, CheckComparesNothingWhenItCannot)
{
    const Bytes client = saved_image(0);
    int verdict = -1;
    // saved_image's processor is gone by now, so nothing is open. The check still answers and
    // leaves the verdict as FIT.
    EXPECT_EQ(xdsp_scene_check(client.data(), int(client.size()), 0, &verdict), XDSP_ERR_NOT_CONNECTED);
    EXPECT_EQ(verdict, XDSP_SCENE_FIT);

    LinkedSim b({"KRVA615", Fixture::Defaults, /*link=*/false});
    ASSERT_EQ(b.open_result(), 0);
    // Open without a link is enough: the file is compared with the library.
    EXPECT_EQ(xdsp_scene_check(client.data(), int(client.size()), 1, &verdict), XDSP_ERR_MODEL);
    EXPECT_EQ(verdict, XDSP_SCENE_OTHER_KIND);
    verdict = -1;
    // 2 is neither kind; the call gives RANGE and the verdict FIT.
    EXPECT_EQ(xdsp_scene_check(client.data(), int(client.size()), 2, &verdict), XDSP_ERR_RANGE);
    EXPECT_EQ(verdict, XDSP_SCENE_FIT);
    // A null image of size 0 is foreign, with VERIFY.
    EXPECT_EQ(xdsp_scene_check(nullptr, 0, 0, &verdict), XDSP_ERR_VERIFY);
    EXPECT_EQ(verdict, XDSP_SCENE_FOREIGN);
    EXPECT_TRUE(b.sim().requests().empty());
}

TEST_F(SceneTest, BeatsResumeAfterARefusedImage)
{
    Bytes img = saved_image(0);
    // A flipped body byte breaks the digest, so the load refuses it.
    img[kHead + 20] ^= 0x01;
    LinkedSim b({"KRVA615", Fixture::Defaults});
    ASSERT_EQ(b.link_result(), 0);
    ASSERT_EQ(load(0, img), XDSP_ERR_VERIFY);
    // Moves the link clock on by 2.0 before one keep-alive step, so a beat is due. One 0x0103
    // request afterwards shows the suspension was lifted.
    xdsp_link_clock_advance(2.0);
    xdsp_keepalive_step(12);
    ASSERT_TRUE(b.sim().wait_idle());
    EXPECT_EQ(requests_of(b.sim(), 0x0103).size(), 1u);
}

// ---- save failures -----------------------------------------------------------------

TEST_F(SceneTest, SaveFailuresReportAndHandOverNothing)
{
    struct Case {
        const char* name;
        std::function<void(dsp_sim::Processor&)> arm;
        // Value handed to Writer::answer: 0 lets the callback report the full length.
        int writer_answer;  // 0: success
        int result;
        int callback_calls;
    };
    const std::vector<Case> cases = {
        {"processor announces no packets", [](dsp_sim::Processor& p) { dsp_sim::scene_announce_count(p, 0); }, 0,
         XDSP_ERR_FAILED, 0},
        {"packet reply without data", [](dsp_sim::Processor& p) { p.add_fault(kClientRead, Fault::truncate(2), 3); },
         0, XDSP_ERR_FAILED, 0},
        {"packet refused as busy", [](dsp_sim::Processor& p) { p.add_fault(kClientRead, Fault::answer(2), 2); }, 0,
         XDSP_ERR_BUSY, 0},
        {"count refused", [](dsp_sim::Processor& p) { p.add_fault(kClientRead, Fault::answer(7), 1); }, 0,
         XDSP_ERR_RANGE, 0},
        {"no answer to a packet", [](dsp_sim::Processor& p) { p.add_fault(kClientRead, Fault::drop(), 2); }, 0,
         XDSP_ERR_TIMEOUT, 0},
        {"more packets announced than served",
         [](dsp_sim::Processor& p) { dsp_sim::scene_announce_count(p, dsp_sim::scene_packet_count(p, 0) + 1); }, 0,
         XDSP_ERR_RANGE, 0},
        {"writer fails", [](dsp_sim::Processor&) {}, -1, XDSP_ERR_FAILED, 1},
        {"writer writes part of the image", [](dsp_sim::Processor&) {}, 100, XDSP_ERR_FAILED, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkedSim a({"KRVA615", Fixture::Distinct});
        ASSERT_EQ(a.link_result(), 0);
        c.arm(a.sim());
        g_writer = Writer{};
        g_writer.answer = c.writer_answer;
        EXPECT_EQ(save(0), c.result);
        // Processor-side failures never reach the callback; writer failures reach it exactly once.
        EXPECT_EQ(int(g_writer.images.size()), c.callback_calls);
        EXPECT_EQ(xdsp_state().suspend.load(), 0);
        int stage = -1, percent = -1;
        // The stage stays on the device read, but the percent never reaches 100 after a failure.
        EXPECT_EQ(xdsp_dev_get_process(&stage, &percent), XDSP_PROC_DEVICE_READ);
        EXPECT_LT(percent, 100);
    }
}

TEST_F(SceneTest, WithoutALinkNothingIsSent)
{
    const Bytes img = saved_image(0);
    g_writer = Writer{};
    // Opened but not linked: calls must refuse without sending anything.
    LinkedSim b({"KRVA615", Fixture::Defaults, /*link=*/false});
    ASSERT_EQ(b.open_result(), 0);
    EXPECT_EQ(save(0), XDSP_ERR_NOT_CONNECTED);
    EXPECT_EQ(save(1), XDSP_ERR_NOT_CONNECTED);
    EXPECT_EQ(load(0, img), XDSP_ERR_NOT_CONNECTED);
    EXPECT_TRUE(b.sim().requests().empty());
    EXPECT_TRUE(g_writer.images.empty());
    b.close();

    // Not open: the save answers -1, the load -2.
    EXPECT_EQ(save(0), XDSP_ERR_FAILED);
    EXPECT_EQ(save(1), XDSP_ERR_FAILED);
    // The load gives NOT_CONNECTED whether the device is open or closed; only the save's answer
    // changes.
    EXPECT_EQ(load(0, img), XDSP_ERR_NOT_CONNECTED);
    EXPECT_EQ(load(1, img), XDSP_ERR_NOT_CONNECTED);
    // No refused call leaves the keep-alive suspended.
    EXPECT_EQ(xdsp_state().suspend.load(), 0);
}

TEST_F(SceneTest, LinkLostDuringALoadStopsIt)
{
    const Bytes img = saved_image(0);
    LinkedSim b({"KRVA615", Fixture::Defaults});
    ASSERT_EQ(b.link_result(), 0);
    // The link is dropped while packet 2 is on its way.
    b.sim().set_request_hook([](const dsp_sim::LogEntry& e) {
        // payload[0] is the low byte of the packet index, so the link drops on packet 2's write.
        if (e.command == kClientWrite && e.payload.size() >= 2 && e.payload[0] == 2) xds_data()->link_valid.store(0);
    });
    EXPECT_EQ(load(0, img), XDSP_ERR_NOT_CONNECTED);
    // Writes for packets 0, 1 and 2 went out, and the load stopped before packet 3.
    EXPECT_EQ(requests_of(b.sim(), kClientWrite).size(), 3u);
    EXPECT_FALSE(sent_after_last(b.sim(), kClientWrite, 0x0202));  // nothing to read over a lost link
    EXPECT_EQ(xdsp_state().suspend.load(), 0);
}

}  // namespace
