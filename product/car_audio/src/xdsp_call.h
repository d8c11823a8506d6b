/*
 * The exported-call frame: the one set of rules every exported setter and
 * getter of the library follows.
 *
 *   1. Not open (no model): log "[%s] <%d>...xdsp not open\n\r" at level 4
 *      with the function's name and the line of the check; result -1.
 *   2. An index or value outside its range: -6, before any traffic.
 *   3. With the link valid: one awaited request on the model's transport;
 *      a non-zero status returns that status mapped by xdsp_status_to_error
 *      and leaves the model unchanged.
 *   4. Then the model is updated and the result is 0.
 *   5. With the link not valid the request is skipped: only the model
 *      changes, result 0.
 *   6. Operations that need the processor answer -2 without a valid link.
 *
 * A setter written with these helpers:
 *
 *     extern "C" int xdsp_audio_output_mute_set(int ch, int mute)
 *     {
 *         XDSP_CALL_REQUIRE_OPEN(m);                      // step 1
 *         if (!xdsp_call_output_ok(m, ch))                 // step 2
 *             return XDSP_ERR_RANGE;
 *         uint8_t rec[20];
 *         ...fill the record...
 *         return xdsp_call_set(m, 0x0201, rec, sizeof rec,  // steps 3 to 5
 *                              [&] { m->output[ch].mute = mute ? 1 : 0; });
 *     }
 *
 * A setter that works on the model without the not-open test takes the
 * model from xds_data() instead of XDSP_CALL_REQUIRE_OPEN. An operation
 * that needs the processor uses xdsp_call_request (step 6). Getters use only
 * steps 1 and 2 and read the model.
 *
 * The model is shared by every thread that calls in and by the feeding
 * thread's reply handlers; the frame holds the model guard (xds_data.h) for
 * each piece of model work and for nothing else:
 *   - a getter opens with XDSP_CALL_READ_OPEN, which holds the guard until
 *     it returns, so the fields it hands out belong together;
 *   - xdsp_call_set runs the update under the guard, after the request has
 *     been answered;
 *   - a setter that needs a field before its request (the output's current
 *     phase inversion, its speaker band) reads it with xdsp_call_model.
 * Awaited requests never hold it, so a getter does not wait for a late
 * processor. Setters of different threads whose requests travel take turns
 * through the request and its update, so the model takes their changes in
 * the order the processor did.
 */
#ifndef XDSP_CALL_H
#define XDSP_CALL_H

#include <mutex>
#include <utility>

#include "audiomsg.h"
#include "xds_data.h"
#include "xdsp_internal.h"
#include "xdsp_product_v2.h"

/* Step 1: the open model, or NULL after logging the not-open line for func
 * and line. */
tXdsData* xdsp_call_open_model(const char* func, int line);

/* Declares `tXdsData* const var` for the open model, or returns -1 from the
 * calling function after the not-open line (naming the caller). */
#define XDSP_CALL_REQUIRE_OPEN(var)                                        \
    tXdsData* const var = xdsp_call_open_model(__func__, __LINE__);       \
    if (!(var)) return XDSP_ERR_FAILED

/* Step 1 for getters: as XDSP_CALL_REQUIRE_OPEN, then the model guard is
 * held until the calling function returns. */
#define XDSP_CALL_READ_OPEN(var)                                           \
    XDSP_CALL_REQUIRE_OPEN(var);                                           \
    const XdsModelGuard xdsp_call_read_guard_

/* work() under the model guard; its result. For the model fields a setter
 * needs before it sends its request, and for the fields an operation reads
 * or clears around its requests. */
template <typename Work>
auto xdsp_call_model(Work&& work) -> decltype(work())
{
    const XdsModelGuard guard;
    return std::forward<Work>(work)();
}

/* Turns of the setters whose requests travel: held from a setter's request
 * to the end of its model update. */
std::mutex& xdsp_call_setter_turn();

/* Takes the setters' turn; counted while it waits, so that the library's
 * tests can tell when a setter stands behind another. */
class XdspCallTurn {
public:
    XdspCallTurn();
    ~XdspCallTurn();
    XdspCallTurn(const XdspCallTurn&) = delete;
    XdspCallTurn& operator=(const XdspCallTurn&) = delete;
};

/* The number of setters waiting for their turn now. */
int xdsp_call_turns_waiting();

/* Step 2 for output indexes: 0 .. outputs - 1 of the model. */
inline bool xdsp_call_output_ok(const tXdsData* m, int ch)
{
    return m && ch >= 0 && ch < m->outputs;
}

/* The model's link-valid flag. */
inline bool xdsp_call_link_valid(const tXdsData* m)
{
    return m && m->link_valid.load() != 0;
}

/* One awaited request on the model's transport, mapped: 0 or a negative
 * XDSP_STATUS. Does not look at the link-valid flag. */
inline int xdsp_call_send(int command, const void* payload, int length)
{
    return xdsp_status_to_error(xds_cmd(command, payload, length));
}

/* Steps 3 to 5: with the link valid send the request and return its mapped
 * status on failure (update not run); then run update() and return 0. */
template <typename Update>
int xdsp_call_set(const tXdsData* m, int command, const void* payload, int length,
                  Update&& update)
{
    // Taken before the link check: a loss while this setter waits for its
    // turn ends it unsent, as it ends a request already waiting.
    const XdsLinkTicket ticket = xds_link_ticket();
    if (xdsp_call_link_valid(m)) {
        // The transport sends one awaited request at a time anyway; the turn
        // also covers the update, which is short.
        const XdspCallTurn turn;
        const int st = xds_cmd_on(ticket, command, payload, length);
        if (st != AMSG_ST_OK) return xdsp_status_to_error(st);
        const XdsModelGuard guard;
        std::forward<Update>(update)();
        return XDSP_OK;
    }
    const XdsModelGuard guard;
    std::forward<Update>(update)();
    return XDSP_OK;
}

/* Step 6: operations that need the processor. Without a valid link -2;
 * otherwise the mapped status of one awaited request. */
inline int xdsp_call_request(const tXdsData* m, int command, const void* payload, int length)
{
    const XdsLinkTicket ticket = xds_link_ticket();
    if (!xdsp_call_link_valid(m)) return xdsp_status_to_error(AMSG_ST_NO_LINK);
    return xdsp_status_to_error(xds_cmd_on(ticket, command, payload, length));
}

#endif /* XDSP_CALL_H */
