// The framing transport: wire vectors, the parser in every chunking, the
// device-command server, and requests against a peer thread.
#include "audiomsg.h"
#include "audiomsg_internal.h"
#include "qzt_log.h"

#include <gtest/gtest.h>

#include "support/sim_requests.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bitwise CRC-8/MAXIM, independent of the library's table.
std::uint8_t ref_crc8(const std::uint8_t* p, std::size_t n)
{
    // Each input byte is XORed into the low end of the register and then shifted out one bit at a
    // time, least significant first. A 1 bit shifted out brings in the 0x8C term. With n of 0 the
    // loop never runs and the result is 0, which the CRC test checks at its first length.
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) {
            crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C) : static_cast<std::uint8_t>(crc >> 1);
        }
    }
    return crc;
}

// The frame is laid out as AA 55, a zero byte, the flag, the payload length low byte then high
// byte, the command high byte then low byte, the payload, and a CRC over every byte before it,
// sync pair included. Its total size is always 9 plus the payload length. For example, command
// 0x0103 with flag 0x80 and payload {0} gives AA 55 00 80 01 00 01 03 00 and then the CRC.
Bytes encode(std::uint16_t cmd, std::uint8_t flag, const Bytes& payload)
{
    const std::size_t n = payload.size();
    Bytes f = {0xAA, 0x55, 0x00, flag, static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8),
               static_cast<std::uint8_t>(cmd >> 8), static_cast<std::uint8_t>(cmd & 0xFF)};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(ref_crc8(f.data(), f.size()));
    return f;
}

// The left operand is taken by value and extended in place. This lets tests chain several encoded
// frames into one stream, such as `encode(...) + encode(...)`.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Byte i is seed + 7*i, wrapped modulo 256. Seed 1 gives 1, 8, 15, and so on, and different seeds
// give different bodies, so equal-length payloads from different frames can be told apart.
Bytes pattern(std::size_t n, std::uint8_t seed = 1)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return b;
}

// The tag is written little-endian. For example, tag 300 (0x12C) becomes 2C 01 00 00, the form
// tag_of reads back.
Bytes tag_bytes(std::uint32_t tag)
{
    return {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag >> 16),
            static_cast<std::uint8_t>(tag >> 24)};
}

// This is the inverse of tag_bytes. A null pointer or fewer than 4 bytes yields all-ones, so an
// empty reply payload never matches a tag a test sent.
std::uint32_t tag_of(const void* p, int n)
{
    if (!p || n < 4) {
        return 0xFFFFFFFFu;
    }
    const auto* b = static_cast<const std::uint8_t*>(p);
    // The top byte is widened to 32 bits before the 24-bit shift, so a byte of 0x80 or more is
    // never shifted into the sign bit of an int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

struct Frame {
    std::uint16_t cmd = 0;
    std::uint8_t flag = 0;
    Bytes payload;
};

// This expects a whole frame as produced by encode, so n must be at least 9. It reads the flag at
// offset 3 and the big-endian command at offsets 6 and 7. The payload is taken as everything
// between the 8-byte header and the trailing CRC; neither the length field nor the CRC is checked.
// A 10-byte frame yields a 1-byte payload.
Frame decode(const void* data, int n)
{
    const auto* f = static_cast<const std::uint8_t*>(data);
    Frame fr;
    fr.flag = f[3];
    fr.cmd = static_cast<std::uint16_t>((f[6] << 8) | f[7]);
    fr.payload.assign(f + 8, f + n - 1);
    return fr;
}

// Lets Instance release the library instance through audiomsg_free when a test's local goes out of
// scope.
struct InstanceDeleter {
    void operator()(tAmsgInstance* i) const { audiomsg_free(i); }
};
using Instance = std::unique_ptr<tAmsgInstance, InstanceDeleter>;

// The writer callback carries no context: tests route it through this.
std::function<int(const void*, int)> g_writer;
// With no test writer installed this reports -1 to the library instead of a byte count.
int writer_trampoline(const void* frame, int length)
{
    return g_writer ? g_writer(frame, length) : -1;
}

// Records what the reply callback received.
struct Delivered {
    int cmd;
    int status;
    // Kept apart from payload so tests can tell an empty payload given as a null pointer from one
    // given as a valid pointer.
    bool nullPayload;
    Bytes payload;
};

// The reply callback can run on a peer thread while the test thread reads frames, so m guards
// frames. result, when set, decides what the callback returns to the library; otherwise it returns
// 0.
struct Recorder {
    std::mutex m;
    std::vector<Delivered> frames;
    std::function<int(int cmd, const void* p, int n)> result;

    // The payload is copied under the lock, and a null pointer becomes an empty Bytes. result is
    // invoked with m still held, so a result function must not lock m itself.
    static int cb(void* user, int cmd, int status, const void* p, int n)
    {
        auto* self = static_cast<Recorder*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        const auto* b = static_cast<const std::uint8_t*>(p);
        self->frames.push_back({cmd, status, p == nullptr, b ? Bytes(b, b + n) : Bytes()});
        return self->result ? self->result(cmd, p, n) : 0;
    }
};

// The library reports flag values through this callback; only flag 1 is counted. The tests expect
// one count per awaited request, including refused ones, and none for frames sent without a wait.
struct SynCounter {
    std::atomic<int> calls{0};
    static void cb(void* user, int flag)
    {
        if (flag == 1) {
            ++static_cast<SynCounter*>(user)->calls;
        }
    }
};

// Runs jobs in order on one thread: the single thread that feeds the instance.
class FeedThread {
public:
    // thread_ is declared last, so the mutex, condition variable, queue and stop flag are all
    // constructed before run() starts using them.
    FeedThread() : thread_([this] { run(); }) {}
    // Setting stop_ does not discard queued work: run() returns only once the queue is empty.
    // Every job posted before destruction therefore runs before the join completes.
    ~FeedThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // Jobs run in the order posted, one at a time, on the single worker thread.
    void post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            jobs_.push_back(std::move(job));
        }
        cv_.notify_all();
    }

