// Processor-wide settings: the sys1 fields, the virtual-surround switches of
// the sys2 record, the tone controls, the subwoofer volume, the music effect
// and the factory reset.
#include "xdsp_system.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "xds_cmd.h"
#include "xds_data.h"
#include "xds_wire.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"
#include "xdsp_link.h"
#include "xdsp_link_internal.h"
#include "xdsp_output.h"
#include "xdsp_settle.h"
#include "xdsp_system_internal.h"

namespace {

// Seven bytes: a leading byte, then three 16-bit gains at offsets 5, 3 and 1 for tones 0, 1 and 2,
// as tone_offset places them.
constexpr std::size_t kToneSize = 7;
// The full read after the reset: the outputs and mixers from 1 to 90, the
// settings from 90 to 100.
constexpr int kReadStartPercent = 1;
constexpr int kSettingsStartPercent = 90;

// Noise-gate levels outside 0 to 20 are refused with XDSP_ERR_RANGE before anything is sent.
constexpr int kNoiseGateMax = 20;
// Attenuation outside 0 to 100 is not refused: the setter sends 0 instead, so 150 becomes 0.
constexpr int kAttenuationMax = 100;
// Tone gains are accepted from -12 to +12 dB, both ends included.
constexpr float kToneMaxDb = 12.0f;
// The linear subwoofer volume 0 to 60 maps to -60 to 0 dB, so 45 becomes -15 dB.
constexpr int kSubwooferLinearMax = 60;

// The getters' tenths of a model delay. Tenths / 10 in float is not exact,
// so the getter rounds to the nearest tenth instead of truncating.
int delay_tenths(float seconds)
{
    const double t = static_cast<double>(seconds) * 10.0;
    // The negated test also catches NaN, which compares false with everything, so NaN and negative
    // delays both read as 0.
    if (!(t >= 0.0)) return 0;
    // Clamped to 255 because the setter carries tenths in one byte.
    if (t >= 255.0) return 255;
    // Rounding matters: 0.7f times 10 is 6.99999988, which truncation would report as 6 and lround
    // reports as 7.
    return static_cast<int>(std::lround(t));
}

// Offset of tone control i in the tone record: tone 2, tone 1, tone 0.
std::size_t tone_offset(int index) { return 1 + 2 * static_cast<std::size_t>(2 - index); }

bool tone_index_ok(int index) { return index >= 0 && index <= 2; }

// The on argument becomes the wire switch byte; the model update is handed to xdsp_sys1_set_byte
// as a lambda.
int sys1_switch(tXdsData* m, std::size_t offset, int on, std::uint8_t tXdsData::*field)
{
    const std::uint8_t b = xds_wire_switch(on);
    return xdsp_sys1_set_byte(m, offset, b, [&] { m->*field = b; });
}

// The value goes through xds_wire_low8 with no range check here; the same byte is stored in the
// model.
int sys1_low8(tXdsData* m, std::size_t offset, int value, std::uint8_t tXdsData::*field)
{
    const std::uint8_t b = xds_wire_low8(value);
    return xdsp_sys1_set_byte(m, offset, b, [&] { m->*field = b; });
}

// The sys2 counterpart of sys1_switch, used by the virtual-surround switches.
int sys2_switch(tXdsData* m, std::size_t offset, int on, std::uint8_t tXdsData::*field)
{
    const std::uint8_t b = xds_wire_switch(on);
    return xdsp_sys2_set_byte(m, offset, b, [&] { m->*field = b; });
}

// The getters of the byte fields.
int get_byte(const char* func, int line, int* out, std::uint8_t tXdsData::*field)
{
    tXdsData* const m = xdsp_call_open_model(func, line);
    if (!m) return XDSP_ERR_FAILED;
    // The model guard is held while the field is read; a null out pointer is skipped and the call
    // still returns XDSP_OK.
    const XdsModelGuard guard;
    if (out) *out = m->*field;
    return XDSP_OK;
}

int get_delay(const char* func, int line, int* flag, int* tenths, float tXdsData::*field)
{
    tXdsData* const m = xdsp_call_open_model(func, line);
    if (!m) return XDSP_ERR_FAILED;
    const XdsModelGuard guard;
    // The flag is always reported as 1; the setters ignore their matching argument.
    if (flag) *flag = 1;
    if (tenths) *tenths = delay_tenths(m->*field);
    return XDSP_OK;
}

int set_delay(int tenths, std::size_t offset, float tXdsData::*field)
{
    // No open check here; the model stores the seconds converted back from the byte sent, so it
    // matches what the processor received rather than the int given.
    tXdsData* const m = xds_data();
    const std::uint8_t b = xds_wire_low8(tenths);
    return xdsp_sys1_set_byte(m, offset, b, [&] { m->*field = xds_wire_tenths_seconds(b); });
}

}  // namespace

extern "C" {

/* ---- sys1 record ---- */

int xdsp_dev_sys_set_noisegate(int level)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (level < 0 || level > kNoiseGateMax) return XDSP_ERR_RANGE;
    const std::uint8_t b = static_cast<std::uint8_t>(level);
    return xdsp_sys1_set_byte(m, XDSP_SYS1_NOISE_GATE, b, [&] { m->noise_gate = b; });
}

