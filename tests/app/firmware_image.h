// Firmware image files as the upgrade dialog reads them, for the tests: the
// builder of make_firmware with items of patterned data.
#ifndef TALVORINE_TESTS_FIRMWARE_IMAGE_H
#define TALVORINE_TESTS_FIRMWARE_IMAGE_H

#include "firmware_builder.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace firmwareimage {

inline std::uint8_t crc8(const QByteArray& bytes)
{
    return firmware::crc8(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}

inline void putLe(QByteArray& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

struct Item {
    const char* name;
    std::uint16_t version;
    int dataBytes;
};

// A firmware image file for model holding items (each with an empty extra
// header and dataBytes of data).
inline QByteArray image(const char* model, const std::vector<Item>& items)
{
    std::vector<firmware::Item> built;
    for (const Item& item : items) {
        firmware::Item b;
        b.name.assign(item.name, 4);
        b.version = item.version;
        for (int i = 0; i < item.dataBytes; ++i) b.data.push_back(std::uint8_t(i * 7 + 1));
        built.push_back(std::move(b));
    }
    const std::vector<std::uint8_t> bytes = firmware::image(model, built);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

} // namespace firmwareimage

#endif // TALVORINE_TESTS_FIRMWARE_IMAGE_H
