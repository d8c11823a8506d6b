// The library shell: open and close for one product, the write path to the
// application, the receive entry, the status map, the report relay and the
// small getters of the chosen product.
#include "xdsp_product_v2.h"

#include <cstdio>
#include <cstring>

#include "audiomsg.h"
#include "qzt_log.h"
#include "xds_data.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"

static_assert(sizeof(tOtaBin) == 196, "tOtaBin keeps its natural layout");

XdspLibState& xdsp_state()
{
    // Never destroyed: the keep-alive thread outlives static destruction.
    static XdspLibState* const s = new XdspLibState();
    return *s;
}

tCommCfg xdsp_cfg_snapshot()
{
    XdspLibState& st = xdsp_state();
    std::lock_guard<std::mutex> lock(st.cfg_mutex);
    return st.cfg;
}

void xdsp_raise_report(int type, void* data)
{
    if (tDevReportCallback cb = xdsp_state().report_cb.load()) cb(type, data);
}

namespace {

// The part of the library state that open and close clear.
void clear_state_block()
{
    XdspLibState& st = xdsp_state();
    st.model.store(nullptr);
    st.connected.store(0);
    std::lock_guard<std::mutex> lock(st.cfg_mutex);
    st.cfg = tCommCfg{};
}

// The model's write slot: hands one frame to the application's writer.
// Without a writer nothing is written and 0 is returned, which the transport
// counts as a failed write.
int write_slot(const void* data, int length) { return xdsp_cfg_write(xdsp_cfg_snapshot(), data, length); }

void copy_padded(char* dst, std::size_t size, const char* src, std::size_t maxCopy)
{
    std::memset(dst, 0, size);
    const std::size_t n = strnlen(src, maxCopy < size ? maxCopy : size);
    std::memcpy(dst, src, n);
}

// Copies at most XDS_NAME_LEN characters of a model name, always terminated.
std::size_t bounded_name(char (&out)[XDS_NAME_LEN + 1], const char* name)
{
    const std::size_t n = strnlen(name, XDS_NAME_LEN);
    std::memcpy(out, name, n);
    out[n] = '\0';
    return n;
}

} // namespace

