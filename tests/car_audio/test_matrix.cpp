// Mixing matrix, sources, master and input volumes and the beat status
// getters, against the simulated processor.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dsp_sim.h"
#include "support/linked_sim.h"
#include "support/sim_requests.h"
#include "xds_data.h"
#include "xdsp_matrix_internal.h"
#include "xdsp_product_v2.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- argument checks --------------------------------------------------------

struct CheckCase {
    const char* what;
    // Invoked once, in table order, against the same linked simulator.
    std::function<int()> call;
    int expect;
};

// KRVA524: 8 outputs; AUX (source 1) has 2 rows, high level (3) 4 rows;
// source 8 is not present.
TEST(MatrixChecks, RangeAndPresenceComeBeforeAnyTraffic)
{
    // KRVA524 is linked to the simulator before any case runs, so any request not sent below is
    // the library's own choice.
    LinkedSim ls(linked_options("KRVA524"));
    ASSERT_EQ(ls.link_result(), 0);
    int e = -1, l = -1;
    // Arrays of 24 leave room beyond the 8 columns this product has.
    int es[24], ls24[24];
    // Sources run 1 to 10, columns 0 to 7, rows depend on the source, and input volumes run 0 to
    // 50; out-of-range indices give XDSP_ERR_RANGE, while the input, mix and default source
    // setters give XDSP_ERR_NOT_ALLOWED instead. The absent source 8 is refused for writes and
    // whole-row reads, but its single cell still reads from the model.
    const CheckCase cases[] = {
        {"get source 0", [&] { return xdsp_get_matrix(0, 0, 0, &e, &l); }, XDSP_ERR_RANGE},
        {"get source 11", [&] { return xdsp_get_matrix(11, 0, 0, &e, &l); }, XDSP_ERR_RANGE},
        {"oneline source 0", [&] { return xdsp_get_matrix_oneline(0, 0, es, ls24); }, XDSP_ERR_RANGE},
        {"set source 11", [&] { return xdsp_set_matrix(11, 0, 0, 1, 10); }, XDSP_ERR_RANGE},
        {"set source -1", [&] { return xdsp_set_matrix(-1, 0, 0, 1, 10); }, XDSP_ERR_RANGE},
        {"get AUX row 2", [&] { return xdsp_get_matrix(1, 2, 0, &e, &l); }, XDSP_ERR_RANGE},
        {"get high-level row 3", [&] { return xdsp_get_matrix(3, 3, 0, &e, &l); }, XDSP_OK},
        {"set high-level row 4", [&] { return xdsp_set_matrix(3, 4, 0, 1, 10); }, XDSP_ERR_RANGE},
        {"set row -1", [&] { return xdsp_set_matrix(1, -1, 0, 1, 10); }, XDSP_ERR_RANGE},
        {"oneline row 2", [&] { return xdsp_get_matrix_oneline(1, 2, es, ls24); }, XDSP_ERR_RANGE},
        {"get column 8", [&] { return xdsp_get_matrix(1, 0, 8, &e, &l); }, XDSP_ERR_RANGE},
        {"set column 8", [&] { return xdsp_set_matrix(1, 0, 8, 1, 10); }, XDSP_ERR_RANGE},
        {"set column -1", [&] { return xdsp_set_matrix(1, 0, -1, 1, 10); }, XDSP_ERR_RANGE},
        {"oneline absent source", [&] { return xdsp_get_matrix_oneline(8, 0, es, ls24); }, XDSP_ERR_NOT_ALLOWED},
        {"set absent source", [&] { return xdsp_set_matrix(8, 0, 0, 1, 10); }, XDSP_ERR_NOT_ALLOWED},
        {"get absent source reads the model", [&] { return xdsp_get_matrix(8, 0, 0, &e, &l); }, XDSP_OK},
        {"input volume source 0", [&] { return xdsp_dev_sys_set_inupt_volume(0, 10); }, XDSP_ERR_RANGE},
        {"input volume source 11", [&] { return xdsp_dev_sys_set_inupt_volume(11, 10); }, XDSP_ERR_RANGE},
        {"input volume 51", [&] { return xdsp_dev_sys_set_inupt_volume(1, 51); }, XDSP_ERR_RANGE},
        {"input volume -1", [&] { return xdsp_dev_sys_set_inupt_volume(1, -1); }, XDSP_ERR_RANGE},
        {"get input volume source 11", [&] { return xdsp_dev_sys_get_inupt_volume(11, &e); }, XDSP_ERR_RANGE},
        {"input source 0", [] { return xdsp_dev_sys_set_input_source(0); }, XDSP_ERR_NOT_ALLOWED},
        {"input source 11", [] { return xdsp_dev_sys_set_input_source(11); }, XDSP_ERR_NOT_ALLOWED},
        {"mix source -1", [] { return xdsp_dev_sys_set_mix_source(-1); }, XDSP_ERR_NOT_ALLOWED},
        {"mix source 11", [] { return xdsp_dev_sys_set_mix_source(11); }, XDSP_ERR_NOT_ALLOWED},
        {"default source 11", [] { return xdsp_dev_sys_set_default_source(11); }, XDSP_ERR_NOT_ALLOWED},
    };
    for (const CheckCase& c : cases) {
        EXPECT_EQ(c.call(), c.expect) << c.what;
    }
    // Not one case sent a request, not even the two XDSP_OK getters, which answer from the model.
    ASSERT_TRUE(ls.sim().wait_idle());
    EXPECT_TRUE(requests_of(ls.sim()).empty());
}

