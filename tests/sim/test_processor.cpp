// The processor's answers to the full read, its fixtures, and each test control.
#include "dsp_sim.h"
#include "support/sim_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace dsp_sim;
using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

namespace {

// Copies a string or a fixed-size record into a byte vector, so that State fields can be compared
// with reply payloads directly.
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
template <std::size_t N>
Bytes bytes_of(const std::array<std::uint8_t, N>& a) { return Bytes(a.begin(), a.end()); }

}  // namespace

// Each read command is checked against a reply built by hand from the Distinct fixture's state.
// The reply must keep the request's command and carry flag 0x40, and its payload must mirror the
// state fields byte for byte.
TEST(SimProcessor, AnswersEveryReadFromState) {
    Processor p("KRVA615", Fixture::Distinct);
    SimHost host(p);
    const State s = p.state();
    // This is the highest valid output index: for PLW838 with 16 outputs it is 15, and index 16 is
    // refused in the next test.
    const int last = p.shape().outputs - 1;

    // A band read request is [output, first band, count]. The expected reply repeats those three
    // bytes and then appends every band record of that output in order, here all 31.
    Bytes bands{std::uint8_t(last), 0, 31};
    for (const BandRecord& b : s.outputs[last].bands) bands.insert(bands.end(), b.begin(), b.end());
    Bytes mixer{3, 0, 8};  // high-level: 8 rows of 10 cells
    // The mixer reply has the same layout as the band reply: the three request bytes, then the
    // source's cells verbatim.
    mixer.insert(mixer.end(), s.mixers[3].cells.begin(), s.mixers[3].cells.end());
    // The tone reply is the tone record with byte 0 overwritten by the requested index, 4 here.
    Bytes tone = bytes_of(s.tone);
    tone[0] = 4;
    // All 17 lock bytes are zero except byte 0, which is taken from the state.
    Bytes lock(17, 0);
    lock[0] = s.lock[0];  // the password never leaves the processor
    // The zone reply starts with the byte 16 and is followed by every zone record, concatenated.
    Bytes zones{16};
    for (const auto& z : s.zones) zones.insert(zones.end(), z.begin(), z.end());
    // The 0x0103 reply packs eight single bytes: the three master bytes, storage, the first source
    // byte, bluetooth, aptx and usb_audio.
    const Bytes beat{s.master[0], s.master[1], s.master[2], s.storage, s.source[0], s.bluetooth, s.aptx, s.usb_audio};

    const struct {
        std::uint16_t command;
        Bytes request;
        Bytes reply;
    } cases[] = {
        {0x0202, {std::uint8_t(last)}, bytes_of(s.outputs[last].channel)},
        {0x0308, {std::uint8_t(last), 0, 31}, bands},
        {0x0306, {3, 0, 8}, mixer},
        {0x030a, {4}, tone},
        {0x0302, {0}, bytes_of(s.master)},
        {0x0304, {0}, bytes_of(s.source)},
        {0x0408, {0}, bytes_of(s.input_volume)},
        {0x0404, {0}, bytes_of(s.sys1)},
        {0x0406, {0}, bytes_of(s.sys2)},
        {0x0413, {0}, lock},
        {0x0108, {0}, bytes_of(s.source_list)},
        {0x0418, {0}, zones},
        {0x0402, {0}, bytes_of("\x03Preset-A;Preset-B;Preset-C;Preset-D;Preset-E;Preset-F")},
        {0x0103, {0}, beat},
    };
    // The payload check alone would not catch a reply sent under another command or with a status,
    // so command and flag are checked as well.
    for (const auto& c : cases) {
        const codec::Frame reply = host.request(c.command, c.request);
        EXPECT_EQ(reply.command, c.command);
        // The flag must be exactly 0x40. Refusals below carry their status in the low nibble, as
        // in 0x40 | kBusy.
        EXPECT_EQ(reply.flag, 0x40) << std::hex << c.command;
        EXPECT_EQ(reply.payload, c.reply) << std::hex << c.command;
    }
    // The goodbye asks for no reply and gets none.
    host.clear();
    // Flag 0x00 marks a request that wants no reply. clear() beforehand makes frames() count only
    // what this send produced.
    host.send(0x0102, {0}, 0x00);
    EXPECT_TRUE(host.frames().empty());
}

