// Response-curve calculator: axis, node lines, the summed line and its
// rules, and finite output in the corner cases.
#include "effectRespCurv.h"
#include "rcurv_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The plot's node count: 31 bands plus the two crossover nodes.
constexpr int kNodes = 33;
constexpr int kPoints = 800;
// At 96 kHz half the sample rate is 48 kHz, the limit the corner-case tests set bands at and
// above.
constexpr int kFs = 96000;
// Node indices of the low-pass and high-pass crossovers, just after the 31 bands.
constexpr int kLowPass = 31;
constexpr int kHighPass = 32;

// Lets unique_ptr free a set through effectRespCurv_destroy, so a set is released even when an
// ASSERT leaves the test early.
struct CurveDeleter {
    void operator()(tEffectRespCurv* c) const { effectRespCurv_destroy(c); }
};
using Curve = std::unique_ptr<tEffectRespCurv, CurveDeleter>;

// The plot's curve set: 31 bands, then the low-pass and the high-pass.
Curve plotCurve(float top = 20000.0f) {
    // Mode 0 gives the logarithmic axis, which starts at 10 Hz to 20 kHz until set_xZone moves it.
    Curve c(effectRespCurv_create(kNodes, kPoints, kFs, 0));
    EXPECT_TRUE(c);
    EXPECT_EQ(0, effectRespCurv_set_xZone(c.get(), 20.0f, top));
    // Nodes 0 to 30 become parametric bands. Adding 31 and 32 as crossovers makes set_bqf refuse
    // them later.
    for (int n = 0; n < 31; ++n) EXPECT_EQ(0, effectRespCurv_add_bqf(c.get(), n));
    EXPECT_EQ(0, effectRespCurv_add_xover(c.get(), kLowPass));
    EXPECT_EQ(0, effectRespCurv_add_xover(c.get(), kHighPass));
    return c;
}

// Each helper returns its own copy; the caller's points must match the set's point count, as the
// library fills that many.
std::vector<float> axis(tEffectRespCurv* c, int points = kPoints) {
    std::vector<float> a(points);
    EXPECT_EQ(0, effectRespCurv_get_axisX(c, a.data()));
    return a;
}
std::vector<float> line(tEffectRespCurv* c, int points = kPoints) {
    // Pre-filled with -1 so that a point left unwritten can't pass for 0.
    std::vector<float> l(points, -1.0f);
    EXPECT_EQ(0, effectRespCurv_get_line(c, l.data()));
    return l;
}
std::vector<float> nodeLine(tEffectRespCurv* c, int node, int points = kPoints) {
    std::vector<float> l(points, -1.0f);
    EXPECT_EQ(0, effectRespCurv_get_nodeline(c, node, l.data()));
    return l;
}

// A linear scan for the axis index closest to f; on a tie the lower index wins.
int nearest(const std::vector<float>& ax, double f) {
    int best = 0;
    for (int i = 1; i < int(ax.size()); ++i)
        if (std::fabs(ax[i] - f) < std::fabs(ax[best] - f)) best = i;
    return best;
}

// An ASSERT inside a void helper leaves only the helper, not the calling test.
void expectAllFinite(const std::vector<float>& v, const char* what) {
    for (size_t i = 0; i < v.size(); ++i) ASSERT_TRUE(std::isfinite(v[i])) << what << " point " << i;
}

// A node line also stays within the floor.
void expectNodeLineFinite(const std::vector<float>& v, const char* what) {
    // Node lines are clamped at kRcurvFloorDb, so a deep notch or a 0 Hz filter gives the floor
    // rather than -inf.
    expectAllFinite(v, what);
    for (size_t i = 0; i < v.size(); ++i) ASSERT_GE(v[i], kRcurvFloorDb) << what << " point " << i;
}

void expectAll(const std::vector<float>& v, float value) {
    // Uses exact comparison: an untouched line must read exactly the value, not merely near it.
    for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(value, v[i]) << "point " << i;
}

// Magnitude of one section at f, evaluated at the test's rate; no phase is asked for.
double sectionDb(const RcurvSection& s, double f) {
    double m = 0;
    rcurv_biquad_response(&s, f, kFs, &m, nullptr);
    return m;
}

// ---------------------------------------------------------------------------

