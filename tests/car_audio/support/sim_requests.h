// What the simulated processor was sent, and what a call printed: the two
// things most library tests look at after calling an exported function.
#ifndef SIM_REQUESTS_H
#define SIM_REQUESTS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dsp_sim.h"

// The requests the processor took since its log was last cleared, oldest
// first. It does not wait for frames still on their way: a test that sent
// frames without awaiting a reply calls wait_idle() first.
inline std::vector<dsp_sim::LogEntry> requests_of(const dsp_sim::Processor& sim)
{
    std::vector<dsp_sim::LogEntry> out;
    for (const dsp_sim::LogEntry& e : sim.log())
        if (e.dir == dsp_sim::LogEntry::Dir::Request) out.push_back(e);
    return out;
}

// The same for one command.
inline std::vector<dsp_sim::LogEntry> requests_of(const dsp_sim::Processor& sim, std::uint16_t command)
{
    std::vector<dsp_sim::LogEntry> out;
    for (dsp_sim::LogEntry& e : requests_of(sim))
        if (e.command == command) out.push_back(std::move(e));
    return out;
}

// The payloads of one command's requests, oldest first.
inline std::vector<std::vector<std::uint8_t>> payloads_of(const dsp_sim::Processor& sim, std::uint16_t command)
{
    std::vector<std::vector<std::uint8_t>> out;
    for (dsp_sim::LogEntry& e : requests_of(sim, command)) out.push_back(std::move(e.payload));
    return out;
}

// What fn printed on standard output, where the library logs.
inline std::string capture_stdout(const std::function<void()>& fn)
{
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

#endif
