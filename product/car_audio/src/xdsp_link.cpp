// Linking: the challenge-response handshake, the model check, the full read
// of the processor's state with its progress percent, unlinking and the
// restore and re-read of a link.
#include "xdsp_link.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "audiomsg.h"
#include "audiomsg_internal.h"
#include "qzt_log.h"
#include "xcrypt.h"
#include "xds_cmd.h"
#include "xds_data.h"
#include "xdsp_build_keys.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"
#include "xdsp_link_internal.h"
#include "xdsp_product_v2.h"

namespace {

constexpr int kChallengeLen = 16;
// sync_aefMoudle_from_device always ends by storing this percent, and
// sync_all_property_from_device spreads its steps over what remains up to 100.
constexpr int kFirstHalfTop = 90;   // the first half of the full read ends at 90 percent
constexpr char kHexDigits[] = "0123456789abcdef";

// A string literal's size counts its terminator, so the build key must have exactly kXcryptKeySize
// characters, which link_key hands to AES as raw key bytes.
static_assert(sizeof(XDSP_BUILD_LINK_KEY) == kXcryptKeySize + 1,
              "the link key is 16 characters long");

const std::uint8_t* link_key()
{
    return reinterpret_cast<const std::uint8_t*>(XDSP_BUILD_LINK_KEY);
}

// A fixed challenge set by a test; never destroyed (see xdsp_internal.h).
struct ChallengeOverride {
    std::mutex m;
    bool set = false;
    char text[kChallengeLen + 1] = {};
};

ChallengeOverride& challenge_override()
{
    static ChallengeOverride* const c = new ChallengeOverride();
    return *c;
}

// The terminator test is needed because strchr also finds '\0' in kHexDigits. Only lowercase hex
// digits pass, and text longer than 16 characters fails at s[16].
bool is_challenge_text(const char* s)
{
    for (int i = 0; i < kChallengeLen; ++i)
        if (!s[i] || !std::strchr(kHexDigits, s[i])) return false;
    return s[kChallengeLen] == '\0';
}

// n random bytes from the kernel's generator; std::random_device covers a
// kernel without getrandom. False when neither gives them.
bool random_bytes(std::uint8_t* out, std::size_t n)
{
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked, so the loop continues from got. EINTR retries;
    // an error or a zero return stops the loop and leaves the rest to std::random_device.
    while (got < n) {
        const ssize_t r = getrandom(out + got, n - got, 0);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (got == n) return true;
    // Fills only the bytes getrandom did not. A throw from construction or from a call turns into
    // false.
    try {
        std::random_device rd;
        for (; got < n; ++got) out[got] = static_cast<std::uint8_t>(rd() & 0xFFu);
        return true;
    } catch (...) {
        return false;
    }
}

// The challenge of the next handshake: 0, or -1 without a random source.
int current_challenge(char out[kChallengeLen + 1])
{
    {
        ChallengeOverride& c = challenge_override();
        std::lock_guard<std::mutex> lock(c.m);
        // A test's fixed challenge wins over a random one, and the copy includes its terminator.
        if (c.set) {
            std::memcpy(out, c.text, sizeof c.text);
            return 0;
        }
    }
    return xdsp_link_make_challenge(out);
}

bool opened_model_is(const char* name)
{
    // Compares with the name saved by the last successful xdsp_open, not with the product row's
    // name.
    return std::strcmp(xdsp_state().model_name, name) == 0;
}

// A failed step of the full read: the source file, the step's function,
// the line of its failing request and the mapped status.
void log_read_failure(const char* func, int line, int r)
{
    qzt_log_printf(1, "{%s} [%s] <%d>...ret:%d\n\r", __FILE__, func, line, r);
}

// One awaited request of the full read, mapped; a failure is logged.
int read_request(const char* func, int line, int command, const void* payload, int length)
{
    const int r = xdsp_call_send(command, payload, length);
    if (r < 0) log_read_failure(func, line, r);
    return r;
}

// A macro, so that __func__ and __LINE__ are the caller's and the failure log names the reading
// function and the line of its request.
#define XDSP_READ(command, payload, length) \
    read_request(__func__, __LINE__, (command), (payload), (length))

void print_stdout(const char* text, int value)
{
    std::printf(text, value);
    std::fflush(stdout);
}

// The handshake: an AMSG status. On success the device name (16 characters
// at most) and the firmware version of the link reply are written out.
int xds_handshake(int arg, char name[XDS_NAME_LEN + 1], std::uint16_t* version)
{
    tXdsData* const m = xds_data();
    // Bytes still held from before must not be taken for the reply.
    xds_clear_rx();

    char challenge[kChallengeLen + 1];
    if (current_challenge(challenge) != 0) {
        qzt_log_printf(1, "no random source for the link challenge\n\r");
        return AMSG_ST_FAIL;
    }
    std::uint8_t request[1 + kChallengeLen];
    // The request is 17 bytes: the low byte of arg, then the 16 challenge characters encrypted
    // with the build key.
    request[0] = static_cast<std::uint8_t>(arg & 0xFF);
    xcrypt_aes128_ecb_encrypt(link_key(), challenge, request + 1, kChallengeLen);

    const int st = xds_cmd(XDS_CMD_LINK, request, static_cast<int>(sizeof request));
    if (st != AMSG_ST_OK) return st;

    std::uint8_t response[sizeof m->hs_response];
    // The name, version and response are copied under the model guard after the awaited request
    // returns.
    xdsp_call_model([&] {
        std::memcpy(name, m->dev_name, XDS_NAME_LEN);
        *version = m->fw_version;
        std::memcpy(response, m->hs_response, sizeof response);
    });
    name[XDS_NAME_LEN] = '\0';

    // The response holds the challenge at its even positions; the odd ones
    // carry bytes of the processor's own.
    std::uint8_t plain[2 * kChallengeLen];
    // 32 bytes decrypt into 32, which is two AES blocks. plain[0], plain[2] … plain[30] must equal
    // the challenge characters in order; for example, a challenge starting "3f" needs
    // plain[0]=='3' and plain[2]=='f'.
    xcrypt_aes128_ecb_decrypt(link_key(), response, plain, static_cast<int>(sizeof plain));
    bool match = true;
    for (int i = 0; i < kChallengeLen; ++i)
        if (plain[2 * i] != static_cast<std::uint8_t>(challenge[i])) match = false;
    if (!match) {
        std::printf("rand0 not right\n");
        std::fflush(stdout);
        // A mismatch clears link_valid, so setters then change only the model until a later
        // handshake matches.
        m->link_valid.store(0);
        return AMSG_ST_NO_LINK;
    }
    m->link_valid.store(1);
    return AMSG_ST_OK;
}

// Unlinking: the link is neither connected nor valid afterwards, also when
// the goodbye cannot be written, so that later setters do not wait for a
// processor that is gone, and a request still waiting for its reply ends.
void unlink_now(int arg)
{
    XdspLibState& st = xdsp_state();
    if (st.connected.load() == 0) qzt_log_printf(3, "xdsp not connected, should not call it\n\n\r");
    // connected is cleared first, so the keep-alive's next tick resets its state and stops
    // beating.
    st.connected.store(0);
    const int r = xdsp_send_goodbye(arg);
    // Cleared whatever the goodbye returned, because xdsp_send_goodbye clears it only when the
    // write succeeds.
    xds_data()->link_valid.store(0);
    xds_end_waiting_request();
    print_stdout("xdsp disconnect:%d\n", r);
}

} // namespace

// ---- internal ----------------------------------------------------------------

int xdsp_link_make_challenge(char out[17])
{
    // 8 random bytes give 16 hex characters, high nibble first: a byte 0x3c becomes "3c".
    std::uint8_t raw[kChallengeLen / 2];
    if (!random_bytes(raw, sizeof raw)) return -1;
    for (std::size_t i = 0; i < sizeof raw; ++i) {
        out[2 * i] = kHexDigits[(raw[i] >> 4) & 0x0F];
        out[2 * i + 1] = kHexDigits[raw[i] & 0x0F];
    }
    out[kChallengeLen] = '\0';
    return 0;
}

int xdsp_link_set_challenge(const char* challenge)
{
    ChallengeOverride& c = challenge_override();
    std::lock_guard<std::mutex> lock(c.m);
    // A null argument drops a test's fixed challenge. Text that is not 16 lowercase hex digits
    // returns -1 and leaves any earlier challenge in place.
    if (!challenge) {
        c.set = false;
        return 0;
    }
    if (!is_challenge_text(challenge)) return -1;
    std::memcpy(c.text, challenge, sizeof c.text);
    c.set = true;
    return 0;
}

void xdsp_link_set_reply_timeout_ms(int ms)
{
    XdsTransportRef t = xds_transport();
    // Milliseconds become microseconds in long long, so 1500 gives 1500000 without int overflow.
    // Zero or a negative value passes 0, and without a transport nothing changes.
    if (t) amsg_set_timeout_us(t.get(), ms > 0 ? static_cast<long long>(ms) * 1000 : 0);
}

int xdsp_send_goodbye(int arg)
{
    XdsTransportRef t = xds_transport();
    if (!t) {
        qzt_log_printf(1, "amsg ins is null\n\r");
        return XDSP_ERR_FAILED;
    }
    const std::uint8_t payload = static_cast<std::uint8_t>(arg & 0xFF);
    // Not awaited: st says only whether the frame was written, and link_valid is cleared only in
    // that case.
    const int st = audiomsg_cmd_noWait(t.get(), 0, XDS_CMD_UNLINK, &payload, 1);
    if (st == AMSG_ST_OK) xds_data()->link_valid.store(0);
    const int r = st == AMSG_ST_OK ? XDSP_OK : XDSP_ERR_FAILED;
    qzt_log_printf(3, "dev goodbye:%d\n\r", r);
    return r;
}

int sync_all_from_device(int start)
{
    XdspLibState& st = xdsp_state();
    st.read_percent.store(start);
    char* names[XDSP_PRESET_SLOTS] = {};
    // The preset-list call bypasses XDSP_READ, so the line of the call is recorded here for the
    // failure log.
    const int list_line = __LINE__ + 1;
    const int r = xdsp_dev_get_preset_list(names);
    if (r < 0) {
        log_read_failure(__func__, list_line, r);
        return r;
    }
    // Two points for the preset list: start 1 gives 3, which sync_aefMoudle_from_device reads as
    // its starting percent.
    st.read_percent.store(start + 2);
    const int read_line = __LINE__ + 1;
    const int a = sync_aefMoudle_from_device();
    if (a < 0) {
        log_read_failure(__func__, read_line, a);
        return a;
    }
    return XDSP_OK;
}

int sync_aefMoudle_from_device()
{
    XdspLibState& st = xdsp_state();
    tXdsData* const m = xds_data();
    const tProduct* const row = m->product;
    const int outputs = xds_model_outputs(m);
    const int b = st.read_percent.load();
    // Output reads climb from b to c, and matrix reads climb from c to 90. For example, b 3 gives
    // c 58, and 4 outputs store 16, 30, 44 and 58.
    const int c = 2 * (kFirstHalfTop - b) / 3;

    for (int i = 0; i < outputs; ++i) {
        const std::uint8_t ch = static_cast<std::uint8_t>(i);
        int r = XDSP_READ(XDS_CMD_OUT_CHN_REQ, &ch, 1);
        if (r < 0) return r;
        // The equaliser request carries the channel, a zero byte and the model's band count.
        const std::uint8_t eq[3] = {ch, 0, m->bands};
        r = XDSP_READ(XDS_CMD_OUT_EQ_REQ, eq, 3);
        if (r < 0) return r;
        st.read_percent.store(b + (c - b) * (i + 1) / outputs);
    }

    // Matrix reads are skipped for a model opened as "WZ36", for a row without a source table, or
    // when no sources are present. The last test also keeps the division at the progress store
    // from being by zero.
    if (!opened_model_is("WZ36") && row && row->source && m->present_sources > 0) {
        const int present = m->present_sources;
        int done = 0;
        for (int k = 1; k < XDS_SOURCES; ++k) {
            if (!row->source[0][k]) continue;
            // Rows are capped at XDS_MATRIX_ROWS and asked for in chunks. With 10 rows and chunks
            // of 4, the requests are (0,4), (4,4) and (8,2).
            const int rows = m->matrix[k].rows < XDS_MATRIX_ROWS ? m->matrix[k].rows : XDS_MATRIX_ROWS;
            for (int first = 0; first < rows; first += XDS_MATRIX_ROWS_PER_REQ) {
                const int count = rows - first < XDS_MATRIX_ROWS_PER_REQ ? rows - first
                                                                         : XDS_MATRIX_ROWS_PER_REQ;
                const std::uint8_t req[3] = {static_cast<std::uint8_t>(k),
                                             static_cast<std::uint8_t>(first),
                                             static_cast<std::uint8_t>(count)};
                const int r = XDSP_READ(XDS_CMD_MATRIX_REQ, req, 3);
                if (r < 0) return r;
            }
            ++done;
            // Each finished source moves from c toward 90 in equal shares: c 58 with 2 present
            // sources stores 74, then 90.
            st.read_percent.store(c + done * (kFirstHalfTop - c) / present);
        }
    }
    // Stored unconditionally, so the second half starts at 90 even when matrix reads were skipped
    // or the shares rounded down.
    st.read_percent.store(kFirstHalfTop);
    return XDSP_OK;
}

int sync_all_property_from_device(int p)
{
    XdspLibState& st = xdsp_state();
    const bool wz36 = opened_model_is("WZ36");
    // Steps advance by tenths of the span, rounded down. For example, p 90 gives 90, 91 … 95, then
    // 100 at the end.
    const int span = 100 - p;
    const std::uint8_t zero = 0;
    const std::uint8_t all = 0xFF;
    int r;

    st.read_percent.store(p);
    if ((r = XDSP_READ(XDS_CMD_OUT_TONE_REQ, &all, 1)) < 0) return r;
    st.read_percent.store(p + span / 10);
    if ((r = XDSP_READ(XDS_CMD_MAIN_VOL_REQ, &zero, 1)) < 0) return r;
    st.read_percent.store(p + 2 * span / 10);
    // A "WZ36" model skips the input-source volume and source reads, so progress jumps from two
    // tenths to four.
    if (!wz36) {
        if ((r = XDSP_READ(XDS_CMD_INSRC_VOL_REQ, &zero, 1)) < 0) return r;
        st.read_percent.store(p + 3 * span / 10);
        if ((r = XDSP_READ(XDS_CMD_IN_SRC_REQ, &zero, 1)) < 0) return r;
    }
    st.read_percent.store(p + 4 * span / 10);
    if ((r = XDSP_READ(XDS_CMD_SYS1_REQ, &zero, 1)) < 0) return r;
    st.read_percent.store(p + 5 * span / 10);
    if ((r = XDSP_READ(XDS_CMD_SYS2_REQ, &zero, 1)) < 0) return r;

    // The lock, source-list and zone-gain reads never fail the full read.
    xdsp_call_send(XDS_CMD_SYS_ENCRYPT_REQ, &zero, 1);
    if (!wz36) xdsp_call_send(XDS_CMD_IN_SRC_LIST_REQ, &zero, 1);
    xdsp_call_send(XDS_CMD_ZONE_GAIN_REQ, &zero, 1);

    st.read_percent.store(100);
    return XDSP_OK;
}

// ---- exported --------------------------------------------------------------

extern "C" {

int xdsp_dev_connect(int arg)
{
    if (!xdsp_call_open_model(__func__, __LINE__)) return XDSP_ERR_FAILED;
    XdspLibState& st = xdsp_state();
    qzt_log_printf(3, "xdsp connecting...\n\n\r");
    if (st.connected.load() == 1) {
        qzt_log_printf(3, "xdsp alreayd connected, should not call it\n\r");
        return XDSP_ERR_FAILED;
    }
    st.proc_stage.store(XDSP_PROC_DEVICE_READ);
    st.read_percent.store(0);

    char name[XDS_NAME_LEN + 1] = {};
    std::uint16_t version = 0;
    int r = xdsp_status_to_error(xds_handshake(arg & 0xFF, name, &version));

    // Every failure ends not connected, with the same closing line.
    const auto failed = [&st](int status) {
        st.connected.store(0);
        qzt_log_printf(3, "xdsp connected:%d\n\n\r", 0);
        return status;
    };

    const tProduct* const row = xdsp_product();
    const char* const product_name = row && row->name ? row->name : "";
    // The name test runs only after a successful handshake, and with no product row or name it
    // compares with "". A mismatch unlinks, sending the goodbye, and answers XDSP_ERR_MODEL.
    if (r == XDSP_OK && std::strcmp(name, product_name) != 0) {
        qzt_log_printf(3, "device name not match:%s,%s\n\r", name, product_name);
        unlink_now(arg);
        qzt_log_printf(3, "dev shake-hand:%d\n\r", XDSP_ERR_MODEL);
        return failed(XDSP_ERR_MODEL);
    }
    qzt_log_printf(3, "dev shake-hand:%d\n\r", r);
    if (r < 0) return failed(r);

    // connected is set before the full read, so the keep-alive beats and the loss rule apply while
    // the read runs.
    st.connected.store(1);
    st.read_percent.store(1);
    r = sync_all_from_device(1);
    // The second half starts from the percent the first half left, which is 90 after a complete
    // first half.
    if (r >= 0) r = sync_all_property_from_device(st.read_percent.load());
    // After a failed read the link stays valid: setters still reach the
    // processor until the program unlinks or links again.
    if (r < 0) return failed(r);
    st.read_percent.store(100);
    st.connected.store(1);
    qzt_log_printf(3, "xdsp connected:%d\n\n\r", 1);
    return XDSP_OK;
}

int xdsp_dev_link(int link, int arg)
{
    // A zero link unlinks and always answers 0, even when the library is not open.
    if (link != 0) return xdsp_dev_connect(arg);
    unlink_now(arg);
    return XDSP_OK;
}

int xdsp_dev_link_restore(void)
{
    // Both flags are restored without a handshake or a read, and the model is left as it was.
    XDSP_CALL_REQUIRE_OPEN(m);
    XdspLibState& st = xdsp_state();
    if (st.connected.load() == 0) {
        qzt_log_printf(3, "xdsp restore mConnnected Status\n\r");
        st.connected.store(1);
    }
    m->link_valid.store(1);
    return XDSP_OK;
}

int xdsp_syncup_config(void)
{
    XdspLibState& st = xdsp_state();
    qzt_log_printf(3, "xdsp syncup...\n\n\r");
    // A re-read needs a connected link. A failure leaves connected set and the percent where the
    // failing step left it.
    if (!xdsp_is_connected()) {
        qzt_log_printf(3, "xdsp not connected, should not call it\n\r");
        return XDSP_ERR_FAILED;
    }
    st.proc_stage.store(XDSP_PROC_DEVICE_READ);
    st.read_percent.store(1);
    int r = sync_all_from_device(1);
    if (r >= 0) r = sync_all_property_from_device(st.read_percent.load());
    if (r >= 0) st.read_percent.store(100);
    return r;
}

int xdsp_dev_get_process(int* stage, int* percent)
{
    const XdspLibState& st = xdsp_state();
    const int s = st.proc_stage.load();
    if (stage) *stage = s;
    // The percent comes from the read during the device-read stage and from the scene write
    // otherwise, and the stage is also the result.
    if (percent)
        *percent = s == XDSP_PROC_DEVICE_READ ? st.read_percent.load() : st.scene_percent.load();
    return s;
}

int xdsp_dev_set_beat(void)
{
    // After the open test, xds_send_beat answers OK without sending when the last exchange was
    // less than a second ago.
    if (!xdsp_is_open()) {
        xdsp_log_not_open(__func__, __LINE__);
        return XDSP_ERR_FAILED;
    }
    return xdsp_status_to_error(xds_send_beat());
}

} // extern "C"
