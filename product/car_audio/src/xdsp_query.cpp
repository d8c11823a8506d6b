// Queries and auxiliary settings: supply voltage, Wi-Fi access point and
// state, clock, cascade byte, input sensitivities, zone gains, and the
// firmware-version query used by the upgrade family.
#include "xdsp_query.h"

#include <cstdint>
#include <cstring>
#include <string.h>  // explicit_bzero

#include "audiomsg.h"
#include "qzt_log.h"
#include "xds_cmd.h"
#include "xds_data.h"
#include "xds_wire.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"
#include "xdsp_query_internal.h"

// These checks keep zone indexes 0..XDSP_ZONE_MAX inside the model's zone array. They also keep
// the kept network name the size callers expect.
static_assert(XDS_ZONES == XDSP_ZONE_MAX + 1, "the model keeps every settable zone");
static_assert(XDS_WIFI_NAME == XDSP_WIFI_NAME_SIZE, "the current network name fits the caller's room");

namespace {

constexpr int kWifiField = 64;          // name and password fields of the access point
constexpr int kWifiPayload = 2 * kWifiField;
constexpr int kSignalUnknown = -120;    // signal value after a failed Wi-Fi query

// Bytes of a bounded text: at most max, never past a zero.
std::size_t bounded_len(const char* s, std::size_t max) { return s ? strnlen(s, max) : 0; }

// Stores a text of at most kWifiField characters as a zero-terminated name.
void keep_wifi_name(char (&dst)[XDS_WIFI_NAME], const char* src)
{
    // A null or empty source leaves the whole destination zeroed. Otherwise at most 64 bytes are
    // copied and the rest is cleared.
    const std::size_t n = bounded_len(src, kWifiField);
    if (n) std::memcpy(dst, src, n);
    std::memset(dst + n, 0, sizeof dst - n);
}

bool zone_ok(int zone) { return zone >= 0 && zone <= XDSP_ZONE_MAX; }

} // namespace

// Returns transport status codes (AMSG_ST_*), not XDSP errors. The reply flag is cleared before
// sending, so a stale reply is not read. A successful send with no reply returns OK with count 0.
int xdsp_query_ota_versions(int* count, char (*names)[4], std::uint16_t* versions)
{
    if (count) *count = 0;
    tXdsData* const m = xdsp_model();
    if (!xdsp_call_link_valid(m)) return AMSG_ST_NO_LINK;
    xdsp_call_model([&] { m->ota_reply_flag = 0; });
    const std::uint8_t query = 0;
    const int st = xds_cmd(XDS_CMD_OTA_VERSION, &query, 1);
    if (st != AMSG_ST_OK) return st;
    const XdsModelGuard guard;
    if (!m->ota_reply_flag) return st;
    int n = m->ota_item_count;
    if (n < 0) n = 0;
    if (n > XDS_OTA_ITEMS) n = XDS_OTA_ITEMS;
    for (int i = 0; i < n; ++i) {
        if (names) {
            // Each name fills a 4-byte slot, zero-padded. A four-character name has no terminator.
            const std::size_t len = strnlen(m->ota_item_name[i], 4);
            std::memset(names[i], 0, 4);
            std::memcpy(names[i], m->ota_item_name[i], len);
        }
        if (versions) versions[i] = m->ota_item_version[i];
    }
    // The count is clamped to 0..XDS_OTA_ITEMS, so the caller's arrays must hold that many
    // entries.
    if (count) *count = n;
    return st;
}

extern "C" {

int xdsp_dev_get_voltage(float* volts)
{
    if (!volts) return XDSP_ERR_FAILED;
    *volts = 0.0f;
    XDSP_CALL_REQUIRE_OPEN(m);
    const std::uint8_t query = 0;
    int st = xdsp_call_request(m, XDS_CMD_DEV_VOLTAGE, &query, 1);
    // voltage_flag is consumed here. Each reading needs a fresh reply, and none gives the no-data
    // error with the value left at 0.
    if (st == XDSP_OK) {
        const XdsModelGuard guard;
        if (m->voltage_flag) {
            *volts = m->voltage;
            m->voltage_flag = 0;
        } else {
            st = xdsp_status_to_error(AMSG_ST_NO_DATA);
        }
    }
    qzt_log_printf(3, "get dev voltage:%.3f\n\n\r", static_cast<double>(*volts));
    return st;
}

int xdsp_set_wifiap(const char* name, const char* password)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    // Only the name is required. A null password gives length 0, so its field goes out as an empty
    // text.
    if (!name) return XDSP_ERR_LENGTH;
    std::uint8_t payload[kWifiPayload];
    // Each text takes a fixed 64-byte field, making a 128-byte payload.
    xds_wire_text(payload, kWifiField, name, static_cast<int>(bounded_len(name, kWifiField)));
    xds_wire_text(payload + kWifiField, kWifiField, password, static_cast<int>(bounded_len(password, kWifiField)));
    // Written under the transport's mutex like every frame; the processor
    // sends no answer. The password leaves no copy here.
    const int st = xds_cmd_noWait(0, XDS_CMD_WIFI, payload, kWifiPayload);
    explicit_bzero(payload, sizeof payload);
    if (st != AMSG_ST_OK) return XDSP_ERR_FAILED;
    // The name becomes the current network only after the frame was written.
    xdsp_call_model([&] { keep_wifi_name(m->wifi_cur_name, name); });
    return XDSP_OK;
}

