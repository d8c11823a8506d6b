// The library under the threads the program runs it on: a HID reading
// thread that feeds every input report to xdsp_com_send_data, setters from
// the GUI thread and the worker thread at the same time, the keep-alive's
// beats, and the processor changing its own source and volume meanwhile.
// The checks here are that every setter reaches the processor and the model
// ends where the processor is; the ThreadSanitizer build runs these tests to
// find unordered access to shared state.
#include <gtest/gtest.h>

#include <hidapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp_sim.h"
#include "fakehid.h"
#include "xdsp_internal.h"
#include "xdsp_link_internal.h"
#include "xdsp_product_v2.h"

namespace {

constexpr int kReportSize = 64;
constexpr int kPiece = 63;

std::atomic<int> g_beats{0};
std::atomic<int> g_changes{0};

void on_report(int type, void*)
{
    if (type == XDSP_REPORT_BEAT) g_beats.fetch_add(1);
    if (type == XDSP_REPORT_SOURCE || type == XDSP_REPORT_MAIN_VOL) g_changes.fetch_add(1);
}

// The program's HID link without Qt: frames go out as 65-byte output reports
// of at most 63 frame bytes each, and a reading thread polls the input
// reports with a 3 ms time-out and feeds bytes 1..n of each one. A handle
// takes one call at a time, so reads and whole frame writes hold io_; a
// writer holds turn_ while it waits for io_ and the reader passes through
// turn_ before each read, so a write waits at most for the read in progress.
class HidLink {
public:
    HidLink()
    {
        processor_ = fakehid::plug_in(dsp_sim::Options{});
        dev_ = hid_open(0x1234, 0x1000, nullptr);
        if (!dev_) return;
        reader_ = std::thread([this] { read_loop(); });
    }
    ~HidLink()
    {
        stop_.store(true);
        if (reader_.joinable()) reader_.join();
        if (dev_) hid_close(dev_);
        fakehid::unplug();
    }
    bool opened() const { return dev_ != nullptr; }
    dsp_sim::Processor& processor() { return *processor_; }
    int read_failures() const { return read_failures_.load(); }

    static int write_cb(void* context, const char* data, int length)
    {
        auto* link = static_cast<HidLink*>(context);
        std::lock_guard<std::mutex> turn(link->turn_);
        std::lock_guard<std::mutex> io(link->io_);
        for (int pos = 0; pos < length; pos += kPiece) {
            const int n = std::min(kPiece, length - pos);
            unsigned char report[kReportSize + 1] = {};
            report[1] = static_cast<unsigned char>(n);
            std::memcpy(report + 2, data + pos, static_cast<std::size_t>(n));
            if (hid_write(link->dev_, report, sizeof report) != static_cast<int>(sizeof report)) return -1;
        }
        return length;
    }

private:
    void read_loop()
    {
        unsigned char report[kReportSize];
        while (!stop_.load()) {
            int got = 0;
            {
                { std::lock_guard<std::mutex> turn(turn_); }
                std::lock_guard<std::mutex> io(io_);
                got = hid_read_timeout(dev_, report, sizeof report, 3);
            }
            if (got < 0) {
                read_failures_.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (got == 0 || report[0] == 0) continue;
            xdsp_com_send_data(report + 1, std::min<int>(report[0], got - 1));
        }
    }

    std::shared_ptr<dsp_sim::Processor> processor_;
    hid_device* dev_ = nullptr;
    std::mutex turn_;
    std::mutex io_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<int> read_failures_{0};
};

class Threads : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_beats = 0;
        g_changes = 0;
        xdsp_keepalive_manual(1);
        link_ = std::make_unique<HidLink>();
        ASSERT_TRUE(link_->opened());
        const tCommCfg cfg = {&HidLink::write_cb, link_.get(), 4000};
        ASSERT_EQ(xdsp_open("KRVA615", 3, &cfg), 0);
        xdsp_set_devReport_callback(on_report);
        xdsp_link_set_reply_timeout_ms(2000);
        ASSERT_EQ(xdsp_dev_link(1, 0), 0);
    }
    void TearDown() override
    {
        link_.reset();  // no more bytes are fed
        xdsp_set_devReport_callback(nullptr);
        xdsp_close();
        xdsp_link_clock_reset();
        xdsp_keepalive_manual(0);
    }

