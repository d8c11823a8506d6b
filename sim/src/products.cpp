// The product rows the processor can be, their default tables, and the two
// state fixtures built from them.
#include "dsp_sim_state.h"

#include <cstring>

namespace dsp_sim {
namespace {

// Default band centre frequencies, indexed by band. The distinct fixture offsets them per output.
constexpr std::uint16_t kCentre31[31] = {
    20,   25,   32,   40,   50,   63,   80,   100,  125,  160,   200,   250,   315,   400,   500,  630,
    800,  1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
constexpr std::uint16_t kQ31 = 4320;  // Q 4.32

// Speaker bands 1..6 are the same in every assigned position group.
XoverGroup make_group(XoverDefault full_range) {
    return XoverGroup{{
        full_range,
        {3400, 0, 2, 20000, 0, 2},  // tweeter
        {600, 0, 2, 1900, 0, 2},    // midrange
        {70, 0, 2, 320, 0, 2},      // woofer
        {600, 0, 2, 20000, 0, 2},   // mid-tweeter
        {70, 0, 2, 1900, 0, 2},     // mid-woofer
        {27, 0, 2, 80, 0, 2},       // subwoofer
    }};
}

// default_xover picks a group by (position+1)/2: position 0 uses group0, positions 1–2, 3–4 and
// 5–6 use front, 7–8 use surround, and 9–12 use off.
std::vector<XoverGroup> common_xover() {
    const XoverGroup group0 = make_group({20, 0, 0, 20000, 0, 0});
    const XoverGroup front = make_group({70, 0, 2, 20000, 0, 2});
    const XoverGroup surround = make_group({250, 0, 2, 20000, 0, 2});
    const XoverGroup off{};  // positions 9..12: both filters off at 0 Hz
    return {group0, front, front, front, surround, off, off};
}

// 8 groups, so positions up to 14 find a group: (14+1)/2 = 7. Every group but group 0 is front.
std::vector<XoverGroup> wz36_xover() {
    const XoverGroup front = make_group({70, 0, 2, 20000, 0, 2});
    std::vector<XoverGroup> t(8, front);
    t[0] = make_group({20, 0, 0, 20000, 0, 0});
    return t;
}

// Each index must be below kSourceCount. None of the lists passed here include 0, and
// present_count skips index 0.
std::array<bool, kSourceCount> sources_of(std::initializer_list<int> list) {
    std::array<bool, kSourceCount> p{};
    for (int s : list) p[s] = true;
    return p;
}

// Every row gets 2 aux rows, 31 bands, all sub-indexes 0 and every input volume set to 50.
ProductShape make_product(const char* name, int inputs, int outputs,
                          std::vector<std::uint8_t> position, std::vector<std::uint8_t> band,
                          std::array<bool, kSourceCount> present, std::vector<XoverGroup> xover) {
    ProductShape p;
    p.name = name;
    p.inputs = inputs;
    p.outputs = outputs;
    p.aux_rows = 2;
    p.bands = 31;
    p.position = std::move(position);
    p.band = std::move(band);
    p.sub_index.assign(outputs, 0);
    p.xover = std::move(xover);
    p.present = present;
    p.input_volume.fill(50);
    return p;
}

std::vector<ProductShape> build_products() {
    // Outputs 9 and 10 sit at positions 3 and 4 with band 6; every other output uses band 0, its
    // group's full-range entry.
    const std::vector<std::uint8_t> pos10{1, 2, 3, 4, 5, 0, 0, 0, 3, 4};
    const std::vector<std::uint8_t> band10{0, 0, 0, 0, 0, 0, 0, 0, 6, 6};
    const std::vector<std::uint8_t> pos8{1, 2, 3, 4, 5, 0, 3, 4};
    const std::vector<std::uint8_t> band8{0, 0, 0, 0, 0, 0, 6, 6};
    const auto basic = sources_of({1, 2, 3, 4, 5, 6, 7, 10});
    const auto reduced = sources_of({1, 2, 3, 4, 6, 7, 10});
    const auto all = sources_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // WZ36 gives output i position i+1, and its last four outputs take band 6.
    std::vector<std::uint8_t> wz_pos(14), wz_band(14, 0);
    for (int i = 0; i < 14; ++i) wz_pos[i] = static_cast<std::uint8_t>(i + 1);
    for (int i = 10; i < 14; ++i) wz_band[i] = 6;

    std::vector<ProductShape> rows;
    rows.push_back(make_product("KRVA615", 8, 10, pos10, band10, basic, common_xover()));
    rows.push_back(make_product("KRVA524", 4, 8, pos8, band8, basic, common_xover()));
    // All 16 outputs are at position 0, band 0, so each one gets group0's full-range default.
    rows.push_back(make_product("PLW838", 10, 16, std::vector<std::uint8_t>(16, 0),
                                std::vector<std::uint8_t>(16, 0), reduced, common_xover()));
    // These four names get identical rows.
    for (const char* name : {"TM702", "TM704", "TM706", "GRX5000"})
        rows.push_back(make_product(name, 4, 8, pos8, band8, all, common_xover()));
    rows.push_back(make_product("GRX6100", 8, 10, pos10, band10, basic, common_xover()));
    rows.push_back(make_product("HVB1", 4, 8, pos8, band8, all, common_xover()));
    rows.push_back(make_product("WZ36", 10, 14, wz_pos, wz_band, reduced, wz36_xover()));
    return rows;
}

// Zero-fills the record, then sets the index, the speaker word from the position, band and
// sub-index, a 0 dB gain, the crossover default for that slot, and EQ bypassed.
void set_channel(ChannelRecord& c, int index, const ProductShape& shape) {
    using namespace channel_rec;
    const int pos = shape.position[index];
    const int band = shape.band[index];
    c.fill(0);
    c[kIndex] = static_cast<std::uint8_t>(index);
    wire::put_u16(c, kSpeaker, wire::speaker_word(pos, band, shape.sub_index[index]));
    wire::put_u16(c, kGain, wire::kGain0dB);
    wire::put_xover(c, shape.default_xover(pos, band));
    c[kEqState] = kEqBypassed;
    c[kEqMode] = 0;
}

}  // namespace

// For example, position 7 with band 0 gives group 4 (surround) in common_xover. A negative
// position or band, or a group past the table, gives the all-zero kOff.
const XoverDefault& ProductShape::default_xover(int position, int band) const {
    static const XoverDefault kOff{};
    const std::size_t group = std::size_t((position + 1) / 2);
    if (position < 0 || band < 0 || band >= int(XoverGroup().size()) || group >= xover.size()) return kOff;
    return xover[group][std::size_t(band)];
}

// Index 0 is never counted.
int ProductShape::present_count() const {
    int n = 0;
    for (int s = 1; s < kSourceCount; ++s) n += present[s] ? 1 : 0;
    return n;
}

const std::vector<ProductShape>& products() {
    // Built once, on first use; C++ makes this initialisation thread-safe. The returned pointers
    // stay valid for the whole program.
    static const std::vector<ProductShape> rows = build_products();
    return rows;
}

const ProductShape* find_product(const std::string& name) {
    for (const ProductShape& p : products())
        if (p.name == name) return &p;
    return nullptr;
}

bool State::operator==(const State& o) const {
    return outputs == o.outputs && mixers == o.mixers && tone == o.tone && master == o.master &&
           source == o.source && input_volume == o.input_volume && sys1 == o.sys1 &&
           sys2 == o.sys2 && lock == o.lock && source_list == o.source_list && zones == o.zones &&
           current_preset == o.current_preset && preset_names == o.preset_names &&
           storage == o.storage && bluetooth == o.bluetooth && aptx == o.aptx &&
           usb_audio == o.usb_audio;
}

// Every output gets its channel record and shape.bands bands. Each band gets a centre frequency,
// the Q constant, 0 dB gain and disabled peak.
State make_default_state(const ProductShape& shape) {
    State s;
    s.outputs.resize(shape.outputs);
    for (int i = 0; i < shape.outputs; ++i) {
        Output& out = s.outputs[i];
        set_channel(out.channel, i, shape);
        out.bands.resize(shape.bands);
        for (int b = 0; b < shape.bands; ++b) {
            BandRecord& r = out.bands[b];
            wire::put_u16(r, band_rec::kFreq, kCentre31[b % 31]);
            wire::put_u16(r, band_rec::kQ, kQ31);
            wire::put_u16(r, band_rec::kGain, wire::kGain0dB);
            r[band_rec::kTypeEnable] = 0;  // disabled, peak
        }
    }
    for (int k = 0; k < kSourceCount; ++k) {
        Mixer& m = s.mixers[k];
        m.rows = shape.mixer_rows(k);
        m.columns = shape.outputs;
        m.cells.assign(std::size_t(m.rows) * m.columns, 0);
        // Output j is routed only from row j % rows; with 2 rows and 10 outputs, row 0 feeds the
        // even outputs and row 1 the odd ones.
        for (int r = 0; r < m.rows; ++r)
            for (int j = 0; j < m.columns; ++j)
                if (j % m.rows == r) m.at(r, j) = 0x80 | 100;
    }
    s.tone = {0xFF, 0, 0, 0, 0, 0, 0};
    for (std::size_t off : {tone_rec::kTone2, tone_rec::kTone1, tone_rec::kTone0})
        wire::put_u16(s.tone, off, wire::kGain0dB);
    wire::put_u16(s.master, master_rec::kGain, wire::kGain0dB);
    s.master[master_rec::kMute] = 0;
    s.source = {3, 0};
    // Entry k takes the shape's entry k+1.
    for (std::size_t k = 0; k < kInputVolumeSize; ++k) s.input_volume[k] = shape.input_volume[k + 1];
    {
        using namespace sys1_rec;
        s.sys1.fill(0);
        s.sys1[kNoiseGate] = 5;
        s.sys1[kAttenuation] = 50;
        s.sys1[kBootSource] = 0;
        s.sys1[kOnDelay] = 2;
        s.sys1[kOffDelay] = 15;
        wire::put_u16(s.sys1, kPowerSave, 10);
        s.sys1[12] = 0xFF;
    }
    s.sys2 = {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    s.lock.fill(0);
    for (std::size_t k = 0; k < kSourceListSize; ++k)
        s.source_list[k] = shape.present[k + 1] ? 1 : 0;
    s.zones.assign(kZoneCount, {0, 0, 0});
    for (auto& z : s.zones) wire::put_u16(z.data() + zone_rec::kGain, wire::kGain0dB);
    s.current_preset = 0;
    s.preset_names.fill(std::string());
    s.storage = 1;
    s.bluetooth = s.aptx = s.usb_audio = 0;
    return s;
}

// Starts from the defaults and overwrites each record with values derived from the output, band,
// source or zone index. For example, output 2 gets gain 450+14 = 464 and delay 1037+250 = 1287.
State make_distinct_state(const ProductShape& shape) {
    using namespace channel_rec;
    State s = make_default_state(shape);
    for (int i = 0; i < shape.outputs; ++i) {
        ChannelRecord& c = s.outputs[i].channel;
        const auto u = [](int v) { return static_cast<std::uint16_t>(v); };
        const auto b8 = [](int v) { return static_cast<std::uint8_t>(v); };
        // Position 1..12 shifted from every default row, band 1..5, sub-index 1..14.
        wire::put_u16(c, kSpeaker, wire::speaker_word((i + 3) % 12 + 1, i % 5 + 1, i % 14 + 1));
        wire::put_u16(c, kGain, u(450 + 7 * i));
        c[kInvert] = 1;
        c[kMute] = 1;
        wire::put_u16(c, kDelay, u(1037 + 125 * i));
        c[kPhase] = b8(3 + i);
        wire::put_u16(c, kHpFreq, u(41 + 11 * i));
        c[kHpSlope] = b8(i % 6 + 3);
        c[kHpChar] = b8(i % 2 + 1);
        wire::put_u16(c, kLpFreq, u(15013 - 97 * i));
        c[kLpSlope] = b8((i + 1) % 6 + 3);
        c[kLpChar] = b8((i + 1) % 2 + 1);
        c[kEqState] = kEqActive;
        c[kEqMode] = 1;
        for (int b = 0; b < shape.bands; ++b) {
            BandRecord& r = s.outputs[i].bands[b];
            wire::put_u16(r, band_rec::kFreq, u(kCentre31[b % 31] + 7 + i));
            wire::put_u16(r, band_rec::kQ, u(700 + 13 * b + 5 * i));
            wire::put_u16(r, band_rec::kGain, u(610 + 3 * b + i));
            r[band_rec::kTypeEnable] = b8(0x40 | ((b + i) % 13 + 1));  // enabled, types 1..13
        }
    }
    for (int k = 0; k < kSourceCount; ++k) {
        Mixer& m = s.mixers[k];
        for (int r = 0; r < m.rows; ++r)
            for (int j = 0; j < m.columns; ++j)
                m.at(r, j) = static_cast<std::uint8_t>(((k + r + j) % 2 ? 0x80 : 0) |
                                                       ((k * 7 + r * 3 + j * 5) % 99 + 1));
    }
    wire::put_u16(s.tone, tone_rec::kTone2, 530);
    wire::put_u16(s.tone, tone_rec::kTone1, 655);
    wire::put_u16(s.tone, tone_rec::kTone0, 412);
    wire::put_u16(s.master, master_rec::kGain, 475);
    s.master[master_rec::kMute] = 1;
    s.source = {2, 4};  // present on every product; 4 may mix with main source 2 everywhere
    for (std::size_t k = 0; k < kInputVolumeSize; ++k)
        s.input_volume[k] = static_cast<std::uint8_t>(11 + 3 * k);
    {
        using namespace sys1_rec;
        s.sys1[kNoiseGate] = 12;
        s.sys1[kAttenuation] = 73;
        s.sys1[kBootSource] = 2;
        s.sys1[kOnDelay] = 7;
        s.sys1[kOffDelay] = 23;
        wire::put_u16(s.sys1, kPowerSave, 0x8000 | 300);
        s.sys1[kReverse] = 33;
        s.sys1[kVoice] = 2;
        s.sys1[kDynBass] = 1;
        s.sys1[kBridge] = 1;
        s.sys1[kAmplifier] = 1;
    }
    s.sys2[sys2_rec::kJoint] = 2;
    s.sys2[sys2_rec::kVirtual2D] = 1;
    s.sys2[sys2_rec::kVirtual3D] = 1;
    s.lock[lock_rec::kFlag] = 1;
    const char password[] = "fix123";
    // Copies the password bytes without the terminating zero.
    std::memcpy(s.lock.data() + lock_rec::kPassword, password, sizeof password - 1);
    for (std::size_t k = 0; k < kSourceListSize; ++k)
        s.source_list[k] = shape.present[k + 1] ? 2 : 0;
    for (int z = 0; z < kZoneCount; ++z) {
        wire::put_u16(s.zones[z].data() + zone_rec::kGain, static_cast<std::uint16_t>(600 + 17 * (z + 1)));
        s.zones[z][zone_rec::kFlag] = 1;
    }
    s.current_preset = 3;
    // Slot p is named "Preset-" followed by the letter p places after 'A'.
    for (int p = 0; p < kPresetSlots; ++p) s.preset_names[p] = "Preset-" + std::string(1, char('A' + p));
    s.storage = 0;
    s.bluetooth = s.aptx = s.usb_audio = 1;
    return s;
}

}  // namespace dsp_sim