TEST(ResponseCurveAxis, LogarithmicEndsAndSpacing) {
    // The first pass checks the default 10 Hz to 20 kHz without calling set_xZone; the second sets
    // 20 Hz to 40 kHz.
    Curve c(effectRespCurv_create(kNodes, kPoints, kFs, 0));
    ASSERT_TRUE(c);
    for (auto range : {std::make_pair(10.0f, 20000.0f), std::make_pair(20.0f, 40000.0f)}) {
        if (range.first != 10.0f) {
            ASSERT_EQ(0, effectRespCurv_set_xZone(c.get(), range.first, range.second));
        }
        const std::vector<float> a = axis(c.get());
        EXPECT_FLOAT_EQ(range.first, a.front());
        EXPECT_FLOAT_EQ(range.second, a.back());
        // A log axis has one constant ratio between neighbours, (hi / lo)^(1 / 799). For 10 Hz to
        // 20 kHz that is about 1.0096.
        const double ratio = std::pow(double(range.second) / range.first, 1.0 / (kPoints - 1));
        for (int i = 1; i < kPoints; ++i) ASSERT_NEAR(ratio, double(a[i]) / a[i - 1], 1e-6) << i;
    }
}

TEST(ResponseCurveAxis, LinearEndsAndSpacing) {
    // Mode 1 gives a linear axis, so 101 points from 0 to 1000 Hz step exactly 10 Hz.
    Curve c(effectRespCurv_create(4, 101, kFs, 1));
    ASSERT_TRUE(c);
    std::vector<float> a = axis(c.get(), 101);
    EXPECT_FLOAT_EQ(10.0f, a.front());
    EXPECT_FLOAT_EQ(20000.0f, a.back());
    ASSERT_EQ(0, effectRespCurv_set_xZone(c.get(), 0.0f, 1000.0f));
    a = axis(c.get(), 101);
    for (int i = 0; i < 101; ++i) ASSERT_FLOAT_EQ(10.0f * i, a[i]);
}

TEST(ResponseCurveAxis, BadRangesAreRefusedAndKeepTheAxis) {
    Curve c = plotCurve();
    const std::vector<float> before = axis(c.get());
    const float inf = HUGE_VALF, nan = std::nanf("");
    // Zero or negative ends, NaN and infinity are all refused. The axis read back afterwards is
    // unchanged element for element.
    const std::pair<float, float> bad[] = {{0, 20000}, {-10, 20000}, {20, 0}, {20, -1}, {nan, 100}, {20, inf}};
    for (auto r : bad) EXPECT_EQ(-1, effectRespCurv_set_xZone(c.get(), r.first, r.second)) << r.first << ".." << r.second;
    EXPECT_EQ(before, axis(c.get()));
}

TEST(ResponseCurveAxis, UpdateFreqsReplacesTheAxisButNotTheLines) {
    Curve c = plotCurve();
    // update_freqs swaps the axis, but node lines keep the values computed on the old axis until a
    // setter recomputes them.
    ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 0, 1, XDSP_BQF_PEAK, 6, 1, 1000));
    const std::vector<float> peak = nodeLine(c.get(), 0);
    std::vector<float> f(kPoints);
    for (int i = 0; i < kPoints; ++i) f[i] = 100.0f + 10.0f * i;
    // Too few frequencies or a null array is refused.
    EXPECT_EQ(-1, effectRespCurv_update_freqs(c.get(), f.data(), kPoints - 1));
    EXPECT_EQ(-1, effectRespCurv_update_freqs(c.get(), nullptr, kPoints));
    ASSERT_EQ(0, effectRespCurv_update_freqs(c.get(), f.data(), kPoints));
    EXPECT_EQ(f, axis(c.get()));
    EXPECT_EQ(peak, nodeLine(c.get(), 0));
    // The next setter evaluates on the new axis: 1000 Hz is point 90.
    ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 0, 1, XDSP_BQF_PEAK, 6, 1, 1000));
    // The new axis is 100 + 10i, so 1000 Hz is i = 90, where a 6 dB peak reads 6 dB.
    EXPECT_NEAR(6.0, nodeLine(c.get(), 0)[90], 1e-4);
}

// ---------------------------------------------------------------------------

