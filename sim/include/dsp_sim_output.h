// Test controls of the output family of the simulated processor.
#ifndef DSP_SIM_OUTPUT_H
#define DSP_SIM_OUTPUT_H

#include "dsp_sim.h"

#include <array>
#include <cstdint>

namespace dsp_sim {

// The limiter record (0x030e) the processor holds for an output: byte 0 the
// output, byte 1 value 1, bytes 2..3 value 2, 4..5 value 3, 6..7 value 4
// (signed, x 10), byte 8 value 5. All zeros (but byte 0) until one arrives.
using LimiterRecord = std::array<std::uint8_t, 9>;
LimiterRecord limiter_record(Processor& processor, int output);

}  // namespace dsp_sim

#endif