// ---- matrix writes ------------------------------------------------------------

struct CellCase {
    int source, row, column, enable, level;
    std::uint8_t cell;       // on the wire and in both models
    // What xdsp_get_matrix returns after the write.
    int readEnable, readLevel;
};

TEST(MatrixWrite, SendsOneRowAndStoresTheCellOnBothSides)
{
    // A cell is bit 7 for enable and bits 0 to 6 for level: source 3 gives 0x80 | 100 = 0xE4.
    // Enable 2 has bit 0 clear, giving 0x32; enable -1 has it set, giving 0x80. A routed level of
    // 127 would make 0xFF, so it goes out as 0xFE and reads back 126; unrouted 127 stays 0x7F.
    const CellCase cases[] = {
        {3, 0, 2, 1, 100, 0xE4, 1, 100},
        {1, 1, 0, 2, 50, 0x32, 0, 50},    // only bit 0 of enable counts
        {1, 0, 7, 1, 200, 0xC8, 1, 72},   // 200 & 0x7F
        {2, 1, 3, 1, 127, 0xFE, 1, 126},  // routed at 127 would be the unchanged marker
        {10, 0, 0, 0, 127, 0x7F, 0, 127},
        {4, 0, 1, -1, 0, 0x80, 1, 0},
    };
    LinkedSim ls(linked_options("KRVA524"));
    ASSERT_EQ(ls.link_result(), 0);
    for (const CellCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " row " << c.row << " column " << c.column);
        // The processor state before the write, so the expected mixer differs from it in one cell
        // only.
        const dsp_sim::State before = ls.sim().state();
        ls.sim().clear_log();
        ASSERT_EQ(xdsp_set_matrix(c.source, c.row, c.column, c.enable, c.level), 0);
        ASSERT_TRUE(ls.sim().wait_idle());
        const auto rq = requests_of(ls.sim());
        ASSERT_EQ(rq.size(), 1u);
        EXPECT_EQ(rq[0].command, 0x0305);
        // Payload: source, row, a 1, then one byte per output, all 0xFF except the written column;
        // the first case gives 03 00 01 FF FF E4 FF FF FF FF FF.
        Bytes expect(3 + 8, 0xFF);
        expect[0] = static_cast<std::uint8_t>(c.source);
        expect[1] = static_cast<std::uint8_t>(c.row);
        expect[2] = 1;
        expect[3 + c.column] = c.cell;
        EXPECT_EQ(rq[0].payload, expect);

        dsp_sim::Mixer want = before.mixers[c.source];
        want.at(c.row, c.column) = c.cell;
        // The processor changed that cell and nothing else in that source's mixer.
        EXPECT_EQ(ls.sim().state().mixers[c.source], want);
        int e = -1, l = -1;
        // The getter splits the cell back: bit 7 to enable, the low seven bits to level.
        ASSERT_EQ(xdsp_get_matrix(c.source, c.row, c.column, &e, &l), 0);
        EXPECT_EQ(e, c.readEnable);
        EXPECT_EQ(l, c.readLevel);

        // The whole row read from the model matches the processor's row column by column, so the
        // model holds the same cells as the processor.
        int es[8], lv[8];
        ASSERT_EQ(xdsp_get_matrix_oneline(c.source, c.row, es, lv), 0);
        for (int j = 0; j < 8; ++j) {
            const std::uint8_t cell = want.at(c.row, j);
            EXPECT_EQ(es[j], (cell & 0x80) ? 1 : 0) << "column " << j;
            EXPECT_EQ(lv[j], cell & 0x7F) << "column " << j;
        }
    }
}