    std::unique_ptr<HidLink> link_;
};

float gain_for(int ch, int round) { return static_cast<float>(-((ch * 7 + round) % 40)); }

// Each setter thread owns some outputs: their last values must be what the
// processor holds at the end, whatever ran beside them.
void set_outputs(int first, int last, int rounds, std::atomic<int>& failures)
{
    for (int r = 0; r < rounds; ++r) {
        for (int ch = first; ch <= last; ++ch) {
            if (xdsp_audio_output_gain_set(ch, 0, gain_for(ch, r), r % 2) != 0) failures.fetch_add(1);
            if (xdsp_audio_output_eq_set_bqf(ch, r % 31, 1, XDSP_BQF_PEAK, 100.0f + 10.0f * r, 1.0f,
                                             static_cast<float>(r % 12)) != 0)
                failures.fetch_add(1);
            float db = 0;
            int mute = 0;
            xdsp_dev_sys_get_main_volume(&db, &mute);
            int source = 0;
            xdsp_dev_sys_get_input_source(&source);
            int active = 0;
            xdsp_audio_output_limiter_active_get(ch, &active);
            xdsp_get_btStatus();
        }
    }
}

TEST_F(Threads, SettersFromTwoThreadsBesideBeatsAndChangesOnTheProcessor)
{
    constexpr int kRounds = 12;
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};

    // The keep-alive: a beat whenever the last one was answered.
    std::thread keepalive([&] {
        while (!done.load()) {
            const int seen = g_beats.load();
            xdsp_link_clock_advance(2.0);
            xdsp_keepalive_step(12);
            for (int i = 0; i < 200 && g_beats.load() == seen && !done.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The processor's own controls.
    std::thread panel([&] {
        for (int i = 0; !done.load(); ++i) {
            link_->processor().press_source_button(static_cast<std::uint8_t>(1 + i % 3));
            link_->processor().set_master_volume_local(static_cast<std::uint16_t>(300 + 10 * (i % 20)), 0);
            link_->processor().push_limiter_active({static_cast<std::uint8_t>(0x80 * (i % 2) | (i % 10))});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread worker([&] { set_outputs(5, 9, kRounds, failures); });
    set_outputs(0, 4, kRounds, failures);
    for (int i = 0; i < kRounds; ++i) {
        if (xdsp_dev_sys_set_main_volume(-static_cast<float>(i), 0) != 0) failures.fetch_add(1);
    }
    worker.join();
    // Let at least one beat report the processor's own changes.
    const int beats = g_beats.load();
    for (int i = 0; i < 2000 && g_beats.load() < beats + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    done = true;
    keepalive.join();
    panel.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(g_beats.load(), 0);
    EXPECT_EQ(xdsp_check_connecting(), 1);
    // The model read back from the processor keeps every output's last values.
    ASSERT_EQ(xdsp_syncup_config(), 0);
    for (int ch = 0; ch < 10; ++ch) {
        int phase = -1, mute = -1;
        float gain = 1;
        ASSERT_EQ(xdsp_audio_output_gain_get(ch, &phase, &gain, &mute), 0);
        EXPECT_FLOAT_EQ(gain, gain_for(ch, kRounds - 1)) << "output " << ch;
        EXPECT_EQ(mute, (kRounds - 1) % 2) << "output " << ch;
        int enable = 0, type = 0;
        float freq = 0, q = 0, db = 0;
        ASSERT_EQ(xdsp_audio_output_eq_get_bqf(ch, (kRounds - 1) % 31, &enable, &type, &freq, &q, &db), 0);
        EXPECT_FLOAT_EQ(freq, 100.0f + 10.0f * (kRounds - 1)) << "output " << ch;
    }
}

// Values that carry their own check: every other field of a crossover or a
// band is a function of its frequency, so a read that takes some fields from
// one write and some from another shows.
int xover_char_of(int freq) { return freq % 4; }
int xover_slope_of(int freq) { return freq % 8; }
float band_q_of(int freq) { return 0.5f + 0.25f * static_cast<float>(freq % 20); }
float band_gain_of(int freq) { return 0.5f * static_cast<float>(freq % 24) - 6.0f; }
// The gain of a round; phase inversion and mute both carry its parity.
float round_gain(int round) { return -static_cast<float>(round % 40); }

int set_hpf(int ch, int freq)
{
    return xdsp_audio_output_hpf_set(ch, 1, xover_char_of(freq), static_cast<float>(freq), xover_slope_of(freq));
}
int set_lpf(int ch, int freq)
{
    return xdsp_audio_output_lpf_set(ch, 1, xover_char_of(freq), static_cast<float>(freq), xover_slope_of(freq));
}
int set_band(int ch, int band, int freq)
{
    return xdsp_audio_output_eq_set_bqf(ch, band, 1, XDSP_BQF_PEAK, static_cast<float>(freq), band_q_of(freq),
                                        band_gain_of(freq));
}

// What the getters say about one output.
struct OutputView {
    int invert = -1, mute = -1;
    float gain = 1;
    int xover[2][3] = {};  // high-pass, low-pass: enable, characteristic, slope
    float xover_freq[2] = {};
    int eq_on = -1;
    int band_enable[31] = {}, band_type[31] = {};
    float band_freq[31] = {}, band_q[31] = {}, band_gain[31] = {};
};

OutputView read_output(int ch)
{
    OutputView v;
    EXPECT_EQ(xdsp_audio_output_gain_get(ch, &v.invert, &v.gain, &v.mute), 0);
    EXPECT_EQ(xdsp_audio_output_hpf_get(ch, &v.xover[0][0], &v.xover[0][1], &v.xover_freq[0], &v.xover[0][2]), 0);
    EXPECT_EQ(xdsp_audio_output_lpf_get(ch, &v.xover[1][0], &v.xover[1][1], &v.xover_freq[1], &v.xover[1][2]), 0);
    EXPECT_EQ(xdsp_audio_output_eq_get_enable(ch, &v.eq_on), 0);
    for (int b = 0; b < 31; ++b)
        EXPECT_EQ(xdsp_audio_output_eq_get_bqf(ch, b, &v.band_enable[b], &v.band_type[b], &v.band_freq[b],
                                               &v.band_q[b], &v.band_gain[b]),
                  0);
    return v;
}

// The number of values in v that no single write could have left.
int torn_values(const OutputView& v)
{
    int torn = 0;
    const int parity = static_cast<int>(-v.gain) % 2;
    if (v.invert != parity || v.mute != parity) ++torn;
    for (int k = 0; k < 2; ++k) {
        const int freq = static_cast<int>(v.xover_freq[k]);
        if (v.xover[k][0] != 1 || v.xover[k][1] != xover_char_of(freq) || v.xover[k][2] != xover_slope_of(freq))
            ++torn;
    }
    for (int b = 0; b < 31; ++b) {
        if (!v.band_enable[b]) continue;  // never written
        const int freq = static_cast<int>(v.band_freq[b]);
        if (v.band_type[b] != XDSP_BQF_PEAK || std::fabs(v.band_q[b] - band_q_of(freq)) > 1e-3f ||
            std::fabs(v.band_gain[b] - band_gain_of(freq)) > 1e-3f)
            ++torn;
    }
    return torn;
}

// One output from two threads, as the program's worker and GUI thread share
// it: the worker writes its gain, crossovers and bands; the GUI thread reads
// the whole output over and over, and now and then writes the same
// high-pass and bands itself. Every read must show each crossover and band
// as one write left it, and the model must end as the processor does.
TEST_F(Threads, SettersAndGettersOfOneOutputOnTwoThreads)
{
    constexpr int kCh = 3;
    constexpr int kRounds = 150;
    // Crossovers that pass the check before the first write.
    ASSERT_EQ(set_hpf(kCh, 29), 0);
    ASSERT_EQ(set_lpf(kCh, 7999), 0);
    ASSERT_EQ(xdsp_audio_output_gain_set(kCh, 0, 0.0f, 0), 0);

    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int r = 0; r < kRounds; ++r) {
            const int p = r % 2;
            if (xdsp_audio_output_gain_set(kCh, p, round_gain(r), p) != 0) failures.fetch_add(1);
            if (set_hpf(kCh, 30 + r) != 0) failures.fetch_add(1);
            if (set_lpf(kCh, 8000 + r) != 0) failures.fetch_add(1);
            if (set_band(kCh, r % 31, 200 + r) != 0) failures.fetch_add(1);
        }
        done = true;
    });
    int reads = 0, torn = 0;
    for (int i = 0; !done.load(); ++i) {
        torn += torn_values(read_output(kCh));
        ++reads;
        if (i % 4 == 0) {
            if (set_hpf(kCh, 1000 + i) != 0) failures.fetch_add(1);
            if (set_band(kCh, (7 * i) % 31, 5000 + i) != 0) failures.fetch_add(1);
            if (xdsp_audio_output_eq_set_enable(kCh, (i / 4) % 2) != 0) failures.fetch_add(1);
        }
    }
    worker.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    // Read back from the processor, the model keeps every field.
    const OutputView model = read_output(kCh);
    EXPECT_EQ(torn_values(model), 0);
    ASSERT_EQ(xdsp_syncup_config(), 0);
    const OutputView held = read_output(kCh);
    EXPECT_EQ(held.invert, model.invert);
    EXPECT_EQ(held.mute, model.mute);
    EXPECT_FLOAT_EQ(held.gain, model.gain);
    for (int k = 0; k < 2; ++k) {
        EXPECT_FLOAT_EQ(held.xover_freq[k], model.xover_freq[k]) << "crossover " << k;
        for (int f = 0; f < 3; ++f) EXPECT_EQ(held.xover[k][f], model.xover[k][f]) << "crossover " << k;
    }
    EXPECT_EQ(held.eq_on, model.eq_on);
    for (int b = 0; b < 31; ++b) {
        EXPECT_EQ(held.band_enable[b], model.band_enable[b]) << "band " << b;
        EXPECT_FLOAT_EQ(held.band_freq[b], model.band_freq[b]) << "band " << b;
        EXPECT_FLOAT_EQ(held.band_q[b], model.band_q[b]) << "band " << b;
        EXPECT_FLOAT_EQ(held.band_gain[b], model.band_gain[b]) << "band " << b;
    }
}

TEST_F(Threads, LinkLossDuringSettersOfTwoThreadsLeavesThemOnTheModel)
{
    xdsp_link_set_reply_timeout_ms(20);
    link_->processor().set_silent(true);
    std::atomic<bool> lost{false};
    std::atomic<int> after_loss[2] = {{-1}, {-1}};
    auto setter = [&](int t) {
        // Until the loss every request times out; afterwards the setters
        // change only the model and succeed. They go on until the loss is
        // seen: a setter behind another's turn ends at once at the loss, so
        // a count of calls could run out before the keep-alive says so.
        const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int i = 0; std::chrono::steady_clock::now() < by; ++i) {
            const bool was_lost = lost.load();
            const int rc = xdsp_audio_output_gain_set(t * 5, 0, -1.0f * (i % 10), 0);
            if (was_lost) {
                after_loss[t] = rc;
                break;
            }
        }
    };
    std::thread worker(setter, 1);
    std::thread keepalive([&] {
        // More than 5 s of ticks without a received byte.
        for (int i = 0; i < 60; ++i) xdsp_keepalive_step(1);
        lost = xdsp_check_connecting() == 0;
    });
    setter(0);
    keepalive.join();
    worker.join();
    EXPECT_TRUE(lost.load());
    EXPECT_EQ(after_loss[0].load(), 0);
    EXPECT_EQ(after_loss[1].load(), 0);
}

TEST_F(Threads, UnplugWhileRequestsWaitEndsThemAndTheReadingThreadCarriesOn)
{
    xdsp_link_set_reply_timeout_ms(50);
    std::atomic<int> results[2] = {{1}, {1}};
    // The worker keeps setting until the device is gone.
    std::thread worker([&] {
        int rc = 0;
        for (int i = 0; i < 100000 && rc == 0; ++i) rc = xdsp_audio_output_gain_set(9, 0, -1.0f * (i % 10), 0);
        results[1] = rc;
    });
    int rc = 0;
    for (int i = 0; i < 200 && rc == 0; ++i) {
        rc = xdsp_audio_output_gain_set(0, 0, -1.0f * (i % 10), 0);
        if (i == 20) fakehid::unplug();
    }
    results[0] = rc;
    worker.join();
    // A write to a device that went away fails the request; one that was
    // written before waits out its time-out.
    for (const auto& r : results) EXPECT_TRUE(r.load() == -1 || r.load() == -10) << r.load();
    // The reading thread sees the device gone and keeps polling.
    for (int i = 0; i < 1000 && link_->read_failures() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(link_->read_failures(), 0);
}

} // namespace
