// Device presets against the simulated processor: the preset record of each
// operation, argument and link checks, refusals, the load with its pause and
// full read, and the list.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dsp_sim.h"
#include "support/linked_sim.h"
#include "support/sim_requests.h"
#include "xdsp_internal.h"
#include "xdsp_product_v2.h"
#include "xdsp_settle.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using dsp_sim::Fault;
using dsp_sim::Fixture;
using dsp_sim::State;

// Tests drive the xdsp_dev_preset_* calls and xdsp_dev_get_preset_list against a LinkedSim
// processor, then inspect the requests the simulator logged under the preset id kPreset and the
// list id kPresetList. SetUp clears g_settle and installs record_settle as the settle hook, so a
// load's pause can be counted and placed within the progress report. TearDown removes the hook so
// later suites write nothing into g_settle. Expected preset records come from record(). Refused
// calls are checked by an empty request log after the simulator goes idle.
constexpr std::uint16_t kPreset = 0x0401, kPresetList = 0x0402;

// The 38-byte record: slot, operation, then the 36-byte field.
Bytes record(int slot, int op, const std::string& field = std::string())
{
    // Bytes past the name stay zero, so a short name needs no terminator, and the loop bound cuts
    // any field longer than 36 bytes; e.g. record(1, 4, "\x04") gives {1, 4, 4, 0, ...}.
    Bytes r(38, 0);
    r[0] = std::uint8_t(slot);
    r[1] = std::uint8_t(op);
    for (std::size_t i = 0; i < field.size() && i < 36; ++i) r[2 + i] = std::uint8_t(field[i]);
    return r;
}

// What the settle hook saw: how many pauses, the last pause length, and the stage and percent read
// during that pause; -1 means never set.
struct SettleSeen {
    int calls = 0;
    int ms = 0;
    int stage = -1;
    int percent = -1;
};
// A global because the hook takes only the pause length; SetUp resets it for each test.
SettleSeen g_settle;
void record_settle(int ms)
{
    ++g_settle.calls;
    g_settle.ms = ms;
    // Reading progress from inside the pause shows where in the load the pause falls.
    g_settle.stage = xdsp_dev_get_process(nullptr, &g_settle.percent);
}

class PresetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_settle = SettleSeen{};
        xdsp_settle_set_hook(record_settle);
    }
    // Unhooking keeps other tests from updating g_settle.
    void TearDown() override { xdsp_settle_set_hook(nullptr); }
};

float gain_of(const State& s, int output)
{
    // Compares gains as the processor stores them: the raw u16 of the output's channel record,
    // converted by wire::gain_db.
    return float(dsp_sim::wire::gain_db(dsp_sim::wire::u16(s.outputs[std::size_t(output)].channel,
                                                           dsp_sim::channel_rec::kGain)));
}