TEST(MatrixWrite, FailedRequestLeavesTheModel)
{
    LinkedSim ls(linked_options("KRVA524"));
    ASSERT_EQ(ls.link_result(), 0);
    int e0 = -1, l0 = -1;
    ASSERT_EQ(xdsp_get_matrix(1, 0, 0, &e0, &l0), 0);

    // Neither a lost request (XDSP_ERR_TIMEOUT) nor a bad-index answer (XDSP_ERR_RANGE) may change
    // the stored cell, checked against the reading taken before.
    ls.sim().add_fault(0x0305, dsp_sim::Fault::drop(), 1);
    EXPECT_EQ(xdsp_set_matrix(1, 0, 0, 0, 5), XDSP_ERR_TIMEOUT);
    ls.sim().add_fault(0x0305, dsp_sim::Fault::answer(dsp_sim::status::kBadIndex), 1);
    EXPECT_EQ(xdsp_set_matrix(1, 0, 0, 0, 5), XDSP_ERR_RANGE);

    int e = -1, l = -1;
    ASSERT_EQ(xdsp_get_matrix(1, 0, 0, &e, &l), 0);
    EXPECT_EQ(e, e0);
    EXPECT_EQ(l, l0);
}

// The product's mixer link table: a write follows into the same cell of each
// linked source that has that row and column.
TEST(MatrixWrite, LinkedSourcesFollowOnlyWhereTheCellExists)
{
    // Opened without a link; xdsp_matrix_store_cell is called directly on the model, so no traffic
    // is involved.
    LinkedSim ls(linked_options("KRVA524", false));
    ASSERT_EQ(ls.open_result(), 0);
    tXdsData* m = xds_data();
    // A copy of the product with its own link table: links[s] lists the sources that follow s,
    // ending at 0, and the model's own product is left as it was.
    tProduct linked = *m->product;
    int32_t links[XDS_SOURCES][XDS_SOURCES] = {};
    links[3][0] = 1;   // high level (4 rows) -> AUX (2 rows), then source 2
    links[3][1] = 2;
    links[3][2] = 0;
    links[3][3] = 4;   // after the end marker: not followed
    links[5][0] = 12;  // not a source code
    linked.mix_link = links;

    const std::uint8_t before4 = m->matrix[4].cell[1][5];
    // Writing source 3 row 1 follows into sources 1 and 2, stops at the 0, and never reaches
    // source 4.
    xdsp_matrix_store_cell(m, &linked, 3, 1, 5, 0x9A);
    EXPECT_EQ(m->matrix[3].cell[1][5], 0x9A);
    EXPECT_EQ(m->matrix[1].cell[1][5], 0x9A);
    EXPECT_EQ(m->matrix[2].cell[1][5], 0x9A);
    EXPECT_EQ(m->matrix[4].cell[1][5], before4);

    // Row 3 exists for the high-level source only: its linked sources have
    // two rows, and nothing is written past them.
    const std::uint8_t aux_row2 = m->matrix[1].cell[2][5];
    xdsp_matrix_store_cell(m, &linked, 3, 3, 5, 0x91);
    EXPECT_EQ(m->matrix[3].cell[3][5], 0x91);
    // Sources 1 and 2 keep zero at row index 3 and AUX row 2 is unchanged, so only source 3 took
    // the write.
    EXPECT_EQ(m->matrix[1].cell[3][5], 0);
    EXPECT_EQ(m->matrix[1].cell[2][5], aux_row2);
    EXPECT_EQ(m->matrix[2].cell[3][5], 0);

    xdsp_matrix_store_cell(m, &linked, 5, 0, 0, 0x85);  // a bad link entry is skipped
    // Code 12 is passed over, and the write to source 5 itself still lands.
    EXPECT_EQ(m->matrix[5].cell[0][0], 0x85);
}

