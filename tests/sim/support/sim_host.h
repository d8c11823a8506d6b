// A minimal host for the simulator's own tests: writes request frames and
// collects what the processor delivers, call by call.
#ifndef TESTS_SIM_SUPPORT_SIM_HOST_H
#define TESTS_SIM_SUPPORT_SIM_HOST_H

#include "dsp_sim.h"

#include <chrono>
#include <mutex>
#include <vector>

struct ReceivedCall {
    std::chrono::steady_clock::time_point time;
    std::vector<std::uint8_t> bytes;
};

class SimHost {
public:
    explicit SimHost(dsp_sim::Processor& processor);

    // Writes one frame (flag 0x80 unless given) and waits until the processor is idle.
    void send(std::uint16_t command, const std::vector<std::uint8_t>& payload,
              std::uint8_t flag = dsp_sim::codec::kWantReply);
    // send(), then the one frame that came back (fails the test otherwise).
    dsp_sim::codec::Frame request(std::uint16_t command, const std::vector<std::uint8_t>& payload);

    std::vector<ReceivedCall> calls() const;
    // Frames parsed from every byte received so far, and the parser's error count.
    std::vector<dsp_sim::codec::Frame> frames() const;
    std::size_t parse_errors() const;
    void clear();

private:
    dsp_sim::Processor& processor_;
    mutable std::mutex m_;
    std::vector<ReceivedCall> calls_;
};

#endif
