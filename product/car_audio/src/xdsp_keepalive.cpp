// The keep-alive: a tick every 100 ms for the life of the process. While
// connected it sends a beat every 12 ticks, unless the link was busy with
// requests in the last second, and declares the link lost after more than
// 50 ticks without a received byte, which also ends the request still
// waiting for its reply. Long transfers suspend both.
//
// The loss rule counts whole ticks, and the beat rule measures time on the
// monotonic clock that also stamps every completed exchange, so neither a
// step of the wall clock nor weeks of uptime changes what they decide.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "audiomsg.h"
#include "qzt_log.h"
#include "xds_cmd.h"
#include "xds_data.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"
#include "xdsp_link_internal.h"
#include "xdsp_product_v2.h"

namespace {

constexpr int kBeatEveryTicks = 12;
constexpr long long kLossTicks = 50;      // more than 5 s of 100 ms ticks
constexpr double kBeatQuietSeconds = 1.0;  // no beat this soon after an exchange

// Tick state shared by the thread and the test hooks; never destroyed (the
// thread outlives static destruction).
struct KeepAliveCtl {
    std::mutex m;  // one tick at a time
    XdspKeepAlive ka;
    // Test ageing of the exchange stamped `aged_stamp`.
    std::mutex age_m;
    double aged_stamp = 0.0;
    double age = 0.0;
};

KeepAliveCtl& ctl()
{
    static KeepAliveCtl* const c = new KeepAliveCtl();
    return *c;
}

void beat_thread()
{
    KeepAliveCtl& c = ctl();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(c.m);
            if (!xdsp_state().keepalive_hold.load()) xdsp_keepalive_tick(c.ka);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

double xdsp_link_since_exchange()
{
    const double stamp = xds_last_exchange_time();
    double extra = 0.0;
    {
        KeepAliveCtl& c = ctl();
        std::lock_guard<std::mutex> lock(c.age_m);
        if (c.aged_stamp == stamp) extra = c.age;
    }
    return xds_now_seconds() - stamp + extra;
}

void xdsp_link_clock_advance(double seconds)
{
    KeepAliveCtl& c = ctl();
    const double stamp = xds_last_exchange_time();
    std::lock_guard<std::mutex> lock(c.age_m);
    if (c.aged_stamp != stamp) {
        c.aged_stamp = stamp;
        c.age = 0.0;
    }
    c.age += seconds;
}

void xdsp_link_clock_reset()
{
    KeepAliveCtl& c = ctl();
    std::lock_guard<std::mutex> lock(c.age_m);
    c.aged_stamp = 0.0;
    c.age = 0.0;
}

int xds_send_beat()
{
    if (xdsp_link_since_exchange() < kBeatQuietSeconds) return AMSG_ST_OK;
    XdsTransportRef t = xds_transport();
    if (!t) {
        qzt_log_printf(1, "amsg ins is null\n\r");
        return AMSG_ST_FAIL;
    }
    // AA 55 00 80 01 00 01 03 00 5E: the reply is not awaited, it reaches the
    // model through the dispatcher like any other frame.
    static const std::uint8_t kZero = 0;
    return audiomsg_cmd_noWait(t.get(), 1, XDS_CMD_BEAT, &kZero, 1) == AMSG_ST_OK ? AMSG_ST_OK
                                                                                 : AMSG_ST_FAIL;
}

void xdsp_on_beat_ack(int code)
{
    if (code != 1) return;
    tXdsData* const m = xds_data();
    const tXdsBeatSnapshot b = xdsp_call_model([m] { return m->beat; });

    // The model is updated before each report, so a getter called from the
    // report reads the new value.
    xdsp_raise_report(XDSP_REPORT_BEAT, nullptr);
    if (b.source >= 1 && b.source <= 10 && b.source != xds_shared_get(m->cur_source)) {
        xds_shared_set(m->cur_source, b.source);
        xdsp_raise_report(XDSP_REPORT_SOURCE, nullptr);
    }
    // A NaN on either side counts as a change.
    const float vol = xds_shared_get(m->master_vol);
    const int32_t mute = xds_shared_get(m->master_mute);
    if (!(b.master_vol == vol) || b.master_mute != mute) {
        qzt_log_printf(4, "dev mainVol changed:[%g,%d]->[%g,%d]\n\r", static_cast<double>(vol),
                       static_cast<int>(mute), static_cast<double>(b.master_vol),
                       static_cast<int>(b.master_mute));
        xds_shared_set(m->master_vol, b.master_vol);
        xds_shared_set(m->master_mute, b.master_mute);
        xdsp_raise_report(XDSP_REPORT_MAIN_VOL, nullptr);
    }
    const struct {
        uint8_t tXdsData::*field;
        uint8_t value;
        int report;
    } status[] = {
        {&tXdsData::storage_status, b.storage, XDSP_REPORT_UDISK},
        {&tXdsData::bt_status, b.bt, XDSP_REPORT_BT},
        {&tXdsData::aptx_status, b.aptx, XDSP_REPORT_APTX},
        {&tXdsData::uac_status, b.uac, XDSP_REPORT_UAC},
    };
    for (const auto& s : status) {
        if (xds_shared_get(m->*s.field) == s.value) continue;
        xds_shared_set(m->*s.field, s.value);
        xdsp_raise_report(s.report, nullptr);
    }
}

void xdsp_keepalive_tick(XdspKeepAlive& ka)
{
    XdspLibState& st = xdsp_state();
    if (!xdsp_is_connected()) {
        ka = XdspKeepAlive{};
        return;
    }
    const bool suspended = st.suspend.load() != 0;
    if (suspended) {
        // The loss clock is held at zero for the whole transfer.
        ka = XdspKeepAlive{};
    } else if (++ka.ticks >= kBeatEveryTicks) {
        ka.ticks = 0;
        xdsp_dev_set_beat();
    }
    if (st.rx_flag.exchange(0) != 0) ka.last_rx = ka.clock;
    if (!suspended && ka.clock - ka.last_rx > kLossTicks) {
        st.connected.store(0);
        xds_data()->link_valid.store(0);
        qzt_log_printf(1, "dev beat timeout, auto disconnect\n\r");
        xdsp_raise_report(XDSP_REPORT_DISCONNECT, nullptr);
        // A request still waiting ends now, after the report, as it would
        // have at its time-out: the program hears of the loss first.
        xds_end_waiting_request();
    }
    ++ka.clock;
}

XdspKeepAliveSuspension::XdspKeepAliveSuspension() { xdsp_state().suspend.store(1); }

XdspKeepAliveSuspension::~XdspKeepAliveSuspension() { xdsp_state().suspend.store(0); }

void xdsp_keepalive_manual(int on)
{
    KeepAliveCtl& c = ctl();
    std::lock_guard<std::mutex> lock(c.m);
    xdsp_state().keepalive_hold.store(on != 0);
    c.ka = XdspKeepAlive{};
}

void xdsp_keepalive_step(int ticks)
{
    KeepAliveCtl& c = ctl();
    for (int i = 0; i < ticks; ++i) {
        std::lock_guard<std::mutex> lock(c.m);
        xdsp_keepalive_tick(c.ka);
    }
}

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
