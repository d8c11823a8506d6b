// The pause while the processor applies a preset or a scene.
#include "xdsp_settle.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<tXdspSettleHook> g_hook{nullptr};
} // namespace

void xdsp_settle_pause()
{
    if (tXdspSettleHook hook = g_hook.load()) {
        hook(XDSP_SETTLE_MS);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(XDSP_SETTLE_MS));
}

void xdsp_settle_set_hook(tXdspSettleHook hook) { g_hook.store(hook); }