private:
    // The lock is released around each job. A job may therefore call post itself, and other
    // threads can post while a job runs, without blocking.
    void run()
    {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            // The predicate covers spurious wake-ups and a notify that arrived before the wait
            // began.
            cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;
            }
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

class TransportTest : public testing::Test {
protected:
    // Level 4 lets debug lines through; the clear test shows level 3 hiding them. TearDown sets it
    // again so a test that lowers it does not affect the next one.
    void SetUp() override { qzt_log_set_level(4); }
    void TearDown() override
    {
        // g_writer is global and its lambdas capture test locals, so it is emptied before those
        // locals are gone.
        g_writer = nullptr;
        qzt_log_set_level(4);
    }

    // This wires all three callbacks to this fixture's rec and syn. Which writer actually runs is
    // chosen later through g_writer. The check uses EXPECT rather than ASSERT because a fatal
    // assertion cannot be used in a function that returns a value.
    Instance make(int timeoutMs = 4000, int rxSize = 2048)
    {
        Instance inst(audiomsg_init(timeoutMs, rxSize));
        EXPECT_NE(inst, nullptr);
        audiomsg_regist_comWriteCB(inst.get(), writer_trampoline);
        audiomsg_regist_respCmdCB(inst.get(), Recorder::cb, &rec);
        audiomsg_regist_synCmdCB(inst.get(), SynCounter::cb, &syn);
        return inst;
    }

    // A writer that keeps every frame it is given.
    void capture_writes()
    {
        // Returning n reports a complete write, so every send through this writer succeeds.
        g_writer = [this](const void* f, int n) {
            const auto* b = static_cast<const std::uint8_t*>(f);
            written.emplace_back(b, b + n);
            return n;
        };
    }

    Recorder rec;
    SynCounter syn;
    // Holds each frame the capturing writer receives, in call order.
    std::vector<Bytes> written;
};

// ---------------------------------------------------------------- wire

TEST_F(TransportTest, CrcMatchesPublishedCheckValueAndBitwiseReference)
{
    // 0xA1 is the standard check value for these nine ASCII digits.
    const char* digits = "123456789";
    EXPECT_EQ(amsg_crc8(digits, 9), 0xA1);
    const Bytes data = pattern(300, 3);
    // The lengths tested are 0, 37, ..., 296, so the empty input is compared as well.
    for (std::size_t n = 0; n <= data.size(); n += 37) {
        EXPECT_EQ(amsg_crc8(data.data(), n), ref_crc8(data.data(), n)) << n;
    }
}

TEST_F(TransportTest, BeatAndGoodbyeFramesAreByteExact)
{
    // The two frames differ only in the flag byte (0x80 against 0x00), the command's low byte and
    // the CRC.
    const Bytes beat = {0xAA, 0x55, 0x00, 0x80, 0x01, 0x00, 0x01, 0x03, 0x00, 0x5E};
    const Bytes goodbye = {0xAA, 0x55, 0x00, 0x00, 0x01, 0x00, 0x01, 0x02, 0x00, 0x70};
    const std::uint8_t zero = 0;

    std::uint8_t frame[AMSG_MAX_FRAME];
    // The return value 0 means success; the frame is 9 + 1 = 10 bytes, compared whole.
    ASSERT_EQ(amsg_build_frame(0x0103, 0x80, &zero, 1, frame), 0);
    EXPECT_EQ(Bytes(frame, frame + 10), beat);

    auto inst = make();
    capture_writes();
    // A first argument of 1 sends flag 0x80 and 0 sends flag 0x00. audiomsg_dev_cmd also sends
    // 0x00, as written[2] shows. amsg_write_raw passes its bytes through unchanged.
    EXPECT_EQ(audiomsg_cmd_noWait(inst.get(), 1, 0x0103, &zero, 1), 0);
    EXPECT_EQ(audiomsg_cmd_noWait(inst.get(), 0, 0x0102, &zero, 1), 0);
    EXPECT_EQ(audiomsg_dev_cmd(inst.get(), 0x0102, &zero, 1), 0);
    EXPECT_EQ(amsg_write_raw(inst.get(), beat.data(), static_cast<int>(beat.size())), 0);
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[0], beat);
    EXPECT_EQ(written[1], goodbye);
    EXPECT_EQ(written[2], goodbye);
    EXPECT_EQ(written[3], beat);
    EXPECT_EQ(syn.calls, 0) << "frames without a wait are no exchange";
}

TEST_F(TransportTest, PayloadLengthLimits)
{
    struct Case {
        const char* name;
        int length;
        bool nullPayload;
        int expected;
        const char* log;
    };
    const Case cases[] = {
        {"empty", 0, false, 0, nullptr},
        {"empty without pointer", 0, true, 0, nullptr},
        {"largest", 1024, false, 0, nullptr},
        {"one too many", 1025, false, 1, "amsg data len[1025] is to big\n\r"},
        {"negative", -1, false, 1, "amsg data len[-1] is invalid\n\r"},
        {"pointer missing", 5, true, 1, "amsg data is null, len[5]\n\r"},
    };
    // The buffer is longer than 1025, so the "one too many" case never reads past its end.
    const Bytes payload = pattern(1100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        written.clear();
        auto inst = make();
        capture_writes();
        const void* p = c.nullPayload ? nullptr : payload.data();
        // The value -99 shows up in a failure message if a call never ran.
        int r1 = -99, r2 = -99;
        const std::string log = capture_stdout([&] {
            r1 = audiomsg_cmd_noWait(inst.get(), 0, 0x0201, p, c.length);
            r2 = audiomsg_dev_cmd(inst.get(), 0x0201, p, c.length);
        });
        EXPECT_EQ(r1, c.expected);
        EXPECT_EQ(r2, c.expected);
        if (c.expected == 0) {
            // Both accepted calls write a frame with flag 0x00, so only the first is compared with
            // the expected encoding.
            ASSERT_EQ(written.size(), 2u);
            const Bytes body = c.nullPayload ? Bytes() : Bytes(payload.begin(), payload.begin() + c.length);
            EXPECT_EQ(written[0], encode(0x0201, 0x00, body));
        } else {
            EXPECT_TRUE(written.empty());
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
            // An awaited request refuses it the same way and still ends the exchange.
            EXPECT_EQ(audiomsg_cmd(inst.get(), 0x0201, p, c.length), 1);
            // exchange(0) both reads and resets the counter, so the next case starts at zero.
            EXPECT_EQ(syn.calls.exchange(0), 1);
            EXPECT_TRUE(written.empty());
        }
    }
}

