// Linking against the simulated processor: the handshake, the model check,
// the full read with its request order and percent, the failures of each
// step, unlinking, restoring, re-reading and the preset list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dsp_sim.h"
#include "support/linked_sim.h"
#include "xds_data.h"
#include "xdsp_build_keys.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"
#include "xdsp_link_internal.h"
#include "xdsp_product_v2.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

struct SeenRequest {
    std::uint16_t command;
    std::uint8_t flag;
    Bytes payload;
    int percent;  // the library's read percent when the processor took the request
};

// Records every request the processor takes, with the read percent of that
// moment, from the processor's thread. The records are shared with the hook,
// so they outlive a hook call still running when the recorder goes.
class Recorder {
public:
    // Copies the shared pointer into the hook so the hook keeps the log alive on its own. The
    // percent starts at -1, so a query that sets nothing is recorded as -1. The query runs before
    // the lock is taken, so the mutex guards only the append.
    explicit Recorder(dsp_sim::Processor& sim) : log_(std::make_shared<Log>())
    {
        std::shared_ptr<Log> log = log_;
        // The hook runs on the processor's thread while the test thread may call seen() or
        // clear(), so every touch of the vector takes the log's mutex.
        sim.set_request_hook([log](const dsp_sim::LogEntry& e) {
            int percent = -1;
            xdsp_dev_get_process(nullptr, &percent);
            std::lock_guard<std::mutex> lock(log->m);
            log->seen.push_back({e.command, e.flag, e.payload, percent});
        });
    }
    // Returns a copy taken under the lock, so the caller can walk it while the hook keeps
    // appending.
    std::vector<SeenRequest> seen() const
    {
        std::lock_guard<std::mutex> lock(log_->m);
        return log_->seen;
    }
    // Command ids in the order the processor took them, from one locked snapshot.
    std::vector<std::uint16_t> commands() const
    {
        std::vector<std::uint16_t> ids;
        for (const SeenRequest& r : seen()) ids.push_back(r.command);
        return ids;
    }
    // Empties the shared records and leaves the hook installed, so later requests are still
    // recorded.
    void clear()
    {
        std::lock_guard<std::mutex> lock(log_->m);
        log_->seen.clear();
    }

private:
    // The mutex and vector live together behind the shared pointer, so the hook's copy and the
    // recorder share one lock.
    struct Log {
        std::mutex m;
        std::vector<SeenRequest> seen;
    };
    std::shared_ptr<Log> log_;
};

// Command and payload only: expect_requests checks the flag 0x80 for every entry itself.
struct Expected {
    std::uint16_t command;
    Bytes payload;
};

// The requests of the full read after the handshake, in order.
std::vector<Expected> full_read(const dsp_sim::ProductShape& shape)
{
    // The WZ36 shape skips the mixer chunks and four of the property requests below.
    const bool wz36 = shape.name == "WZ36";
    // The preset list request comes first, right after the handshake; PresetList shows 0x0402 is
    // the one request that call sends.
    std::vector<Expected> e{{0x0402, {0}}};
    // Two requests per output: 0x0202 with the channel index, then 0x0308 with the channel, 0 and
    // the band count. KRVA615 has ten outputs, hence the ten pairs in its count of 39.
    for (int i = 0; i < shape.outputs; ++i) {
        const auto ch = static_cast<std::uint8_t>(i);
        e.push_back({0x0202, {ch}});
        e.push_back({0x0308, {ch, 0, static_cast<std::uint8_t>(shape.bands)}});
    }
    // Only sources the shape has are read. Each source's rows go out in chunks of at most 8, as
    // {source, first row, count}.
    if (!wz36) {
        for (int k = 1; k <= 10; ++k) {
            if (!shape.has_source(k)) continue;
            const int rows = shape.mixer_rows(k);
            for (int first = 0; first < rows; first += 8) {
                // Example: rows 10 gives first 0 count 8, then first 8 count 2, which is PLW838's
                // {3,0,8},{3,8,2}.
                const int count = rows - first < 8 ? rows - first : 8;
                e.push_back({0x0306, {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(first),
                                      static_cast<std::uint8_t>(count)}});
            }
        }
    }
    // From here the property requests: 9 for other shapes, 5 for WZ36.
    e.push_back({0x030a, {0xFF}});
    e.push_back({0x0302, {0}});
    // These two come before the three shared ones, so WZ36's order is 0x030a, 0x0302, 0x0404,
    // 0x0406, 0x0413, 0x0418.
    if (!wz36) {
        e.push_back({0x0408, {0}});
        e.push_back({0x0304, {0}});
    }
    for (std::uint16_t id : {0x0404, 0x0406, 0x0413}) e.push_back({id, {0}});
    if (!wz36) e.push_back({0x0108, {0}});
    e.push_back({0x0418, {0}});
    return e;
}

