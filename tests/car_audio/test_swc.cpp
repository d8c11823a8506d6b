// Steering-wheel learning against the simulated processor: the request each
// call sends, refused arguments, queries answered without data, decoding of
// the learned functions, and learning reports reaching the report callback.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dsp_sim_swc.h"
#include "support/linked_sim.h"
#include "support/sim_requests.h"
#include "xdsp_product_v2.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using dsp_sim::Fault;
using dsp_sim::SwcLearning;
using dsp_sim::SwcOutcome;

// Command id of the steering-wheel requests. It is used to filter the simulator's request log and
// to aim faults at these requests only.
constexpr std::uint16_t kSwc = 0x040e;

// Learning results handed to the report callback (on the simulator's
// thread), copied there as the callback's contract asks.
struct ReportLog {
    std::mutex m;
    std::condition_variable cv;
    std::vector<tSwcFuncResult> results;
    int other = 0;  // reports of another type, or without data

    // The callback is a bare function pointer with no user data, so it reaches the log only
    // through this single instance, created on first use.
    static ReportLog& get() {
        static ReportLog log;
        return log;
    }
    // Runs on the simulator's thread, so every member is touched under the mutex. Only a
    // steering-wheel report with non-null data is queued; anything else only raises other.
    static void callback(int type, void* data) {
        ReportLog& r = get();
        std::lock_guard<std::mutex> lock(r.m);
        if (type == XDSP_REPORT_SWC && data)
            r.results.push_back(*static_cast<const tSwcFuncResult*>(data));
        else
            ++r.other;
        // Wakes any waiter after every report, even one only counted; wait_for_result's predicate
        // then re-checks results.
        r.cv.notify_all();
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m);
        results.clear();
        other = 0;
    }
    // Waits up to five seconds for a queued result and pops the oldest, so reports are consumed in
    // arrival order. On timeout it returns false and leaves out untouched.
    bool wait_for_result(tSwcFuncResult* out) {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return !results.empty(); })) return false;
        *out = results.front();
        results.erase(results.begin());
        return true;
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(m);
        return results.size();
    }
};

class SwcTest : public LinkedSimTest {
protected:
    // The log is cleared before the callback is installed, so a report left from an earlier test
    // cannot be consumed by this one.
    void SetUp() override {
        LinkedSimTest::SetUp();
        ReportLog::get().clear();
        xdsp_set_devReport_callback(&ReportLog::callback);
    }

    // The next learning result. A report shares its command id with the
    // replies, so the next request waits until the report's delivery is over
    // (else the report's frame could wake that request).
    bool await_report(tSwcFuncResult* out) {
        return ReportLog::get().wait_for_result(out) && sim().wait_idle();
    }

    // The steering-wheel requests the processor received since the last clear.
    std::vector<dsp_sim::LogEntry> swc_requests() {
        // Waiting for idle first lets the simulator finish logging, so an empty result really
        // means nothing was sent.
        EXPECT_TRUE(sim().wait_idle());
        return requests_of(sim(), kSwc);
    }
};

std::uint32_t swc_word(unsigned id, unsigned state, unsigned attribute, unsigned key) {
    // Packs a learned function as the simulator stores it: id in the top byte, state in bits
    // 20-23, attribute in bits 16-19 and key in the low 16 bits. For example, swc_word(2, 1, 15,
    // 0x0123) is 0x021F0123.
    return id << 24 | state << 20 | attribute << 16 | key;
}

