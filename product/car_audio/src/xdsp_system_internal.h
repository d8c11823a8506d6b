/*
 * The two system records and the helper that sends one field of a record:
 * the sys1 record is written by the matrix and system families, the sys2
 * record by the output and system families.
 */
#ifndef XDSP_SYSTEM_INTERNAL_H
#define XDSP_SYSTEM_INTERNAL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "xds_cmd.h"
#include "xds_data.h"
#include "xds_wire.h"
#include "xdsp_call.h"

/* sys1 record (XDS_CMD_SYS1): 13 bytes. */
constexpr std::size_t XDSP_SYS1_SIZE = 13;
enum : std::size_t {
    XDSP_SYS1_NOISE_GATE = 0,
    XDSP_SYS1_ATTENUATION = 1,
    XDSP_SYS1_BOOT_SOURCE = 2,
    XDSP_SYS1_ON_DELAY = 3,
    XDSP_SYS1_OFF_DELAY = 4,
    XDSP_SYS1_POWER_SAVE = 5, /* u16, bytes 5..6 */
    XDSP_SYS1_REVERSE = 7,
    XDSP_SYS1_VOICE = 8,
    XDSP_SYS1_DYN_BASS = 9,
    XDSP_SYS1_BRIDGE = 10,
    XDSP_SYS1_AMPLIFIER = 11
};

/* sys2 record (XDS_CMD_SYS2): 8 bytes, the speaker-role operation, the
 * output joint and the virtual-surround switches. */
namespace xds_sys2 {
constexpr std::size_t kSpeakerOp = 0, kJoint = 1, kVirt2D = 2, kVirt3D = 3, kSize = 8;
/* Speaker-role operations of byte 0. */
constexpr std::uint8_t kSpeakerReset = 1, kSpeakerClear = 2;
}  // namespace xds_sys2

/* A record of n bytes, every byte the unchanged marker. */
template <std::size_t N>
std::array<std::uint8_t, N> xdsp_blank_record()
{
    std::array<std::uint8_t, N> rec;
    rec.fill(XDS_WIRE_U8_UNCHANGED);
    return rec;
}

/* Sends a record of N bytes that carries `length` bytes at `offset` and the
 * marker elsewhere, through the exported-call frame. */
template <std::size_t N, typename Update>
int xdsp_send_record_field(const tXdsData* m, int command, std::size_t offset,
                           const std::uint8_t* bytes, std::size_t length, Update&& update)
{
    std::array<std::uint8_t, N> rec = xdsp_blank_record<N>();
    std::memcpy(rec.data() + offset, bytes, length);
    return xdsp_call_set(m, command, rec.data(), static_cast<int>(rec.size()),
                         std::forward<Update>(update));
}

/* One byte of the sys1 record. */
template <typename Update>
int xdsp_sys1_set_byte(const tXdsData* m, std::size_t offset, std::uint8_t value, Update&& update)
{
    return xdsp_send_record_field<XDSP_SYS1_SIZE>(m, XDS_CMD_SYS1, offset, &value, 1,
                                                  std::forward<Update>(update));
}

/* One byte of the sys2 record. */
template <typename Update>
int xdsp_sys2_set_byte(const tXdsData* m, std::size_t offset, std::uint8_t value, Update&& update)
{
    return xdsp_send_record_field<xds_sys2::kSize>(m, XDS_CMD_SYS2, offset, &value, 1,
                                                   std::forward<Update>(update));
}

#endif /* XDSP_SYSTEM_INTERNAL_H */