// The total count is asserted first, so a missing or extra request fails before any index goes out
// of range. As a gtest ASSERT inside a void helper, it returns only from this helper, not from the
// test.
void expect_requests(const std::vector<SeenRequest>& seen, std::size_t from, const std::vector<Expected>& expected)
{
    ASSERT_EQ(seen.size(), from + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const SeenRequest& s = seen[from + i];
        // Messages carry the absolute index, handshake included, so a failure points at the exact
        // request.
        EXPECT_EQ(s.command, expected[i].command) << "request " << from + i;
        EXPECT_EQ(s.payload, expected[i].payload) << "request " << from + i << " (0x" << std::hex
                                                  << s.command << ")";
        // Every request of the read asks for a reply; only the goodbye, checked elsewhere, carries
        // 0x00.
        EXPECT_EQ(s.flag, 0x80) << "request " << from + i;
    }
}

// Little-endian: bytes {0x2C, 0x01} give 300.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The word is tenths of a dB offset by 60: 600 gives 0 dB, 500 gives -10 dB.
double gain_db(std::uint16_t w) { return w / 10.0 - 60.0; }

// The model holds exactly what the processor's state says, field by field,
// decoded independently of the library's wire helpers.
void expect_model_is(const tXdsData& m, const dsp_sim::State& s, const dsp_sim::ProductShape& shape)
{
    using namespace dsp_sim;
    const bool wz36 = shape.name == "WZ36";
    ASSERT_EQ(m.outputs, shape.outputs);
    for (int i = 0; i < shape.outputs; ++i) {
        SCOPED_TRACE("output " + std::to_string(i));
        const ChannelRecord& c = s.outputs[i].channel;
        const tXdsOutput& o = m.output[i];
        // The speaker word packs three fields: the top 6 bits, the next 6 and the low 4. Example:
        // 0x0412 gives position 1, band 1, sub 2.
        const std::uint16_t word = u16(&c[channel_rec::kSpeaker]);
        EXPECT_EQ(o.spk_pos, word >> 10);
        EXPECT_EQ(o.spk_band, (word >> 4) & 0x3F);
        EXPECT_EQ(o.spk_sub, word & 0xF);
        EXPECT_NEAR(o.gain, gain_db(u16(&c[channel_rec::kGain])), 1e-3);
        EXPECT_EQ(o.phase_invert, c[channel_rec::kInvert]);
        EXPECT_EQ(o.mute, c[channel_rec::kMute]);
        // The delay word is divided by 1000: 1500 gives 1.5 ms.
        EXPECT_NEAR(o.delay_ms, u16(&c[channel_rec::kDelay]) / 1000.0, 1e-6);
        // The phase byte counts steps of 5.625 degrees: 32 gives 180.
        EXPECT_NEAR(o.phase_deg, c[channel_rec::kPhase] * 5.625, 1e-6);
        EXPECT_EQ(o.hp_freq, u16(&c[channel_rec::kHpFreq]));
        EXPECT_EQ(o.hp_slope, c[channel_rec::kHpSlope]);
        EXPECT_EQ(o.hp_char, c[channel_rec::kHpChar]);
        EXPECT_EQ(o.lp_freq, u16(&c[channel_rec::kLpFreq]));
        EXPECT_EQ(o.lp_slope, c[channel_rec::kLpSlope]);
        EXPECT_EQ(o.lp_char, c[channel_rec::kLpChar]);
        // Only the bypassed state maps to 1; any other state byte means not bypassed.
        EXPECT_EQ(o.eq_bypass, c[channel_rec::kEqState] == channel_rec::kEqBypassed ? 1 : 0);
        EXPECT_EQ(o.eq_mode, c[channel_rec::kEqMode]);
        // Asserted before the band loop, so a short model can't be read past its band count.
        ASSERT_EQ(o.band_count, shape.bands);
        for (int b = 0; b < shape.bands; ++b) {
            SCOPED_TRACE("band " + std::to_string(b));
            const BandRecord& r = s.outputs[i].bands[b];
            EXPECT_EQ(o.band[b].freq, u16(&r[band_rec::kFreq]));
            // Q is stored in thousandths: 707 gives 0.707.
            EXPECT_NEAR(o.band[b].q, u16(&r[band_rec::kQ]) / 1000.0, 1e-5);
            EXPECT_NEAR(o.band[b].gain, gain_db(u16(&r[band_rec::kGain])), 1e-3);
            // One byte holds both: the low 6 bits are the type and the top 2 are the enable.
            EXPECT_EQ(o.band[b].type, r[band_rec::kTypeEnable] & 0x3F);
            EXPECT_EQ(o.band[b].enable, r[band_rec::kTypeEnable] >> 6);
        }
    }
    // WZ36's read sends none of the mixer, input volume, source or source list requests, so those
    // fields aren't compared for it.
    if (!wz36) {
        for (int k = 1; k <= 10; ++k) {
            if (!shape.has_source(k)) continue;
            SCOPED_TRACE("mixer of source " + std::to_string(k));
            const Mixer& mx = s.mixers[k];
            // Rows must match before the cell loop walks the processor's row count.
            ASSERT_EQ(m.matrix[k].rows, mx.rows);
            for (int r = 0; r < mx.rows; ++r)
                for (int j = 0; j < mx.columns; ++j)
                    EXPECT_EQ(m.matrix[k].cell[r][j], mx.at(r, j)) << "cell " << r << "," << j;
        }
        EXPECT_EQ(m.cur_source, s.source[source_rec::kCurrent]);
        EXPECT_EQ(m.mix_source, s.source[source_rec::kMix]);
        // The model indexes sources 1..10, while the processor's arrays run 0..9.
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(m.in_vol[k + 1], s.input_volume[k]) << "input volume of source " << k + 1;
            EXPECT_EQ(m.src_avail[k + 1], s.source_list[k]) << "availability of source " << k + 1;
        }
    }
    EXPECT_NEAR(m.tone[0], gain_db(u16(&s.tone[tone_rec::kTone0])), 1e-3);
    EXPECT_NEAR(m.tone[1], gain_db(u16(&s.tone[tone_rec::kTone1])), 1e-3);
    EXPECT_NEAR(m.tone[2], gain_db(u16(&s.tone[tone_rec::kTone2])), 1e-3);
    EXPECT_NEAR(m.master_vol, gain_db(u16(&s.master[master_rec::kGain])), 1e-3);
    EXPECT_EQ(m.master_mute, s.master[master_rec::kMute]);

    using namespace sys1_rec;
    EXPECT_EQ(m.noise_gate, s.sys1[kNoiseGate]);
    EXPECT_EQ(m.main_atten, s.sys1[kAttenuation]);
    EXPECT_EQ(m.boot_source, s.sys1[kBootSource]);
    // Delays are in tenths: a byte of 25 gives 2.5.
    EXPECT_NEAR(m.power_on_delay, s.sys1[kOnDelay] / 10.0, 1e-6);
    EXPECT_NEAR(m.power_off_delay, s.sys1[kOffDelay] / 10.0, 1e-6);
    EXPECT_EQ(m.power_save, u16(&s.sys1[kPowerSave]));
    EXPECT_EQ(m.carback_vol, s.sys1[kReverse]);
    EXPECT_EQ(m.voice_enhance, s.sys1[kVoice]);
    EXPECT_EQ(m.dynamic_bass, s.sys1[kDynBass]);
    EXPECT_EQ(m.bridge, s.sys1[kBridge]);
    EXPECT_EQ(m.amp_enable, s.sys1[kAmplifier]);
    EXPECT_EQ(m.joint, s.sys2[sys2_rec::kJoint]);
    EXPECT_EQ(m.virt2d, s.sys2[sys2_rec::kVirtual2D]);
    EXPECT_EQ(m.virt3d, s.sys2[sys2_rec::kVirtual3D]);
    EXPECT_EQ(m.locked, s.lock[lock_rec::kFlag]);
    for (std::size_t z = 0; z < s.zones.size(); ++z) {
        EXPECT_NEAR(m.zone[z].gain, gain_db(u16(&s.zones[z][zone_rec::kGain])), 1e-3) << "zone " << z;
        EXPECT_EQ(m.zone[z].flag, s.zones[z][zone_rec::kFlag]) << "zone " << z;
    }
    EXPECT_EQ(m.cur_preset, s.current_preset);
    // Asserted before the name loop, so the loop never runs past the model's names.
    ASSERT_EQ(m.preset_count, kPresetSlots);
    for (int p = 0; p < kPresetSlots; ++p) EXPECT_EQ(std::string(m.preset_name[p]), s.preset_names[p]);
}

