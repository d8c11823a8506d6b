// The player on the second link, against a second simulated processor that
// serves that link: the frame each call writes, the order of the range and
// link checks, song-list pages and song information reaching the caller and
// the media callback, failures of the player, closing the link (also while
// a request waits), and the debugging helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "dsp_sim_codec.h"
#include "dsp_sim_media.h"
#include "support/linked_sim.h"
#include "support/sim_requests.h"
#include "xds_media.h"
#include "xdsp_media_internal.h"
#include "xdsp_product_v2.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using dsp_sim::Fault;
using dsp_sim::MediaPlayer;
using dsp_sim::MediaSong;

// Command numbers as the player logs them; the tables below expect each call's frame under one of
// these.
constexpr std::uint16_t kSet = 0x0601, kStatus = 0x0602, kListInfo = 0x0603, kList = 0x0604, kPlay = 0x0605,
                        kInfo = 0x0606;

// Player answers handed to the media callback (on the player's thread),
// copied there.
struct MediaLog {
    // One recorded answer. Data stays empty when the callback was handed a null pointer, so a kind
    // without a payload still counts as an event.
    struct Event {
        int kind;
        Bytes data;
    };
    std::mutex m;
    std::condition_variable cv;
    std::vector<Event> events;

    // One log for the whole run. The callback is a plain function with no context argument, so it
    // can reach the log only through this static, which is built on first use.
    static MediaLog& get() {
        static MediaLog log;
        return log;
    }
    // Bytes to copy for each kind. The play state is three bytes (state, loop, mode, compared
    // later as {2, 1, 0}), the empty-list answer is one byte and the others are their whole
    // struct. An unknown kind copies nothing.
    static std::size_t size_of(int kind) {
        switch (kind) {
        case XDSP_MEDIA_PLAY_STATE: return 3;
        case XDSP_MEDIA_SONG_LIST_INFO: return sizeof(tMediaSongListInfo);
        case XDSP_MEDIA_SONG_LIST: return sizeof(tMediaSongList);
        case XDSP_MEDIA_SONG_INFO: return sizeof(tMediaSongInfo);
        case XDSP_MEDIA_SONG_LIST_EMPTY: return 1;
        default: return 0;
        }
    }
    // Runs on the player's thread while tests read on their own, so the push happens under the
    // mutex and any waiter on cv is woken after each event.
    static void callback(int kind, const void* data) {
        MediaLog& l = get();
        const auto* p = static_cast<const std::uint8_t*>(data);
        std::lock_guard<std::mutex> lock(l.m);
        l.events.push_back({kind, p ? Bytes(p, p + size_of(kind)) : Bytes()});
        l.cv.notify_all();
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m);
        events.clear();
    }
    // Swapping under the lock hands back every event so far exactly once and leaves the log empty
    // for the next check.
    std::vector<Event> take() {
        std::lock_guard<std::mutex> lock(m);
        std::vector<Event> out;
        out.swap(events);
        return out;
    }
};

// A second callback, to show that a refused registration keeps the first.
int g_other_calls = 0;
// Counts calls only; the test resets g_other_calls before it registers this callback.
void other_callback(int, const void*) { ++g_other_calls; }

// Rebuilds an answer struct from its recorded bytes. On a size mismatch it records a failure and
// returns a zeroed T rather than copying a wrong length.
template <class T>
T as(const MediaLog::Event& e) {
    T out{};
    EXPECT_EQ(e.data.size(), sizeof out);
    if (e.data.size() == sizeof out) std::memcpy(&out, e.data.data(), sizeof out);
    return out;
}

// Three songs chosen so the tests can trace edge cases. The second song's 255-byte name fills a
// 256-byte buffer together with its terminator, and its 40-character artist comes back cut to 31.
// The first song's 0xFFFF field reads back as -1.
MediaPlayer three_songs() {
    MediaPlayer p;
    p.state = 2;
    p.loop = 1;
    p.mode = 0;
    p.list_value = 0x5A;
    // Sixteen info bytes 0xA0 to 0xAF, so the first and last bytes the host receives can be told
    // apart.
    for (int i = 0; i < 16; ++i) p.list_info[std::size_t(i)] = static_cast<std::uint8_t>(0xA0 + i);
    p.songs = {
        {0x01020304, "first", "/usb/first.mp3", 100, 0xFFFF, 7, 0x11223344, "artist one", "album one", "genre one"},
        {0x00000022, std::string(255, 'n'), "/usb/second.mp3", 200, 3, 8, 9, std::string(40, 'a'), "b", "c"},
        {0x00000033, "third", "/usb/third.mp3", 300, 4, 9, 10, "", "", ""},
    };
    return p;
}

