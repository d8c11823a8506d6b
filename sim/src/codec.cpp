/*
 * Builds and reads the processor's frames. encode lays out the header, payload and a CRC over all
 * bytes before it. StreamParser::feed appends each piece to a buffer and scans it for sync pairs.
 * It checks each candidate's length and CRC and emits complete frames, keeping any incomplete tail
 * for the next call.
 */
#include "dsp_sim_codec.h"

#include <algorithm>

namespace dsp_sim::codec {

std::uint8_t crc8_maxim(const std::uint8_t* data, std::size_t size) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C)
                            : static_cast<std::uint8_t>(crc >> 1);
    }
    return crc;
}

std::vector<std::uint8_t> encode(std::uint16_t command, std::uint8_t flag,
                                 const std::uint8_t* payload, std::size_t size) {
    // A null payload with a nonzero size gives an empty result, as an oversized payload does.
    if (size > kMaxPayload || (size > 0 && payload == nullptr)) return {};
    std::vector<std::uint8_t> frame;
    frame.reserve(kHeaderSize + size + 1);
    frame.push_back(0xAA);
    frame.push_back(0x55);
    frame.push_back(0x00);
    frame.push_back(flag);
    frame.push_back(static_cast<std::uint8_t>(size & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(size >> 8));
    frame.push_back(static_cast<std::uint8_t>(command >> 8));
    frame.push_back(static_cast<std::uint8_t>(command & 0xFF));
    frame.insert(frame.end(), payload, payload + size);
    frame.push_back(crc8_maxim(frame.data(), frame.size()));
    return frame;
}

void StreamParser::feed(const std::uint8_t* data, std::size_t size, std::vector<Frame>& out) {
    if (size > 0) buffer_.insert(buffer_.end(), data, data + size);
    std::size_t pos = 0;
    const std::size_t n = buffer_.size();
    while (pos < n) {
        if (buffer_[pos] != 0xAA || (pos + 1 < n && buffer_[pos + 1] != 0x55)) {
            ++pos;
            ++skipped_;
            continue;
        }
        // A lone 0xAA as the last buffered byte passes the sync test because its 0x55 may still
        // arrive. Nine bytes (header plus CRC) are the shortest possible frame, so scanning waits
        // here.
        if (n - pos < kHeaderSize + 1) break;  // header not complete yet
        const std::size_t length = buffer_[pos + 4] | (std::size_t(buffer_[pos + 5]) << 8);
        if (length > kMaxPayload) {
            ++errors_;
            pos += 1;
            continue;
        }
        // Example: length 3 gives a total of 8 + 3 + 1 = 12 bytes, with the CRC at offset 11.
        const std::size_t total = kHeaderSize + length + 1;
        if (n - pos < total) break;  // wait for the rest of the frame
        const std::uint8_t* f = buffer_.data() + pos;
        if (crc8_maxim(f, total - 1) != f[total - 1]) {
            ++errors_;
            pos += 1;
            continue;
        }
        Frame frame;
        frame.flag = f[3];
        frame.command = static_cast<std::uint16_t>((f[6] << 8) | f[7]);
        frame.payload.assign(f + kHeaderSize, f + kHeaderSize + length);
        out.push_back(std::move(frame));
        pos += total;
    }
    // Skipped, rejected and consumed bytes are dropped; anything from pos on waits for the next
    // feed.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
}

}  // namespace dsp_sim::codec
