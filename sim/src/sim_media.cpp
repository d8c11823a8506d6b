// The music player (0x0601..0x0606): playback state, song-list information,
// song-list pages and song information.
//
// Requests (numbers little-endian):
//   0x0601 [state, loop, mode], 0xFF = unchanged; state 0..2, or 3 next
//          song / 4 previous song; loop and mode 0..1 -> [state, loop, mode]
//   0x0602 [0] -> [state, loop, mode]
//   0x0603 [0] -> [u32 song count, value, 16 info bytes]
//   0x0604 [u32 start, u8 count] -> [n, n x {u32 id, u8 a, u8 b, a name
//          bytes, b path bytes}], at most 8 songs and as many as fit one
//          frame; without songs [0, 1 past the end of the list, else 0]
//   0x0605 [u32 index] plays the song (state 1) -> its information
//   0x0606 [u32 index] -> [u32 n1, u16 n2, u16 n3, u32 n4, four text
//          lengths, name, text1, text2, text3]
// The player answers its queries 0x0602..0x0606 even when they do not ask
// for a reply; the playback setting 0x0601 is answered only when asked.
#include "dsp_sim_media.h"
#include "family.h"

#include <algorithm>

namespace dsp_sim::family {

struct MediaData {
    MediaPlayer player;
};

namespace {

constexpr std::uint8_t kUnchanged = wire::kUnchanged8;
constexpr std::uint8_t kNext = 3, kPrev = 4, kPlaying = 1;
constexpr std::size_t kListPage = 8;
constexpr std::size_t kTextMax = 255;
constexpr std::size_t kMaxPayload = 1024;

// A query's answer: the reply when one was asked for, else a frame of the
// player's own.
void answer(Context& ctx, const Request& rq, Reply& rp, std::vector<std::uint8_t> payload) {
    if (rq.wants_reply())
        rp.payload = std::move(payload);
    else
        ctx.push(rq.command, std::move(payload));
}

std::vector<std::uint8_t> play_state(const MediaPlayer& p) { return {p.state, p.loop, p.mode}; }

void on_playback_set(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 3)) return;
    MediaPlayer& p = ctx.extensions.get<MediaData>().player;
    const std::uint8_t state = rq.data[0], loop = rq.data[1], mode = rq.data[2];
    if (!wire::byte_ok(state, kPrev) || !wire::byte_ok(loop, 1) || !wire::byte_ok(mode, 1))
        return rp.fail(status::kBadIndex);
    const std::size_t n = p.songs.size();
    if (state == kNext) {
        if (n) p.current = (p.current + 1) % n;
    } else if (state == kPrev) {
        if (n) p.current = (p.current + n - 1) % n;
    } else if (state != kUnchanged) {
        p.state = state;
    }
    if (loop != kUnchanged) p.loop = loop;
    if (mode != kUnchanged) p.mode = mode;
    rp.payload = play_state(p);
}

void on_playback_status(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 1)) return;
    answer(ctx, rq, rp, play_state(ctx.extensions.get<MediaData>().player));
}

void on_song_list_info(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 1)) return;
    const MediaPlayer& p = ctx.extensions.get<MediaData>().player;
    std::vector<std::uint8_t> out;
    wire::append_u32(out, static_cast<std::uint32_t>(p.songs.size()));
    out.push_back(p.list_value);
    out.insert(out.end(), p.list_info.begin(), p.list_info.end());
    answer(ctx, rq, rp, std::move(out));
}

std::string cut(const std::string& s, std::size_t max) { return s.substr(0, std::min(s.size(), max)); }

void on_song_list(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 5)) return;
    const MediaPlayer& p = ctx.extensions.get<MediaData>().player;
    const std::uint32_t start = wire::u32(rq.data);
    const std::size_t want = std::min<std::size_t>(rq.data[4], kListPage);
    std::vector<std::uint8_t> out{0};
    for (std::size_t i = start; i < p.songs.size() && out[0] < want; ++i) {
        const MediaSong& s = p.songs[i];
        const std::string name = cut(s.name, kTextMax), path = cut(s.path, kTextMax);
        if (out.size() + 6 + name.size() + path.size() > kMaxPayload) break;
        wire::append_u32(out, s.id);
        out.push_back(static_cast<std::uint8_t>(name.size()));
        out.push_back(static_cast<std::uint8_t>(path.size()));
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), path.begin(), path.end());
        ++out[0];
    }
    if (out[0] == 0) out.push_back(start >= p.songs.size() ? 1 : 0);
    answer(ctx, rq, rp, std::move(out));
}

std::vector<std::uint8_t> song_info(const MediaSong& s) {
    std::vector<std::uint8_t> out;
    wire::append_u32(out, s.n1);
    wire::append_u16(out, s.n2);
    wire::append_u16(out, s.n3);
    wire::append_u32(out, s.n4);
    std::size_t room = kMaxPayload - 16;
    std::string texts[4];
    const std::string* from[4] = {&s.name, &s.text1, &s.text2, &s.text3};
    for (int i = 0; i < 4; ++i) {
        texts[i] = cut(*from[i], std::min(kTextMax, room));
        room -= texts[i].size();
        out.push_back(static_cast<std::uint8_t>(texts[i].size()));
    }
    for (const std::string& t : texts) out.insert(out.end(), t.begin(), t.end());
    return out;
}

void on_play_song(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 4)) return;
    MediaPlayer& p = ctx.extensions.get<MediaData>().player;
    const std::uint32_t index = wire::u32(rq.data);
    if (index >= p.songs.size()) return rp.fail(status::kBadIndex);
    p.current = index;
    p.state = kPlaying;
    answer(ctx, rq, rp, song_info(p.songs[index]));
}

void on_song_info(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 4)) return;
    const MediaPlayer& p = ctx.extensions.get<MediaData>().player;
    const std::uint32_t index = wire::u32(rq.data);
    if (index >= p.songs.size()) return rp.fail(status::kBadIndex);
    answer(ctx, rq, rp, song_info(p.songs[index]));
}

}  // namespace

void register_media(Registry& r) {
    r.add(0x0601, on_playback_set);
    r.add(0x0602, on_playback_status);
    r.add(0x0603, on_song_list_info);
    r.add(0x0604, on_song_list);
    r.add(0x0605, on_play_song);
    r.add(0x0606, on_song_info);
}

}  // namespace dsp_sim::family

namespace dsp_sim {

MediaPlayer media_player(Processor& processor) {
    MediaPlayer out;
    processor.with_extension<family::MediaData>([&](family::MediaData& d) { out = d.player; });
    return out;
}

void media_load_player(Processor& processor, const MediaPlayer& player) {
    processor.with_extension<family::MediaData>([&](family::MediaData& d) { d.player = player; });
}

}  // namespace dsp_sim