TEST_F(TransportTest, MissingInstanceIsRefusedEverywhere)
{
    const std::uint8_t b = 0;
    // These are twelve calls, and ten of them must log the null-instance line. The send paths
    // return 1, while the data and registration paths return -1.
    std::string log = capture_stdout([&] {
        EXPECT_EQ(audiomsg_cmd(nullptr, 1, &b, 1), 1);
        EXPECT_EQ(audiomsg_cmd_noWait(nullptr, 1, 1, &b, 1), 1);
        EXPECT_EQ(audiomsg_dev_cmd(nullptr, 1, &b, 1), 1);
        EXPECT_EQ(amsg_write_raw(nullptr, &b, 1), 1);
        EXPECT_EQ(audiomsg_write_respData(nullptr, &b, 1), -1);
        EXPECT_EQ(audiomsg_writeData(nullptr, &b, 1), -1);
        EXPECT_EQ(audiomsg_regist_comWriteCB(nullptr, writer_trampoline), -1);
        EXPECT_EQ(audiomsg_regist_respCmdCB(nullptr, Recorder::cb, nullptr), -1);
        EXPECT_EQ(audiomsg_regist_synCmdCB(nullptr, SynCounter::cb, nullptr), -1);
        EXPECT_EQ(audiomsg_regist_cmdCB(nullptr, nullptr, nullptr), -1);
        audiomsg_clear(nullptr);
        audiomsg_free(nullptr);
    });
    std::size_t count = 0;
    // Restarting one past each match counts every occurrence, not just the first.
    for (std::size_t pos = 0; (pos = log.find("amsg ins is null\n\r", pos)) != std::string::npos; ++pos) {
        ++count;
    }
    EXPECT_EQ(count, 10u) << log;

    // A receive size of 0 makes init fail and log the allocation size.
    log = capture_stdout([] { EXPECT_EQ(audiomsg_init(4000, 0), nullptr); });
    EXPECT_NE(log.find("amsg malloc [0] failed\n\n\r"), std::string::npos);
}

// ---------------------------------------------------------------- parser

struct Expect {
    std::uint16_t cmd;
    Bytes payload;
};

struct ParseCase {
    const char* name;
    Bytes stream;
    // Error cases set this false and are fed only as a single chunk.
    bool anyChunking; // the outcome does not depend on how the stream is cut
    std::vector<Expect> frames;
    const char* log;
};

// Chunking 0 is always the whole stream. When any is set it is followed by single bytes, 63-byte
// pieces, and every two-piece split at k = 1 .. size-1. A 9-byte frame thus gets 3 + 8 = 11
// chunkings.
std::vector<std::vector<Bytes>> chunkings(const Bytes& s, bool any)
{
    std::vector<std::vector<Bytes>> out;
    out.push_back({s});
    if (!any) {
        return out;
    }
    auto pieces = [&](std::size_t size) {
        std::vector<Bytes> v;
        for (std::size_t i = 0; i < s.size(); i += size) {
            // The min clips the last piece. A 1033-byte frame cut into 63-byte pieces gives
            // sixteen pieces of 63 and a final piece of 25.
            v.emplace_back(s.begin() + i, s.begin() + std::min(s.size(), i + size));
        }
        return v;
    };
    out.push_back(pieces(1));
    out.push_back(pieces(63));
    for (std::size_t k = 1; k < s.size(); ++k) {
        out.push_back({Bytes(s.begin(), s.begin() + k), Bytes(s.begin() + k, s.end())});
    }
    return out;
}

TEST_F(TransportTest, ParserDeliversFramesInAnyChunking)
{
    // Bytes 4 and 5 are 01 04, which is 0x0401 = 1025 little-endian. That is one more than the
    // largest payload.
    Bytes badLength = {0xAA, 0x55, 0x00, 0x40, 0x01, 0x04, 0x06, 0x01}; // length 1025
    badLength.resize(40, 0);
    Bytes badCrc = encode(0x0701, 0x40, {1, 2, 3});
    // Flipping the lowest bit of the CRC byte leaves the frame intact but makes its check fail.
    badCrc.back() ^= 0x01;

    const std::vector<ParseCase> cases = {
        {"one frame", encode(0x0102, 0x40, {1, 2, 3, 4, 5}), true, {{0x0102, {1, 2, 3, 4, 5}}}, nullptr},
        {"two frames in order", encode(0x0201, 0x40, {9}) + encode(0x0202, 0x40, {8, 7}), true,
         {{0x0201, {9}}, {0x0202, {8, 7}}}, nullptr},
        {"garbage before the sync pair", Bytes{0x00, 0xAA, 0x13, 0x55, 0x55, 0xAA} + encode(0x0301, 0x40, {7, 7}),
         true, {{0x0301, {7, 7}}}, nullptr},
        {"empty payload", encode(0x0401, 0x40, {}), true, {{0x0401, {}}}, nullptr},
        {"largest frame", encode(0x0501, 0x40, pattern(1024)), true, {{0x0501, pattern(1024)}}, nullptr},
        {"status bits keep a frame from the callback", encode(0x0601, 0x42, {1}) + encode(0x0602, 0x40, {2}), true,
         {{0x0602, {2}}}, nullptr},
        {"length 1025 drops everything held", badLength + encode(0x0801, 0x40, {1}), false, {},
         "amsg datalen err\n\r"},
        {"bad CRC drops the later frame too", badCrc + encode(0x0802, 0x40, {1}), false, {}, "amsg data crc err\n\r"},
    };
    // The sentinel is fed after every case. The test expects it as the last delivered frame,
    // proving the parser accepts a well-formed frame after whatever the case left behind.
    const Bytes sentinel = encode(0x7FFF, 0x40, {0x5A});

    for (const auto& c : cases) {
        const auto cuts = chunkings(c.stream, c.anyChunking);
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            SCOPED_TRACE(std::string(c.name) + ", chunking " + std::to_string(k));
            rec.frames.clear();
            auto inst = make();
            auto feed_all = [&] {
                for (const auto& piece : cuts[k]) {
                    // Each feed returns 0 even when the bytes hold a bad or incomplete frame.
                    EXPECT_EQ(audiomsg_write_respData(inst.get(), piece.data(), static_cast<int>(piece.size())), 0);
                }
                // A frame in a later call is always delivered: nothing stale is left.
                audiomsg_write_respData(inst.get(), sentinel.data(), static_cast<int>(sentinel.size()));
            };
            std::string log;
            if (c.log) {
                log = capture_stdout(feed_all);
            } else {
                feed_all();
            }
            // With no peer thread involved, frames are read without taking rec.m.
            ASSERT_EQ(rec.frames.size(), c.frames.size() + 1);
            for (std::size_t i = 0; i < c.frames.size(); ++i) {
                EXPECT_EQ(rec.frames[i].cmd, c.frames[i].cmd);
                EXPECT_EQ(rec.frames[i].status, 0);
                EXPECT_EQ(rec.frames[i].payload, c.frames[i].payload);
                // An empty payload must reach the callback as a null pointer, and a non-empty one
                // as a valid pointer.
                EXPECT_EQ(rec.frames[i].nullPayload, c.frames[i].payload.empty());
            }
            EXPECT_EQ(rec.frames.back().cmd, 0x7FFF);
            if (c.log) {
                EXPECT_NE(log.find(c.log), std::string::npos) << log;
            }
            // Only after the first few chunkings does a failure stop the test, so one broken split
            // does not repeat across hundreds of two-piece cuts.
            if (k > 3 && HasFailure()) {
                return; // one failing cut is enough
            }
        }
    }
}

