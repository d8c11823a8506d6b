// Queries and auxiliary settings: supply voltage (0x0311), Wi-Fi access
// point (0x0410) and state (0x0411), clock (0x0414), cascade byte (0x010a),
// input sensitivity (0x0415) and zone gain (0x0417).
#include "dsp_sim_query.h"
#include "family.h"

#include <algorithm>
#include <cstring>

namespace dsp_sim {
namespace family {
namespace {

// Both Wi-Fi fields are 64 bytes on the wire, so the access point request is 128 bytes and the
// state answer is 2 + 64 = 66 bytes.
constexpr std::size_t kWifiField = 64;
constexpr std::size_t kClockSize = 7;
constexpr int kZoneExtra = 17;  // the zone number beyond the reported ones

// Resizes the sensitivity list to the product's input count on every access, with new entries set
// to zero, so any input below shape.inputs can be indexed directly.
QueryState& query(Context& ctx) {
    QueryState& q = ctx.extensions.get<QueryState>();
    if (q.sensitivity.size() != std::size_t(ctx.shape.inputs)) q.sensitivity.resize(std::size_t(ctx.shape.inputs), 0);
    return q;
}

// 0x0311 [0] -> i32 volts x 100.
void on_voltage(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 1)) return;
    // The signed centivolt value goes out as its raw 32-bit pattern, so a negative voltage keeps
    // its two's complement bits.
    wire::append_u32(rp.payload, static_cast<std::uint32_t>(query(ctx).voltage_centivolts));
}

// 0x0410 [name 64][password 64], zero-padded; no answer is asked for.
void on_wifi_ap(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 2 * kWifiField)) return;
    QueryState& q = query(ctx);
    q.wifi_name = wire::text(rq.data, kWifiField);
    q.wifi_password = wire::text(rq.data + kWifiField, kWifiField);
    // Counts each accepted write; the reply carries no payload.
    ++q.wifi_writes;
}

// 0x0411 [0] -> [state][signal][network name, 64 bytes zero-padded].
void on_wifi_check(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 1)) return;
    const QueryState& q = query(ctx);
    // Zero-filling first keeps the name field zero-padded when the name is shorter than 64 bytes,
    // and the min below cuts a longer name at 64.
    rp.payload.assign(2 + kWifiField, 0);
    rp.payload[0] = q.wifi_state;
    rp.payload[1] = static_cast<std::uint8_t>(q.wifi_signal);
    std::memcpy(rp.payload.data() + 2, q.wifi_name.data(), std::min(q.wifi_name.size(), kWifiField));
}

// 0x0414 [u16 year][month][day][hour][minute][second].
void on_clock(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, kClockSize)) return;
    // The seven bytes are kept as sent, with no check of the date or time fields.
    query(ctx).clock.assign(rq.data, rq.data + kClockSize);
}

// 0x010a [cascade byte].
void on_cascade(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 1)) return;
    query(ctx).cascade = rq.data[0];
}

// 0x0415 [first][input][sensitivity].
void on_sensitivity(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 3)) return;
    QueryState& q = query(ctx);
    const int input = rq.data[1];
    // Checked before any write, so a rejected request changes neither the first byte nor any
    // sensitivity.
    if (input >= ctx.shape.inputs) return rp.fail(status::kBadIndex);
    q.sensitivity_first = rq.data[0];
    q.sensitivity[std::size_t(input)] = rq.data[2];
}

// 0x0417 [zone number 1..17][u16 gain][flag].
void on_zone(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 4)) return;
    const int zone = rq.data[0];
    std::vector<std::array<std::uint8_t, zone_rec::kSize>>& zones = ctx.state.zones;
    // Zone numbers are 1-based: zone 1 writes zones[0]. With 16 zones, zone 16 writes zones[15],
    // 17 goes to the separate zone17 record, and 0 or 18 fail with kBadIndex.
    if (zone >= 1 && std::size_t(zone) <= zones.size()) {
        auto& z = zones[std::size_t(zone - 1)];
        // Copies the three bytes after the zone number (u16 gain and flag) into the start of the
        // zone record.
        std::copy(rq.data + 1, rq.data + 4, z.begin());
    } else if (zone == kZoneExtra) {
        std::copy(rq.data + 1, rq.data + 4, query(ctx).zone17.begin());
    } else {
        rp.fail(status::kBadIndex);
    }
}

}  // namespace

void register_query(Registry& r) {
    r.add(0x0311, on_voltage);
    r.add(0x0410, on_wifi_ap);
    r.add(0x0411, on_wifi_check);
    r.add(0x0414, on_clock);
    r.add(0x010a, on_cascade);
    r.add(0x0415, on_sensitivity);
    r.add(0x0417, on_zone);
}

}  // namespace family

// Copies the state under the processor's lock; if no request has sized the sensitivity list yet,
// only the returned copy is filled with zeros for the input count.
QueryState query_state(Processor& processor) {
    QueryState out;
    processor.locked([&](State& state, Extensions& e) {
        (void)state;
        out = e.get<QueryState>();
    });
    if (out.sensitivity.empty()) out.sensitivity.resize(std::size_t(processor.shape().inputs), 0);
    return out;
}

void query_set_voltage(Processor& processor, std::int32_t centivolts) {
    processor.with_extension<QueryState>([&](QueryState& q) { q.voltage_centivolts = centivolts; });
}

// Sets the values that 0x0411 reports; the name also becomes the name that a later 0x0410 write
// would replace.
void query_set_wifi(Processor& processor, std::uint8_t state, std::int8_t signal, const std::string& name) {
    processor.with_extension<QueryState>([&](QueryState& q) {
        q.wifi_state = state;
        q.wifi_signal = signal;
        q.wifi_name = name;
    });
}

}  // namespace dsp_sim
