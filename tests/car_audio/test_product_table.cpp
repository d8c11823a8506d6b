// The product table and the default device model, checked against the
// products' published defaults written out here independently of the table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "xds_data.h"

namespace {

// "0, 2-7, 10" -> {0, 2, 3, 4, 5, 6, 7, 10}
std::set<int> parse_set(const std::string& text)
{
    // Checks the product table and the default device model against expectations written out in
    // this file. Source sets are written as range text and expanded by parse_set, speaker position
    // and band come from per-output lists, and crossover values come from the expected_xover rule.
    // ProductModel runs once per entry of products(). xds_data_create installs the model that
    // xds_data() returns, and TearDown destroys it between products. The ProductTable tests check
    // row order, the closing row, exact-match lookup, and xds_default_xover across positions,
    // bands and out-of-range input.
    std::set<int> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        // Items are split on commas and are either a number or an inclusive a-b range; std::stoi
        // skips the leading space, so "0, 2-7, 10" gives items "0", " 2-7" and " 10".
        const auto dash = item.find('-');
        if (dash == std::string::npos) {
            out.insert(std::stoi(item));
        } else {
            const int a = std::stoi(item.substr(0, dash));
            const int b = std::stoi(item.substr(dash + 1));
            for (int s = a; s <= b; ++s) out.insert(s);
        }
    }
    return out;
}

// Source tables: row 0 the sources present, row s + 1 the mix sources with
// main source s.
const std::vector<std::string> kSrcKrva = {"1-7, 10", "0",   "0, 2-7, 10", "0, 1, 3-7, 10",
                                           "0-2, 4-7, 10", "0-3", "0-3", "0-3",
                                           "0-3",          "0",   "0",   "0-3"};
const std::vector<std::string> kSrcPlw = {"1-4, 6, 7, 10", "0",   "0, 3, 4, 6, 7, 10",
                                          "0, 3, 4, 6, 7, 10", "0-2, 4, 6, 7, 10", "0-3",
                                          "0",   "0-3", "0-3", "0", "0", "0-3"};
// Each table has 12 rows: row 0 for the sources present, then rows for main sources 0 to 10,
// matching the 11 source columns checked below.
const std::vector<std::string> kSrcTm = {"1-10",   "0",      "0, 2-7, 10", "0, 1, 3-7, 9, 10",
                                         "0-2, 4-7, 9, 10", "0-3, 9", "0-3, 9", "0-3, 9",
                                         "0-3, 9", "0",      "0, 2-7, 10", "0-3, 9"};

// present_count is the count of row 0 of the source table: "1-7, 10" gives 8, "1-4, 6, 7, 10"
// gives 7 and "1-10" gives 10. wz36_xover selects the WZ36 rule in expected_xover.
struct ExpectedProduct {
    const char* name;
    int inputs;
    int outputs;
    std::vector<int> pos;
    std::vector<int> band;
    const std::vector<std::string>* sources;
    int present_count;
    bool wz36_xover;
};

// One entry per output; on 10-output products, outputs 8 and 9 sit at positions 3 and 4 with band
// 6, the subwoofer entry of kBandXo.
const std::vector<int> kPos10 = {1, 2, 3, 4, 5, 0, 0, 0, 3, 4};
const std::vector<int> kBand10 = {0, 0, 0, 0, 0, 0, 0, 0, 6, 6};
const std::vector<int> kPos8 = {1, 2, 3, 4, 5, 0, 3, 4};
const std::vector<int> kBand8 = {0, 0, 0, 0, 0, 0, 6, 6};

// Built once; the order must match xds_product_table, as RowsInOrderAndClosingRowNeverFound checks
// row by row.
const std::vector<ExpectedProduct>& products()
{
    static const std::vector<ExpectedProduct> p = {
        {"KRVA615", 8, 10, kPos10, kBand10, &kSrcKrva, 8, false},
        {"KRVA524", 4, 8, kPos8, kBand8, &kSrcKrva, 8, false},
        {"PLW838", 10, 16, std::vector<int>(16, 0), std::vector<int>(16, 0), &kSrcPlw, 7, false},
        {"TM702", 4, 8, kPos8, kBand8, &kSrcTm, 10, false},
        {"TM704", 4, 8, kPos8, kBand8, &kSrcTm, 10, false},
        {"TM706", 4, 8, kPos8, kBand8, &kSrcTm, 10, false},
        {"GRX5000", 4, 8, kPos8, kBand8, &kSrcTm, 10, false},
        {"GRX6100", 8, 10, kPos10, kBand10, &kSrcKrva, 8, false},
        {"HVB1", 4, 8, kPos8, kBand8, &kSrcTm, 10, false},
        {"WZ36", 10, 14, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 6, 6}, &kSrcPlw, 7, true},
    };
    return p;
}

