// Fuzz target: what the program reads in a scene file or a firmware image
// of any content before the device library is given it to load: the
// library's whole check of a scene image (for either load) and the model
// name the program shows for it; the firmware parse, the program's header
// test and the model it names.
//
// Input: [model][what] then the file's bytes. what bit 0: a firmware image
// (else a scene file); bit 1: the whole-device scene load. For scenes, bit 2
// writes the library's identity fields, kind and digest over the header, so
// that the body's packets are what the fuzzer varies.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QString>

#include "fuzz_support.h"
#include "imagechecks.h"
#include "xcrypt.h"
#include "xdsp_internal.h"
#include "xdsp_product_v2.h"

namespace {

constexpr qint64 kMaxImageBytes = 16 * 1024 * 1024;

bool printable(const QString& text)
{
    for (const QChar c : text)
        if (!c.isPrint()) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::uint8_t model = data[0];
    const std::uint8_t what = data[1];
    std::vector<char> file(data + 2, data + size);
    fuzz::Session s(model, 0x40, {});
    if (s.open_result() != 0) return 0;
    const XdspLibState& st = xdsp_state();
    const QString current = QString::fromLatin1(st.scene_model, int(qstrnlen(st.scene_model, sizeof st.scene_model)));

    if (what & 1) {
        const QByteArray bytes(file.data(), int(file.size()));
        const imagechecks::Firmware f = imagechecks::checkFirmware(bytes, current, kMaxImageBytes);
        if (!printable(f.model)) std::abort();
        if (f.verdict == imagechecks::Firmware::Fits && f.model != current) std::abort();
        if (f.verdict == imagechecks::Firmware::Fits && (f.bin.count < 0 || f.bin.count > XDSP_OTA_MAX_ITEMS))
            std::abort();
        return 0;
    }

    const bool whole = (what & 2) != 0;
    if ((what & 4) && file.size() >= XDSP_SCENE_HEAD_SIZE) {
        auto* head = reinterpret_cast<std::uint8_t*>(file.data());
        const std::uint32_t kind = whole ? XDSP_SCENE_WHOLE : XDSP_SCENE_CLIENT;
        for (int i = 0; i < 4; ++i) head[i] = static_cast<std::uint8_t>(kind >> (8 * i));
        std::memcpy(head + 24, st.scene_vendor, sizeof st.scene_vendor);
        std::memcpy(head + 40, st.scene_customer, sizeof st.scene_customer);
        std::memcpy(head + 56, st.scene_model, sizeof st.scene_model);
        xcrypt_md5(head + XDSP_SCENE_HEAD_SIZE, int(file.size()) - XDSP_SCENE_HEAD_SIZE, head + 8);
    }
    int verdict = -1;
    const int status = xdsp_scene_check(file.data(), int(file.size()), whole ? XDSP_SCENE_WHOLE : XDSP_SCENE_CLIENT,
                                        &verdict);
    if ((verdict == XDSP_SCENE_FIT) != (status == 0)) std::abort();
    if (s.writes() != 0) std::abort();  // the check sends nothing
    const QString named = imagechecks::sceneModel(file.data(), qint64(file.size()));
    if (!printable(named)) std::abort();
    return 0;
}