TEST_F(TransportTest, OverflowDropsHeldBytesAndKeepsTheNewOnes)
{
    auto inst = make(4000, 64);
    // 31 payload bytes plus 9 framing bytes give 40; only the first 30 are fed, leaving an
    // incomplete frame held.
    const Bytes first = encode(0x0101, 0x40, pattern(31)); // 40 bytes
    const Bytes second = encode(0x0102, 0x40, pattern(30)); // 39 bytes; 30 + 39 > 64
    const std::string log = capture_stdout([&] {
        audiomsg_write_respData(inst.get(), first.data(), 30);
        // Holding 30 bytes and receiving 39 more would need 69 of the 64-byte buffer. The held
        // part is dropped with the notice, and the second frame is parsed from the new bytes
        // alone.
        audiomsg_write_respData(inst.get(), second.data(), static_cast<int>(second.size()));
    });
    EXPECT_NE(log.find("amsg buf full, clear buf\n\r"), std::string::npos);
    ASSERT_EQ(rec.frames.size(), 1u);
    EXPECT_EQ(rec.frames[0].cmd, 0x0102);
}

TEST_F(TransportTest, FeedLongerThanTheBufferLosesNothingThatFits)
{
    // Three largest frames of 1033 bytes each make 3099 bytes, more than the 2048-byte buffer. All
    // three must still arrive without the buffer-full notice.
    const Bytes big = encode(0x0201, 0x40, pattern(1024, 1)) + encode(0x0202, 0x40, pattern(1024, 2)) +
                      encode(0x0203, 0x40, pattern(1024, 3));
    struct Case {
        const char* name;
        int rxSize;
        std::size_t firstFeed; // bytes handed in before the long feed
    };
    // The first case starts with a zero-length feed. The second holds 500 bytes of the first frame
    // before the long feed. The third uses a buffer of exactly 1033 bytes, one largest frame.
    const Case cases[] = {{"model buffer", 2048, 0}, {"frame in progress", 2048, 500}, {"just one frame", 1033, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.frames.clear();
        auto inst = make(4000, c.rxSize);
        const std::string log = capture_stdout([&] {
            audiomsg_write_respData(inst.get(), big.data(), static_cast<int>(c.firstFeed));
            audiomsg_write_respData(inst.get(), big.data() + c.firstFeed, static_cast<int>(big.size() - c.firstFeed));
        });
        ASSERT_EQ(rec.frames.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rec.frames[i].cmd, 0x0201 + i);
            EXPECT_EQ(rec.frames[i].payload, pattern(1024, static_cast<std::uint8_t>(1 + i)));
        }
        EXPECT_EQ(log.find("amsg buf full"), std::string::npos) << log;
    }

    // A frame that can never fit a small buffer is dropped without an
    // overrun, and the frame after it in the same feed still arrives.
    rec.frames.clear();
    auto small = make(4000, 100);
    // A 1033-byte frame can never fit a 100-byte buffer. The 12-byte frame after it in the same
    // feed is the only one expected.
    const Bytes stream = encode(0x0301, 0x40, Bytes(1024, 0)) + encode(0x0302, 0x40, {4, 5, 6});
    capture_stdout([&] { audiomsg_write_respData(small.get(), stream.data(), static_cast<int>(stream.size())); });
    ASSERT_EQ(rec.frames.size(), 1u);
    EXPECT_EQ(rec.frames[0].cmd, 0x0302);
}

TEST_F(TransportTest, ClearEmptiesTheBufferBeforeTheNextBytes)
{
    auto inst = make();
    const Bytes f = encode(0x0110, 0x40, {1, 2, 3});
    // Only the first 6 bytes of the header are held before the clear.
    audiomsg_write_respData(inst.get(), f.data(), 6);
    audiomsg_clear(inst.get());
    const std::string log = capture_stdout([&] {
        // After the clear, the tail lacks its sync pair, so it makes no frame. The notice is
        // logged on this feed, not during the clear call, which sits outside the capture.
        audiomsg_write_respData(inst.get(), f.data() + 6, static_cast<int>(f.size() - 6));
        audiomsg_write_respData(inst.get(), f.data(), static_cast<int>(f.size()));
    });
    EXPECT_NE(log.find("AMSG clear buf First\n\r"), std::string::npos);
    ASSERT_EQ(rec.frames.size(), 1u) << "the stale half is gone, the whole frame arrives";

    // The notice is a debug line.
    qzt_log_set_level(3);
    audiomsg_clear(inst.get());
    // A zero-length feed is used here so that no frame is involved in the check.
    const std::string quiet = capture_stdout([&] { audiomsg_write_respData(inst.get(), f.data(), 0); });
    EXPECT_EQ(quiet.find("AMSG clear"), std::string::npos);
}

