// Replies of the player on the second link (0x06xx); each one is handed on
// through the media callback.
#include <cstring>

#include "audiomsg.h"
#include "qzt_log.h"
#include "xds_media.h"
#include "xds_replies.h"
#include "xds_wire.h"

namespace {

// Room kept for each text of the song information.
constexpr int kSongTextCap[4] = {
    static_cast<int>(sizeof(tXdsSongInfo::name)), static_cast<int>(sizeof(tXdsSongInfo::text1)),
    static_cast<int>(sizeof(tXdsSongInfo::text2)), static_cast<int>(sizeof(tXdsSongInfo::text3))};

}  // namespace

int xds_reply_play_state(tXdsData* m, const uint8_t* p, int len)
{
    // The reply must be exactly 3 bytes: play state, loop and mode, in that order.
    if (len != 3) return AMSG_ST_BAD_LENGTH;
    tXdsMedia& media = m->media;
    // Only bytes that xds_u8_set accepts replace the stored field, so a partial reply keeps the
    // earlier values of the other fields.
    if (xds_u8_set(p[0])) media.play_state = p[0];
    if (xds_u8_set(p[1])) media.loop = p[1];
    if (xds_u8_set(p[2])) media.mode = p[2];
    // The callback gets the merged stored state, not the raw reply bytes.
    const uint8_t state[3] = {media.play_state, media.loop, media.mode};
    xds_media_raise(XDS_MEDIA_PLAY_STATE, state);
    return AMSG_ST_OK;
}

int xds_reply_song_list_info(tXdsData* m, const uint8_t* p, int len)
{
    qzt_log_printf(4, "songListInfo resp1 len:%d\n\r", len);
    // The reply must be exactly 21 bytes: a signed 32-bit count at 0, one byte at 4, and the info
    // block copied from offset 5.
    if (len != 21) return AMSG_ST_BAD_LENGTH;
    tXdsSongListInfo& info = m->media.list_info;
    info.count = static_cast<int32_t>(xds_rd32(p));
    info.value = p[4];
    std::memcpy(info.info, p + 5, sizeof info.info);
    xds_media_raise(XDS_MEDIA_LIST_INFO, &info);
    return AMSG_ST_OK;
}

int xds_reply_song_list_items(tXdsData* m, const uint8_t* p, int len)
{
    tXdsMedia& media = m->media;
    // The list is marked invalid and empty before any check, so every refused reply leaves no
    // stale items visible.
    media.list_valid = 0;
    media.item_count = 0;
    if (len == 0) return AMSG_ST_BAD_LENGTH;
    int n = p[0];
    // Items past XDS_SONG_ITEMS are neither stored nor length-checked.
    if (n > XDS_SONG_ITEMS) n = XDS_SONG_ITEMS;
    // A count of 0 is valid. Byte 1 goes to the empty-list callback, so that case still needs 2
    // bytes.
    if (n == 0) {
        if (len < 2) return AMSG_ST_BAD_LENGTH;
        const uint8_t b = p[1];
        xds_media_raise(XDS_MEDIA_LIST_EMPTY, &b);
        return AMSG_ST_OK;
    }

    // Every item must be complete before any is stored.
    int offset[XDS_SONG_ITEMS] = {};
    int pos = 1;
    // This first pass only walks and checks the items. Each item is a 4-byte id, two bytes, a name
    // length a at +4, a path length b at +5, then the name and path. For example, with a=3 and b=5
    // an item spans 14 bytes and the next one starts at pos+14.
    for (int i = 0; i < n; ++i) {
        if (len - pos < 6) return AMSG_ST_BAD_LENGTH;
        const int a = p[pos + 4];
        const int b = p[pos + 5];
        if (len - pos < 6 + a + b) return AMSG_ST_BAD_LENGTH;
        offset[i] = pos;
        pos += 6 + a + b;
    }

    static_assert(sizeof(tXdsSongItem::name) > 255 && sizeof(tXdsSongItem::path) > 255,
                  "an item text of 255 bytes fits with its terminator");
    // The second pass reuses the offsets found above, so it reads no byte that the first pass did
    // not check.
    for (int i = 0; i < n; ++i) {
        const uint8_t* it = p + offset[i];
        const int a = it[4];
        const int b = it[5];
        tXdsSongItem& slot = media.item[i];
        slot.id = xds_rd32(it);
        xds_copy_text(slot.name, static_cast<int>(sizeof slot.name), it + 6, a);
        xds_copy_text(slot.path, static_cast<int>(sizeof slot.path), it + 6 + a, b);
    }
    media.list_valid = 1;
    media.item_count = n;

    // The callback gets a copy holding n items, and entries past n stay zero.
    tXdsMediaSongList list{};
    list.count = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) list.item[i] = media.item[i];
    xds_media_raise(XDS_MEDIA_LIST_ITEMS, &list);
    return AMSG_ST_OK;
}

int xds_reply_song_info(tXdsData* m, const uint8_t* p, int len)
{
    tXdsMedia& media = m->media;
    // The song is marked invalid first, so a refused reply leaves it invalid.
    media.song_valid = 0;
    if (len < 16) return AMSG_ST_BAD_LENGTH;
    // The four text lengths sit at bytes 12..15, and the texts follow back to back from byte 16.
    // For example, lengths 5, 0, 3 and 2 need at least 26 bytes.
    const int lens[4] = {p[12], p[13], p[14], p[15]};
    if (len < 16 + lens[0] + lens[1] + lens[2] + lens[3]) return AMSG_ST_BAD_LENGTH;

    tXdsSongInfo& song = media.song;
    song.n1 = static_cast<int32_t>(xds_rd32(p));
    const uint16_t n2 = xds_rd16(p + 4);
    // A second number of 0xFFFF is stored as -1; any other value is kept as is.
    song.n2 = n2 == 0xFFFF ? -1 : n2;
    song.n3 = xds_rd16(p + 6);
    song.n4 = static_cast<int32_t>(xds_rd32(p + 8));
    char* texts[4] = {song.name, song.text1, song.text2, song.text3};
    int pos = 16;
    for (int i = 0; i < 4; ++i) {
        // Each text is copied with its own field's size as the limit, taken from kSongTextCap.
        xds_copy_text(texts[i], kSongTextCap[i], p + pos, lens[i]);
        pos += lens[i];
    }
    media.song_valid = 1;
    qzt_log_printf(4, "songName:%s\n\r", song.name);
    xds_media_raise(XDS_MEDIA_SONG_INFO, &song);
    return AMSG_ST_OK;
}
