// Fuzz target: firmware images, and the checks the upgrade makes on the item
// it is given.
//
// Input: [chunk][flags][refuse][poll] then the image. The image is parsed;
// the parse must describe only items that lie wholly inside the image. Every
// parsed item is then upgraded against a write callback that answers at once:
// each data packet with its own number and the percent, except that packet
// number `refuse` is refused; the result polls as the poll byte says (bits
// 0..1: answers "running" first, bits 2..4: the final flag, bit 5: no answer
// at all, bit 6: an answer too short to read). The chunk byte gives the
// chunk size (out of range included). The size handed to
// the upgrade is the item's own, or with flag bit 2 all bytes to the end of
// the image, or with bit 3 a size cut short by the chunk byte; with bit 4 the
// whole input is also handed to the upgrade as one item without a parse.
//
// Lengths and CRCs of an arbitrary image rarely match: flag bit 0 writes the
// payload length of the header, bit 1 recomputes the CRC of every item that
// fits and then the header's CRC.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audiomsg.h"
#include "audiomsg_internal.h"
#include "fuzz_support.h"
#include "xds_data.h"
#include "xds_wire.h"
#include "xdsp_product_v2.h"

namespace {

std::uint32_t g_refuse = 0;
std::uint8_t g_poll = 0;
int g_polls = 0;

int ack_writer(void*, const char* data, int length)
{
    fuzz::check_written_frame(data, length);
    const auto* f = reinterpret_cast<const std::uint8_t*>(data);
    if (!(f[3] & AMSG_FLAG_WANT_REPLY)) return length;
    const int command = (f[6] << 8) | f[7];
    const int n = f[4] | (f[5] << 8);
    const std::uint8_t* p = f + AMSG_HEADER_SIZE;
    std::uint8_t payload[6] = {};
    int reply_len = 0;
    if (command == 0x0502 && n >= 4) {
        std::memcpy(payload, p, 4);
        const std::uint32_t number = xds_rd32(p);
        payload[4] = number == g_refuse ? 1 : 0;
        payload[5] = static_cast<std::uint8_t>(number % 101);
        reply_len = 6;
    } else if (command == 0x0503) {
        if (g_poll & 0x20) return length;  // the processor stays silent
        const bool running = g_polls++ < (g_poll & 3);
        payload[0] = running ? 1 : static_cast<std::uint8_t>((g_poll >> 2) & 7);
        payload[1] = running ? static_cast<std::uint8_t>(25 * g_polls) : 100;
        reply_len = (g_poll & 0x40) ? 1 : 2;
    }
    std::uint8_t reply[AMSG_HEADER_SIZE + 1 + sizeof payload];
    if (amsg_build_frame(command, AMSG_FLAG_IS_REPLY, payload, reply_len, reply) != 0) std::abort();
    xdsp_com_send_data(reply, AMSG_HEADER_SIZE + 1 + reply_len);
    return length;
}

void on_progress(int percent)
{
    volatile int sink = percent;
    (void)sink;
}

void repair(std::vector<std::uint8_t>& img, std::uint8_t flags)
{
    if (img.size() < XDSP_OTA_HEAD_SIZE) return;
    std::uint8_t* p = img.data();
    const std::size_t total = img.size();
    if (flags & 1) xds_wr32(p + 32, static_cast<std::uint32_t>(total - XDSP_OTA_HEAD_SIZE));
    if (!(flags & 2)) return;
    std::size_t at = XDSP_OTA_HEAD_SIZE;
    for (int i = 0; i < p[36] && i < XDSP_OTA_MAX_ITEMS; ++i) {
        if (total - at < XDSP_OTA_ITEM_HEAD_SIZE) break;
        std::uint8_t* h = p + at;
        const std::uint64_t body = static_cast<std::uint64_t>(h[10]) + xds_rd32(h + 4);
        if (body > total - at - XDSP_OTA_ITEM_HEAD_SIZE) break;
        h[15] = amsg_crc8(h + XDSP_OTA_ITEM_HEAD_SIZE, static_cast<std::size_t>(body));
        at += XDSP_OTA_ITEM_HEAD_SIZE + static_cast<std::size_t>(body);
    }
    p[39] = amsg_crc8(p + XDSP_OTA_HEAD_SIZE, total - XDSP_OTA_HEAD_SIZE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    fuzz::setup_process_once();
    const std::uint8_t chunk_byte = data[0];
    const std::uint8_t flags = data[1];
    g_refuse = data[2];
    g_poll = data[3];
    std::vector<std::uint8_t> image(data + 4, data + size);
    repair(image, flags);
    const int image_size = static_cast<int>(image.size());

    tOtaBin bin;
    std::memset(&bin, 0xA5, sizeof bin);
    const int count = xdsp_otaBin_parse(image.data(), image_size, &bin);
    if (count > XDSP_OTA_MAX_ITEMS) std::abort();
    if (count >= 0) {
        if (bin.count != count) std::abort();
        for (int i = 0; i < count; ++i) {
            const tOtaBinItem& it = bin.item[i];
            if (it.valid != 1 || it.size < XDSP_OTA_ITEM_HEAD_SIZE || it.offset < XDSP_OTA_HEAD_SIZE ||
                static_cast<std::uint64_t>(it.offset) + it.size > image.size() ||
                std::memchr(it.name, 0, sizeof it.name) == nullptr)
                std::abort();
        }
    }

    tCommCfg cfg{};
    cfg.write = ack_writer;
    cfg.timeout = 4000;
    if (xdsp_open("KRVA615", 3, &cfg) != 0) std::abort();
    if (XdsTransportRef t = xds_transport()) amsg_set_timeout_us(t.get(), 1);
    xdsp_dev_link_restore();

    // 1 .. 512 for most bytes; 0 and 513 .. 767 are refused before anything is sent.
    const int chunk = chunk_byte < 4 ? 513 + chunk_byte * 85 : chunk_byte * 2 + 1;
    for (int i = 0; i < count; ++i) {
        const tOtaBinItem& it = bin.item[i];
        int item_size = static_cast<int>(it.size);
        if (flags & 4) item_size = image_size - static_cast<int>(it.offset);
        if (flags & 8) item_size -= chunk_byte;
        g_polls = 0;
        xdsp_dev_ota_v2(it.name, 1, image.data() + it.offset, item_size, chunk, on_progress);
    }
    g_polls = 0;
    if (flags & 16) xdsp_dev_ota_v2("MCU1", 1, image.data(), image_size, chunk, on_progress);
    xdsp_close();
    return 0;
}
