// The output and equaliser commands of the simulated processor, on their
// own: "unchanged" markers, refused requests that change nothing, and the
// joint applied by the processor itself.
#include "dsp_sim.h"
#include "support/sim_host.h"

#include <gtest/gtest.h>

using namespace dsp_sim;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes channel(int out) {
    Bytes b(channel_rec::kSize, 0xFF);
    b[0] = static_cast<std::uint8_t>(out);
    return b;
}

TEST(SimOutput, MarkersLeaveFieldsAlone) {
    Processor p("KRVA615", Fixture::Distinct);
    SimHost host(p);
    const State before = p.state();

    // Only the gain: every other field keeps its value. A speaker word with
    // one part all ones changes none of the three parts.
    Bytes rq = channel(3);
    wire::put_u16(rq.data() + channel_rec::kGain, 555);
    wire::put_u16(rq.data() + channel_rec::kSpeaker, wire::speaker_word(2, 1, 0xF));
    ASSERT_EQ(host.request(0x0201, rq).status(), status::kOk);
    State expected = before;
    wire::put_u16(expected.outputs[3].channel, channel_rec::kGain, 555);
    EXPECT_EQ(p.state(), expected);

    // A band record of markers only.
    ASSERT_EQ(host.request(0x0307, {3, 4, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).status(), status::kOk);
    EXPECT_EQ(p.state(), expected);
    // The type alone (enable bits 3 = unchanged), then the enable alone.
    const std::uint8_t enabled = before.outputs[3].bands[4][band_rec::kTypeEnable] & 0xC0;
    ASSERT_EQ(host.request(0x0307, {3, 4, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC5}).status(), status::kOk);
    EXPECT_EQ(p.state().outputs[3].bands[4][band_rec::kTypeEnable], enabled | 5);
    ASSERT_EQ(host.request(0x0307, {3, 4, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F}).status(), status::kOk);
    EXPECT_EQ(p.state().outputs[3].bands[4][band_rec::kTypeEnable], 5);
}

TEST(SimOutput, BadRequestsChangeNothing) {
    Processor p("KRVA615", Fixture::Distinct);
    SimHost host(p);
    const State before = p.state();
    Bytes badOp = channel(0);
    badOp[channel_rec::kEqState] = 4;
    Bytes outOfRange = channel(10);
    const struct {
        std::uint16_t command;
        Bytes payload;
        std::uint8_t status;
    } cases[] = {
        {0x0201, badOp, status::kBadIndex},
        {0x0201, outOfRange, status::kBadIndex},
        {0x0201, Bytes(19, 0), status::kBadLength},
        {0x0307, {0, 30, 2, 1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7}, status::kBadIndex},
        {0x0307, {0, 0, 2, 1, 2, 3, 4, 5, 6, 7}, status::kBadLength},
        {0x030d, {2, 1, 0, 0, 10, 0, 0}, status::kBadIndex},
        {0x030d, {2, 1, 0, 0}, status::kBadLength},
        {0x0205, {0, 2, 1}, status::kBadLength},
        {0x0206, {0, 1, 10}, status::kBadIndex},
        {0x030e, {10, 0, 0, 0, 0, 0, 0, 0, 0}, status::kBadIndex},
        {0x0405, {3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, status::kBadIndex},
        {0x0405, {0xFF, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, status::kBadIndex},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host.request(c.command, c.payload).status(), c.status) << std::hex << c.command;
        EXPECT_EQ(p.state(), before) << std::hex << c.command;
    }
}

TEST(SimOutput, JointIsAppliedByTheProcessor) {
    Processor p("KRVA524");
    SimHost host(p);
    // Give the right front output (1) its own gain, then join left to right.
    Bytes rq = channel(1);
    wire::put_u16(rq.data() + channel_rec::kGain, 500);
    ASSERT_EQ(host.request(0x0201, rq).status(), status::kOk);
    ASSERT_EQ(host.request(0x0405, {0xFF, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).status(), status::kOk);
    EXPECT_EQ(wire::u16(p.state().outputs[1].channel, channel_rec::kGain), 600);  // copied from 0

    // An edit of output 0 reaches output 1, but only gain, crossover and
    // equaliser fields: not the mute.
    rq = channel(0);
    wire::put_u16(rq.data() + channel_rec::kGain, 444);
    rq[channel_rec::kMute] = 1;
    ASSERT_EQ(host.request(0x0201, rq).status(), status::kOk);
    ASSERT_EQ(host.request(0x0307, {0, 2, 1, 0xE8, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x47}).status(), status::kOk);
    const State s = p.state();
    EXPECT_EQ(wire::u16(s.outputs[1].channel, channel_rec::kGain), 444);
    EXPECT_EQ(s.outputs[1].channel[channel_rec::kMute], 0);
    EXPECT_EQ(s.outputs[1].bands[2], s.outputs[0].bands[2]);
    EXPECT_NE(s.outputs[2].bands[2], s.outputs[0].bands[2]);  // not a partner
}

}  // namespace
