// The keep-alive thread: one tick every 100 ms for the life of the process.
#include <chrono>
#include <system_error>
#include <thread>

#include "xdsp_internal.h"

void xdsp_on_beat_ack(int /*code*/)
{
    // The beat replies are compared with the model here once the link's
    // keep-alive handling is in place.
}

void xdsp_keepalive_tick(XdspKeepAlive& ka)
{
    if (!xdsp_is_connected()) {
        ka = XdspKeepAlive{};
        return;
    }
    // Connected: the beat and the loss rule run here.
}

void xdsp_keepalive_hold(int hold) { xdsp_state().keepalive_hold.store(hold != 0); }

namespace {

void beat_thread()
{
    // Everything this thread touches lives in never-destroyed storage, so it
    // may keep running while the process exits.
    XdspKeepAlive ka;
    for (;;) {
        if (!xdsp_state().keepalive_hold.load()) xdsp_keepalive_tick(ka);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

int xdsp_keepalive_start()
{
    XdspLibState& st = xdsp_state();
    bool expected = false;
    if (!st.keepalive_started.compare_exchange_strong(expected, true)) return 0; // already running
    try {
        std::thread(beat_thread).detach();
    } catch (const std::system_error&) {
        st.keepalive_started.store(false);
        return -1;
    }
    return 0;
}