// The six crossover values in the order xds_default_xover returns them, as the want array in
// CrossoverTablesForEveryPositionAndBand shows.
struct Xo {
    int hp, hpChar, hpSlope, lp, lpChar, lpSlope;
};

// By speaker band, for the assigned positions of groups 1 to 3; the full
// range entry differs for position 0 and for positions 7-8.
const Xo kBandXo[7] = {
    {70, 0, 2, 20000, 0, 2},   // full range
    {3400, 0, 2, 20000, 0, 2}, // tweeter
    {600, 0, 2, 1900, 0, 2},   // midrange
    {70, 0, 2, 320, 0, 2},     // woofer
    {600, 0, 2, 20000, 0, 2},  // mid-tweeter
    {70, 0, 2, 1900, 0, 2},    // mid-woofer
    {27, 0, 2, 80, 0, 2},      // subwoofer
};

Xo expected_xover(int position, int band, bool wz36)
{
    // Positions pair into groups: 0 gives group 0, 1-2 group 1, 3-4 group 2, 5-6 group 3, 7-8
    // group 4, and 9 and up group 5 or more. For example, position 7 band 0 gives {250, 0, 2,
    // 20000, 0, 2} on common products and the full-range band entry, 70 Hz, on WZ36.
    const int group = (position + 1) / 2;
    if (group == 0) return band == 0 ? Xo{20, 0, 0, 20000, 0, 0} : kBandXo[band];
    if (wz36) return kBandXo[band];
    if (group >= 5) return Xo{0, 0, 0, 0, 0, 0};
    if (group == 4 && band == 0) return Xo{250, 0, 2, 20000, 0, 2};
    return kBandXo[band];
}