// Each malformed request gets a reply whose flag keeps 0x40 in the high nibble and carries the
// status in the low nibble.
TEST(SimProcessor, StrictAboutLengthsAndIndexes) {
    Processor p("PLW838");  // 16 outputs, 10 inputs, no source 5
    SimHost host(p);
    // The band read {0,30,1} passes while {0,30,2} fails, because band 30 is the last one. The
    // mixer read {3,8,2} reads rows 8 and 9 of a 10-row source, so {3,8,3} overruns.
    const struct {
        std::uint16_t command;
        Bytes request;
        std::uint8_t status;
    } cases[] = {
        {0x0202, {16}, status::kBadIndex},
        {0x0202, {}, status::kBadLength},
        {0x0202, {0, 0}, status::kBadLength},
        {0x0308, {0, 30, 2}, status::kBadIndex},
        {0x0308, {0, 0, 0}, status::kBadIndex},
        {0x0308, {0, 30, 1}, status::kOk},
        {0x0306, {5, 0, 2}, status::kBadIndex},   // a source the product lacks
        {0x0306, {3, 8, 2}, status::kOk},         // the second chunk of 10 rows
        {0x0306, {3, 8, 3}, status::kBadIndex},
        {0x030a, {16}, status::kBadIndex},
        {0x030a, {0xFF}, status::kOk},
        {0x0103, {}, status::kBadLength},
        {0x0700, {0}, status::kNotServed},
    };
    for (const auto& c : cases) {
        const codec::Frame reply = host.request(c.command, c.request);
        EXPECT_EQ(reply.status(), c.status) << std::hex << c.command;
        // Even a refusal comes back as an ordinary reply, so the high nibble is checked on every
        // case.
        EXPECT_EQ(reply.flag & 0xF0, 0x40);
    }
    // An unserved command that asked for no reply is still refused.
    host.clear();
    // A request that asks for no reply still gets exactly one frame when the command is not
    // served. That frame's whole flag must equal kNotServed, with no 0x40 added.
    host.send(0x0700, {0}, 0x00);
    ASSERT_EQ(host.frames().size(), 1u);
    EXPECT_EQ(host.frames()[0].flag, status::kNotServed);
}

