// Timing of the firmware upgrade's result poll, and the hook through which
// the library's own tests shorten it. Not exported.
#ifndef XDSP_OTA_INTERNAL_H
#define XDSP_OTA_INTERNAL_H

struct XdspOtaPollLimits {
    // Pause after an answer that reports the upgrade running, and between
    // polls that got no result.
    long long interval_us = 1000 * 1000;
    // The poll gives up (-10) once the processor has given no result for
    // more than this many intervals (time spent waiting for an answer
    // included).
    int silent_intervals = 30;
    // The poll gives up (-10) after this many answers that report the
    // upgrade still running.
    int running_answers = 300;
};

// The limits in force.
XdspOtaPollLimits xdsp_ota_poll_limits();
// Test hook: replaces the limits; NULL restores the defaults.
void xdsp_ota_set_poll_limits(const XdspOtaPollLimits* limits);

#endif
