// The player on the second link: opening and feeding the link, the playback
// settings, the song-list queries, the media callback registration, and
// three debugging helpers.
//
// The second link is a transport of its own (2000 ms reply time-out, 2048
// bytes of received data) whose replies go through the model's dispatcher,
// so they update the same model as replies of the first link. The player
// functions consult the first link's link-valid flag.
//
// The instance is held through a counted reference: closing drops the
// link's reference, and the instance is freed once no thread still sending,
// waiting or feeding on it holds one. A function called after the close
// finds no instance and answers as the transport does without one.
#include "xdsp_media.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "audiomsg.h"
#include "audiomsg_internal.h"
#include "qzt_log.h"
#include "xds_cmd.h"
#include "xds_data.h"
#include "xds_media.h"
#include "xds_replies.h"
#include "xds_wire.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"
#include "xdsp_media_internal.h"
#include "xdsp_product_v2.h"

// The callback data of the reply handlers is handed out as the public
// records: the two layouts must agree field by field.
static_assert(int{XDSP_MEDIA_PLAY_STATE} == int{XDS_MEDIA_PLAY_STATE} &&
                  int{XDSP_MEDIA_SONG_LIST_INFO} == int{XDS_MEDIA_LIST_INFO} &&
                  int{XDSP_MEDIA_SONG_LIST} == int{XDS_MEDIA_LIST_ITEMS} &&
                  int{XDSP_MEDIA_SONG_INFO} == int{XDS_MEDIA_SONG_INFO} &&
                  int{XDSP_MEDIA_SONG_LIST_EMPTY} == int{XDS_MEDIA_LIST_EMPTY},
              "media kinds");
static_assert(XDSP_MEDIA_LIST_MAX == XDS_SONG_ITEMS && XDSP_MEDIA_TEXT_SIZE == XDS_SONG_TEXT, "song list sizes");
static_assert(sizeof(tMediaSongListInfo) == sizeof(tXdsSongListInfo) &&
                  offsetof(tMediaSongListInfo, count) == offsetof(tXdsSongListInfo, count) &&
                  offsetof(tMediaSongListInfo, value) == offsetof(tXdsSongListInfo, value) &&
                  offsetof(tMediaSongListInfo, info) == offsetof(tXdsSongListInfo, info) &&
                  sizeof(tMediaSongListInfo::info) == sizeof(tXdsSongListInfo::info),
              "song-list information layout");
static_assert(sizeof(tMediaSongItem) == sizeof(tXdsSongItem) && offsetof(tMediaSongItem, id) == offsetof(tXdsSongItem, id) &&
                  offsetof(tMediaSongItem, name) == offsetof(tXdsSongItem, name) &&
                  offsetof(tMediaSongItem, path) == offsetof(tXdsSongItem, path),
              "song item layout");
static_assert(sizeof(tMediaSongList) == sizeof(tXdsMediaSongList) &&
                  offsetof(tMediaSongList, count) == offsetof(tXdsMediaSongList, count) &&
                  offsetof(tMediaSongList, item) == offsetof(tXdsMediaSongList, item),
              "song list layout");
static_assert(sizeof(tMediaSongInfo) == sizeof(tXdsSongInfo) && offsetof(tMediaSongInfo, n1) == offsetof(tXdsSongInfo, n1) &&
                  offsetof(tMediaSongInfo, n2) == offsetof(tXdsSongInfo, n2) &&
                  offsetof(tMediaSongInfo, n3) == offsetof(tXdsSongInfo, n3) &&
                  offsetof(tMediaSongInfo, n4) == offsetof(tXdsSongInfo, n4) &&
                  offsetof(tMediaSongInfo, name) == offsetof(tXdsSongInfo, name) &&
                  offsetof(tMediaSongInfo, text1) == offsetof(tXdsSongInfo, text1) &&
                  offsetof(tMediaSongInfo, text2) == offsetof(tXdsSongInfo, text2) &&
                  offsetof(tMediaSongInfo, text3) == offsetof(tXdsSongInfo, text3),
              "song information layout");

