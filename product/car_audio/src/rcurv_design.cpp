/*
 * Turns filter settings into normalised biquad sections and evaluates them for the response curve.
 * rcurv_design_biquad computes one section from type, gain, q and frequency. The crossover
 * designers look up a cascade of up to four first- or second-order sections in a table indexed by
 * slope and characteristic, and design each of them with rcurv_design_biquad. rcurv_power_terms
 * recasts a section as two quadratics in sin^2(w/2) for per-point evaluation,
 * rcurv_power_to_db_line converts power ratios to dB four lanes at a time, and
 * rcurv_biquad_response gives exact magnitude and phase at one frequency.
 */
#include "rcurv_design.h"

#include "xdsp_filter_types.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// One entry of the crossover table: a first-order section (order 1, q unused)
// or a second-order section with quality q, at the cut-off times k (low-pass)
// or divided by k (high-pass). The constants are single precision, exactly
// as the processor's designer holds them.
struct XoverEntry {
    // 1 designs a first-order LP1 or HP1 section, 2 a second-order LP2 or HP2 section.
    int order;
    float q;
    // With k = 1.2736, a 1000 Hz low-pass designs at 1273.6 Hz and a high-pass at 1000 / 1.2736 ≈
    // 785.2 Hz.
    float k;
};
struct XoverCell {
    // Number of used entries of e; the sections beyond it stay passthrough.
    int count;
    XoverEntry e[kRcurvXoverSections];
};

// Token pasting appends f, so each table constant becomes a float literal.
#define S1(k) {1, 0.0f, k##f}
#define S2(q, k) {2, q##f, k##f}

// [slope 6..48 dB/oct][characteristic 0..6]
const XoverCell kXoverTable[8][7] = {
    // 6 dB/oct
    {{1, {S1(1.0)}}, {1, {S1(1.0)}}, {1, {S1(1.0)}}, {1, {S1(1.0)}},
     {1, {S1(1.0)}}, {1, {S1(1.0)}}, {1, {S1(1.0)}}},
    // 12 dB/oct
    {{1, {S2(0.707, 1.0)}},
     {1, {S2(0.577, 1.2736)}},
     {1, {S2(0.5, 1.0)}},
     {1, {S2(0.644, 1.107)}},
     {1, {S2(0.6, 1.21)}},
     {1, {S2(0.5, 1.55)}},
     {1, {S2(0.5, 1.55)}}},
    // 18 dB/oct
    {{2, {S1(1.0), S2(1.0, 1.0)}},
     {2, {S1(1.327), S2(0.691, 1.4524)}},
     {2, {S1(1.0), S2(0.707, 1.0)}},
     {2, {S1(0.8527), S2(0.954, 1.3291)}},
     {2, {S1(1.0459), S2(0.803, 1.371)}},
     {2, {S1(0.963), S2(0.82, 1.535)}},
     {2, {S1(0.9976), S2(0.808, 1.5549)}}},
    // 24 dB/oct
    {{2, {S2(0.541, 1.0), S2(1.307, 1.0)}},
     {2, {S2(0.522, 1.4192), S2(0.805, 1.5912)}},
     {2, {S2(0.707, 1.0), S2(0.707, 1.0)}},
     {2, {S2(0.607, 0.9045), S2(1.338, 1.6154)}},
     {2, {S2(0.557, 1.0753), S2(1.065, 1.5865)}},
     {2, {S2(0.584, 1.0743), S2(1.043, 1.9363)}},
     {2, {S2(0.592, 0.9399), S2(1.32, 1.6647)}}},
    // 30 dB/oct
    {{3, {S1(1.0), S2(0.618, 1.0), S2(1.618, 1.0)}},
     {3, {S1(1.5069), S2(0.564, 1.5611), S2(0.916, 1.7607)}},
     {3, {S1(1.0), S2(0.707, 1.0), S2(1.0, 1.0)}},
     {3, {S1(0.7056), S2(0.855, 1.1588), S2(1.759, 1.9041)}},
     {3, {S1(0.943), S2(0.7, 1.248), S2(1.364, 1.8363)}},
     {3, {S1(0.8131), S2(0.795, 1.2832), S2(1.52, 2.1742)}},
     {3, {S1(0.665), S2(0.833, 1.0317), S2(2.26, 1.6086)}}},
    // 36 dB/oct
    {{3, {S2(0.518, 1.0), S2(0.707, 1.0), S2(1.931, 1.0)}},
     {3, {S2(0.51, 1.606), S2(0.611, 1.6913), S2(1.023, 1.9071)}},
     {4, {S1(1.0), S1(1.0), S2(1.0, 1.0), S2(1.0, 1.0)}},
     {3, {S2(0.602, 0.785), S2(1.164, 1.4355), S2(2.202, 2.1545)}},
     {3, {S2(0.551, 0.9807), S2(0.893, 1.4701), S2(1.686, 2.0743)}},
     {3, {S2(0.587, 0.8243), S2(1.091, 1.4549), S2(2.437, 2.1827)}},
     {3, {S2(0.591, 0.6425), S2(1.18, 1.103), S2(3.454, 1.5227)}}},
    // 42 dB/oct
    {{4, {S1(1.0), S2(0.555, 1.0), S2(0.802, 1.0), S2(2.247, 1.0)}},
     {4, {S1(1.6853), S2(0.532, 1.7174), S2(0.661, 1.8235), S2(1.126, 2.0507)}},
     {4, {S1(1.0), S2(1.0, 1.0), S2(0.55, 1.0), S2(1.285, 1.0)}},
     {4, {S1(0.6283), S2(0.839, 1.0385), S2(1.5, 1.7451), S2(2.657, 2.443)}},
     {4, {S1(0.8615), S2(0.681, 1.1475), S2(1.114, 1.7177), S2(2.023, 2.3175)}},
     {4, {S1(0.6291), S2(0.801, 0.986), S2(1.469, 1.6116), S2(3.732, 2.1681)}},
     {4, {S1(0.4828), S2(0.818, 0.7495), S2(1.625, 1.1861), S2(4.933, 1.5015)}}},
    // 48 dB/oct
    {{4, {S2(0.51, 1.0), S2(0.601, 1.0), S2(0.9, 1.0), S2(2.563, 1.0)}},
     {4, {S2(0.506, 1.7838), S2(0.56, 1.8376), S2(0.711, 1.9591), S2(1.226, 2.1954)}},
     {4, {S2(0.55, 1.0), S2(1.285, 1.0), S2(0.55, 1.0), S2(1.285, 1.0)}},
     {4, {S2(0.601, 0.6958), S2(1.132, 1.2824), S2(1.852, 1.9643), S2(3.121, 2.6117)}},
     {4, {S2(0.549, 0.8996), S2(0.858, 1.3604), S2(1.353, 1.9516), S2(2.371, 2.533)}},
     {4, {S2(0.588, 0.6394), S2(1.085, 1.1226), S2(1.926, 1.6671), S2(5.257, 2.0797)}},
     {4, {S2(0.59, 0.498), S2(1.124, 0.8615), S2(2.155, 1.2405), S2(6.613, 1.484)}}},
};