// ---- sources, volumes ------------------------------------------------------

struct RequestCase {
    const char* what;
    std::function<int()> call;
    int command;
    // Expected payload, compared byte for byte; 0xFF bytes are the fields the request leaves
    // unchanged.
    Bytes payload;
    std::function<void(const dsp_sim::State&)> processor;  // what the processor holds afterwards
    std::function<void()> model;                           // what the getters read afterwards
};

TEST(SourcesAndVolumes, RequestsCarryOnlyTheirOwnField)
{
    LinkedSim ls(linked_options("KRVA524"));
    ASSERT_EQ(ls.link_result(), 0);
    // Snapshot used by the processor checks, which compare whole arrays with one index changed.
    const dsp_sim::State start = ls.sim().state();
    // Cases run in order on one simulator, so the mix-source case expects the input source 4 left
    // by the case before it. Master volume goes out as (dB + 60) * 10, low byte first, then the
    // mute byte: -12.5 dB gives 475, or 0xDB 0x01. The linear scale is dB + 60, so 47.5 truncates
    // to 47, 75 is +15 dB (750), and -75 dB is held at -60 dB, giving 0. Mute -1 goes out as 0,
    // and source n's input volume sits at byte n - 1.
    const RequestCase cases[] = {
        {"input source 4", [] { return xdsp_dev_sys_set_input_source(4); }, 0x0303, {0x04, 0xFF},
         [&](const dsp_sim::State& s) { EXPECT_EQ(s.source[0], 4); EXPECT_EQ(s.source[1], start.source[1]); },
         [] { int v = -1; ASSERT_EQ(xdsp_dev_sys_get_input_source(&v), 0); EXPECT_EQ(v, 4); }},
        {"mix source 0 is accepted", [] { return xdsp_dev_sys_set_mix_source(0); }, 0x0303, {0xFF, 0x00},
         [](const dsp_sim::State& s) { EXPECT_EQ(s.source[0], 4); EXPECT_EQ(s.source[1], 0); },
         [] { int v = -1; ASSERT_EQ(xdsp_dev_sys_get_mix_source(&v), 0); EXPECT_EQ(v, 0); }},
        {"mix source 6", [] { return xdsp_dev_sys_set_mix_source(6); }, 0x0303, {0xFF, 0x06},
         [](const dsp_sim::State& s) { EXPECT_EQ(s.source[1], 6); },
         [] { int v = -1; ASSERT_EQ(xdsp_dev_sys_get_mix_source(&v), 0); EXPECT_EQ(v, 6); }},
        {"default source 7", [] { return xdsp_dev_sys_set_default_source(7); }, 0x0403,
         {0xFF, 0xFF, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         [&](const dsp_sim::State& s) {
             auto want = start.sys1;
             // Only index 2, the default source, may differ from the start.
             want[2] = 7;
             EXPECT_EQ(s.sys1, want);
         },
         [] { int v = -1; ASSERT_EQ(xdsp_dev_sys_get_default_source(&v), 0); EXPECT_EQ(v, 7); }},
        {"master -12.5 dB muted", [] { return xdsp_dev_sys_set_main_volume(-12.5f, 1); }, 0x0301,
         {0xDB, 0x01, 0x01},  // 475
         [](const dsp_sim::State& s) { EXPECT_EQ(s.master, (std::array<std::uint8_t, 3>{0xDB, 0x01, 0x01})); },
         [] {
             float db = 0;
             int mute = -1, lin = -1;
             ASSERT_EQ(xdsp_dev_sys_get_main_volume(&db, &mute), 0);
             EXPECT_FLOAT_EQ(db, -12.5f);
             EXPECT_EQ(mute, 1);
             ASSERT_EQ(xdsp_dev_sys_get_main_volume_linear(&lin, &mute), 0);
             EXPECT_EQ(lin, 47);  // truncated
         }},
        {"master linear 75 is +15 dB", [] { return xdsp_dev_sys_set_main_volume_linear(75, 0); }, 0x0301,
         {0xEE, 0x02, 0x00},  // 750
         nullptr,
         [] { float db = 0; int mute = -1; ASSERT_EQ(xdsp_dev_sys_get_main_volume(&db, &mute), 0); EXPECT_FLOAT_EQ(db, 15.0f); }},
        {"master below -60 dB goes out as -60 dB", [] { return xdsp_dev_sys_set_main_volume(-75.0f, 0); },
         0x0301, {0x00, 0x00, 0x00}, nullptr,
         [] { float db = 0; int mute = -1; ASSERT_EQ(xdsp_dev_sys_get_main_volume(&db, &mute), 0); EXPECT_FLOAT_EQ(db, -60.0f); }},
        {"master mute -1 is not the unchanged marker", [] { return xdsp_dev_sys_set_main_volume(0.0f, -1); },
         0x0301, {0x58, 0x02, 0x00}, nullptr,
         [] { float db = 0; int mute = -1; ASSERT_EQ(xdsp_dev_sys_get_main_volume(&db, &mute), 0); EXPECT_EQ(mute, 0); }},
        {"input volume 0 for source 1", [] { return xdsp_dev_sys_set_inupt_volume(1, 0); }, 0x0407,
         {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         [&](const dsp_sim::State& s) {
             auto want = start.input_volume;
             // Source 1 is index 0; every other source's volume stays as it was at the start.
             want[0] = 0;
             EXPECT_EQ(s.input_volume, want);
         },
         [] { int v = -1; ASSERT_EQ(xdsp_dev_sys_get_inupt_volume(1, &v), 0); EXPECT_EQ(v, 0); }},
        {"input volume 50 for source 6", [] { return xdsp_dev_sys_set_inupt_volume(6, 50); }, 0x0407,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x32, 0xFF, 0xFF, 0xFF, 0xFF},
         [](const dsp_sim::State& s) { EXPECT_EQ(s.input_volume[5], 50); },
         [] { int v = -1; ASSERT_EQ(xdsp_dev_sys_get_inupt_volume(6, &v), 0); EXPECT_EQ(v, 50); }},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.what);
        ls.sim().clear_log();
        ASSERT_EQ(c.call(), 0);
        ASSERT_TRUE(ls.sim().wait_idle());
        const auto rq = requests_of(ls.sim());
        ASSERT_EQ(rq.size(), 1u);
        EXPECT_EQ(rq[0].command, c.command);
        EXPECT_EQ(rq[0].payload, c.payload);
        // The processor check is optional; the model check runs for every case.
        if (c.processor) c.processor(ls.sim().state());
        c.model();
    }
}

