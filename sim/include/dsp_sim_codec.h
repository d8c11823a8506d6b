// Frame codec of the simulated processor.
//
// Every frame, in both directions:
//   AA 55 | 00 | flag | length (u16 little-endian) | command (u16 big-endian)
//   | payload[length] | CRC-8/MAXIM over everything before it
// flag: bit 7 = the sender wants a reply, bit 6 = this is a reply,
// bits 0..3 = the status of a reply. The payload holds at most 1024 bytes.
//
// This codec is the processor's own: it shares nothing with the device
// library, so a framing fault cannot hide in both. Tests may use it to build
// frames and to read what the simulator sends.
#ifndef DSP_SIM_CODEC_H
#define DSP_SIM_CODEC_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsp_sim::codec {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kMaxPayload = 1024;
constexpr std::size_t kMaxFrame = kHeaderSize + kMaxPayload + 1;
constexpr std::size_t kMaxPiece = 63;    // frame bytes carried by one HID report
constexpr std::size_t kReportSize = 64;  // [piece length][piece][zero padding]

constexpr std::uint8_t kWantReply = 0x80;
constexpr std::uint8_t kIsReply = 0x40;
constexpr std::uint8_t kStatusMask = 0x0F;

// Dallas/Maxim 1-Wire CRC: reflected polynomial 0x8C, initial 0, no final XOR.
// Computed bit by bit.
std::uint8_t crc8_maxim(const std::uint8_t* data, std::size_t size);

// One whole frame; empty when the payload is longer than kMaxPayload.
std::vector<std::uint8_t> encode(std::uint16_t command, std::uint8_t flag,
                                 const std::uint8_t* payload, std::size_t size);
inline std::vector<std::uint8_t> encode(std::uint16_t command, std::uint8_t flag,
                                        const std::vector<std::uint8_t>& payload) {
    return encode(command, flag, payload.data(), payload.size());
}

struct Frame {
    std::uint16_t command = 0;
    std::uint8_t flag = 0;
    std::vector<std::uint8_t> payload;
    std::uint8_t status() const { return flag & kStatusMask; }
};

// Reassembles frames from bytes in pieces of any size. Bytes before a sync
// pair are skipped; a frame with a bad CRC or a length above 1024 is counted
// as an error and the scan resumes one byte after its sync pair, so a good
// frame behind it is still found.
class StreamParser {
public:
    void feed(const std::uint8_t* data, std::size_t size, std::vector<Frame>& out);
    std::size_t errors() const { return errors_; }      // bad CRC or length
    std::size_t skipped() const { return skipped_; }    // bytes outside frames
    std::size_t pending() const { return buffer_.size(); }
    void reset() { buffer_.clear(); }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t errors_ = 0;
    std::size_t skipped_ = 0;
};

}  // namespace dsp_sim::codec

#endif
