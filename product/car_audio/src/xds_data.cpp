// The device model, its defaults and the model layer's transport.
#include "xds_data.h"

#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "audiomsg_internal.h"
#include "qzt_log.h"
#include "xds_cmd.h"

namespace {

// The model: static storage with a trivial destructor, zero before any open.
tXdsData g_model;

// Globals of the layer. Allocated once and never destroyed, so that the
// keep-alive and reading threads may still use them while the process exits.
struct LayerState {
    // A shared_ptr member, swapped only through the atomic free functions, so readers take a
    // counted reference and the instance outlives any thread still using it.
    XdsTransportRef transport;          // accessed with std::atomic_load/store
    std::atomic<double> last_exchange{0.0};
    std::atomic<tBeatAckCB> beat_ack{nullptr};
    std::atomic<tXdsDevReportCB> dev_report{nullptr};
};

LayerState& layer()
{
    // Allocated and never deleted, so no exit-time destructor can run while a keep-alive or
    // reading thread still touches these fields.
    static LayerState* const s = new LayerState();
    return *s;
}

void set_transport(XdsTransportRef t)
{
    std::atomic_store(&layer().transport, std::move(t));
}

// The transport's byte writer: every frame leaves through the write slot.
int forward_frame(const void* frame, int length)
{
    // The slot is read for each frame, so a later xds_regist_comWriteCB changes the writer without
    // registering with the transport again. An empty slot answers -1.
    const tXdsWriteFn fn = g_model.write_slot.load();
    return fn ? fn(frame, length) : -1;
}

// Registered as the transport's exchange callback; it timestamps each completed exchange for
// xds_last_exchange_time.
void on_exchange(void* /*user*/, int /*flag*/)
{
    layer().last_exchange.store(xds_now_seconds());
}

void log_no_instance() { qzt_log_printf(1, "amsg ins is null\n\r"); }

// The calls out queued by the reply handler this thread runs, or NULL while
// it runs none.
thread_local std::vector<std::function<void()>>* t_pending_calls = nullptr;

} // namespace

std::mutex& xds_model_mutex(void)
{
    // Leaked on purpose, like layer(), so the guard outlives every thread that may still lock it
    // at exit.
    static std::mutex* const guard = new std::mutex();
    return *guard;
}

void xds_call_out(std::function<void()> call)
{
    if (!call) return;
    // t_pending_calls is set only inside xds_run_reply_handler on this thread, so calls are
    // deferred only while this thread holds the model guard for a handler. Calls from other
    // threads, or outside handlers, run at once.
    if (t_pending_calls) {
        t_pending_calls->push_back(std::move(call));
        return;
    }
    call();
}

int xds_run_reply_handler(int (*handler)(tXdsData*, const uint8_t*, int), tXdsData* m,
                          const uint8_t* payload, int length)
{
    // The queue is local to this call, so each handler run collects only its own calls out.
    std::vector<std::function<void()>> pending;
    int result;
    {
        XdsModelGuard guard;
        t_pending_calls = &pending;
        result = handler(m, payload, length);
        // Cleared before the guard is released, so a call that a queued callback makes later runs
        // at once instead of being appended to a queue no longer drained.
        t_pending_calls = nullptr;
    }
    // Queued calls run after the guard's scope has ended, in the order they were queued, so
    // application callbacks may take the guard again, for example in getters.
    for (std::function<void()>& call : pending) call();
    return result;
}

double xds_now_seconds(void)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);  // "time since" must not follow clock steps
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double xds_last_exchange_time(void) { return layer().last_exchange.load(); }

tXdsData* xds_data(void) { return &g_model; }

XdsTransportRef xds_transport(void) { return std::atomic_load(&layer().transport); }

// Only bands == 15 selects the 15-band table and Q. Every other count uses the 31-band ones. n
// clamps bands to 0..31. Bands from n up are left all zero. For bands = 15, bands 0..14 get the
// 15-band centres with Q 2.145, and 15..30 stay zero.
void xds_output_eq_defaults(tXdsOutput* out, int bands)
{
    if (!out) return;
    const bool small = bands == 15;
    const int32_t* centre = small ? xds_eq_centre15 : xds_eq_centre31;
    const float q = small ? XDS_EQ_Q15 : XDS_EQ_Q31;
    const int n = bands < 0 ? 0 : (bands > XDS_MAX_BANDS ? XDS_MAX_BANDS : bands);
    for (int b = 0; b < XDS_MAX_BANDS; ++b) {
        tXdsBand& band = out->band[b];
        band = tXdsBand{};
        if (b >= n) continue;
        band.enable = 0;
        band.type = 0; // peak in the processor's coding
        band.freq = centre[b];
        band.q = q;
        band.gain = 0.0f;
    }
}

