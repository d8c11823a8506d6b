// Internal pieces of the framing transport: the frame builder and CRC used
// by other library code, the raw write of prebuilt frames, and the hooks
// through which the library's own tests drive the request timing.
#ifndef AUDIOMSG_INTERNAL_H
#define AUDIOMSG_INTERNAL_H

#include "audiomsg.h"

#include <cstddef>
#include <cstdint>

// CRC-8/MAXIM (reflected polynomial 0x8C, initial value 0, no final XOR),
// table-driven. The check value over "123456789" is 0xA1.
std::uint8_t amsg_crc8(const void* data, std::size_t length);

// Builds one frame into frame (room for AMSG_MAX_FRAME bytes): sync, reserved
// zero, flag, length (LE16), command (BE16), payload, CRC. The payload is
// copied unless it already lies at frame + AMSG_HEADER_SIZE. Returns 0, or 1
// (logged, nothing written) for a length outside 0..1024 or a NULL payload
// with a length above 0. The frame is length + 9 bytes long.
int amsg_build_frame(int command, int flag, const void* payload, int length, std::uint8_t* frame);

// Writes a prebuilt frame of length bytes (at most AMSG_MAX_FRAME) to the
// writer under the instance mutex, so it never interleaves with other
// frames. Returns 0, or 1 on a missing instance, a missing writer or a short
// write (logged like every other send).
int amsg_write_raw(tAmsgInstance* inst, const void* frame, int length);

// Zeroes the transmit frame under the instance mutex, so that a frame that
// carried a secret does not stay in the instance after it was written.
// Nothing happens without an instance.
void amsg_wipe_tx(tAmsgInstance* inst);

// Ends the wait of the request armed on the instance now, if one is armed
// and its reply has not come: that request returns 65 (AMSG_ST_TIMEOUT) at
// once instead of at its time-out, logged as "cmd[0x%04x] no reply, link
// lost". For a link that is gone, whose reply can no longer come. Every
// call is counted (amsg_ended_links); a request that began before the call
// and whose turn comes after it returns 65 without writing its frame. A
// request begun later waits as usual. Nothing happens without an instance.
void amsg_end_wait(tAmsgInstance* inst);

// How many times amsg_end_wait was called on the instance (0 without one).
unsigned amsg_ended_links(tAmsgInstance* inst);

// audiomsg_cmd for a request that began when amsg_ended_links read
// endedLinks (its caller read that before looking at the link): when a link
// ended since, the request returns 65 at its turn, logged as
// "cmd[0x%04x] not sent, link lost", and writes nothing.
int amsg_cmd_since(tAmsgInstance* inst, unsigned endedLinks, int command, const void* payload, int length);

// Test hooks. Each hook is called on the requesting thread, with no lock of
// the instance held, so it may feed bytes to the instance.
struct AmsgTestHooks {
    void* ctx = nullptr;
    // After the request's frame was written, before the request waits.
    void (*before_wait)(void* ctx, tAmsgInstance* inst, int command) = nullptr;
    // After the request's wait ended by time-out and the request disarmed,
    // before audiomsg_cmd returns 65.
    void (*after_timeout)(void* ctx, tAmsgInstance* inst, int command) = nullptr;
};

// Installs the hooks (NULL removes them). Set before any traffic.
void amsg_set_test_hooks(tAmsgInstance* inst, const AmsgTestHooks* hooks);

// Replaces the reply time-out by one in microseconds (above 0); a value of 0
// or below returns to the instance's own time-out in milliseconds.
void amsg_set_timeout_us(tAmsgInstance* inst, long long microseconds);

#endif
