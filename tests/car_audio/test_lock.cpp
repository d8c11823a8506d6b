// The device lock against the simulated processor: password lengths, lock
// and unlock with the read-back, refusals, and the password staying out of
// the logs and out of the library's memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "qzt_log_internal.h"
#include "support/linked_sim.h"
#include "support/sim_requests.h"
#include "xds_data.h"
#include "xdsp_internal.h"
#include "xdsp_product_v2.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using dsp_sim::Fault;

// Command codes of the lock write and its read-back; spying_write below recognises kLockSet by its
// two bytes, 0x04 then 0x12, at frame offsets 6 and 7.
constexpr std::uint16_t kLockSet = 0x0412, kLockGet = 0x0413;

// Builds the 17-byte lock payload: the flag in byte 0, the password bytes from byte 1, and zeros
// after them. For flag 1 and "4321" that is 1, the four characters, then twelve zeros.
Bytes lock_record(std::uint8_t flag, const std::string& password) {
    Bytes r(17, 0);
    r[0] = flag;
    std::memcpy(r.data() + 1, password.data(), password.size());
    return r;
}

class LockTest : public LinkedSimTest {
protected:
    // Waits for the simulator to go idle so every request the library sent is in the log before it
    // is read; a failed wait is recorded, but the log is still returned.
    std::vector<dsp_sim::LogEntry> requests() {
        EXPECT_TRUE(sim().wait_idle());
        return requests_of(sim());
    }
    int locked() {
        int flag = -1;
        EXPECT_EQ(xdsp_encryption_get(&flag), 0);
        return flag;
    }
    // Reads the processor's own lock flag, byte 0 of its stored record, independent of the
    // library's model.
    std::uint8_t sim_flag() { return sim().state().lock[0]; }
};

// Lengths are counted in bytes, not characters: by the row names, a six-byte password of three
// characters passes and a nine-byte one of three characters is refused.
TEST_F(LockTest, PasswordOfOneToSixBytes) {
    const struct {
        const char* name;
        const char* password;
        int result;
    } rows[] = {
        {"NULL", nullptr, XDSP_ERR_REFUSED},
        {"empty", "", XDSP_ERR_REFUSED},
        {"seven characters", "1234567", XDSP_ERR_REFUSED},
        {"three characters of nine bytes", "\xe9\x94\x81\xe5\xae\x9a\xe7\xa0\x81", XDSP_ERR_REFUSED},
        {"one byte", "7", 0},
        {"three characters of six bytes", "\xc3\xa4\xc3\xb6\xc3\xbc", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from an empty request log and an unlocked processor, so a lock set by an
        // earlier row cannot change the next one.
        sim().clear_log();
        sim().with_state([](dsp_sim::State& s) { s.lock.fill(0); });
        EXPECT_EQ(xdsp_encryption_set(r.password, 1), r.result);
        const auto sent = requests();
        // A refused password must be rejected before any traffic, so the log stays empty.
        if (r.result != 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].payload, lock_record(1, r.password));
        EXPECT_EQ(locked(), 1);
    }
}

TEST_F(LockTest, LockThenUnlock) {
    ASSERT_EQ(locked(), 0);
    ASSERT_EQ(xdsp_encryption_set("4321", 1), 0);
    auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command, kLockSet);
    EXPECT_EQ(sent[0].payload, lock_record(1, "4321")) << "flag, four characters, twelve zero bytes";
    EXPECT_EQ(sent[1].command, kLockGet);
    EXPECT_EQ(sent[1].payload, Bytes{0});
    EXPECT_EQ(locked(), 1);
    EXPECT_EQ(sim_flag(), 1);

    // A wrong password: the processor refuses, the lock stays.
    sim().clear_log();
    // The processor's refusal comes back as XDSP_ERR_NOT_ALLOWED and ends the call before any
    // read-back.
    EXPECT_EQ(xdsp_encryption_set("1234", 0), XDSP_ERR_NOT_ALLOWED);
    sent = requests();
    ASSERT_EQ(sent.size(), 1u) << "no read-back after a refusal";
    EXPECT_EQ(sent[0].payload, lock_record(0, "1234"));
    EXPECT_EQ(locked(), 1);
    EXPECT_EQ(sim_flag(), 1);

    ASSERT_EQ(xdsp_encryption_set("4321", 0), 0);
    EXPECT_EQ(locked(), 0);
    EXPECT_EQ(sim_flag(), 0);
}

TEST_F(LockTest, UnlockStillLockedOnReadBack) {
    ASSERT_EQ(xdsp_encryption_set("4321", 1), 0);
    // The processor acknowledges the unlock but stays locked.
    sim().add_fault(kLockSet, Fault::answer(dsp_sim::status::kOk), 1);
    // The set is judged by the read-back, not by the acknowledgement: the flag still reads 1, so
    // the call reports XDSP_ERR_VERIFY.
    EXPECT_EQ(xdsp_encryption_set("4321", 0), XDSP_ERR_VERIFY);
    EXPECT_EQ(locked(), 1);

    // A read-back that fails gives its own status.
    sim().add_fault(kLockGet, Fault::answer(dsp_sim::status::kBusy), 1);
    EXPECT_EQ(xdsp_encryption_set("4321", 0), XDSP_ERR_BUSY);
    sim().add_fault(kLockSet, Fault::drop(), 1);
    EXPECT_EQ(xdsp_encryption_set("4321", 1), XDSP_ERR_TIMEOUT);
}

