// The fake hidapi takes one call at a time on a handle, as hidraw's handles
// must: a call that comes in while another is inside is reported (by
// default: printed, and the process aborts).
#include "fakehid.h"

#include <hidapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Overlap {
    std::string entering;
    std::string inside;
};

// A call on a handle, by name.
struct HandleCall {
    const char* name;
    std::function<void(hid_device*)> call;
};

void writeOneReport(hid_device* dev)
{
    unsigned char report[65] = {};
    report[1] = 1;
    report[2] = 0x5A;  // no frame: the processor drops it
    hid_write(dev, report, sizeof report);
}

class FakeHid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fakehid::plug_in();
        fakehid::reset_counters();
        dev = hid_open(0x1234, 0x1000, nullptr);
        ASSERT_NE(dev, nullptr);
    }
    void TearDown() override
    {
        fakehid::on_overlap(nullptr);
        if (dev) hid_close(dev);
        fakehid::unplug();
    }

    // Reports overlaps into `overlaps` instead of aborting.
    void recordOverlaps()
    {
        fakehid::on_overlap([this](const char* entering, const char* inside) {
            std::lock_guard<std::mutex> lock(m);
            overlaps.push_back({entering, inside});
        });
    }

    // Runs call on this thread while another thread waits inside a
    // hid_read_timeout on the handle; the unplug then ends that read.
    void whileReading(const std::function<void(hid_device*)>& call)
    {
        const unsigned long before = fakehid::counters().reads;
        std::thread reader([this] {
            unsigned char report[64];
            hid_read_timeout(dev, report, sizeof report, 5000);
        });
        while (fakehid::counters().reads == before) std::this_thread::yield();
        call(dev);
        fakehid::unplug();
        reader.join();
    }

    hid_device* dev = nullptr;
    std::mutex m;
    std::vector<Overlap> overlaps;
};

TEST_F(FakeHid, EveryCallOnAHandleWithAReadInsideIsAnOverlap)
{
    const std::vector<HandleCall> calls = {
        {"hid_write", writeOneReport},
        {"hid_read_timeout",
         [](hid_device* d) {
             unsigned char r[64];
             hid_read_timeout(d, r, sizeof r, 0);
         }},
        {"hid_set_nonblocking", [](hid_device* d) { hid_set_nonblocking(d, 1); }},
        {"hid_get_product_string",
         [](hid_device* d) {
             wchar_t s[64];
             hid_get_product_string(d, s, 64);
         }},
        {"hid_send_feature_report",
         [](hid_device* d) {
             const unsigned char r[2] = {};
             hid_send_feature_report(d, r, sizeof r);
         }},
        {"hid_error", [](hid_device* d) { hid_error(d); }},
    };
    recordOverlaps();
    for (const HandleCall& c : calls) {
        SCOPED_TRACE(c.name);
        fakehid::plug_in();
        hid_close(dev);
        dev = hid_open(0x1234, 0x1000, nullptr);
        ASSERT_NE(dev, nullptr);
        overlaps.clear();
        whileReading(c.call);
        ASSERT_EQ(overlaps.size(), 1u);
        EXPECT_EQ(overlaps[0].entering, c.name);
        EXPECT_EQ(overlaps[0].inside, "hid_read_timeout");
    }
    EXPECT_EQ(fakehid::counters().overlaps, calls.size());
}

TEST_F(FakeHid, AWriteDuringAReadAbortsWithBothCallsNamed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(whileReading(writeOneReport),
                 "fakehid: hid_write came into the handle of /dev/hidraw-sim[0-9]+ while hid_read_timeout was "
                 "inside it");
}

// Calls one after the other on a handle, and at once on two handles, are
// what hidraw allows.
TEST_F(FakeHid, CallsInTurnAndCallsOnTwoHandlesAreNoOverlap)
{
    recordOverlaps();
    hid_device* other = hid_open(0x1234, 0x1000, nullptr);
    ASSERT_NE(other, nullptr);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        unsigned char r[64];
        while (!stop.load()) hid_read_timeout(other, r, sizeof r, 1);
    });
    for (int i = 0; i < 200; ++i) {
        writeOneReport(dev);
        unsigned char r[64];
        hid_read_timeout(dev, r, sizeof r, 0);
        EXPECT_STREQ(hid_error(dev), L"Success");
    }
    stop.store(true);
    reader.join();
    hid_close(other);
    EXPECT_TRUE(overlaps.empty());
    EXPECT_EQ(fakehid::counters().overlaps, 0u);
}

}  // namespace
