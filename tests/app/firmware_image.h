// Firmware image files as the upgrade dialog reads them, for the tests.
#ifndef TALVORINE_TESTS_FIRMWARE_IMAGE_H
#define TALVORINE_TESTS_FIRMWARE_IMAGE_H

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace firmwareimage {

inline std::uint8_t crc8(const QByteArray& bytes)
{
    std::uint8_t crc = 0;
    for (char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? std::uint8_t((crc >> 1) ^ 0x8C) : std::uint8_t(crc >> 1);
    }
    return crc;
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
    QByteArray payload;
    for (const Item& item : items) {
        QByteArray data;
        for (int i = 0; i < item.dataBytes; ++i) data.append(char(i * 7 + 1));
        QByteArray head(item.name, 4);
        putLe(head, std::uint32_t(data.size()), 4);
        putLe(head, item.version, 2);
        head.append(char(0));            // extra header length
        head.append(QByteArray(4, '\0'));
        head.append(char(crc8(data)));
        payload += head + data;
    }
    QByteArray file(model);
    file.append(QByteArray(32 - file.size(), '\0'));
    putLe(file, std::uint32_t(payload.size()), 4);
    file.append(char(items.size()));
    file.append(QByteArray(2, '\0'));
    file.append(char(crc8(payload)));
    return file + payload;
}

} // namespace firmwareimage

#endif // TALVORINE_TESTS_FIRMWARE_IMAGE_H
