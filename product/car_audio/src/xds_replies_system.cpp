// Replies of the voltage query and of the system, preset, scene,
// steering-wheel, Wi-Fi, lock, input-sensitivity and zone-gain commands.
#include <cstdio>
#include <cstring>

#include "audiomsg.h"
#include "qzt_log.h"
#include "xds_replies.h"
#include "xds_wire.h"
#include "xdsp_product_v2.h"
#include "xdsp_system_internal.h"

static_assert(XDS_ZONES >= 16, "a zone-gain reply carries up to 16 zones");
static_assert(XDS_SWC_FUNCS == 10, "steering-wheel function ids are 0..9");

namespace {

constexpr int kPresetNameMax = XDS_PRESET_NAME - 1;  // 36 characters
constexpr int kPresetPiecesLooked = 32;

}  // namespace

int xds_reply_voltage(tXdsData* m, const uint8_t* p, int len)
{
    if (len < 4) return AMSG_ST_BAD_LENGTH;
    // The value is signed hundredths of a volt. For example, 1234 gives 12.34 V and a negative
    // word gives a negative voltage.
    const int32_t centivolts = static_cast<int32_t>(xds_rd32(p));
    m->voltage = static_cast<float>(centivolts) / 100.0f;
    m->voltage_flag = 1;
    return AMSG_ST_OK;
}

int xds_reply_preset_list(tXdsData* m, const uint8_t* p, int len)
{
    // The reply holds the current preset byte plus 1 to 255 bytes of names.
    if (len < 2 || len > 256) return AMSG_ST_BAD_LENGTH;
    m->cur_preset = p[0];
    // Names separated by ';' in bytes 1..len-1; a trailing ';' gives one more,
    // empty, name.
    const uint8_t* text = p + 1;
    const int n = len - 1;
    int pieces = 0;
    int start = 0;
    // At i == n the test acts as a final ';' and closes the last piece. For example, "A;B" gives 2
    // pieces and "A;B;" gives 3. The loop stops after 32 pieces.
    for (int i = 0; i <= n && pieces < kPresetPiecesLooked; ++i) {
        if (i < n && text[i] != ';') continue;
        // Pieces beyond XDS_PRESETS are counted but not stored, and the count is capped below.
        if (pieces < XDS_PRESETS) {
            const int piece = i - start;
            xds_copy_text(m->preset_name[pieces], XDS_PRESET_NAME, text + start,
                          piece < kPresetNameMax ? piece : kPresetNameMax);
            // Only slots that receive a name are marked filled; later slots keep their earlier
            // flags and names.
            m->preset_filled[pieces] = 1;
        }
        ++pieces;
        start = i + 1;
    }
    m->preset_count = pieces < XDS_PRESETS ? pieces : XDS_PRESETS;
    return AMSG_ST_OK;
}

int xds_reply_sys1(tXdsData* m, const uint8_t* p, int len)
{
    // A reply shorter than XDSP_SYS1_SIZE is refused as a whole, with no field updated.
    if (len < static_cast<int>(XDSP_SYS1_SIZE)) return AMSG_ST_BAD_LENGTH;
    const auto set = [p](std::size_t at) { return xds_u8_set(p[at]); };
    if (set(XDSP_SYS1_NOISE_GATE)) m->noise_gate = p[XDSP_SYS1_NOISE_GATE];
    if (set(XDSP_SYS1_ATTENUATION)) m->main_atten = p[XDSP_SYS1_ATTENUATION];
    if (set(XDSP_SYS1_BOOT_SOURCE)) m->boot_source = p[XDSP_SYS1_BOOT_SOURCE];
    // The delays come in tenths of a second, so a byte of 25 gives 2.5 s.
    if (set(XDSP_SYS1_ON_DELAY)) m->power_on_delay = xds_wire_tenths_seconds(p[XDSP_SYS1_ON_DELAY]);
    if (set(XDSP_SYS1_OFF_DELAY)) m->power_off_delay = xds_wire_tenths_seconds(p[XDSP_SYS1_OFF_DELAY]);
    // The power-save word is unchanged when its low byte is 0xFF.
    if (set(XDSP_SYS1_POWER_SAVE)) m->power_save = xds_rd16(p + XDSP_SYS1_POWER_SAVE);
    if (set(XDSP_SYS1_REVERSE)) m->carback_vol = p[XDSP_SYS1_REVERSE];
    if (set(XDSP_SYS1_VOICE)) m->voice_enhance = p[XDSP_SYS1_VOICE];
    if (set(XDSP_SYS1_DYN_BASS)) m->dynamic_bass = p[XDSP_SYS1_DYN_BASS];
    if (set(XDSP_SYS1_BRIDGE)) m->bridge = p[XDSP_SYS1_BRIDGE];
    if (set(XDSP_SYS1_AMPLIFIER)) m->amp_enable = p[XDSP_SYS1_AMPLIFIER];
    return AMSG_ST_OK;
}