int xdsp_dev_sys_get_noisegate(int* level)
{
    XDSP_CALL_READ_OPEN(m);
    if (level) *level = m->noise_gate;
    return XDSP_OK;
}

int xdsp_dev_sys_set_mainSource_attenuation(int value)
{
    tXdsData* const m = xds_data();
    // Out-of-range values fall back to 0 rather than failing.
    const std::uint8_t b = static_cast<std::uint8_t>(value < 0 || value > kAttenuationMax ? 0 : value);
    return xdsp_sys1_set_byte(m, XDSP_SYS1_ATTENUATION, b, [&] { m->main_atten = b; });
}

int xdsp_dev_sys_get_mainSource_attenuation(int* value)
{
    XDSP_CALL_READ_OPEN(m);
    if (value) *value = m->main_atten;
    return XDSP_OK;
}

int xdsp_dev_sys_set_startup_delay(int /*ignored*/, int tenths)
{
    return set_delay(tenths, XDSP_SYS1_ON_DELAY, &tXdsData::power_on_delay);
}

int xdsp_dev_sys_get_startup_delay(int* flag, int* tenths)
{
    return get_delay(__func__, __LINE__, flag, tenths, &tXdsData::power_on_delay);
}

int xdsp_dev_sys_set_shutdown_delay(int /*ignored*/, int tenths)
{
    return set_delay(tenths, XDSP_SYS1_OFF_DELAY, &tXdsData::power_off_delay);
}

int xdsp_dev_sys_get_shutdown_delay(int* flag, int* tenths)
{
    return get_delay(__func__, __LINE__, flag, tenths, &tXdsData::power_off_delay);
}

int xdsp_dev_sys_set_powersave(int on, int seconds)
{
    tXdsData* const m = xds_data();
    const std::uint16_t word = xds_wire_powersave(on, seconds);
    std::uint8_t bytes[2];
    xds_wr16(bytes, word);
    // Two bytes, written with xds_wr16, at the power-save offset of the sys1 record.
    return xdsp_send_record_field<XDSP_SYS1_SIZE>(m, XDS_CMD_SYS1, XDSP_SYS1_POWER_SAVE, bytes, 2,
                                                  [&] { m->power_save = word; });
}

int xdsp_dev_sys_get_powersave(int* on, int* seconds)
{
    XDSP_CALL_READ_OPEN(m);
    // Bit 15 is the switch and the low 15 bits are seconds, so a word of 0x812C reads as on with
    // 300 seconds.
    if (on) *on = (m->power_save >> 15) & 1;
    if (seconds) *seconds = m->power_save & 0x7FFF;
    return XDSP_OK;
}

int xdsp_carback_set(int /*ignored*/, int volume)
{
    return sys1_low8(xds_data(), XDSP_SYS1_REVERSE, volume, &tXdsData::carback_vol);
}

int xdsp_carback_get(int* ignored, int* volume)
{
    XDSP_CALL_READ_OPEN(m);
    // The first output is always 0; the setter ignores its first argument.
    if (ignored) *ignored = 0;
    if (volume) *volume = m->carback_vol;
    return XDSP_OK;
}

int xdsp_voiceEnhance_set(int level)
{
    return sys1_low8(xds_data(), XDSP_SYS1_VOICE, level, &tXdsData::voice_enhance);
}

int xdsp_voiceEnhance_get(int* level)
{
    return get_byte(__func__, __LINE__, level, &tXdsData::voice_enhance);
}

int xdsp_dev_sys_set_dynamicBass(int on)
{
    return sys1_switch(xds_data(), XDSP_SYS1_DYN_BASS, on, &tXdsData::dynamic_bass);
}

int xdsp_dev_sys_get_dynamicBass(int* on)
{
    return get_byte(__func__, __LINE__, on, &tXdsData::dynamic_bass);
}

int xdsp_dev_sys_set_bridgeEn(int on)
{
    return sys1_switch(xds_data(), XDSP_SYS1_BRIDGE, on, &tXdsData::bridge);
}

int xdsp_dev_sys_get_bridgeEn(int* on)
{
    return get_byte(__func__, __LINE__, on, &tXdsData::bridge);
}

int xdsp_dev_sys_set_ampEn(int on)
{
    return sys1_switch(xds_data(), XDSP_SYS1_AMPLIFIER, on, &tXdsData::amp_enable);
}

int xdsp_dev_sys_get_ampEn(int* on)
{
    return get_byte(__func__, __LINE__, on, &tXdsData::amp_enable);
}

/* ---- sys2 record ---- */

int xdsp_dev_sys_set_virt2DSurrEn(int on)
{
    return sys2_switch(xds_data(), xds_sys2::kVirt2D, on, &tXdsData::virt2d);
}

int xdsp_dev_sys_get_virt2DSurrEn(int* on)
{
    return get_byte(__func__, __LINE__, on, &tXdsData::virt2d);
}

