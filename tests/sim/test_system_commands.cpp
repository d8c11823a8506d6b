// The mixer, source, volume, system-record, tone and factory-reset commands
// of the simulated processor, on their own: "unchanged" markers, refused
// requests that change nothing, and what the reset keeps.
#include "dsp_sim.h"
#include "support/sim_host.h"

#include <gtest/gtest.h>

using namespace dsp_sim;
using Bytes = std::vector<std::uint8_t>;

namespace {

// 0xFF in any byte marks that field as unchanged for the write commands.
Bytes markers(std::size_t n) { return Bytes(n, 0xFF); }

// A mixer write is [source, row, row count 1] followed by one cell per column, all markers.
Bytes mixer_row(int source, int row, int columns) {
    Bytes b = markers(3 + std::size_t(columns));
    b[0] = static_cast<std::uint8_t>(source);
    b[1] = static_cast<std::uint8_t>(row);
    b[2] = 1;
    return b;
}

TEST(SimSystem, MarkersLeaveFieldsAlone) {
    Processor p("KRVA615", Fixture::Distinct);
    SimHost host(p);
    const State before = p.state();
    Bytes sys1 = markers(sys1_rec::kSize);
    sys1[sys1_rec::kPowerSave + 1] = 0x12;  // the word counts as unchanged by its low byte
    const struct {
        std::uint16_t command;
        Bytes payload;
    } cases[] = {
        {0x0301, markers(3)},           {0x0303, markers(2)},
        {0x0305, mixer_row(3, 7, 10)},  {0x0407, markers(10)},
        {0x0403, sys1},                 {0x0405, markers(8)},
        {0x0309, markers(7)},
    };
    // Every write made only of markers is accepted with kOk and leaves the state identical.
    for (const auto& c : cases) {
        EXPECT_EQ(host.request(c.command, c.payload).status(), status::kOk) << std::hex << c.command;
        EXPECT_EQ(p.state(), before) << std::hex << c.command;
    }

    // One field at a time.
    Bytes row = mixer_row(3, 7, 10);
    // The cell payload starts after the 3 header bytes, so this sets row 7, column 4.
    row[3 + 4] = 0x85;
    ASSERT_EQ(host.request(0x0305, row).status(), status::kOk);
    sys1 = markers(sys1_rec::kSize);
    // Both bytes are written; little-endian, they form the word 0x812C expected below.
    sys1[sys1_rec::kPowerSave] = 0x2C;
    sys1[sys1_rec::kPowerSave + 1] = 0x81;
    ASSERT_EQ(host.request(0x0403, sys1).status(), status::kOk);
    // Bytes 3 and 4, E0 01, set kTone1 to 480; every other byte is a marker.
    ASSERT_EQ(host.request(0x0309, {0xFF, 0xFF, 0xFF, 0xE0, 0x01, 0xFF, 0xFF}).status(), status::kOk);
    State expected = before;
    expected.mixers[3].at(7, 4) = 0x85;
    wire::put_u16(expected.sys1, sys1_rec::kPowerSave, 0x812C);
    wire::put_u16(expected.tone, tone_rec::kTone1, 480);
    EXPECT_EQ(p.state(), expected);
}

TEST(SimSystem, BadRequestsChangeNothing) {
    Processor p("KRVA615", Fixture::Distinct);  // sources 8 and 9 absent; source 1 has 2 rows
    SimHost host(p);
    const State before = p.state();
    // Builds an all-marker sys1 record with a single field set, so only that field can cause the
    // refusal.
    const auto sys1_with = [](std::size_t offset, std::uint8_t v) {
        Bytes b = markers(sys1_rec::kSize);
        b[offset] = v;
        return b;
    };
    Bytes twoRows = mixer_row(1, 1, 10);
    // Source 1 has only rows 0 and 1. A count of 2 starting at row 1 would also write row 2, so
    // the request is refused.
    twoRows[2] = 2;
    const struct {
        std::uint16_t command;
        Bytes payload;
        std::uint8_t status;
    } cases[] = {
        {0x0305, mixer_row(8, 0, 10), status::kBadIndex},
        {0x0305, mixer_row(1, 2, 10), status::kBadIndex},
        {0x0305, twoRows, status::kBadIndex},
        {0x0305, mixer_row(1, 0, 9), status::kBadLength},
        {0x0305, {1, 0}, status::kBadLength},
        {0x0301, {0x58, 0x02}, status::kBadLength},
        {0x0303, {0, 0xFF}, status::kBadIndex},
        {0x0303, {11, 0xFF}, status::kBadIndex},
        {0x0303, {0xFF, 11}, status::kBadIndex},
        {0x0407, {0xFF, 0xFF, 51, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, status::kBadIndex},
        {0x0403, sys1_with(sys1_rec::kNoiseGate, 21), status::kBadIndex},
        {0x0403, sys1_with(sys1_rec::kAttenuation, 101), status::kBadIndex},
        {0x0403, sys1_with(sys1_rec::kBootSource, 11), status::kBadIndex},
        {0x0403, sys1_with(sys1_rec::kDynBass, 2), status::kBadIndex},
        {0x0403, sys1_with(sys1_rec::kAmplifier, 0xFE), status::kBadIndex},
        {0x0403, markers(12), status::kBadLength},
        // The joint byte is valid, the surround byte is not: neither is applied.
        {0x0405, {0xFF, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, status::kBadIndex},
        {0x0309, {0xFF, 0xD1, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}, status::kBadIndex},  // +12.1 dB
        {0x0309, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xDF, 0x01}, status::kBadIndex},  // -12.1 dB
        {0x0309, {10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, status::kBadIndex},
        {0x0309, markers(6), status::kBadLength},
        {0x0409, {1}, status::kBadIndex},
        {0x0409, {0, 0}, status::kBadLength},
    };
    // Each refused request must return its status and leave the state untouched, even when part of
    // its payload is valid.
    for (const auto& c : cases) {
        EXPECT_EQ(host.request(c.command, c.payload).status(), c.status)
            << std::hex << c.command << " " << testing::PrintToString(c.payload);
        EXPECT_EQ(p.state(), before) << std::hex << c.command;
    }
}

TEST(SimSystem, FactoryResetKeepsWhatIsTheProcessorsOwn) {
    Processor p("KRVA524", Fixture::Distinct);
    SimHost host(p);
    // A locked processor: the reset clears the lock with the settings.
    p.with_state([](State& s) {
        s.lock = {};
        s.lock[lock_rec::kFlag] = 1;
        s.lock[lock_rec::kPassword] = '7';
    });
    const State before = p.state();
    // A stored preset goes with the reset.
    Bytes save(38, 0);
    save[0] = 2;
    save[2] = 'X';
    // A 38-byte 0x0401 request with byte 0 set to 2 and a name byte is accepted before the reset.
    ASSERT_EQ(host.request(0x0401, save).status(), status::kOk);

    ASSERT_EQ(host.request(0x0409, {0}).status(), status::kOk);
    // The expected state is the product default, plus the fields the reset keeps: source list,
    // storage, bluetooth, aptx and usb_audio.
    State expected = make_default_state(p.shape());
    // The default lock is all zeros, so matching it means both the flag and the password were
    // cleared.
    EXPECT_EQ(expected.lock, (std::array<std::uint8_t, lock_rec::kSize>{}));
    expected.source_list = before.source_list;
    expected.storage = before.storage;
    expected.bluetooth = before.bluetooth;
    expected.aptx = before.aptx;
    expected.usb_audio = before.usb_audio;
    EXPECT_EQ(p.state(), expected);

    Bytes load(38, 0);
    load[0] = 2;
    load[1] = 2;
    // This request differs from the save by byte 1 and is refused with kBadIndex once the reset
    // has run.
    EXPECT_EQ(host.request(0x0401, load).status(), status::kBadIndex);
}

}  // namespace