TEST_F(PresetTest, EachOperationSendsItsRecord)
{
    // 1 + 12 * 3 = 37 bytes; a cut at 36 would split the last character, so the expected field
    // keeps 34 bytes, the "a" and 11 whole characters.
    const std::string utf8_cjk = "a" + [] {
        std::string s;
        for (int i = 0; i < 12; ++i) s += "\xe4\xb8\xad";  // 12 three-byte characters
        return s;
    }();
    // 35 + 2 = 37 bytes; a cut at 36 would split the two-byte character, so the expected field
    // keeps only the 35 'e'.
    const std::string utf8_accent = std::string(35, 'e') + "\xc3\xa9";  // 37 bytes
    struct Case {
        const char* name;
        std::function<int()> call;
        Bytes expected;
    };
    // Copy cases carry the target slot in the field's first byte; for target 0 that byte is the
    // same as the zero padding.
    const std::vector<Case> cases = {
        {"save slot 2, four characters", [] { return xdsp_dev_preset_save(2, "Abcd"); }, record(2, 0, "Abcd")},
        {"save a name of exactly 36 bytes, no terminator",
         [] { return xdsp_dev_preset_save(0, std::string(36, 'N').c_str()); }, record(0, 0, std::string(36, 'N'))},
        {"save a longer ASCII name, cut to 36",
         [] { return xdsp_dev_preset_save(1, std::string(40, 'L').c_str()); }, record(1, 0, std::string(40, 'L').substr(0, 36))},
        {"save a UTF-8 name cut before a three-byte character",
         [&] { return xdsp_dev_preset_save(3, utf8_cjk.c_str()); }, record(3, 0, utf8_cjk.substr(0, 34))},
        {"save a UTF-8 name cut before a two-byte character",
         [&] { return xdsp_dev_preset_save(4, utf8_accent.c_str()); }, record(4, 0, std::string(35, 'e'))},
        {"rename slot 1", [] { return xdsp_dev_preset_rename(1, "Xy"); }, record(1, 1, "Xy")},
        {"rename slot 6", [] { return xdsp_dev_preset_rename(6, "Six"); }, record(6, 1, "Six")},
        {"load slot 5", [] { return xdsp_dev_preset_load(5); }, record(5, 2)},
        {"delete slot 3", [] { return xdsp_dev_preset_del(3); }, record(3, 3)},
        {"copy slot 1 to slot 4", [] { return xdsp_dev_preset_copy(1, 4); }, record(1, 4, "\x04")},
        {"copy slot 6 to slot 0", [] { return xdsp_dev_preset_copy(6, 0); }, record(6, 4, std::string(1, '\0'))},
    };
    LinkedSim ls({"KRVA615", Fixture::Distinct});
    ASSERT_EQ(ls.link_result(), 0);
    // Slot 6 holds a parameter set of its own.
    ASSERT_EQ(xdsp_dev_preset_save(6, "x"), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log for each case means payloads_of returns only this call's records, and
        // exactly one preset record is expected per operation.
        ls.sim().clear_log();
        EXPECT_EQ(c.call(), XDSP_OK);
        const std::vector<Bytes> records = payloads_of(ls.sim(), kPreset);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], c.expected);
    }
}

TEST_F(PresetTest, SaveMakesTheSlotCurrentAndTheProcessorKeepsTheName)
{
    LinkedSim ls({"KRVA615", Fixture::Defaults});
    ASSERT_EQ(ls.link_result(), 0);
    // The Defaults fixture starts on preset 0, so the change to 2 can only come from the save.
    ASSERT_EQ(xdsp_dev_get_current_preset(), 0);
    EXPECT_EQ(xdsp_dev_preset_save(2, "Abcd"), XDSP_OK);
    EXPECT_EQ(xdsp_dev_get_current_preset(), 2);
    EXPECT_EQ(ls.sim().state().preset_names[2], "Abcd");
    EXPECT_EQ(ls.sim().state().current_preset, 2);

    // A refused save leaves the current preset as it was.
    ls.sim().add_fault(kPreset, Fault::answer(2));
    // With the preset request answered with code 2, the save reports XDSP_ERR_BUSY.
    EXPECT_EQ(xdsp_dev_preset_save(4, "Busy"), XDSP_ERR_BUSY);
    EXPECT_EQ(xdsp_dev_get_current_preset(), 2);
    // Without this, the fault would also affect the load below.
    ls.sim().clear_faults();

    // A processor that has nothing in a slot refuses to load it.
    EXPECT_EQ(xdsp_dev_preset_load(5), XDSP_ERR_RANGE);
    // The refused load never reaches the pause, and progress stays at 0 percent.
    EXPECT_EQ(g_settle.calls, 0);
    int percent = -1;
    xdsp_dev_get_process(nullptr, &percent);
    EXPECT_EQ(percent, 0);
}

