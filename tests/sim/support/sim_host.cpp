/*
 * Serves as a test host for the simulator. The constructor installs a receiver that timestamps and
 * stores each delivery from the processor under the mutex. send encodes a frame, writes it and
 * waits for the processor to go idle. frames and parse_errors rebuild their answer on every call
 * by running a fresh parser over all stored bytes. request clears the log before it sends, so the
 * reply it returns is the only frame that was seen.
 */
#include "support/sim_host.h"

#include <gtest/gtest.h>

SimHost::SimHost(dsp_sim::Processor& processor) : processor_(processor) {
    // Deliveries are kept one per call, not merged, so tests can see how the processor split its
    // output; the lock guards calls_ against readers on the test thread.
    processor_.set_receiver([this](const std::uint8_t* data, std::size_t size) {
        std::lock_guard<std::mutex> lk(m_);
        calls_.push_back({std::chrono::steady_clock::now(), std::vector<std::uint8_t>(data, data + size)});
    });
}

void SimHost::send(std::uint16_t command, const std::vector<std::uint8_t>& payload, std::uint8_t flag) {
    const std::vector<std::uint8_t> frame = dsp_sim::codec::encode(command, flag, payload);
    // The ASSERTs return from send on failure, so a short write never reaches the wait.
    ASSERT_EQ(processor_.host_write(frame.data(), int(frame.size())), int(frame.size()));
    ASSERT_TRUE(processor_.wait_idle());
}

dsp_sim::codec::Frame SimHost::request(std::uint16_t command, const std::vector<std::uint8_t>& payload) {
    clear();
    send(command, payload);
    const auto got = frames();
    EXPECT_EQ(got.size(), 1u) << "command 0x" << std::hex << command;
    return got.empty() ? dsp_sim::codec::Frame{} : got.front();
}

std::vector<ReceivedCall> SimHost::calls() const {
    std::lock_guard<std::mutex> lk(m_);
    return calls_;
}

// A single parser spans all calls, so a frame split across two deliveries is still parsed once.
std::vector<dsp_sim::codec::Frame> SimHost::frames() const {
    dsp_sim::codec::StreamParser parser;
    std::vector<dsp_sim::codec::Frame> out;
    for (const ReceivedCall& c : calls()) parser.feed(c.bytes.data(), c.bytes.size(), out);
    return out;
}

std::size_t SimHost::parse_errors() const {
    dsp_sim::codec::StreamParser parser;
    std::vector<dsp_sim::codec::Frame> out;
    for (const ReceivedCall& c : calls()) parser.feed(c.bytes.data(), c.bytes.size(), out);
    return parser.errors();
}

void SimHost::clear() {
    std::lock_guard<std::mutex> lk(m_);
    calls_.clear();
}