// Opens without linking, so a test can install a Recorder or arrange faults before the handshake
// and see it too.
LinkedSimOptions open_only(const char* model, dsp_sim::Fixture fixture = dsp_sim::Fixture::Defaults,
                           int timeout_ms = 500)
{
    LinkedSimOptions o;
    o.model = model;
    o.fixture = fixture;
    o.link = false;
    o.reply_timeout_ms = timeout_ms;
    return o;
}

// Reads only the percent, leaving the stage out.
int percent_now()
{
    int percent = -1;
    xdsp_dev_get_process(nullptr, &percent);
    return percent;
}

// AES-128-ECB decryption with OpenSSL, independent of the library's nettle.
Bytes decipher(const std::uint8_t* data, int length)
{
    // The buffer gets one spare block, since an update may write up to length plus a block.
    // Padding is off because the challenge is a whole 16-byte block, so it yields exactly length
    // bytes.
    Bytes out(static_cast<std::size_t>(length) + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                       reinterpret_cast<const unsigned char*>(XDSP_BUILD_LINK_KEY), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_DecryptUpdate(ctx, out.data(), &n, data, length);
    EVP_DecryptFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    // Trims to the bytes actually produced by the update and the final call.
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

// ---- the full read -------------------------------------------------------------

TEST(LinkRead, Krva615ReadsEverythingInOrderWithARisingPercent)
{
    // Distinct fields let every compared value differ, so a field read into the wrong slot shows.
    LinkedSim ls(open_only("KRVA615", dsp_sim::Fixture::Distinct));
    ASSERT_EQ(ls.open_result(), 0);
    Recorder seen(ls.sim());

    ASSERT_EQ(ls.link(), 0);
    EXPECT_EQ(xdsp_check_connecting(), 1);
    EXPECT_EQ(xds_data()->link_valid.load(), 1);

    const std::vector<SeenRequest> got = seen.seen();
    ASSERT_FALSE(got.empty());
    // The handshake payload is the link argument's low byte followed by 16 enciphered bytes.
    EXPECT_EQ(got[0].command, 0x0101);
    EXPECT_EQ(got[0].payload.size(), 17u);
    EXPECT_EQ(got[0].payload[0], 0) << "the link argument";
    expect_requests(got, 1, full_read(ls.sim().shape()));
    // 1 + 1 + 10 pairs + 8 mixer reads + 9 property requests.
    EXPECT_EQ(got.size(), 39u);

    // The percent must never fall from one request to the next.
    int last = -1;
    for (const SeenRequest& r : got) {
        EXPECT_GE(r.percent, last) << "percent fell at 0x" << std::hex << r.command;
        last = r.percent;
    }
    EXPECT_EQ(got[0].percent, 0);   // handshake
    EXPECT_EQ(got[1].percent, 1);   // preset list
    EXPECT_EQ(got[2].percent, 3);   // first output
    const auto first_mixer = std::find_if(got.begin(), got.end(), [](const SeenRequest& r) { return r.command == 0x0306; });
    ASSERT_NE(first_mixer, got.end());
    EXPECT_EQ(first_mixer->percent, 58);
    // The last nine are the property requests. The percent climbs by one up to 95 and holds there
    // for the last four; 100 comes only once the read ends.
    const std::vector<int> property_percents = {90, 91, 92, 93, 94, 95, 95, 95, 95};
    std::vector<int> tail;
    for (std::size_t i = got.size() - 9; i < got.size(); ++i) tail.push_back(got[i].percent);
    EXPECT_EQ(tail, property_percents);

    // After a finished read the process reports the device read with stage 1 and 100 percent.
    int stage = -1, percent = -1;
    EXPECT_EQ(xdsp_dev_get_process(&stage, &percent), XDSP_PROC_DEVICE_READ);
    EXPECT_EQ(stage, 1);
    EXPECT_EQ(percent, 100);

    expect_model_is(*xds_data(), ls.sim().state(), ls.sim().shape());
    char version[32] = {};
    EXPECT_EQ(xdsp_dev_get_version(version), 0);
    EXPECT_STREQ(version, "KRVA615-0105");
}

TEST(LinkRead, Plw838ReadsTheHighLevelMixerInTwoChunks)
{
    // PLW838 lacks sources 5, 8 and 9, and source 3 has ten rows, read as 8 then 2.
    LinkedSim ls(open_only("PLW838", dsp_sim::Fixture::Distinct));
    ASSERT_EQ(ls.open_result(), 0);
    Recorder seen(ls.sim());
    ASSERT_EQ(ls.link(), 0);

    const std::vector<SeenRequest> got = seen.seen();
    expect_requests(got, 1, full_read(ls.sim().shape()));
    std::vector<Bytes> mixer;
    for (const SeenRequest& r : got)
        if (r.command == 0x0306) mixer.push_back(r.payload);
    const std::vector<Bytes> expected = {{1, 0, 2}, {2, 0, 2}, {3, 0, 8}, {3, 8, 2},
                                         {4, 0, 2}, {6, 0, 2}, {7, 0, 2}, {10, 0, 2}};
    EXPECT_EQ(mixer, expected);
    expect_model_is(*xds_data(), ls.sim().state(), ls.sim().shape());
}

TEST(LinkRead, Wz36SkipsMixerInputVolumeSourceAndSourceList)
{
    // The comparison against full_read already rules these four out; the loop names any stray id
    // directly.
    LinkedSim ls(open_only("WZ36", dsp_sim::Fixture::Distinct));
    ASSERT_EQ(ls.open_result(), 0);
    Recorder seen(ls.sim());
    ASSERT_EQ(ls.link(), 0);

    const std::vector<SeenRequest> got = seen.seen();
    expect_requests(got, 1, full_read(ls.sim().shape()));
    for (std::uint16_t id : seen.commands())
        EXPECT_TRUE(id != 0x0306 && id != 0x0408 && id != 0x0304 && id != 0x0108)
            << "WZ36 got 0x" << std::hex << id;
    EXPECT_EQ(percent_now(), 100);
    expect_model_is(*xds_data(), ls.sim().state(), ls.sim().shape());
}

// ---- failures ----------------------------------------------------------------------

struct FailureCase {
    // result is what link() returns. connected and link_valid are the flags afterwards.
    // last_request is the last command the processor took.
    const char* name;
    std::function<void(dsp_sim::Processor&)> arrange;
    int result;
    int connected;
    int link_valid;
    std::uint16_t last_request;
    const char* printed;  // expected on standard output, or nullptr
};

TEST(LinkFailures, EachStepFailsWithItsStatus)
{
    using dsp_sim::Fault;
    // The model mismatch ends with the goodbye 0x0102. A flip at byte 6 fails the handshake, while
    // a flip at byte 7 still links fully through 0x0418. Busy at 0x0404 leaves link_valid at 1 but
    // not connected.
    const FailureCase cases[] = {
        {"processor of another model", [](dsp_sim::Processor& p) { p.set_device_name("KRVA524"); },
         XDSP_ERR_MODEL, 0, 0, 0x0102, "xdsp disconnect:0\n"},
        {"response byte at an even position flipped", [](dsp_sim::Processor& p) { p.set_handshake_flip(6); },
         XDSP_ERR_NOT_CONNECTED, 0, 0, 0x0101, "rand0 not right\n"},
        {"processor's own byte flipped", [](dsp_sim::Processor& p) { p.set_handshake_flip(7); },
         XDSP_OK, 1, 1, 0x0418, nullptr},
        {"link reply one byte short", [](dsp_sim::Processor& p) { p.add_fault(0x0101, Fault::truncate(81)); },
         XDSP_ERR_LENGTH, 0, 0, 0x0101, nullptr},
        {"busy in the middle of the read",
         [](dsp_sim::Processor& p) { p.add_fault(0x0404, Fault::answer(dsp_sim::status::kBusy)); },
         XDSP_ERR_BUSY, 0, 1, 0x0404, nullptr},
        {"no reply", [](dsp_sim::Processor& p) { p.set_silent(true); }, XDSP_ERR_TIMEOUT, 0, 0, 0x0101,
         nullptr},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the silent processor waits out its time-out; the others
        // answer, however loaded the machine.
        const int replyTimeoutMs = c.result == XDSP_ERR_TIMEOUT ? 100 : 4000;
        LinkedSim ls(open_only("KRVA615", dsp_sim::Fixture::Defaults, replyTimeoutMs));
        ASSERT_EQ(ls.open_result(), 0);
        Recorder seen(ls.sim());
        // Faults are arranged after the Recorder is installed and before linking, so the handshake
        // is recorded under the fault.
        c.arrange(ls.sim());

        // Captures only the link call, so the printed check sees just its output.
        testing::internal::CaptureStdout();
        const int r = ls.link();
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_EQ(r, c.result);
        EXPECT_EQ(xdsp_check_connecting(), c.connected);
        EXPECT_EQ(xds_data()->link_valid.load(), c.link_valid);
        if (c.printed) {
            EXPECT_THAT(out, HasSubstr(c.printed));
        }
        // Waits until the processor has taken everything sent, so the last request seen is final.
        ASSERT_TRUE(ls.sim().wait_idle());
        const std::vector<SeenRequest> got = seen.seen();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().command, c.last_request) << std::hex << got.back().command;
        if (c.last_request == 0x0102) {
            // The goodbye: one byte, the link argument, no reply wanted; and
            // nothing but the handshake before it.
            EXPECT_EQ(got.back().flag, 0x00);
            EXPECT_EQ(got.back().payload, Bytes{0});
            EXPECT_EQ(got.size(), 2u);
        }
        if (c.result == XDSP_ERR_BUSY) {
            // 0x0404 is the fifth property request, taken at 94 after 90 through 93, and the
            // failure leaves that value.
            EXPECT_EQ(percent_now(), 94) << "the percent stays where it failed";
        }
    }
}

TEST(LinkFailures, ConnectWhileConnectedSendsNothing)
{
    // Default options link at construction, so the link is already up here.
    LinkedSim ls;
    ASSERT_EQ(ls.link_result(), 0);
    Recorder seen(ls.sim());
    EXPECT_EQ(xdsp_dev_connect(0), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_link(1, 0), XDSP_ERR_FAILED);
    // Waiting first means any request the refused calls had sent would be in the log.
    ASSERT_TRUE(ls.sim().wait_idle());
    EXPECT_TRUE(seen.seen().empty());
    EXPECT_EQ(xdsp_check_connecting(), 1);
}

TEST(LinkFailures, NotOpen)
{
    // With nothing open, every call returns failure, except unlinking, which reports success and
    // leaves the link down.
    xdsp_close();
    EXPECT_EQ(xdsp_dev_connect(0), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_link(1, 0), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_link_restore(), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_set_beat(), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_syncup_config(), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_link(0, 0), XDSP_OK);
    EXPECT_EQ(xdsp_check_connecting(), 0);
}

// ---- unlinking, restoring, re-reading -------------------------------------------

int failing_write(const void*, int) { return -1; }

TEST(Unlink, SendsTheGoodbyeAndDropsBothFlags)
{
    LinkedSim ls;
    ASSERT_EQ(ls.link_result(), 0);
    // Only the low byte of the argument, 0x07, goes out as the goodbye's payload.
    EXPECT_EQ(xdsp_dev_link(0, 0x0107), XDSP_OK);
    ASSERT_TRUE(ls.sim().wait_idle());
    const std::vector<dsp_sim::LogEntry> log = ls.sim().log();
    ASSERT_EQ(log.size(), 1u) << "the goodbye asks for no reply";
    EXPECT_EQ(log[0].command, 0x0102);
    EXPECT_EQ(log[0].flag, 0x00);
    EXPECT_EQ(log[0].payload, Bytes{0x07});
    EXPECT_EQ(xdsp_check_connecting(), 0);
    EXPECT_EQ(xds_data()->link_valid.load(), 0);

    // Restoring marks the link connected and valid without any traffic.
    ls.sim().clear_log();
    // Restore only flips both flags back on, as the empty log below shows.
    EXPECT_EQ(xdsp_dev_link_restore(), XDSP_OK);
    EXPECT_EQ(xdsp_check_connecting(), 1);
    EXPECT_EQ(xds_data()->link_valid.load(), 1);
    ASSERT_TRUE(ls.sim().wait_idle());
    EXPECT_TRUE(ls.sim().log().empty());
}

TEST(Unlink, AGoodbyeThatCannotBeWrittenStillDropsTheLink)
{
    LinkedSim ls;
    ASSERT_EQ(ls.link_result(), 0);
    // Every later write fails, and the disconnect message prints that write's result, -1.
    xds_regist_comWriteCB(failing_write);

    testing::internal::CaptureStdout();
    EXPECT_EQ(xdsp_dev_link(0, 0), XDSP_OK);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("xdsp disconnect:-1\n"));
    EXPECT_EQ(xdsp_check_connecting(), 0);
    EXPECT_EQ(xds_data()->link_valid.load(), 0) << "setters would wait for a processor that is gone";
    EXPECT_FALSE(xdsp_call_link_valid(xds_data()));
}

