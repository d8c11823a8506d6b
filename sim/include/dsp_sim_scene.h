// Test controls of the simulated processor's scene packets (0x040a..0x040d).
#ifndef DSP_SIM_SCENE_H
#define DSP_SIM_SCENE_H

#include "dsp_sim.h"

namespace dsp_sim {

// Makes packet 0 of the following scene reads announce `count` packets
// whatever the scene holds (the packets that exist are still served);
// -1 announces the real count again.
void scene_announce_count(Processor& processor, int count);

// Number of data packets of the scene of the given kind (0 current settings,
// 1 whole device) as the processor would serialise it now.
int scene_packet_count(Processor& processor, int kind);

}  // namespace dsp_sim

#endif
