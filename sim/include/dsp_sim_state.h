// Product shapes and the processor's state, kept in wire form.
//
// Every record is held as the bytes the processor sends for it, so a reply
// is a copy of state and a request changes state byte by byte. Numbers are
// little-endian; gains are u16 (dB + 60) x 10, Q is u16 Q x 1000, delay u16
// microseconds, phase u8 steps of 5.625 degrees, crossover slope u8 (0 off,
// else slope index + 1). In requests a field of all ones means "unchanged";
// merge_u8 / merge_u16 apply that rule.
#ifndef DSP_SIM_STATE_H
#define DSP_SIM_STATE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dsp_sim {

constexpr int kSourceCount = 11;   // source codes 0..10 (0 = off)
constexpr int kPresetSlots = 6;
constexpr int kZoneCount = 16;
constexpr int kNameSize = 16;      // device name field of the link reply

// Default crossover of one speaker band in one position group.
struct XoverDefault {
    std::uint16_t hp_freq;
    std::uint8_t hp_char;
    std::uint8_t hp_slope;  // 0 off, else slope index + 1
    std::uint16_t lp_freq;
    std::uint8_t lp_char;
    std::uint8_t lp_slope;
};
using XoverGroup = std::array<XoverDefault, 7>;  // by speaker band 0..6

struct ProductShape {
    std::string name;
    int inputs = 0;      // main (high-level) inputs: the mixer rows of source 3
    int outputs = 0;
    int aux_rows = 0;    // mixer rows of source 1
    int bands = 0;       // equaliser bands per output
    std::vector<std::uint8_t> position;   // default speaker position per output
    std::vector<std::uint8_t> band;       // default speaker band per output
    std::vector<std::uint8_t> sub_index;  // default speaker sub-index per output
    std::vector<XoverGroup> xover;        // by position group (position + 1) / 2
    std::array<bool, kSourceCount> present{};  // sources the product has
    std::array<std::uint8_t, kSourceCount> input_volume{};  // default 0..50

    bool has_source(int source) const {
        return source >= 1 && source < kSourceCount && present[source];
    }
    int mixer_rows(int source) const {
        return source == 1 ? aux_rows : source == 3 ? inputs : 2;
    }
    int present_count() const;
    // The default crossovers of a speaker role; all zeros (both filters off)
    // for a role the table does not hold.
    const XoverDefault& default_xover(int position, int band) const;
};

// The product rows the processor can be (every model name the library knows).
const std::vector<ProductShape>& products();
const ProductShape* find_product(const std::string& name);

// Byte offsets inside the records.
namespace channel_rec {  // channel record of 0x0201 / 0x0202
constexpr std::size_t kIndex = 0, kSpeaker = 1, kGain = 3, kInvert = 5, kMute = 6, kDelay = 7,
                      kPhase = 9, kHpFreq = 10, kHpSlope = 12, kHpChar = 13, kLpFreq = 14,
                      kLpSlope = 16, kLpChar = 17, kEqState = 18, kEqMode = 19, kSize = 20;
constexpr std::uint8_t kEqActive = 1, kEqBypassed = 2;
}  // namespace channel_rec
namespace band_rec {  // one band inside 0x0307 / 0x0308
constexpr std::size_t kFreq = 0, kQ = 2, kGain = 4, kTypeEnable = 6, kSize = 7;
}
namespace master_rec { constexpr std::size_t kGain = 0, kMute = 2, kSize = 3; }
namespace source_rec { constexpr std::size_t kCurrent = 0, kMix = 1, kSize = 2; }
namespace tone_rec { constexpr std::size_t kOutput = 0, kTone2 = 1, kTone1 = 3, kTone0 = 5, kSize = 7; }
namespace sys1_rec {
constexpr std::size_t kNoiseGate = 0, kAttenuation = 1, kBootSource = 2, kOnDelay = 3,
                      kOffDelay = 4, kPowerSave = 5, kReverse = 7, kVoice = 8, kDynBass = 9,
                      kBridge = 10, kAmplifier = 11, kSize = 13;
}
namespace sys2_rec { constexpr std::size_t kSpeaker = 0, kJoint = 1, kVirtual2D = 2, kVirtual3D = 3, kSize = 8; }
namespace lock_rec { constexpr std::size_t kFlag = 0, kPassword = 1, kSize = 17; }
namespace zone_rec { constexpr std::size_t kGain = 0, kFlag = 2, kSize = 3; }
constexpr std::size_t kInputVolumeSize = 10;  // byte k: source k + 1
constexpr std::size_t kSourceListSize = 10;   // byte k: source k + 1 (0 absent, 1 or 2)

using ChannelRecord = std::array<std::uint8_t, channel_rec::kSize>;
using BandRecord = std::array<std::uint8_t, band_rec::kSize>;

struct Output {
    ChannelRecord channel{};        // byte kEqState holds 1 (active) or 2 (bypassed)
    std::vector<BandRecord> bands;  // the product's band count
    bool operator==(const Output& o) const { return channel == o.channel && bands == o.bands; }
    bool operator!=(const Output& o) const { return !(*this == o); }
};

