// Biquad design and evaluation behind the response-curve calculator:
// the 14 equaliser filter types, the crossover designers with their
// section table, and the response of one section.
#ifndef RCURV_DESIGN_H
#define RCURV_DESIGN_H

#include <cstdint>

// One second-order section, H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// Coefficients are normalised so that a0 = 1.
struct RcurvSection {
    int32_t active;
    double a0, a1, a2, b0, b1, b2;
};

// The crossover designers fill up to this many cascaded sections.
constexpr int kRcurvXoverSections = 4;

// Magnitudes are kept inside +-300 dB so that a zero (or an unbounded)
// response still draws as a finite value.
constexpr double kRcurvFloorDb = -300.0;
constexpr double kRcurvCeilDb = 300.0;

// Pass-through section: a0 = b0 = 1, everything else 0, inactive.
void rcurv_section_passthrough(RcurvSection* s);

// Designs one section of the given XDSP_BQF_TYPE (0..13) at fs Hz.
// Returns 0, or -1 for an unknown type (the section is left as it was).
// The result is marked active.
int rcurv_design_biquad(RcurvSection* s, int type, float gainDb, float q, float freqHz, int fs);

// Crossover designers: characteristic 0..7 (7 is pass-through), slope 0..7.
// They fill all kRcurvXoverSections slots; sections whose frequency reaches
// fs / 2 and unused slots are pass-through and inactive. Returns 0, or -1 for
// a characteristic or slope out of range (the sections are left as they were).
int rcurv_design_lowpass(RcurvSection* sections, int characteristic, int slope, float freqHz, int fs);
int rcurv_design_highpass(RcurvSection* sections, int characteristic, int slope, float freqHz, int fs);

// Magnitude (dB, within the limits above) and phase (radians, in (-pi, pi])
// of a section at freqHz. Either output may be null. The active flag is not
// consulted.
void rcurv_biquad_response(const RcurvSection* s, double freqHz, int fs, double* magDb, double* phaseRad);

// |H|^2 of a section as a function of s = sin^2(w / 2):
//   |N|^2 = n0 + s (n1 + s n2),  |D|^2 = d0 + s (d1 + s d2).
// This form needs only one value per frequency and stays accurate where
// poles and zeros crowd near DC.
struct RcurvPowerTerms {
    double n0, n1, n2, d0, d1, d2;
};
void rcurv_power_terms(const RcurvSection* s, RcurvPowerTerms* out);

// 10 log10 of a power ratio, kept inside the limits above (a NaN ratio
// reads as the floor).
double rcurv_power_to_db(double ratio);

// The same for a line of n ratios into single-precision dB, four points at a
// time in single precision (within 1e-4 dB of rcurv_power_to_db, the floor
// and the ceiling exact). This is the calculator's per-point hot loop.
void rcurv_power_to_db_line(const double* ratio, float* out, int n);

#endif
