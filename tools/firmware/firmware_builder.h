// Firmware image files as the processor's upgrade reads them, built from
// items: a 40-byte header (the model name in the first of two 16-byte text
// fields, u32 payload length, u8 item count, two unused bytes, CRC-8/MAXIM of
// the payload), then each item with its 16-byte header (four-character name,
// u32 data length, u16 version with the major in the high byte, u8 extra
// header length 0, four unused bytes, CRC-8/MAXIM of the data) and its data.
// Numbers are little-endian. Shared by make_firmware and the tests.
#ifndef TALVORINE_FIRMWARE_BUILDER_H
#define TALVORINE_FIRMWARE_BUILDER_H

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace firmware {

constexpr std::size_t kMaxItems = 8;
constexpr std::size_t kModelField = 32;   // both text fields of the header

struct Item {
    std::string name;             // four characters, padded with zeros
    std::uint16_t version = 0;    // major in the high byte
    std::vector<std::uint8_t> data;
};

inline std::uint8_t crc8(const std::uint8_t* bytes, std::size_t size)
{
    std::uint8_t crc = 0;
    for (std::size_t n = 0; n < size; ++n) {
        crc ^= bytes[n];
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? std::uint8_t((crc >> 1) ^ 0x8C) : std::uint8_t(crc >> 1);
    }
    return crc;
}

inline void putLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t((v >> (8 * i)) & 0xFF));
}

// The image of model holding items, in that order.
inline std::vector<std::uint8_t> image(const std::string& model, const std::vector<Item>& items)
{
    std::vector<std::uint8_t> payload;
    for (const Item& item : items) {
        for (std::size_t i = 0; i < 4; ++i) payload.push_back(i < item.name.size() ? std::uint8_t(item.name[i]) : 0);
        putLe(payload, std::uint32_t(item.data.size()), 4);
        putLe(payload, item.version, 2);
        payload.push_back(0);               // extra header length
        payload.insert(payload.end(), 4, 0);
        payload.push_back(crc8(item.data.data(), item.data.size()));
        payload.insert(payload.end(), item.data.begin(), item.data.end());
    }
    std::vector<std::uint8_t> file(model.begin(), model.end());
    file.resize(kModelField, 0);
    putLe(file, std::uint32_t(payload.size()), 4);
    file.push_back(std::uint8_t(items.size()));
    file.insert(file.end(), 2, 0);
    file.push_back(crc8(payload.data(), payload.size()));
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

// A version as "MAJOR.MINOR" (each 0..255, "1.06" is 0x0106) or as a
// number ("0x0106", "262"); false for anything else.
inline bool parseVersion(const std::string& text, std::uint16_t* version)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const std::size_t dot = text.find('.');
    if (dot != std::string::npos) {
        const std::string major = text.substr(0, dot);
        const std::string minor = text.substr(dot + 1);
        if (major.empty() || minor.empty() || major.find_first_not_of("0123456789") != std::string::npos
            || minor.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long hi = std::strtoul(major.c_str(), &end, 10);
        const unsigned long lo = std::strtoul(minor.c_str(), &end, 10);
        if (hi > 255 || lo > 255)
            return false;
        *version = std::uint16_t((hi << 8) | lo);
        return true;
    }
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (*end != '\0' || value > 0xFFFF || text[0] == '-')
        return false;
    *version = std::uint16_t(value);
    return true;
}

// An item named on the command line as NAME:VERSION:FILE. The name has one
// to four characters; the file is everything after the second colon.
inline bool parseItemArgument(const std::string& argument, std::string* name, std::uint16_t* version, std::string* file)
{
    const std::size_t first = argument.find(':');
    const std::size_t second = first == std::string::npos ? std::string::npos : argument.find(':', first + 1);
    if (second == std::string::npos)
        return false;
    *name = argument.substr(0, first);
    *file = argument.substr(second + 1);
    return !name->empty() && name->size() <= 4 && !file->empty()
           && parseVersion(argument.substr(first + 1, second - first - 1), version);
}

} // namespace firmware

#endif // TALVORINE_FIRMWARE_BUILDER_H