// For every product, the Distinct fixture must differ from the default in every listed field, and
// each output must differ from its neighbour. After that, a few defaults are checked against
// expected numbers.
TEST(SimProcessor, FixturesDefaultsAndDistinctValues) {
    // (offset, size) of every field of a record.
    using Fields = std::vector<std::pair<std::size_t, std::size_t>>;
    const Fields channel{{1, 2}, {3, 2}, {5, 1}, {6, 1}, {7, 2}, {9, 1}, {10, 2}, {12, 1},
                         {13, 1}, {14, 2}, {16, 1}, {17, 1}, {18, 1}, {19, 1}};
    const Fields band{{0, 2}, {2, 2}, {4, 2}, {6, 1}};
    const Fields tone{{1, 2}, {3, 2}, {5, 2}};
    const Fields master{{0, 2}, {2, 1}};
    const Fields sys1{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}};
    const Fields sys2{{1, 1}, {2, 1}, {3, 1}};
    const Fields zone{{0, 2}, {2, 1}};
    // Returns true only if every listed field differs; one equal field makes it false. Two-byte
    // fields are read with wire::u16, so a field holding 0x1234 in both records fails the check
    // even if another field differs.
    const auto differ = [](const std::uint8_t* a, const std::uint8_t* b, const Fields& fields) {
        for (const auto& f : fields) {
            const unsigned va = f.second == 2 ? wire::u16(a + f.first) : a[f.first];
            const unsigned vb = f.second == 2 ? wire::u16(b + f.first) : b[f.first];
            if (va == vb) return false;
        }
        return true;
    };
    for (const ProductShape& shape : products()) {
        SCOPED_TRACE(shape.name);
        const State d = make_default_state(shape);
        const State x = make_distinct_state(shape);
        // The Distinct state must hold exactly one output record per output of the product.
        ASSERT_EQ(x.outputs.size(), std::size_t(shape.outputs));
        for (int i = 0; i < shape.outputs; ++i) {
            EXPECT_EQ(x.outputs[i].channel[channel_rec::kIndex], i);
            EXPECT_TRUE(differ(d.outputs[i].channel.data(), x.outputs[i].channel.data(), channel)) << "output " << i;
            for (int b = 0; b < shape.bands; ++b) {
                EXPECT_TRUE(differ(d.outputs[i].bands[b].data(), x.outputs[i].bands[b].data(), band))
                    << "output " << i << " band " << b;
            }
            // Comparing neighbours catches a fixture that gives every output the same values.
            if (i > 0) {
                EXPECT_NE(x.outputs[i], x.outputs[i - 1]);
            }
        }
        // Mixer 0 is skipped. Every cell of every other mixer must change.
        for (int k = 1; k < kSourceCount; ++k) {
            for (std::size_t c = 0; c < d.mixers[k].cells.size(); ++c)
                EXPECT_NE(d.mixers[k].cells[c], x.mixers[k].cells[c]) << "source " << k;
        }
        EXPECT_TRUE(differ(d.tone.data(), x.tone.data(), tone));
        EXPECT_TRUE(differ(d.master.data(), x.master.data(), master));
        EXPECT_TRUE(differ(d.source.data(), x.source.data(), {{0, 1}, {1, 1}}));
        for (std::size_t k = 0; k < kInputVolumeSize; ++k) EXPECT_NE(d.input_volume[k], x.input_volume[k]);
        EXPECT_TRUE(differ(d.sys1.data(), x.sys1.data(), sys1));
        EXPECT_TRUE(differ(d.sys2.data(), x.sys2.data(), sys2));
        for (std::size_t k = 0; k < kSourceListSize; ++k) {
            // Source list entry k belongs to source k + 1, and only sources the product has are
            // required to differ.
            if (shape.present[k + 1]) {
                EXPECT_NE(d.source_list[k], x.source_list[k]);
            }
        }
        for (int z = 0; z < kZoneCount; ++z) EXPECT_TRUE(differ(d.zones[z].data(), x.zones[z].data(), zone));
        EXPECT_NE(d.lock[0], x.lock[0]);
        EXPECT_NE(d.current_preset, x.current_preset);
        for (int i = 0; i < kPresetSlots; ++i) EXPECT_NE(d.preset_names[i], x.preset_names[i]);
        EXPECT_NE(d.storage, x.storage);
        EXPECT_NE(d.bluetooth, x.bluetooth);
        EXPECT_NE(d.aptx, x.aptx);
        EXPECT_NE(d.usb_audio, x.usb_audio);
    }

    // Defaults from the product table.
    const auto xover = [](const State& s, int out) {
        // The crossover is returned as high-pass frequency, character and slope, followed by the
        // same three for the low-pass.
        const ChannelRecord& c = s.outputs[out].channel;
        return std::vector<int>{wire::u16(c, channel_rec::kHpFreq), c[channel_rec::kHpChar], c[channel_rec::kHpSlope],
                                wire::u16(c, channel_rec::kLpFreq), c[channel_rec::kLpChar], c[channel_rec::kLpSlope]};
    };
    const State k615 = make_default_state(*find_product("KRVA615"));
    // Output 8's speaker word must equal the packing of the parts 3, 6 and 0.
    EXPECT_EQ(wire::u16(k615.outputs[8].channel, channel_rec::kSpeaker), wire::speaker_word(3, 6, 0));
    // Output 8 has a high-pass at 27 and a low-pass at 80, both with slope 2.
    EXPECT_EQ(xover(k615, 8), (std::vector<int>{27, 0, 2, 80, 0, 2}));
    // Output 5 is open from 20 to 20000 with slope 0 on both sides.
    EXPECT_EQ(xover(k615, 5), (std::vector<int>{20, 0, 0, 20000, 0, 0}));
    EXPECT_EQ(xover(k615, 0), (std::vector<int>{70, 0, 2, 20000, 0, 2}));
    // The default equaliser is bypassed. Its last band, 30, sits at raw frequency 20000 with raw Q
    // 4320.
    EXPECT_EQ(k615.outputs[0].channel[channel_rec::kEqState], channel_rec::kEqBypassed);
    EXPECT_EQ(wire::u16(k615.outputs[0].bands[30], band_rec::kFreq), 20000);
    EXPECT_EQ(wire::u16(k615.outputs[0].bands[30], band_rec::kQ), 4320);
    const State k524 = make_default_state(*find_product("KRVA524"));
    // On KRVA524, source 1 has 2 rows with 228 on the diagonal and 0 off it, and source 3 has 4
    // rows.
    EXPECT_EQ(k524.mixers[1].rows, 2);
    EXPECT_EQ(k524.mixers[1].at(0, 0), 228);
    EXPECT_EQ(k524.mixers[1].at(1, 1), 228);
    EXPECT_EQ(k524.mixers[1].at(0, 1), 0);
    EXPECT_EQ(k524.mixers[3].rows, 4);
    EXPECT_EQ(k524.mixers[3].at(1, 5), 228);
    const State wz = make_default_state(*find_product("WZ36"));
    EXPECT_EQ(xover(wz, 6), (std::vector<int>{70, 0, 2, 20000, 0, 2}));  // position 7
    const State plw = make_default_state(*find_product("PLW838"));
    EXPECT_EQ(xover(plw, 15), (std::vector<int>{20, 0, 0, 20000, 0, 0}));
    // The default sys1 record is 13 bytes and ends with 0xFF.
    EXPECT_EQ(bytes_of(k615.sys1), (Bytes{5, 50, 0, 2, 15, 10, 0, 0, 0, 0, 0, 0, 0xFF}));
    EXPECT_EQ(bytes_of(k615.source), (Bytes{3, 0}));
}