TEST(Syncup, RereadsAConnectedProcessor)
{
    LinkedSim ls;
    ASSERT_EQ(ls.link_result(), 0);
    Recorder seen(ls.sim());
    // Changed after linking, so the reread has to fetch the new values: 500 is -10 dB.
    ls.sim().with_state([](dsp_sim::State& s) {
        dsp_sim::wire::put_u16(s.master, dsp_sim::master_rec::kGain, 500);  // -10 dB
        s.outputs[3].channel[dsp_sim::channel_rec::kMute] = 1;
    });
    EXPECT_EQ(xdsp_syncup_config(), XDSP_OK);
    // The reread is the full read from index 0, with no handshake before it.
    expect_requests(seen.seen(), 0, full_read(ls.sim().shape()));
    EXPECT_NEAR(xds_data()->master_vol, -10.0, 1e-4);
    EXPECT_EQ(xds_data()->output[3].mute, 1);
    EXPECT_EQ(percent_now(), 100);

    // After unlinking, syncup is refused and must send nothing.
    xdsp_dev_link(0, 0);
    ASSERT_TRUE(ls.sim().wait_idle());
    seen.clear();
    EXPECT_EQ(xdsp_syncup_config(), XDSP_ERR_FAILED);
    ASSERT_TRUE(ls.sim().wait_idle());
    EXPECT_TRUE(seen.seen().empty());
}

