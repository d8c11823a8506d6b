// Shared pieces of the fuzz targets (see fuzz_support.h).
#include "fuzz_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audiomsg.h"
#include "audiomsg_internal.h"
#include "xds_data.h"
#include "xdsp_link_internal.h"
#include "xdsp_media_internal.h"
#include "xdsp_ota_internal.h"
#include "xdsp_product_v2.h"
#include "xdsp_settle.h"

namespace fuzz {

namespace {

// Passed to xdsp_link_set_challenge during the one-time setup; if that call returns nonzero the
// process aborts.
constexpr char kFixedChallenge[] = "0123456789abcdef";

// Settle hook that returns at once, so loads never pause.
void no_pause(int) {}

// Reads the report's data the way the program does; anything else the
// callback would do runs on queued signals, outside the library.
void on_report(int type, void* data)
{
    // Only SWC reports that carry data are read; every other report type, and a null payload, is
    // ignored.
    if (type == XDSP_REPORT_SWC && data) {
        const tSwcFuncResult* r = static_cast<const tSwcFuncResult*>(data);
        volatile int sink = r->result + r->first + r->second;
        (void)sink;
    }
}

void on_media(int, const void*) {}

// Session of the write callback: the one live session (targets run one input
// at a time on one thread).
struct WriteContext {
    Session* session = nullptr;
    bool port2 = false;
};
// One context per link, so write_cb can tell which link wrote. The Session constructor points both
// at the live session and its destructor clears them, so a write after teardown aborts.
WriteContext g_main_ctx;
WriteContext g_port2_ctx{nullptr, true};

} // namespace

void setup_process_once()
{
    static std::once_flag once;
    // call_once sets the hooks a single time per process, however many inputs or sessions follow.
    std::call_once(once, [] {
        // With the hold set before the first open, the keep-alive thread
        // never ticks: every frame written comes from the input's own calls.
        xdsp_keepalive_manual(1);
        if (xdsp_link_set_challenge(kFixedChallenge) != 0) std::abort();
        xdsp_settle_set_hook(no_pause);
        XdspOtaPollLimits limits;
        limits.interval_us = 0;
        limits.silent_intervals = 2;
        limits.running_answers = 4;
        xdsp_ota_set_poll_limits(&limits);
        xdsp_set_devReport_callback(on_report);
        xdsp_set_media_callback(on_media);
    });
}

// Example: "abSEG!cd" gives "ab" and "cd". A marker at the start gives an empty first segment, and
// a marker at the end gives an empty last one.
std::vector<Bytes> split_segments(const std::uint8_t* data, std::size_t size)
{
    std::vector<Bytes> out;
    if (!data || size == 0) return out;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i + sizeof kSegmentMarker <= size) {
        if (std::memcmp(data + i, kSegmentMarker, sizeof kSegmentMarker) == 0) {
            out.push_back({data + start, i - start});
            i += sizeof kSegmentMarker;
            start = i;
        } else {
            ++i;
        }
    }
    out.push_back({data + start, size - start});
    return out;
}

void repair_frame_crcs(std::uint8_t* data, std::size_t size)
{
    std::size_t pos = 0;
    // A candidate needs at least a header plus its CRC byte. The payload length is little-endian
    // in bytes 4 and 5.
    while (pos + AMSG_HEADER_SIZE + 1 <= size) {
        if (data[pos] != 0xAA || data[pos + 1] != 0x55) {
            ++pos;
            continue;
        }
        const std::size_t n = data[pos + 4] | (data[pos + 5] << 8);
        // A length over the maximum, or a frame running past the end, moves on by a single byte,
        // so a sync pair inside those bytes can still be found.
        if (n > AMSG_MAX_PAYLOAD || pos + AMSG_HEADER_SIZE + n + 1 > size) {
            ++pos;
            continue;
        }
        // The CRC covers header and payload and sits right after the payload. For n = 3 it is at
        // pos + header + 3, and the scan resumes one byte later, so payload bytes are not
        // rescanned.
        data[pos + AMSG_HEADER_SIZE + n] = amsg_crc8(data + pos, AMSG_HEADER_SIZE + n);
        pos += AMSG_HEADER_SIZE + n + 1;
    }
}