// ---------------------------------------------------------------- server

struct Served {
    int cmd = -1;
    bool nullPayload = false;
    Bytes payload;
    int result = 0;
    Bytes reply;
    int calls = 0;

    // The callback records the request and checks that the library passes a reply length of 0. It
    // then copies the configured reply into the library's buffer and reports its length, and its
    // return value becomes the server's result.
    static int cb(void* user, int cmd, const void* p, int n, void* replyPayload, int* replyLength)
    {
        auto* self = static_cast<Served*>(user);
        ++self->calls;
        self->cmd = cmd;
        self->nullPayload = p == nullptr;
        const auto* b = static_cast<const std::uint8_t*>(p);
        self->payload = b ? Bytes(b, b + n) : Bytes();
        EXPECT_EQ(*replyLength, 0);
        if (!self->reply.empty()) {
            std::memcpy(replyPayload, self->reply.data(), self->reply.size());
        }
        *replyLength = static_cast<int>(self->reply.size());
        return self->result;
    }
};

TEST_F(TransportTest, ServerAnswersAsAskedAndAlwaysAnswersErrors)
{
    struct Case {
        const char* name;
        std::uint8_t requestFlag;
        Bytes requestPayload;
        int result;
        Bytes reply;
        bool answered;
        std::uint8_t replyFlag;
    };
    // Request flag 0x80 asks for an answer. Result 0 answers with flag 0x40 and the reply, and
    // result 2 with 0x40 | 2 = 0x42. Result 255 suppresses the answer even when asked. Without the
    // ask, a success stays silent, while error 3 is still answered, with flag 0x03 and no payload.
    const Case cases[] = {
        {"asked, success", 0x80, {1, 2}, 0, {0x11, 0x22}, true, 0x40},
        {"asked, error", 0x80, {}, 2, {}, true, 0x42},
        {"asked, no reply wanted by the server", 0x80, {1}, 255, {}, false, 0},
        {"not asked, success", 0x00, {1}, 0, {0x33}, false, 0},
        {"not asked, error", 0x00, {1}, 3, {}, true, 0x03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        written.clear();
        auto inst = make();
        capture_writes();
        Served served;
        served.result = c.result;
        served.reply = c.reply;
        audiomsg_regist_cmdCB(inst.get(), Served::cb, &served);
        const Bytes request = encode(0x0405, c.requestFlag, c.requestPayload);
        // The command callback runs inside this call, so its counters are already set when the
        // call returns.
        ASSERT_EQ(audiomsg_writeData(inst.get(), request.data(), static_cast<int>(request.size())), 0);
        EXPECT_EQ(served.calls, 1);
        EXPECT_EQ(served.cmd, 0x0405);
        EXPECT_EQ(served.payload, c.requestPayload);
        EXPECT_EQ(served.nullPayload, c.requestPayload.empty());
        if (c.answered) {
            ASSERT_EQ(written.size(), 1u);
            EXPECT_EQ(written[0], encode(0x0405, c.replyFlag, c.reply));
        } else {
            EXPECT_TRUE(written.empty());
        }
        // Incoming commands go to the command callback only, never to the reply recorder.
        EXPECT_TRUE(rec.frames.empty()) << "commands do not reach the reply side";
    }
}

// ---------------------------------------------------------------- requests

TEST_F(TransportTest, RequestReturnsTheReplyStatus)
{
    struct Case {
        const char* name;
        // The reply is sent with flag 0x40 | status.
        std::uint8_t replyStatus;   // status bits of the reply's flag byte
        int callbackResult;         // what the reply callback returns
        int expected;
        bool reachesCallback;
    };
    const Case cases[] = {
        {"success", 0, 0, 0, true},
        {"processor busy", 2, 0, 2, false},
        {"bad index", 7, 0, 7, false},
        {"rejected by the reply callback", 0, 6, 6, true},
        {"only the low 8 bits of the callback count", 0, 0x105, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.frames.clear();
        // The lambda captures the loop's case by reference and is replaced before the next case.
        rec.result = [&](int, const void*, int) { return c.callbackResult; };
        auto inst = make();
        // peer is declared after inst, so it is destroyed first and its queued feeds finish while
        // inst still exists.
        FeedThread peer;
        // The writer runs inside audiomsg_cmd, checks that the request asks for an answer, and
        // posts an echo reply. The reply therefore arrives on the peer thread while the caller
        // waits.
        g_writer = [&](const void* f, int n) {
            const Frame req = decode(f, n);
            EXPECT_EQ(req.flag, 0x80);
            const Bytes reply = encode(req.cmd, static_cast<std::uint8_t>(0x40 | c.replyStatus), req.payload);
            peer.post([&inst, reply] {
                audiomsg_write_respData(inst.get(), reply.data(), static_cast<int>(reply.size()));
            });
            return n;
        };
        const Bytes payload = {0xC0, 0xDE};
        int r = -1;
        // Log output is captured only to keep the error-status cases quiet.
        capture_stdout([&] { r = audiomsg_cmd(inst.get(), 0x0305, payload.data(), 2); });
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(syn.calls.exchange(0), 1);
        // The lock is taken because the recorded frames were written from the peer thread.
        std::lock_guard<std::mutex> lock(rec.m);
        // A reply with non-zero status bits is returned as the request's status without reaching
        // the reply callback.
        ASSERT_EQ(rec.frames.size(), c.reachesCallback ? 1u : 0u);
        if (c.reachesCallback) {
            EXPECT_EQ(rec.frames[0].payload, payload);
        }
    }
}

TEST_F(TransportTest, RequestWithoutReplyTimesOut)
{
    // The time-out is 1 ms. The capturing writer never answers, so the request can only end by
    // timing out, returning 65.
    auto inst = make(1); // 1 ms
    capture_writes();
    const std::uint8_t b = 1;
    int r = -1;
    const std::string log = capture_stdout([&] { r = audiomsg_cmd(inst.get(), 0x0123, &b, 1); });
    EXPECT_EQ(r, 65);
    EXPECT_EQ(syn.calls, 1);
    EXPECT_NE(log.find("cmd[0x0123] timeout\n\r"), std::string::npos) << log;
    EXPECT_NE(log.find(" amsg wait response failed, ret:65\n\n\r"), std::string::npos) << log;

    // The late reply still reaches the callback, and the instance stays usable.
    const Bytes late = encode(0x0123, 0x40, {9});
    // No request is waiting at this point, yet the reply is still delivered to the callback.
    audiomsg_write_respData(inst.get(), late.data(), static_cast<int>(late.size()));
    ASSERT_EQ(rec.frames.size(), 1u);
    EXPECT_EQ(rec.frames[0].cmd, 0x0123);
}

TEST_F(TransportTest, FailedWritesEndTheRequestAtOnce)
{
    struct Case {
        const char* name;
        bool writer;
        // The writer returns n - shortBy. The frame is 3 + 9 = 12 bytes, so a shortfall of 1
        // reports 11 and a shortfall of 12 reports 0; neither equals the frame length.
        int shortBy;
        const char* log;
    };
    const Case cases[] = {
        {"no writer", false, 0, " amsg com_write not regist\n\r amsg com_write not complete, ret:-1\n\n\r"},
        {"short write", true, 1, " amsg com_write not complete, ret:11\n\n\r"},
        {"nothing written", true, 12, " amsg com_write not complete, ret:0\n\n\r"},
    };
    const Bytes payload = pattern(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a 3 s time-out, a request that kept waiting after a failed write would return 65,
        // not 1.
        auto inst = make(3000); // a request that went on waiting would fail by time-out
        if (c.writer) {
            g_writer = [&](const void*, int n) { return n - c.shortBy; };
        } else {
            audiomsg_regist_comWriteCB(inst.get(), nullptr);
        }
        int r[4] = {-1, -1, -1, -1};
        const std::string log = capture_stdout([&] {
            r[0] = audiomsg_cmd(inst.get(), 0x0222, payload.data(), 3);
            r[1] = audiomsg_cmd_noWait(inst.get(), 1, 0x0222, payload.data(), 3);
            r[2] = audiomsg_dev_cmd(inst.get(), 0x0222, payload.data(), 3);
            r[3] = amsg_write_raw(inst.get(), payload.data(), 3);
        });
        // All four send paths return 1, and only the awaited one counts a syn call.
        for (int result : r) {
            EXPECT_EQ(result, 1);
        }
        EXPECT_EQ(syn.calls.exchange(0), 1);
        EXPECT_NE(log.find(c.log), std::string::npos) << log;

        // The failed request left nothing armed: a reply for it wakes nobody,
        // and the next request gets its own answer.
        const Bytes stray = encode(0x0222, 0x40, {});
        audiomsg_write_respData(inst.get(), stray.data(), static_cast<int>(stray.size()));
        audiomsg_regist_comWriteCB(inst.get(), writer_trampoline);
        g_writer = [&](const void* f, int n) {
            // Flag 0x44 carries status 4. The request returning 4 shows it was woken by its own
            // reply, not by the stray one fed earlier.
            const Bytes reply = encode(decode(f, n).cmd, 0x44, {});
            audiomsg_write_respData(inst.get(), reply.data(), static_cast<int>(reply.size()));
            return n;
        };
        capture_stdout([&] { EXPECT_EQ(audiomsg_cmd(inst.get(), 0x0222, payload.data(), 3), 4); });
        // The final request added one syn call; it is reset here so the next case starts at zero.
        syn.calls = 0;
    }
}

TEST_F(TransportTest, ReplyFromInsideTheWriterIsNotLost)
{
    // The reply comes back before the writer returns; the request is armed
    // already, so it returns at once; a missed reply would end in a time-out.
    auto inst = make(3000);
    int writes = 0;
    // The reply is fed synchronously, before the writer returns. This only works if the library is
    // already waiting for it when it writes.
    g_writer = [&](const void* f, int n) {
        ++writes;
        const Frame req = decode(f, n);
        const Bytes reply = encode(req.cmd, 0x40, req.payload);
        audiomsg_write_respData(inst.get(), reply.data(), static_cast<int>(reply.size()));
        return n;
    };
    for (std::uint32_t i = 0; i < 3; ++i) {
        const Bytes tag = tag_bytes(i);
        EXPECT_EQ(audiomsg_cmd(inst.get(), 0x0150 + static_cast<int>(i), tag.data(), 4), 0);
    }
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(syn.calls, 3);
    ASSERT_EQ(rec.frames.size(), 3u);
    // The last recorded reply must carry tag 2, from the third request.
    EXPECT_EQ(tag_of(rec.frames[2].payload.data(), 4), 2u);
}

TEST_F(TransportTest, ReplyAtTheTimeOutNeverWakesTheNextRequest)
{
    // The reply of a timed-out request arrives the moment its wait ends; the
    // next request (same or another command) has no reply and must time out.
    struct Case {
        const char* name;
        int nextCommand;
        std::uint8_t lateStatus;
    };
    const Case cases[] = {{"same command", 0x0210, 0}, {"other command", 0x0211, 0}, {"late error", 0x0210, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.frames.clear();
        auto inst = make(4000);
        // This overrides the 4000 ms given to make with a 500 µs wait, so both requests time out
        // quickly.
        amsg_set_timeout_us(inst.get(), 500);
        capture_writes();
        struct Ctx {
            std::uint8_t status;
            bool fed = false;
        } ctx{c.lateStatus};
        AmsgTestHooks hooks;
        hooks.ctx = &ctx;
        // A capture-less lambda converts to the plain function pointer the hook needs; its state
        // travels through hooks.ctx.
        hooks.after_timeout = [](void* p, tAmsgInstance* in, int command) {
            auto* x = static_cast<Ctx*>(p);
            // fed limits the late reply to the first time-out, so the second request never gets
            // one.
            if (x->fed) {
                return;
            }
            x->fed = true;
            // The reply uses the timed-out request's command and its tag 1. In the "late error"
            // case it carries status 2 in its flag byte.
            const Bytes late = encode(static_cast<std::uint16_t>(command), static_cast<std::uint8_t>(0x40 | x->status),
                                      tag_bytes(1));
            audiomsg_write_respData(in, late.data(), static_cast<int>(late.size()));
        };
        amsg_set_test_hooks(inst.get(), &hooks);
        const Bytes t1 = tag_bytes(1), t2 = tag_bytes(2);
        capture_stdout([&] {
            EXPECT_EQ(audiomsg_cmd(inst.get(), 0x0210, t1.data(), 4), 65);
            // The second request must time out too. Returning 0 or 2 would mean it took the first
            // request's late reply.
            EXPECT_EQ(audiomsg_cmd(inst.get(), c.nextCommand, t2.data(), 4), 65);
        });
        EXPECT_TRUE(ctx.fed);
        EXPECT_EQ(syn.calls.exchange(0), 2);
    }
}

TEST_F(TransportTest, FramesWithoutWaitPassWhileARequestWaits)
{
    auto inst = make(4000);
    FeedThread peer;
    std::mutex m;
    std::condition_variable cv;
    bool waiting = false;
    AmsgTestHooks hooks;
    // The hook is a plain function pointer, so the synchronisation objects reach it through
    // pointers in ctx.
    struct Ctx {
        std::mutex* m;
        std::condition_variable* cv;
        bool* waiting;
    } ctx{&m, &cv, &waiting};
    hooks.ctx = &ctx;
    // Runs on the requester thread just before it waits. It wakes the main thread, so the no-wait
    // frame below is sent while the request is pending.
    hooks.before_wait = [](void* p, tAmsgInstance*, int) {
        auto* x = static_cast<Ctx*>(p);
        std::lock_guard<std::mutex> lock(*x->m);
        *x->waiting = true;
        x->cv->notify_all();
    };
    amsg_set_test_hooks(inst.get(), &hooks);
    // The peer answers the awaited request only once the beat has reached it.
    g_writer = [&](const void* f, int n) {
        const Frame fr = decode(f, n);
        if (fr.cmd == 0x0103) {
            const Bytes reply = encode(0x0444, 0x40, {});
            peer.post([&inst, reply] { audiomsg_write_respData(inst.get(), reply.data(), static_cast<int>(reply.size())); });
        }
        return n;
    };
    int r = -1;
    // A null payload with length 0 is accepted as an empty request.
    std::thread requester([&] { r = audiomsg_cmd(inst.get(), 0x0444, nullptr, 0); });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return waiting; });
    }
    const std::uint8_t zero = 0;
    EXPECT_EQ(audiomsg_cmd_noWait(inst.get(), 1, 0x0103, &zero, 1), 0);
    requester.join();
    EXPECT_EQ(r, 0);
}