// ---- the challenge ------------------------------------------------------------------

bool is_challenge(const std::string& s)
{
    // Exactly 16 characters, lower-case hex only, so upper case or a wrong length fails.
    return s.size() == 16 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(Challenge, RandomLowerCaseHexThatDiffersFromLinkToLink)
{
    // Sixteen characters plus the terminator.
    char a[17], b[17];
    ASSERT_EQ(xdsp_link_make_challenge(a), 0);
    ASSERT_EQ(xdsp_link_make_challenge(b), 0);
    EXPECT_TRUE(is_challenge(a)) << a;
    EXPECT_TRUE(is_challenge(b)) << b;
    EXPECT_STRNE(a, b);

    // Two links within the same second send different challenges.
    LinkedSim ls(open_only("KRVA615"));
    ASSERT_EQ(ls.open_result(), 0);
    Recorder seen(ls.sim());
    // Link, unlink, link: two handshakes, so two challenges to compare.
    ASSERT_EQ(xdsp_dev_link(1, 0), 0);
    ASSERT_EQ(xdsp_dev_link(0, 0), 0);
    ASSERT_EQ(xdsp_dev_link(1, 0), 0);
    std::vector<std::string> sent;
    for (const SeenRequest& r : seen.seen()) {
        if (r.command != 0x0101) continue;
        ASSERT_EQ(r.payload.size(), 17u);
        // The first payload byte is the link argument, so deciphering starts after it.
        const Bytes plain = decipher(r.payload.data() + 1, 16);
        sent.emplace_back(plain.begin(), plain.end());
        EXPECT_TRUE(is_challenge(sent.back())) << sent.back();
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0], sent[1]);
}