class LockedAtLinkTest : public LockTest {
protected:
    LinkedSimOptions options() const override {
        LinkedSimOptions o;
        o.fixture = dsp_sim::Fixture::Distinct;  // locked with a password of its own
        return o;
    }
};

// No set call is made: the flag is already 1 right after linking, so linking itself reads the lock
// state.
TEST_F(LockedAtLinkTest, FullReadFillsTheFlag) {
    EXPECT_EQ(locked(), 1);
}

// Opened without a link, the setter checks length before connection, and the getter answers 0 from
// the model without traffic; once the LinkedSim is gone, both calls fail and log a line.
TEST(LockLink, NeedsTheProcessor) {
    int flag = -1;
    {
        LinkedSimOptions o;
        o.link = false;
        LinkedSim ls(o);
        ASSERT_EQ(ls.open_result(), 0);
        EXPECT_EQ(xdsp_encryption_set("4321", 1), XDSP_ERR_NOT_CONNECTED);
        EXPECT_EQ(xdsp_encryption_set("", 1), XDSP_ERR_REFUSED) << "the length is judged first";
        EXPECT_EQ(xdsp_encryption_get(&flag), 0);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(xdsp_encryption_get(nullptr), XDSP_ERR_FAILED);
        ASSERT_TRUE(ls.sim().wait_idle());
        EXPECT_TRUE(ls.sim().requests().empty());
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(xdsp_encryption_get(&flag), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_encryption_set("4321", 1), XDSP_ERR_FAILED);
    std::fflush(stdout);
    const std::string log = testing::internal::GetCapturedStdout();
    // Each failing call prints a line holding its function name, a closing bracket and a '<'.
    EXPECT_NE(log.find("xdsp_encryption_get] <"), std::string::npos) << log;
    EXPECT_NE(log.find("xdsp_encryption_set] <"), std::string::npos) << log;
}

// ---- the password stays secret ------------------------------------------------

// Records where the library keeps the lock request it writes.
std::atomic<const char*> g_lock_frame{nullptr};

// Passes every write to the simulator unchanged, but first remembers the address of any frame
// carrying kLockSet, so the test can look into the library's own buffer after the call has
// returned.
int spying_write(void* context, const char* data, int length) {
    if (length >= 8 && static_cast<std::uint8_t>(data[6]) == 0x04 && static_cast<std::uint8_t>(data[7]) == 0x12)
        g_lock_frame.store(data);
    return dsp_sim::Processor::write_callback(context, data, length);
}

bool contains(const void* memory, std::size_t size, const std::string& needle) {
    const auto* p = static_cast<const char*>(memory);
    return std::search(p, p + size, needle.begin(), needle.end()) != p + size;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LockSecrecyTest : public LockTest {
protected:
    void SetUp() override {
        LockTest::SetUp();
        // The logger is reset first because only its first init takes effect, then pointed at a
        // fresh per-process file.
        qzt_log_reset_for_test();
        path_ = testing::TempDir() + "xdsp_lock_test_" + std::to_string(getpid()) + ".log";
        std::remove(path_.c_str());
        ASSERT_EQ(qzt_log_init(path_.c_str()), 0);
        XdspLibState& st = xdsp_state();
        std::lock_guard<std::mutex> lock(st.cfg_mutex);
        st.cfg.write = &spying_write;
    }
    void TearDown() override {
        qzt_log_reset_for_test();
        std::remove(path_.c_str());
        LockTest::TearDown();
    }
    std::string path_;
};

TEST_F(LockSecrecyTest, PasswordInNoLogAndNoMemory) {
    const std::string right = "Qz7#k9", wrong = "Wr0ng!";
    testing::internal::CaptureStdout();
    EXPECT_EQ(xdsp_encryption_set(right.c_str(), 1), 0);
    EXPECT_EQ(xdsp_encryption_set(wrong.c_str(), 0), XDSP_ERR_NOT_ALLOWED);
    EXPECT_EQ(xdsp_encryption_set(right.c_str(), 0), 0);
    std::fflush(stdout);
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string file = read_file(path_);

    // The refusal was logged, so both logs were live.
    EXPECT_NE(console.find("ret:3"), std::string::npos) << console;
    EXPECT_NE(file.find("ret:3"), std::string::npos) << file;
    // Both passwords are searched for in the console output, the log file and the whole data
    // model.
    for (const std::string& pw : {right, wrong}) {
        EXPECT_EQ(console.find(pw), std::string::npos);
        EXPECT_EQ(file.find(pw), std::string::npos);
        EXPECT_FALSE(contains(xds_data(), sizeof(tXdsData), pw)) << "the model keeps no password";
        // substr(1) drops the first character, e.g. "Qz7#k9" becomes "z7#k9", so a copy missing
        // only its first byte is caught as well.
        EXPECT_FALSE(contains(xds_data(), sizeof(tXdsData), pw.substr(1))) << "not even a part of it";
    }

    // The frame the request was built in no longer holds the password.
    const char* frame = g_lock_frame.load();
    ASSERT_NE(frame, nullptr);
    // The region spans 8 header bytes, the 17-byte lock record and one byte after it; only the
    // password tails from the second character on are searched.
    EXPECT_FALSE(contains(frame, 8 + 17 + 1, right.substr(1)));
    EXPECT_FALSE(contains(frame, 8 + 17 + 1, wrong.substr(1)));
    // It did travel to the processor.
    EXPECT_EQ(sim_flag(), 0);
}

}  // namespace