// A fault belongs to one command. A count such as 2 fires once, on that numbered upcoming request;
// without a count, the fault fires on every request until it is cleared.
TEST(SimProcessor, FaultsDoWhatTheySay) {
    Processor p("KRVA615");
    SimHost host(p);
    const Bytes channel0 = bytes_of(p.state().outputs[0].channel);

    // Status on the second request only; the request is not applied.
    p.add_fault(0x0202, Fault::answer(status::kBusy), 2);
    // The first request is untouched, so the fault waits for the second.
    EXPECT_EQ(host.request(0x0202, {0}).payload, channel0);
    const codec::Frame busy = host.request(0x0202, {0});
    // The busy reply keeps the 0x40 bit, adds the status and carries no payload.
    EXPECT_EQ(busy.flag, 0x40 | status::kBusy);
    EXPECT_TRUE(busy.payload.empty());
    // The third request is answered normally again, because the fault fired only once.
    EXPECT_EQ(host.request(0x0202, {0}).payload, channel0);

    // Truncate keeps a valid frame with a shorter payload.
    p.add_fault(0x0202, Fault::truncate(10), 1);
    // Only the first 10 payload bytes remain, in a frame the host still parses.
    EXPECT_EQ(host.request(0x0202, {0}).payload, Bytes(channel0.begin(), channel0.begin() + 10));

    // Drop: no answer at all; every time until cleared.
    p.add_fault(0x0302, Fault::drop());
    host.clear();
    host.send(0x0302, {0});
    host.send(0x0302, {0});
    // Neither send produced any bytes at all on the host side.
    EXPECT_TRUE(host.calls().empty());
    p.clear_faults();
    // After clearing, the master read comes back with its 3-byte record.
    EXPECT_EQ(host.request(0x0302, {0}).payload.size(), 3u);

    // Faults cleared for one command stay armed for the others.
    p.add_fault(0x0202, Fault::answer(status::kRefused));
    p.add_fault(0x0302, Fault::answer(status::kRefused));
    // Clearing by command removes only 0x0202's fault; 0x0302's still refuses.
    p.clear_faults(0x0202);
    EXPECT_EQ(host.request(0x0202, {0}).payload, channel0);
    EXPECT_EQ(host.request(0x0302, {0}).flag, 0x40 | status::kRefused);
    p.clear_faults();

    // Corrupt CRC: the host's parser rejects the frame.
    p.add_fault(0x0302, Fault::corrupt_crc(), 1);
    host.clear();
    host.send(0x0302, {0});
    EXPECT_TRUE(host.frames().empty());
    // The corrupted frame is counted as one parse error and yields no frame.
    EXPECT_EQ(host.parse_errors(), 1u);

    // Garbage before the answer, which still parses.
    p.add_fault(0x0302, Fault::prefix_garbage({0x01, 0xAA, 0x02}), 1);
    host.clear();
    host.send(0x0302, {0});
    const auto garbled = host.calls();
    ASSERT_FALSE(garbled.empty());
    // The three garbage bytes come first in the same call, and the parser skips them to find the
    // one frame.
    EXPECT_EQ(Bytes(garbled[0].bytes.begin(), garbled[0].bytes.begin() + 3), (Bytes{0x01, 0xAA, 0x02}));
    EXPECT_EQ(host.frames().size(), 1u);

    // Hold keeps the answer until released, then it comes together with the next reply.
    p.set_chunking(Chunking::Packed);
    p.add_fault(0x0304, Fault::hold(), 1);
    host.clear();
    host.send(0x0304, {0});
    EXPECT_TRUE(host.calls().empty());
    EXPECT_EQ(p.held_count(), 1u);
    // The held 0x0304 answer is queued ahead of the next reply, so it arrives first in the same
    // call.
    p.release_held(Attach::BeforeNextReply);
    host.send(0x0302, {0});
    ASSERT_EQ(host.calls().size(), 1u);
    const auto frames = host.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].command, 0x0304);
    EXPECT_EQ(frames[1].command, 0x0302);
    // Whole chunking is restored so that later sections see one frame per call.
    p.set_chunking(Chunking::Whole);

    // Delay: the answer is not delivered before its time.
    p.add_fault(0x0302, Fault::delay_by(milliseconds(30)), 1);
    host.clear();
    const auto sent = std::chrono::steady_clock::now();
    host.send(0x0302, {0});
    ASSERT_EQ(host.calls().size(), 1u);
    // The call's arrival time is measured from just before the send.
    EXPECT_GE(host.calls()[0].time - sent, milliseconds(30));

    // Silence: requests are taken by nobody until it ends.
    p.set_silent(true);
    host.clear();
    host.send(0x0103, {0});
    EXPECT_TRUE(host.calls().empty());
    p.set_silent(false);
    // Once silence ends, the processor answers again with the full 8-byte 0x0103 payload.
    EXPECT_EQ(host.request(0x0103, {0}).payload.size(), 8u);
}

