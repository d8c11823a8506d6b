// The media callback slot.
#include "xds_media.h"

#include <atomic>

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

void xds_media_raise(int kind, const void* data)
{
    const tMediaCallback cb = g_media_cb.load();
    if (cb) cb(kind, data);
}
