// The device lock: locking and unlocking the processor with a password, and
// the lock flag the processor reported.
//
// The password exists only in the lock request (0x0412, 17 bytes: flag and
// a 16-byte zero-padded password field). The request buffer and the
// transport's transmit frame are wiped as soon as the request has been
// written and answered; nothing here or in the transport logs payloads. The
// lock reply handler keeps only the flag.
#include "xdsp_swc.h"

#include <cstdint>
#include <string.h>  // explicit_bzero

#include "audiomsg_internal.h"
#include "xds_cmd.h"
#include "xds_data.h"
#include "xds_wire.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"
#include "xdsp_product_v2.h"

namespace {

constexpr int kLockRecord = 17;
constexpr int kPasswordField = 16;

// Bytes of the password before its terminator, looking at no more than one
// byte beyond the longest password.
int password_bytes(const char* password)
{
    if (!password) return 0;
    int n = 0;
    while (n <= XDSP_LOCK_PASSWORD_MAX && password[n] != '\0') ++n;
    return n;
}

// Sends the lock record and forgets it: the record is wiped whatever the
// outcome, and so is the transport's copy in its transmit frame.
int send_lock_record(int lock, const char* password, int length)
{
    std::uint8_t rec[kLockRecord];
    rec[0] = xds_wire_low8(lock);
    xds_wire_text(rec + 1, kPasswordField, password, length);
    const int st = xdsp_call_send(XDS_CMD_SYS_ENCRYPT, rec, kLockRecord);
    explicit_bzero(rec, sizeof rec);
    XdsTransportRef t = xds_transport();
    amsg_wipe_tx(t.get());
    return st;
}

}  // namespace

extern "C" {

int xdsp_encryption_get(int* locked)
{
    XDSP_CALL_READ_OPEN(m);
    if (!locked) return XDSP_ERR_FAILED;
    *locked = m->locked;
    return XDSP_OK;
}

int xdsp_encryption_set(const char* password, int lock)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    const int length = password_bytes(password);
    if (length < 1 || length > XDSP_LOCK_PASSWORD_MAX) return XDSP_ERR_REFUSED;
    // Only the processor decides about its lock: no link, no lock.
    if (!xdsp_call_link_valid(m)) return XDSP_ERR_NOT_CONNECTED;

    const bool unlock = xds_wire_low8(lock) == 0;
    if (const int st = send_lock_record(lock, password, length)) return st;

    // The read-back updates the model's lock flag (and nothing else).
    const std::uint8_t zero = 0;
    if (const int st = xdsp_call_send(XDS_CMD_SYS_ENCRYPT_REQ, &zero, 1)) return st;
    if (unlock && xdsp_call_model([&] { return m->locked; }) != 0) return XDSP_ERR_VERIFY;
    return XDSP_OK;
}

}  // extern "C"