// Each of the three setters meets a busy answer and must return XDSP_ERR_BUSY without touching the
// model.
TEST(SourcesAndVolumes, RefusedRequestLeavesTheModel)
{
    LinkedSim ls(linked_options("KRVA615"));
    ASSERT_EQ(ls.link_result(), 0);
    int src = -1, vol = -1;
    float db = 1;
    int mute = -1;
    ASSERT_EQ(xdsp_dev_sys_get_input_source(&src), 0);
    ASSERT_EQ(xdsp_dev_sys_get_inupt_volume(2, &vol), 0);
    ASSERT_EQ(xdsp_dev_sys_get_main_volume(&db, &mute), 0);

    for (int cmd : {0x0303, 0x0407, 0x0301})
        ls.sim().add_fault(static_cast<std::uint16_t>(cmd), dsp_sim::Fault::answer(dsp_sim::status::kBusy), 1);
    // Each new value differs from the current one (input source 2 becomes 4, otherwise 2), so an
    // unchanged reading afterwards proves the model kept its value.
    EXPECT_EQ(xdsp_dev_sys_set_input_source(src == 2 ? 4 : 2), XDSP_ERR_BUSY);
    EXPECT_EQ(xdsp_dev_sys_set_inupt_volume(2, vol == 7 ? 8 : 7), XDSP_ERR_BUSY);
    EXPECT_EQ(xdsp_dev_sys_set_main_volume(db - 3.0f, !mute), XDSP_ERR_BUSY);

    int src2 = -1, vol2 = -1, mute2 = -1;
    float db2 = 1;
    ASSERT_EQ(xdsp_dev_sys_get_input_source(&src2), 0);
    ASSERT_EQ(xdsp_dev_sys_get_inupt_volume(2, &vol2), 0);
    ASSERT_EQ(xdsp_dev_sys_get_main_volume(&db2, &mute2), 0);
    EXPECT_EQ(src2, src);
    EXPECT_EQ(vol2, vol);
    EXPECT_FLOAT_EQ(db2, db);
    EXPECT_EQ(mute2, mute);
}

