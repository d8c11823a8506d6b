// Response-curve calculator. Everything that depends only on the frequency
// axis (sin^2 of half the normalised angle per point) is computed once per
// axis; a node's line then costs a few multiply-adds per section and point
// and one logarithm per point.
#include "effectRespCurv.h"

#include "rcurv_design.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kKindBqf = 0;
constexpr int kKindXover = 1;
// Quality given to a band whose requested q is below kMinQ or is NaN; see effectRespCurv_set_bqf.
constexpr float kDefaultQ = 0.667f;
constexpr float kMinQ = 0.0001f;
// The axis spans 10 Hz to 20 kHz from creation until effectRespCurv_set_xZone or
// effectRespCurv_update_freqs replaces it.
constexpr float kInitialLow = 10.0f;
constexpr float kInitialHigh = 20000.0f;

// Every node holds four sections; a parametric node uses the first.
struct Node {
    // Nonzero once set_bqf or set_xover has designed the node; addNode clears it, and set_xZone
    // recomputes only nodes that have it.
    int computed = 0;
    // Fixed by add_bqf or add_xover; each set and enable call rejects a node of the other kind
    // with -1.
    int kind = kKindBqf;
    int enable = 0;
    // power[k] is kept in step with sections[k]: every write of a section is followed by
    // rcurv_power_terms, because evaluation reads only power.
    RcurvSection sections[kRcurvXoverSections];
    RcurvPowerTerms power[kRcurvXoverSections];
};

}  // namespace

struct tEffectRespCurv {
    int nodeCount = 0;
    int sampleRate = 0;
    int linear = 0;
    int points = 0;
    int showBypass = 0;
    int eqEnable = 1;
    std::vector<float> line;       // summed magnitude line
    std::vector<Node> nodes;
    std::vector<float> nodeLines;  // nodeCount x points, dB
    std::vector<float> axis;       // Hz
    std::vector<double> sinSq;     // sin^2(pi f / fs) per axis point
    std::vector<double> ratio;     // scratch: a node's power ratio per point
};

namespace {

// Row node of nodeLines starts at node * points; the product is taken in size_t so a large nodes ×
// points cannot overflow int.
float* nodeLine(tEffectRespCurv* c, int node) {
    return c->nodeLines.data() + static_cast<std::size_t>(node) * static_cast<std::size_t>(c->points);
}

bool validNode(const tEffectRespCurv* c, int node) {
    return c && node >= 0 && node < c->nodeCount;
}

void resetSections(Node& n) {
    for (int i = 0; i < kRcurvXoverSections; ++i) {
        rcurv_section_passthrough(&n.sections[i]);
        rcurv_power_terms(&n.sections[i], &n.power[i]);
    }
}

// Evaluation reads only sinSq, never axis, so this must follow every change of axis. For f = fs /
// 4 it stores sin^2(pi / 4) = 0.5.
void refreshAxisCache(tEffectRespCurv* c) {
    for (int i = 0; i < c->points; ++i) {
        const double h = std::sin(kPi * static_cast<double>(c->axis[i]) / c->sampleRate);
        c->sinSq[i] = h * h;
    }
}

// Create guarantees points >= 2, so n - 1 is never zero. With 3 points over 10..20000 Hz, the log
// middle point is 2^((log2 10 + log2 20000) / 2) ≈ 447.2 Hz, and the linear axis gives 10, 10005,
// 20000.
void fillAxis(tEffectRespCurv* c, double low, double high) {
    const int n = c->points;
    if (c->linear) {
        const double step = (high - low) / (n - 1);
        for (int i = 0; i < n; ++i) c->axis[i] = static_cast<float>(low + i * step);
    } else {
        const double l0 = std::log2(low);
        const double step = (std::log2(high) - l0) / (n - 1);
        for (int i = 0; i < n; ++i) c->axis[i] = static_cast<float>(std::exp2(l0 + i * step));
    }
    refreshAxisCache(c);
}

// Power of one section at s = sin^2(w/2); negative rounding residue near a
// zero reads as 0.
inline double sectionPower(double c0, double c1, double c2, double s) {
    // Horner form of c0 + c1 s + c2 s^2, the quadratic that rcurv_power_terms builds.
    const double p = c0 + s * (c1 + s * c2);
    return p > 0.0 ? p : 0.0;
}

// M, the count of sections in use, is a compile-time constant, so the inner loop has a fixed trip
// count; evaluateNode picks the instance.
template <int M>
void evalSections(const RcurvPowerTerms* t, const double* __restrict sinSq, int points,
                  double* __restrict ratio, float* __restrict out) {
    for (int i = 0; i < points; ++i) {
        const double s = sinSq[i];
        double num = 1.0, den = 1.0;
        for (int k = 0; k < M; ++k) {
            num *= sectionPower(t[k].n0, t[k].n1, t[k].n2, s);
            den *= sectionPower(t[k].d0, t[k].d1, t[k].d2, s);
        }
        // Powers of cascaded sections multiply, so num / den is the node's power ratio |H|^2 at
        // this point. Conversion to dB then runs once over the whole line.
        ratio[i] = num / den;
    }
    rcurv_power_to_db_line(ratio, out, points);
}

// Collects the power terms that shape the node into a compact array and writes the node's dB line.
// A parametric band uses section 0; a crossover uses each active section.
void evaluateNode(tEffectRespCurv* c, int index) {
    Node& n = c->nodes[index];
    float* out = nodeLine(c, index);
    RcurvPowerTerms terms[kRcurvXoverSections];
    int m = 0;
    if (n.kind == kKindBqf) {
        terms[m++] = n.power[0];
    } else {
        for (int k = 0; k < kRcurvXoverSections; ++k)
            if (n.sections[k].active) terms[m++] = n.power[k];
    }
    const double* s = c->sinSq.data();
    double* r = c->ratio.data();
    switch (m) {
    case 1: evalSections<1>(terms, s, c->points, r, out); break;
    case 2: evalSections<2>(terms, s, c->points, r, out); break;
    case 3: evalSections<3>(terms, s, c->points, r, out); break;
    case 4: evalSections<4>(terms, s, c->points, r, out); break;
    // No active section, for example a crossover whose entries all fell at or above half the
    // sample rate. The line becomes 0 dB, which passthrough sections would also give.
    default: std::fill(out, out + c->points, 0.0f); break;
    }
}

// A node enters the summed line only when enabled. Parametric bands also need the global EQ
// switch, while crossovers ignore it.
bool counts(const tEffectRespCurv* c, const Node& n) {
    return n.enable && (n.kind == kKindXover || c->eqEnable);
}

// Resets a node to the given kind, disabled and not computed, with passthrough sections and a flat
// 0 dB line. Returns -1 for a null curve or an index outside 0..nodeCount-1.
int addNode(tEffectRespCurv* c, int node, int kind) {
    if (!validNode(c, node)) return -1;
    Node& n = c->nodes[node];
    n.computed = 0;
    n.kind = kind;
    n.enable = 0;
    resetSections(n);
    float* line = nodeLine(c, node);
    std::fill(line, line + c->points, 0.0f);
    return 0;
}

}  // namespace

