// Link commands: the handshake (0x0101), the goodbye (0x0102) and the beat (0x0103).
#include "cipher.h"
#include "family.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace dsp_sim::family {
namespace {

constexpr std::size_t kLinkReplySize = 82;
constexpr std::size_t kNameOffset = 48;
constexpr std::size_t kVersionOffset = 80;

bool is_challenge_char(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Request: [link argument][challenge enciphered, one AES-128-ECB block].
// The challenge is 16 lower-case hexadecimal characters. The answer carries
// it at the even positions of two enciphered blocks, the processor's own
// bytes at the odd positions, then the name and the firmware version.
void on_link(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 17)) return;
    std::uint8_t challenge[16];
    if (!aes128_ecb(ctx.link_key.data(), rq.data + 1, challenge, 16, false)) {
        rp.fail(status::kFail);
        return;
    }
    for (std::uint8_t c : challenge) {
        if (!is_challenge_char(c)) {
            rp.fail(status::kCheck);
            return;
        }
    }
    std::uint8_t plain[32];
    for (int i = 0; i < 16; ++i) {
        plain[2 * i] = challenge[i];
        plain[2 * i + 1] = static_cast<std::uint8_t>(ctx.rng() & 0xFF);
    }
    if (ctx.handshake_flip >= 0 && ctx.handshake_flip < 32) plain[ctx.handshake_flip] ^= 0x01;

    rp.payload.assign(kLinkReplySize, 0);
    if (!aes128_ecb(ctx.link_key.data(), plain, rp.payload.data(), 32, true)) {
        rp.fail(status::kFail);
        return;
    }
    // Bytes 32..47 and 64..79 carry data of the processor's own.
    for (std::size_t i = 0; i < 16; ++i) {
        rp.payload[32 + i] = static_cast<std::uint8_t>(0xA0 + i);
        rp.payload[64 + i] = static_cast<std::uint8_t>(0xB0 + i);
    }
    const std::string& name = ctx.identity.device_name;
    std::memcpy(rp.payload.data() + kNameOffset, name.data(), std::min<std::size_t>(name.size(), kNameSize));
    wire::put_u16(rp.payload.data() + kVersionOffset, ctx.identity.firmware_version);
}

void on_goodbye(Context&, const Request& rq, Reply& rp) { expect_size(rq, rp, 1); }

// Beat: the live master volume and mute, storage status, current source and
// the Bluetooth, aptX and USB-audio status bytes.
void on_beat(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 1)) return;
    const State& s = ctx.state;
    rp.payload = {s.master[master_rec::kGain], s.master[master_rec::kGain + 1], s.master[master_rec::kMute],
                  s.storage, s.source[source_rec::kCurrent], s.bluetooth, s.aptx, s.usb_audio};
}

}  // namespace

void register_link(Registry& r) {
    r.add(0x0101, on_link);
    r.add(0x0102, on_goodbye);
    r.add(0x0103, on_beat);
}

}  // namespace dsp_sim::family
