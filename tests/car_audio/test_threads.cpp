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

TEST_F(Threads, LinkLossDuringSettersOfTwoThreadsLeavesThemOnTheModel)
{
    xdsp_link_set_reply_timeout_ms(20);
    link_->processor().set_silent(true);
    std::atomic<bool> lost{false};
    std::atomic<int> after_loss[2] = {{-1}, {-1}};
    auto setter = [&](int t) {
        // Until the loss every request times out; afterwards the setters
        // change only the model and succeed.
        for (int i = 0; i < 2000; ++i) {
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