TEST(ResponseCurve, CreateRefusesNonsensicalSizes) {
    // Node counts below 1, point counts below 2 and a zero rate each give null; one node with two
    // points is the smallest accepted set.
    const int bad[][3] = {{0, 800, kFs}, {-1, 800, kFs}, {33, 1, kFs}, {33, 0, kFs}, {33, -800, kFs}, {33, 800, 0}};
    for (const auto& b : bad) EXPECT_EQ(nullptr, effectRespCurv_create(b[0], b[1], b[2], 0)) << b[0] << "/" << b[1] << "/" << b[2];
    Curve smallest(effectRespCurv_create(1, 2, kFs, 0));
    EXPECT_TRUE(smallest);
}

TEST(ResponseCurve, FreshSetReadsZero) {
    Curve c(effectRespCurv_create(kNodes, kPoints, kFs, 0));
    ASSERT_TRUE(c);
    // Before any add or set, the summed, node and group-delay lines all read exactly 0.
    expectAll(line(c.get()), 0.0f);
    expectAll(nodeLine(c.get(), 5), 0.0f);
    std::vector<float> g(kPoints, -1.0f);
    ASSERT_EQ(0, effectRespCurv_get_grpDelay_line(c.get(), g.data()));
    expectAll(g, 0.0f);
}

TEST(ResponseCurve, NullHandleBadIndexAndWrongKindGiveMinusOne) {
    float buf[kPoints];
    EXPECT_EQ(-1, effectRespCurv_set_xZone(nullptr, 20, 20000));
    EXPECT_EQ(-1, effectRespCurv_update_freqs(nullptr, buf, kPoints));
    EXPECT_EQ(-1, effectRespCurv_get_axisX(nullptr, buf));
    EXPECT_EQ(-1, effectRespCurv_add_bqf(nullptr, 0));
    EXPECT_EQ(-1, effectRespCurv_add_xover(nullptr, 0));
    EXPECT_EQ(-1, effectRespCurv_set_bqf(nullptr, 0, 1, XDSP_BQF_PEAK, 0, 1, 1000));
    EXPECT_EQ(-1, effectRespCurv_set_bqf_enable(nullptr, 0, 1));
    EXPECT_EQ(-1, effectRespCurv_set_xover(nullptr, 31, 1, 0, 0, 1000, 3));
    EXPECT_EQ(-1, effectRespCurv_set_xover_enable(nullptr, 31, 1));
    EXPECT_EQ(-1, effectRespCurv_set_eq_enable(nullptr, 1));
    EXPECT_EQ(-1, effectRespCurv_nodeDisable_showbypass(nullptr, 1));
    EXPECT_EQ(-1, effectRespCurv_get_line(nullptr, buf));
    EXPECT_EQ(-1, effectRespCurv_get_nodeline(nullptr, 0, buf));
    EXPECT_EQ(-1, effectRespCurv_get_grpDelay_line(nullptr, buf));
    EXPECT_EQ(-1, effectRespCurv_get_grpDelay_nodeline(nullptr, 0, buf));
    // Every call returns -1 on a null handle except ChangeViewMode, which the test expects to
    // return 0.
    EXPECT_EQ(0, effectRespCurv_ChangeViewMode(nullptr, 1));
    EXPECT_EQ(-1, effectRespCurv_destroy(nullptr));

    Curve c = plotCurve();
    // Index -1, the node count itself and a far index all lie outside 0..32.
    for (int node : {-1, kNodes, 1000}) {
        EXPECT_EQ(-1, effectRespCurv_add_bqf(c.get(), node));
        EXPECT_EQ(-1, effectRespCurv_add_xover(c.get(), node));
        EXPECT_EQ(-1, effectRespCurv_set_bqf(c.get(), node, 1, XDSP_BQF_PEAK, 0, 1, 1000));
        EXPECT_EQ(-1, effectRespCurv_set_bqf_enable(c.get(), node, 1));
        EXPECT_EQ(-1, effectRespCurv_set_xover(c.get(), node, 1, 0, 0, 1000, 3));
        EXPECT_EQ(-1, effectRespCurv_set_xover_enable(c.get(), node, 1));
        EXPECT_EQ(-1, effectRespCurv_get_nodeline(c.get(), node, buf));
        EXPECT_EQ(-1, effectRespCurv_get_grpDelay_nodeline(c.get(), node, buf));
    }
    // Wrong kind: a band node refuses the crossover setters, and a crossover node refuses the band
    // setters.
    EXPECT_EQ(-1, effectRespCurv_set_xover(c.get(), 0, 1, 0, 0, 1000, 3));
    EXPECT_EQ(-1, effectRespCurv_set_xover_enable(c.get(), 0, 1));
    EXPECT_EQ(-1, effectRespCurv_set_bqf(c.get(), kLowPass, 1, XDSP_BQF_PEAK, 0, 1, 1000));
    EXPECT_EQ(-1, effectRespCurv_set_bqf_enable(c.get(), kLowPass, 1));
    // A null output buffer is refused as well.
    EXPECT_EQ(-1, effectRespCurv_get_line(c.get(), nullptr));

    // A node never added is parametric: set_bqf takes it, set_xover does not.
    Curve fresh(effectRespCurv_create(2, 16, kFs, 0));
    // In a two-node set nothing has been added, yet node 1 already takes set_bqf.
    ASSERT_TRUE(fresh);
    EXPECT_EQ(-1, effectRespCurv_set_xover(fresh.get(), 0, 1, 0, 0, 1000, 3));
    EXPECT_EQ(0, effectRespCurv_set_bqf(fresh.get(), 1, 1, XDSP_BQF_PEAK, 3, 1, 1000));
}

