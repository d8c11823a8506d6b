// Fuzz target: the transport's device-command side, audiomsg_writeData, on
// an instance of its own with a serving callback and a checking writer.
//
// Input: [buffer][chunking][behaviour][flags] then segments (fuzz_support.h).
// The buffer byte picks the receive buffer size (from one frame header up to
// several frames); the behaviour byte decides what the callback answers
// (status, no reply, reply length up to the full 1024 bytes). Each segment is
// fed in chunks to the device-command side, or to the reply side when its bit
// of the flags is set; flag bit 7 asks for a clear between segments, bit 6
// repairs the CRCs.
//
// The writer checks every reply the server writes: a well-formed frame, the
// served command's id, the status the callback returned, the reply flag only
// when a reply was asked for (an error is sent without it), and exactly the
// payload the callback wrote; and that nothing is written when the callback
// asked for no reply.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audiomsg.h"
#include "fuzz_support.h"

namespace {

constexpr int kBufferSizes[8] = {9, 10, 63, 64, 1033, 1034, 2048, 4096};

struct Served {
    bool pending = false;
    int command = 0;
    int result = 0;
    int length = 0;
    std::uint8_t payload[AMSG_MAX_PAYLOAD];
    int writes = 0;
};

Served g_served;
std::uint8_t g_behaviour = 0;

// A served command's reply must have been written once, when the callback
// answered an error with a payload that fits; never when it asked for none.
void check_served()
{
    if (!g_served.pending) return;
    const bool fits = g_served.length >= 0 && g_served.length <= AMSG_MAX_PAYLOAD;
    if (g_served.result == 255 && g_served.writes != 0) std::abort();
    if (g_served.writes > 1) std::abort();
    if (g_served.result != 255 && g_served.result != 0 && fits && g_served.writes != 1) std::abort();
    g_served.pending = false;
}

int writer(const void* frame, int length)
{
    fuzz::check_written_frame(frame, length);
    const auto* f = static_cast<const std::uint8_t*>(frame);
    if (!g_served.pending) std::abort();  // the server writes only while serving
    const int command = (f[6] << 8) | f[7];
    const int n = f[4] | (f[5] << 8);
    if (command != g_served.command) std::abort();
    if ((f[3] & AMSG_FLAG_STATUS_MASK) != (g_served.result & AMSG_FLAG_STATUS_MASK)) std::abort();
    if ((f[3] & AMSG_FLAG_IS_REPLY) == 0 && g_served.result == 0) std::abort();
    if (f[3] & AMSG_FLAG_WANT_REPLY) std::abort();
    if (n != g_served.length || std::memcmp(f + AMSG_HEADER_SIZE, g_served.payload, static_cast<std::size_t>(n)) != 0)
        std::abort();
    ++g_served.writes;
    return length;
}

int serve(void*, int command, const void* payload, int length, void* replyPayload, int* replyLength)
{
    check_served();
    if (*replyLength != 0) std::abort();
    if (length < 0 || length > AMSG_MAX_PAYLOAD || (length > 0) != (payload != nullptr)) std::abort();
    const auto* p = static_cast<const std::uint8_t*>(payload);
    int result;
    switch ((command ^ g_behaviour) & 7) {
    case 0: result = 255; break;
    case 1: result = 0; break;
    case 2: result = (command + g_behaviour) & 0x0F; break;
    case 3: result = 16 + (g_behaviour & 0x3F); break;  // a value whose status bits are 0
    default: result = 0; break;
    }
    int out;
    switch ((g_behaviour >> 3) & 3) {
    case 0: out = length; break;                               // echo
    case 1: out = 0; break;
    case 2: out = AMSG_MAX_PAYLOAD; break;                     // the whole room
    default: out = length > 0 ? p[0] * 4 + (length & 3) : 7; break;
    }
    if (out > AMSG_MAX_PAYLOAD) out = AMSG_MAX_PAYLOAD;
    auto* reply = static_cast<std::uint8_t*>(replyPayload);
    for (int i = 0; i < out; ++i) reply[i] = length > 0 ? p[i % length] : static_cast<std::uint8_t>(i);
    *replyLength = out;

    g_served.pending = true;
    g_served.command = command;
    g_served.result = result;
    g_served.length = out;
    std::memcpy(g_served.payload, reply, static_cast<std::size_t>(out));
    g_served.writes = 0;
    return result;
}

int on_reply(void*, int command, int status, const void* payload, int length)
{
    if (status != 0) std::abort();
    if (length < 0 || length > AMSG_MAX_PAYLOAD || (length > 0) != (payload != nullptr)) std::abort();
    if (length > 0) {
        volatile std::uint8_t sink = static_cast<const std::uint8_t*>(payload)[length - 1];
        (void)sink;
    }
    return command & 0x0F;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    const int rx_size = kBufferSizes[data[0] & 7];
    const std::uint8_t chunking = data[1];
    g_behaviour = data[2];
    const std::uint8_t flags = data[3];
    std::vector<std::uint8_t> stream(data + 4, data + size);
    if (flags & 0x40) fuzz::repair_frame_crcs(stream.data(), stream.size());

    tAmsgInstance* inst = audiomsg_init(1, rx_size);
    if (!inst) std::abort();
    audiomsg_regist_comWriteCB(inst, writer);
    audiomsg_regist_cmdCB(inst, serve, nullptr);
    audiomsg_regist_respCmdCB(inst, on_reply, nullptr);
    g_served = Served{};

    fuzz::Chunker chunker(chunking);
    const std::vector<fuzz::Bytes> segments = fuzz::split_segments(stream.data(), stream.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const bool reply_side = (flags >> (i % 6)) & 1;
        chunker.feed(segments[i], [&](const std::uint8_t* p, int n) {
            if (reply_side)
                audiomsg_write_respData(inst, p, n);
            else
                audiomsg_writeData(inst, p, n);
        });
        if (flags & 0x80) audiomsg_clear(inst);
    }
    check_served();
    audiomsg_free(inst);
    return 0;
}