extern "C" {

int xdsp_status_to_error(int status)
{
    switch (status) {
    case AMSG_ST_OK: return XDSP_OK;
    case AMSG_ST_FAIL: return XDSP_ERR_FAILED;
    case AMSG_ST_BUSY: return XDSP_ERR_BUSY;
    case AMSG_ST_REFUSED: return XDSP_ERR_NOT_ALLOWED;
    case AMSG_ST_CHECK: return XDSP_ERR_VERIFY;
    case AMSG_ST_NOT_ALLOWED: return XDSP_ERR_NOT_ALLOWED;
    case AMSG_ST_BAD_LENGTH: return XDSP_ERR_LENGTH;
    case AMSG_ST_BAD_INDEX: return XDSP_ERR_RANGE;
    case AMSG_ST_NO_LINK: return XDSP_ERR_NOT_CONNECTED;
    case AMSG_ST_FILE_MODEL: return XDSP_ERR_FILE_MODEL;
    case AMSG_ST_NO_DATA: return XDSP_ERR_NO_DATA;
    case AMSG_ST_LIMIT: return XDSP_ERR_LIMIT;
    case AMSG_ST_TIMEOUT: return XDSP_ERR_TIMEOUT;
    case AMSG_ST_ENCRYPTED: return XDSP_ERR_ENCRYPTED;
    default: return XDSP_ERR_FAILED;
    }
}

int xdsp_open(const char* model, int /*comType*/, const tCommCfg* cfg)
{
    if (!model) return XDSP_ERR_FAILED;

    // The name is looked up before anything is touched, so that a refused
    // name leaves an open library as it was.
    const tProduct* row = xds_product_find(model);
    if (!row) {
        qzt_log_printf(1, "[err]dsp product not define\n\n\r");
        return XDSP_ERR_FAILED;
    }

    clear_state_block();
    XdspLibState& st = xdsp_state();
    std::snprintf(st.model_name, sizeof st.model_name, "%s", row->name);
    if (cfg) {
        std::lock_guard<std::mutex> lock(st.cfg_mutex);
        st.cfg = *cfg;
    }

    tXdsData* m = xds_data_create(row);
    if (!m) {
        clear_state_block();
        return XDSP_ERR_FAILED;
    }

    xds_regist_comWriteCB(write_slot);

    copy_padded(st.scene_vendor, sizeof st.scene_vendor, "tqrb", sizeof st.scene_vendor);
    copy_padded(st.scene_customer, sizeof st.scene_customer, "talvorine", sizeof st.scene_customer);
    copy_padded(st.scene_model, sizeof st.scene_model, row->name, XDS_NAME_LEN);

    xds_register_beatAck_CB(xdsp_on_beat_ack);
    xds_register_devReport_CB(xdsp_raise_report);

    if (xdsp_keepalive_start() != 0)
        qzt_log_printf(1, "keep-alive thread not started\n\r");

    st.model.store(m);
    return XDSP_OK;
}

int xdsp_close(void)
{
    // New calls answer "not open" from here on; the transport is dropped and
    // freed once no thread uses it any more.
    clear_state_block();
    xds_data()->link_valid.store(0);
    xds_data_destroy();
    return XDSP_OK;
}

int xdsp_set_devReport_callback(tDevReportCallback cb)
{
    xdsp_state().report_cb.store(cb);
    return XDSP_OK;
}

int xdsp_com_send_data(const void* data, int length)
{
    xdsp_state().rx_flag.store(1);
    return xds_writeComData(data, length);
}

int xdsp_check_connecting(void) { return xdsp_is_connected() ? 1 : 0; }

int xdsp_get_product_mainChannels(int* inputs, int* outputs)
{
    const tProduct* row = xdsp_product();
    if (inputs) *inputs = row ? row->inputs : 0;
    if (outputs) *outputs = row ? row->outputs : 0;
    if (!row) {
        xdsp_log_not_open(__func__, __LINE__);
        return XDSP_ERR_FAILED;
    }
    return XDSP_OK;
}

int xdsp_get_srate(void)
{
    const tProduct* row = xdsp_product();
    return row ? row->srate : 48000;
}

const unsigned int* xdsp_get_sourceTable(void)
{
    const tProduct* row = xdsp_product();
    return row && row->source ? &row->source[0][0] : nullptr;
}

int xdsp_get_inSource_option(int source)
{
    if (source < 1 || source > 10) return 0;
    const tXdsData* m = xdsp_model();
    if (!m || !m->product || !m->product->source) return 0;
    if (xdsp_is_connected()) return xdsp_call_model([&] { return m->src_avail[source]; });
    return static_cast<int>(m->product->source[0][source]);
}

int xdsp_dev_get_type(char* out)
{
    XDSP_CALL_READ_OPEN(m);
    if (!out) return XDSP_ERR_FAILED;
    char name[XDS_NAME_LEN + 1];
    const std::size_t n = bounded_name(name, m->dev_name);
    std::memcpy(out, name, n + 1);
    return XDSP_OK;
}

int xdsp_dev_get_version(char* out)
{
    tXdsData* const m = xdsp_call_open_model(__func__, __LINE__);
    if (!m) {
        if (out) out[0] = '\0';
        return XDSP_ERR_FAILED;
    }
    if (!out) return XDSP_ERR_FAILED;
    const XdsModelGuard guard;
    char name[XDS_NAME_LEN + 1];
    // Room for 16 name characters, the hyphen, two versions of up to three
    // digits and the terminator.
    constexpr std::size_t kVersionText = XDS_NAME_LEN + 1 + 3 + 3 + 1;
    if (xdsp_is_connected()) {
        bounded_name(name, m->dev_name);
        const unsigned v = m->fw_version;
        std::snprintf(out, kVersionText, "%s-%02u%02u", name, (v >> 8) & 0xFFu, v & 0xFFu);
        return XDSP_OK;
    }
    bounded_name(name, m->product ? m->product->name : "");
    std::snprintf(out, kVersionText, "%s-%02d%02d", name, 0, 0);
    return XDSP_ERR_NOT_CONNECTED;
}

} // extern "C"