TEST(ResponseCurve, PeakCountsOnlyWhileTheEqualiserIsEnabled) {
    Curve c = plotCurve();
    const std::vector<float> a = axis(c.get());
    // Picks the axis point nearest 1 kHz, where the peak is centred.
    const int at1k = nearest(a, 1000);
    ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 4, 1, XDSP_BQF_PEAK, 6, 1, 1000));
    RcurvSection peak;
    // Designs the same peak separately, so the summed line can be checked against its exact
    // response.
    ASSERT_EQ(0, rcurv_design_biquad(&peak, XDSP_BQF_PEAK, 6, 1, 1000, kFs));
    std::vector<float> l = line(c.get());
    EXPECT_NEAR(sectionDb(peak, a[at1k]), l[at1k], 1e-4);
    EXPECT_GT(l[at1k], 5.98);
    // At 20 Hz and 20 kHz the 1 kHz peak is within 0.02 dB of flat.
    EXPECT_NEAR(0.0, l.front(), 0.02);
    EXPECT_NEAR(0.0, l.back(), 0.02);

    ASSERT_EQ(0, effectRespCurv_set_xover(c.get(), kHighPass, 1, XDSP_XOVER_HIGHPASS, XDSP_XOVER_BUTTERWORTH, 100,
                                          XDSP_XOVER_SLOPE_24DB));
    const std::vector<float> hp = nodeLine(c.get(), kHighPass);
    ASSERT_EQ(0, effectRespCurv_set_eq_enable(c.get(), 0));
    // With the equaliser off only the crossover contributes, so the sum equals the high-pass line
    // exactly.
    EXPECT_EQ(hp, line(c.get()));
    ASSERT_EQ(0, effectRespCurv_set_eq_enable(c.get(), 1));
    l = line(c.get());
    const std::vector<float> pk = nodeLine(c.get(), 4);
    // Lines are in dB, so cascaded nodes add point by point: the sum is the high-pass line plus
    // the peak line.
    for (int i = 0; i < kPoints; ++i) ASSERT_FLOAT_EQ(hp[i] + pk[i], l[i]) << i;
}