int xds_reply_sys2(tXdsData* m, const uint8_t* p, int len)
{
    // A shorter reply carries the leading fields only.
    const auto set = [p, len](std::size_t at) { return static_cast<int>(at) < len && xds_u8_set(p[at]); };
    if (set(xds_sys2::kJoint)) m->joint = p[xds_sys2::kJoint];
    if (set(xds_sys2::kVirt2D)) m->virt2d = p[xds_sys2::kVirt2D];
    if (set(xds_sys2::kVirt3D)) m->virt3d = p[xds_sys2::kVirt3D];
    return AMSG_ST_OK;
}

int xds_reply_input_volume(tXdsData* m, const uint8_t* p, int len)
{
    // Up to 10 bytes are read, so a short reply updates only the leading inputs. Byte k goes to
    // in_vol[k + 1].
    for (int k = 0; k < 10 && k < len; ++k) {
        if (xds_u8_set(p[k])) m->in_vol[k + 1] = p[k];
    }
    return AMSG_ST_OK;
}

int xds_reply_scene_packet(tXdsData* m, const uint8_t* p, int len)
{
    if (len < 2) return AMSG_ST_BAD_LENGTH;
    // Packet number 0 is the header and carries the packet count in bytes 2..3. Any other number
    // marks a data packet.
    if (xds_rd16(p) == 0) {
        if (len < 4) return AMSG_ST_BAD_LENGTH;
        m->scene_packet_count = xds_rd16(p + 2);
        return AMSG_ST_OK;
    }
    // A data packet larger than the packet buffer is refused rather than cut:
    // a cut packet would make a scene file that no longer loads.
    const int data = len - 2;
    if (data > XDS_SCENE_PACKET) return AMSG_ST_BAD_LENGTH;
    // The data after the 2-byte packet number replaces the buffer, and arrival is flagged for the
    // caller to collect.
    std::memcpy(m->scene_packet, p + 2, static_cast<size_t>(data));
    m->scene_packet_len = data;
    m->scene_packet_arrived = 1;
    return AMSG_ST_OK;
}