int xdsp_check_wifiap(int* state, int* signal)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    const std::uint8_t query = 0;
    // On failure the state is 0, the signal is kSignalUnknown and the logged name is the last kept
    // one. On success the name the device reports becomes the current network.
    const int st = xdsp_call_send(XDS_CMD_WIFI_CHECK, &query, 1);
    int s = 0;
    int rssi = kSignalUnknown;
    char current[kWifiField + 1] = {};
    xdsp_call_model([&] {
        if (st == XDSP_OK) {
            s = m->wifi_state;
            rssi = m->wifi_signal;
            keep_wifi_name(m->wifi_cur_name, m->wifi_name);
        }
        std::memcpy(current, m->wifi_cur_name, bounded_len(m->wifi_cur_name, kWifiField));
    });
    if (state) *state = s;
    if (signal) *signal = rssi;
    qzt_log_printf(3, "wifinet:%d,RSSI:%d, ssid:%.64s\n\n\r", s, rssi, current);
    return st;
}

int xdsp_get_currrent_wifi(char* name)
{
    XDSP_CALL_READ_OPEN(m);
    if (!name) return XDSP_ERR_FAILED;
    // The caller's buffer needs 65 bytes: up to 64 characters and the terminator.
    const std::size_t n = bounded_len(m->wifi_cur_name, kWifiField);
    std::memcpy(name, m->wifi_cur_name, n);
    name[n] = '\0';
    return XDSP_OK;
}

int xdsp_set_time(int year, int month, int day, int hour, int minute, int second)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    std::uint8_t rec[7];
    // The year goes out as 16 bits and the other fields as single bytes, with no range check here.
    xds_wr16(rec, xds_wire_bits16(year));
    rec[2] = xds_wire_bits8(month);
    rec[3] = xds_wire_bits8(day);
    rec[4] = xds_wire_bits8(hour);
    rec[5] = xds_wire_bits8(minute);
    rec[6] = xds_wire_bits8(second);
    return xdsp_call_request(m, XDS_CMD_SYS_TIME, rec, sizeof rec);
}

int xdsp_dev_Cascade_set(int value)
{
    tXdsData* const m = xds_data();
    // Only the low 8 bits are sent, and the same byte is what the model stores.
    const std::uint8_t byte = xds_wire_low8(value);
    return xdsp_call_set(m, XDS_CMD_CASCADE, &byte, 1, [&] { m->cascade = byte; });
}

int xdsp_dev_Cascade_get(int* value)
{
    XDSP_CALL_READ_OPEN(m);
    if (!value) return XDSP_ERR_FAILED;
    *value = m->cascade;
    return XDSP_OK;
}

int xdsp_audio_input_sensitivity_set(int first, int input, int value)
{
    tXdsData* const m = xds_data();
    // input must lie below the model's input count. That count bounds both the wire index and the
    // in_sens entry written.
    if (input < 0 || input >= xds_model_inputs(m)) return XDSP_ERR_RANGE;
    const std::uint8_t rec[3] = {xds_wire_bits8(first), static_cast<std::uint8_t>(input),
                                 xds_wire_low8(value)};
    return xdsp_call_set(m, XDS_CMD_IN_SENS, rec, sizeof rec, [&] { m->in_sens[input] = rec[2]; });
}

// The first argument is unused. values must hold one entry per model input.
int xdsp_audio_input_sensitivity_get(int /*ignored*/, int* values)
{
    XDSP_CALL_READ_OPEN(m);
    if (!values) return XDSP_ERR_FAILED;
    for (int i = 0; i < xds_model_inputs(m); ++i) values[i] = m->in_sens[i];
    return XDSP_OK;
}

int xdsp_audio_zoneGain_set(int zone, float gainDb, int flag)
{
    // An invalid zone gives XDSP_ERR_FAILED here, whereas the getter answers XDSP_ERR_RANGE.
    if (!zone_ok(zone)) return XDSP_ERR_FAILED;
    tXdsData* const m = xds_data();
    std::uint8_t rec[4];
    // Callers count zones from 0, the wire from 1: zone 2 goes out as byte 3.
    rec[0] = static_cast<std::uint8_t>(zone + 1);
    xds_wr16(rec + 1, xds_wire_gain(gainDb));
    rec[3] = xds_wire_low8(flag);
    return xdsp_call_set(m, XDS_CMD_ZONE_GAIN, rec, sizeof rec, [&] {
        // The model keeps the gain as returned by xds_wire_gain_kept rather than gainDb itself,
        // and the flag as its sent low byte.
        m->zone[zone].gain = xds_wire_gain_kept(gainDb);
        m->zone[zone].flag = rec[3];
    });
}

int xdsp_audio_zoneGain_get(int zone, float* gainDb, int* flag)
{
    XDSP_CALL_READ_OPEN(m);
    if (!zone_ok(zone)) return XDSP_ERR_RANGE;
    if (gainDb) *gainDb = m->zone[zone].gain;
    if (flag) *flag = m->zone[zone].flag;
    return XDSP_OK;
}

} // extern "C"
