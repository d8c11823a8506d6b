// Test controls of the simulated processor's steering-wheel interface
// (command 0x040e).
#ifndef DSP_SIM_SWC_H
#define DSP_SIM_SWC_H

#include "dsp_sim.h"

#include <array>
#include <cstdint>

namespace dsp_sim {

constexpr int kSwcFunctions = 10;  // function ids 0..9

// What happens when the processor is asked to learn a key.
enum class SwcOutcome {
    Learned,   // the driver pressed `key`: the function has it (not yet saved)
    Clash,     // the key belongs to another function: report [2, 2, first, second]
    Failed,    // no key was recognised: report [2, 1, function, 0xFF]
    NoAnswer,  // the processor never reports
};

struct SwcLearning {
    SwcOutcome outcome = SwcOutcome::Learned;
    std::uint16_t key = 0;     // Learned and Clash; 0: 0x0040 + the function id
    std::uint8_t first = 0;    // Clash: the function that already has the key
    std::uint8_t second = 0;   // Clash: the function being learned
};

// Queues the outcome of the next learning request (one per request, in
// order); with nothing queued a learning request learns its key.
void swc_script_learning(Processor& processor, const SwcLearning& learning);

// The processor's function words (function id << 24 | learn state << 20 |
// attribute << 16 | key code), 0 for a function without a key.
std::array<std::uint32_t, kSwcFunctions> swc_functions(Processor& processor);
void swc_set_function(Processor& processor, int id, std::uint8_t state, std::uint8_t attribute,
                      std::uint16_t key);

// Interface mode (0 or 1).
int swc_mode(Processor& processor);

}  // namespace dsp_sim

#endif
