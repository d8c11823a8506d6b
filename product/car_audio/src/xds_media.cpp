// The media callback slot.
#include "xds_media.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {
// Plain static storage without a destructor: the slot may be read by the
// feeding thread until the process ends.
std::atomic<tMediaCallback> g_media_cb{nullptr};
}  // namespace

void xds_media_set_callback(tMediaCallback cb)
{
    g_media_cb.store(cb);
}

tMediaCallback xds_media_callback(void)
{
    return g_media_cb.load();
}

namespace {

// Bytes of the data of each kind of answer.
std::size_t media_data_size(int kind)
{
    switch (kind) {
    case XDS_MEDIA_PLAY_STATE: return 3;
    case XDS_MEDIA_LIST_INFO: return sizeof(tXdsSongListInfo);
    case XDS_MEDIA_LIST_ITEMS: return sizeof(tXdsMediaSongList);
    case XDS_MEDIA_SONG_INFO: return sizeof(tXdsSongInfo);
    case XDS_MEDIA_LIST_EMPTY: return 1;
    default: return 0;
    }
}

}  // namespace

void xds_media_raise(int kind, const void* data)
{
    const tMediaCallback cb = g_media_cb.load();
    if (!cb) return;
    // The handler's data lives only as long as the handler, and the call may
    // be made after it returned: the callback is given a copy.
    const std::size_t size = data ? media_data_size(kind) : 0;
    auto copy = std::make_shared<std::vector<std::uint8_t>>(size);
    if (size) std::memcpy(copy->data(), data, size);
    const bool none = data == nullptr;
    xds_call_out([cb, kind, copy, none] { cb(kind, none ? nullptr : copy->data()); });
}