TEST(SimProcessor, OwnSideChangesAndPushedFrames) {
    Processor p("KRVA615");
    SimHost host(p);
    // The volume arrives in the 0x0103 reply as DB 01, the little-endian word 475. The second
    // argument shows up as the next byte, 1.
    p.set_master_volume_local(wire::gain(-12.5), 1);
    p.press_source_button(6);
    // The source button sets the source byte to 6, and storage reads 1.
    EXPECT_EQ(host.request(0x0103, {0}).payload, (Bytes{0xDB, 0x01, 1, 1, 6, 0, 0, 0}));

    host.clear();
    p.push_device_report(1);
    p.push_limiter_active({0x80 | 2, 5});
    p.push_swc_report(1, 3, 4);
    // Pushed frames are sent from the processor's own side, so wait_idle must pass before frames()
    // is read.
    ASSERT_TRUE(p.wait_idle());
    const auto frames = host.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].command, 0x0109);
    EXPECT_EQ(frames[0].payload, Bytes{1});
    // Unsolicited frames carry flag 0x00, not the 0x40 of a reply.
    EXPECT_EQ(frames[0].flag, 0x00);
    EXPECT_EQ(frames[1].command, 0x0310);
    // The two bytes given are sent behind a leading byte 2, and the swc report below gets the same
    // prefix.
    EXPECT_EQ(frames[1].payload, (Bytes{2, 0x82, 5}));
    EXPECT_EQ(frames[2].command, 0x040e);
    EXPECT_EQ(frames[2].payload, (Bytes{2, 1, 3, 4}));

    // A frame attached to the next reply shares its call when packed.
    p.set_chunking(Chunking::Packed);
    host.clear();
    p.push_frame(0x0109, {1}, Attach::AfterNextReply);
    ASSERT_TRUE(p.wait_idle());
    // AfterNextReply holds the frame back, so nothing is sent until a reply goes out.
    EXPECT_TRUE(host.calls().empty());
    host.send(0x0302, {0});
    ASSERT_EQ(host.calls().size(), 1u);
    ASSERT_EQ(host.frames().size(), 2u);
    // The pushed frame follows the reply inside the same call.
    EXPECT_EQ(host.frames()[1].command, 0x0109);
}

