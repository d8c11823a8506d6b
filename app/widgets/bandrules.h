// Rules on equaliser bands shared by the band editors and the plot.
#ifndef TALVORINE_BANDRULES_H
#define TALVORINE_BANDRULES_H

#include "xdsp_filter_types.h"

#include <cmath>

// The shelves and the peak carry a gain; the other types do not.
inline bool isGainCarryingType(int type)
{
    return type == XDSP_BQF_LS1 || type == XDSP_BQF_HS1 || type == XDSP_BQF_LS2 ||
           type == XDSP_BQF_HS2 || type == XDSP_BQF_PEAK;
}

// A gain within 0.01 dB of 0 changes nothing.
inline bool isFlatGain(double gainDb)
{
    return std::fabs(gainDb) <= 0.01;
}

// The gain of a band of a gain-carrying type sets its lamp: on exactly when
// the gain is not flat.
inline bool gainLightsLamp(double gainDb)
{
    return !isFlatGain(gainDb);
}

// Whether a band that is on changes the sound: it carries no gain, or a
// gain that is not flat.
inline bool bandChangesSound(bool on, int type, double gainDb)
{
    return on && (!isGainCarryingType(type) || !isFlatGain(gainDb));
}

// Tenths of a dB for a slider: x * 10 toward zero, the product first nudged
// away from zero by far less than a tenth so that values such as 2.3 (whose
// binary product is 22.99999...) land on their own step.
inline int gainTenths(double gainDb)
{
    const double t = gainDb * 10.0;
    return int(t + (t < 0 ? -1e-4 : 1e-4));
}

#endif // TALVORINE_BANDRULES_H
