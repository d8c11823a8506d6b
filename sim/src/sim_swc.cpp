// Steering-wheel interface (0x040e): interface mode, learned functions,
// learning a key, and keeping, saving and clearing learned keys.
//
// Request: [sub-command, argument 1, argument 2], 0xFF for an unused
// argument. Sub-commands:
//   1 query [1, 0xFF, 0xFF] all functions, [1, id, 0xFF] one
//       -> [1, n, n x u32 function word] (functions that have a key)
//   2 learn [2, function, value]: sent without asking for a reply; the
//       outcome comes as a learning report [2, result, first, second]
//       (result 0 learned, 1 failed, 2 key clash)
//   3 keep [3, function]: after a clash, the key goes to this function
//   4 save, 5 clear all, 6 (acknowledged, no effect), 7 set mode [7, mode]
//       -> [sub-command]
//   8 mode query -> [8, mode]
// A function word is function id << 24 | learn state << 20 | attribute << 16
// | key code; learn state 3 is learned but not saved, 1 saved. The learn
// value's low four bits become the attribute.
#include "dsp_sim_swc.h"
#include "family.h"

#include <deque>

namespace dsp_sim::family {

struct SwcData {
    std::uint8_t mode = 0;
    std::array<std::uint32_t, kSwcFunctions> words{};
    std::deque<SwcLearning> script;
    // The key of the last clash, until it is kept or cleared.
    bool clash = false;
    std::uint16_t clash_key = 0;
    std::uint8_t clash_attribute = 0;
    std::uint8_t clash_first = 0;
    std::uint8_t clash_second = 0;
};

namespace {

constexpr std::uint8_t kStateUnsaved = 3, kStateSaved = 1;
constexpr std::uint8_t kUnused = wire::kUnchanged8;
constexpr std::uint8_t kResultLearned = 0, kResultFailed = 1, kResultClash = 2;

std::uint32_t word(int id, std::uint8_t state, std::uint8_t attribute, std::uint16_t key) {
    return std::uint32_t(id) << 24 | std::uint32_t(state & 0xF) << 20 | std::uint32_t(attribute & 0xF) << 16 | key;
}
std::uint16_t key_of(std::uint32_t w) { return static_cast<std::uint16_t>(w & 0xFFFF); }
std::uint8_t state_of(std::uint32_t w) { return static_cast<std::uint8_t>((w >> 20) & 0xF); }

void answer_query(const SwcData& d, std::uint8_t which, Reply& rp) {
    if (which != kUnused && which >= kSwcFunctions) return rp.fail(status::kBadIndex);
    rp.payload = {1, 0};
    for (int id = 0; id < kSwcFunctions; ++id) {
        if (which != kUnused && id != which) continue;
        if (d.words[std::size_t(id)] == 0) continue;
        wire::append_u32(rp.payload, d.words[std::size_t(id)]);
        ++rp.payload[1];
    }
}

void learn(Context& ctx, SwcData& d, std::uint8_t function, std::uint8_t value) {
    SwcLearning l;
    if (!d.script.empty()) {
        l = d.script.front();
        d.script.pop_front();
    }
    if (function >= kSwcFunctions && l.outcome != SwcOutcome::NoAnswer) l.outcome = SwcOutcome::Failed;
    const std::uint16_t key = l.key != 0 ? l.key : static_cast<std::uint16_t>(0x0040 + function);
    const std::uint8_t attribute = value & 0xF;
    switch (l.outcome) {
    case SwcOutcome::Learned:
        d.words[function] = word(function, kStateUnsaved, attribute, key);
        ctx.push(0x040e, {2, kResultLearned, function, kUnused});
        return;
    case SwcOutcome::Clash:
        d.clash = true;
        d.clash_key = key;
        d.clash_attribute = attribute;
        d.clash_first = l.first;
        d.clash_second = l.second;
        ctx.push(0x040e, {2, kResultClash, l.first, l.second});
        return;
    case SwcOutcome::Failed:
        ctx.push(0x040e, {2, kResultFailed, function, kUnused});
        return;
    case SwcOutcome::NoAnswer:
        return;
    }
}

// After a clash the key stays with the function named: the other function
// of the clash gives it up.
void keep(SwcData& d, std::uint8_t function, Reply& rp) {
    if (!d.clash) return rp.fail(status::kRefused);
    if (function != d.clash_first && function != d.clash_second) return rp.fail(status::kBadIndex);
    for (std::uint8_t other : {d.clash_first, d.clash_second}) {
        if (other != function && other < kSwcFunctions && key_of(d.words[other]) == d.clash_key)
            d.words[other] = 0;
    }
    if (function < kSwcFunctions) d.words[function] = word(function, kStateUnsaved, d.clash_attribute, d.clash_key);
    d.clash = false;
}

void on_swc(Context& ctx, const Request& rq, Reply& rp) {
    if (!expect_size(rq, rp, 3)) return;
    SwcData& d = ctx.extensions.get<SwcData>();
    const std::uint8_t sub = rq.data[0], a1 = rq.data[1], a2 = rq.data[2];
    switch (sub) {
    case 1:
        return answer_query(d, a1, rp);
    case 2:
        return learn(ctx, d, a1, a2);
    case 3:
        keep(d, a1, rp);
        break;
    case 4:
        for (std::uint32_t& w : d.words)
            if (w != 0 && state_of(w) == kStateUnsaved) w = (w & ~(0xFu << 20)) | std::uint32_t(kStateSaved) << 20;
        break;
    case 5:
        d.words.fill(0);
        d.clash = false;
        break;
    case 6:
        break;
    case 7:
        if (a1 > 1) return rp.fail(status::kBadIndex);
        d.mode = a1;
        break;
    case 8:
        rp.payload = {8, d.mode};
        return;
    default:
        return rp.fail(status::kBadIndex);
    }
    if (rp.status == status::kOk) rp.payload = {sub};
}

}  // namespace

void register_swc(Registry& r) { r.add(0x040e, on_swc); }

}  // namespace dsp_sim::family

namespace dsp_sim {

void swc_script_learning(Processor& processor, const SwcLearning& learning) {
    processor.with_extension<family::SwcData>([&](family::SwcData& d) { d.script.push_back(learning); });
}

std::array<std::uint32_t, kSwcFunctions> swc_functions(Processor& processor) {
    std::array<std::uint32_t, kSwcFunctions> out{};
    processor.with_extension<family::SwcData>([&](family::SwcData& d) { out = d.words; });
    return out;
}

void swc_set_function(Processor& processor, int id, std::uint8_t state, std::uint8_t attribute,
                      std::uint16_t key) {
    if (id < 0 || id >= kSwcFunctions) return;
    processor.with_extension<family::SwcData>([&](family::SwcData& d) {
        d.words[std::size_t(id)] = state == 0 && key == 0 ? 0 : family::word(id, state, attribute, key);
    });
}

int swc_mode(Processor& processor) {
    int mode = 0;
    processor.with_extension<family::SwcData>([&](family::SwcData& d) { mode = d.mode; });
    return mode;
}

}  // namespace dsp_sim
