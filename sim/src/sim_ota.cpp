// Firmware commands: the item versions (0x0501), the upgrade packets
// (0x0502) and the upgrade result (0x0503), following a script that tests
// set (dsp_sim_ota.h). Every upgrade is recorded as received.
#include "dsp_sim_ota.h"
#include "family.h"

#include <algorithm>
#include <cstring>

namespace dsp_sim {
namespace family {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The versions answer holds at most this many entries; any further versions are left out of the
// count and the list.
constexpr std::size_t kMaxVersions = 16;
// The start packet's fixed part is the u32 number (bytes 0..3), a 4-byte name, the start flag at
// byte 8, a u32 data length at bytes 9..12 and, at byte 13, the length of the extra bytes that
// follow.
constexpr std::size_t kStartFixed = 14;
constexpr std::uint8_t kAccepted = 0, kRefused = 1;
constexpr std::uint8_t kRunning = 1, kIncomplete = 3;

// The per-processor upgrade state: the script decides refusals, lost answers and polls, `received`
// keeps one record per start packet, and `active` and `next` decide which data packets are taken.
struct OtaSim {
    OtaScript script;
    std::vector<OtaReceived> received;
    std::vector<OtaVersion> versions{{"MCU1", 0x0105}, {"DSP1", 0x0203}, {"BTM1", 0x0301}, {"AMP1", 0x0100}};
    bool active = false;        // a start packet was accepted and no result was sent yet
    std::uint32_t next = 1;     // number of the data packet expected next
};

// This is the whole-number share of the declared length received so far, e.g. 300 of 1000 bytes
// gives 30. A declared length of zero counts as complete, and the 64-bit product keeps size x 100
// from overflowing.
std::uint8_t percent_of(const OtaReceived& r) {
    if (r.data_length == 0) return 100;
    return static_cast<std::uint8_t>(std::uint64_t(r.data.size()) * 100 / r.data_length);
}

// The acknowledgement is six bytes: the u32 packet number, the acceptance byte and the percent.
Bytes ack(std::uint32_t number, std::uint8_t acceptance, std::uint8_t percent) {
    Bytes b;
    wire::append_u32(b, number);
    b.push_back(acceptance);
    b.push_back(percent);
    return b;
}

// 0x0501 [any byte] -> [count, count x {name 4 bytes, u16 version}].
void on_versions(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 1)) return;
    const OtaSim& ota = ctx.extensions.get<OtaSim>();
    const std::size_t n = std::min(ota.versions.size(), kMaxVersions);
    rp.payload = {static_cast<std::uint8_t>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t name[4] = {};
        // Names shorter than four bytes are zero-padded; longer ones are cut to four.
        std::memcpy(name, ota.versions[i].name.data(), std::min<std::size_t>(4, ota.versions[i].name.size()));
        rp.payload.insert(rp.payload.end(), name, name + 4);
        wire::append_u16(rp.payload, ota.versions[i].version);
    }
}

void on_start(OtaSim& ota, const Request& rq, Reply& rp) {
    // The size is checked against 14 first, so byte 13 is only read when it lies inside the
    // request.
    if (rq.size < kStartFixed || rq.size != kStartFixed + rq.data[13]) return rp.fail(status::kBadLength);
    OtaReceived r;
    r.name.assign(reinterpret_cast<const char*>(rq.data + 4), 4);
    r.start_flag = rq.data[8];
    r.data_length = wire::u32(rq.data + 9);
    r.extra.assign(rq.data + kStartFixed, rq.data + rq.size);
    // A start is recorded even when the script refuses it, so the received list also shows refused
    // starts.
    ota.received.push_back(std::move(r));
    ota.active = !ota.script.refuse_start;
    // A new start becomes the record that data packets fill and restarts the numbering, so later
    // packets no longer reach the earlier upgrade.
    ota.next = 1;
    rp.payload = ack(0, ota.script.refuse_start ? kRefused : kAccepted, 0);
}

