// Firmware images: the parser, the upgrade of one item (start packet, data
// packets, result poll) and the version text.
#include "xdsp_ota.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "audiomsg.h"
#include "audiomsg_internal.h"
#include "qzt_log.h"
#include "xds_cmd.h"
#include "xds_data.h"
#include "xds_wire.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"
#include "xdsp_link_internal.h"
#include "xdsp_ota_internal.h"
#include "xdsp_query_internal.h"

static_assert(sizeof(tOtaBinItem) == 20, "tOtaBinItem keeps its natural layout");
static_assert(sizeof(tOtaBin) == 196, "tOtaBin keeps its natural layout");
static_assert(sizeof(static_cast<tOtaBin*>(nullptr)->model) == 32, "the model text holds both text fields");

namespace {

// Image header offsets.
constexpr std::size_t kLengthAt = 32;
constexpr std::size_t kCountAt = 36;
constexpr std::size_t kCrcAt = 39;
// Item header offsets.
constexpr std::size_t kItemDataLenAt = 4;
constexpr std::size_t kItemVersionAt = 8;
constexpr std::size_t kItemExtraLenAt = 10;
constexpr std::size_t kItemCrcAt = 15;
constexpr std::size_t kNameLen = 4;

// Start packet: u32 0, name, start flag, u32 D, u8 E, then E bytes.
constexpr int kStartFixed = 14;
// Data packet: u32 number, then the data.
constexpr int kDataFixed = 4;
// Acceptance byte of an accepted packet.
constexpr int kAccepted = 0;

// Result flags of the poll answer.
constexpr int kResultDone = 0;
constexpr int kResultRunning = 1;

constexpr const char* kBadFormat = "[OTA] inValid format\n\n\r";
constexpr const char* kBadSize = "[OTA] wrong bin size\n\n\r";
constexpr const char* kBadCrc = "[OTA] wrong CRC\n\n\r";

std::mutex g_limits_mutex;
XdspOtaPollLimits g_limits;

void pause_us(long long us)
{
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

long long elapsed_us(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - since)
        .count();
}

// One upgrade run: the item's name and layout, the caller's callback and the
// percent it saw last.
class Upgrade {
public:
    Upgrade(const char (&name)[kNameLen + 1], int startFlag, const std::uint8_t* item, int chunk,
            tOtaProgressCallback progress)
        : name_(name), start_flag_(startFlag), item_(item), chunk_(chunk), progress_(progress)
    {
        data_len_ = xds_rd32(item + kItemDataLenAt);
        extra_len_ = item[kItemExtraLenAt];
    }

    int run(tXdsData* m)
    {
        // No beats and no loss rule while the processor writes its flash.
        XdspKeepAliveSuspension suspension;
        const int rt = send_all(m);
        report(rt == XDSP_OK ? 100 : last_);
        return rt;
    }

private:
    void report(int percent)
    {
        last_ = percent;
        if (progress_) progress_(percent);
    }

    // One awaited packet: 0 when the processor acknowledged and accepted
    // packet `number`, else the result the upgrade ends with. The shared
    // reply flag is cleared first, and the acknowledgement must carry the
    // packet's own number, so that an answer to an earlier packet (one that
    // came too late for its own wait) never counts for this one.
    int send_packet(tXdsData* m, std::uint32_t number, const std::uint8_t* packet, int length)
    {
        xdsp_call_model([&] { m->ota_reply_flag = 0; });
        if (const int st = xdsp_call_send(XDS_CMD_OTA_DATA, packet, length)) return st;
        const bool accepted = xdsp_call_model([&] {
            return m->ota_reply_flag && static_cast<std::uint32_t>(m->ota_ack_packet) == number &&
                   m->ota_ack_accept == kAccepted;
        });
        return accepted ? XDSP_OK : XDSP_ERR_NOT_ALLOWED;
    }

