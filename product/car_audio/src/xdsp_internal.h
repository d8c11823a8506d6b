/*
 * Library state of the xdsp shell, shared by the exported families.
 *
 * Everything here lives in storage that is never destroyed: the keep-alive
 * thread runs until the process ends, so no global it touches may have a
 * destructor that runs at exit while it is still alive. Flags shared between
 * threads are atomics.
 */
#ifndef XDSP_INTERNAL_H
#define XDSP_INTERNAL_H

#include <atomic>
#include <mutex>

#include "xds_data.h"
#include "xdsp_product_v2.h"

enum {
    XDSP_MODEL_NAME_MAX = 48,   /* room for the model name given to xdsp_open */
    XDSP_SCENE_TAG_LEN = 16,
    XDSP_SCENE_CUSTOMER_LEN = 16,
    XDSP_SCENE_MODEL_LEN = 48,
    XDSP_PRESET_SLOTS = 6
};

struct XdspLibState {
    /* --- cleared by xdsp_open and xdsp_close ----------------------------- */
    std::atomic<tXdsData*> model{nullptr};   /* NULL while not open */
    std::atomic<int> connected{0};

    /* Copy of the tCommCfg; read through xdsp_cfg_snapshot. */
    std::mutex cfg_mutex;
    tCommCfg cfg{};

    /* --- kept across open and close --------------------------------------- */
    std::atomic<tDevReportCallback> report_cb{nullptr};

    /* Name given to the last successful xdsp_open, zero-terminated. Written
     * only by xdsp_open. */
    char model_name[XDSP_MODEL_NAME_MAX] = {};

    /* Progress of the long operations (stage 1 device read, 0 scene write). */
    std::atomic<int> proc_stage{0};
    std::atomic<int> read_percent{0};
    std::atomic<int> scene_percent{0};

    /* Keep-alive: set by every xdsp_com_send_data / held during long
     * transfers. */
    std::atomic<int> rx_flag{0};
    std::atomic<int> suspend{0};

    /* Scene identity written into scene file headers, zero-padded. */
    char scene_vendor[XDSP_SCENE_TAG_LEN] = {};
    char scene_customer[XDSP_SCENE_CUSTOMER_LEN] = {};
    char scene_model[XDSP_SCENE_MODEL_LEN] = {};

    /* Keep-alive thread started (once per process). */
    std::atomic<bool> keepalive_started{false};
    /* Test hook: while set, the keep-alive thread only sleeps. */
    std::atomic<bool> keepalive_hold{false};
};

/* The one library state (never destroyed). */
XdspLibState& xdsp_state();

/* The model while the library is open, else NULL. */
inline tXdsData* xdsp_model() { return xdsp_state().model.load(); }
inline int xdsp_is_open() { return xdsp_state().model.load() != nullptr; }
inline int xdsp_is_connected() { return xdsp_state().connected.load() == 1; }
/* The chosen product row while open, else NULL. */
inline const tProduct* xdsp_product()
{
    const tXdsData* m = xdsp_model();
    return m ? m->product : nullptr;
}

/* A consistent copy of the configured write callback and context. */
tCommCfg xdsp_cfg_snapshot();

/* Hands one frame to a configured writer: its result, or 0 (which the
 * transport counts as a failed write) when none is configured. */
inline int xdsp_cfg_write(const tCommCfg& cfg, const void* frame, int length)
{
    return cfg.write ? cfg.write(cfg.context, static_cast<const char*>(frame), length) : 0;
}

/* Passes a report to the application's callback; dropped when none is
 * registered. Runs on the calling thread. */
void xdsp_raise_report(int type, void* data);

/* Logs the frame's not-open line "[%s] <%d>...xdsp not open\n\r" (level 4). */
void xdsp_log_not_open(const char* func, int line);

/* ---- keep-alive (xdsp_keepalive.cpp) ------------------------------------- */

/* Beat-acknowledge callback registered by xdsp_open. */
void xdsp_on_beat_ack(int code);

/* State the keep-alive thread keeps between ticks. */
struct XdspKeepAlive {
    int ticks = 0;            /* ticks since the last beat */
    long long clock = 0;      /* ticks of 100 ms since the loss clock started */
    long long last_rx = 0;    /* clock of the last receive, in ticks */
};

/* One 100 ms tick of the keep-alive thread. */
void xdsp_keepalive_tick(XdspKeepAlive& ka);

/* Starts the keep-alive thread unless it already runs: 0, or -1 when the
 * thread cannot be created (a later open tries again). */
int xdsp_keepalive_start();

#endif /* XDSP_INTERNAL_H */