// Frames the host writes, recorded; the writer answers `result` (the frame
// length when it is -1).
struct Recorder {
    // Guards frames against writes from other threads.
    std::mutex m;
    std::vector<Bytes> frames;
    int result = -1;
    // Records every frame whole, then answers the frame length unless result is set. With result
    // 5, a 12-byte frame is reported as a short write.
    static int write(void* ctx, const char* data, int length) {
        auto* r = static_cast<Recorder*>(ctx);
        std::lock_guard<std::mutex> lock(r->m);
        const auto* p = reinterpret_cast<const std::uint8_t*>(data);
        r->frames.emplace_back(p, p + length);
        return r->result < 0 ? length : r->result;
    }
};

// The base fixture's simulator serves the first link; player_ is a second simulated processor
// behind the second link.
class MediaTest : public LinkedSimTest {
protected:
    // Order matters here. The media callback is registered before the link opens so no answer is
    // lost. The receiver feeds the player's output back into the library as data arriving on the
    // second link. The songs are loaded before the first request can reach the player.
    void SetUp() override {
        LinkedSimTest::SetUp();
        // An ASSERT in the base SetUp returns only from that function, so this check stops the
        // rest of the setup after a failed base.
        if (HasFatalFailure()) return;
        MediaLog::get().clear();
        ASSERT_EQ(xdsp_set_media_callback(&MediaLog::callback), 0);
        player_ = std::make_unique<dsp_sim::Processor>();
        player_->set_receiver([](const std::uint8_t* data, std::size_t size) {
            xdsp_com_send_data_port2(data, static_cast<int>(size));
        });
        dsp_sim::media_load_player(*player_, three_songs());
        open_port2();
    }
    // The player stops first so that no answer is fed into a closing link. xdsp_set_media_callback
    // refuses a null pointer (see ARefusedRegistrationKeepsTheCallback), so the callback is
    // cleared through xds_media_set_callback instead.
    void TearDown() override {
        if (player_) player_->stop();
        xdsp_close_port2();
        xds_media_set_callback(nullptr);
        player_.reset();
        LinkedSimTest::TearDown();
    }

    // Opens the second link with the player's writer as its transport. An ASSERT failure here
    // returns only from this helper, and the caller goes on.
    void open_port2() {
        const tCommCfg cfg = {&dsp_sim::Processor::write_callback, player_.get(), 2000};
        ASSERT_EQ(xdsp_open_port2(&cfg), 0);
    }
    dsp_sim::Processor& player() { return *player_; }

    // Requests the player received since the last clear, after everything
    // it sent back was delivered.
    std::vector<dsp_sim::LogEntry> player_requests() {
        // EXPECT rather than ASSERT because the function returns a value; a stuck player is
        // reported and the log is read anyway.
        EXPECT_TRUE(player_->wait_idle());
        return requests_of(*player_);
    }
    // false marks the link as lost through xdsp_dev_link(0, 0), and true restores it. Both act on
    // the library's link state, not on the player.
    void set_link(bool valid) {
        if (valid)
            ASSERT_EQ(xdsp_dev_link_restore(), 0);
        else
            ASSERT_EQ(xdsp_dev_link(0, 0), 0);
    }

private:
    // Owned here so that TearDown can stop and destroy the player before the base fixture tears
    // down.
    std::unique_ptr<dsp_sim::Processor> player_;
};