void check_written_frame(const void* frame, int length)
{
    const auto* f = static_cast<const std::uint8_t*>(frame);
    // The length must lie between header-plus-CRC and AMSG_MAX_FRAME. Byte 2 must be zero, and
    // header plus declared payload plus CRC must equal the written length exactly.
    if (!f || length < AMSG_HEADER_SIZE + 1 || length > AMSG_MAX_FRAME) std::abort();
    const int n = f[4] | (f[5] << 8);
    if (f[0] != 0xAA || f[1] != 0x55 || f[2] != 0 || n + AMSG_HEADER_SIZE + 1 != length) std::abort();
    if (amsg_crc8(f, static_cast<std::size_t>(AMSG_HEADER_SIZE + n)) != f[AMSG_HEADER_SIZE + n]) std::abort();
}

// Bit 6 selects whole segments. The low six bits give max_ from 1 to 64: option 0x2A gives pieces
// of 1 to 43 bytes. Bit 7 only changes the seed.
Chunker::Chunker(std::uint8_t option)
    : whole_((option & 0x40) != 0), state_(0x9E3779B9u ^ option), max_((option & 0x3Fu) + 1)
{
}

std::size_t Chunker::next_piece()
{
    // Linear congruential step. The high bits modulo max_ plus one keep each piece in [1, max_],
    // and feed trims the last piece to what remains.
    state_ = state_ * 1664525u + 1013904223u;
    return 1 + (state_ >> 16) % max_;
}

Session::Session(std::uint8_t model, std::uint8_t chunking, std::vector<Bytes> segments)
    : segments_(std::move(segments)), chunker_(chunking)
{
    // Setup has to come before xdsp_open, because the keep-alive hold is only effective when set
    // before the first open.
    setup_process_once();
    g_main_ctx.session = this;
    g_port2_ctx.session = this;
    tCommCfg cfg{};
    cfg.write = write_cb;
    cfg.context = &g_main_ctx;
    cfg.timeout = 4000;
    // The model byte wraps over the product table, so every byte value names a product. The open
    // result is only stored, not checked.
    const tProduct& row = xds_product_table[model % xds_product_count];
    open_result_ = xdsp_open(row.name, 3, &cfg);
    // A reply must come from the segment fed inside the write: the wait ends
    // at once when it did not.
    if (XdsTransportRef t = xds_transport()) amsg_set_timeout_us(t.get(), 1);
}

Session::~Session()
{
    // The second link is closed only if open_port2 succeeded, and it is closed before the main
    // link.
    if (port2_) xdsp_close_port2();
    xdsp_close();
    g_main_ctx.session = nullptr;
    g_port2_ctx.session = nullptr;
}

void Session::open_port2()
{
    tCommCfg cfg{};
    cfg.write = write_cb;
    cfg.context = &g_port2_ctx;
    cfg.timeout = 2000;
    // port2_ is set only on success, so the destructor never closes a link that failed to open.
    if (xdsp_open_port2(&cfg) == 0) {
        port2_ = true;
        xdsp_port2_set_reply_timeout_us(1);
    }
}

int Session::write_cb(void* context, const char* data, int length)
{
    auto* ctx = static_cast<WriteContext*>(context);
    if (!ctx || !ctx->session) std::abort();
    // The writing link is recorded before on_write, so the answering segment goes back on the same
    // link.
    ctx->session->port2_writing_ = ctx->port2;
    return ctx->session->on_write(data, length);
}

int Session::on_write(const char* data, int length)
{
    // The answer is fed synchronously inside the write. Once every segment is consumed, further
    // writes get no answer. The full length is always reported as written.
    check_written_frame(data, length);
    ++writes_;
    const bool port2 = port2_writing_;
    if (next_ < segments_.size()) feed_segment(segments_[next_++], port2);
    return length;
}

void Session::feed_segment(const Bytes& b, bool port2)
{
    chunker_.feed(b, [port2](const std::uint8_t* p, int n) {
        if (port2)
            xdsp_com_send_data_port2(p, n);
        else
            xdsp_com_send_data(p, n);
    });
}

// Leftover segments always go to the main link, whatever link wrote last.
void Session::feed_rest()
{
    while (next_ < segments_.size()) feed_segment(segments_[next_++], false);
}