TEST(SimProcessor, ChunkingAndReports) {
    Processor p("KRVA615");
    SimHost host(p);
    const Bytes request{0, 0, 31};  // answer: 3 + 31 x 7 payload bytes, a 229-byte frame
    const auto sizes = [&] {
        std::vector<std::size_t> s;
        for (const ReceivedCall& c : host.calls()) s.push_back(c.bytes.size());
        return s;
    };
    host.request(0x0308, request);
    // In Whole mode the 229-byte frame is cut into 63-byte calls: 3 × 63 = 189, leaving 40 for the
    // fourth.
    EXPECT_EQ(sizes(), (std::vector<std::size_t>{63, 63, 63, 40}));
    p.set_chunking(Chunking::OneByte);
    host.request(0x0308, request);
    // OneByte delivers each of the 229 bytes in its own call.
    EXPECT_EQ(sizes(), std::vector<std::size_t>(229, 1));
    // Random chunking is seeded with 7. Chunks vary between 1 and 63 bytes, still sum to 229, and
    // here number more than four.
    p.set_chunking(Chunking::Random, 7);
    const codec::Frame whole = host.request(0x0308, request);
    // The payload is 3 + 31 × 7 = 220 bytes, so the frame adds 9 bytes around it.
    EXPECT_EQ(whole.payload.size(), 220u);
    std::size_t total = 0;
    for (std::size_t s : sizes()) {
        EXPECT_GE(s, 1u);
        EXPECT_LE(s, 63u);
        total += s;
    }
    EXPECT_EQ(total, 229u);
    EXPECT_GT(sizes().size(), 4u);

    // Reports in and out: [n][n bytes][zero padding].
    p.set_chunking(Chunking::Whole);
    std::mutex m;
    std::vector<std::array<std::uint8_t, 64>> reports;
    p.set_report_receiver([&](const std::uint8_t* r) {
        std::lock_guard<std::mutex> lk(m);
        reports.emplace_back();
        std::copy(r, r + 64, reports.back().begin());
    });
    const Bytes frame = codec::encode(0x0308, 0x80, request);
    std::uint8_t out[64] = {};
    // An outgoing report holds the length n in byte 0 and the frame in the n bytes after it.
    out[0] = std::uint8_t(frame.size());
    std::copy(frame.begin(), frame.end(), out + 1);
    EXPECT_EQ(p.host_write_report(out, 64), 64);
    out[0] = 64;
    // A length of 64 cannot fit after the length byte of a 64-byte report, so the write is refused
    // with -1.
    EXPECT_EQ(p.host_write_report(out, 64), -1);
    ASSERT_TRUE(p.wait_idle());
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[3][0], 40);
    // The last report holds 40 bytes, at indexes 1 to 40, and zeros from index 41 to the end.
    for (std::size_t i = 41; i < 64; ++i) EXPECT_EQ(reports[3][i], 0);
    codec::StreamParser parser;
    std::vector<codec::Frame> got;
    // One parser is fed every report in turn, because the frame spans all four.
    for (const auto& r : reports) parser.feed(r.data() + 1, r[0], got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, whole.payload);

    // Without a receiver the reports wait for read_report.
    p.set_report_receiver(nullptr);
    // With both receivers removed, replies queue inside the processor instead of being delivered.
    p.set_receiver(nullptr);
    // Nothing is queued yet, so read_report returns 0.
    EXPECT_EQ(p.read_report(out, 0), 0);
    EXPECT_EQ(p.host_write(frame.data(), int(frame.size())), int(frame.size()));
    int count = 0;
    // Reading stops at the first report with fewer than 63 bytes, which is the 40-byte tail of the
    // frame.
    while (p.read_report(out, 1000) == 64) {
        ++count;
        if (out[0] < 63) break;
    }
    EXPECT_EQ(count, 4);
}

