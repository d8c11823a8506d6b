// fakehid: hidapi's C interface (the functions of <hidapi.h>) served by a
// simulated processor in the same process.
//
// A program linked against this library instead of hidapi-hidraw runs its
// own, unchanged HID code against dsp_sim::Processor:
//   - hid_enumerate / hid_open / hid_open_path find the device only while a
//     processor is plugged in, and only for its vendor and product ids;
//   - hid_write takes exactly what hidraw is given for this device: 65 bytes,
//     report id 0, then [n 1..63][n frame bytes][zero padding]. Anything else
//     is refused with -1 and counted as a bad write. Accepted reports go to
//     the processor, which reassembles the frames from the pieces;
//   - hid_read_timeout delivers the processor's 64-byte input reports within
//     the time-out (0 when none arrived) and -1 once the device is unplugged,
//     as hidraw does for a device that went away;
//   - every open handle receives its own copy of each input report;
//   - a handle serves one call at a time, as hidraw's handles must: see
//     on_overlap below.
//
// The controls below are for tests and for the simulated program; they are
// thread-safe.
#ifndef FAKEHID_H
#define FAKEHID_H

#include "dsp_sim.h"

#include <functional>
#include <memory>

namespace fakehid {

struct DeviceIds {
    unsigned short vendor = 0x1234;
    unsigned short product = 0x1000;
};

// Plugs a processor in (one made from options, or the given one). A processor
// plugged in before is unplugged first. Each plug-in gets a new device path.
std::shared_ptr<dsp_sim::Processor> plug_in(const dsp_sim::Options& options = {},
                                            DeviceIds ids = {});
void plug_in(std::shared_ptr<dsp_sim::Processor> processor, DeviceIds ids = {});

// Pulls the device out: it no longer enumerates or opens, and handles still
// open fail every read and write with -1 until they are closed. The
// processor itself keeps running (its state can still be inspected).
void unplug();
bool plugged();
std::shared_ptr<dsp_sim::Processor> processor();  // null when unplugged

// Pulls the device out just before the n-th hid_write from now on (1: the
// next one), which then fails. 0 switches it off.
void unplug_at_write(unsigned n);

// The next n hid_read / hid_read_timeout calls fail with -1 as an
// interrupted wait would, while the device stays plugged in.
void fail_reads(unsigned n);

// While on, the plugged-in device still enumerates but hid_open and
// hid_open_path refuse it as hidraw refuses a node the user may not open:
// hid_error(NULL) then reads "Failed to open a device with path '<path>':
// Permission denied".
void refuse_open(bool refuse);
bool refusing_open();

// Handles opened and not yet closed.
int open_handles();

// hidraw keeps one error string per handle, and every call on a handle
// that can fail (hid_write, hid_read_timeout, hid_read, hid_set_nonblocking,
// the feature and input report calls, the string and info getters) replaces
// it, freeing the one before; hid_error(dev) hands out that string and
// hid_close frees it with the handle. Two of these calls inside one handle
// at once, a read on the reading thread and a write on another say, can free
// the string twice. So the fake counts the calls inside each handle, and
// one that comes in while another is inside (or a hid_close or hid_error
// meanwhile) is an overlap: by default it prints both calls and the path to
// standard error and aborts, so whatever test let it happen fails.
//
// A test of the check itself installs a handler instead, which is given the
// call coming in and the one inside; the calls then go on. An empty handler
// restores the abort.
using OverlapHandler = std::function<void(const char* entering, const char* inside)>;
void on_overlap(OverlapHandler handler);

struct Counters {
    unsigned long opens = 0;       // handles handed out
    unsigned long reads = 0;       // hid_read / hid_read_timeout calls
    unsigned long writes = 0;      // accepted hid_write calls
    unsigned long bad_writes = 0;  // hid_write calls refused for their form
    unsigned long overlaps = 0;    // calls that came into a handle in use
};
Counters counters();
void reset_counters();

}  // namespace fakehid

#endif
