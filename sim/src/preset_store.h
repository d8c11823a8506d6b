// The processor's stored presets, shared by the preset record (0x0401) and the
// whole-device scene (0x040c / 0x040d), which carries them.
//
// A preset is the tuning of the processor: outputs, mixers, tone, master
// volume, sources, input volumes, the two system records and the zone gains.
// The lock, the source list and the status bytes are the processor's own and
// never part of a preset or a scene.
#ifndef DSP_SIM_PRESET_STORE_H
#define DSP_SIM_PRESET_STORE_H

#include "dsp_sim.h"

#include <array>
#include <optional>
#include <string>

namespace dsp_sim::family {

// Slots 0..6 hold a parameter set; 0..5 also carry the names of State.
constexpr int kStoredPresetSlots = 7;
constexpr std::size_t kPresetNameBytes = 36;

inline void copy_tuning(const State& from, State& to) {
    to.outputs = from.outputs;
    to.mixers = from.mixers;
    to.tone = from.tone;
    to.master = from.master;
    to.source = from.source;
    to.input_volume = from.input_volume;
    to.sys1 = from.sys1;
    to.sys2 = from.sys2;
    to.zones = from.zones;
}

struct PresetStore {
    std::array<std::optional<State>, kStoredPresetSlots> slot;
};

inline bool slot_named(const State& s, int slot) {
    return slot >= 0 && slot < kPresetSlots && !s.preset_names[std::size_t(slot)].empty();
}

// A slot is in use when it holds a parameter set or carries a name.
inline bool slot_used(const PresetStore& store, const State& s, int slot) {
    return store.slot[std::size_t(slot)].has_value() || slot_named(s, slot);
}

// The tuning a used slot gives: its stored set, or the product's defaults for
// a slot that only carries a name.
inline State slot_tuning(const PresetStore& store, const ProductShape& shape, int slot) {
    const std::optional<State>& stored = store.slot[std::size_t(slot)];
    return stored ? *stored : make_default_state(shape);
}

}  // namespace dsp_sim::family

#endif