TEST(ResponseCurve, DisabledNodeDropsOutAndShowBypassBlanksIt) {
    Curve c = plotCurve();
    ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 0, 1, XDSP_BQF_PEAK, -9, 2, 300));
    const std::vector<float> withPeak = line(c.get());
    // Node 1 and the low-pass are set with enable 0. Their node lines are still computed, but they
    // stay out of the sum.
    ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 1, 0, XDSP_BQF_LS2, 12, 0.7f, 200));
    ASSERT_EQ(0, effectRespCurv_set_xover(c.get(), kLowPass, 0, XDSP_XOVER_LOWPASS, XDSP_XOVER_BESSEL, 500,
                                          XDSP_XOVER_SLOPE_48DB));
    EXPECT_EQ(withPeak, line(c.get()));
    const std::vector<float> shelf = nodeLine(c.get(), 1);
    // A 12 dB low shelf reads about 12 dB at 20 Hz even while disabled.
    EXPECT_NEAR(12.0, shelf.front(), 0.1);

    // Show-bypass blanks the node lines of disabled nodes to 0, while enabled node 0 keeps its
    // line and the sum is unaffected. Turning show-bypass off brings the shelf line back.
    ASSERT_EQ(0, effectRespCurv_nodeDisable_showbypass(c.get(), 1));
    expectAll(nodeLine(c.get(), 1), 0.0f);
    expectAll(nodeLine(c.get(), kLowPass), 0.0f);
    EXPECT_EQ(withPeak, nodeLine(c.get(), 0));  // enabled: still shown
    EXPECT_EQ(withPeak, line(c.get()));
    ASSERT_EQ(0, effectRespCurv_nodeDisable_showbypass(c.get(), 0));
    EXPECT_EQ(shelf, nodeLine(c.get(), 1));

    ASSERT_EQ(0, effectRespCurv_set_bqf_enable(c.get(), 1, 1));
    ASSERT_EQ(0, effectRespCurv_set_xover_enable(c.get(), kLowPass, 1));
    const std::vector<float> all = line(c.get());
    const std::vector<float> lp = nodeLine(c.get(), kLowPass);
    // With all three enabled, the sum is the dB sum of the three node lines.
    for (int i = 0; i < kPoints; ++i) ASSERT_FLOAT_EQ(withPeak[i] + shelf[i] + lp[i], all[i]) << i;
}

TEST(ResponseCurve, QBelowTheMinimumDesignsWithDefaultQ) {
    Curve c = plotCurve();
    // Node 0 uses Q 0.667 explicitly. A zero, tiny or negative Q on node 1 must give the identical
    // line, so such a Q is replaced by that value.
    ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 0, 1, XDSP_BQF_PEAK, 6, 0.667f, 2000));
    for (float q : {0.0f, 0.00005f, -3.0f}) {
        ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 1, 1, XDSP_BQF_PEAK, 6, q, 2000));
        EXPECT_EQ(nodeLine(c.get(), 0), nodeLine(c.get(), 1)) << q;
    }
}

TEST(ResponseCurve, ButterworthLowPassCorner) {
    Curve c = plotCurve();
    // Point 1 sits at the 1000 Hz corner and point 2 an octave above; every other point is 100 Hz.
    std::vector<float> f(kPoints, 100.0f);
    f[1] = 1000.0f;
    f[2] = 2000.0f;
    ASSERT_EQ(0, effectRespCurv_update_freqs(c.get(), f.data(), kPoints));
    ASSERT_EQ(0, effectRespCurv_set_xover(c.get(), kLowPass, 1, XDSP_XOVER_LOWPASS, XDSP_XOVER_BUTTERWORTH, 1000,
                                          XDSP_XOVER_SLOPE_24DB));
    const std::vector<float> l = line(c.get());
    // A 24 dB/oct Butterworth is 3.01 dB down at its corner. An octave up it is 10·log10(1 + 2^8)
    // ≈ 24.1 dB down, within the 0.3 tolerance.
    EXPECT_NEAR(-3.01, l[1], 0.01);
    EXPECT_NEAR(-24.0, l[2], 0.3);
}

TEST(ResponseCurve, CrossoverLinesMatchTheDesignedSections) {
    // Every cell, both kinds, on the plot's axis; 20 Hz puts poles close to DC.
    Curve c = plotCurve(40000.0f);
    const std::vector<float> a = axis(c.get());
    // Two kinds × 8 slopes × 8 characteristics × 3 corners give 384 designs, each compared at
    // every seventh axis point.
    for (int kind = 0; kind < 2; ++kind) {
        const int node = kind ? kHighPass : kLowPass;
        for (int slope = 0; slope < 8; ++slope) {
            for (int ch = 0; ch < 8; ++ch) {
                for (float fc : {20.0f, 1000.0f, 18000.0f}) {
                    ASSERT_EQ(0, effectRespCurv_set_xover(c.get(), node, 1, kind, ch, fc, slope));
                    RcurvSection s[kRcurvXoverSections];
                    ASSERT_EQ(0, (kind ? rcurv_design_highpass : rcurv_design_lowpass)(s, ch, slope, fc, kFs));
                    const std::vector<float> l = nodeLine(c.get(), node);
                    for (int i = 0; i < kPoints; i += 7) {
                        // The expected value is the dB sum of the active sections, clamped at the
                        // floor as node lines are.
                        double expect = 0;
                        for (const RcurvSection& x : s)
                            if (x.active) expect += sectionDb(x, a[i]);
                        expect = std::max(expect, kRcurvFloorDb);
                        ASSERT_NEAR(expect, l[i], 1e-3)
                            << "kind " << kind << " slope " << slope << " char " << ch << " fc " << fc << " at " << a[i];
                    }
                }
            }
        }
    }
}