// Each row is one call with the command, payload and flag byte the player must log. The flag is
// 0x80 on calls that wait for a reply and 0x00 on the rest.
TEST_F(MediaTest, EachCallWritesItsFrameOnTheSecondLink) {
    struct Row {
        const char* name;
        std::function<int()> call;
        std::uint16_t command;
        Bytes payload;
        std::uint8_t flag;
    };
    // Out-parameters live outside the rows because several lambdas capture them by reference.
    char s = 0, l = 0, m = 0;
    int count = 0, value = 0, n = 0, ids[8] = {};
    char info[16];
    // Payloads worked through: playSet writes the state and 0xFF for loop and mode, while loopSet
    // and modeSet fill only their own byte. Song index 258 goes out little-endian as 02 01 00 00,
    // and a list page is that four-byte start followed by one count byte.
    const Row rows[] = {
        {"playSet 2", [] { return xdsp_playback_playSet(2); }, kSet, {0x02, 0xFF, 0xFF}, 0x00},
        {"playSet 0", [] { return xdsp_playback_playSet(0); }, kSet, {0x00, 0xFF, 0xFF}, 0x00},
        {"next", [] { return xdsp_playback_next(); }, kSet, {0x03, 0xFF, 0xFF}, 0x00},
        {"prev", [] { return xdsp_playback_prev(); }, kSet, {0x04, 0xFF, 0xFF}, 0x00},
        {"loopSet 1", [] { return xdsp_playback_loopSet(1); }, kSet, {0xFF, 0x01, 0xFF}, 0x00},
        {"modeSet 1", [] { return xdsp_playback_modeSet(1); }, kSet, {0xFF, 0xFF, 0x01}, 0x00},
        {"getStatus", [&] { return xdsp_playback_getStatus(&s, &l, &m); }, kStatus, {0x00}, 0x80},
        {"songListInfo", [&] { return xdsp_playback_songListInfo(&count, &value, info); }, kListInfo, {0x00}, 0x80},
        {"querySongList 1 2", [&] { return xdsp_playback_querySongList(1, 2, &n, ids, nullptr, nullptr); }, kList,
         {0x01, 0x00, 0x00, 0x00, 0x02}, 0x80},
        {"xmedia status", [] { return xmedia_query_playbackStatus(); }, kStatus, {0x00}, 0x80},
        // Sent without asking for a reply: the player answers these anyway.
        {"xmedia list info", [] { return xmedia_query_songListInfo(); }, kListInfo, {0x00}, 0x00},
        {"xmedia list 258 3", [] { return xmedia_query_songList(258, 3); }, kList, {0x02, 0x01, 0x00, 0x00, 0x03},
         0x00},
        {"xmedia play 258", [] { return xmedia_play_song(258); }, kPlay, {0x02, 0x01, 0x00, 0x00}, 0x00},
        {"xmedia song info 1", [] { return xmedai_query_songInfo(1); }, kInfo, {0x01, 0x00, 0x00, 0x00}, 0x00},
    };
    // The log is cleared for each row, so each call must produce exactly one request.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        player().clear_log();
        EXPECT_EQ(r.call(), 0);
        const auto sent = player_requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].command, r.command);
        EXPECT_EQ(sent[0].payload, r.payload);
        EXPECT_EQ(sent[0].flag, r.flag);
    }
    // Every frame the player received decoded without error.
    EXPECT_EQ(player().rx_errors(), 0u);
    EXPECT_TRUE(sim().wait_idle());
    EXPECT_TRUE(sim().requests().empty()) << "nothing of the player goes to the first link";
}

// Reopening the second link replaces the player's writer with the recorder, so the test sees the
// raw bytes.
TEST_F(MediaTest, FramesAreWholeAndAWriterFailureIsReported) {
    Recorder rec;
    const tCommCfg cfg = {&Recorder::write, &rec, 2000};
    ASSERT_EQ(xdsp_open_port2(&cfg), 0);
    EXPECT_EQ(xdsp_playback_next(), 0);
    EXPECT_EQ(xmedia_play_song(258), 0);
    EXPECT_EQ(xmedia_query_songList(0, 8), 0);
    // None of these three calls waits for a reply, so the recorder holds exactly their three
    // writes.
    ASSERT_EQ(rec.frames.size(), 3u);
    EXPECT_EQ(rec.frames[0], dsp_sim::codec::encode(kSet, 0x00, Bytes{0x03, 0xFF, 0xFF}));
    // Framing adds nine bytes to the three-byte payload.
    EXPECT_EQ(rec.frames[0].size(), 12u);
    EXPECT_EQ(rec.frames[1], dsp_sim::codec::encode(kPlay, 0x00, Bytes{0x02, 0x01, 0x00, 0x00}));
    EXPECT_EQ(rec.frames[2], dsp_sim::codec::encode(kList, 0x00, Bytes{0x00, 0x00, 0x00, 0x00, 0x08}));

    // A short write, and no writer at all, fail every kind of call.
    rec.result = 5;
    // Mixes fire-and-forget calls with getStatus, which waits for a reply; both kinds fail the
    // same way.
    const std::function<int()> calls[] = {
        [] { return xdsp_playback_playSet(1); }, [] { return xmedia_query_playbackStatus(); },
        [] { return xmedia_query_songListInfo(); }, [] { return xmedai_query_songInfo(0); },
        [] {
            char s, l, m;
            return xdsp_playback_getStatus(&s, &l, &m);
        }};
    for (const auto& c : calls) EXPECT_EQ(c(), XDSP_ERR_FAILED);
    // Opening with no configuration still returns 0 but leaves no writer, and every call then
    // fails.
    ASSERT_EQ(xdsp_open_port2(nullptr), 0);
    for (const auto& c : calls) EXPECT_EQ(c(), XDSP_ERR_FAILED);
}