namespace {

template <typename T>
void keep(const T& v)
{
    // The volatile store keeps the computed value from being discarded.
    volatile T sink = v;
    (void)sink;
}

// One set of scratch variables is shared by every getter and their return codes are ignored; only
// the calls and the final sums matter.
void read_output(int ch)
{
    int a = 0, b = 0, c = 0, d = 0;
    float f = 0, g = 0, h = 0;
    xdsp_audio_output_gain_get(ch, &a, &f, &b);
    xdsp_audio_output_gain_get_linear(ch, &a, &b, &c);
    xdsp_audio_output_delay_get(ch, &f);
    xdsp_audio_output_phase_get(ch, &f);
    xdsp_audio_output_hpf_get(ch, &a, &b, &f, &c);
    xdsp_audio_output_lpf_get(ch, &a, &b, &f, &c);
    xdsp_audio_output_speaker_get(ch, &a, &b);
    xdsp_audio_output_speaker_get_v2(ch, &a, &b, &c);
    xdsp_audio_output_limiter_get(ch, &a, &b, &c, &f, &d);
    xdsp_audio_output_limiter_active_get(ch, &a);
    xdsp_audio_output_eq_get_type(ch, &a);
    xdsp_audio_output_eq_get_enable(ch, &a);
    for (int band = 0; band < 31; ++band) {
        xdsp_audio_output_eq_get_bqf(ch, band, &a, &b, &f, &g, &h);
        keep(f + g + h);
    }
    keep(a + b + c + d);
}

// The curve of one output, from what the getters give, as the plot draws it.
void draw_output(int ch)
{
    constexpr int kBands = 31;
    // Nodes 0 to 30 are the bands and nodes 31 and 32 are the two crossovers. 48 points matches
    // line below.
    tEffectRespCurv* curve = effectRespCurv_create(kBands + 2, 48, xdsp_get_srate(), 0);
    if (!curve) return;
    for (int band = 0; band < kBands; ++band) {
        int enable = 0, type = 0;
        float freq = 0, q = 0, gain = 0;
        // Each node is added even when its getter fails, and then keeps whatever defaults the
        // curve gives it.
        effectRespCurv_add_bqf(curve, band);
        if (xdsp_audio_output_eq_get_bqf(ch, band, &enable, &type, &freq, &q, &gain) == 0)
            effectRespCurv_set_bqf(curve, band, enable, type, gain, q, freq);
    }
    for (int kind = 0; kind < 2; ++kind) {
        int enable = 0, characteristic = 0, slope = 0;
        float freq = 0;
        const int node = kBands + kind;
        effectRespCurv_add_xover(curve, node);
        // Kind 0 fills node 31 from the lowpass and kind 1 fills node 32 from the highpass.
        const int rc = kind == 0 ? xdsp_audio_output_lpf_get(ch, &enable, &characteristic, &freq, &slope)
                                 : xdsp_audio_output_hpf_get(ch, &enable, &characteristic, &freq, &slope);
        if (rc == 0)
            effectRespCurv_set_xover(curve, node, enable, kind == 0 ? XDSP_XOVER_LOWPASS : XDSP_XOVER_HIGHPASS,
                                     characteristic, freq, slope);
    }
    float line[48];
    effectRespCurv_get_line(curve, line);
    keep(line[0] + line[47]);
    effectRespCurv_destroy(curve);
}

} // namespace