void xds_output_default_xover(const tProduct* row, tXdsOutput* o)
{
    if (!o) return;
    // The six values come in table order: high-pass frequency, characteristic and slope, then the
    // same for low-pass. The _or_off look-up returns zeros where the row has no entry, so xo is
    // never null.
    const int32_t* xo = xds_default_xover_or_off(row, o->spk_pos, o->spk_band);
    o->hp_freq = xo[0];
    o->hp_char = xo[1];
    o->hp_slope = xo[2];
    o->lp_freq = xo[3];
    o->lp_char = xo[4];
    o->lp_slope = xo[5];
}

void xds_output_default_role(const tProduct* row, int index, tXdsOutput* o)
{
    if (!o) return;
    // index must lie within the row's per-output tables. A row with no table gives 0 for that
    // field.
    o->spk_pos = row && row->spk_pos ? row->spk_pos[index] : 0;
    o->spk_band = row && row->spk_band ? row->spk_band[index] : 0;
    o->spk_sub = row && row->spk_sub ? row->spk_sub[index] : 0;
    xds_output_default_xover(row, o);
}

void xds_set_defaults(tXdsData* m)
{
    if (!m || !m->product) return;
    const tProduct* row = m->product;

    for (int s = 0; s < XDS_SOURCES; ++s)
        m->in_vol[s] = static_cast<uint8_t>(row->in_vol ? row->in_vol[s] : 0);

    // xds_model_outputs bounds the loop to the model's 24 output records, whatever the product
    // says.
    for (int i = 0; i < xds_model_outputs(m); ++i) {
        tXdsOutput& o = m->output[i];
        xds_output_default_role(row, i, &o);
        o.gain = 0.0f;
        o.phase_invert = 0;
        o.mute = 0;
        o.delay_ms = 0.0f;
        o.phase_deg = 0.0f;
        o.eq_bypass = 1;
        o.eq_mode = XDSP_EQ_PEQ;
        o.band_count = m->bands;
        xds_output_eq_defaults(&o, m->bands);
    }

    m->master_vol = 0.0f;
    m->master_mute = 0;

    for (int s = 0; s < XDS_SOURCES; ++s) {
        tXdsMatrix& mx = m->matrix[s];
        std::memset(mx.cell, 0, sizeof mx.cell);
        // Relies on rows and cols being set already: fill_model sets them before calling here, and
        // a later reset keeps them. A row count of 0 or below skips the source, which also avoids
        // the modulo by zero below.
        const int rows = mx.rows > XDS_MATRIX_ROWS ? XDS_MATRIX_ROWS : mx.rows;
        const int cols = mx.cols > XDS_MATRIX_COLS ? XDS_MATRIX_COLS : mx.cols;
        if (rows <= 0) continue;
        // Input rows are spread over the outputs in turn at full level. With 2 rows and 6 columns,
        // outputs 0, 2 and 4 take row 0, and outputs 1, 3 and 5 take row 1.
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                if (i == j % mx.rows) mx.cell[i][j] = XDS_CELL_FULL;
    }

    for (float& t : m->tone) t = 0.0f;
    m->cur_preset = 0;
    m->cur_source = XDSP_SRC_HIGH_LEVEL;
    m->mix_source = 0;
    m->boot_source = 0;
    m->main_atten = 50;
    m->noise_gate = 5;
    m->power_on_delay = 0.2f;
    m->power_off_delay = 1.5f;
    m->power_save = 10;
    m->carback_vol = 0;
    m->voice_enhance = 0;
    m->dynamic_bass = 0;
    m->bridge = 0;
    m->amp_enable = 0;
    m->virt2d = 0;
    m->virt3d = 0;
    m->joint = 0;
    m->storage_status = 1;
    for (tXdsZoneGain& z : m->zone) z = tXdsZoneGain{};
}

namespace {

// The product's counts, names and defaults in the cleared model.
void fill_model(tXdsData* m, const tProduct* row)
{
    m->product = row;
    m->inputs = static_cast<uint8_t>(row->inputs);
    m->outputs = static_cast<uint8_t>(row->outputs);
    m->bands = static_cast<uint8_t>(row->bands);
    m->srate = row->srate;
    // strncpy leaves the name unterminated when it fills all 16 bytes, so the terminator is
    // written explicitly.
    std::strncpy(m->dev_name, row->name, XDS_NAME_LEN);
    m->dev_name[XDS_NAME_LEN] = '\0';
    m->fw_version = 1;
    int present = 0;
    // Counts the sources 1..10 flagged in the product's first source row. Source 0 is not counted.
    if (row->source)
        for (int s = 1; s < XDS_SOURCES; ++s) present += row->source[0][s] ? 1 : 0;
    m->present_sources = static_cast<uint8_t>(present);

    for (int s = 0; s < XDS_SOURCES; ++s) {
        tXdsMatrix& mx = m->matrix[s];
        mx.cols = row->outputs;
        // Source AUX takes the product's aux row count, the high-level source takes its main
        // inputs, and every other source has 2 rows.
        if (s == XDSP_SRC_AUX)
            mx.rows = row->aux_rows;
        else if (s == XDSP_SRC_HIGH_LEVEL)
            mx.rows = row->inputs;
        else
            mx.rows = 2;
    }

    xds_set_defaults(m);
}

} // namespace