#undef S1
#undef S2

// Wraps an angle into (-pi, pi].
double wrapAngle(double a) {
    // Values already in range are returned unchanged. fmod keeps the sign of a, so one correction
    // of 2 pi finishes the wrap: -3 pi gives fmod -pi, which becomes pi.
    if (a > -kPi && a <= kPi) return a;
    double r = std::fmod(a, 2.0 * kPi);
    if (r <= -kPi) r += 2.0 * kPi;
    else if (r > kPi) r -= 2.0 * kPi;
    return r;
}

// Designs into local passthrough sections and copies all four out only at the end, so the sections
// past cell.count stay passthrough.
int designXover(RcurvSection* sections, int characteristic, int slope, float freqHz, int fs, bool highPass) {
    if (!sections || slope < 0 || slope > 7 || characteristic < 0 || characteristic > 7) return -1;
    RcurvSection out[kRcurvXoverSections];
    for (RcurvSection& s : out) rcurv_section_passthrough(&s);
    // The pass-through characteristic designs nothing and yields four passthrough sections.
    if (characteristic != XDSP_XOVER_PASS_THROUGH) {
        const XoverCell& cell = kXoverTable[slope][characteristic];
        const double half = fs * 0.5;
        for (int i = 0; i < cell.count; ++i) {
            const XoverEntry& e = cell.e[i];
            const double f = highPass ? double(freqHz) / double(e.k) : double(freqHz) * double(e.k);
            // Negated so that NaN also skips. An entry whose shifted cut-off reaches half the
            // sample rate stays passthrough, and the rest of the design still goes ahead.
            if (!(f < half)) continue;
            int type;
            if (e.order == 1) type = highPass ? XDSP_BQF_HP1 : XDSP_BQF_LP1;
            else type = highPass ? XDSP_BQF_HP2 : XDSP_BQF_LP2;
            // Crossover sections carry 0 dB gain; their q comes from the table.
            rcurv_design_biquad(&out[i], type, 0.0f, e.q, float(f), fs);
        }
    }
    for (int i = 0; i < kRcurvXoverSections; ++i) sections[i] = out[i];
    return 0;
}

}  // namespace