// Checks that come before any frame is sent. For playSet the range check runs first, so 3 is
// refused whether linked or not. loopSet looks at the link first, so 2 is a range error only while
// linked.
TEST_F(MediaTest, RangeAndLinkChecksComeFirstInTheirOrder) {
    struct Row {
        const char* name;
        std::function<int()> call;
        bool link;
        int result;
        bool sends;  // a frame reaches the player anyway
    };
    // Left uninitialised because none of these are read back here.
    char s, l, m;
    int count, value, n, ids[8];
    char info[16];
    const Row rows[] = {
        {"playSet 3 linked", [] { return xdsp_playback_playSet(3); }, true, XDSP_ERR_RANGE, false},
        {"playSet 3 unlinked", [] { return xdsp_playback_playSet(3); }, false, XDSP_ERR_RANGE, false},
        {"playSet -1", [] { return xdsp_playback_playSet(-1); }, true, XDSP_ERR_RANGE, false},
        {"playSet 1 unlinked", [] { return xdsp_playback_playSet(1); }, false, XDSP_ERR_NOT_CONNECTED, false},
        {"next unlinked", [] { return xdsp_playback_next(); }, false, XDSP_ERR_NOT_CONNECTED, false},
        {"prev unlinked", [] { return xdsp_playback_prev(); }, false, XDSP_ERR_NOT_CONNECTED, false},
        {"loopSet 2 linked", [] { return xdsp_playback_loopSet(2); }, true, XDSP_ERR_RANGE, false},
        {"loopSet 2 unlinked", [] { return xdsp_playback_loopSet(2); }, false, XDSP_ERR_NOT_CONNECTED, false},
        {"modeSet -1 linked", [] { return xdsp_playback_modeSet(-1); }, true, XDSP_ERR_RANGE, false},
        {"modeSet 2 unlinked", [] { return xdsp_playback_modeSet(2); }, false, XDSP_ERR_NOT_CONNECTED, false},
        {"songListInfo unlinked", [&] { return xdsp_playback_songListInfo(&count, &value, info); }, false,
         XDSP_ERR_NOT_CONNECTED, false},
        {"querySongList unlinked", [&] { return xdsp_playback_querySongList(0, 2, &n, ids, nullptr, nullptr); },
         false, XDSP_ERR_NOT_CONNECTED, false},
        {"xmedia list info unlinked", [] { return xmedia_query_songListInfo(); }, false, XDSP_ERR_NOT_CONNECTED,
         false},
        {"xmedia list unlinked", [] { return xmedia_query_songList(0, 1); }, false, XDSP_ERR_NOT_CONNECTED, false},
        {"xmedia play unlinked", [] { return xmedia_play_song(0); }, false, XDSP_ERR_NOT_CONNECTED, false},
        {"xmedia info unlinked", [] { return xmedai_query_songInfo(0); }, false, XDSP_ERR_NOT_CONNECTED, false},
        // These two write their frame before they look at the link.
        {"xmedia status unlinked", [] { return xmedia_query_playbackStatus(); }, false, XDSP_ERR_NOT_CONNECTED,
         true},
        {"getStatus unlinked", [&] { return xdsp_playback_getStatus(&s, &l, &m); }, false, XDSP_ERR_NOT_CONNECTED,
         true},
        // Missing out-parameters are refused before anything is sent.
        {"getStatus NULL", [&] { return xdsp_playback_getStatus(&s, nullptr, &m); }, true, XDSP_ERR_FAILED, false},
        {"songListInfo NULL", [&] { return xdsp_playback_songListInfo(&count, &value, nullptr); }, true,
         XDSP_ERR_FAILED, false},
        {"querySongList NULL ids", [&] { return xdsp_playback_querySongList(0, 2, &n, nullptr, nullptr, nullptr); },
         true, XDSP_ERR_FAILED, false},
    };
    // The link is set before the log is cleared, so each row counts only its own frame at the
    // player.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        set_link(r.link);
        player().clear_log();
        EXPECT_EQ(r.call(), r.result);
        // A frame that went out before the link check is still answered by the player, so it shows
        // up as one request.
        EXPECT_EQ(player_requests().size(), r.sends ? 1u : 0u);
    }
}