int xds_reply_swc(tXdsData* m, const uint8_t* p, int len)
{
    // The query flag is cleared first, so it is 1 only after a fully decoded query (1) or mode (8)
    // answer.
    m->swc_query_flag = 0;
    if (len == 0) return AMSG_ST_BAD_LENGTH;
    const int sub = p[0];
    if (len == 1) {
        qzt_log_printf(4, "swc resp, cmd:0x%02x\n\r", sub);
        // Sub-commands 3..7 are answered by this acknowledgement. A query (1
        // or 8) acknowledged without its data is not a bad value: the query
        // flag stays 0, and the query call reports the missing answer.
        if (sub == 1 || sub == 8) return AMSG_ST_OK;
        // Any other one-byte sub-command, such as 0, 2 or 9 and above, is refused as a bad index.
        return (sub >= 3 && sub <= 7) ? AMSG_ST_OK : AMSG_ST_BAD_INDEX;
    }
    switch (sub) {
    case 1: {
        const int n = p[1];
        // A query carries n 4-byte words after the count byte. For example, n=3 needs at least 14
        // bytes.
        if (len - 2 < 4 * n) return AMSG_ST_BAD_LENGTH;
        std::printf("query resp[%d]\n", n);
        // The words are decoded into a local table, so a bad id leaves swc_func untouched.
        // Functions the reply does not list end up zeroed.
        tSwcFunc decoded[XDS_SWC_FUNCS] = {};
        for (int i = 0; i < n; ++i) {
            const uint32_t w = xds_rd32(p + 2 + 4 * i);
            // The id is in bits 24..31, the state in bits 20..23, the attribute in bits 16..19 and
            // the key in bits 0..15. For example, 0x03120041 gives id 3, state 1, attribute 2 and
            // key 0x41.
            const int id = static_cast<int>(w >> 24);
            if (id >= XDS_SWC_FUNCS) {
                qzt_log_printf(1, "wrong swc func\n\r");
                return AMSG_ST_BAD_INDEX;
            }
            decoded[id].id = id;
            decoded[id].state = static_cast<int32_t>((w >> 20) & 0xF);
            decoded[id].attribute = static_cast<int32_t>((w >> 16) & 0xF);
            decoded[id].key = static_cast<int32_t>(w & 0xFFFF);
        }
        std::memcpy(m->swc_func, decoded, sizeof m->swc_func);
        m->swc_query_flag = 1;
        return AMSG_ST_OK;
    }
    case 2:
        if (len < 4) return AMSG_ST_BAD_LENGTH;
        std::printf("got report\n");
        m->swc_result.result = p[1];
        m->swc_result.first = p[2];
        m->swc_result.second = p[3];
        std::printf("report\n");
        // The report is raised with a pointer to the stored result, not to a copy.
        xds_raise_report(XDSP_REPORT_SWC, &m->swc_result);
        return AMSG_ST_OK;
    case 8:
        // The mode must be 0 or 1; anything else is refused and leaves the flag 0.
        if (p[1] > 1) return AMSG_ST_BAD_INDEX;
        m->swc_mode = p[1];
        m->swc_query_flag = 1;
        return AMSG_ST_OK;
    default:
        // Sub-commands 3..7 and unknown ones that arrive with data are refused as a bad length.
        return AMSG_ST_BAD_LENGTH;
    }
}

int xds_reply_wifi(tXdsData* m, const uint8_t* p, int len)
{
    if (len < 66) return AMSG_ST_BAD_LENGTH;
    m->wifi_state = p[0];
    // The signal byte is read as signed, so 0xC0 gives -64.
    m->wifi_signal = static_cast<int8_t>(p[1]);
    xds_copy_text(m->wifi_name, XDS_WIFI_NAME, p + 2, 64);
    return AMSG_ST_OK;
}

int xds_reply_lock(tXdsData* m, const uint8_t* p, int len)
{
    if (len < 17) return AMSG_ST_BAD_LENGTH;
    m->locked = p[0];  // the password field of the reply is not kept
    return AMSG_ST_OK;
}

int xds_reply_in_sens(tXdsData* m, const uint8_t* p, int len)
{
    // The sensitivities start at byte 1, and byte 0 is not read. The number of inputs comes from
    // the model.
    const int inputs = xds_model_inputs(m);
    if (len < inputs + 1) return AMSG_ST_BAD_LENGTH;
    for (int i = 0; i < inputs; ++i) m->in_sens[i] = p[1 + i];
    return AMSG_ST_OK;
}

int xds_reply_zone_gain(tXdsData* m, const uint8_t* p, int len)
{
    // At least 3 bytes are required, even for a count of 0.
    if (len <= 2) return AMSG_ST_BAD_LENGTH;
    const int n = p[0];
    if (n > 16) return AMSG_ST_BAD_INDEX;
    // Each zone is 3 bytes: a 16-bit gain word, then a flag. For example, n=2 needs at least 7
    // bytes.
    if (len < 3 * n + 1) return AMSG_ST_BAD_LENGTH;
    for (int k = 0; k < n; ++k) {
        m->zone[k].gain = xds_wire_gain_db(xds_rd16(p + 1 + 3 * k));
        m->zone[k].flag = p[3 + 3 * k];
    }
    return AMSG_ST_OK;
}
