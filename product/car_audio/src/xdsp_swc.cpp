// Steering-wheel learning: the interface mode, the learned functions, key
// learning with its later report, and the keep, save and clear actions.
//
// Every call is one steering-wheel command 0x040e with three payload bytes
// [sub-command, argument 1, argument 2], 0xFF where an argument is not used.
// The reply handler (xds_reply_swc) stores query answers in the model and
// raises the learning report; the calls here only send and read the model.
#include "xdsp_swc.h"

#include <cstdint>
#include <cstring>

#include "audiomsg.h"
#include "xds_cmd.h"
#include "xds_data.h"
#include "xds_wire.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"
#include "xdsp_product_v2.h"

static_assert(XDSP_SWC_FUNC_COUNT == XDS_SWC_FUNCS, "the model holds one record per function");

namespace {

enum SwcSub : std::uint8_t {
    kSubQuery = 1,
    kSubLearn = 2,
    kSubKeep = 3,
    kSubSave = 4,
    kSubClearAll = 5,
    kSubAction6 = 6,
    kSubSetMode = 7,
    kSubModeQuery = 8,
};

constexpr std::uint8_t kUnused = XDS_WIRE_U8_UNCHANGED;

struct SwcPayload {
    std::uint8_t b[3];
};

SwcPayload swc_payload(std::uint8_t sub, std::uint8_t arg1 = kUnused, std::uint8_t arg2 = kUnused)
{
    return SwcPayload{{sub, arg1, arg2}};
}

// The checks every steering-wheel call starts with, in this order: not open
// gives -1 (these calls log nothing for it), not connected gives -2.
int swc_ready(tXdsData*& m)
{
    m = xdsp_model();
    if (!m) return XDSP_ERR_FAILED;
    if (!xdsp_is_connected()) return XDSP_ERR_NOT_CONNECTED;
    return XDSP_OK;
}

// One awaited request; the link-valid flag is not consulted.
int swc_send(const SwcPayload& p)
{
    return xdsp_call_send(XDS_CMD_SWC, p.b, static_cast<int>(sizeof p.b));
}

// A query: the request needs a valid link, and its answer must have set the
// query flag (the handler clears it first and sets it for a valid answer).
// A request that succeeded without an answer gives -16.
int swc_query(const tXdsData* m, const SwcPayload& p)
{
    const int st = xdsp_call_request(m, XDS_CMD_SWC, p.b, static_cast<int>(sizeof p.b));
    if (st != XDSP_OK) return st;
    if (xdsp_call_model([&] { return m->swc_query_flag; }) != 1) return xdsp_status_to_error(AMSG_ST_NO_DATA);
    return XDSP_OK;
}

}  // namespace

extern "C" {

int xdsp_swc_get_mode(int* mode)
{
    tXdsData* m = nullptr;
    if (const int st = swc_ready(m)) return st;
    if (!mode) return XDSP_ERR_FAILED;
    if (const int st = swc_query(m, swc_payload(kSubModeQuery))) return st;
    xdsp_call_model([&] {
        *mode = m->swc_mode;
        m->swc_query_flag = 0;
    });
    return XDSP_OK;
}

int xdsp_swc_set_mode(int mode)
{
    tXdsData* m = nullptr;
    if (const int st = swc_ready(m)) return st;
    return swc_send(swc_payload(kSubSetMode, xds_wire_low8(mode)));
}

int xdsp_swc_get_all(struct tSwcFunc* records)
{
    tXdsData* m = nullptr;
    if (const int st = swc_ready(m)) return st;
    if (!records) return XDSP_ERR_FAILED;
    if (const int st = swc_query(m, swc_payload(kSubQuery))) return st;
    xdsp_call_model([&] {
        std::memcpy(records, m->swc_func, sizeof m->swc_func);
        m->swc_query_flag = 0;
    });
    return XDSP_OK;
}

int xdsp_swc_getFunc(int id, struct tSwcFunc* record)
{
    tXdsData* m = nullptr;
    if (const int st = swc_ready(m)) return st;
    if (id < 0 || id >= XDS_SWC_FUNCS) return XDSP_ERR_RANGE;
    if (!record) return XDSP_ERR_FAILED;
    if (const int st = swc_query(m, swc_payload(kSubQuery, static_cast<std::uint8_t>(id)))) return st;
    xdsp_call_model([&] {
        *record = m->swc_func[id];
        m->swc_query_flag = 0;
    });
    return XDSP_OK;
}

int xdsp_swc_setFunc(int function, int learn, int value)
{
    tXdsData* m = nullptr;
    if (const int st = swc_ready(m)) return st;
    // The function byte is sent as given: the processor judges it.
    const std::uint8_t fn = xds_wire_low8(function);
    switch (learn) {
    case 1: {
        // Learning is answered later by the learning report, not by a reply:
        // the frame asks for none and nothing waits for it.
        const SwcPayload p = swc_payload(kSubLearn, fn, xds_wire_low8(value));
        return xdsp_status_to_error(xds_cmd_noWait(0, XDS_CMD_SWC, p.b, static_cast<int>(sizeof p.b)));
    }
    case 0:
        return swc_send(swc_payload(kSubKeep, fn));
    default:
        return XDSP_ERR_NOT_ALLOWED;
    }
}

int xdsp_swc_set(int action)
{
    tXdsData* m = nullptr;
    if (const int st = swc_ready(m)) return st;
    switch (action) {
    case XDSP_SWC_CLEAR_ALL: return swc_send(swc_payload(kSubClearAll));
    case XDSP_SWC_SAVE: return swc_send(swc_payload(kSubSave));
    case XDSP_SWC_ACTION_4: return swc_send(swc_payload(kSubAction6));
    default: return XDSP_ERR_NOT_ALLOWED;
    }
}

}  // extern "C"
