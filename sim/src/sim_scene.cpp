// Scene packets: the processor serialises its settings into packets that the
// host reads (0x040a current settings, 0x040c whole device) and takes such
// packets back (0x040b, 0x040d).
//
// Read request: [u16 index]. Index 0 takes a snapshot of the state and is
// answered [0, 0, u16 packet count]; index i = 1..count is answered
// [u16 i][packet data] (at most 512 bytes).
// Write request: [u16 index][data]. Index 0 carries [u16 count] and starts a
// transfer; packets 1..count must follow in order. Each packet is applied as
// it arrives, so a transfer that stops half-way leaves part of the scene.
//
// Packet data is a run of whole records: [tag][slot][u16 length][body]. Slot
// 0xFF addresses the current settings, 0..6 a stored preset (whole device
// only). The first record of a scene is its head: [kind][outputs][bands]
// [product name, 16 bytes zero-padded].
#include "dsp_sim_scene.h"
#include "family.h"
#include "preset_store.h"

#include <algorithm>
#include <cstring>

namespace dsp_sim::family {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The packing limit in serialise. A record is never split, so a single record longer than this
// still goes out, alone, in a packet of its own.
constexpr std::size_t kPacketMax = 512;
// Tag, slot and u16 body length.
constexpr std::size_t kRecordHead = 4;
// Mixer rows are sent in chunks of at most this many cells. With 8 columns that is 60 rows, a body
// of 3 + 480 bytes, and 487 bytes with the record head, which fits one packet.
constexpr std::size_t kMixerCellsPerRecord = 480;
constexpr std::uint8_t kCurrent = 0xFF;
constexpr std::uint8_t kFileModel = 9;  // status: a scene of another product

// The first byte of every record; apply_record and apply_tuning switch on it to choose where the
// body goes.
enum Tag : std::uint8_t {
    kHead = 0, kOutput = 1, kMixerRows = 2, kTone = 3, kMaster = 4, kSource = 5, kInputVolume = 6,
    kSys1 = 7, kSys2 = 8, kZones = 9, kPresetSlot = 10, kCurrentPreset = 11,
};

// Per-processor extension that the read and write handlers of both scene kinds share. Kind 0 is
// the current settings and kind 1 is the whole device.
struct SceneData {
    std::array<std::vector<Bytes>, 2> snapshot;  // packets of the last read, by kind
    // Negative means index 0 reports the real packet count. Otherwise this value is reported
    // instead, but packet reads are still bounded by the real snapshot size.
    int announce = -1;
    // Transfer in progress.
    bool receiving = false;
    // Kind, announced count and next expected index of the transfer; on_write rejects any packet
    // that does not match them.
    int kind = 0;
    std::uint16_t count = 0;
    std::uint16_t next = 0;
    // The first record of a transfer must be the head; apply_record rejects every other record
    // until this is set.
    bool head_seen = false;
    // Marks the stored slots whose preset-slot record said "used" in this transfer; only those
    // slots accept tuning records.
    std::array<bool, kStoredPresetSlots> slot_open{};
};

// The length field is 16 bits, so the cast keeps only the low 16 bits of a larger body size.
void add_record(std::vector<Bytes>& out, std::uint8_t tag, std::uint8_t slot, const Bytes& body) {
    Bytes r{tag, slot, 0, 0};
    wire::put_u16(r.data() + 2, static_cast<std::uint16_t>(body.size()));
    r.insert(r.end(), body.begin(), body.end());
    out.push_back(std::move(r));
}

template <std::size_t N>
Bytes bytes(const std::array<std::uint8_t, N>& a) { return Bytes(a.begin(), a.end()); }

// Emits the same sequence for the current settings and for each stored slot: one record per
// output, then mixer row chunks, then the fixed records, then zones.
void tuning_records(std::vector<Bytes>& out, const State& s, std::uint8_t slot) {
    for (std::size_t i = 0; i < s.outputs.size(); ++i) {
        // Output body: [output index][channel record][every band record in order].
        Bytes b{static_cast<std::uint8_t>(i)};
        b.insert(b.end(), s.outputs[i].channel.begin(), s.outputs[i].channel.end());
        for (const BandRecord& band : s.outputs[i].bands) b.insert(b.end(), band.begin(), band.end());
        add_record(out, kOutput, slot, b);
    }
    for (int k = 0; k < kSourceCount; ++k) {
        const Mixer& m = s.mixers[std::size_t(k)];
        // An empty mixer produces no records.
        if (m.rows <= 0 || m.columns <= 0) continue;
        // At least one row per record, so the loop still advances when there are more than 480
        // columns.
        const int per = std::max(1, int(kMixerCellsPerRecord) / m.columns);
        for (int first = 0; first < m.rows; first += per) {
            // Example: 130 rows and 8 columns give a per value of 60, so the chunks hold 60, 60
            // and 10 rows.
            const int count = std::min(per, m.rows - first);
            Bytes b{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(count)};
            const auto begin = m.cells.begin() + std::ptrdiff_t(first) * m.columns;
            b.insert(b.end(), begin, begin + std::ptrdiff_t(count) * m.columns);
            add_record(out, kMixerRows, slot, b);
        }
    }
    add_record(out, kTone, slot, bytes(s.tone));
    add_record(out, kMaster, slot, bytes(s.master));
    add_record(out, kSource, slot, bytes(s.source));
    add_record(out, kInputVolume, slot, bytes(s.input_volume));
    add_record(out, kSys1, slot, bytes(s.sys1));
    add_record(out, kSys2, slot, bytes(s.sys2));
    // Zones body: [zone count] followed by each zone record.
    Bytes z{static_cast<std::uint8_t>(s.zones.size())};
    for (const auto& zone : s.zones) z.insert(z.end(), zone.begin(), zone.end());
    add_record(out, kZones, slot, z);
}

// Builds the records in order: head, current tuning, then for kind 1 the current preset index and,
// for each stored slot, a preset-slot record followed by that slot's tuning when it is used. The
// records are then packed into packets.
std::vector<Bytes> serialise(const State& s, const ProductShape& shape, const PresetStore& store, int kind) {
    std::vector<Bytes> records;
    Bytes head{static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(shape.outputs),
               static_cast<std::uint8_t>(shape.bands)};
    // Head body: kind, outputs, bands, and the product name zero-padded or cut to kNameSize.
    head.resize(3 + kNameSize, 0);
    std::memcpy(head.data() + 3, shape.name.data(), std::min<std::size_t>(shape.name.size(), kNameSize));
    add_record(records, kHead, kCurrent, head);
    tuning_records(records, s, kCurrent);
    if (kind == 1) {
        add_record(records, kCurrentPreset, kCurrent, {s.current_preset});
        for (int slot = 0; slot < kStoredPresetSlots; ++slot) {
            const bool used = slot_used(store, s, slot);
            // Slots at or above kPresetSlots keep no name, so they send an empty one.
            const std::string name = slot < kPresetSlots ? s.preset_names[std::size_t(slot)] : std::string();
            // Body: [used][name length][name]; apply_record requires the length to match and stay
            // within kPresetNameBytes.
            Bytes b{used ? std::uint8_t(1) : std::uint8_t(0), static_cast<std::uint8_t>(name.size())};
            b.insert(b.end(), name.begin(), name.end());
            add_record(records, kPresetSlot, static_cast<std::uint8_t>(slot), b);
            if (used) tuning_records(records, slot_tuning(store, shape, slot), static_cast<std::uint8_t>(slot));
        }
    }
    // Whole records per packet.
    std::vector<Bytes> packets;
    for (const Bytes& r : records) {
        // Greedy packing: a record starts a new packet only when it would push the current one
        // past 512 bytes.
        if (packets.empty() || packets.back().size() + r.size() > kPacketMax) packets.emplace_back();
        packets.back().insert(packets.back().end(), r.begin(), r.end());
    }
    return packets;
}

// ---- applying a received record ---------------------------------------------

template <std::size_t N>
bool take(std::array<std::uint8_t, N>& dst, const std::uint8_t* body, std::size_t len) {
    // Fixed-size records must arrive at exactly their size; anything else is answered with kCheck.
    if (len != N) return false;
    std::copy(body, body + N, dst.begin());
    return true;
}

std::uint8_t apply_tuning(State& t, const ProductShape& shape, std::uint8_t tag, const std::uint8_t* b,
                          std::size_t len) {
    switch (tag) {
    case kOutput: {
        const std::size_t bands = std::size_t(shape.bands);
        // The band count comes from the product shape, so the output body must hold exactly that
        // many band records after the channel record, and the output index must exist.
        if (len != 1 + channel_rec::kSize + bands * band_rec::kSize || b[0] >= t.outputs.size())
            return status::kCheck;
        Output& o = t.outputs[b[0]];
        std::copy(b + 1, b + 1 + channel_rec::kSize, o.channel.begin());
        // Brings the band list to the shape's count before copying, so every index below is valid.
        o.bands.resize(bands);
        for (std::size_t k = 0; k < bands; ++k) {
            const std::uint8_t* r = b + 1 + channel_rec::kSize + k * band_rec::kSize;
            std::copy(r, r + band_rec::kSize, o.bands[k].begin());
        }
        return status::kOk;
    }
    case kMixerRows: {
        if (len < 3 || b[0] >= kSourceCount) return status::kCheck;
        Mixer& m = t.mixers[b[0]];
        const int first = b[1], count = b[2];
        // Rows and columns are checked against the mixer's existing size; a scene never resizes a
        // mixer.
        if (count == 0 || first + count > m.rows || len != 3 + std::size_t(count) * std::size_t(m.columns))
            return status::kCheck;
        std::copy(b + 3, b + len, m.cells.begin() + std::ptrdiff_t(first) * m.columns);
        return status::kOk;
    }
    case kTone: return take(t.tone, b, len) ? status::kOk : status::kCheck;
    case kMaster: return take(t.master, b, len) ? status::kOk : status::kCheck;
    case kSource: return take(t.source, b, len) ? status::kOk : status::kCheck;
    case kInputVolume: return take(t.input_volume, b, len) ? status::kOk : status::kCheck;
    case kSys1: return take(t.sys1, b, len) ? status::kOk : status::kCheck;
    case kSys2: return take(t.sys2, b, len) ? status::kOk : status::kCheck;
    case kZones: {
        // The count may not exceed kZoneCount, and the body must hold exactly that many zone
        // records.
        if (len < 1 || b[0] > kZoneCount || len != 1 + std::size_t(b[0]) * zone_rec::kSize) return status::kCheck;
        // The zone list takes the received count, so a scene can change how many zones exist.
        t.zones.resize(b[0]);
        for (std::size_t z = 0; z < b[0]; ++z) std::copy(b + 1 + 3 * z, b + 4 + 3 * z, t.zones[z].begin());
        return status::kOk;
    }
    default: return status::kCheck;
    }
}

std::uint8_t apply_record(Context& ctx, SceneData& sd, std::uint8_t tag, std::uint8_t slot, const std::uint8_t* b,
                          std::size_t len) {
    const ProductShape& shape = ctx.shape;
    // The head has to be the first record and must match the transfer's kind. A head from another
    // product, output count or band count gives kFileModel, not kCheck.
    if (!sd.head_seen) {
        if (tag != kHead || len != 3 + kNameSize) return status::kCheck;
        if (b[0] != sd.kind) return status::kCheck;
        const std::string name(reinterpret_cast<const char*>(b + 3),
                               strnlen(reinterpret_cast<const char*>(b + 3), kNameSize));
        if (name != shape.name || b[1] != shape.outputs || b[2] != shape.bands) return kFileModel;
        sd.head_seen = true;
        return status::kOk;
    }
    PresetStore& store = ctx.extensions.get<PresetStore>();
    // Only one head per transfer.
    if (tag == kHead) return status::kCheck;
    if (tag == kPresetSlot || tag == kCurrentPreset) {
        if (sd.kind != 1) return status::kCheck;
        if (tag == kCurrentPreset) {
            if (slot != kCurrent || len != 1 || b[0] >= kStoredPresetSlots) return status::kCheck;
            ctx.state.current_preset = b[0];
            return status::kOk;
        }
        if (slot >= kStoredPresetSlots || len < 2 || len != 2 + std::size_t(b[1]) || b[1] > kPresetNameBytes)
            return status::kCheck;
        const bool used = b[0] != 0;
        // A used slot is reset to the product's default state, and the slot's later tuning records
        // fill it in. An unused slot is emptied.
        if (used)
            store.slot[slot] = make_default_state(shape);
        else
            store.slot[slot].reset();
        if (slot < kPresetSlots) ctx.state.preset_names[slot] = std::string(reinterpret_cast<const char*>(b + 2), b[1]);
        sd.slot_open[slot] = used;
        return status::kOk;
    }
    // Records for slot 0xFF go into the live settings in either kind of transfer.
    if (slot == kCurrent) return apply_tuning(ctx.state, shape, tag, b, len);
    // Stored-slot tuning is accepted only in a whole-device transfer, and only after that slot's
    // record marked it used.
    if (sd.kind != 1 || slot >= kStoredPresetSlots || !sd.slot_open[slot] || !store.slot[slot])
        return status::kCheck;
    return apply_tuning(*store.slot[slot], shape, tag, b, len);
}

// Walks the records one after another and stops at the first bad one; earlier records in the
// packet stay applied. Example: 10 bytes whose first record claims 8 body bytes leave 10 - 0 - 4 =
// 6 < 8, so the result is kCheck.
std::uint8_t apply_packet(Context& ctx, SceneData& sd, const std::uint8_t* p, std::size_t size) {
    std::size_t pos = 0;
    while (pos < size) {
        if (size - pos < kRecordHead) return status::kCheck;
        const std::size_t len = wire::u16(p + pos + 2);
        if (size - pos - kRecordHead < len) return status::kCheck;
        const std::uint8_t st = apply_record(ctx, sd, p[pos], p[pos + 1], p + pos + kRecordHead, len);
        if (st != status::kOk) return st;
        pos += kRecordHead + len;
    }
    return status::kOk;
}

// ---- handlers ----------------------------------------------------------------

void on_read(Context& ctx, const Request& rq, Reply& rp, int kind) {
    if (!expect_size(rq, rp, 2)) return;
    SceneData& sd = ctx.extensions.get<SceneData>();
    std::vector<Bytes>& packets = sd.snapshot[std::size_t(kind)];
    const std::uint16_t index = wire::u16(rq.data);
    if (index == 0) {
        // The snapshot is taken only at index 0, so later packet reads come from it even if the
        // state changes between reads.
        packets = serialise(ctx.state, ctx.shape, ctx.extensions.get<PresetStore>(), kind);
        const int count = sd.announce >= 0 ? sd.announce : int(packets.size());
        rp.payload = {0, 0, 0, 0};
        wire::put_u16(rp.payload.data() + 2, static_cast<std::uint16_t>(count));
        return;
    }
    // Also rejects every index when no snapshot has been taken for this kind.
    if (index > packets.size()) return rp.fail(status::kBadIndex);
    rp.payload = {0, 0};
    wire::put_u16(rp.payload.data(), index);
    const Bytes& data = packets[index - 1u];
    rp.payload.insert(rp.payload.end(), data.begin(), data.end());
}

void on_write(Context& ctx, const Request& rq, Reply& rp, int kind) {
    // Checked by hand because write requests vary in length past the two-byte index.
    if (rq.size < 2) return rp.fail(status::kBadLength);
    SceneData& sd = ctx.extensions.get<SceneData>();
    const std::uint16_t index = wire::u16(rq.data);
    if (index == 0) {
        // A start request is exactly 4 bytes. It restarts the transfer state without undoing
        // anything an earlier transfer applied.
        if (!expect_size(rq, rp, 4)) return;
        sd.receiving = true;
        sd.kind = kind;
        sd.count = wire::u16(rq.data + 2);
        sd.next = 1;
        sd.head_seen = false;
        sd.slot_open.fill(false);
        return;
    }
    // Any out-of-order, foreign-kind or surplus packet ends the transfer, so the host must start
    // again at index 0. A count of 0 makes every packet fail here.
    if (!sd.receiving || sd.kind != kind || index != sd.next || index > sd.count) {
        sd.receiving = false;
        return rp.fail(status::kBadIndex);
    }
    // The packet data follows the two-byte index.
    const std::uint8_t st = apply_packet(ctx, sd, rq.data + 2, rq.size - 2);
    if (st != status::kOk) {
        sd.receiving = false;
        return rp.fail(st);
    }
    ++sd.next;
    // The transfer closes after its last packet; another packet then needs a new start.
    if (index == sd.count) sd.receiving = false;
}

// Kind 0 (current settings) serves 0x040a/0x040b, and kind 1 (whole device) serves 0x040c/0x040d.
void on_read_client(Context& c, const Request& rq, Reply& rp) { on_read(c, rq, rp, 0); }
void on_write_client(Context& c, const Request& rq, Reply& rp) { on_write(c, rq, rp, 0); }
void on_read_whole(Context& c, const Request& rq, Reply& rp) { on_read(c, rq, rp, 1); }
void on_write_whole(Context& c, const Request& rq, Reply& rp) { on_write(c, rq, rp, 1); }

}  // namespace

void register_scene(Registry& r) {
    r.add(0x040a, on_read_client);
    r.add(0x040b, on_write_client);
    r.add(0x040c, on_read_whole);
    r.add(0x040d, on_write_whole);
}

}  // namespace dsp_sim::family

namespace dsp_sim {

// Any negative count turns the override off, so index 0 reports the real packet count again.
void scene_announce_count(Processor& processor, int count) {
    processor.with_extension<family::SceneData>([&](family::SceneData& sd) { sd.announce = count < 0 ? -1 : count; });
}

// Serialises afresh under the lock and leaves the read snapshot untouched. Any kind other than 1
// is counted as kind 0.
int scene_packet_count(Processor& processor, int kind) {
    int n = 0;
    processor.locked([&](State& s, Extensions& e) {
        n = int(family::serialise(s, processor.shape(), e.get<family::PresetStore>(), kind == 1 ? 1 : 0).size());
    });
    return n;
}

}  // namespace dsp_sim
