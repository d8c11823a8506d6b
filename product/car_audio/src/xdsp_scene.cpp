// Scene files: saving the processor's scene packets into a file image and
// loading an image back into the processor.
#include "xdsp_product_v2.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "audiomsg.h"
#include "qzt_log.h"
#include "xcrypt.h"
#include "xds_cmd.h"
#include "xds_wire.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"
#include "xdsp_link_internal.h"
#include "xdsp_settle.h"

static_assert(sizeof(tSceneFileHead) == XDSP_SCENE_HEAD_SIZE, "the scene file header is 104 bytes");
static_assert(offsetof(tSceneFileHead, md5) == 8 && offsetof(tSceneFileHead, vendor) == 24 &&
                  offsetof(tSceneFileHead, customer) == 40 && offsetof(tSceneFileHead, model) == 56,
              "the scene file header keeps its byte layout");

namespace {

constexpr int kHead = XDSP_SCENE_HEAD_SIZE;
constexpr int kPacketHead = XDSP_SCENE_PACKET_HEAD;
constexpr int kPacketRoom = XDS_SCENE_PACKET + 4;   // 518: head and data of one packet
constexpr int kBufferSlack = 622;                   // header, packet 0 and room to spare

struct SceneKind {
    int kind;
    int read_cmd;
    int write_cmd;
};
constexpr SceneKind kClient{XDSP_SCENE_CLIENT, XDS_CMD_SCENE_SAVE, XDS_CMD_SCENE_LOAD};
constexpr SceneKind kWhole{XDSP_SCENE_WHOLE, XDS_CMD_WHOLE_SCENE_SAVE, XDS_CMD_WHOLE_SCENE_LOAD};

void put_packet_head(std::uint8_t* p, int length, int index)
{
    xds_wr16(p, XDSP_SCENE_PACKET_MARKER);
    xds_wr16(p + 2, static_cast<std::uint16_t>(length));
    xds_wr16(p + 4, static_cast<std::uint16_t>(index));
}

// The text of a zero-padded field: its bytes up to the first zero, or the
// whole field when it has none. Never reads past the field.
std::size_t field_text_len(const char* field, std::size_t size) { return strnlen(field, size); }

bool same_field(const char* a, const char* b, std::size_t size)
{
    const std::size_t n = field_text_len(a, size);
    return n == field_text_len(b, size) && std::memcmp(a, b, n) == 0;
}

int percent_of(int index, int count)
{
    if (count <= 0) return 100;
    const long long p = static_cast<long long>(index) * 100 / count;
    return static_cast<int>(std::min<long long>(p, 100));
}

// ---- save ---------------------------------------------------------------------

int scene_save(const SceneKind& k, tSceneWriteCallback cb, const char* func, int line)
{
    XdspLibState& st = xdsp_state();
    st.proc_stage.store(XDSP_PROC_DEVICE_READ);
    st.read_percent.store(0);

    tXdsData* const m = xdsp_call_open_model(func, line);
    if (!m) return XDSP_ERR_FAILED;
    if (!xdsp_is_connected()) return XDSP_ERR_NOT_CONNECTED;

    XdspKeepAliveSuspension suspension;

    std::uint8_t index0[2] = {0, 0};
    int rc = xdsp_call_request(m, k.read_cmd, index0, sizeof index0);
    if (rc != XDSP_OK) return rc;
    const int count = xdsp_call_model([&] {
        const int n = m->scene_packet_count;
        m->scene_packet_count = 0;
        return n;
    });
    if (count == 0) {
        qzt_log_printf(1, "scene packet is 0\n\r");
        return XDSP_ERR_FAILED;
    }

    const int size = count * kPacketRoom + kBufferSlack;
    std::vector<std::uint8_t> image;
    try {
        image.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        qzt_log_printf(1, "calloc scene buffer failed, sizeof %d bytes\n\r", size);
        return XDSP_ERR_FAILED;
    }

    std::uint8_t* const img = image.data();
    put_packet_head(img + kHead, 2, 0);
    xds_wr16(img + kHead + kPacketHead, static_cast<std::uint16_t>(count));
    int length = kHead + kPacketHead + 2;

    for (int index = 1; index <= count; ++index) {
        if (!xdsp_call_link_valid(m)) return XDSP_ERR_NOT_CONNECTED;
        xdsp_call_model([&] { m->scene_packet_arrived = 0; });
        std::uint8_t req[2];
        xds_wr16(req, static_cast<std::uint16_t>(index));
        rc = xdsp_call_send(k.read_cmd, req, sizeof req);
        if (rc != XDSP_OK) return rc;
        const XdsModelGuard guard;
        const int data = m->scene_packet_len;
        if (!m->scene_packet_arrived || data <= 0) return XDSP_ERR_FAILED;
        const int next = length + kPacketHead + data;
        if (next > size) {
            qzt_log_printf(1, "scene data is too large %d > %d\n\r", next, size);
            return XDSP_ERR_FAILED;
        }
        put_packet_head(img + length, data, index);
        std::memcpy(img + length + kPacketHead, m->scene_packet, static_cast<std::size_t>(data));
        length = next;
        // 100 is kept for the moment the image has been taken by the callback.
        st.read_percent.store(std::min(percent_of(index, count), 99));
    }

    tSceneFileHead head{};
    head.kind = static_cast<std::uint32_t>(k.kind);
    head.encrypted = 0;
    xcrypt_md5(img + kHead, length - kHead, head.md5);
    std::memcpy(head.vendor, st.scene_vendor, sizeof head.vendor);
    std::memcpy(head.customer, st.scene_customer, sizeof head.customer);
    std::memcpy(head.model, st.scene_model, sizeof head.model);
    // Little-endian on the file whatever the host: the two numbers are
    // written byte by byte.
    std::memcpy(img, &head, sizeof head);
    xds_wr32(img, head.kind);
    xds_wr32(img + 4, head.encrypted);

    if (cb) {
        // The writer returns the image length when the whole image was
        // written; anything else means the file is not there.
        if (cb(reinterpret_cast<const char*>(img), length) != length) return XDSP_ERR_FAILED;
    }
    st.read_percent.store(100);
    return XDSP_OK;
}

// ---- load ---------------------------------------------------------------------

// The body as the load sends it: deciphered when the header says it is
// enciphered (whole 16-byte blocks; a shorter tail as stored).
bool body_of(const std::uint8_t* img, int size, std::vector<std::uint8_t>& body)
{
    const int length = size - kHead;
    try {
        body.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (xds_rd32(img + 4) == 1)
        xcrypt_scene_decrypt(img + kHead, length, body.data());
    else if (length > 0)
        std::memcpy(body.data(), img + kHead, static_cast<std::size_t>(length));
    return true;
}

// Whether a body is a run of packets the processor can take, every one of
// them, so that a load never stops half-way on its own file: packet 0 first
// with the count, then the others with consecutive indices, each head with
// its marker and a length that fits in the body and in one write request.
// 1 to 6 bytes after the last packet are ignored, as the load ignores them.
bool packets_fit(const std::uint8_t* body, int length)
{
    int pos = 0;
    int expected = 0;
    while (length - pos > kPacketHead) {
        const std::uint8_t* p = body + pos;
        const int data = xds_rd16(p + 2);
        if (xds_rd16(p) != XDSP_SCENE_PACKET_MARKER || data > length - pos - kPacketHead ||
            xds_rd16(p + 4) != expected || data + 2 > AMSG_MAX_PAYLOAD || (expected == 0 && data < 2))
            return false;
        ++expected;
        pos += kPacketHead + data;
    }
    return expected > 0;
}

// The checks of an image that come before anything is sent. A file of
// another family says nothing trustworthy about its model or kind, so that
// is looked at first; a wrong model outranks a wrong kind, which the other
// load would only refuse in turn. The packets are looked at last, in the
// body the load would send (*body, when given, receives it).
XDSP_SCENE_VERDICT verdict_of(const SceneKind& k, const std::uint8_t* img, int size,
                              std::vector<std::uint8_t>* body = nullptr)
{
    if (!img || size < kHead) return XDSP_SCENE_FOREIGN;
    const XdspLibState& st = xdsp_state();
    tSceneFileHead head;
    std::memcpy(&head, img, sizeof head);
    const std::uint32_t kind = xds_rd32(img);
    if (!same_field(head.vendor, st.scene_vendor, sizeof head.vendor) ||
        !same_field(head.customer, st.scene_customer, sizeof head.customer) ||
        (kind != XDSP_SCENE_CLIENT && kind != XDSP_SCENE_WHOLE))
        return XDSP_SCENE_FOREIGN;
    if (!same_field(head.model, st.scene_model, sizeof head.model)) return XDSP_SCENE_OTHER_MODEL;
    if (kind != static_cast<std::uint32_t>(k.kind)) return XDSP_SCENE_OTHER_KIND;
    std::uint8_t digest[kXcryptDigestSize];
    xcrypt_md5(img + kHead, size - kHead, digest);
    if (std::memcmp(digest, head.md5, sizeof digest) != 0) return XDSP_SCENE_DAMAGED;
    std::vector<std::uint8_t> own;
    std::vector<std::uint8_t>& plain = body ? *body : own;
    if (!body_of(img, size, plain) || !packets_fit(plain.data(), size - kHead)) return XDSP_SCENE_BAD_PACKETS;
    return XDSP_SCENE_FIT;
}

// The load's status for a verdict: a short image and a damaged body fail the
// data check, everything else that does not fit is a file of another model.
int status_of(XDSP_SCENE_VERDICT verdict, int size)
{
    switch (verdict) {
    case XDSP_SCENE_FIT: return XDSP_OK;
    case XDSP_SCENE_DAMAGED:
    case XDSP_SCENE_BAD_PACKETS: return XDSP_ERR_VERIFY;
    case XDSP_SCENE_FOREIGN: return size < kHead ? XDSP_ERR_VERIFY : XDSP_ERR_MODEL;
    default: return XDSP_ERR_MODEL;
    }
}

// Reads the processor again after a load that stopped half-way, so that the
// model shows what the processor now holds. The progress values are put
// back afterwards: the operation has failed and must not read as finished.
void reread_after_failed_load()
{
    XdspLibState& st = xdsp_state();
    const int stage = st.proc_stage.load();
    const int read = st.read_percent.load();
    const int scene = st.scene_percent.load();
    if (xdsp_call_link_valid(xdsp_model())) {
        if (sync_all_from_device(1) == XDSP_OK)
            sync_all_property_from_device(st.read_percent.load());
    }
    st.proc_stage.store(stage);
    st.read_percent.store(read);
    st.scene_percent.store(scene);
}

int write_packets(const SceneKind& k, tXdsData* m, const std::uint8_t* body, int length, bool& sent_any)
{
    XdspLibState& st = xdsp_state();
    int pos = 0;
    int count = 1;
    std::vector<std::uint8_t> req;
    while (length - pos > kPacketHead) {
        const std::uint8_t* p = body + pos;
        const int marker = xds_rd16(p);
        const int data = xds_rd16(p + 2);
        const int index = xds_rd16(p + 4);
        const int left = length - pos - kPacketHead;
        if (marker != XDSP_SCENE_PACKET_MARKER || data > left || (index == 0 && data < 2)) {
            qzt_log_printf(1, "scene load quit, bad head: %d/%d\n\r", index, count);
            return XDSP_ERR_VERIFY;
        }
        if (index == 0) count = xds_rd16(p + kPacketHead);
        if (!xdsp_call_link_valid(m)) {
            qzt_log_printf(1, "scene load quit [%d]: %d/%d\n\r", XDSP_ERR_NOT_CONNECTED, index, count);
            return XDSP_ERR_NOT_CONNECTED;
        }
        req.assign(p + 4, p + kPacketHead + data);  // index and data
        sent_any = true;
        const int rc = xdsp_call_send(k.write_cmd, req.data(), static_cast<int>(req.size()));
        if (rc != XDSP_OK) {
            qzt_log_printf(1, "scene load quit [%d]: %d/%d\n\r", rc, index, count);
            return rc;
        }
        st.scene_percent.store(percent_of(index, count));
        pos += kPacketHead + data;
    }
    return XDSP_OK;
}

int scene_load(const SceneKind& k, const void* image, int size, const char* func, int line)
{
    // Not open answers -2 here (the save answers -1): the program shows both
    // as a missing device.
    tXdsData* const m = xdsp_call_open_model(func, line);
    if (!m || !xdsp_is_connected()) return XDSP_ERR_NOT_CONNECTED;

    XdspLibState& st = xdsp_state();
    st.proc_stage.store(XDSP_PROC_SCENE_WRITE);
    st.read_percent.store(0);
    st.scene_percent.store(0);

    if (!image || size < kHead) {
        qzt_log_printf(1, "scene file too small:%d\n\r", size);
        return XDSP_ERR_VERIFY;
    }
    const auto* img = static_cast<const std::uint8_t*>(image);
    // The whole image is checked before the first packet goes out.
    std::vector<std::uint8_t> body;
    const XDSP_SCENE_VERDICT verdict = verdict_of(k, img, size, &body);
    if (verdict == XDSP_SCENE_BAD_PACKETS) qzt_log_printf(1, "scene load quit, bad packets: nothing sent\n\r");
    const int checked = status_of(verdict, size);
    if (checked != XDSP_OK) return checked;

    XdspKeepAliveSuspension suspension;

    const int length = size - kHead;

    bool sent_any = false;
    int rc = write_packets(k, m, body.data(), length, sent_any);
    if (rc != XDSP_OK) {
        if (sent_any) reread_after_failed_load();
        return rc;
    }

    st.proc_stage.store(XDSP_PROC_DEVICE_READ);
    st.scene_percent.store(100);
    xdsp_settle_pause();

    rc = sync_all_from_device(1);
    if (rc == XDSP_OK) rc = sync_all_property_from_device(st.read_percent.load());
    if (rc == XDSP_OK) st.read_percent.store(100);
    return rc;
}

} // namespace

extern "C" {

int xdsp_client_scence_save(tSceneWriteCallback cb)
{
    return scene_save(kClient, cb, __func__, __LINE__);
}

int xdsp_client_wholeScence_save(tSceneWriteCallback cb)
{
    return scene_save(kWhole, cb, __func__, __LINE__);
}

int xdsp_client_scence_load(const void* image, int size)
{
    return scene_load(kClient, image, size, __func__, __LINE__);
}

int xdsp_client_wholeScence_load(const void* image, int size)
{
    return scene_load(kWhole, image, size, __func__, __LINE__);
}

int xdsp_scene_check(const void* image, int size, int kind, int* verdict)
{
    if (verdict) *verdict = XDSP_SCENE_FIT;
    if (kind != XDSP_SCENE_CLIENT && kind != XDSP_SCENE_WHOLE) return XDSP_ERR_RANGE;
    if (!xdsp_is_open()) return XDSP_ERR_NOT_CONNECTED;
    const XDSP_SCENE_VERDICT v =
        verdict_of(kind == XDSP_SCENE_WHOLE ? kWhole : kClient, static_cast<const std::uint8_t*>(image), size);
    if (verdict) *verdict = v;
    return status_of(v, size);
}

} // extern "C"