tXdsData* xds_data_create(const tProduct* row)
{
    if (!row) return nullptr;

    LayerState& L = layer();
    // The old transport and the callbacks are dropped before the model is cleared. A failed create
    // therefore leaves no transport, a zeroed model and a null product.
    set_transport(nullptr);
    L.beat_ack.store(nullptr);
    L.dev_report.store(nullptr);
    L.last_exchange.store(0.0);
    // The model holds two atomics and otherwise plain values: clearing it
    // byte-wise is the intended reset.
    {
        XdsModelGuard guard;
        // The write slot is cleared too, so a writer registered before this call is lost and must
        // be registered again afterwards.
        std::memset(static_cast<void*>(&g_model), 0, sizeof g_model);
    }

    tAmsgInstance* inst = audiomsg_init(XDS_REPLY_TIMEOUT_MS, XDS_RX_BUFFER);
    if (!inst) return nullptr;
    XdsTransportRef ref;
    try {
        // The shared_ptr constructor with a deleter calls audiomsg_free on inst if its own
        // allocation throws, so nothing leaks on this path.
        ref = XdsTransportRef(inst, audiomsg_free);
    } catch (const std::bad_alloc&) {
        // The shared pointer has already handed inst to its deleter.
        return nullptr;
    }

    tXdsData* m = &g_model;
    {
        XdsModelGuard guard;
        fill_model(m, row);
    }

    audiomsg_regist_respCmdCB(inst, xds_dispatch_reply, m);
    audiomsg_regist_synCmdCB(inst, on_exchange, m);
    L.last_exchange.store(xds_now_seconds());
    // The transport is published last, so a thread that gets it through xds_transport already sees
    // a filled model and registered callbacks.
    set_transport(std::move(ref));
    return m;
}

void xds_data_destroy(void)
{
    // The exchange hands the old reference to exactly one caller: a second destroy finds the slot
    // empty and logs.
    XdsTransportRef old = std::atomic_exchange(&layer().transport, XdsTransportRef());
    if (!old) log_no_instance();
    // Nothing feeds the dropped transport any more: its reply cannot come.
    amsg_end_wait(old.get());
    // The instance is freed when the last thread holding a reference lets go.
}

int xds_regist_comWriteCB(tXdsWriteFn fn)
{
    // The slot is stored even when there is no transport, so forward_frame uses it as soon as a
    // transport's writer points at forward_frame.
    g_model.write_slot.store(fn);
    XdsTransportRef t = xds_transport();
    if (!t) {
        log_no_instance();
        return -1;
    }
    return audiomsg_regist_comWriteCB(t.get(), forward_frame);
}

int xds_writeComData(const void* data, int length)
{
    XdsTransportRef t = xds_transport();
    if (!t) {
        log_no_instance();
        return -1;
    }
    return audiomsg_write_respData(t.get(), data, length);
}

void xds_register_beatAck_CB(tBeatAckCB cb) { layer().beat_ack.store(cb); }

void xds_register_devReport_CB(tXdsDevReportCB cb) { layer().dev_report.store(cb); }

void xds_call_beatAck(int code)
{
    // Goes through xds_call_out, so when the beat reply handler calls this, the callback runs
    // after the guard is released.
    if (tBeatAckCB cb = layer().beat_ack.load()) xds_call_out([cb, code] { cb(code); });
}

void xds_raise_report(int type, void* data)
{
    if (tXdsDevReportCB cb = layer().dev_report.load()) xds_call_out([cb, type, data] { cb(type, data); });
}

int xds_cmd(int command, const void* payload, int length)
{
    XdsTransportRef t = xds_transport();
    // A missing instance is logged and answered with 1 by the transport,
    // which also keeps awaited requests of different threads apart.
    return audiomsg_cmd(t.get(), command, payload, length);
}

XdsLinkTicket xds_link_ticket(void)
{
    XdsLinkTicket ticket;
    ticket.transport = xds_transport();
    // Records how many links had ended when the ticket was taken. The ticket's own reference also
    // keeps that transport alive until the request on it completes.
    ticket.ended_links = amsg_ended_links(ticket.transport.get());
    return ticket;
}

int xds_cmd_on(const XdsLinkTicket& ticket, int command, const void* payload, int length)
{
    // Uses the ticket's transport, not the current one, so a request begun before a close or
    // reopen stays on the instance it checked.
    return amsg_cmd_since(ticket.transport.get(), ticket.ended_links, command, payload, length);
}

int xds_cmd_noWait(int wantReply, int command, const void* payload, int length)
{
    XdsTransportRef t = xds_transport();
    return audiomsg_cmd_noWait(t.get(), wantReply, command, payload, length);
}

void xds_clear_rx(void)
{
    XdsTransportRef t = xds_transport();
    // The transport may be empty here; the call is made on it regardless, like xds_cmd.
    audiomsg_clear(t.get());
}

void xds_end_waiting_request(void)
{
    XdsTransportRef t = xds_transport();
    amsg_end_wait(t.get());
}