TEST_F(SwcTest, EachCallSendsItsRequest) {
    // Expected request per call. The payload starts with the sub-command, then up to two
    // arguments, with 0xFF in unused slots. In the rows, flag is 0x00 only for the learning
    // request and 0x80 for the rest.
    struct Row {
        const char* name;
        std::function<int()> call;
        Bytes payload;
        std::uint8_t flag;
        int result;
    };
    tSwcFunc all[10];
    tSwcFunc one;
    // Starts at -1 so the check after the loop shows get_mode really wrote a value.
    int mode = -1;
    // getFunc and get_all share a sub-command, with get_all passing 0xFF in place of an index.
    // setFunc with state 1 sends a learning request carrying the attribute. setFunc with state 0
    // sends a keep request without it.
    const Row rows[] = {
        {"get_all", [&] { return xdsp_swc_get_all(all); }, {0x01, 0xFF, 0xFF}, 0x80, 0},
        {"getFunc 4", [&] { return xdsp_swc_getFunc(4, &one); }, {0x01, 0x04, 0xFF}, 0x80, 0},
        {"get_mode", [&] { return xdsp_swc_get_mode(&mode); }, {0x08, 0xFF, 0xFF}, 0x80, 0},
        {"set_mode 1", [] { return xdsp_swc_set_mode(XDSP_SWC_MODE_SWI); }, {0x07, 0x01, 0xFF}, 0x80, 0},
        {"learn 3 with 15", [] { return xdsp_swc_setFunc(3, 1, 15); }, {0x02, 0x03, 0x0F}, 0x00, 0},
        // Nothing to keep without a clash: the processor refuses.
        {"keep 6", [] { return xdsp_swc_setFunc(6, 0, 15); }, {0x03, 0x06, 0xFF}, 0x80, XDSP_ERR_NOT_ALLOWED},
        {"clear all", [] { return xdsp_swc_set(XDSP_SWC_CLEAR_ALL); }, {0x05, 0xFF, 0xFF}, 0x80, 0},
        {"save", [] { return xdsp_swc_set(XDSP_SWC_SAVE); }, {0x04, 0xFF, 0xFF}, 0x80, 0},
        {"action 4", [] { return xdsp_swc_set(4); }, {0x06, 0xFF, 0xFF}, 0x80, 0},
    };
    // The learning request gets no report here, so none can meet a later
    // request on the same command id.
    dsp_sim::swc_script_learning(sim(), SwcLearning{SwcOutcome::NoAnswer});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        sim().clear_log();
        // Rows run in table order, so get_mode reads the mode before the set_mode row changes it.
        EXPECT_EQ(r.call(), r.result);
        const auto sent = swc_requests();
        // ASSERT ends the row on a wrong count, so sent[0] is never read from an empty vector.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].payload, r.payload);
        EXPECT_EQ(sent[0].flag, r.flag);
    }
    EXPECT_EQ(mode, XDSP_SWC_MODE_SWC) << "the mode was read before it was set";
    // The set_mode row changed the simulator's own mode, not only the library's view of it.
    EXPECT_EQ(dsp_sim::swc_mode(sim()), XDSP_SWC_MODE_SWI);
    // No report arrived: a leftover report could otherwise wake a later request that shares the
    // command id.
    EXPECT_EQ(ReportLog::get().count(), 0u);
}

TEST_F(SwcTest, RefusedArgumentsSendNothing) {
    tSwcFunc one{};
    const struct {
        const char* name;
        std::function<int()> call;
        int result;
    } rows[] = {
        {"action 1", [] { return xdsp_swc_set(1); }, XDSP_ERR_NOT_ALLOWED},
        {"action 5", [] { return xdsp_swc_set(5); }, XDSP_ERR_NOT_ALLOWED},
        {"learn 2", [] { return xdsp_swc_setFunc(0, 2, 15); }, XDSP_ERR_NOT_ALLOWED},
        {"learn -1", [] { return xdsp_swc_setFunc(0, -1, 15); }, XDSP_ERR_NOT_ALLOWED},
        {"getFunc 10", [&] { return xdsp_swc_getFunc(10, &one); }, XDSP_ERR_RANGE},
        {"getFunc -1", [&] { return xdsp_swc_getFunc(-1, &one); }, XDSP_ERR_RANGE},
        {"getFunc NULL", [] { return xdsp_swc_getFunc(0, nullptr); }, XDSP_ERR_FAILED},
        {"get_all NULL", [] { return xdsp_swc_get_all(nullptr); }, XDSP_ERR_FAILED},
        {"get_mode NULL", [] { return xdsp_swc_get_mode(nullptr); }, XDSP_ERR_FAILED},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        sim().clear_log();
        EXPECT_EQ(r.call(), r.result);
        // Each refusal is decided before any traffic, not by an answer from the processor.
        EXPECT_TRUE(swc_requests().empty());
    }
}

TEST_F(SwcTest, QueryAnsweredWithoutDataGivesNoData) {
    // Function 2 gets a key so the full answer after the faults has something to decode.
    dsp_sim::swc_set_function(sim(), 2, 1, 0, 0x1234);
    // The processor acknowledges with the sub-command byte alone.
    sim().add_fault(kSwc, Fault::truncate(1));
    tSwcFunc all[10];
    // Outputs start at -1 so that any write, even of zeros, would be visible.
    for (auto& r : all) r = tSwcFunc{-1, -1, -1, -1};
    tSwcFunc one{-1, -1, -1, -1};
    int mode = -1;
    EXPECT_EQ(xdsp_swc_get_all(all), XDSP_ERR_NO_DATA);
    EXPECT_EQ(xdsp_swc_getFunc(2, &one), XDSP_ERR_NO_DATA);
    EXPECT_EQ(xdsp_swc_get_mode(&mode), XDSP_ERR_NO_DATA);
    EXPECT_EQ(all[2].key, -1) << "nothing is written without an answer";
    EXPECT_EQ(one.key, -1);
    EXPECT_EQ(mode, -1);

    // A full answer afterwards is read again.
    sim().clear_faults();
    // With the fault removed the same query succeeds, so the truncated answers left nothing that
    // blocks later reads.
    ASSERT_EQ(xdsp_swc_getFunc(2, &one), 0);
    EXPECT_EQ(one.key, 0x1234);
}

