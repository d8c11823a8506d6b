// Fuzz target: the program's reading of the processor's input reports, as
// its HID reading thread does it: the length byte of each report, the read
// trace's password mask, and the stream bytes handed to xdsp_com_send_data.
//
// Input: [model][flags] then reports, each [got][got bytes]: got (taken
// modulo 66, so a short read, a full report and one byte too many all come)
// is what the read returned, copied into a 64-byte report buffer as the
// reader's is. Flag bit 0 traces every report (the mask's text), else the
// mask only follows the stream; bit 1 restores the link first, so that
// replies and reports reach the reply handlers. Afterwards every getter
// reads the model.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "hidreport.h"
#include "xdsp_product_v2.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::uint8_t model = data[0];
    const std::uint8_t flags = data[1];
    fuzz::Session s(model, 0x40, {});
    if (s.open_result() != 0) return 0;
    if (flags & 2) xdsp_dev_link_restore();

    hidlink::ReadTraceMask mask;
    std::size_t pos = 2;
    while (pos < size) {
        int got = data[pos++] % (hidlink::kReportSize + 2);
        if (std::size_t(got) > size - pos) got = int(size - pos);
        unsigned char report[hidlink::kReportSize] = {};
        std::memcpy(report, data + pos, std::size_t(std::min(got, hidlink::kReportSize)));
        pos += std::size_t(got);
        const int n = hidlink::streamLength(report, got);
        if (n < 0 || n > hidlink::kMaxPiece || (n > 0 && n >= got)) {
            if (n >= 0) std::abort();  // a length outside the report was let through
            continue;
        }
        if (n == 0) continue;
        if (flags & 1) {
            const QString text = mask.trace(report + 1, n);
            if (text.size() != 3 * n) std::abort();  // one "XX " or "** " per byte
        } else {
            mask.follow(report + 1, n);
        }
        xdsp_com_send_data(report + 1, n);
    }
    fuzz::read_whole_model(flags >> 4);
    return 0;
}
