#include "support/linked_sim.h"

#include "xdsp_internal.h"
#include "xdsp_link_internal.h"
#include "xdsp_product_v2.h"

#include <algorithm>

namespace {

constexpr int kLinkReplyTimeoutMs = 4000;

} // namespace

LinkedSimOptions linked_options(const std::string& model, bool link, dsp_sim::Fixture fixture)
{
    LinkedSimOptions o;
    o.model = model;
    o.link = link;
    o.fixture = fixture;
    return o;
}

LinkedSim::LinkedSim(const LinkedSimOptions& options)
{
    dsp_sim::Options so;
    so.model = options.model;
    so.fixture = options.fixture;
    sim_ = std::make_unique<dsp_sim::Processor>(so);
    sim_->set_receiver([](const std::uint8_t* data, std::size_t size) {
        xdsp_com_send_data(data, static_cast<int>(size));
    });

    xdsp_keepalive_manual(1);
    const tCommCfg cfg = {&dsp_sim::Processor::write_callback, sim_.get(), 4000};
    open_result_ = xdsp_open(options.model.c_str(), 3, &cfg);
    if (open_result_ != 0) return;
    if (options.link) {
        // The first exchanges of a link start the simulator's thread and the
        // ciphers; on a loaded machine under a sanitizer they can take longer
        // than a test's short reply time-out, which is meant for what the
        // test itself sends.
        xdsp_link_set_reply_timeout_ms(std::max(options.reply_timeout_ms, kLinkReplyTimeoutMs));
        link();
    }
    xdsp_link_set_reply_timeout_ms(options.reply_timeout_ms);
}

LinkedSim::~LinkedSim() { close(); }

int LinkedSim::link()
{
    link_result_ = xdsp_dev_link(1, 0);
    if (link_result_ == 0) sim_->clear_log();
    return link_result_;
}

void LinkedSim::close()
{
    if (closed_) return;
    closed_ = true;
    sim_->stop();
    xdsp_set_devReport_callback(nullptr);
    xdsp_close();
    xdsp_state().suspend.store(0);
    xdsp_link_set_challenge(nullptr);
    xdsp_link_clock_reset();
    xdsp_keepalive_manual(0);
}

void LinkedSimTest::SetUp()
{
    const LinkedSimOptions o = options();
    linked_ = std::make_unique<LinkedSim>(o);
    ASSERT_EQ(linked_->open_result(), 0) << "xdsp_open(" << o.model << ")";
    if (o.link) {
        ASSERT_EQ(linked_->link_result(), 0) << "link to the simulated " << o.model;
    }
}