TEST_F(TransportTest, AwaitedRequestsFromTwoThreadsAreSerialised)
{
    auto inst = make(4000);
    FeedThread peer;
    // outstanding counts requests written whose reply has not yet been handed in. Any write made
    // while it is non-zero means two awaited requests overlapped.
    std::atomic<int> outstanding{0};
    std::atomic<bool> overlap{false};
    // There is one flag per tag, for tags 0 to 599 across both threads.
    std::vector<std::atomic<bool>> fed(2 * 300);
    g_writer = [&](const void* f, int n) {
        const Frame req = decode(f, n);
        if (outstanding.fetch_add(1) != 0) {
            overlap = true;
        }
        const std::uint32_t tag = tag_of(req.payload.data(), static_cast<int>(req.payload.size()));
        const Bytes reply = encode(req.cmd, 0x40, req.payload);
        peer.post([&, reply, tag] {
            fed[tag] = true;
            // The count drops before the reply is fed. Feeding may release the waiting request,
            // and the other thread may then write at once.
            outstanding.fetch_sub(1);
            audiomsg_write_respData(inst.get(), reply.data(), static_cast<int>(reply.size()));
        });
        return n;
    };
    rec.result = [](int cmd, const void* p, int n) {
        // Thread 0 sends 0x0500 + tag, thread 1 0x0600 + tag: the command
        // and the payload tag of a reply must agree.
        const std::uint32_t tag = tag_of(p, n);
        // Take tag 557: thread 1 sends it as i = 257, with command 0x0600 + (257 % 256) = 0x0601.
        // Both sides then give 1. A mismatch returns 9, which makes that request fail.
        return (static_cast<std::uint32_t>(cmd & 0xFF) == (tag % 300) % 256) ? 0 : 9;
    };
    std::atomic<int> failures{0};
    auto worker = [&](int t) {
        for (std::uint32_t i = 0; i < 300; ++i) {
            const std::uint32_t tag = static_cast<std::uint32_t>(t) * 300 + i;
            const Bytes payload = tag_bytes(tag);
            const int cmd = (t == 0 ? 0x0500 : 0x0600) + static_cast<int>(i % 256);
            const int r = audiomsg_cmd(inst.get(), cmd, payload.data(), 4);
            // !fed[tag] catches a request that returned before its own reply was handed in.
            if (r != 0 || !fed[tag]) {
                ++failures;
            }
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(overlap) << "a second request was written while one waited";
    EXPECT_EQ(syn.calls, 600);
}

// Late replies around the time-out. Each request carries its tag; the peer
// notes a reply as fed before handing it in. A request may return its own
// status only after its own reply was fed, and otherwise 65: a reply taken
// by the wrong request shows as a status without its reply, or a stray one.
TEST_F(TransportTest, StressLateRepliesAroundTheTimeOut)
{
    constexpr int kRequests = 1500;
    constexpr long long kTimeoutUs = 400;
    // Level 0 silences the time-out log lines.
    qzt_log_set_level(0); // the time-outs would flood the output

    auto inst = make(4000);
    amsg_set_timeout_us(inst.get(), kTimeoutUs);

    std::vector<std::atomic<bool>> fed(kRequests);
    std::mutex m;
    std::condition_variable cv;
    // The peer runs jobs in FIFO order, so done also marks how far the replies have got through
    // the tags.
    int done = 0; // replies fully handled by the peer, in order
    bool answeredEarly = false;
    std::uint32_t current = 0;

    // The checks are ordered, so a tag divisible by both 7 and 5, such as 35, gives 2. Tag 10
    // gives 6, and tag 1 gives 0.
    auto expected_status = [](std::uint32_t tag) {
        if (tag % 7 == 0) {
            return 2; // error in the reply's flag byte
        }
        return tag % 5 == 0 ? 6 : 0; // 6: rejected by the reply callback
    };
    rec.result = [&](int, const void* p, int n) {
        return expected_status(tag_of(p, n));
    };
    auto feed_reply = [&](std::uint16_t cmd, std::uint32_t tag) {
        const int st = expected_status(tag);
        // Only status 2 travels in the flag byte, as 0x42. Status 6 is sent with flag 0x40 and
        // produced by rec.result returning 6 for that tag.
        const Bytes reply = encode(cmd, static_cast<std::uint8_t>(0x40 | (st == 2 ? 2 : 0)), tag_bytes(tag));
        // The flag is set before the feed, so a request woken by this reply already sees it as
        // fed.
        fed[tag] = true;
        audiomsg_write_respData(inst.get(), reply.data(), static_cast<int>(reply.size()));
    };
    // early marks a mode-0 reply, which the before_wait hook waits for.
    auto finish = [&](bool early) {
        std::lock_guard<std::mutex> lock(m);
        ++done;
        answeredEarly = answeredEarly || early;
        cv.notify_all();
    };

    // The fixed seed makes delays repeat each run. Each delay falls between 200 and 599 µs, around
    // the 400 µs time-out.
    std::mt19937 rng(12345);
    std::vector<int> delays(kRequests);
    for (auto& d : delays) {
        d = static_cast<int>(kTimeoutUs / 2 + rng() % kTimeoutUs);
    }
    // Destroyed first, after its queue drains, while fed, m, cv and inst still exist.
    FeedThread peer; // last, so that it stops before what its jobs use

    // Mode by tag: 0 answered before the wait, 1 answered just after the
    // time-out, 2 answered by the peer after a delay around the time-out.
    g_writer = [&](const void* f, int n) {
        const Frame req = decode(f, n);
        const std::uint32_t tag = tag_of(req.payload.data(), static_cast<int>(req.payload.size()));
        // Mode 0 is answered at once, but only after before_wait makes the request wait for it.
        // Mode 1 gets no post here. Mode 2 is answered after its random delay.
        switch (tag % 3) {
        case 0:
            peer.post([&, req, tag] {
                feed_reply(req.cmd, tag);
                finish(true);
            });
            break;
        case 1:
            break; // the after_timeout hook asks for it
        default:
            peer.post([&, req, tag] {
                std::this_thread::sleep_for(std::chrono::microseconds(delays[tag]));
                feed_reply(req.cmd, tag);
                finish(false);
            });
        }
        return n;
    };

    // The hooks are plain function pointers, so these std::function members carry the captured
    // state and are reached through hooks.ctx.
    struct Hooks {
        std::function<void(int)> beforeWait, afterTimeout;
    } h;
    h.beforeWait = [&](int) {
        // A mode-0 request enters its wait only after its reply was fed, so it must return its own
        // status. answeredEarly is reset for the next mode-0 request.
        if (current % 3 == 0) { // wait until the peer has fed the reply
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return answeredEarly; });
            answeredEarly = false;
        }
    };
    h.afterTimeout = [&](int command) {
        if (current % 3 == 1) {
            // The promise holds the requester inside after_timeout until the peer has fed the late
            // reply. That reply then lands exactly as the timed-out wait ends.
            std::promise<void> fedLate;
            peer.post([&, command] {
                // current still holds the tag of the request whose wait just ended.
                feed_reply(static_cast<std::uint16_t>(command), current);
                finish(false);
                fedLate.set_value();
            });
            fedLate.get_future().wait();
        }
    };
    AmsgTestHooks hooks;
    hooks.ctx = &h;
    hooks.before_wait = [](void* p, tAmsgInstance*, int cmd) { static_cast<Hooks*>(p)->beforeWait(cmd); };
    hooks.after_timeout = [](void* p, tAmsgInstance*, int cmd) { static_cast<Hooks*>(p)->afterTimeout(cmd); };
    amsg_set_test_hooks(inst.get(), &hooks);

    int wrong = 0, answered = 0, timedOut = 0;
    for (std::uint32_t tag = 0; tag < kRequests; ++tag) {
        {
            // Command ids repeat every 16 requests; a reply is never older than 8.
            std::unique_lock<std::mutex> lock(m);
            // At most 8 replies are left unhandled, all for tags within 8 of the current one.
            // Since commands repeat every 16 tags, none of those late replies shares the current
            // request's command.
            cv.wait(lock, [&] { return done + 8 >= static_cast<int>(tag); });
        }
        current = tag;
        const Bytes payload = tag_bytes(tag);
        const int r = audiomsg_cmd(inst.get(), 0x0300 + static_cast<int>(tag % 16), payload.data(), 4);
        // A request counts as answered by its own reply only if it returned that tag's expected
        // status after the tag was fed.
        const bool own = r == expected_status(tag) && fed[tag];
        bool ok;
        switch (tag % 3) {
        case 0: ok = own; break;
        case 1: ok = r == 65; break;
        default: ok = own || r == 65;
        }
        // Only the first five failures are reported in detail.
        if (!ok && ++wrong <= 5) {
            ADD_FAILURE() << "request " << tag << " (mode " << tag % 3 << ") returned " << r
                          << (fed[tag] ? " after" : " before") << " its reply was fed";
        }
        (r == 65 ? timedOut : answered)++;
    }
    {
        // The test waits for every reply to be handled before checking counts and letting peer and
        // the shared state go.
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return done == kRequests; });
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(syn.calls, kRequests);
    // The split between answered and timed-out requests varies with timing, so it is recorded
    // rather than asserted.
    RecordProperty("answered", answered);
    RecordProperty("timed_out", timedOut);
}

} // namespace