TEST(ResponseCurve, BadSettingsFailAndChangeNothing) {
    Curve c = plotCurve();
    ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 3, 1, XDSP_BQF_PEAK, 4, 1.4f, 800));
    ASSERT_EQ(0, effectRespCurv_set_xover(c.get(), kHighPass, 1, XDSP_XOVER_HIGHPASS, XDSP_XOVER_LINKWITZ_RILEY, 60,
                                          XDSP_XOVER_SLOPE_24DB));
    const std::vector<float> before = line(c.get());
    const std::vector<float> band = nodeLine(c.get(), 3);
    const std::vector<float> hp = nodeLine(c.get(), kHighPass);

    // Band types -1, 14 and 63 are out of range. These calls also pass enable 0, so a wrongly
    // accepted call would show in the sum.
    for (int type : {-1, 14, 63})
        EXPECT_EQ(-1, effectRespCurv_set_bqf(c.get(), 3, 0, type, -6, 1, 100)) << type;
    struct X {
        int kind, characteristic, slope;
    };
    // Characteristic and slope must lie in 0..7 and kind must be 0 or 1; each triple here breaks
    // one of these.
    const X bad[] = {{1, 8, 3}, {1, -1, 3}, {1, 255, 3}, {1, 2, 8}, {1, 2, -1}, {2, 2, 3}, {-1, 2, 3}};
    for (const X& x : bad)
        EXPECT_EQ(-1, effectRespCurv_set_xover(c.get(), kHighPass, 0, x.kind, x.characteristic, 200, x.slope))
            << x.kind << "/" << x.characteristic << "/" << x.slope;

    // Both node lines and the sum match the earlier ones, so neither the sections nor the enables
    // changed.
    EXPECT_EQ(band, nodeLine(c.get(), 3));
    EXPECT_EQ(hp, nodeLine(c.get(), kHighPass));
    EXPECT_EQ(before, line(c.get()));  // enables untouched as well
}