TEST_F(SwcTest, FailuresOfTheRequestAreMapped) {
    tSwcFunc all[10];
    // The last argument limits the fault to one request, so the next call meets the processor
    // normally.
    sim().add_fault(kSwc, Fault::answer(dsp_sim::status::kBusy), 1);
    EXPECT_EQ(xdsp_swc_set(XDSP_SWC_SAVE), XDSP_ERR_BUSY);
    sim().add_fault(kSwc, Fault::drop(), 1);
    // A dropped request is never answered and surfaces as a timeout rather than a hang.
    EXPECT_EQ(xdsp_swc_get_all(all), XDSP_ERR_TIMEOUT);
    // A processor that does not know the mode value refuses it.
    EXPECT_EQ(xdsp_swc_set_mode(2), XDSP_ERR_RANGE);
}

TEST_F(SwcTest, LearnedFunctionsAreDecoded) {
    // The values sit at the edges: function 9 gets the largest attribute and key, and function 0
    // gets a key of zero with a nonzero state and attribute.
    dsp_sim::swc_set_function(sim(), 1, 3, 1, 0x0041);
    dsp_sim::swc_set_function(sim(), 9, 1, 15, 0xFFFF);
    dsp_sim::swc_set_function(sim(), 0, 1, 2, 0x0000);

    tSwcFunc all[10];
    // Prefilled with -1 so that entries the library skipped would show; every unset entry must
    // come back as all zeros.
    for (auto& r : all) r = tSwcFunc{-1, -1, -1, -1};
    ASSERT_EQ(xdsp_swc_get_all(all), 0);
    const tSwcFunc zero{0, 0, 0, 0};
    for (int id = 0; id < 10; ++id) {
        SCOPED_TRACE(id);
        // Function 0 keeps its state and attribute despite a zero key, so a zero key alone does
        // not mark an entry empty.
        const tSwcFunc want = id == 1 ? tSwcFunc{1, 3, 1, 0x0041}
                            : id == 9 ? tSwcFunc{9, 1, 15, 0xFFFF}
                            : id == 0 ? tSwcFunc{0, 1, 2, 0}
                                      : zero;
        EXPECT_EQ(all[id].id, want.id);
        EXPECT_EQ(all[id].state, want.state);
        EXPECT_EQ(all[id].attribute, want.attribute);
        EXPECT_EQ(all[id].key, want.key);
    }

    tSwcFunc one{-1, -1, -1, -1};
    ASSERT_EQ(xdsp_swc_getFunc(9, &one), 0);
    EXPECT_EQ(one.key, 0xFFFF);
    EXPECT_EQ(one.attribute, 15);
    // An unlearned function reads back with id 0, not with the index that was asked for.
    ASSERT_EQ(xdsp_swc_getFunc(5, &one), 0) << "a function without a key";
    EXPECT_EQ(one.id, 0);
    EXPECT_EQ(one.state, 0);
    EXPECT_EQ(one.key, 0);

    // The mode goes to the processor and comes back.
    int mode = -1;
    ASSERT_EQ(xdsp_swc_set_mode(XDSP_SWC_MODE_SWI), 0);
    ASSERT_EQ(xdsp_swc_get_mode(&mode), 0);
    EXPECT_EQ(mode, XDSP_SWC_MODE_SWI);
}