int xdsp_dev_sys_set_virt3DSurrEn(int on)
{
    return sys2_switch(xds_data(), xds_sys2::kVirt3D, on, &tXdsData::virt3d);
}

int xdsp_dev_sys_get_virt3DSurrEn(int* on)
{
    return get_byte(__func__, __LINE__, on, &tXdsData::virt3d);
}

/* ---- tone ---- */

int xdsp_audio_tone_set(int index, float dB)
{
    tXdsData* const m = xds_data();
    // A NaN gain fails both comparisons and is refused as out of range.
    if (!tone_index_ok(index) || !(dB >= -kToneMaxDb && dB <= kToneMaxDb)) return XDSP_ERR_RANGE;
    std::array<std::uint8_t, kToneSize> rec = xdsp_blank_record<kToneSize>();
    // Only the chosen tone's word is written into the blank record: index 0 lands at offset 1+2*2
    // = 5, index 2 at offset 1.
    xds_wr16(rec.data() + tone_offset(index), xds_wire_gain(dB));
    return xdsp_call_set(m, XDS_CMD_OUT_TONE, rec.data(), static_cast<int>(rec.size()),
                         [&] { m->tone[index] = dB; });
}

int xdsp_audio_tone_get(int index, float* dB)
{
    XDSP_CALL_READ_OPEN(m);
    if (!tone_index_ok(index)) return XDSP_ERR_RANGE;
    if (dB) *dB = m->tone[index];
    return XDSP_OK;
}

/* ---- subwoofer volume ---- */

int xdsp_dev_sys_set_subwoofer_volume_linear(int gainLinear, int mute)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    // Clamped first, so 75 sends 0 dB and -5 sends -60 dB.
    const int linear = gainLinear < 0 ? 0 : (gainLinear > kSubwooferLinearMax ? kSubwooferLinearMax : gainLinear);
    const float dB = static_cast<float>(linear - kSubwooferLinearMax);
    for (int i = 0; i < xds_model_outputs(m); ++i) {
        int band = 0, invert = 0;
        xdsp_call_model([&] {
            // Band and phase are read under the model call, so each subwoofer output keeps its own
            // phase-invert setting while taking the new gain.
            band = m->output[i].spk_band;
            invert = m->output[i].phase_invert;
        });
        if (band != XDSP_BAND_SUBWOOFER) continue;
        const int st = xdsp_audio_output_gain_set(i, invert, dB, mute);
        // The first failure stops the loop; subwoofer outputs already set keep their new gain.
        if (st != XDSP_OK) return st;
    }
    return XDSP_OK;
}

int xdsp_dev_sys_get_subwoofer_volume_linear(int* gainLinear, int* mute)
{
    XDSP_CALL_READ_OPEN(m);
    if (gainLinear) *gainLinear = 0;
    if (mute) *mute = 0;
    // Only the first subwoofer output is reported; with none, both outputs stay 0.
    for (int i = 0; i < xds_model_outputs(m); ++i) {
        const tXdsOutput& out = m->output[i];
        if (out.spk_band != XDSP_BAND_SUBWOOFER) continue;
        // The model's gain is -60 dB or above and finite (setters keep it so).
        if (gainLinear) *gainLinear = static_cast<int>(xds_wire_gain_kept(out.gain) + 60.0f);
        if (mute) *mute = out.mute;
        break;
    }
    return XDSP_OK;
}

/* ---- music effect ---- */

int xdsp_audio_music_effect_set(int /*effect*/) { return XDSP_OK; }

int xdsp_audio_music_effect_get(int* effect)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    (void)m;
    // Always reports no effect; the setter accepts any effect and sends nothing.
    if (effect) *effect = XDSP_MUSIC_EFFECT_NONE;
    return XDSP_OK;
}

/* ---- factory reset ---- */

int xdsp_dev_sys_set_factory(void)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    XdspLibState& st = xdsp_state();
    st.proc_stage.store(XDSP_PROC_DEVICE_READ);
    st.read_percent.store(0);
    // Progress is set before the link check, so a missing link leaves the stage at device read
    // with 0 percent.
    if (!xdsp_call_link_valid(m)) return XDSP_ERR_NOT_CONNECTED;

    const std::uint8_t payload[1] = {0};
    // The one-byte payload is 0; after it the processor restores its defaults, which the pause
    // below waits for.
    int r = xdsp_call_send(XDS_CMD_SYS_RESET, payload, 1);
    if (r != XDSP_OK) return r;

    st.read_percent.store(kReadStartPercent);
    xdsp_settle_pause();  // the processor restores its defaults meanwhile

    // The outputs and mixers are read first, reporting from 1 toward 90, and the settings follow
    // from 90.
    r = sync_all_from_device(kReadStartPercent);
    if (r != XDSP_OK) return r;
    r = sync_all_property_from_device(kSettingsStartPercent);
    if (r != XDSP_OK) return r;
    // 100 is stored only after both reads succeed; a failure returns with progress left where it
    // stopped.
    st.read_percent.store(100);
    return r;
}

}  // extern "C"