void read_whole_model(std::uint8_t curve_output)
{
    int inputs = 0, outputs = 0;
    // If the channel count cannot be read, nothing else is read.
    if (xdsp_get_product_mainChannels(&inputs, &outputs) != 0) return;
    for (int ch = 0; ch < outputs; ++ch) read_output(ch);
    // The curve output wraps over the outputs: 4 outputs and byte 7 draw output 3. With no
    // outputs, no curve is drawn.
    if (outputs > 0) draw_output(curve_output % outputs);

    int a = 0, b = 0;
    float f = 0;
    int enables[32] = {}, levels[32] = {};
    // Sources 0 to 10 inclusive, each with matrix rows 0 to 23 read into the 32-entry arrays.
    for (int source = 0; source <= 10; ++source) {
        xdsp_get_inSource_option(source);
        xdsp_dev_sys_get_inupt_volume(source, &a);
        for (int row = 0; row < 24; ++row) xdsp_get_matrix_oneline(source, row, enables, levels);
        xdsp_get_matrix(source, 0, 0, &a, &b);
    }
    xdsp_dev_sys_get_input_source(&a);
    xdsp_dev_sys_get_mix_source(&a);
    xdsp_dev_sys_get_default_source(&a);
    xdsp_dev_sys_get_main_volume(&f, &a);
    xdsp_dev_sys_get_main_volume_linear(&a, &b);
    keep(xdsp_get_udisk() + xdsp_get_btStatus() + xdsp_get_AptxStatus() + xdsp_get_UacStatus());
    xdsp_output_joint_get(&a);
    keep(xdsp_dev_get_current_preset());
    // One 512-byte buffer is reused by every text getter.
    char text[512];
    xdsp_dev_get_type(text);
    xdsp_dev_get_version(text);
    xdsp_get_currrent_wifi(text);
    xdsp_dev_Cascade_get(&a);
    int sens[32] = {};
    xdsp_audio_input_sensitivity_get(0, sens);
    for (int zone = 0; zone <= 16; ++zone) xdsp_audio_zoneGain_get(zone, &f, &a);
    xdsp_encryption_get(&a);
    xdsp_dev_sys_get_noisegate(&a);
    xdsp_dev_sys_get_mainSource_attenuation(&a);
    xdsp_dev_sys_get_startup_delay(&a, &b);
    xdsp_dev_sys_get_shutdown_delay(&a, &b);
    xdsp_dev_sys_get_powersave(&a, &b);
    xdsp_carback_get(&a, &b);
    xdsp_voiceEnhance_get(&a);
    xdsp_dev_sys_get_dynamicBass(&a);
    xdsp_dev_sys_get_bridgeEn(&a);
    xdsp_dev_sys_get_ampEn(&a);
    xdsp_dev_sys_get_virt2DSurrEn(&a);
    xdsp_dev_sys_get_virt3DSurrEn(&a);
    for (int i = 0; i < 3; ++i) xdsp_audio_tone_get(i, &f);
    xdsp_dev_sys_get_subwoofer_volume_linear(&a, &b);
    xdsp_dev_get_process(&a, &b);
    keep(a + b + f);
}

void edit_whole_model(std::uint8_t pick)
{
    int inputs = 0, outputs = 0;
    if (xdsp_get_product_mainChannels(&inputs, &outputs) != 0 || outputs <= 0) return;
    // Example: 4 outputs and pick 5 give src 1, targets {0, 2, 3} and n = 3. At most 32 targets
    // are kept.
    const int src = pick % outputs;
    int targets[32];
    int n = 0;
    for (int ch = 0; ch < outputs && n < 32; ++ch)
        if (ch != src) targets[n++] = ch;
    int joint = 0;
    xdsp_output_joint_get(&joint);
    // The joint is read once, before the loop. The set after the first pass makes the second pass
    // run with the flipped value, and the set after the second pass repeats that same value.
    for (int pass = 0; pass < 2; ++pass) {
        for (int ch = 0; ch < outputs; ++ch) {
            int pos = 0, band = 0, sub = 0;
            xdsp_audio_output_speaker_get_v2(ch, &pos, &band, &sub);
            xdsp_audio_output_speaker_set_v2(ch, pos, band, sub);
            xdsp_audio_output_gain_set_gain(ch, -3.0f, 0);
            xdsp_audio_output_phase_set(ch, 90.0f);
            xdsp_audio_output_hpf_set(ch, 1, XDSP_XOVER_BUTTERWORTH, 80.0f, XDSP_XOVER_SLOPE_24DB);
            xdsp_audio_output_lpf_set(ch, 1, XDSP_XOVER_LINKWITZ_RILEY, 8000.0f, XDSP_XOVER_SLOPE_12DB);
            // The band index (pick + ch) % 31 always stays within bands 0 to 30.
            xdsp_audio_output_eq_set_bqf(ch, (pick + ch) % 31, 1, XDSP_BQF_PEAK, 1000.0f, 1.4f, 3.0f);
            // Copies to the next output, wrapping at the end; with a single output it copies onto
            // itself.
            xdsp_output_joint_copy(ch, (ch + 1) % outputs);
        }
        xdsp_audio_output_EQCopy(src, n, targets);
        xdsp_audio_output_xoverCopy(src, n, targets);
        xdsp_audio_output_eq_reset(src);
        xdsp_audio_output_eq_recovery(src);
        // The second pass with the joint the other way round.
        xdsp_output_joint_set(joint == 1 ? 2 : 1);
    }
    // After both passes the speaker roles are reset, and the source output is then read back
    // through every getter.
    xdsp_audio_output_speaker_reset();
    read_output(src);
}

} // namespace fuzz