void on_data(OtaSim& ota, std::uint32_t n, const Request& rq, Reply& rp) {
    const std::size_t len = rq.size - 4;
    // Out-of-order or repeated packets, and packets with no accepted start, are refused and stored
    // nowhere; `next` stays, so the expected number can still be sent.
    if (!ota.active || ota.received.empty() || n != ota.next) {
        rp.payload = ack(n, kRefused, 0);
        return;
    }
    OtaReceived& r = ota.received.back();
    // A scripted refusal, or data beyond the declared length, is refused with the current percent
    // and leaves the data as it is.
    if (ota.script.refuse_packet == n || r.data.size() + len > r.data_length) {
        rp.payload = ack(n, kRefused, percent_of(r));
        return;
    }
    r.data.insert(r.data.end(), rq.data + 4, rq.data + rq.size);
    r.packet_sizes.push_back(len);
    ++ota.next;
    // The data is kept and `next` has moved on, so resending this number is then refused as out of
    // order.
    if (ota.script.drop_packet == n) {
        rp.suppress = true;  // taken, but the answer is lost
        return;
    }
    rp.payload = ack(n, kAccepted, percent_of(r));
}

// 0x0502 [u32 n][...]: n = 0 the start packet, else data packet n.
void on_packet(Context& ctx, const Request& rq, Reply& rp) {
    if (rq.size < 4) return rp.fail(status::kBadLength);
    OtaSim& ota = ctx.extensions.get<OtaSim>();
    const std::uint32_t n = wire::u32(rq.data);
    if (n == 0)
        on_start(ota, rq, rp);
    else
        on_data(ota, n, rq, rp);
}

// 0x0503 [any byte] -> [flag, percent].
void on_result(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 1)) return;
    OtaSim& ota = ctx.extensions.get<OtaSim>();
    if (ota.script.silent_polls) {
        rp.suppress = true;
        return;
    }
    if (!ota.active || ota.received.empty()) {
        rp.payload = {kIncomplete, 0};
        return;
    }
    OtaReceived& r = ota.received.back();
    // `polls` is the count of result queries before this one for the current upgrade.
    const int polls = r.polls++;
    if (r.data.size() != r.data_length) {
        r.result = kIncomplete;
        ota.active = false;
        rp.payload = {kIncomplete, 0};
        return;
    }
    const int running = ota.script.running_polls;
    // A negative count keeps the upgrade running at 50% forever. With running_polls 3, the polls
    // answer 25, 50 and 75, and the fourth gives the script's result.
    if (running < 0 || polls < running) {
        // Writing the flash: the percent climbs while the polls go on.
        const int percent = running < 0 ? 50 : std::min(99, (polls + 1) * 100 / (running + 1));
        rp.payload = {kRunning, static_cast<std::uint8_t>(percent)};
        return;
    }
    r.result = ota.script.result;
    ota.active = false;
    rp.payload = {ota.script.result, static_cast<std::uint8_t>(ota.script.result == 0 ? 100 : 0)};
}

}  // namespace

void register_ota(Registry& r) {
    r.add(0x0501, on_versions);
    r.add(0x0502, on_packet);
    r.add(0x0503, on_result);
}

}  // namespace family

void ota_set_script(Processor& processor, const OtaScript& script) {
    processor.with_extension<family::OtaSim>([&](family::OtaSim& o) { o.script = script; });
}

std::vector<OtaReceived> ota_received(Processor& processor) {
    std::vector<OtaReceived> out;
    processor.with_extension<family::OtaSim>([&](family::OtaSim& o) { out = o.received; });
    return out;
}

// Clearing also ends any upgrade, so data packets are refused until the next start packet.
void ota_clear_received(Processor& processor) {
    processor.with_extension<family::OtaSim>([&](family::OtaSim& o) {
        o.received.clear();
        o.active = false;
    });
}

void ota_set_versions(Processor& processor, const std::vector<OtaVersion>& versions) {
    processor.with_extension<family::OtaSim>([&](family::OtaSim& o) { o.versions = versions; });
}

}  // namespace dsp_sim