    int send_all(tXdsData* m)
    {
        if (!xdsp_call_link_valid(m)) {
            qzt_log_printf(1, "ota[%s] start failed\n\n\r", name_);
            return XDSP_ERR_NOT_CONNECTED;
        }
        xdsp_call_model([&] {
            m->ota_result_flag = kResultRunning;
            m->ota_result_percent = 0;
        });

        std::uint8_t packet[AMSG_MAX_PAYLOAD];
        static_assert(kStartFixed + 255 <= AMSG_MAX_PAYLOAD, "the start packet fits a frame");
        static_assert(kDataFixed + XDSP_OTA_CHUNK_MAX <= AMSG_MAX_PAYLOAD, "a data packet fits a frame");
        xds_wr32(packet, 0);
        xds_wire_text(packet + 4, kNameLen, name_, kNameLen);
        packet[8] = xds_wire_bits8(start_flag_);
        xds_wr32(packet + 9, data_len_);
        packet[13] = static_cast<std::uint8_t>(extra_len_);
        std::memcpy(packet + kStartFixed, item_ + XDSP_OTA_ITEM_HEAD_SIZE, extra_len_);
        int rt = send_packet(m, 0, packet, kStartFixed + static_cast<int>(extra_len_));
        if (rt != XDSP_OK) {
            qzt_log_printf(1, "ota[%s] start failed\n\n\r", name_);
            return rt;
        }
        qzt_log_printf(3, "ota[%s] start ok\n\n\r", name_);

        const std::uint8_t* data = item_ + XDSP_OTA_ITEM_HEAD_SIZE + extra_len_;
        std::uint32_t sent = 0;
        int highest = 0;
        for (std::uint32_t n = 1; sent < data_len_; ++n) {
            const std::uint32_t len = std::min<std::uint32_t>(data_len_ - sent, static_cast<std::uint32_t>(chunk_));
            if (!xdsp_call_link_valid(m)) {
                qzt_log_printf(1, "ota[%s] send [%d] failed\n\n\r", name_, static_cast<int>(n));
                return XDSP_ERR_NOT_CONNECTED;
            }
            xds_wr32(packet, n);
            std::memcpy(packet + kDataFixed, data + sent, len);
            rt = send_packet(m, n, packet, kDataFixed + static_cast<int>(len));
            if (rt != XDSP_OK) {
                qzt_log_printf(1, "ota[%s] send [%d] failed\n\n\r", name_, static_cast<int>(n));
                return rt;
            }
            sent += len;
            const int acked = xdsp_call_model([&] { return m->ota_ack_percent; });
            if (acked > highest) {
                highest = acked;
                report(highest);
            }
        }
        return poll_result(m);
    }