namespace {

constexpr int kPort2ReplyTimeoutMs = 2000;
constexpr int kPort2RxBuffer = 2048;
constexpr int kSemTestWaitMs = 10000;

// Fields of the playback record 0x0601.
enum PlaybackField { kFieldState = 0, kFieldLoop = 1, kFieldMode = 2, kPlaybackRecord = 3 };

using Port2Ref = std::shared_ptr<tAmsgInstance>;

// State of the second link. Allocated once and never destroyed, like the
// model layer's, so a thread still feeding the link at exit finds it.
struct Port2State {
    Port2Ref transport;  // std::atomic_load / std::atomic_store only
    std::mutex cfg_mutex;
    tCommCfg cfg{};      // the time-out is kept and not used
    std::atomic<int> sem_wait_ms{0};
};

Port2State& port2()
{
    static Port2State* const s = new Port2State();
    return *s;
}

Port2Ref port2_transport() { return std::atomic_load(&port2().transport); }

// The transport's byte writer: the configured write callback, or 0 (a failed
// write) without one.
int forward_frame(const void* frame, int length)
{
    tCommCfg cfg;
    {
        std::lock_guard<std::mutex> lock(port2().cfg_mutex);
        cfg = port2().cfg;
    }
    return xdsp_cfg_write(cfg, frame, length);
}

bool link_valid() { return xdsp_call_link_valid(xds_data()); }

// One frame on the second link, not awaited: the AMSG status (1 without
// the link or on a failed write, both logged by the transport).
int port2_write(int wantReply, int command, const void* payload, int length)
{
    const Port2Ref t = port2_transport();
    return audiomsg_cmd_noWait(t.get(), wantReply, command, payload, length);
}

// One query frame on the second link whose answer arrives later through the
// media callback: 0, or -1 when it could not be written.
int port2_post(int command, const void* payload, int length)
{
    return port2_write(0, command, payload, length) == AMSG_ST_OK ? XDSP_OK : XDSP_ERR_FAILED;
}

// One awaited request on the second link: the AMSG status.
int port2_request(int command, const void* payload, int length)
{
    const Port2Ref t = port2_transport();
    return audiomsg_cmd(t.get(), command, payload, length);
}

// The playback record with one field set, every other one unchanged.
int playback_write(PlaybackField field, int value)
{
    std::uint8_t rec[kPlaybackRecord] = {XDS_WIRE_U8_UNCHANGED, XDS_WIRE_U8_UNCHANGED, XDS_WIRE_U8_UNCHANGED};
    rec[field] = xds_wire_u8(value);
    return xdsp_status_to_error(port2_write(0, XDS_CMD_PLAYBACK_SET, rec, kPlaybackRecord));
}

// The song-list request: u32 start index, u8 count.
struct SongListRequest {
    std::uint8_t b[5];
};
SongListRequest song_list_request(int start, int count)
{
    SongListRequest r{};
    xds_wr32(r.b, static_cast<std::uint32_t>(start));
    r.b[4] = xds_wire_u8(count);
    return r;
}

// A song index request: u32 index.
struct SongIndexRequest {
    std::uint8_t b[4];
};
SongIndexRequest song_index_request(int index)
{
    SongIndexRequest r{};
    xds_wr32(r.b, static_cast<std::uint32_t>(index));
    return r;
}

constexpr std::uint8_t kQueryByte = 0;

// A model text (zero-terminated within its field) into a caller's buffer of
// XDSP_MEDIA_TEXT_SIZE bytes: cut to fit and always terminated.
void copy_song_text(char* dst, const char* src)
{
    const std::size_t n = strnlen(src, XDS_SONG_TEXT);
    xds_copy_text(dst, XDSP_MEDIA_TEXT_SIZE, reinterpret_cast<const std::uint8_t*>(src), static_cast<int>(n));
}

int sem_test_wait_ms()
{
    const int ms = port2().sem_wait_ms.load();
    return ms > 0 ? ms : kSemTestWaitMs;
}

}  // namespace

void xdsp_port2_set_reply_timeout_us(long long microseconds)
{
    const Port2Ref t = port2_transport();
    amsg_set_timeout_us(t.get(), microseconds);
}