TEST_F(PresetTest, BadArgumentsAndMissingLinkSendNothing)
{
    struct Case {
        const char* name;
        std::function<int()> call;
        int linked;      // result with the link valid
        int not_linked;  // result when open but not linked
    };
    const std::vector<Case> cases = {
        {"save slot -1", [] { return xdsp_dev_preset_save(-1, "a"); }, XDSP_ERR_RANGE, XDSP_ERR_RANGE},
        {"save slot 7", [] { return xdsp_dev_preset_save(7, "a"); }, XDSP_ERR_RANGE, XDSP_ERR_RANGE},
        {"save NULL name", [] { return xdsp_dev_preset_save(1, nullptr); }, XDSP_ERR_RANGE, XDSP_ERR_RANGE},
        {"rename slot 7", [] { return xdsp_dev_preset_rename(7, "a"); }, XDSP_ERR_RANGE, XDSP_ERR_RANGE},
        {"rename NULL name", [] { return xdsp_dev_preset_rename(0, nullptr); }, XDSP_ERR_RANGE, XDSP_ERR_RANGE},
        {"load slot 7", [] { return xdsp_dev_preset_load(7); }, XDSP_ERR_RANGE, XDSP_ERR_RANGE},
        {"load slot -1", [] { return xdsp_dev_preset_load(-1); }, XDSP_ERR_RANGE, XDSP_ERR_RANGE},
        {"delete slot 7", [] { return xdsp_dev_preset_del(7); }, XDSP_ERR_RANGE, XDSP_ERR_RANGE},
        {"copy from slot 7", [] { return xdsp_dev_preset_copy(7, 0); }, XDSP_ERR_RANGE, XDSP_ERR_RANGE},
        {"copy to slot 7", [] { return xdsp_dev_preset_copy(0, 7); }, XDSP_ERR_RANGE, XDSP_ERR_RANGE},
        {"copy from slot -1", [] { return xdsp_dev_preset_copy(-1, 0); }, XDSP_ERR_RANGE, XDSP_ERR_RANGE},
        {"save without link", [] { return xdsp_dev_preset_save(1, "a"); }, -999, XDSP_ERR_NOT_CONNECTED},
        {"rename without link", [] { return xdsp_dev_preset_rename(1, "a"); }, -999, XDSP_ERR_NOT_CONNECTED},
        {"load without link", [] { return xdsp_dev_preset_load(1); }, -999, XDSP_ERR_NOT_CONNECTED},
        {"delete without link", [] { return xdsp_dev_preset_del(1); }, -999, XDSP_ERR_NOT_CONNECTED},
        {"copy without link", [] { return xdsp_dev_preset_copy(1, 2); }, -999, XDSP_ERR_NOT_CONNECTED},
    };
    // Each case runs once linked and once opened but not linked; -999 marks cases that apply only
    // to the unlinked run.
    for (bool linked : {true, false}) {
        LinkedSim ls({"KRVA615", Fixture::Defaults, linked});
        ASSERT_EQ(ls.open_result(), 0);
        if (linked) {
            ASSERT_EQ(ls.link_result(), 0);
        }
        for (const Case& c : cases) {
            const int expected = linked ? c.linked : c.not_linked;
            if (expected == -999) continue;
            SCOPED_TRACE(std::string(c.name) + (linked ? ", linked" : ", not linked"));
            ls.sim().clear_log();
            EXPECT_EQ(c.call(), expected);
            // The log is checked only after the simulator reports idle, so a request still being
            // handled would show up in it; slots outside 0 to 6 and null names are refused before
            // anything is sent.
            ASSERT_TRUE(ls.sim().wait_idle());
            EXPECT_TRUE(ls.sim().requests().empty());
        }
    }
}

TEST_F(PresetTest, NotOpenEveryOperationAnswersMinusOne)
{
    char* names[6] = {};
    // No LinkedSim exists, so nothing is open; every call, the list included, gives
    // XDSP_ERR_FAILED and no pause happens.
    EXPECT_EQ(xdsp_dev_get_current_preset(), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_preset_save(0, "a"), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_preset_rename(0, "a"), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_preset_load(0), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_preset_del(0), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_preset_copy(0, 1), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_get_preset_list(names), XDSP_ERR_FAILED);
    EXPECT_EQ(g_settle.calls, 0);
}