    // Asks for the result until the processor reports one. Each poll waits
    // for its answer, so the answer is read only after the transport handed
    // it over. Gives up after a run of polls without a result, and after a
    // bounded number of answers that report the upgrade still running.
    int poll_result(tXdsData* m)
    {
        const XdspOtaPollLimits lim = xdsp_ota_poll_limits();
        const long long silent_limit_us = lim.interval_us * lim.silent_intervals;
        long long silent_us = 0;
        int running = 0;
        const std::uint8_t query = 0;
        for (;;) {
            if (!xdsp_call_link_valid(m)) {
                qzt_log_printf(1, "ota[%s] link lost while polling the result\n\n\r", name_);
                return XDSP_ERR_NOT_CONNECTED;
            }
            xdsp_call_model([&] { m->ota_reply_flag = 0; });
            const auto polled = std::chrono::steady_clock::now();
            const int st = xds_cmd(XDS_CMD_OTA_RESULT, &query, 1);
            if (st == AMSG_ST_FAIL) {
                qzt_log_printf(1, "ota result query failed:%d\n\n\r", -1);
                return XDSP_ERR_FAILED;
            }
            int flag = 0, percent = 0;
            const bool answered = xdsp_call_model([&] {
                flag = m->ota_result_flag;
                percent = m->ota_result_percent;
                return m->ota_reply_flag != 0;
            });
            if (st != AMSG_ST_OK || !answered) {
                // No result: a time-out already waited, anything else waits
                // one interval before the next poll.
                if (st != AMSG_ST_TIMEOUT) pause_us(lim.interval_us);
                silent_us += elapsed_us(polled);
                if (silent_us > silent_limit_us) {
                    qzt_log_printf(1, "ota check result timeout[%d]\n\n\r", lim.silent_intervals);
                    return XDSP_ERR_TIMEOUT;
                }
                continue;
            }
            qzt_log_printf(3, "ota check result, flag:%d, percent:%d\n\n\r", flag, percent);
            if (flag == kResultRunning) {
                report(percent);
                if (++running >= lim.running_answers) {
                    qzt_log_printf(1, "ota check result timeout[%d]\n\n\r", lim.running_answers);
                    return XDSP_ERR_TIMEOUT;
                }
                silent_us = 0;
                pause_us(lim.interval_us);
                continue;
            }
            if (flag == kResultDone) {
                qzt_log_printf(3, "ota ,rt:%d, flag:%d\n\n\r", 0, 0);
                return XDSP_OK;
            }
            if (flag == 2 || flag == 3)
                qzt_log_printf(1, "ota ,rt:%d, flag:%d\n\n\r", 0, flag);
            else
                qzt_log_printf(1, "ota ,rt:%d, flag:%d not define\n\n\r", 0, flag);
            return XDSP_ERR_FAILED;
        }
    }

    const char* name_;
    int start_flag_;
    const std::uint8_t* item_;
    int chunk_;
    tOtaProgressCallback progress_;
    std::uint32_t data_len_ = 0;
    std::uint32_t extra_len_ = 0;
    int last_ = 0;
};

} // namespace

XdspOtaPollLimits xdsp_ota_poll_limits()
{
    std::lock_guard<std::mutex> lock(g_limits_mutex);
    return g_limits;
}

void xdsp_ota_set_poll_limits(const XdspOtaPollLimits* limits)
{
    std::lock_guard<std::mutex> lock(g_limits_mutex);
    g_limits = limits ? *limits : XdspOtaPollLimits{};
}