TEST(SimProcessor, FullSpeedUsbTakesOneMillisecondPerReport) {
    Processor p("KRVA615");
    SimHost host(p);
    p.set_timing(Timing::usb_full_speed());
    // The start time is taken before the send, so the measured times include the request's own
    // report period.
    const auto start = std::chrono::steady_clock::now();
    host.send(0x0308, {0, 0, 31});  // one report out, four back
    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 4u);
    // One report out, then report k back no earlier than k + 1 periods after the request.
    for (std::size_t k = 0; k < calls.size(); ++k) EXPECT_GE(calls[k].time - start, milliseconds(2 + k)) << k;
}

TEST(SimProcessor, LatencyDelaysTheAnswerOnTopOfTheUsbPipe) {
    Processor p("KRVA615");
    SimHost host(p);
    p.set_timing(Timing::usb_full_speed());
    p.set_latency(milliseconds(50));
    auto start = std::chrono::steady_clock::now();
    host.send(0x0308, {0, 0, 31});
    auto calls = host.calls();
    ASSERT_EQ(calls.size(), 4u);
    // Each report arrives after the 50 ms latency plus the 2 + k ms pipe time of the previous
    // test.
    for (std::size_t k = 0; k < calls.size(); ++k) EXPECT_GE(calls[k].time - start, milliseconds(52 + k)) << k;
    // The reports of one answer still follow each other at the pipe's pace.
    EXPECT_LT(calls[3].time - calls[0].time, milliseconds(40));

    // Back on time.
    p.set_latency(milliseconds(0));
    host.clear();
    start = std::chrono::steady_clock::now();
    host.send(0x0308, {0, 0, 31});
    calls = host.calls();
    ASSERT_EQ(calls.size(), 4u);
    // With latency back at zero, the first report arrives well under 40 ms.
    EXPECT_LT(calls[0].time - start, milliseconds(40));
}

TEST(SimProcessor, FrameLogHookAndStop) {
    Processor p("KRVA615");
    SimHost host(p);
    std::atomic<int> hooked{0};
    // The hook runs before the request is answered, so a one-shot fault added inside it already
    // applies to that same request.
    p.set_request_hook([&](const LogEntry& e) {
        if (e.command == 0x0202) {
            ++hooked;
            p.add_fault(0x0202, Fault::answer(status::kRefused), 1);  // the hook may steer this request
        }
    });
    EXPECT_EQ(host.request(0x0202, {1}).status(), status::kRefused);
    // The goodbye is logged as a request but produces no Sent entry, because it wants no reply.
    host.send(0x0102, {0}, 0x00);
    EXPECT_EQ(hooked.load(), 1);
    EXPECT_EQ(p.requests(), (std::vector<std::uint16_t>{0x0202, 0x0102}));
    const auto log = p.log();
    // The log holds three entries: the 0x0202 request, its refused answer, and the goodbye
    // request.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].dir, LogEntry::Dir::Request);
    EXPECT_EQ(log[0].flag, 0x80);
    EXPECT_EQ(log[0].payload, Bytes{1});
    EXPECT_EQ(log[1].dir, LogEntry::Dir::Sent);
    EXPECT_EQ(log[1].flag, 0x40 | status::kRefused);
    EXPECT_LE(log[0].time, log[1].time);
    p.clear_log();
    EXPECT_TRUE(p.log().empty());

    // A second stop is accepted. After stop, host_write still takes the bytes, but nothing is
    // processed: wait_idle times out, no calls arrive and no requests are logged.
    p.stop();
    p.stop();
    host.clear();
    const Bytes frame = codec::encode(0x0103, 0x80, Bytes{0});
    EXPECT_EQ(p.host_write(frame.data(), int(frame.size())), int(frame.size()));
    EXPECT_FALSE(p.wait_idle(10));
    EXPECT_TRUE(host.calls().empty());
    EXPECT_TRUE(p.requests().empty());
}
