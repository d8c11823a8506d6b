// The preset record (0x0401): save, rename, load, delete and copy a preset
// slot. 38 bytes: [slot 0..6][operation][36 bytes: the name for save and
// rename, the destination slot in the first byte for copy]. Answered with a
// status only.
#include "family.h"
#include "preset_store.h"

namespace dsp_sim::family {
namespace {

constexpr std::size_t kRecordSize = 38;
enum Operation : std::uint8_t { kSave = 0, kRename = 1, kLoad = 2, kDelete = 3, kCopy = 4 };

void set_name(State& s, int slot, std::string name) {
    if (slot < kPresetSlots) s.preset_names[std::size_t(slot)] = std::move(name);
}

void on_preset(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, kRecordSize)) return;
    const int slot = rq.data[0];
    const std::uint8_t op = rq.data[1];
    if (slot >= kStoredPresetSlots) return rp.fail(status::kBadIndex);
    PresetStore& store = ctx.extensions.get<PresetStore>();
    State& s = ctx.state;

    switch (op) {
    case kSave: {
        State saved;
        copy_tuning(s, saved);
        store.slot[std::size_t(slot)] = std::move(saved);
        set_name(s, slot, wire::text(rq.data + 2, kPresetNameBytes));
        s.current_preset = static_cast<std::uint8_t>(slot);
        return;
    }
    case kRename:
        set_name(s, slot, wire::text(rq.data + 2, kPresetNameBytes));
        return;
    case kLoad:
        if (!slot_used(store, s, slot)) return rp.fail(status::kBadIndex);
        copy_tuning(slot_tuning(store, ctx.shape, slot), s);
        s.current_preset = static_cast<std::uint8_t>(slot);
        return;
    case kDelete:
        store.slot[std::size_t(slot)].reset();
        set_name(s, slot, std::string());
        return;
    case kCopy: {
        const int to = rq.data[2];
        if (to >= kStoredPresetSlots || !slot_used(store, s, slot)) return rp.fail(status::kBadIndex);
        store.slot[std::size_t(to)] = slot_tuning(store, ctx.shape, slot);
        set_name(s, to, slot < kPresetSlots ? s.preset_names[std::size_t(slot)] : std::string());
        return;
    }
    default:
        return rp.fail(status::kBadIndex);
    }
}

}  // namespace

void register_preset(Registry& r) { r.add(0x0401, on_preset); }

}  // namespace dsp_sim::family
