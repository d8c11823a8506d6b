// Fuzz target: loading a scene file image of any content.
//
// Input: [model][flags][refuse] then the image. The library is opened and
// its link restored; the write callback acknowledges every frame at once
// (a status-0 reply without payload, fed from inside the write), except the
// refuse-th frame, which it answers with status 7, so that both the whole
// packet run and a load that stops half-way are reached. The full read after
// the packets then ends at its first request, whose empty answer is short.
//
// The digest and the identity fields of an arbitrary image almost never
// match, so the flags can make the image pass them, leaving the packet
// decoder to the fuzzer: bit 0 writes the MD5 of the body, bit 1 enciphers
// the body first (the file is marked enciphered, so the loader's deciphered
// body is the fuzzer's bytes), bit 2 writes the library's vendor, customer
// and model names and the kind; bit 3 loads it as a whole-device scene.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audiomsg.h"
#include "audiomsg_internal.h"
#include "fuzz_support.h"
#include "xcrypt.h"
#include "xds_data.h"
#include "xdsp_internal.h"
#include "xdsp_product_v2.h"

namespace {

int g_refuse = 0;
int g_writes = 0;

int ack_writer(void*, const char* data, int length)
{
    fuzz::check_written_frame(data, length);
    const auto* f = reinterpret_cast<const std::uint8_t*>(data);
    ++g_writes;
    if (f[3] & AMSG_FLAG_WANT_REPLY) {
        const int command = (f[6] << 8) | f[7];
        const int status = g_writes == g_refuse ? AMSG_ST_BAD_INDEX : AMSG_ST_OK;
        std::uint8_t reply[AMSG_HEADER_SIZE + 1];
        if (amsg_build_frame(command, AMSG_FLAG_IS_REPLY | status, nullptr, 0, reply) != 0) std::abort();
        xdsp_com_send_data(reply, static_cast<int>(sizeof reply));
    }
    return length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    fuzz::setup_process_once();
    const std::uint8_t model = data[0];
    const std::uint8_t flags = data[1];
    g_refuse = data[2];
    g_writes = 0;
    std::vector<std::uint8_t> image(data + 3, data + size);
    const bool whole = (flags & 8) != 0;

    tCommCfg cfg{};
    cfg.write = ack_writer;
    cfg.timeout = 4000;
    if (xdsp_open(xds_product_table[model % xds_product_count].name, 3, &cfg) != 0) std::abort();
    if (XdsTransportRef t = xds_transport()) amsg_set_timeout_us(t.get(), 1);
    xdsp_dev_link_restore();

    if (image.size() >= XDSP_SCENE_HEAD_SIZE) {
        std::uint8_t* head = image.data();
        std::uint8_t* body = head + XDSP_SCENE_HEAD_SIZE;
        const int body_len = static_cast<int>(image.size()) - XDSP_SCENE_HEAD_SIZE;
        if (flags & 4) {
            const XdspLibState& st = xdsp_state();
            const std::uint32_t kind = whole ? XDSP_SCENE_WHOLE : XDSP_SCENE_CLIENT;
            for (int i = 0; i < 4; ++i) head[i] = static_cast<std::uint8_t>(kind >> (8 * i));
            std::memcpy(head + 24, st.scene_vendor, sizeof st.scene_vendor);
            std::memcpy(head + 40, st.scene_customer, sizeof st.scene_customer);
            std::memcpy(head + 56, st.scene_model, sizeof st.scene_model);
        }
        if (flags & 2) {
            xdsp_scene_encrypt(body, body_len, body);
            head[4] = 1;
            head[5] = head[6] = head[7] = 0;
        }
        if (flags & 1) xcrypt_md5(body, body_len, head + 8);
    }

    const int size_arg = static_cast<int>(image.size());
    if (whole)
        xdsp_client_wholeScence_load(image.data(), size_arg);
    else
        xdsp_client_scence_load(image.data(), size_arg);
    fuzz::read_whole_model(0);
    xdsp_close();
    return 0;
}
