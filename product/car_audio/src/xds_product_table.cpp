// The product table: one constant row per supported processor model with the
// default tables the device model is filled from.
#include "xds_data.h"

#include <cstring>

namespace {

// ---- source tables --------------------------------------------------------

// A source set as a bit mask over the source codes 0..10.
constexpr unsigned B(int source) { return 1u << source; }
constexpr unsigned R(int first, int last)
{
    unsigned m = 0;
    for (int s = first; s <= last; ++s) m |= B(s);
    return m;
}

struct SourceTable {
    unsigned int row[XDS_SOURCE_TABLE_ROWS][XDS_SOURCES];
};

// Row 0: the sources present; row s + 1: mix sources allowed with main source s.
constexpr SourceTable make_sources(const unsigned (&masks)[XDS_SOURCE_TABLE_ROWS])
{
    SourceTable t{};
    for (int r = 0; r < XDS_SOURCE_TABLE_ROWS; ++r)
        for (int s = 0; s < XDS_SOURCES; ++s) t.row[r][s] = (masks[r] >> s) & 1u;
    return t;
}

// KRVA615, KRVA524, GRX6100.
constexpr unsigned kSrcMasksKrva[XDS_SOURCE_TABLE_ROWS] = {
    R(1, 7) | B(10),                  // present
    B(0),                             // main 0
    B(0) | R(2, 7) | B(10),           // main 1
    R(0, 1) | R(3, 7) | B(10),        // main 2
    R(0, 2) | R(4, 7) | B(10),        // main 3
    R(0, 3),                          // main 4
    R(0, 3),                          // main 5
    R(0, 3),                          // main 6
    R(0, 3),                          // main 7
    B(0),                             // main 8
    B(0),                             // main 9
    R(0, 3),                          // main 10
};

// PLW838, WZ36.
constexpr unsigned kSrcMasksPlw[XDS_SOURCE_TABLE_ROWS] = {
    R(1, 4) | R(6, 7) | B(10),
    B(0),
    B(0) | R(3, 4) | R(6, 7) | B(10),
    B(0) | R(3, 4) | R(6, 7) | B(10),
    R(0, 2) | B(4) | R(6, 7) | B(10),
    R(0, 3),
    B(0),
    R(0, 3),
    R(0, 3),
    B(0),
    B(0),
    R(0, 3),
};

// TM702, TM704, TM706, GRX5000, HVB1.
constexpr unsigned kSrcMasksTm[XDS_SOURCE_TABLE_ROWS] = {
    R(1, 10),
    B(0),
    B(0) | R(2, 7) | B(10),
    R(0, 1) | R(3, 7) | B(9) | B(10),
    R(0, 2) | R(4, 7) | B(9) | B(10),
    R(0, 3) | B(9),
    R(0, 3) | B(9),
    R(0, 3) | B(9),
    R(0, 3) | B(9),
    B(0),
    B(0) | R(2, 7) | B(10),
    R(0, 3) | B(9),
};

constexpr SourceTable kSrcKrva = make_sources(kSrcMasksKrva);
constexpr SourceTable kSrcPlw = make_sources(kSrcMasksPlw);
constexpr SourceTable kSrcTm = make_sources(kSrcMasksTm);

// ---- crossover tables -----------------------------------------------------

// hp freq, hp characteristic, hp slope code, lp freq, lp characteristic, lp
// slope code. Characteristic 0 Butterworth; slope code 2 = 12 dB/oct, 0 off.
#define XO_OFF {0, 0, 0, 0, 0, 0}
#define XO_BANDS(full_hp, full_hp_slope, full_lp_slope)                          \
    {                                                                              \
        {full_hp, 0, full_hp_slope, 20000, 0, full_lp_slope}, /* full range */    \
        {3400, 0, 2, 20000, 0, 2},                            /* tweeter */       \
        {600, 0, 2, 1900, 0, 2},                              /* midrange */      \
        {70, 0, 2, 320, 0, 2},                                /* woofer */        \
        {600, 0, 2, 20000, 0, 2},                             /* mid-tweeter */   \
        {70, 0, 2, 1900, 0, 2},                               /* mid-woofer */    \
        {27, 0, 2, 80, 0, 2},                                 /* subwoofer */     \
    }
#define XO_GROUP0 XO_BANDS(20, 0, 0)     // position 0: full range both off
#define XO_GROUP_MAIN XO_BANDS(70, 2, 2) // positions 1..6
#define XO_GROUP_SURR XO_BANDS(250, 2, 2) // positions 7..8
#define XO_GROUP_OFF {XO_OFF, XO_OFF, XO_OFF, XO_OFF, XO_OFF, XO_OFF, XO_OFF}

// Seven position groups: positions 0..12.
const tXdsXoverDefault kXoverCommon[XDS_XOVER_GROUPS_COMMON][XDS_SPK_BANDS] = {
    XO_GROUP0,     // group 0: position 0
    XO_GROUP_MAIN, // group 1: positions 1-2
    XO_GROUP_MAIN, // group 2: positions 3-4
    XO_GROUP_MAIN, // group 3: positions 5-6
    XO_GROUP_SURR, // group 4: positions 7-8
    XO_GROUP_OFF,  // group 5: positions 9-10
    XO_GROUP_OFF,  // group 6: positions 11-12
};

// Eight position groups: positions 0..14, every assigned group as group 1.
const tXdsXoverDefault kXoverWz36[XDS_XOVER_GROUPS_WZ36][XDS_SPK_BANDS] = {
    XO_GROUP0,     XO_GROUP_MAIN, XO_GROUP_MAIN, XO_GROUP_MAIN,
    XO_GROUP_MAIN, XO_GROUP_MAIN, XO_GROUP_MAIN, XO_GROUP_MAIN,
};

#undef XO_OFF
#undef XO_BANDS
#undef XO_GROUP0
#undef XO_GROUP_MAIN
#undef XO_GROUP_SURR
#undef XO_GROUP_OFF

// ---- speaker roles --------------------------------------------------------

const int32_t kPos10[10] = {1, 2, 3, 4, 5, 0, 0, 0, 3, 4};
const int32_t kBand10[10] = {0, 0, 0, 0, 0, 0, 0, 0, 6, 6};
const int32_t kPos8[8] = {1, 2, 3, 4, 5, 0, 3, 4};
const int32_t kBand8[8] = {0, 0, 0, 0, 0, 0, 6, 6};
const int32_t kZero16[16] = {};
const int32_t kPosWz36[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
const int32_t kBandWz36[14] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 6, 6};

// ---- input volumes and mixer links ---------------------------------------

const int32_t kInVol[XDS_SOURCES] = {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
const int32_t kMixLinkNone[XDS_SOURCES][XDS_SOURCES] = {};

} // namespace

#define ROW(name, inputs, outputs, pos, band, xover, groups, src)                          \
    {name, 48000, inputs, outputs, 2, 31, pos, band, kZero16, xover, src.row, kInVol,      \
     kMixLinkNone, groups}

const tProduct xds_product_table[] = {
    ROW("KRVA615", 8, 10, kPos10, kBand10, kXoverCommon, XDS_XOVER_GROUPS_COMMON, kSrcKrva),
    ROW("KRVA524", 4, 8, kPos8, kBand8, kXoverCommon, XDS_XOVER_GROUPS_COMMON, kSrcKrva),
    ROW("PLW838", 10, 16, kZero16, kZero16, kXoverCommon, XDS_XOVER_GROUPS_COMMON, kSrcPlw),
    ROW("TM702", 4, 8, kPos8, kBand8, kXoverCommon, XDS_XOVER_GROUPS_COMMON, kSrcTm),
    ROW("TM704", 4, 8, kPos8, kBand8, kXoverCommon, XDS_XOVER_GROUPS_COMMON, kSrcTm),
    ROW("TM706", 4, 8, kPos8, kBand8, kXoverCommon, XDS_XOVER_GROUPS_COMMON, kSrcTm),
    ROW("GRX5000", 4, 8, kPos8, kBand8, kXoverCommon, XDS_XOVER_GROUPS_COMMON, kSrcTm),
    ROW("GRX6100", 8, 10, kPos10, kBand10, kXoverCommon, XDS_XOVER_GROUPS_COMMON, kSrcKrva),
    ROW("HVB1", 4, 8, kPos8, kBand8, kXoverCommon, XDS_XOVER_GROUPS_COMMON, kSrcTm),
    ROW("WZ36", 10, 14, kPosWz36, kBandWz36, kXoverWz36, XDS_XOVER_GROUPS_WZ36, kSrcPlw),
    // Closing row: never selected.
    {"unknow", 48000, 4, 4, 2, 15, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, 0},
};

#undef ROW

const int xds_product_count =
    static_cast<int>(sizeof xds_product_table / sizeof xds_product_table[0]) - 1;

const int32_t xds_eq_centre31[31] = {20,   25,   32,   40,   50,    63,    80,    100,
                                     125,  160,  200,  250,  315,   400,   500,   630,
                                     800,  1000, 1250, 1600, 2000,  2500,  3150,  4000,
                                     5000, 6300, 8000, 10000, 12500, 16000, 20000};

const int32_t xds_eq_centre15[15] = {32,   50,   80,   125,  200,  315,   500,  800,
                                     1250, 2000, 3150, 5000, 8000, 12500, 20000};

const tProduct* xds_product_find(const char* name)
{
    if (!name) return nullptr;
    for (int i = 0; i < xds_product_count; ++i)
        if (std::strcmp(xds_product_table[i].name, name) == 0) return &xds_product_table[i];
    return nullptr;
}

const int32_t* xds_default_xover(const tProduct* row, int position, int band)
{
    if (!row || !row->xover || position < 0 || band < 0 || band >= XDS_SPK_BANDS) return nullptr;
    const int group = (position + 1) / 2;
    if (group >= row->xover_groups) return nullptr;
    return row->xover[group][band];
}

const int32_t* xds_default_xover_or_off(const tProduct* row, int position, int band)
{
    static const int32_t kOff[XDS_XOVER_VALUES] = {};
    const int32_t* xo = xds_default_xover(row, position, band);
    return xo ? xo : kOff;
}
