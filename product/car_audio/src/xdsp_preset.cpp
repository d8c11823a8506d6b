// Device presets: the processor's named parameter sets.
#include <cstdint>
#include <cstring>

#include "xds_cmd.h"
#include "xds_data.h"
#include "xds_wire.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"
#include "xdsp_link_internal.h"
#include "xdsp_product_v2.h"
#include "xdsp_settle.h"

// Answers XDSP_PRESET_SLOTS in every success path. names must have room for that many pointers.
// Offline, every entry is set to null. Online, only the first preset_count entries are set, and
// they point into the model's preset_name texts rather than copies.
extern "C" int xdsp_dev_get_preset_list(char** names)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!names) return XDSP_ERR_FAILED;
    if (!xdsp_is_connected()) {
        for (int i = 0; i < XDSP_PRESET_SLOTS; ++i) names[i] = nullptr;
        return XDSP_PRESET_SLOTS;
    }
    const std::uint8_t zero = 0;
    const int r = xdsp_call_send(XDS_CMD_PRESET_REQ, &zero, 1);
    if (r != XDSP_OK) return r;
    // The reply handler wrote the names before the request returned.
    const XdsModelGuard guard;
    // The count is clamped in the model itself to 0..XDSP_PRESET_SLOTS, so the loop never runs
    // past names or preset_name.
    if (m->preset_count > XDSP_PRESET_SLOTS) m->preset_count = XDSP_PRESET_SLOTS;
    if (m->preset_count < 0) m->preset_count = 0;
    for (int i = 0; i < m->preset_count; ++i) names[i] = m->preset_name[i];
    return XDSP_PRESET_SLOTS;
}

// ---- save, rename, load, delete, copy and the current preset ---------------

namespace {

constexpr int kPresetRecord = 2 + XDSP_PRESET_NAME_MAX;  // 38 bytes

bool preset_slot_ok(int slot) { return slot >= 0 && slot <= XDSP_PRESET_SLOT_MAX; }

// The bytes of name that go on the wire: at most 36, and a longer name is
// cut before the UTF-8 character that would not fit whole.
std::size_t preset_name_bytes(const char* name)
{
    // Scanning at most one byte past the limit is enough to tell whether the name is too long,
    // without reading the rest of it.
    const std::size_t n = strnlen(name, XDSP_PRESET_NAME_MAX + 1);
    if (n <= XDSP_PRESET_NAME_MAX) return n;
    // Steps back over UTF-8 continuation bytes (10xxxxxx). Example: a three-byte character at
    // bytes 35–37 makes name[36] a continuation byte, so cut becomes 35 and the whole character is
    // dropped.
    std::size_t cut = XDSP_PRESET_NAME_MAX;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0u) == 0x80u) --cut;
    return cut;
}

// Builds the record {slot, operation, 36 bytes} and sends it (link checked).
int preset_request(const tXdsData* m, int slot, int op, const char* name, int toSlot)
{
    std::uint8_t rec[kPresetRecord];
    rec[0] = static_cast<std::uint8_t>(slot);
    rec[1] = static_cast<std::uint8_t>(op);
    xds_wire_text(rec + 2, XDSP_PRESET_NAME_MAX, name, name ? static_cast<int>(preset_name_bytes(name)) : 0);
    // A copy sends no name, so the first byte of the name field carries the target slot instead.
    if (op == XDSP_PRESET_COPY) rec[2] = static_cast<std::uint8_t>(toSlot);
    return xdsp_call_request(m, XDS_CMD_PRESET, rec, sizeof rec);
}

} // namespace

extern "C" {

int xdsp_dev_get_current_preset(void)
{
    XDSP_CALL_READ_OPEN(m);
    return m->cur_preset;
}

int xdsp_dev_preset_save(int slot, const char* name)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!preset_slot_ok(slot) || !name) return XDSP_ERR_RANGE;
    const int r = preset_request(m, slot, XDSP_PRESET_SAVE, name, 0);
    // The model's current preset follows a save only when the device accepted the request, and it
    // is changed under the model lock.
    if (r == XDSP_OK) xdsp_call_model([&] { m->cur_preset = static_cast<std::uint8_t>(slot); });
    return r;
}

int xdsp_dev_preset_rename(int slot, const char* name)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!preset_slot_ok(slot) || !name) return XDSP_ERR_RANGE;
    return preset_request(m, slot, XDSP_PRESET_RENAME, name, 0);
}

int xdsp_dev_preset_del(int slot)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!preset_slot_ok(slot)) return XDSP_ERR_RANGE;
    return preset_request(m, slot, XDSP_PRESET_DELETE, nullptr, 0);
}

int xdsp_dev_preset_copy(int fromSlot, int toSlot)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!preset_slot_ok(fromSlot) || !preset_slot_ok(toSlot)) return XDSP_ERR_RANGE;
    return preset_request(m, fromSlot, XDSP_PRESET_COPY, nullptr, toSlot);
}

int xdsp_dev_preset_load(int slot)
{
    XdspLibState& st = xdsp_state();
    // The progress stage and percent are set before the open check, so they change even when the
    // call then fails. On later failures the percent stays at its last value.
    st.proc_stage.store(XDSP_PROC_DEVICE_READ);
    st.read_percent.store(0);

    XDSP_CALL_REQUIRE_OPEN(m);
    if (!preset_slot_ok(slot)) return XDSP_ERR_RANGE;
    int r = preset_request(m, slot, XDSP_PRESET_LOAD, nullptr, 0);
    if (r != XDSP_OK) return r;

    // 1 marks the load request as accepted. Both device syncs run only after the settle pause.
    st.read_percent.store(1);
    xdsp_settle_pause();

    r = sync_all_from_device(1);
    // The property sync starts from whatever percent the first sync reached. Only full success
    // sets 100.
    if (r == XDSP_OK) r = sync_all_property_from_device(st.read_percent.load());
    if (r != XDSP_OK) return r;
    st.read_percent.store(100);
    return XDSP_OK;
}

} // extern "C"