// ids start at -7 so that an entry the call does not write stays recognisable.
TEST_F(MediaTest, TwoSongsFillTwoEntriesAndLeaveTheThirdAlone) {
    int n = -1;
    int ids[8];
    std::fill(std::begin(ids), std::end(ids), -7);
    // Each text buffer has room for 256 bytes; the guard bytes behind must
    // stay as they are.
    struct Guarded {
        char text[256];
        char guard[8];
    } nm[8], pt[8];
    std::memset(nm, 'x', sizeof nm);
    std::memset(pt, 'y', sizeof pt);
    // Per-entry pointers in the form the call takes them: one buffer per song for names and one
    // for paths.
    char* names[8];
    char* paths[8];
    for (int i = 0; i < 8; ++i) {
        names[i] = nm[i].text;
        paths[i] = pt[i].text;
    }
    // A page from song 0 with two songs. The player has three, so the third slot must stay as it
    // was.
    ASSERT_EQ(xdsp_playback_querySongList(0, 2, &n, ids, names, paths), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(ids[0], 0x01020304);
    EXPECT_EQ(ids[1], 0x22);
    EXPECT_STREQ(names[0], "first");
    EXPECT_STREQ(paths[0], "/usb/first.mp3");
    // 255 characters plus the terminator are exactly the 256 bytes of text.
    EXPECT_EQ(std::string(names[1]), std::string(255, 'n')) << "a 255-byte name fits with its terminator";
    EXPECT_STREQ(paths[1], "/usb/second.mp3");
    EXPECT_EQ(ids[2], -7);
    EXPECT_EQ(nm[2].text[0], 'x');
    EXPECT_EQ(pt[2].text[0], 'y');
    // All eight guards are checked, including slots the call never touched.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(std::string(nm[i].guard, 8), std::string(8, 'x'));
        EXPECT_EQ(std::string(pt[i].guard, 8), std::string(8, 'y'));
    }

    // The answer is taken once: names and paths may be left out, and a page
    // past the end of the list is an answer without songs.
    ASSERT_EQ(xdsp_playback_querySongList(2, 8, &n, ids, nullptr, paths), 0);
    // A page from song 2 with room for 8 leaves only the third song, so n is 1 and ids[0] is
    // overwritten.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ids[0], 0x33);
    EXPECT_STREQ(paths[0], "/usb/third.mp3");
    // n is reset so that an unchanged value is visible. A start of 3 equals the song count, so the
    // call answers XDSP_ERR_NO_DATA and leaves n alone.
    n = -1;
    EXPECT_EQ(xdsp_playback_querySongList(3, 2, &n, ids, names, paths), XDSP_ERR_NO_DATA);
    EXPECT_EQ(n, -1);
}