// Unit gain with active 0. For these coefficients rcurv_power_terms yields 1 over 1, which is 0
// dB.
void rcurv_section_passthrough(RcurvSection* s) {
    s->active = 0;
    s->a0 = 1.0;
    s->a1 = 0.0;
    s->a2 = 0.0;
    s->b0 = 1.0;
    s->b1 = 0.0;
    s->b2 = 0.0;
}

// Returns -1 for a null section or a type outside AP1..BP0 and leaves s unchanged. Otherwise it
// stores the coefficients divided by a0, so the stored a0 is always 1.
int rcurv_design_biquad(RcurvSection* s, int type, float gainDb, float q, float freqHz, int fs) {
    if (!s || type < XDSP_BQF_AP1 || type > XDSP_BQF_BP0) return -1;
    const double f = freqHz;
    const double gain = gainDb;
    const double Q = q;
    const double w0 = 2.0 * kPi * f / fs;
    const double cw = std::cos(w0);
    const double sw = std::sin(w0);
    const double alpha = sw / (2.0 * Q);
    // A is the square root of the linear gain G and serves the second-order shelves and the peak:
    // +6 dB gives A ≈ 1.41 and G ≈ 2.0.
    const double A = std::pow(10.0, gain / 40.0);
    const double G = std::pow(10.0, gain / 20.0);
    // K and v serve the first-order types: K = tan(pi f / fs), and the pole is v = (K - 1) / (K +
    // 1). At f = fs / 4, K = 1 and v = 0.
    const double K = std::tan(kPi * f / fs);
    const double v = (K - 1.0) / (K + 1.0);

    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
    case XDSP_BQF_AP1:
        b0 = v; b1 = 1; a1 = v;
        break;
    case XDSP_BQF_LP1:
        b0 = K / (K + 1.0); b1 = b0; a1 = v;
        break;
    case XDSP_BQF_HP1:
        b0 = 1.0 / (K + 1.0); b1 = -b0; a1 = v;
        break;
    case XDSP_BQF_LS1: {
        // A cut uses a pole moved by the gain instead of v. At 0 dB, G is 1 and h is 0, which
        // gives a flat section.
        const double vp = gain > 0 ? v : (K - G) / (K + G);
        const double h = (1.0 + vp) * (G - 1.0) / 2.0;
        b0 = 1.0 + h; b1 = vp + h; a1 = vp;
        break;
    }
    case XDSP_BQF_HS1: {
        const double vpp = gain > 0 ? v : (G * K - 1.0) / (G * K + 1.0);
        const double h = (1.0 - vpp) * (G - 1.0) / 2.0;
        b0 = 1.0 + h; b1 = vpp - h; a1 = vpp;
        break;
    }
    case XDSP_BQF_LP2:
        b0 = (1.0 - cw) / 2.0; b1 = 1.0 - cw; b2 = b0;
        a0 = 1.0 + alpha; a1 = -2.0 * cw; a2 = 1.0 - alpha;
        break;
    case XDSP_BQF_HP2:
        b0 = (1.0 + cw) / 2.0; b1 = -(1.0 + cw); b2 = b0;
        a0 = 1.0 + alpha; a1 = -2.0 * cw; a2 = 1.0 - alpha;
        break;
    case XDSP_BQF_LS2: {
        const double ta = 2.0 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) - (A - 1) * cw + ta);
        b1 = 2.0 * A * ((A - 1) - (A + 1) * cw);
        b2 = A * ((A + 1) - (A - 1) * cw - ta);
        a0 = (A + 1) + (A - 1) * cw + ta;
        a1 = -2.0 * ((A - 1) + (A + 1) * cw);
        a2 = (A + 1) + (A - 1) * cw - ta;
        break;
    }
    case XDSP_BQF_HS2: {
        const double ta = 2.0 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) + (A - 1) * cw + ta);
        b1 = -2.0 * A * ((A - 1) + (A + 1) * cw);
        b2 = A * ((A + 1) + (A - 1) * cw - ta);
        a0 = (A + 1) - (A - 1) * cw + ta;
        a1 = 2.0 * ((A - 1) - (A + 1) * cw);
        a2 = (A + 1) - (A - 1) * cw - ta;
        break;
    }
    case XDSP_BQF_PEAK:
        b0 = 1.0 + alpha * A; b1 = -2.0 * cw; b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A; a1 = -2.0 * cw; a2 = 1.0 - alpha / A;
        break;
    case XDSP_BQF_NOTCH:
        b0 = 1; b1 = -2.0 * cw; b2 = 1;
        a0 = 1.0 + alpha; a1 = -2.0 * cw; a2 = 1.0 - alpha;
        break;
    case XDSP_BQF_AP2:
        b0 = 1.0 - alpha; b1 = -2.0 * cw; b2 = 1.0 + alpha;
        a0 = 1.0 + alpha; a1 = -2.0 * cw; a2 = 1.0 - alpha;
        break;
    case XDSP_BQF_BP:
        b0 = sw / 2.0; b1 = 0; b2 = -sw / 2.0;
        a0 = 1.0 + alpha; a1 = -2.0 * cw; a2 = 1.0 - alpha;
        break;
    case XDSP_BQF_BP0:
    default:
        b0 = alpha; b1 = 0; b2 = -alpha;
        a0 = 1.0 + alpha; a1 = -2.0 * cw; a2 = 1.0 - alpha;
        break;
    }
    // Normalising by a0: an LP2 at fs / 4 with q 0.707 has cw 0 and alpha 0.707, so b = 0.293,
    // 0.586, 0.293, a1 = 0 and a2 = 0.172.
    s->active = 1;
    s->a0 = 1.0;
    s->a1 = a1 / a0;
    s->a2 = a2 / a0;
    s->b0 = b0 / a0;
    s->b1 = b1 / a0;
    s->b2 = b2 / a0;
    return 0;
}