TEST(Challenge, AnInjectedChallengeIsSentEnciphered)
{
    // Rejected: upper case, 15 characters and 17 characters.
    EXPECT_EQ(xdsp_link_set_challenge("0123456789ABCDEF"), -1);
    EXPECT_EQ(xdsp_link_set_challenge("0123456789abcde"), -1);
    EXPECT_EQ(xdsp_link_set_challenge("0123456789abcdef0"), -1);

    LinkedSim ls(open_only("KRVA615"));
    ASSERT_EQ(ls.open_result(), 0);
    // Set after opening and before linking, so the next handshake carries this challenge.
    ASSERT_EQ(xdsp_link_set_challenge("5a17c0de00ff9b3e"), 0);
    Recorder seen(ls.sim());
    ASSERT_EQ(xdsp_dev_link(1, 0x0203), 0);
    const std::vector<SeenRequest> got = seen.seen();
    ASSERT_EQ(got[0].command, 0x0101);
    ASSERT_EQ(got[0].payload.size(), 17u);
    // 0x0203 gives 0x03.
    EXPECT_EQ(got[0].payload[0], 0x03) << "the low byte of the link argument";
    const Bytes plain = decipher(got[0].payload.data() + 1, 16);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), "5a17c0de00ff9b3e");
}

// ---- the preset list -----------------------------------------------------------------