// Six requests and one frame of the player's own give seven callback events in order: play state,
// list info, list page, song info for song 1, an empty page for start 7, song info when song 0 is
// played, and the play state from the player's frame.
TEST_F(MediaTest, EveryAnswerReachesTheMediaCallbackAsItsKind) {
    char s = 0, l = 0, m = 0;
    ASSERT_EQ(xdsp_playback_getStatus(&s, &l, &m), 0);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(m, 0);
    int count = 0, value = 0;
    char info[16] = {};
    ASSERT_EQ(xdsp_playback_songListInfo(&count, &value, info), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(static_cast<std::uint8_t>(info[15]), 0xAF);
    int n = 0, ids[8];
    ASSERT_EQ(xdsp_playback_querySongList(0, 2, &n, ids, nullptr, nullptr), 0);
    ASSERT_EQ(xmedai_query_songInfo(1), 0);
    ASSERT_EQ(xmedia_query_songList(7, 1), 0);
    ASSERT_EQ(xmedia_play_song(0), 0);
    // Waiting here makes every answer arrive before the injected frame, which fixes the order of
    // the seven events.
    EXPECT_TRUE(player().wait_idle());
    // A playback-state frame of the player's own: 0xFF keeps the stored loop.
    const Bytes own = dsp_sim::codec::encode(kSet, 0x00, Bytes{0x01, 0xFF, 0x00});
    // Fed in as if the player had sent it. With the stored loop of 1, the state becomes {1, 1, 0}.
    EXPECT_EQ(xdsp_com_send_data_port2(own.data(), static_cast<int>(own.size())), 0);

    // take empties the log for any later check.
    const auto ev = MediaLog::get().take();
    ASSERT_EQ(ev.size(), 7u);
    EXPECT_EQ(ev[0].kind, XDSP_MEDIA_PLAY_STATE);
    EXPECT_EQ(ev[0].data, (Bytes{2, 1, 0}));

    EXPECT_EQ(ev[1].kind, XDSP_MEDIA_SONG_LIST_INFO);
    const auto li = as<tMediaSongListInfo>(ev[1]);
    EXPECT_EQ(li.count, 3);
    EXPECT_EQ(li.value, 0x5A);
    EXPECT_EQ(li.info[0], 0xA0);

    EXPECT_EQ(ev[2].kind, XDSP_MEDIA_SONG_LIST);
    const auto list = std::make_unique<tMediaSongList>(as<tMediaSongList>(ev[2]));
    EXPECT_EQ(list->count, 2);
    EXPECT_EQ(list->item[0].id, 0x01020304u);
    EXPECT_STREQ(list->item[0].path, "/usb/first.mp3");
    // The 255-byte name reaches the callback whole.
    EXPECT_EQ(std::strlen(list->item[1].name), 255u);

    EXPECT_EQ(ev[3].kind, XDSP_MEDIA_SONG_INFO);
    const auto song = std::make_unique<tMediaSongInfo>(as<tMediaSongInfo>(ev[3]));
    EXPECT_EQ(song->n1, 200);
    EXPECT_EQ(song->n2, 3);
    EXPECT_EQ(song->n3, 8);
    EXPECT_EQ(song->n4, 9);
    // The 40-character artist comes back as 31 characters.
    EXPECT_EQ(std::string(song->text1), std::string(31, 'a')) << "cut to its field";
    EXPECT_STREQ(song->text2, "b");
    EXPECT_STREQ(song->text3, "c");

    EXPECT_EQ(ev[4].kind, XDSP_MEDIA_SONG_LIST_EMPTY);
    // The empty-page answer carries the single byte 1.
    EXPECT_EQ(ev[4].data, Bytes{1});

    EXPECT_EQ(ev[5].kind, XDSP_MEDIA_SONG_INFO);
    const auto played = std::make_unique<tMediaSongInfo>(as<tMediaSongInfo>(ev[5]));
    EXPECT_STREQ(played->name, "first");
    // The stored 0xFFFF reads back as -1, so the field is taken as a signed 16-bit value.
    EXPECT_EQ(played->n2, -1) << "0xFFFF";
    EXPECT_STREQ(played->text3, "genre one");
    // Reads the simulator's own player state, which is 1 after the play request; the fixture
    // started it at 2.
    EXPECT_EQ(dsp_sim::media_player(player()).state, 1) << "the player plays the song";

    EXPECT_EQ(ev[6].kind, XDSP_MEDIA_PLAY_STATE);
    EXPECT_EQ(ev[6].data, (Bytes{1, 1, 0}));
}

// A null registration fails, and the status answer still reaches the log. A later valid
// registration replaces the log's callback, so only other_callback runs.
TEST_F(MediaTest, ARefusedRegistrationKeepsTheCallback) {
    EXPECT_EQ(xdsp_set_media_callback(nullptr), XDSP_ERR_FAILED);
    char s, l, m;
    ASSERT_EQ(xdsp_playback_getStatus(&s, &l, &m), 0);
    EXPECT_EQ(MediaLog::get().take().size(), 1u);

    g_other_calls = 0;
    EXPECT_EQ(xdsp_set_media_callback(&other_callback), 0);
    ASSERT_EQ(xdsp_playback_getStatus(&s, &l, &m), 0);
    EXPECT_EQ(g_other_calls, 1);
    EXPECT_TRUE(MediaLog::get().take().empty());
}

TEST_F(MediaTest, PlayerFailuresAreMapped) {
    // 50 ms keeps the dropped-answer row short.
    xdsp_port2_set_reply_timeout_us(50 * 1000);
    struct Row {
        const char* name;
        std::uint16_t command;
        Fault fault;
        int result;
    };
    // Each fault answers or withholds one command. Answer 7 maps to a range error, 2 to busy, no
    // answer to a timeout, and a list-info answer cut to 20 bytes to a length error.
    const Row rows[] = {
        {"refused list info", kListInfo, Fault::answer(7), XDSP_ERR_RANGE},
        {"busy list", kList, Fault::answer(2), XDSP_ERR_BUSY},
        {"no status", kStatus, Fault::drop(), XDSP_ERR_TIMEOUT},
        {"short list info", kListInfo, Fault::truncate(20), XDSP_ERR_LENGTH},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Faults are cleared for each row, so only that row's fault applies.
        player().clear_faults();
        player().add_fault(r.command, r.fault);
        // Sentinels show what a failure writes: songListInfo zeroes count, value and all 16 info
        // bytes, querySongList leaves n, and getStatus leaves s.
        char s = 9, l = 9, m = 9;
        int count = 5, value = 5, n = 5, ids[8];
        char info[16];
        std::memset(info, 0x77, sizeof info);
        int st = 0;
        if (r.command == kListInfo) {
            st = xdsp_playback_songListInfo(&count, &value, info);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(value, 0);
            EXPECT_EQ(std::string(info, 16), std::string(16, '\0'));
        } else if (r.command == kList) {
            st = xdsp_playback_querySongList(0, 2, &n, ids, nullptr, nullptr);
            EXPECT_EQ(n, 5);
        } else {
            st = xdsp_playback_getStatus(&s, &l, &m);
            EXPECT_EQ(s, 9);
        }
        EXPECT_EQ(st, r.result);
    }
}

// After close, every call fails with XDSP_ERR_FAILED even with the link marked valid, and each
// prints the line checked below.
TEST_F(MediaTest, AfterCloseEveryCallFindsNoLinkButChecksItsArgumentsFirst) {
    EXPECT_EQ(xdsp_close_port2(), 0);
    // A second close also returns 0.
    EXPECT_EQ(xdsp_close_port2(), 0) << "closing twice";
    struct Row {
        const char* name;
        std::function<int()> call;
        bool link;
        int result;
    };
    char s, l, m;
    int count = 5, value = 5, n, ids[8];
    char info[16];
    // A valid play-state frame, so the feed row fails only because the second link is closed.
    const Bytes frame = dsp_sim::codec::encode(kSet, 0x00, Bytes{0x01, 0x01, 0x01});
    const Row rows[] = {
        {"playSet", [] { return xdsp_playback_playSet(1); }, true, XDSP_ERR_FAILED},
        {"next", [] { return xdsp_playback_next(); }, true, XDSP_ERR_FAILED},
        {"prev", [] { return xdsp_playback_prev(); }, true, XDSP_ERR_FAILED},
        {"loopSet", [] { return xdsp_playback_loopSet(0); }, true, XDSP_ERR_FAILED},
        {"modeSet", [] { return xdsp_playback_modeSet(0); }, true, XDSP_ERR_FAILED},
        {"getStatus", [&] { return xdsp_playback_getStatus(&s, &l, &m); }, true, XDSP_ERR_FAILED},
        {"songListInfo", [&] { return xdsp_playback_songListInfo(&count, &value, info); }, true, XDSP_ERR_FAILED},
        {"querySongList", [&] { return xdsp_playback_querySongList(0, 2, &n, ids, nullptr, nullptr); }, true,
         XDSP_ERR_FAILED},
        {"xmedia status", [] { return xmedia_query_playbackStatus(); }, true, XDSP_ERR_FAILED},
        {"xmedia list info", [] { return xmedia_query_songListInfo(); }, true, XDSP_ERR_FAILED},
        {"xmedia list", [] { return xmedia_query_songList(0, 2); }, true, XDSP_ERR_FAILED},
        {"xmedia play", [] { return xmedia_play_song(1); }, true, XDSP_ERR_FAILED},
        {"xmedia info", [] { return xmedai_query_songInfo(1); }, true, XDSP_ERR_FAILED},
        {"feed", [&] { return xdsp_com_send_data_port2(frame.data(), static_cast<int>(frame.size())); }, true,
         XDSP_ERR_FAILED},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Marking the link valid each time makes the failure come from the closed second link, not
        // from the link check.
        set_link(r.link);
        testing::internal::CaptureStdout();
        const int st = r.call();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(st, r.result);
        EXPECT_NE(out.find("amsg ins is null\n\r"), std::string::npos) << out;
    }
    // The songListInfo row ran on the closed link and still wrote count as 0.
    EXPECT_EQ(count, 0) << "a failed list information is written as zeros";

    // The checks before the transport keep their order and their results.
    EXPECT_EQ(xdsp_playback_playSet(3), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_playback_loopSet(2), XDSP_ERR_RANGE);
    // While unlinked, playSet keeps its range check first, and loopSet, getStatus and the list
    // query report the lost link. getStatus sends no frame now that the second link is closed.
    set_link(false);
    EXPECT_EQ(xdsp_playback_playSet(3), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_playback_loopSet(2), XDSP_ERR_NOT_CONNECTED);
    EXPECT_EQ(xdsp_playback_getStatus(&s, &l, &m), XDSP_ERR_NOT_CONNECTED);
    EXPECT_EQ(xmedia_query_songList(0, 1), XDSP_ERR_NOT_CONNECTED);
    EXPECT_TRUE(player_requests().empty());

    // Opened again, the link works.
    set_link(true);
    // The same player is attached again as the writer.
    open_port2();
    EXPECT_EQ(xdsp_playback_loopSet(0), 0);
    EXPECT_EQ(player_requests().size(), 1u);
}

// The status answer is held so getStatus waits; the hook signals once its request has reached the
// player.
TEST_F(MediaTest, ClosingWhileARequestWaitsLeavesItToTimeOut) {
    xdsp_port2_set_reply_timeout_us(100 * 1000);
    player().add_fault(kStatus, Fault::hold());
    std::promise<void> arrived;
    std::once_flag once;
    player().set_request_hook([&](const dsp_sim::LogEntry& e) {
        // call_once is needed because a second set_value on the promise would throw.
        if (e.command == kStatus) std::call_once(once, [&] { arrived.set_value(); });
    });
    // The waiting call runs on its own thread so the test can close the link under it.
    auto waiting = std::async(std::launch::async, [] {
        char s, l, m;
        return xdsp_playback_getStatus(&s, &l, &m);
    });
    ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Close returns at once and does not wake the waiting call.
    EXPECT_EQ(xdsp_close_port2(), 0);
    // The held answer now finds no second link.
    player().release_held();
    EXPECT_TRUE(player().wait_idle());
    EXPECT_EQ(waiting.get(), XDSP_ERR_TIMEOUT);
    // The hook captures locals by reference, so it is removed before they go out of scope.
    player().set_request_hook(nullptr);
    EXPECT_TRUE(MediaLog::get().take().empty());
}

// A plain test with no fixture, since these helpers need no open library.
TEST(MediaHelpers, DebugLinesAndTheSemaphoreWait) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(xdsp_time_stamp("stamp text"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // Expects the form [hh:mm:ss-ms], then the text, then "\n\r".
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(\[\d\d:\d\d:\d\d-\d{1,3}\] stamp text\n\r)"))) << out;

    testing::internal::CaptureStdout();
    EXPECT_EQ(xdsp_print_time("tick"), 0);
    out = testing::internal::GetCapturedStdout();
    std::smatch mt;
    ASSERT_TRUE(std::regex_match(out, mt, std::regex(R"(tick:(\d{1,3})\n)"))) << out;
    // The number after the colon has at most three digits and stays below 1000.
    EXPECT_LE(std::stoi(mt[1]), 999);

    // A 20 ms wait must make the call take at least that long. It is set back to 0 so later tests
    // do not wait.
    xdsp_sem_test_set_wait_ms(20);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(t_xdsp_sem_test(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));
    xdsp_sem_test_set_wait_ms(0);
}

TEST(MediaWithoutPort2, NothingIsOpenedBeforeTheHostAsks) {
    // Before the library and the second link are opened: no link, no crash.
    EXPECT_EQ(xdsp_playback_playSet(3), XDSP_ERR_RANGE);
    EXPECT_EQ(xdsp_playback_next(), XDSP_ERR_NOT_CONNECTED);
    const std::uint8_t byte = 0;
    // Feeding even one byte fails while the second link has never been opened.
    EXPECT_EQ(xdsp_com_send_data_port2(&byte, 1), XDSP_ERR_FAILED);
}

}  // namespace