extern "C" {

int xdsp_otaBin_parse(const void* image, int size, tOtaBin* out)
{
    if (!image || !out || size < XDSP_OTA_HEAD_SIZE) {
        qzt_log_printf(1, "%s", kBadFormat);
        return -1;
    }
    const auto* p = static_cast<const std::uint8_t*>(image);
    const std::uint64_t total = static_cast<std::uint64_t>(size);
    const std::uint64_t payload = xds_rd32(p + kLengthAt);
    const int count = p[kCountAt];
    if (total != XDSP_OTA_HEAD_SIZE + payload || count > XDSP_OTA_MAX_ITEMS) {
        qzt_log_printf(1, "%s", kBadSize);
        return -1;
    }
    if (amsg_crc8(p + XDSP_OTA_HEAD_SIZE, static_cast<std::size_t>(payload)) != p[kCrcAt]) {
        qzt_log_printf(1, "%s", kBadCrc);
        return -1;
    }
    // Every length is checked against the bytes left, in 64-bit arithmetic,
    // before anything behind it is read.
    std::uint64_t at = XDSP_OTA_HEAD_SIZE;
    for (int i = 0; i < count; ++i) {
        if (total - at < XDSP_OTA_ITEM_HEAD_SIZE) {
            qzt_log_printf(1, "%s", kBadSize);
            return -1;
        }
        const std::uint8_t* h = p + at;
        const std::uint64_t body = static_cast<std::uint64_t>(h[kItemExtraLenAt]) + xds_rd32(h + kItemDataLenAt);
        if (body > total - at - XDSP_OTA_ITEM_HEAD_SIZE) {
            qzt_log_printf(1, "%s", kBadSize);
            return -1;
        }
        if (amsg_crc8(h + XDSP_OTA_ITEM_HEAD_SIZE, static_cast<std::size_t>(body)) != h[kItemCrcAt]) {
            qzt_log_printf(1, "%s", kBadCrc);
            return -1;
        }
        tOtaBinItem& it = out->item[i];
        std::memset(&it, 0, sizeof it);
        it.valid = 1;
        std::memcpy(it.name, h, kNameLen);
        it.version = xds_rd16(h + kItemVersionAt);
        it.offset = static_cast<std::uint32_t>(at);
        it.size = static_cast<std::uint32_t>(XDSP_OTA_ITEM_HEAD_SIZE + body);
        at += XDSP_OTA_ITEM_HEAD_SIZE + body;
    }
    for (int i = count; i < XDSP_OTA_MAX_ITEMS; ++i) std::memset(&out->item[i], 0, sizeof out->item[i]);
    out->count = count;
    std::memcpy(out->model, p, sizeof out->model);
    return count;
}

int xdsp_dev_ota_v2(const char* name, int startFlag, const void* item, int size, int chunk,
                    tOtaProgressCallback progress)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!xdsp_is_connected()) return XDSP_ERR_NOT_CONNECTED;
    const auto* bytes = static_cast<const std::uint8_t*>(item);
    // The item's extra header and data must lie inside the bytes given.
    if (!name || !bytes || size < XDSP_OTA_ITEM_HEAD_SIZE ||
        XDSP_OTA_ITEM_HEAD_SIZE + static_cast<std::uint64_t>(bytes[kItemExtraLenAt]) +
                xds_rd32(bytes + kItemDataLenAt) >
            static_cast<std::uint64_t>(size)) {
        qzt_log_printf(1, "%s", kBadFormat);
        return XDSP_ERR_FAILED;
    }
    // The name travels as four bytes; a shorter text is padded with zeros.
    char item_name[kNameLen + 1] = {};
    std::memcpy(item_name, name, strnlen(name, kNameLen));
    if (chunk <= 0 || chunk > XDSP_OTA_CHUNK_MAX) {
        // Refused before the start packet: nothing reaches the processor.
        qzt_log_printf(1, "ota[%s] packet size %d refused\n\n\r", item_name, chunk);
        if (progress) progress(0);
        return XDSP_ERR_NOT_ALLOWED;
    }
    return Upgrade(item_name, startFlag, bytes, chunk, progress).run(m);
}

int xdsp_dev_ota(const char* name, int startFlag, const void* item, int size, tOtaProgressCallback progress)
{
    return xdsp_dev_ota_v2(name, startFlag, item, size, XDSP_OTA_CHUNK, progress);
}

int xdsp_dev_get_mcu_version(char* out)
{
    if (out) out[0] = '\0';
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!out) return XDSP_ERR_FAILED;
    if (!xdsp_is_connected() || !xdsp_call_link_valid(m)) return XDSP_ERR_NOT_CONNECTED;
    int count = 0;
    char names[XDS_OTA_ITEMS][kNameLen];
    std::uint16_t versions[XDS_OTA_ITEMS];
    const int st = xdsp_query_ota_versions(&count, names, versions);
    if (st != AMSG_ST_OK) return xdsp_status_to_error(st);
    // A line is at most 4 + 1 + 3 + 1 + 3 characters and its line feed.
    constexpr std::size_t kLineMax = 13;
    static_assert(XDS_OTA_ITEMS * kLineMax + 1 <= XDSP_MCU_VERSION_TEXT, "the text fits the room the caller provides");
    std::size_t len = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned v = versions[i];
        // The fourth line has no line feed when it closes the list, so that a
        // four-item processor gives exactly four lines.
        const bool feed = !(i == 3 && count == 4);
        const int n = std::snprintf(out + len, kLineMax + 1, "%.4s %02u.%02u%s", names[i], (v >> 8) & 0xFFu,
                                    v & 0xFFu, feed ? "\n" : "");
        if (n > 0) len += static_cast<std::size_t>(n);
    }
    return XDSP_OK;
}

} // extern "C"