TEST(ResponseCurve, CornerCasesStayFinite) {
    Curve c = plotCurve(40000.0f);
    const std::vector<float> a = axis(c.get());

    // A band first set at or above half the sample rate stays a pass-through.
    for (float f : {48000.0f, 60000.0f}) {
        // At or above 48 kHz, half of kFs, a band with no earlier design stays flat at 0.
        ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 0, 1, XDSP_BQF_PEAK, 6, 1, f));
        expectAll(nodeLine(c.get(), 0), 0.0f);
    }
    // Once designed, it keeps its last section there.
    ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 0, 1, XDSP_BQF_PEAK, 6, 1, 1000));
    const std::vector<float> peak = nodeLine(c.get(), 0);
    // A 50 kHz setting after a good design keeps the 1 kHz section, so the line matches the
    // earlier one exactly.
    ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 0, 1, XDSP_BQF_PEAK, -6, 1, 50000));
    EXPECT_EQ(peak, nodeLine(c.get(), 0));

    // A notch exactly on a grid point.
    ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 1, 1, XDSP_BQF_NOTCH, 0, 1, a[400]));
    const std::vector<float> notch = nodeLine(c.get(), 1);
    expectNodeLineFinite(notch, "notch");
    EXPECT_LT(notch[400], -80.0f);

    // Low-pass and high-pass at 0 Hz, every slope and characteristic.
    for (int slope = 0; slope < 8; ++slope) {
        // Sets all 64 slope and characteristic pairs at 0 Hz on both sides; each node line and the
        // sum must stay finite.
        for (int ch = 0; ch < 8; ++ch) {
            ASSERT_EQ(0, effectRespCurv_set_xover(c.get(), kLowPass, 1, XDSP_XOVER_LOWPASS, ch, 0.0f, slope));
            ASSERT_EQ(0, effectRespCurv_set_xover(c.get(), kHighPass, 1, XDSP_XOVER_HIGHPASS, ch, 0.0f, slope));
            expectNodeLineFinite(nodeLine(c.get(), kLowPass), "low-pass at 0 Hz");
            expectNodeLineFinite(nodeLine(c.get(), kHighPass), "high-pass at 0 Hz");
            expectAllFinite(line(c.get()), "summed line");
        }
    }
    // A 24 dB Butterworth low-pass at 0 Hz passes nothing, so every point reads exactly the floor.
    ASSERT_EQ(0, effectRespCurv_set_xover(c.get(), kLowPass, 1, XDSP_XOVER_LOWPASS, XDSP_XOVER_BUTTERWORTH, 0.0f,
                                          XDSP_XOVER_SLOPE_24DB));
    expectAll(nodeLine(c.get(), kLowPass), float(kRcurvFloorDb));

    // A linear axis that starts at 0 Hz, with a high-pass at 0 Hz evaluated at DC.
    Curve lin(effectRespCurv_create(2, 64, kFs, 1));
    // A linear axis may start at 0 Hz, so point 0 is evaluated at DC; 47 kHz stays below half the
    // rate.
    ASSERT_TRUE(lin);
    ASSERT_EQ(0, effectRespCurv_set_xZone(lin.get(), 0.0f, 47000.0f));
    ASSERT_EQ(0, effectRespCurv_add_xover(lin.get(), 0));
    ASSERT_EQ(0, effectRespCurv_set_xover(lin.get(), 0, 1, XDSP_XOVER_HIGHPASS, 0, 0.0f, XDSP_XOVER_SLOPE_48DB));
    // Node 1 was never added, so it takes set_bqf as a band.
    ASSERT_EQ(0, effectRespCurv_set_bqf(lin.get(), 1, 1, XDSP_BQF_LP2, 0, 0.7f, 0.0f));
    expectNodeLineFinite(nodeLine(lin.get(), 0, 64), "high-pass at DC");
    expectNodeLineFinite(nodeLine(lin.get(), 1, 64), "low-pass at 0 Hz at DC");
    expectAllFinite(line(lin.get(), 64), "linear summed line");
}

TEST(ResponseCurve, SetXZoneReevaluatesSetNodesWithoutRedesign) {
    Curve c = plotCurve(20000.0f);
    ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 2, 1, XDSP_BQF_PEAK, 6, 1, 1000));
    // Parameters at or above half the rate keep the section; the axis change
    // must evaluate that kept section, not a new design.
    ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 2, 1, XDSP_BQF_PEAK, -6, 1, 49000));
    // After node 2 is designed at 1 kHz, the 49 kHz setting keeps that section. Moving the axis to
    // 500..2000 Hz recomputes the line from the kept section.
    ASSERT_EQ(0, effectRespCurv_set_xZone(c.get(), 500.0f, 2000.0f));
    const std::vector<float> a = axis(c.get());
    const std::vector<float> l = nodeLine(c.get(), 2);
    RcurvSection peak;
    ASSERT_EQ(0, rcurv_design_biquad(&peak, XDSP_BQF_PEAK, 6, 1, 1000, kFs));
    // Checks every 50th point against the 1 kHz design.
    for (int i = 0; i < kPoints; i += 50) EXPECT_NEAR(sectionDb(peak, a[i]), l[i], 1e-4) << a[i];
    // Node 3 was never set, so it stays 0 after the axis change.
    expectAll(nodeLine(c.get(), 3), 0.0f);  // never set
}

TEST(ResponseCurve, AddResetsTheNode) {
    Curve c = plotCurve();
    ASSERT_EQ(0, effectRespCurv_set_bqf(c.get(), 5, 1, XDSP_BQF_PEAK, 6, 1, 1000));
    // Adding node 5 as a crossover discards its peak, resets its line and the sum to zero, and
    // switches its kind. After that set_bqf is refused and set_xover accepted.
    ASSERT_EQ(0, effectRespCurv_add_xover(c.get(), 5));
    expectAll(nodeLine(c.get(), 5), 0.0f);
    expectAll(line(c.get()), 0.0f);
    EXPECT_EQ(-1, effectRespCurv_set_bqf(c.get(), 5, 1, XDSP_BQF_PEAK, 6, 1, 1000));
    EXPECT_EQ(0, effectRespCurv_set_xover(c.get(), 5, 1, XDSP_XOVER_LOWPASS, 0, 1000, 3));
}

}  // namespace
