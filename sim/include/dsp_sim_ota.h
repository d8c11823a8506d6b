// Test controls of the simulated processor's firmware commands
// (0x0501 versions, 0x0502 upgrade packets, 0x0503 upgrade result).
//
// An upgrade is a start packet [u32 0][name, 4 bytes][start flag][u32 data
// length D][u8 extra length E][E bytes], then data packets [u32 n][bytes]
// numbered from 1 that together carry exactly D bytes. Each packet is
// answered [u32 n][acceptance: 0 accepted, 1 refused][percent of D received].
// A result poll is answered [flag][percent]: 1 running, 0 done, 2 or 3
// failed. The processor refuses packets out of order, data beyond D and data
// without a start; a poll before all data arrived reports failure 3.
#ifndef DSP_SIM_OTA_H
#define DSP_SIM_OTA_H

#include "dsp_sim.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dsp_sim {

// What the next upgrades meet. The script stays until it is replaced.
struct OtaScript {
    bool refuse_start = false;       // the start packet is refused (acceptance 1)
    std::uint32_t refuse_packet = 0; // this data packet is refused (0: none)
    std::uint32_t drop_packet = 0;   // this data packet is taken but never answered (0: none)
    int running_polls = 0;           // polls answered 'running' before the result; -1: for ever
    std::uint8_t result = 0;         // the result after them: 0 done, 2 or 3 failed, or any flag
    bool silent_polls = false;       // result polls are not answered at all
};

// One upgrade as the processor received it: the start packet's fields and
// the data of the packets it accepted.
struct OtaReceived {
    std::string name;                   // the four name bytes as sent
    std::uint8_t start_flag = 0;
    std::uint32_t data_length = 0;      // D of the start packet
    std::vector<std::uint8_t> extra;    // the E extra header bytes
    std::vector<std::uint8_t> data;     // accepted data, in order
    std::vector<std::size_t> packet_sizes;  // data bytes of each accepted packet
    int polls = 0;                      // result polls answered for this upgrade
    int result = -1;                    // the final flag sent, -1 while none
};

struct OtaVersion {
    std::string name;       // four characters
    std::uint16_t version;  // major in the high byte
};

void ota_set_script(Processor& processor, const OtaScript& script);
// Every upgrade started since the processor was made (or the last clear).
std::vector<OtaReceived> ota_received(Processor& processor);
void ota_clear_received(Processor& processor);
// The item list of the version answer (at most 16 items are listed). By
// default four items: MCU1 1.05, DSP1 2.03, BTM1 3.01, AMP1 1.00.
void ota_set_versions(Processor& processor, const std::vector<OtaVersion>& versions);

}  // namespace dsp_sim

#endif
