// The simulator's own frame codec against the protocol's published frames.
#include "dsp_sim_codec.h"

#include <gtest/gtest.h>

#include <string>

using dsp_sim::codec::encode;
using dsp_sim::codec::Frame;
using dsp_sim::codec::StreamParser;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Both frames are given as the protocol publishes them, and the codec must reproduce them byte for
// byte.
const Bytes kBeat{0xAA, 0x55, 0x00, 0x80, 0x01, 0x00, 0x01, 0x03, 0x00, 0x5E};
const Bytes kGoodbye{0xAA, 0x55, 0x00, 0x00, 0x01, 0x00, 0x01, 0x02, 0x00, 0x70};

// Feeds one parser the stream split at each cut offset, so parser state carries across pieces;
// cuts must rise and stay within the stream. Cuts {63, 126, 1000} on a 1033-byte frame give pieces
// of 63, 63, 874 and 33 bytes.
std::vector<Frame> parse_in_pieces(const Bytes& stream, const std::vector<std::size_t>& cuts,
                                   std::size_t* errors = nullptr) {
    StreamParser p;
    std::vector<Frame> out;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        p.feed(stream.data() + from, cut - from, out);
        from = cut;
    }
    p.feed(stream.data() + from, stream.size() - from, out);
    if (errors) *errors = p.errors();
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& b : parts) all.insert(all.end(), b.begin(), b.end());
    return all;
}

}  // namespace

TEST(SimCodec, CrcCheckValueAndPublishedFrames) {
    const std::string digits = "123456789";
    // 0xA1 is the standard CRC-8/MAXIM check value for the ASCII digits 1 to 9.
    EXPECT_EQ(dsp_sim::codec::crc8_maxim(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()), 0xA1);
    EXPECT_EQ(encode(0x0103, 0x80, Bytes{0}), kBeat);
    EXPECT_EQ(encode(0x0102, 0x00, Bytes{0}), kGoodbye);
}

// 1024 bytes is the largest payload: encoding adds 9 bytes of framing, giving 1033, with the
// length little-endian in bytes 4 and 5, and 1025 bytes yields an empty vector instead of a frame.
TEST(SimCodec, PayloadLimits) {
    const Bytes full(1024, 0x5A);
    const Bytes frame = encode(0x0306, 0x40, full);
    ASSERT_EQ(frame.size(), 1033u);
    EXPECT_EQ(frame[4], 0x00);
    EXPECT_EQ(frame[5], 0x04);
    EXPECT_TRUE(encode(0x0306, 0x40, Bytes(1025, 0)).empty());

    const auto frames = parse_in_pieces(frame, {63, 126, 1000});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, full);

    // A zero-length payload still yields one frame; at(0) throws if none came out.
    const Frame empty = parse_in_pieces(encode(0x0203, 0x40, Bytes{}), {}).at(0);
    EXPECT_EQ(empty.command, 0x0203);
    EXPECT_TRUE(empty.payload.empty());
}

TEST(SimCodec, ParserTakesAnyChunkingAndResyncs) {
    // Every split point of the beat frame gives exactly one frame.
    for (std::size_t cut = 1; cut < kBeat.size(); ++cut) {
        const auto frames = parse_in_pieces(kBeat, {cut});
        ASSERT_EQ(frames.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(frames[0].command, 0x0103);
        EXPECT_EQ(frames[0].flag, 0x80);
        EXPECT_EQ(frames[0].payload, Bytes{0});
    }
    std::vector<std::size_t> every;
    for (std::size_t i = 1; i < kGoodbye.size(); ++i) every.push_back(i);
    EXPECT_EQ(parse_in_pieces(kGoodbye, every).size(), 1u);

    struct Case {
        const char* name;
        Bytes stream;
        std::vector<std::uint16_t> commands;
        std::size_t errors;
    };
    Bytes bad_crc = kBeat;
    bad_crc.back() ^= 0xFF;
    Bytes too_long = kBeat;
    // Length bytes 0x01, 0x04 read little-endian as 0x0401 = 1025, one over the limit.
    too_long[4] = 0x01;  // length 1025
    too_long[5] = 0x04;
    // Garbage before a frame is skipped without an error, while a bad CRC or an oversize length
    // counts one error and the parser resynchronises on the next frame.
    const Case cases[] = {
        {"two frames in one piece", concat({kBeat, kGoodbye}), {0x0103, 0x0102}, 0},
        {"garbage before a frame", concat({Bytes{0x00, 0xAA, 0x13, 0x55, 0xAA}, kBeat}), {0x0103}, 0},
        {"bad CRC, then a good frame", concat({bad_crc, kGoodbye}), {0x0102}, 1},
        {"length above 1024, then a good frame", concat({too_long, kGoodbye}), {0x0102}, 1},
    };
    for (const Case& c : cases) {
        std::size_t errors = 0;
        const auto frames = parse_in_pieces(c.stream, {}, &errors);
        std::vector<std::uint16_t> got;
        for (const Frame& f : frames) got.push_back(f.command);
        EXPECT_EQ(got, c.commands) << c.name;
        EXPECT_EQ(errors, c.errors) << c.name;
    }
}