// Expected centre frequency for each band index of the 31-band equaliser.
const int kCentre31[31] = {20,   25,   32,   40,   50,   63,   80,    100,   125,   160,  200,
                           250,  315,  400,  500,  630,  800,  1000,  1250,  1600,  2000, 2500,
                           3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
// Expected centre frequencies for the 15-band equaliser.
const int kCentre15[15] = {32,   50,   80,   125,  200,  315,   500, 800,
                           1250, 2000, 3150, 5000, 8000, 12500, 20000};

// Lets gtest print a parameter by its product name instead of its raw bytes.
void PrintTo(const ExpectedProduct& expected, std::ostream* os) { *os << expected.name; }

class ProductModel : public ::testing::TestWithParam<ExpectedProduct> {
protected:
    // The model is global, so destroying it keeps the next product's run from seeing this one's
    // model.
    void TearDown() override { xds_data_destroy(); }
};

TEST_P(ProductModel, RowAndDefaultsMatchTheProduct)
{
    const ExpectedProduct& expected = GetParam();
    const tProduct* row = xds_product_find(expected.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->srate, 48000);
    EXPECT_EQ(row->inputs, expected.inputs);
    EXPECT_EQ(row->outputs, expected.outputs);
    EXPECT_EQ(row->aux_rows, 2);
    EXPECT_EQ(row->bands, 31);

    // Source table, all 12 rows.
    for (int r = 0; r < 12; ++r) {
        const std::set<int> want = parse_set((*expected.sources)[r]);
        for (int s = 0; s < 11; ++s)
            EXPECT_EQ(row->source[r][s], want.count(s) ? 1u : 0u)
                << expected.name << " source row " << r << " source " << s;
    }
    for (int s = 0; s < 11; ++s) {
        EXPECT_EQ(row->in_vol[s], 50);
        for (int k = 0; k < 11; ++k) EXPECT_EQ(row->mix_link[s][k], 0);
    }

    tXdsData* m = xds_data_create(row);
    // xds_data_create returns the same model that xds_data() later returns.
    ASSERT_EQ(m, xds_data());
    EXPECT_EQ(m->product, row);
    EXPECT_EQ(m->inputs, expected.inputs);
    EXPECT_EQ(m->outputs, expected.outputs);
    EXPECT_EQ(m->bands, 31);
    EXPECT_EQ(m->srate, 48000);
    EXPECT_STREQ(m->dev_name, expected.name);
    EXPECT_EQ(m->fw_version, 1);
    EXPECT_EQ(m->present_sources, expected.present_count);
    EXPECT_EQ(m->link_valid.load(), 0);

    for (int i = 0; i < expected.outputs; ++i) {
        SCOPED_TRACE(std::string(expected.name) + " output " + std::to_string(i));
        const tXdsOutput& o = m->output[i];
        EXPECT_EQ(o.spk_pos, expected.pos[i]);
        EXPECT_EQ(o.spk_band, expected.band[i]);
        EXPECT_EQ(o.spk_sub, 0);
        // Defaults per output: the speaker assignment from the lists, the crossover from the group
        // rule, flat gain, phase and delay, and the equaliser bypassed with 31 bands at the centre
        // table and q 4.32.
        const Xo x = expected_xover(expected.pos[i], expected.band[i], expected.wz36_xover);
        EXPECT_EQ(o.hp_freq, x.hp);
        EXPECT_EQ(o.hp_char, x.hpChar);
        EXPECT_EQ(o.hp_slope, x.hpSlope);
        EXPECT_EQ(o.lp_freq, x.lp);
        EXPECT_EQ(o.lp_char, x.lpChar);
        EXPECT_EQ(o.lp_slope, x.lpSlope);
        EXPECT_EQ(o.gain, 0.0f);
        EXPECT_EQ(o.mute, 0);
        EXPECT_EQ(o.phase_invert, 0);
        EXPECT_EQ(o.delay_ms, 0.0f);
        EXPECT_EQ(o.phase_deg, 0.0f);
        EXPECT_EQ(o.eq_bypass, 1);
        EXPECT_EQ(o.eq_mode, XDSP_EQ_PEQ);
        EXPECT_EQ(o.band_count, 31);
        for (int b = 0; b < 31; ++b) {
            EXPECT_EQ(o.band[b].enable, 0);
            EXPECT_EQ(o.band[b].type, 0);
            EXPECT_EQ(o.band[b].freq, kCentre31[b]);
            EXPECT_FLOAT_EQ(o.band[b].q, 4.32f);
            EXPECT_EQ(o.band[b].gain, 0.0f);
        }
    }

    // Mixers: columns = outputs; rows 2, the AUX rows for source 1 and the
    // main inputs for source 3; row i feeds output j when i == j mod rows.
    for (int s = 0; s < 11; ++s) {
        const tXdsMatrix& mx = m->matrix[s];
        // Example: KRVA615 source 3 has 8 rows and 10 columns, so output 9 is fed by row 1 (9 mod
        // 8); with 2 rows, even outputs take row 0 and odd outputs row 1.
        const int rows = s == 1 ? 2 : (s == 3 ? expected.inputs : 2);
        EXPECT_EQ(mx.rows, rows) << expected.name << " source " << s;
        EXPECT_EQ(mx.cols, expected.outputs);
        // The whole 22 by 24 array is scanned, so any set cell outside the used rows and columns
        // fails.
        for (int i = 0; i < 22; ++i)
            for (int j = 0; j < 24; ++j) {
                const bool on = i < rows && j < expected.outputs && i == j % rows;
                EXPECT_EQ(mx.cell[i][j], on ? 228 : 0)
                    << expected.name << " source " << s << " cell " << i << "," << j;
            }
    }

    for (int s = 0; s < 11; ++s) EXPECT_EQ(m->in_vol[s], 50);
    EXPECT_EQ(m->master_vol, 0.0f);
    EXPECT_EQ(m->master_mute, 0);
    EXPECT_EQ(m->cur_source, 3);
    EXPECT_EQ(m->mix_source, 0);
    EXPECT_EQ(m->boot_source, 0);
    EXPECT_EQ(m->cur_preset, 0);
    EXPECT_EQ(m->main_atten, 50);
    EXPECT_EQ(m->noise_gate, 5);
    EXPECT_FLOAT_EQ(m->power_on_delay, 0.2f);
    EXPECT_FLOAT_EQ(m->power_off_delay, 1.5f);
    EXPECT_EQ(m->power_save, 10);
    EXPECT_EQ(m->storage_status, 1);
    EXPECT_EQ(m->bt_status, 0);
    EXPECT_EQ(m->joint, 0);
    for (const tXdsZoneGain& z : m->zone) {
        EXPECT_EQ(z.gain, 0.0f);
        EXPECT_EQ(z.flag, 0);
    }
    for (float t : m->tone) EXPECT_EQ(t, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(AllProducts, ProductModel, ::testing::ValuesIn(products()),
                         [](const ::testing::TestParamInfo<ExpectedProduct>& info) {
                             return std::string(info.param.name);
                         });

TEST(ProductTable, RowsInOrderAndClosingRowNeverFound)
{
    // Exactly 10 rows, in the same order as products().
    ASSERT_EQ(xds_product_count, 10);
    for (int i = 0; i < xds_product_count; ++i)
        EXPECT_STREQ(xds_product_table[i].name, products()[i].name) << "row " << i;

    // The entry just past the count is a closing row with 4 inputs, 4 outputs, 15 bands and no
    // tables.
    const tProduct& closing = xds_product_table[xds_product_count];
    EXPECT_STREQ(closing.name, "unknow");
    EXPECT_EQ(closing.inputs, 4);
    EXPECT_EQ(closing.outputs, 4);
    EXPECT_EQ(closing.bands, 15);
    EXPECT_EQ(closing.source, nullptr);
    EXPECT_EQ(closing.xover, nullptr);

    // Lookup matches the exact name only: the closing row's name, a different case, a trailing
    // space, an empty string and null all give null.
    EXPECT_EQ(xds_product_find("unknow"), nullptr);
    EXPECT_EQ(xds_product_find("krva615"), nullptr);
    EXPECT_EQ(xds_product_find("KRVA615 "), nullptr);
    EXPECT_EQ(xds_product_find(""), nullptr);
    EXPECT_EQ(xds_product_find(nullptr), nullptr);
}

TEST(ProductTable, CrossoverTablesForEveryPositionAndBand)
{
    for (const ExpectedProduct& expected : products()) {
        const tProduct* row = xds_product_find(expected.name);
        ASSERT_NE(row, nullptr);
        // Common tables cover positions 0 to 12, the WZ36 table 0 to 14, each with bands 0 to 6.
        const int last = expected.wz36_xover ? 14 : 12;
        for (int pos = 0; pos <= last; ++pos)
            for (int band = 0; band < 7; ++band) {
                const int32_t* xo = xds_default_xover(row, pos, band);
                ASSERT_NE(xo, nullptr) << expected.name << " " << pos << "/" << band;
                const Xo x = expected_xover(pos, band, expected.wz36_xover);
                const int want[6] = {x.hp, x.hpChar, x.hpSlope, x.lp, x.lpChar, x.lpSlope};
                for (int k = 0; k < 6; ++k)
                    EXPECT_EQ(xo[k], want[k]) << expected.name << " position " << pos << " band "
                                              << band << " value " << k;
            }
    }
}

TEST(ProductTable, CrossoverLookUpOutsideTheAssignedGroups)
{
    const tProduct* common = xds_product_find("KRVA615");
    const tProduct* wz36 = xds_product_find("WZ36");
    ASSERT_TRUE(common && wz36);
    // Positions 9 to 12 fall in groups 5 and 6, which return an all-zero entry rather than null.
    for (int pos = 9; pos <= 12; ++pos)
        for (int band = 0; band < 7; ++band) {
            const int32_t* xo = xds_default_xover(common, pos, band);
            ASSERT_NE(xo, nullptr);
            for (int k = 0; k < 6; ++k) EXPECT_EQ(xo[k], 0) << pos << "/" << band;
        }
    // The common table ends at position 12; the WZ36 table reaches 14.
    EXPECT_EQ(xds_default_xover(common, 13, 0), nullptr);
    EXPECT_NE(xds_default_xover(wz36, 14, 6), nullptr);
    EXPECT_EQ(xds_default_xover(wz36, 15, 0), nullptr);
    // A negative position or a band of 7 is outside the table and gives null.
    EXPECT_EQ(xds_default_xover(common, -1, 0), nullptr);
    EXPECT_EQ(xds_default_xover(common, 1, 7), nullptr);
    // Positions 7-8: 250 Hz on the common table, 70 Hz on the WZ36 one.
    EXPECT_EQ(xds_default_xover(common, 7, 0)[0], 250);
    EXPECT_EQ(xds_default_xover(wz36, 8, 0)[0], 70);
}

TEST(ProductTable, FifteenBandEqualiserDefaults)
{
    tXdsOutput out;
    // The filler makes any field the call leaves alone non-zero, so the zero checks below prove
    // that the call wrote it.
    std::memset(&out, 0x5A, sizeof out);
    xds_output_eq_defaults(&out, 15);
    for (int b = 0; b < 15; ++b) {
        EXPECT_EQ(out.band[b].enable, 0);
        EXPECT_EQ(out.band[b].type, 0);
        EXPECT_EQ(out.band[b].freq, kCentre15[b]);
        // The 15-band default q is 2.145, against 4.32 for 31 bands.
        EXPECT_FLOAT_EQ(out.band[b].q, 2.145f);
        EXPECT_EQ(out.band[b].gain, 0.0f);
    }
    // Bands past the 15 in use must be cleared to a zero frequency, not left as filler.
    for (int b = 15; b < 31; ++b) EXPECT_EQ(out.band[b].freq, 0);
}

} // namespace