int rcurv_design_lowpass(RcurvSection* sections, int characteristic, int slope, float freqHz, int fs) {
    return designXover(sections, characteristic, slope, freqHz, fs, false);
}

int rcurv_design_highpass(RcurvSection* sections, int characteristic, int slope, float freqHz, int fs) {
    return designXover(sections, characteristic, slope, freqHz, fs, true);
}

// The negated test sends zero, negative ratios and NaN to the floor.
double rcurv_power_to_db(double ratio) {
    // 1e-30 and 1e30 are the power ratios of the floor and the ceiling.
    if (!(ratio > 1e-30)) return kRcurvFloorDb;
    if (ratio >= 1e30) return kRcurvCeilDb;
    return 10.0 * std::log10(ratio);
}

namespace {

// Written with the compiler's generic vector types, so that it runs four
// lanes wide on any target without special flags.
typedef float V4f __attribute__((vector_size(16)));
typedef std::uint32_t V4u __attribute__((vector_size(16)));
typedef std::int32_t V4i __attribute__((vector_size(16)));

V4f splat(float x) { return V4f{x, x, x, x}; }

// log10 from the exponent and an odd series in t = (m - 1) / (m + 1) of the
// mantissa m folded into [sqrt(1/2), sqrt(2)).
V4f powerToDb4(V4f ratio) {
    // Ratios outside 1e-30..1e30 are clamped before the bit work, so the exponent field is never
    // zero or all ones; no denormal, infinity or NaN reaches it.
    const V4f floorRatio = splat(1e-30f);
    const V4f ceilRatio = splat(1e30f);
    const V4u mantMask = {0x007FFFFFu, 0x007FFFFFu, 0x007FFFFFu, 0x007FFFFFu};
    const V4u oneBits = {0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u};
    const V4i bias = {127, 127, 127, 127};
    // Vector compares give -1 in true lanes and 0 in false ones, and the vector ?: selects per
    // lane.
    const V4i above = ratio > floorRatio;  // false for NaN
    const V4i over = ratio >= ceilRatio;
    V4f r = above ? ratio : floorRatio;
    r = over ? ceilRatio : r;
    const V4u bits = (V4u)r;
    // The exponent field minus the bias 127 gives e, and or-ing the mantissa bits with the pattern
    // of 1.0 gives m in [1, 2). For r = 8: e = 3, m = 1 and t = 0, so db = 3 × 3.0103 ≈ 9.03.
    V4f e = __builtin_convertvector((V4i)(bits >> 23) - bias, V4f);
    V4f m = (V4f)((bits & mantMask) | oneBits);  // r = m 2^e, m in [1, 2)
    // When m is above sqrt 2 it is halved and e gains one, which keeps |t| small. For r = 1.5: m
    // 0.75, e 1, t ≈ -0.1429, so db ≈ -1.249 + 3.010 = 1.761.
    const V4i fold = m > splat(1.41421356f);
    m = fold ? m * 0.5f : m;
    e = fold ? e + 1.0f : e;
    const V4f t = (m - 1.0f) / (m + 1.0f);  // |t| < 0.172
    const V4f t2 = t * t;
    const V4f series = 1.0f + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7 + t2 * (1.0f / 9))));
    // 10 log10(r) = (20 / ln 10) t series + 10 log10(2) e
    V4f db = 8.68588963806503655302f * t * series + 3.01029995663981195214f * e;
    // Clamped lanes get the exact ceiling and floor values instead of the series result.
    db = over ? splat(float(kRcurvCeilDb)) : db;
    return above ? db : splat(float(kRcurvFloorDb));
}

