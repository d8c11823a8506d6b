/*
 * Shared pieces of the output and equaliser setters and their reply
 * handlers: the channel and band record layouts, the left/right partner rule
 * of the output joint, and the model copies that the joint and the copy
 * functions make.
 */
#ifndef XDSP_OUTPUT_INTERNAL_H
#define XDSP_OUTPUT_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "xds_data.h"
#include "xds_wire.h"

/* Byte offsets of the 20-byte channel record (command 0x0201). */
namespace xds_chan {
constexpr int kIndex = 0, kSpeaker = 1, kGain = 3, kInvert = 5, kMute = 6, kDelay = 7, kPhase = 9,
              kHpFreq = 10, kHpSlope = 12, kHpChar = 13, kLpFreq = 14, kLpSlope = 16,
              kLpChar = 17, kEqOp = 18, kEqMode = 19, kSize = 20;
/* Equaliser operations of byte 18 in a request. */
constexpr std::uint8_t kEqOpReset = 0, kEqOpOn = 1, kEqOpBypass = 2, kEqOpFlatten = 3;
}  // namespace xds_chan

/* The equaliser band records (commands 0x0307, 0x0308): a head of three
 * bytes [output, first band, count], then count records of 7 bytes. */
namespace xds_band {
constexpr int kHead = 3;
constexpr int kFreq = 0, kQ = 2, kGain = 4, kFlags = 6, kSize = 7;
}  // namespace xds_band

/* A channel record naming output ch with every other field unchanged. */
struct XdsChannelRecord {
    std::uint8_t b[xds_chan::kSize];
    explicit XdsChannelRecord(int ch)
    {
        std::memset(b, XDS_WIRE_U8_UNCHANGED, sizeof b);
        b[xds_chan::kIndex] = static_cast<std::uint8_t>(ch);
    }
};

/* The mirrored position of a left/right position (1-2, 3-4, 7-8, 9-10,
 * 11-12), or -1 for a position without mirror. */
int xds_mirror_position(int position);

/* Partner of output n under the model's joint state: -1 while the joint is
 * off; else the first output j >= start, j != n, with n's speaker band and
 * the mirror of n's position, or -1 when there is none. */
int xds_find_partner_in(const tXdsData* m, int n, int start);
/* The same on the library's model. */
int xds_find_partner_output(int n, int start);

/* The partner that a setter of ch updates besides ch (start 0), or -1. */
inline int xds_setter_partner(const tXdsData* m, int ch)
{
    return xds_find_partner_in(m, ch, 0);
}

/* One pair that the joint copies: from the leading output to the other. */
struct XdsJointPair {
    int source;
    int destination;
};

/* The pairs of joint 1 or 2 (left or right leading): for each output i in
 * ascending order its first match j > i with the same band and the mirror
 * position. Returns the number of pairs written (at most maxPairs); 0 for
 * another joint value. */
int xds_joint_pairs(const tXdsData* m, int joint, XdsJointPair* pairs, int maxPairs);

/* Model copies. Bands: the first `bands` bands (bounded to the array). */
void xds_copy_eq(tXdsOutput& dst, const tXdsOutput& src, int bands);
void xds_copy_xover(tXdsOutput& dst, const tXdsOutput& src);

/* The equaliser of ch and, with the joint on, of its partner: fn(output&)
 * for each. */
template <typename Fn>
void xds_for_output_and_partner(tXdsData* m, int ch, Fn&& fn)
{
    const int partner = xds_setter_partner(m, ch);
    fn(m->output[ch]);
    if (partner >= 0) fn(m->output[partner]);
}

#endif /* XDSP_OUTPUT_INTERNAL_H */
