// Test controls of the simulated processor's queries and auxiliary
// settings: supply voltage (0x0311), Wi-Fi access point and state (0x0410,
// 0x0411), clock (0x0414), cascade byte (0x010a), input sensitivity
// (0x0415) and zone gain (0x0417).
//
// Zone numbers 1..16 address the zones the zone-gain answer (0x0418)
// reports; the processor also takes zone number 17, which that answer does
// not carry.
#ifndef DSP_SIM_QUERY_H
#define DSP_SIM_QUERY_H

#include "dsp_sim.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dsp_sim {

struct QueryState {
    std::int32_t voltage_centivolts = 1234;  // answer of 0x0311: volts x 100
    // Wi-Fi: the access point last written (each field up to its first zero
    // byte, at most 64 bytes) and the state that 0x0411 reports. The
    // reported network name is the access point's name.
    std::string wifi_name;
    std::string wifi_password;
    int wifi_writes = 0;
    std::uint8_t wifi_state = 1;
    std::int8_t wifi_signal = -52;
    // Clock: the last 7 bytes received, empty before the first.
    std::vector<std::uint8_t> clock;
    std::uint8_t cascade = 0;
    // Input sensitivity per main input, and byte 0 of the last request.
    std::vector<std::uint8_t> sensitivity;
    std::uint8_t sensitivity_first = 0;
    // Zone number 17: u16 gain, u8 flag.
    std::array<std::uint8_t, 3> zone17{};
};

// A copy of the family's state, and a way to change it.
QueryState query_state(Processor& processor);
void query_set_voltage(Processor& processor, std::int32_t centivolts);
void query_set_wifi(Processor& processor, std::uint8_t state, std::int8_t signal, const std::string& name);

}  // namespace dsp_sim

#endif