// ---- beat status bytes -------------------------------------------------------

TEST(StatusBytes, StorageCountsOnlyWhileConnected)
{
    {
        // Opened but not linked, with the four status bytes written straight into the model.
        LinkedSim ls(linked_options("KRVA615", false));
        ASSERT_EQ(ls.open_result(), 0);
        tXdsData* m = xds_data();
        m->storage_status = 1;
        m->bt_status = 2;
        m->aptx_status = 3;
        m->uac_status = 4;
        // The storage byte reads as 0 until linked, while the other three getters return the
        // model's bytes as they are.
        EXPECT_EQ(xdsp_get_udisk(), 0);  // not connected
        EXPECT_EQ(xdsp_get_btStatus(), 2);
        EXPECT_EQ(xdsp_get_AptxStatus(), 3);
        EXPECT_EQ(xdsp_get_UacStatus(), 4);
        ASSERT_EQ(ls.link(), 0);
        EXPECT_EQ(xdsp_get_udisk(), 1);
    }
    // Closed: the model keeps its bytes, the getters answer as before open.
    EXPECT_EQ(xdsp_get_udisk(), 0);
    EXPECT_EQ(xdsp_get_btStatus(), 0);
    EXPECT_EQ(xdsp_get_AptxStatus(), 0);
    EXPECT_EQ(xdsp_get_UacStatus(), 0);
}

// ---- not open and not linked ---------------------------------------------------

TEST(MatrixNotOpen, GettersAndCheckedSettersFailWhileTheOthersKeepTheModel)
{
    // Closes first so the library is certainly not open, whatever ran before.
    xdsp_close();
    int a = 0, b = 0;
    float f = 0;
    int es[24], lv[24];
    EXPECT_EQ(xdsp_get_matrix(1, 0, 0, &a, &b), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_get_matrix_oneline(1, 0, es, lv), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_set_matrix(1, 0, 0, 1, 1), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_sys_get_input_source(&a), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_sys_set_input_source(2), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_sys_get_mix_source(&a), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_sys_get_default_source(&a), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_sys_set_default_source(2), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_sys_get_main_volume(&f, &a), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_sys_get_main_volume_linear(&a, &b), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_sys_get_inupt_volume(1, &a), XDSP_ERR_FAILED);
    EXPECT_EQ(xdsp_dev_sys_set_inupt_volume(1, 1), XDSP_ERR_FAILED);
    // These two have no open check and work on the model.
    EXPECT_EQ(xdsp_dev_sys_set_mix_source(3), XDSP_OK);
    EXPECT_EQ(xds_data()->mix_source, 3);
    EXPECT_EQ(xdsp_dev_sys_set_main_volume_linear(40, 1), XDSP_OK);
    // Linear 40 is 40 - 60 = -20 dB, stored in the model.
    EXPECT_FLOAT_EQ(xds_data()->master_vol, -20.0f);
    // 12 is still refused, so the source range check runs even without the open check.
    EXPECT_EQ(xdsp_dev_sys_set_mix_source(12), XDSP_ERR_NOT_ALLOWED);
}

TEST(MatrixNotLinked, SettersChangeTheModelAlone)
{
    // Opened without a link: each setter returns 0 and only the model changes.
    LinkedSim ls(linked_options("KRVA524", false));
    ASSERT_EQ(ls.open_result(), 0);
    EXPECT_EQ(xdsp_set_matrix(1, 1, 6, 1, 33), 0);
    EXPECT_EQ(xdsp_dev_sys_set_input_source(9), 0);
    EXPECT_EQ(xdsp_dev_sys_set_inupt_volume(9, 12), 0);
    int e = -1, l = -1, v = -1;
    ASSERT_EQ(xdsp_get_matrix(1, 1, 6, &e, &l), 0);
    EXPECT_EQ(e, 1);
    EXPECT_EQ(l, 33);
    ASSERT_EQ(xdsp_dev_sys_get_input_source(&v), 0);
    EXPECT_EQ(v, 9);
    ASSERT_EQ(xdsp_dev_sys_get_inupt_volume(9, &v), 0);
    EXPECT_EQ(v, 12);
    ASSERT_TRUE(ls.sim().wait_idle());
    // No request went out for any of the three setters.
    EXPECT_TRUE(requests_of(ls.sim()).empty());
}

}  // namespace