TEST_F(SwcTest, LearningReportsReachTheCallback) {
    struct Row {
        const char* name;
        SwcLearning script;
        int function;
        tSwcFuncResult want;
    } rows[] = {
        {"learned", SwcLearning{SwcOutcome::Learned, 0x0123}, 4, {XDSP_SWC_LEARNED, 4, 0xFF}},
        {"failed", SwcLearning{SwcOutcome::Failed}, 6, {XDSP_SWC_LEARN_FAILED, 6, 0xFF}},
        {"clash", SwcLearning{SwcOutcome::Clash, 0x0123, 4, 2}, 2, {XDSP_SWC_KEY_CLASH, 4, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        dsp_sim::swc_script_learning(sim(), r.script);
        // The call returns 0 once the request is accepted; the outcome arrives later as a report.
        ASSERT_EQ(xdsp_swc_setFunc(r.function, 1, 15), 0);
        tSwcFuncResult got{-1, -1, -1};
        ASSERT_TRUE(await_report(&got));
        EXPECT_EQ(got.result, r.want.result);
        EXPECT_EQ(got.first, r.want.first);
        EXPECT_EQ(got.second, r.want.second);
    }

    // A report the processor sends of its own accord travels the same way.
    sim().push_swc_report(2, 7, 8);
    tSwcFuncResult got{-1, -1, -1};
    ASSERT_TRUE(await_report(&got));
    // The pushed values come through to the callback unchanged.
    EXPECT_EQ(got.result, 2);
    EXPECT_EQ(got.first, 7);
    EXPECT_EQ(got.second, 8);

    // No answer at all: nothing reaches the callback.
    dsp_sim::swc_script_learning(sim(), SwcLearning{SwcOutcome::NoAnswer});
    ASSERT_EQ(xdsp_swc_setFunc(1, 1, 15), 0);
    // With no report to wait for, waiting for idle is what lets a late report be logged before the
    // count is taken.
    ASSERT_TRUE(sim().wait_idle());
    EXPECT_EQ(ReportLog::get().count(), 0u);
    // other stays 0, so neither a report of another type nor one without data arrived either.
    EXPECT_EQ(ReportLog::get().other, 0);
}

TEST_F(SwcTest, ClashIsSettledByKeepingTheKey) {
    // Function 4 learned key 0x0123; learning function 2 meets the same key.
    dsp_sim::swc_script_learning(sim(), SwcLearning{SwcOutcome::Learned, 0x0123});
    ASSERT_EQ(xdsp_swc_setFunc(4, 1, 15), 0);
    tSwcFuncResult got{};
    // The learned report is consumed here so that the next wait gets the clash report.
    ASSERT_TRUE(await_report(&got));
    dsp_sim::swc_script_learning(sim(), SwcLearning{SwcOutcome::Clash, 0x0123, 4, 2});
    ASSERT_EQ(xdsp_swc_setFunc(2, 1, 15), 0);
    ASSERT_TRUE(await_report(&got));
    ASSERT_EQ(got.result, XDSP_SWC_KEY_CLASH);

    // The installer gives the key to the function being learned, then saves.
    ASSERT_EQ(xdsp_swc_setFunc(got.second, 0, 15), 0);
    ASSERT_EQ(xdsp_swc_set(XDSP_SWC_SAVE), 0);
    const auto words = dsp_sim::swc_functions(sim());
    // Function 2 now holds the key with state 1 and attribute 15, giving 0x021F0123, and function
    // 4 lost it.
    EXPECT_EQ(words[2], swc_word(2, 1, 15, 0x0123));
    EXPECT_EQ(words[4], 0u);

    tSwcFunc all[10];
    ASSERT_EQ(xdsp_swc_get_all(all), 0);
    EXPECT_EQ(all[2].state, 1);
    EXPECT_EQ(all[2].key, 0x0123);
    EXPECT_EQ(all[4].key, 0);

    // Clearing all empties every function, checked here through function 2.
    ASSERT_EQ(xdsp_swc_set(XDSP_SWC_CLEAR_ALL), 0);
    ASSERT_EQ(xdsp_swc_get_all(all), 0);
    EXPECT_EQ(all[2].key, 0);
}

// A plain test, not the fixture, because it controls whether the library is open and linked.
TEST(SwcLink, NeedsAnOpenConnectedLibrary) {
    tSwcFunc all[10];
    tSwcFunc one;
    int mode = 0;
    const std::function<int()> calls[] = {
        [&] { return xdsp_swc_get_all(all); },
        [&] { return xdsp_swc_getFunc(0, &one); },
        [&] { return xdsp_swc_get_mode(&mode); },
        [] { return xdsp_swc_set_mode(0); },
        [] { return xdsp_swc_setFunc(0, 1, 15); },
        [] { return xdsp_swc_setFunc(0, 0, 15); },
        [] { return xdsp_swc_set(XDSP_SWC_SAVE); },
    };
    {
        LinkedSimOptions o;
        // Opened but not linked: every call must return not-connected and send nothing.
        o.link = false;
        LinkedSim ls(o);
        ASSERT_EQ(ls.open_result(), 0);
        for (std::size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i)
            EXPECT_EQ(calls[i](), XDSP_ERR_NOT_CONNECTED) << i;
        ASSERT_TRUE(ls.sim().wait_idle());
        EXPECT_TRUE(ls.sim().requests().empty());
    }
    // Closed: -1, and these calls log nothing for it.
    testing::internal::CaptureStdout();
    for (std::size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) EXPECT_EQ(calls[i](), XDSP_ERR_FAILED) << i;
    // Flushing makes sure any buffered output reaches the capture before it is read.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
