// The simulated music player on its own: stepping through the songs, values
// it refuses, pages that must fit one frame, and queries answered although
// they do not ask for a reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp_sim.h"
#include "dsp_sim_media.h"
#include "support/sim_host.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using dsp_sim::MediaPlayer;
using dsp_sim::MediaSong;

// Builds n songs with ids 1 to n, each of whose strings is text characters long; names and paths
// differ per song by letter.
MediaPlayer songs(std::size_t n, std::size_t text) {
    MediaPlayer p;
    for (std::size_t i = 0; i < n; ++i) {
        MediaSong s;
        s.id = static_cast<std::uint32_t>(i + 1);
        s.name = std::string(text, static_cast<char>('a' + i));
        s.path = std::string(text, static_cast<char>('A' + i));
        s.text1 = s.text2 = s.text3 = std::string(text, 't');
        p.songs.push_back(s);
    }
    return p;
}

TEST(SimMedia, PlaybackSettingStepsAndRefusesUnknownValues) {
    dsp_sim::Processor proc;
    SimHost host(proc);
    dsp_sim::media_load_player(proc, songs(3, 4));
    struct Row {
        Bytes request;
        std::uint8_t status;
        Bytes answer;      // state, loop, mode
        std::size_t current;
    };
    // Request bytes are state, loop and mode, where 0xFF leaves a field as it is; unknown values
    // give status 7 and a four-byte request gives status 6, both with empty answers and the song
    // unchanged.
    const Row rows[] = {
        {{0x02, 0xFF, 0xFF}, 0, {2, 0, 0}, 0},
        {{0x04, 0x01, 0xFF}, 0, {2, 1, 0}, 2},  // previous from the first song wraps
        {{0x03, 0xFF, 0x01}, 0, {2, 1, 1}, 0},  // next from the last song wraps
        {{0x05, 0xFF, 0xFF}, 7, {}, 0},
        {{0xFF, 0x02, 0xFF}, 7, {}, 0},
        {{0x01, 0xFF, 0x00, 0x00}, 6, {}, 0},
    };
    for (const Row& r : rows) {
        const auto f = host.request(0x0601, r.request);
        EXPECT_EQ(f.status(), r.status);
        EXPECT_EQ(f.payload, r.answer);
        EXPECT_EQ(dsp_sim::media_player(proc).current, r.current);
    }
}

TEST(SimMedia, APageOfLongNamesIsCutToOneFrame) {
    dsp_sim::Processor proc;
    SimHost host(proc);
    dsp_sim::media_load_player(proc, songs(8, 300));
    // Names of 300 characters come back cut to 255 each, as the length bytes at 5 and 6 show.
    const auto f = host.request(0x0604, {0, 0, 0, 0, 8});
    ASSERT_EQ(f.status(), 0);
    ASSERT_LE(f.payload.size(), dsp_sim::codec::kMaxPayload);
    // Each song takes 6 + 255 + 255 bytes: one page holds only one of them.
    EXPECT_EQ(f.payload[0], 1);
    EXPECT_EQ(f.payload[5], 255);
    EXPECT_EQ(f.payload[6], 255);

    // The info answer is 16 fixed bytes plus four text lengths held at bytes 12 to 15; index 8 is
    // past the last song and gives status 7.
    const auto info = host.request(0x0606, {7, 0, 0, 0});
    ASSERT_EQ(info.status(), 0);
    EXPECT_LE(info.payload.size(), dsp_sim::codec::kMaxPayload);
    EXPECT_EQ(info.payload.size(), 16u + info.payload[12] + info.payload[13] + info.payload[14] + info.payload[15]);
    EXPECT_EQ(host.request(0x0606, {8, 0, 0, 0}).status(), 7);
}

TEST(SimMedia, QueriesAreAnsweredWithoutAReplyFlag) {
    dsp_sim::Processor proc;
    SimHost host(proc);
    dsp_sim::media_load_player(proc, songs(2, 3));
    struct Row {
        std::uint16_t command;
        Bytes request;
        bool answered;
    };
    const Row rows[] = {
        {0x0601, {0x02, 0xFF, 0xFF}, false},
        {0x0602, {0}, true},
        {0x0603, {0}, true},
        {0x0604, {0, 0, 0, 0, 2}, true},
        {0x0605, {1, 0, 0, 0}, true},
        {0x0606, {0, 0, 0, 0}, true},
    };
    for (const Row& r : rows) {
        host.clear();
        // Flag 0x00 asks for no reply: only the 0x0601 setting stays silent, and each query still
        // answers with flag 0x00.
        host.send(r.command, r.request, 0x00);
        const auto frames = host.frames();
        ASSERT_EQ(frames.size(), r.answered ? 1u : 0u) << std::hex << r.command;
        if (r.answered) {
            EXPECT_EQ(frames[0].command, r.command);
            EXPECT_EQ(frames[0].flag, 0x00);
        }
    }
    // Starting at 2 with only two songs loaded returns a count of 0 and an empty list.
    const auto list = host.request(0x0604, {2, 0, 0, 0, 1});
    EXPECT_EQ(list.payload, (Bytes{0, 1})) << "past the end of the list";
    EXPECT_EQ(dsp_sim::media_player(proc).state, 1) << "playing the song";
}

}  // namespace