void xdsp_sem_test_set_wait_ms(int milliseconds) { port2().sem_wait_ms.store(milliseconds > 0 ? milliseconds : 0); }

extern "C" {

int xdsp_open_port2(const tCommCfg* cfg)
{
    Port2State& s = port2();
    {
        std::lock_guard<std::mutex> lock(s.cfg_mutex);
        s.cfg = tCommCfg{};
        if (cfg) s.cfg = *cfg;
    }
    tAmsgInstance* inst = audiomsg_init(kPort2ReplyTimeoutMs, kPort2RxBuffer);
    if (!inst) return XDSP_ERR_FAILED;
    Port2Ref ref;
    try {
        ref = Port2Ref(inst, audiomsg_free);
    } catch (const std::bad_alloc&) {
        return XDSP_ERR_FAILED;  // the instance was handed to its deleter
    }
    audiomsg_regist_respCmdCB(inst, xds_dispatch_reply, xds_data());
    audiomsg_regist_comWriteCB(inst, forward_frame);
    std::atomic_store(&s.transport, std::move(ref));
    return XDSP_OK;
}

int xdsp_close_port2(void)
{
    // The instance goes when the last thread using it lets go.
    Port2Ref old = std::atomic_exchange(&port2().transport, Port2Ref());
    return XDSP_OK;
}

int xdsp_com_send_data_port2(const void* data, int length)
{
    const Port2Ref t = port2_transport();
    return audiomsg_write_respData(t.get(), data, length);
}

int xdsp_set_media_callback(tMediaCallback cb)
{
    if (!cb) return XDSP_ERR_FAILED;
    xds_media_set_callback(cb);
    return XDSP_OK;
}

int xdsp_playback_playSet(int state)
{
    if (state < 0 || state > XDSP_PLAYBACK_STATE_MAX) return XDSP_ERR_RANGE;
    if (!link_valid()) return XDSP_ERR_NOT_CONNECTED;
    return playback_write(kFieldState, state);
}

int xdsp_playback_next(void)
{
    if (!link_valid()) return XDSP_ERR_NOT_CONNECTED;
    return playback_write(kFieldState, XDSP_PLAYBACK_NEXT);
}

int xdsp_playback_prev(void)
{
    if (!link_valid()) return XDSP_ERR_NOT_CONNECTED;
    return playback_write(kFieldState, XDSP_PLAYBACK_PREV);
}

int xdsp_playback_loopSet(int loop)
{
    if (!link_valid()) return XDSP_ERR_NOT_CONNECTED;
    if (loop < 0 || loop > 1) return XDSP_ERR_RANGE;
    return playback_write(kFieldLoop, loop);
}

int xdsp_playback_modeSet(int mode)
{
    if (!link_valid()) return XDSP_ERR_NOT_CONNECTED;
    if (mode < 0 || mode > 1) return XDSP_ERR_RANGE;
    return playback_write(kFieldMode, mode);
}

int xdsp_playback_getStatus(char* state, char* loop, char* mode)
{
    if (!state || !loop || !mode) return XDSP_ERR_FAILED;
    const int st = port2_request(XDS_CMD_PLAYBACK_STATUS, &kQueryByte, 1);
    if (!link_valid()) return XDSP_ERR_NOT_CONNECTED;
    if (st != AMSG_ST_OK) return xdsp_status_to_error(st);
    const XdsModelGuard guard;
    const tXdsMedia& media = xds_data()->media;
    *state = static_cast<char>(media.play_state);
    *loop = static_cast<char>(media.loop);
    *mode = static_cast<char>(media.mode);
    return XDSP_OK;
}

int xdsp_playback_songListInfo(int* count, int* value, char info[16])
{
    if (!count || !value || !info) return XDSP_ERR_FAILED;
    if (!link_valid()) return XDSP_ERR_NOT_CONNECTED;
    const int st = port2_request(XDS_CMD_PLAYBACK_SONG_LIST_INFO, &kQueryByte, 1);
    if (st != AMSG_ST_OK) {
        *count = 0;
        *value = 0;
        std::memset(info, 0, XDSP_MEDIA_LIST_INFO_SIZE);
        return xdsp_status_to_error(st);
    }
    const XdsModelGuard guard;
    const tXdsSongListInfo& li = xds_data()->media.list_info;
    *count = li.count;
    *value = li.value;
    std::memcpy(info, li.info, XDSP_MEDIA_LIST_INFO_SIZE);
    return XDSP_OK;
}

int xdsp_playback_querySongList(int start, int count, int* itemCount, int* ids, char** names, char** paths)
{
    if (!itemCount || !ids) return XDSP_ERR_FAILED;
    if (!link_valid()) return XDSP_ERR_NOT_CONNECTED;
    const SongListRequest rq = song_list_request(start, count);
    const int st = port2_request(XDS_CMD_PLAYBACK_SONG_LIST_ITEM, rq.b, static_cast<int>(sizeof rq.b));
    if (st != AMSG_ST_OK) return xdsp_status_to_error(st);
    const XdsModelGuard guard;
    tXdsMedia& media = xds_data()->media;
    if (!media.list_valid) return xdsp_status_to_error(AMSG_ST_NO_DATA);
    int n = media.item_count;
    if (n < 0) n = 0;
    if (n > XDS_SONG_ITEMS) n = XDS_SONG_ITEMS;
    *itemCount = n;
    for (int i = 0; i < n; ++i) {
        const tXdsSongItem& it = media.item[i];
        ids[i] = static_cast<int>(it.id);
        if (names && names[i]) copy_song_text(names[i], it.name);
        if (paths && paths[i]) copy_song_text(paths[i], it.path);
    }
    media.list_valid = 0;
    return XDSP_OK;
}

int xmedia_query_playbackStatus(void)
{
    const int st = port2_write(1, XDS_CMD_PLAYBACK_STATUS, &kQueryByte, 1);
    if (!link_valid()) return XDSP_ERR_NOT_CONNECTED;
    return st != AMSG_ST_OK ? XDSP_ERR_FAILED : XDSP_OK;
}

// The player answers these frames although they do not ask for a reply.
int xmedia_query_songListInfo(void)
{
    if (!link_valid()) return XDSP_ERR_NOT_CONNECTED;
    return port2_post(XDS_CMD_PLAYBACK_SONG_LIST_INFO, &kQueryByte, 1);
}

int xmedia_query_songList(int start, int count)
{
    if (!link_valid()) return XDSP_ERR_NOT_CONNECTED;
    const SongListRequest rq = song_list_request(start, count);
    return port2_post(XDS_CMD_PLAYBACK_SONG_LIST_ITEM, rq.b, static_cast<int>(sizeof rq.b));
}

int xmedia_play_song(int index)
{
    if (!link_valid()) return XDSP_ERR_NOT_CONNECTED;
    const SongIndexRequest rq = song_index_request(index);
    return port2_post(XDS_CMD_PLAYBACK_SONG_SET, rq.b, static_cast<int>(sizeof rq.b));
}

int xmedai_query_songInfo(int index)
{
    if (!link_valid()) return XDSP_ERR_NOT_CONNECTED;
    const SongIndexRequest rq = song_index_request(index);
    return port2_post(XDS_CMD_PLAYBACK_SONG_INFO, rq.b, static_cast<int>(sizeof rq.b));
}

int xdsp_time_stamp(const char* text)
{
    qzt_logt_printf(4, "%s\n\r", text ? text : "");
    return XDSP_OK;
}

int xdsp_print_time(const char* text)
{
    using namespace std::chrono;
    const long long ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() % 1000;
    std::printf("%s:%d\n", text ? text : "", static_cast<int>(ms));
    std::fflush(stdout);
    return XDSP_OK;
}

int t_xdsp_sem_test(void)
{
    // A semaphore of count 0 that nothing releases: the wait runs to its end.
    std::mutex m;
    std::condition_variable sem;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(sem_test_wait_ms());
    std::unique_lock<std::mutex> lock(m);
    sem.wait_until(lock, deadline, [] { return false; });
    return XDSP_OK;
}

}  // extern "C"