struct Mixer {
    int rows = 0;
    int columns = 0;                  // = outputs
    std::vector<std::uint8_t> cells;  // row-major; bit 7 routed, bits 0..6 level 0..100
    std::uint8_t& at(int row, int column) { return cells[std::size_t(row) * columns + column]; }
    std::uint8_t at(int row, int column) const { return cells[std::size_t(row) * columns + column]; }
    bool operator==(const Mixer& o) const {
        return rows == o.rows && columns == o.columns && cells == o.cells;
    }
    bool operator!=(const Mixer& o) const { return !(*this == o); }
};

struct State {
    std::vector<Output> outputs;
    std::array<Mixer, kSourceCount> mixers;  // by source code; 1..10 are served
    std::array<std::uint8_t, tone_rec::kSize> tone{};          // byte 0 kept at 0xFF
    std::array<std::uint8_t, master_rec::kSize> master{};
    std::array<std::uint8_t, source_rec::kSize> source{};
    std::array<std::uint8_t, kInputVolumeSize> input_volume{};
    std::array<std::uint8_t, sys1_rec::kSize> sys1{};
    std::array<std::uint8_t, sys2_rec::kSize> sys2{};          // bytes 0, 4..7 kept at 0xFF
    std::array<std::uint8_t, lock_rec::kSize> lock{};          // flag and password
    std::array<std::uint8_t, kSourceListSize> source_list{};
    std::vector<std::array<std::uint8_t, zone_rec::kSize>> zones;
    std::uint8_t current_preset = 0;
    std::array<std::string, kPresetSlots> preset_names;        // empty = free slot
    // Status bytes of the beat reply.
    std::uint8_t storage = 1;
    std::uint8_t bluetooth = 0;
    std::uint8_t aptx = 0;
    std::uint8_t usb_audio = 0;

    bool operator==(const State& o) const;
    bool operator!=(const State& o) const { return !(*this == o); }
};

// The product's defaults, as the processor holds them after a reset.
State make_default_state(const ProductShape& shape);
// Valid values, none equal to its default and differing from output to
// output, band to band and cell to cell: a copy of every field shows.
State make_distinct_state(const ProductShape& shape);

namespace wire {
// The "unchanged" markers of request fields, and 0 dB in wire form.
constexpr std::uint8_t kUnchanged8 = 0xFF;
constexpr std::uint16_t kUnchanged16 = 0xFFFF;
constexpr std::uint16_t kGain0dB = 600;

inline std::uint16_t u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline void append_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The text of a zero-padded field of max bytes: up to its first zero byte.
inline std::string text(const std::uint8_t* p, std::size_t max) {
    const void* zero = std::memchr(p, 0, max);
    const std::size_t n = zero ? std::size_t(static_cast<const std::uint8_t*>(zero) - p) : max;
    return std::string(reinterpret_cast<const char*>(p), n);
}
inline void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
template <std::size_t N>
std::uint16_t u16(const std::array<std::uint8_t, N>& a, std::size_t offset) {
    return u16(a.data() + offset);
}
template <std::size_t N>
void put_u16(std::array<std::uint8_t, N>& a, std::size_t offset, std::uint16_t v) {
    put_u16(a.data() + offset, v);
}
// A request byte that is unchanged or at most max.
inline bool byte_ok(std::uint8_t v, std::uint8_t max) { return v == kUnchanged8 || v <= max; }
// Copies a request field into state unless it carries the "unchanged" marker.
inline void merge_u8(std::uint8_t* dst, std::uint8_t v) {
    if (v != kUnchanged8) *dst = v;
}
inline void merge_u16(std::uint8_t* dst, const std::uint8_t* src) {
    if (u16(src) != kUnchanged16) { dst[0] = src[0]; dst[1] = src[1]; }
}
inline std::uint16_t speaker_word(int position, int band, int sub_index) {
    return static_cast<std::uint16_t>((position & 0x3F) << 10 | (band & 0x3F) << 4 | (sub_index & 0xF));
}
inline std::uint16_t gain(double db) {  // (dB + 60) x 10, rounded
    return static_cast<std::uint16_t>((db + 60.0) * 10.0 + 0.5);
}
inline double gain_db(std::uint16_t v) { return v / 10.0 - 60.0; }
// Both crossovers of a channel record.
inline void put_xover(ChannelRecord& c, const XoverDefault& x) {
    put_u16(c, channel_rec::kHpFreq, x.hp_freq);
    c[channel_rec::kHpSlope] = x.hp_slope;
    c[channel_rec::kHpChar] = x.hp_char;
    put_u16(c, channel_rec::kLpFreq, x.lp_freq);
    c[channel_rec::kLpSlope] = x.lp_slope;
    c[channel_rec::kLpChar] = x.lp_char;
}
}  // namespace wire

}  // namespace dsp_sim

#endif