char g_sentinel[] = "caller's";

TEST(PresetList, NotConnectedGivesSixNullsAndSendsNothing)
{
    LinkedSim ls(open_only("KRVA615", dsp_sim::Fixture::Distinct));
    ASSERT_EQ(ls.open_result(), 0);
    // Filled with the sentinel, so entries left untouched would show as it.
    char* names[6];
    for (char*& n : names) n = g_sentinel;
    EXPECT_EQ(xdsp_dev_get_preset_list(names), 6);
    for (char* n : names) EXPECT_EQ(n, nullptr);
    ASSERT_TRUE(ls.sim().wait_idle());
    // Not connected, the call answers from nothing and sends no request.
    EXPECT_TRUE(ls.sim().requests().empty());
}

TEST(PresetList, ConnectedPointsAtTheNamesTheProcessorListed)
{
    // These options link by default, unlike open_only.
    LinkedSim ls({"KRVA615", dsp_sim::Fixture::Distinct});
    ASSERT_EQ(ls.link_result(), 0);
    char* names[6] = {};
    EXPECT_EQ(xdsp_dev_get_preset_list(names), 6);
    // The Distinct fixture names its six presets Preset-A through Preset-F.
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(names[i], ("Preset-" + std::string(1, char('A' + i))).c_str());
    // Listing the presets sends exactly one request, 0x0402.
    EXPECT_EQ(ls.sim().requests(), std::vector<std::uint16_t>{0x0402});

    // A list of three names leaves the caller's entries 3..5 alone.
    ls.sim().with_state([](dsp_sim::State& s) { s.preset_names = {"one", "two", "six", "", "", ""}; });
    ls.sim().add_fault(0x0402, dsp_sim::Fault::truncate(12), 1);  // "\x03one;two;six"
    // The sentinel is reset before each call, so only the entries this call writes change.
    for (char*& n : names) n = g_sentinel;
    EXPECT_EQ(xdsp_dev_get_preset_list(names), 6);
    EXPECT_STREQ(names[0], "one");
    EXPECT_STREQ(names[2], "six");
    for (int i = 3; i < 6; ++i) EXPECT_EQ(names[i], g_sentinel);

    // A refused list: its status, and the caller's entries untouched.
    ls.sim().add_fault(0x0402, dsp_sim::Fault::answer(dsp_sim::status::kBadIndex), 1);
    for (char*& n : names) n = g_sentinel;
    EXPECT_EQ(xdsp_dev_get_preset_list(names), XDSP_ERR_RANGE);
    for (char* n : names) EXPECT_EQ(n, g_sentinel);
    // A null array is refused with XDSP_ERR_FAILED.
    EXPECT_EQ(xdsp_dev_get_preset_list(nullptr), XDSP_ERR_FAILED);
}

} // namespace