extern "C" {

tEffectRespCurv* effectRespCurv_create(int nodes, int points, int sampleRate, int linear) {
    if (nodes < 1 || points < 2 || sampleRate < 1) return nullptr;
    tEffectRespCurv* c = new (std::nothrow) tEffectRespCurv;
    if (!c) return nullptr;
    // The vector allocations may throw. On failure the partly built object is deleted and NULL is
    // returned, so no exception crosses the C interface.
    try {
        c->nodeCount = nodes;
        c->sampleRate = sampleRate;
        c->linear = linear ? 1 : 0;
        c->points = points;
        const std::size_t n = static_cast<std::size_t>(points);
        c->line.assign(n, 0.0f);
        c->nodes.resize(static_cast<std::size_t>(nodes));
        c->nodeLines.assign(static_cast<std::size_t>(nodes) * n, 0.0f);
        c->axis.assign(n, 0.0f);
        c->sinSq.assign(n, 0.0);
        c->ratio.assign(n, 0.0);
    } catch (...) {
        delete c;
        return nullptr;
    }
    // Until added or set, every node is a passthrough parametric band with a zeroed line.
    for (Node& node : c->nodes) resetSections(node);
    fillAxis(c, kInitialLow, kInitialHigh);
    return c;
}

int effectRespCurv_destroy(tEffectRespCurv* curve) {
    if (!curve) return -1;
    delete curve;
    return 0;
}

// On a log axis both ends must be positive for log2; a linear axis accepts any finite pair. Only
// computed nodes are re-evaluated, and the others keep their 0 dB lines.
int effectRespCurv_set_xZone(tEffectRespCurv* curve, float low, float high) {
    if (!curve || !std::isfinite(low) || !std::isfinite(high)) return -1;
    if (!curve->linear && (low <= 0.0f || high <= 0.0f)) return -1;
    fillAxis(curve, low, high);
    for (int i = 0; i < curve->nodeCount; ++i)
        if (curve->nodes[i].computed) evaluateNode(curve, i);
    return 0;
}

// count must equal points exactly. Only sinSq is refreshed here: node lines keep their values
// until that node's next set call evaluates it.
int effectRespCurv_update_freqs(tEffectRespCurv* curve, const float* freqs, int count) {
    if (!curve || !freqs || count != curve->points) return -1;
    std::copy(freqs, freqs + count, curve->axis.begin());
    refreshAxisCache(curve);
    return 0;
}

int effectRespCurv_get_axisX(tEffectRespCurv* curve, float* out) {
    if (!curve || !out) return -1;
    std::copy(curve->axis.begin(), curve->axis.end(), out);
    return 0;
}

int effectRespCurv_add_bqf(tEffectRespCurv* curve, int node) {
    return addNode(curve, node, kKindBqf);
}

int effectRespCurv_add_xover(tEffectRespCurv* curve, int node) {
    return addNode(curve, node, kKindXover);
}

int effectRespCurv_set_bqf(tEffectRespCurv* curve, int node, int enable, int type,
                           float gainDb, float q, float freqHz) {
    if (!validNode(curve, node)) return -1;
    Node& n = curve->nodes[node];
    // The node kind and type range are checked before anything is stored, so a rejected call
    // changes nothing.
    if (n.kind != kKindBqf || type < XDSP_BQF_AP1 || type > XDSP_BQF_BP0) return -1;
    // The negated comparison also catches NaN, so a q of NaN or 0 becomes 0.667.
    if (!(q >= kMinQ)) q = kDefaultQ;
    n.enable = enable;
    // At or above half the sample rate the band keeps its previous section.
    const int fs = curve->sampleRate;
    // fs / 2 is integer division, so the limit is 22050 Hz at both 44100 and 44101 Hz. The node is
    // still marked computed and re-evaluated, so a band that was never designed stays a 0 dB
    // passthrough.
    if (freqHz < static_cast<float>(fs / 2)) {
        rcurv_design_biquad(&n.sections[0], type, gainDb, q, freqHz, fs);
        rcurv_power_terms(&n.sections[0], &n.power[0]);
    }
    n.computed = 1;
    evaluateNode(curve, node);
    return 0;
}

int effectRespCurv_set_bqf_enable(tEffectRespCurv* curve, int node, int enable) {
    if (!validNode(curve, node) || curve->nodes[node].kind != kKindBqf) return -1;
    curve->nodes[node].enable = enable;
    return 0;
}

int effectRespCurv_set_xover(tEffectRespCurv* curve, int node, int enable, int kind,
                             int characteristic, float freqHz, int slope) {
    if (!validNode(curve, node)) return -1;
    Node& n = curve->nodes[node];
    if (n.kind != kKindXover) return -1;
    if (kind != XDSP_XOVER_LOWPASS && kind != XDSP_XOVER_HIGHPASS) return -1;
    // The sections are designed into a local array first, so a rejected slope or characteristic
    // leaves the node's sections and enable untouched.
    RcurvSection designed[kRcurvXoverSections];
    const int rc = kind == XDSP_XOVER_LOWPASS
                       ? rcurv_design_lowpass(designed, characteristic, slope, freqHz, curve->sampleRate)
                       : rcurv_design_highpass(designed, characteristic, slope, freqHz, curve->sampleRate);
    if (rc != 0) return -1;
    n.enable = enable;
    for (int k = 0; k < kRcurvXoverSections; ++k) {
        n.sections[k] = designed[k];
        rcurv_power_terms(&n.sections[k], &n.power[k]);
    }
    n.computed = 1;
    evaluateNode(curve, node);
    return 0;
}

int effectRespCurv_set_xover_enable(tEffectRespCurv* curve, int node, int enable) {
    if (!validNode(curve, node) || curve->nodes[node].kind != kKindXover) return -1;
    curve->nodes[node].enable = enable;
    return 0;
}

int effectRespCurv_set_eq_enable(tEffectRespCurv* curve, int enable) {
    if (!curve) return -1;
    curve->eqEnable = enable;
    return 0;
}

int effectRespCurv_nodeDisable_showbypass(tEffectRespCurv* curve, int flag) {
    if (!curve) return -1;
    curve->showBypass = flag;
    return 0;
}

// Sums the dB lines of the counting nodes, which equals multiplying their magnitudes as in a
// cascade. With no counting node the result is 0 dB everywhere. out needs room for points floats.
int effectRespCurv_get_line(tEffectRespCurv* curve, float* out) {
    if (!curve || !out) return -1;
    float* sum = curve->line.data();
    const int n = curve->points;
    std::fill(sum, sum + n, 0.0f);
    for (int k = 0; k < curve->nodeCount; ++k) {
        if (!counts(curve, curve->nodes[k])) continue;
        const float* l = nodeLine(curve, k);
        for (int i = 0; i < n; ++i) sum[i] += l[i];
    }
    std::copy(sum, sum + n, out);
    return 0;
}

int effectRespCurv_get_nodeline(tEffectRespCurv* curve, int node, float* out) {
    if (!validNode(curve, node) || !out) return -1;
    const int n = curve->points;
    // Only a flag of exactly 1 shows a disabled node as flat. The stored line is kept and appears
    // again once the node is enabled.
    if (curve->showBypass == 1 && !curve->nodes[node].enable) {
        std::fill(out, out + n, 0.0f);
    } else {
        const float* l = nodeLine(curve, node);
        std::copy(l, l + n, out);
    }
    return 0;
}

int effectRespCurv_get_grpDelay_line(tEffectRespCurv* curve, float* out) {
    if (!curve || !out) return -1;
    std::fill(out, out + curve->points, 0.0f);
    return 0;
}

int effectRespCurv_get_grpDelay_nodeline(tEffectRespCurv* curve, int node, float* out) {
    if (!validNode(curve, node) || !out) return -1;
    std::fill(out, out + curve->points, 0.0f);
    return 0;
}

int effectRespCurv_ChangeViewMode(tEffectRespCurv* curve, int mode) {
    (void)curve;
    (void)mode;
    return 0;
}

}  // extern "C"
