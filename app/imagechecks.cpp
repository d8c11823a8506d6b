#include "imagechecks.h"

#include "xdsp_scene.h"

#include <cstdint>
#include <cstring>

namespace imagechecks {

namespace {

QString printable(const char* text, int size)
{
    QString name = QString::fromLatin1(text, int(qstrnlen(text, uint(size))));
    for (QChar& c : name) {
        if (!c.isPrint())
            c = QLatin1Char('?');
    }
    return name;
}

// An image's header as its maker writes it: a model name in the first text
// field (printable, zero-padded), a payload length that an image can have and
// at most eight items. A file with such a header that does not parse is a
// damaged image (cut short, or with a wrong checksum); any other is no image.
bool looksLikeImageHeader(const QByteArray& bytes, qint64 maxBytes)
{
    if (bytes.size() < 40 || std::uint8_t(bytes[36]) > XDSP_OTA_MAX_ITEMS) return false;
    std::uint32_t payload = 0;
    for (int i = 3; i >= 0; --i) payload = (payload << 8) | std::uint8_t(bytes[32 + i]);
    if (payload > std::uint64_t(maxBytes)) return false;
    int length = 0;
    while (length < 16 && bytes[length] != '\0') {
        const char c = bytes[length];
        if (c < 0x21 || c > 0x7E) return false;
        ++length;
    }
    if (length == 0 || length == 16) return false;
    for (int i = length; i < 16; ++i)
        if (bytes[i] != '\0') return false;
    return true;
}

} // namespace

QString sceneModel(const char* image, qint64 size)
{
    if (!image || size < qint64(sizeof(tSceneFileHead)))
        return QString();
    tSceneFileHead head;
    std::memcpy(&head, image, sizeof head);
    return printable(head.model, int(sizeof head.model));
}

Firmware checkFirmware(const QByteArray& bytes, const QString& currentModel, qint64 maxBytes)
{
    Firmware f;
    std::memset(&f.bin, 0, sizeof f.bin);
    if (xdsp_otaBin_parse(bytes.constData(), bytes.size(), &f.bin) < 0) {
        f.verdict = looksLikeImageHeader(bytes, maxBytes) ? Firmware::Damaged : Firmware::NotImage;
        return f;
    }
    const QString model = QString::fromLatin1(f.bin.model, int(qstrnlen(f.bin.model, sizeof f.bin.model)));
    if (model != currentModel) {
        f.verdict = Firmware::OtherModel;
        f.model = printable(f.bin.model, 16);
        if (f.model.isEmpty())
            f.model = QStringLiteral("?");
        return f;
    }
    f.verdict = Firmware::Fits;
    f.model = model;
    return f;
}

} // namespace imagechecks
