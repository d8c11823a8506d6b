// The library opened for one product against a running simulated processor,
// and linked to it: the starting point of every test that talks to the
// processor through the exported interface.
//
//   TEST(Mute, ReachesTheProcessor) {
//       LinkedSim ls({"KRVA615", dsp_sim::Fixture::Distinct});
//       ASSERT_EQ(ls.link_result(), 0);
//       ...call an exported setter...
//       EXPECT_EQ(ls.sim().state().outputs[0].channel[...], ...);
//   }
//
// or, for a whole suite, derive from LinkedSimTest (override options()).
//
// While it lives:
//   - the simulator's bytes are fed to xdsp_com_send_data on the simulator's
//     thread, the library writes its frames to the simulator;
//   - replies are awaited reply_timeout_ms instead of 4000 ms (the link made
//     at construction waits the full 4000 ms);
//   - the keep-alive thread is held: no beat and no loss unless the test
//     drives ticks with xdsp_keepalive_step (xdsp_link_internal.h);
//   - after a successful link the simulator's log is cleared, so
//     sim().requests() shows only what the test itself sent.
// Destruction (or close()) stops the simulator first, so that nothing feeds
// the library any more, then closes the library, drops the report callback,
// the fixed challenge and the clock offset, and hands the ticks back to the
// keep-alive thread.
#ifndef LINKED_SIM_H
#define LINKED_SIM_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dsp_sim.h"

struct LinkedSimOptions {
    std::string model = "KRVA615";
    dsp_sim::Fixture fixture = dsp_sim::Fixture::Defaults;
    bool link = true;            // false: open only; call link() when ready
    int reply_timeout_ms = 500;
};

// The options for one product, linked or only opened; the rest as above.
LinkedSimOptions linked_options(const std::string& model, bool link = true,
                                dsp_sim::Fixture fixture = dsp_sim::Fixture::Defaults);

class LinkedSim {
public:
    explicit LinkedSim(const LinkedSimOptions& options = LinkedSimOptions());
    ~LinkedSim();
    LinkedSim(const LinkedSim&) = delete;
    LinkedSim& operator=(const LinkedSim&) = delete;

    dsp_sim::Processor& sim() { return *sim_; }
    int open_result() const { return open_result_; }
    int link_result() const { return link_result_; }

    // xdsp_dev_link(1, 0); on success the simulator's log is cleared.
    int link();
    // Stops the simulator and closes the library; idempotent.
    void close();

private:
    std::unique_ptr<dsp_sim::Processor> sim_;
    int open_result_ = -1;
    int link_result_ = -1;
    bool closed_ = false;
};

// A suite whose every test starts opened and (by default) linked.
class LinkedSimTest : public ::testing::Test {
protected:
    virtual LinkedSimOptions options() const { return LinkedSimOptions(); }
    void SetUp() override;
    void TearDown() override { linked_.reset(); }
    dsp_sim::Processor& sim() { return linked_->sim(); }
    LinkedSim& linked() { return *linked_; }

private:
    std::unique_ptr<LinkedSim> linked_;
};

#endif
