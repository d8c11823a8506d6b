// What a command family of the simulated processor sees (see dsp_sim.h,
// "Adding the commands of a family").
#ifndef DSP_SIM_FAMILY_H
#define DSP_SIM_FAMILY_H

#include "dsp_sim.h"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace dsp_sim::family {

struct Request {
    std::uint16_t command;
    std::uint8_t flag;
    const std::uint8_t* data;  // never null
    std::size_t size;
    bool wants_reply() const { return (flag & codec::kWantReply) != 0; }
};

struct Reply {
    std::uint8_t status = status::kOk;
    std::vector<std::uint8_t> payload;
    bool suppress = false;  // send nothing, whatever the request asked
    void fail(std::uint8_t s) {
        status = s;
        payload.clear();
    }
};

struct Context {
    State& state;
    const ProductShape& shape;
    Identity& identity;
    Extensions& extensions;
    std::mt19937& rng;
    const std::array<std::uint8_t, 16>& link_key;
    int handshake_flip;  // -1, or the byte of the handshake answer to flip
    std::vector<codec::Frame> pushes;

    // Queues a frame sent after this request's reply.
    void push(std::uint16_t command, std::vector<std::uint8_t> payload, std::uint8_t flag = 0) {
        codec::Frame f;
        f.command = command;
        f.flag = flag;
        f.payload = std::move(payload);
        pushes.push_back(std::move(f));
    }
};

using Handler = void (*)(Context& ctx, const Request& rq, Reply& rp);

class Registry {
public:
    // Throws std::logic_error when the command already has a handler.
    void add(std::uint16_t command, Handler handler);
    // One part of a command that several families serve (each owns some
    // bytes of the same record, e.g. the sys2 record 0x0405). Every part
    // sees the same request and reply, in registration order; the first part
    // that sets a non-zero status ends the run, and the state changes of the
    // parts before it are undone. Throws std::logic_error when
    // the command also has a plain handler (add), or the same part twice.
    void add_part(std::uint16_t command, Handler part);
    // The handler of the command (for a shared command one that runs its
    // parts), or null.
    Handler find(std::uint16_t command) const;
    // Runs the parts of a shared command; false when it has none.
    bool run_parts(Context& ctx, const Request& rq, Reply& rp) const;

private:
    std::vector<std::pair<std::uint16_t, Handler>> handlers_;
    std::vector<std::pair<std::uint16_t, Handler>> parts_;
};

// All families, registered once.
const Registry& registry();

// Sets kBadLength and returns false unless the request has exactly `size` bytes.
inline bool expect_size(const Request& rq, Reply& rp, std::size_t size) {
    if (rq.size == size) return true;
    rp.fail(status::kBadLength);
    return false;
}

}  // namespace dsp_sim::family

#endif