TEST_F(PresetTest, LoadAppliesTheSlotPausesAndReadsEverythingBack)
{
    LinkedSim ls({"KRVA615", Fixture::Distinct});
    ASSERT_EQ(ls.link_result(), 0);
    // A snapshot of the tuned state, used as the reference for what loading slot 2 must restore.
    const State tuned = ls.sim().state();
    ASSERT_EQ(xdsp_dev_preset_save(2, "Tuned"), XDSP_OK);

    // The processor goes back to its defaults (slot 2 stays stored).
    ls.sim().with_state([](State& s) {
        // Keeping the stored names across the reset leaves slot 2 loadable.
        const auto names = s.preset_names;
        s = dsp_sim::make_default_state(*dsp_sim::find_product("KRVA615"));
        s.preset_names = names;
    });
    // Guards the test itself: if the reset left output 0's gain unchanged, the comparison after
    // the load would prove nothing.
    ASSERT_NE(gain_of(ls.sim().state(), 0), gain_of(tuned, 0));
    ls.sim().clear_log();

    EXPECT_EQ(xdsp_dev_preset_load(2), XDSP_OK);
    EXPECT_EQ(ls.sim().state().outputs, tuned.outputs);
    EXPECT_EQ(ls.sim().state().sys1, tuned.sys1);
    // The pause comes after the record, at 1 % of the device read.
    EXPECT_EQ(g_settle.calls, 1);
    // One pause of 1000 ms, taken while the stage is the device read at 1 percent.
    EXPECT_EQ(g_settle.ms, 1000);
    EXPECT_EQ(g_settle.stage, XDSP_PROC_DEVICE_READ);
    EXPECT_EQ(g_settle.percent, 1);
    // Then the full read, beginning with the preset list.
    const std::vector<std::uint16_t> ids = ls.sim().requests();
    // Order of requests: the preset record, then the list, then 0x0202.
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[0], kPreset);
    EXPECT_EQ(ids[1], kPresetList);
    EXPECT_EQ(ids[2], 0x0202);
    // The host model holds the restored gain, within 0.05 of the tuned value.
    EXPECT_NEAR(xds_data()->output[0].gain, gain_of(tuned, 0), 0.05);
    EXPECT_EQ(xdsp_dev_get_current_preset(), 2);
    int percent = -1;
    EXPECT_EQ(xdsp_dev_get_process(nullptr, &percent), XDSP_PROC_DEVICE_READ);
    EXPECT_EQ(percent, 100);
}

TEST_F(PresetTest, LoadWhoseReadFailsReturnsTheFailureBelow100)
{
    LinkedSim ls({"KRVA615", Fixture::Distinct});
    ASSERT_EQ(ls.link_result(), 0);
    // The 0x0202 read is answered with code 2, so the full read after the load fails.
    ls.sim().add_fault(0x0202, Fault::answer(2), 3);
    // The load returns the read's failure, and progress stops below 100; the pause has already
    // happened because it comes before the read.
    EXPECT_EQ(xdsp_dev_preset_load(1), XDSP_ERR_BUSY);
    int percent = -1;
    xdsp_dev_get_process(nullptr, &percent);
    EXPECT_LT(percent, 100);
    EXPECT_EQ(g_settle.calls, 1);
}

TEST_F(PresetTest, ListWithoutConnectionAndAShortList)
{
    {
        // Opened but not linked: the list call still returns 6, sets every entry to null and sends
        // no request.
        LinkedSim ls({"KRVA615", Fixture::Distinct, false});
        ASSERT_EQ(ls.open_result(), 0);
        char marker[] = "kept";
        char* names[6] = {marker, marker, marker, marker, marker, marker};
        EXPECT_EQ(xdsp_dev_get_preset_list(names), 6);
        for (char* n : names) EXPECT_EQ(n, nullptr);
        ASSERT_TRUE(ls.sim().wait_idle());
        EXPECT_TRUE(ls.sim().requests().empty());
    }
    LinkedSim ls({"KRVA615", Fixture::Defaults});
    ASSERT_EQ(ls.link_result(), 0);
    ls.sim().with_state([](State& s) {
        s.current_preset = 1;
        s.preset_names = {"A", "B", "C", "", "", ""};
    });
    // The processor's reply ends after the third name: [1] "A;B;C".
    ls.sim().add_fault(kPresetList, Fault::truncate(6), 1);
    char marker[] = "kept";
    char* names[6] = {marker, marker, marker, marker, marker, marker};
    // The count stays 6 even though only three names arrived.
    EXPECT_EQ(xdsp_dev_get_preset_list(names), 6);
    ASSERT_NE(names[0], nullptr);
    EXPECT_STREQ(names[0], "A");
    EXPECT_STREQ(names[1], "B");
    EXPECT_STREQ(names[2], "C");
    // Entries after the last received name keep their previous pointers, so the caller's markers
    // survive.
    for (int i = 3; i < 6; ++i) EXPECT_EQ(names[i], marker);
    // The current preset, 1, is taken from the truncated reply.
    EXPECT_EQ(xdsp_dev_get_current_preset(), 1);
}

}  // namespace