// A ratio as a single-precision lane: bounded first so that the conversion
// is always defined (NaN passes through and reads as the floor).
inline float lane(double x) {
    // Doubles beyond float range are capped before conversion, and 1e31 still clamps to the
    // ceiling later. Negatives become 0, which reads as the floor.
    return float(x > 1e31 ? 1e31 : (x < 0.0 ? 0.0 : x));
}

}  // namespace

// Full groups of four go straight through the vector path. out may be unaligned, hence the memcpy.
void rcurv_power_to_db_line(const double* ratio, float* out, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const V4f r = {lane(ratio[i]), lane(ratio[i + 1]), lane(ratio[i + 2]), lane(ratio[i + 3])};
        const V4f db = powerToDb4(r);
        std::memcpy(out + i, &db, sizeof db);
    }
    if (i < n) {
        // For the remaining 1 to 3 values, unused lanes hold 1.0 so they compute harmlessly, and
        // only the real lanes are written back.
        V4f r = splat(1.0f);
        for (int k = 0; i + k < n; ++k) r[k] = lane(ratio[i + k]);
        const V4f db = powerToDb4(r);
        for (int k = 0; i + k < n; ++k) out[i + k] = db[k];
    }
}

// Evaluates H at z^-1 = e^{-jw} directly with cos and sin, so it needs no cached axis. Either
// output pointer may be NULL to skip that output.
void rcurv_biquad_response(const RcurvSection* s, double freqHz, int fs, double* magDb, double* phaseRad) {
    const double w = 2.0 * kPi * freqHz / fs;
    // Wrapping keeps the trigonometric arguments in (-pi, pi].
    const double w1 = wrapAngle(-w);
    const double w2 = wrapAngle(-2.0 * w);
    const double c1 = std::cos(w1), s1 = std::sin(w1);
    const double c2 = std::cos(w2), s2 = std::sin(w2);
    const double nr = s->b0 + s->b1 * c1 + s->b2 * c2;
    const double ni = s->b1 * s1 + s->b2 * s2;
    const double dr = 1.0 + s->a1 * c1 + s->a2 * c2;
    const double di = s->a1 * s1 + s->a2 * s2;
    if (magDb) *magDb = rcurv_power_to_db((nr * nr + ni * ni) / (dr * dr + di * di));
    // The phase of H is the numerator angle minus the denominator angle, wrapped back into (-pi,
    // pi].
    if (phaseRad) *phaseRad = wrapAngle(std::atan2(ni, nr) - std::atan2(di, dr));
}

void rcurv_power_terms(const RcurvSection* s, RcurvPowerTerms* out) {
    // For P(z) = p0 + p1 z^-1 + p2 z^-2 on the unit circle, with
    // phi = 4 sin^2(w/2): |P|^2 = (p0+p1+p2)^2 - phi (p0 p1 + p1 p2 + 4 p0 p2) + phi^2 p0 p2.
    const double b0 = s->b0, b1 = s->b1, b2 = s->b2;
    // a0 is taken as 1 because every designed or passthrough section is stored normalised.
    const double a0 = 1.0, a1 = s->a1, a2 = s->a2;
    // With s = sin^2(w/2), the power at w = 0 (s = 0) is nsum^2. At w = pi (s = 1), n0 + n1 + n2
    // reduces to (b0 - b1 + b2)^2.
    const double nsum = b0 + b1 + b2;
    const double dsum = a0 + a1 + a2;
    out->n0 = nsum * nsum;
    out->n1 = -4.0 * (b0 * b1 + b1 * b2 + 4.0 * b0 * b2);
    out->n2 = 16.0 * b0 * b2;
    out->d0 = dsum * dsum;
    out->d1 = -4.0 * (a0 * a1 + a1 * a2 + 4.0 * a0 * a2);
    out->d2 = 16.0 * a0 * a2;
}
