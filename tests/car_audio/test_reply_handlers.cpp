// The command table, the reply dispatcher, and the replies of the link,
// keep-alive, output, equaliser, mixer, tone and limiter commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "audiomsg.h"
#include "qzt_log.h"
#include "support/reply_fixture.h"
#include "xds_cmd.h"
#include "xds_wire.h"
#include "xdsp_product_v2.h"

namespace {

// ---------------------------------------------------------------- table ----

TEST(CmdTable, AllIdsOnceInOrderClosedByEndRow)
{
    // The expected ids in table order. The list is ascending, so the table is checked to be sorted
    // as well as complete.
    const int ids[XDS_CMD_COUNT] = {
        0x0101, 0x0102, 0x0103, 0x0108, 0x0109, 0x010a, 0x010b, 0x0201, 0x0202, 0x0203, 0x0205,
        0x0206, 0x0301, 0x0302, 0x0303, 0x0304, 0x0305, 0x0306, 0x0307, 0x0308, 0x0309, 0x030a,
        0x030b, 0x030c, 0x030d, 0x030e, 0x030f, 0x0310, 0x0311, 0x0401, 0x0402, 0x0403, 0x0404,
        0x0405, 0x0406, 0x0407, 0x0408, 0x0409, 0x040a, 0x040b, 0x040c, 0x040d, 0x040e, 0x0410,
        0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0501, 0x0502, 0x0503,
        0x0601, 0x0602, 0x0603, 0x0604, 0x0605, 0x0606};
    // Each row must have its id in place and a real name, and it must be the row that xds_cmd_find
    // returns for that id.
    for (int i = 0; i < XDS_CMD_COUNT; ++i) {
        EXPECT_EQ(xds_cmd_table[i].id, ids[i]) << i;
        ASSERT_NE(xds_cmd_table[i].name, nullptr);
        EXPECT_NE(std::string(xds_cmd_table[i].name), "null");
        EXPECT_EQ(xds_cmd_find(ids[i]), &xds_cmd_table[i]);
    }
    // The end row after the last command has id 0xFFFF, the name "null" and no handler. Loops over
    // the table stop at it, and find never returns it.
    EXPECT_EQ(xds_cmd_table[XDS_CMD_COUNT].id, 0xFFFF);
    EXPECT_STREQ(xds_cmd_table[XDS_CMD_COUNT].name, "null");
    EXPECT_EQ(xds_cmd_table[XDS_CMD_COUNT].handler, nullptr);
    EXPECT_EQ(xds_cmd_find(0xFFFF), nullptr);
    // An id outside the table also finds nothing.
    EXPECT_EQ(xds_cmd_find(0x0700), nullptr);
}

TEST(CmdTable, NamesOfSomeRows)
{
    EXPECT_STREQ(xds_cmd_find(0x0101)->name, "link");
    EXPECT_STREQ(xds_cmd_find(0x0203)->name, "outChn");
    EXPECT_STREQ(xds_cmd_find(0x0206)->name, "eqCopy");
    EXPECT_STREQ(xds_cmd_find(0x0412)->name, "sysEncypt");
    EXPECT_STREQ(xds_cmd_find(0x0606)->name, "playbackSongInfo");
}

// ----------------------------------------------------------- dispatcher ----

using DispatchTest = ReplyTest;

TEST_F(DispatchTest, ContextStatusUnknownAndAcknowledgedIds)
{
    const std::uint8_t b[20] = {};
    // The first two calls fail before the payload matters. A null model gives FAIL, and so does a
    // nonzero processor status.
    EXPECT_EQ(xds_dispatch_reply(nullptr, 0x0202, 0, b, 20), AMSG_ST_FAIL);
    EXPECT_EQ(xds_dispatch_reply(m, 0x0202, 3, b, 20), AMSG_ST_FAIL);
    // Ids missing from the table, and the end row's own id, are answered NOT_ALLOWED rather than
    // FAIL.
    EXPECT_EQ(xds_dispatch_reply(m, 0x0700, 0, b, 1), AMSG_ST_NOT_ALLOWED);
    EXPECT_EQ(xds_dispatch_reply(m, 0xFFFF, 0, b, 1), AMSG_ST_NOT_ALLOWED);
    // Rows without handler are a plain acknowledgement.
    for (int id : {0x0102, 0x0201, 0x0203, 0x0410, 0x040b, 0x040d, 0x0409}) expect_refused(id, {1, 2, 3}, 0);
}

TEST_F(DispatchTest, MissingPayloadPointerIsAnEmptyPayload)
{
    // A null payload is read as zero bytes whatever length is passed. The beat needs 8 bytes and
    // the device report at least 1, so both calls are BAD_LENGTH and no beat is recorded.
    EXPECT_EQ(xds_dispatch_reply(m, 0x0103, 0, nullptr, 8), AMSG_ST_BAD_LENGTH);
    EXPECT_EQ(xds_dispatch_reply(m, 0x0109, 0, nullptr, 0), AMSG_ST_BAD_LENGTH);
    EXPECT_EQ(recorded_beats(), 0);
}

// Every handler, fed payloads of every length up to a few hundred bytes and
// a few longer ones with changing contents, reads only inside the payload
// (checked by the address sanitizer) and answers a defined status.
TEST_F(DispatchTest, NoHandlerReadsBeyondItsPayload)
{
    // A fixed seed and the classic rand() linear congruential step give the same byte stream on
    // every run, so a failure can be reproduced. Bits 16..23 of the state become each byte.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    std::vector<int> lengths;
    for (int n = 0; n <= 300; ++n) lengths.push_back(n);
    // Adds lengths around 512 and 1024 to probe the boundaries near those sizes.
    for (int n : {511, 512, 513, 514, 515, 516, 517, 1023, 1024}) lengths.push_back(n);
    // The level is set back to 4 at the end. EXPECT failures do not return early, so that line is
    // reached even when checks fail.
    qzt_log_set_level(0);  // thousands of refusals: keep the console quiet
    for (const tXdsCmdRow* row = xds_cmd_table; row->id != 0xFFFF; ++row) {
        if (!row->handler) continue;
        for (int n : lengths) {
            for (int fill = 0; fill < 3; ++fill) {
                Bytes p(static_cast<std::size_t>(n));
                // Fill 0 sets every byte to 0xFF, the unchanged marker in many records. Fill 1 is
                // random. Fill 2 keeps each byte below 16, so index and count fields pass their
                // checks more often and the handler reads further.
                for (auto& b : p) b = fill == 0 ? 0xFF : (fill == 1 ? next() : static_cast<std::uint8_t>(next() & 0x0F));
                const int st = reply(row->id, p);
                // Any other status, or a sanitizer report, fails the test.
                EXPECT_TRUE(st == 0 || st == AMSG_ST_BAD_LENGTH || st == AMSG_ST_BAD_INDEX)
                    << std::hex << row->id << " len " << std::dec << n << " status " << st;
            }
        }
    }
    qzt_log_set_level(4);
}

// ------------------------------------------------------- link family ----

using LinkReplyTest = ReplyTest;

TEST_F(LinkReplyTest, LinkReplyStoresBlocksNameAndVersion)
{
    // Link reply layout: 32 handshake bytes, 16 bytes of block 1, a 16-byte name, 16 bytes of
    // block 2 and a 16-bit version, 82 bytes in all.
    Bytes p;
    for (int i = 0; i < 32; ++i) p.push_back(static_cast<std::uint8_t>(0xA0 + i));
    for (int i = 0; i < 16; ++i) p.push_back(static_cast<std::uint8_t>(i));
    Bytes name(16, 0);
    std::memcpy(name.data(), "KRVA524", 7);
    p.insert(p.end(), name.begin(), name.end());
    for (int i = 0; i < 16; ++i) p.push_back(static_cast<std::uint8_t>(0x50 + i));
    // put16 writes little-endian, so the version arrives as 03 02 and reads back as 0x0203.
    put16(p, 0x0203);
    ASSERT_EQ(reply(0x0101, p), 0);
    EXPECT_STREQ(m->dev_name, "KRVA524");
    EXPECT_EQ(m->fw_version, 0x0203);
    EXPECT_EQ(m->hs_response[0], 0xA0);
    EXPECT_EQ(m->hs_response[31], 0xA0 + 31);
    EXPECT_EQ(m->hs_block1[15], 15);
    EXPECT_EQ(m->hs_block2[0], 0x50);

    // A name filling all 16 bytes stays terminated.
    std::memset(p.data() + 48, 'Z', 16);
    ASSERT_EQ(reply(0x0101, p), 0);
    EXPECT_EQ(std::string(m->dev_name), std::string(16, 'Z'));

    // One byte short of 82 is refused.
    p.resize(81);
    expect_refused(0x0101, p, AMSG_ST_BAD_LENGTH);
}

TEST_F(LinkReplyTest, BeatReplyFillsSnapshotAndAcknowledges)
{
    Bytes p;
    // 0x0258 = 600 is the 0 dB point of the volume coding (value - 600) / 10. It is followed by
    // the mute, storage, source, bt, aptx and uac bytes, 8 bytes in all.
    put16(p, 0x0258);
    p.insert(p.end(), {1, 0, 11, 2, 3, 4});
    ASSERT_EQ(reply(0x0103, p), 0);
    EXPECT_EQ(recorded_beats(), 1);
    EXPECT_FLOAT_EQ(m->beat.master_vol, 0.0f);
    EXPECT_EQ(m->beat.master_mute, 1);
    EXPECT_EQ(m->beat.storage, 0);
    EXPECT_EQ(m->beat.source, 11) << "a source outside 1..10 is kept, not refused";
    EXPECT_EQ(m->beat.bt, 2);
    EXPECT_EQ(m->beat.aptx, 3);
    EXPECT_EQ(m->beat.uac, 4);
    EXPECT_EQ(m->cur_source, 3) << "the model's own source is the acknowledgement's business";

    // Seven bytes are refused, and the beat count stays at 1.
    p.pop_back();
    expect_refused(0x0103, p, AMSG_ST_BAD_LENGTH);
    EXPECT_EQ(recorded_beats(), 1);
}

TEST_F(LinkReplyTest, SourceListKeepsOnlyOneAndTwo)
{
    // Ten bytes give sources 1..10. Only the values 1 and 2 are kept; any other value (0, 3, 0xFF)
    // is stored as 0, and slot 0 stays 0.
    ASSERT_EQ(reply(0x0108, {1, 2, 0, 3, 0xFF, 1, 2, 1, 0, 2}), 0);
    const int expect[11] = {0, 1, 2, 0, 0, 0, 1, 2, 1, 0, 2};
    for (int s = 0; s < 11; ++s) EXPECT_EQ(m->src_avail[s], expect[s]) << s;
    expect_refused(0x0108, Bytes(9, 1), AMSG_ST_BAD_LENGTH);
}

TEST_F(LinkReplyTest, DeviceReportAndCascade)
{
    // A first byte of 0 reports nothing. A first byte of 1 raises one device report with no data,
    // and trailing bytes are allowed.
    ASSERT_EQ(reply(0x0109, {0}), 0);
    EXPECT_TRUE(recorded_reports().empty());
    ASSERT_EQ(reply(0x0109, {1, 9}), 0);
    ASSERT_EQ(recorded_reports().size(), 1u);
    EXPECT_EQ(recorded_reports()[0].type, XDSP_REPORT_DEVICE);
    EXPECT_EQ(recorded_reports()[0].data, nullptr);
    expect_refused(0x0109, {}, AMSG_ST_BAD_LENGTH);

    // The cascade reply is a single byte, stored as it comes.
    ASSERT_EQ(reply(0x010b, {7}), 0);
    EXPECT_EQ(m->cascade, 7);
    expect_refused(0x010b, {}, AMSG_ST_BAD_LENGTH);
}

// ------------------------------------------------------ output family ----

// A channel record for output ch with every field unchanged.
Bytes channel_unchanged(int ch)
{
    // 0xFF in every field is the unchanged marker, so only the channel index in byte 0 is set.
    Bytes p(20, 0xFF);
    p[0] = static_cast<std::uint8_t>(ch);
    return p;
}

using ChannelReplyTest = ReplyTest;

TEST_F(ChannelReplyTest, FullRecordReplacesEveryField)
{
    Bytes p{2};
    // The speaker word holds the position in bits 10..15, the band in bits 4..9 and the sub-index
    // in bits 0..3. (3 << 10) | (6 << 4) | 5 = 0x0C65.
    put16(p, (3u << 10) | (6u << 4) | 5u);  // rear left subwoofer, sub-index 5
    put16(p, 565);                           // -3.5 dB
    p.insert(p.end(), {1, 1});               // phase invert, mute
    put16(p, 12500);                         // 12.5 ms
    p.push_back(16);                         // 90 degrees
    put16(p, 80);
    p.insert(p.end(), {4, 2});               // hp slope code, characteristic
    put16(p, 3000);
    p.insert(p.end(), {8, 1});
    p.insert(p.end(), {1, 1});               // equaliser active, graphic
    ASSERT_EQ(p.size(), 20u);
    ASSERT_EQ(reply(0x0202, p), 0);
    const tXdsOutput& o = m->output[2];
    EXPECT_EQ(o.spk_pos, 3);
    EXPECT_EQ(o.spk_band, 6);
    EXPECT_EQ(o.spk_sub, 5);
    // 565 decodes as (565 - 600) / 10.
    EXPECT_FLOAT_EQ(o.gain, -3.5f);
    EXPECT_EQ(o.phase_invert, 1);
    EXPECT_EQ(o.mute, 1);
    // The delay is in thousandths of a millisecond: 12500 gives 12.5 ms.
    EXPECT_FLOAT_EQ(o.delay_ms, 12.5f);
    // Each phase step is 5.625 degrees, so 16 steps give 90 degrees.
    EXPECT_FLOAT_EQ(o.phase_deg, 90.0f);
    EXPECT_EQ(o.hp_freq, 80);
    EXPECT_EQ(o.hp_slope, 4);
    EXPECT_EQ(o.hp_char, 2);
    EXPECT_EQ(o.lp_freq, 3000);
    EXPECT_EQ(o.lp_slope, 8);
    EXPECT_EQ(o.lp_char, 1);
    // Equaliser byte 1 means active, which clears eq_bypass.
    EXPECT_EQ(o.eq_bypass, 0);
    EXPECT_EQ(o.eq_mode, 1);
}

TEST_F(ChannelReplyTest, UnchangedMarkersLeaveFields)
{
    // A record made only of markers is accepted with status 0.
    expect_refused(0x0202, channel_unchanged(0), 0);

    // Speaker word all ones: the role stays, the gain still applies.
    Bytes p = channel_unchanged(1);
    p[3] = 0x58;
    p[4] = 0x02;  // 0 dB
    // The role is captured before the gain is forced to -10, so the 0 dB write shows.
    const tXdsOutput before = m->output[1];
    m->output[1].gain = -10.0f;
    ASSERT_EQ(reply(0x0202, p), 0);
    EXPECT_EQ(m->output[1].spk_pos, before.spk_pos);
    EXPECT_EQ(m->output[1].spk_band, before.spk_band);
    EXPECT_FLOAT_EQ(m->output[1].gain, 0.0f);

    // Any one part of the word all ones leaves all three.
    for (unsigned word : {0x3Fu << 10 | 0x15u, 0x0405u | (0x3Fu << 4), 0x040Fu}) {
        Bytes q = channel_unchanged(1);
        q[1] = static_cast<std::uint8_t>(word & 0xFF);
        q[2] = static_cast<std::uint8_t>(word >> 8);
        expect_refused(0x0202, q, 0);
    }
    // 0x0405 has no field all ones: position 1, band 0, sub-index 5. All three fields are written.
    Bytes q = channel_unchanged(1);
    q[1] = 0x05;
    q[2] = 0x04;
    ASSERT_EQ(reply(0x0202, q), 0);
    EXPECT_EQ(m->output[1].spk_pos, 1);
    EXPECT_EQ(m->output[1].spk_band, 0);
    EXPECT_EQ(m->output[1].spk_sub, 5);
}

TEST_F(ChannelReplyTest, EqualiserStateByte)
{
    // For byte 18 of the record, 0 and 0xFF leave eq_bypass as it was, 1 clears it and 2 sets it.
    // 3 leaves a cleared flag cleared.
    struct Case { std::uint8_t byte; int before; int after; } cases[] = {
        {0, 1, 1}, {0, 0, 0}, {2, 0, 1}, {1, 1, 0}, {3, 0, 0}, {0xFF, 1, 1},
    };
    for (const auto& c : cases) {
        m->output[0].eq_bypass = c.before;
        Bytes p = channel_unchanged(0);
        p[18] = c.byte;
        ASSERT_EQ(reply(0x0202, p), 0);
        EXPECT_EQ(m->output[0].eq_bypass, c.after) << int(c.byte);
    }
}

TEST_F(ChannelReplyTest, LengthAndIndex)
{
    Bytes p = channel_unchanged(0);
    // 19 bytes instead of 20 is a length refusal.
    p.pop_back();
    expect_refused(0x0202, p, AMSG_ST_BAD_LENGTH);
    expect_refused(0x0202, channel_unchanged(10), AMSG_ST_BAD_INDEX);  // 10 outputs
    expect_refused(0x0202, channel_unchanged(0xFE), AMSG_ST_BAD_INDEX);
}

// Odd values from the processor are stored and the reply succeeds: a refused
// reply would fail the full read and with it the link.
TEST_F(ChannelReplyTest, OddValuesAreStoredNotRefused)
{
    Bytes p = channel_unchanged(4);
    // Position 40 and band 50 fit their fields without being the all-ones marker, so they are
    // stored as given.
    const unsigned word = (40u << 10) | (50u << 4) | 3u;
    p[1] = static_cast<std::uint8_t>(word & 0xFF);
    p[2] = static_cast<std::uint8_t>(word >> 8);
    p[9] = 200;    // phase steps beyond a turn
    p[12] = 99;    // slope code beyond 8
    p[13] = 200;   // characteristic beyond 7
    p[19] = 5;     // equaliser mode
    ASSERT_EQ(reply(0x0202, p), 0);
    EXPECT_EQ(m->output[4].spk_pos, 40);
    EXPECT_EQ(m->output[4].spk_band, 50);
    EXPECT_EQ(m->output[4].hp_slope, 99);
    EXPECT_EQ(m->output[4].hp_char, 200);
    // 200 steps of 5.625 degrees give 1125 degrees.
    EXPECT_FLOAT_EQ(m->output[4].phase_deg, 1125.0f);
    EXPECT_EQ(m->output[4].eq_mode, 5);
}

// ---------------------------------------------------- band records ----

using BandReplyTest = ReplyTest;

Bytes band_rec(unsigned freq, unsigned q, unsigned gain, std::uint8_t flags)
{
    // Band record, 7 bytes: frequency, Q and gain as 16-bit words, then a flags byte. The flags
    // byte holds the enable state in bits 6..7 and the filter type in bits 0..5.
    Bytes b;
    put16(b, freq);
    put16(b, q);
    put16(b, gain);
    b.push_back(flags);
    return b;
}

TEST_F(BandReplyTest, RecordsReplaceBands)
{
    // Output 3, first band 4, then two records for bands 4 and 5.
    Bytes p{3, 4, 2};
    // Q is in thousandths (4320 gives 4.32) and gain uses (value - 600) / 10 (565 gives -3.5). The
    // flags give enable 1 and type 7.
    Bytes r1 = band_rec(1000, 4320, 565, static_cast<std::uint8_t>((1 << 6) | 7));
    // Markers sit in the frequency, Q, type (0x3F) and enable (3) fields, so band 5 takes only the
    // gain: 720 gives +12 dB.
    Bytes r2 = band_rec(0xFFFF, 0xFFFF, 720, static_cast<std::uint8_t>((3 << 6) | 0x3F));
    p.insert(p.end(), r1.begin(), r1.end());
    p.insert(p.end(), r2.begin(), r2.end());
    const tXdsBand old5 = m->output[3].band[5];
    ASSERT_EQ(reply(0x0308, p), 0);
    const tXdsBand& b4 = m->output[3].band[4];
    EXPECT_EQ(b4.freq, 1000);
    EXPECT_FLOAT_EQ(b4.q, 4.32f);
    EXPECT_FLOAT_EQ(b4.gain, -3.5f);
    EXPECT_EQ(b4.type, 7);
    EXPECT_EQ(b4.enable, 1);
    const tXdsBand& b5 = m->output[3].band[5];
    EXPECT_EQ(b5.freq, old5.freq);
    EXPECT_FLOAT_EQ(b5.q, old5.q);
    EXPECT_FLOAT_EQ(b5.gain, 12.0f);
    EXPECT_EQ(b5.type, old5.type);
    EXPECT_EQ(b5.enable, old5.enable);
}

TEST_F(BandReplyTest, AllUnchangedAndOddTypeStored)
{
    Bytes p{0, 30, 1};
    // A flags byte of 0xFF is both markers at once: type 0x3F and enable 3.
    Bytes r = band_rec(0xFFFF, 0xFFFF, 0xFFFF, 0xFF);
    p.insert(p.end(), r.begin(), r.end());
    expect_refused(0x0308, p, 0);

    // A type the coding does not know is stored as reported (the getter
    // refuses it), and does not fail the reply.
    p[9] = 0x3E;
    // Byte 9 is the flags byte of the single record. 0x3E gives type 0x3E and enable 0.
    ASSERT_EQ(reply(0x0308, p), 0);
    EXPECT_EQ(m->output[0].band[30].type, 0x3E);
    EXPECT_EQ(m->output[0].band[30].enable, 0);
}

TEST_F(BandReplyTest, LengthsAndIndexes)
{
    // Builds a header of output, first band and count, followed by carried records of 7 bytes
    // each.
    auto records = [](int out, int first, int count, int carried) {
        Bytes p{static_cast<std::uint8_t>(out), static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(count)};
        for (int i = 0; i < carried; ++i) {
            Bytes r = band_rec(100, 1000, 600, 0x40);
            p.insert(p.end(), r.begin(), r.end());
        }
        return p;
    };
    // Fewer than the 3 header bytes.
    expect_refused(0x0308, {0, 0}, AMSG_ST_BAD_LENGTH);
    Bytes odd = records(0, 0, 1, 1);
    odd.pop_back();
    // The length must be 3 plus a whole number of 7-byte records.
    expect_refused(0x0308, odd, AMSG_ST_BAD_LENGTH);
    // Output 10 is past the last output. First band 30 with count 2 runs past band 30, the last
    // band. First band 250 plus 10 is an index refusal even with one record carried.
    expect_refused(0x0308, records(10, 0, 1, 1), AMSG_ST_BAD_INDEX);
    expect_refused(0x0308, records(0, 30, 2, 2), AMSG_ST_BAD_INDEX);
    expect_refused(0x0308, records(0, 250, 10, 1), AMSG_ST_BAD_INDEX);
    // The count must equal the number of records carried, in both directions.
    expect_refused(0x0308, records(0, 0, 2, 1), AMSG_ST_BAD_LENGTH);
    expect_refused(0x0308, records(0, 0, 1, 2), AMSG_ST_BAD_LENGTH);
    // 31 records from band 0 fill every band of output 9, the last output.
    ASSERT_EQ(reply(0x0308, records(9, 0, 31, 31)), 0);
    EXPECT_EQ(m->output[9].band[30].freq, 100);
}

// ---------------------------------------------------- mixer rows ----

class MatrixReplyTest : public ReplyTest {
protected:
    const char* product() const override { return "KRVA524"; }  // 8 outputs, 4 main inputs
};

TEST_F(MatrixReplyTest, RowsReplaceCellsExceptMarkers)
{
    // Source 3, first row 2, then two rows of 8 cells each for this product.
    Bytes p{3, 2, 2};
    // Cell 5 of the first row is 0xFF, the unchanged marker. The other cells are 0x80 | i.
    for (int i = 0; i < 16; ++i) p.push_back(i == 5 ? 0xFF : static_cast<std::uint8_t>(0x80 | i));
    const std::uint8_t keep = m->matrix[3].cell[2][5];
    ASSERT_EQ(reply(0x0306, p), 0);
    EXPECT_EQ(m->matrix[3].cell[2][0], 0x80);
    EXPECT_EQ(m->matrix[3].cell[2][5], keep);
    // i = 15 is the last cell of the second row, row 3 column 7.
    EXPECT_EQ(m->matrix[3].cell[3][7], 0x80 | 15);
    EXPECT_EQ(m->matrix[3].cell[1][0], 0) << "rows outside the reply stay";
}

TEST_F(MatrixReplyTest, Refusals)
{
    auto rows = [](int src, int first, int count, int cells) {
        // Builds source, first row and count, then the given number of 0x80 cells.
        Bytes p{static_cast<std::uint8_t>(src), static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(count)};
        p.insert(p.end(), static_cast<std::size_t>(cells), 0x80);
        return p;
    };
    // Every refusal here, the source errors included, is reported as BAD_LENGTH.
    expect_refused(0x0306, rows(1, 0, 1, 7), AMSG_ST_BAD_LENGTH);   // not a multiple of the outputs
    expect_refused(0x0306, rows(1, 0, 0, 0), AMSG_ST_BAD_LENGTH);   // no cells at all
    expect_refused(0x0306, rows(0, 0, 1, 8), AMSG_ST_BAD_LENGTH);   // source 0
    expect_refused(0x0306, rows(11, 0, 1, 8), AMSG_ST_BAD_LENGTH);  // source 11
    expect_refused(0x0306, rows(8, 0, 1, 8), AMSG_ST_BAD_LENGTH);   // source the product lacks
    expect_refused(0x0306, rows(1, 2, 1, 8), AMSG_ST_BAD_LENGTH);   // AUX has 2 rows
    expect_refused(0x0306, rows(3, 3, 2, 16), AMSG_ST_BAD_LENGTH);  // beyond the 4 rows
    expect_refused(0x0306, rows(3, 0, 3, 16), AMSG_ST_BAD_LENGTH);  // count disagrees with the cells
    // Four rows of 8 cells for source 3 are accepted.
    EXPECT_EQ(reply(0x0306, rows(3, 0, 4, 32)), 0);
}

class MatrixPlwTest : public ReplyTest {
protected:
    const char* product() const override { return "PLW838"; }
};

TEST_F(MatrixPlwTest, SourceFiveIsAbsent)
{
    // One row of 16 cells is valid for source 4, so this product's rows are 16 cells wide. The
    // same row for source 5 is refused.
    Bytes p{5, 0, 1};
    p.insert(p.end(), 16, 0x80);
    expect_refused(0x0306, p, AMSG_ST_BAD_LENGTH);
    p[0] = 4;
    EXPECT_EQ(reply(0x0306, p), 0);
}

// ------------------------------------- volume, sources, tone, limiter ----

using AudioReplyTest = ReplyTest;

TEST_F(AudioReplyTest, MasterVolumeAndSources)
{
    Bytes v;
    // 300 decodes as (300 - 600) / 10 = -30 dB. The third byte is the mute flag.
    put16(v, 300);
    v.push_back(1);
    ASSERT_EQ(reply(0x0302, v), 0);
    EXPECT_FLOAT_EQ(m->master_vol, -30.0f);
    EXPECT_EQ(m->master_mute, 1);
    // Three 0xFF bytes keep both values and still succeed. Two bytes are too short.
    expect_refused(0x0302, {0xFF, 0xFF, 0xFF}, 0);
    expect_refused(0x0302, {0x58, 0x02}, AMSG_ST_BAD_LENGTH);

    // The first byte is the current source and the second the mix source; 0xFF keeps either one.
    ASSERT_EQ(reply(0x0304, {6, 0xFF}), 0);
    EXPECT_EQ(m->cur_source, 6);
    EXPECT_EQ(m->mix_source, 0);
    ASSERT_EQ(reply(0x0304, {0xFF, 2}), 0);
    EXPECT_EQ(m->cur_source, 6);
    EXPECT_EQ(m->mix_source, 2);
    expect_refused(0x0304, {1}, AMSG_ST_BAD_LENGTH);
    ASSERT_EQ(reply(0x0304, {200, 0xFE}), 0) << "odd sources are stored; their users bound them";
    EXPECT_EQ(m->cur_source, 200);
}

TEST_F(AudioReplyTest, ToneOrderMarkersAndOutputByte)
{
    // A leading output byte of 0xFF, then the three tone words in reverse order: tone 2 first,
    // tone 0 last.
    Bytes p{0xFF};
    put16(p, 630);     // tone 2: +3 dB
    put16(p, 0xFFFF);  // tone 1 unchanged
    put16(p, 480);     // tone 0: -12 dB
    m->tone[1] = 1.5f;
    ASSERT_EQ(reply(0x030a, p), 0);
    EXPECT_FLOAT_EQ(m->tone[2], 3.0f);
    EXPECT_FLOAT_EQ(m->tone[1], 1.5f);
    EXPECT_FLOAT_EQ(m->tone[0], -12.0f);
    // Leading bytes 0..9 and 0xFF are accepted. 10 is an index refusal, and a missing byte is a
    // length refusal.
    p[0] = 9;
    EXPECT_EQ(reply(0x030a, p), 0);
    p[0] = 10;
    expect_refused(0x030a, p, AMSG_ST_BAD_INDEX);
    p.pop_back();
    expect_refused(0x030a, p, AMSG_ST_BAD_LENGTH);

    // 0x030c follows the same leading-byte rule and needs 4 bytes.
    expect_refused(0x030c, {0xFF, 1, 2, 3}, 0);
    expect_refused(0x030c, {9, 1, 2, 3}, 0);
    expect_refused(0x030c, {10, 1, 2, 3}, AMSG_ST_BAD_INDEX);
    expect_refused(0x030c, {0, 1, 2}, AMSG_ST_BAD_LENGTH);
}

TEST_F(AudioReplyTest, LimiterRecord)
{
    // Limiter record, 9 bytes: the index, then v1 as a byte, v2 and v3 as words, v4 as a signed
    // word in tenths, and v5 as a byte.
    Bytes p{7, 3};
    put16(p, 1000);
    put16(p, 0xFFFF);       // no markers in this record: stored as it comes
    put16(p, 0xFFC5);       // -59 -> -5.9
    p.push_back(9);
    ASSERT_EQ(reply(0x030f, p), 0);
    const tXdsLimiter& l = m->limiter[7];
    EXPECT_EQ(l.v1, 3);
    EXPECT_EQ(l.v2, 1000);
    EXPECT_EQ(l.v3, 0xFFFF);
    EXPECT_FLOAT_EQ(l.v4, -5.9f);
    EXPECT_EQ(l.v5, 9);
    // Index 10 is past the last limiter, and 8 bytes are too short.
    p[0] = 10;
    expect_refused(0x030f, p, AMSG_ST_BAD_INDEX);
    p.pop_back();
    expect_refused(0x030f, p, AMSG_ST_BAD_LENGTH);
}

TEST_F(AudioReplyTest, LimiterActiveFlagsAndReport)
{
    // A count, then one byte per entry: bit 7 means active, and the low bits give the output
    // index. Outputs 2 and 9 become active, 5 inactive, and one limiter report follows.
    ASSERT_EQ(reply(0x0310, {3, 0x80 | 2, 5, 0x80 | 9}), 0);
    EXPECT_EQ(m->limiter[2].active, 1);
    EXPECT_EQ(m->limiter[5].active, 0);
    EXPECT_EQ(m->limiter[9].active, 1);
    ASSERT_EQ(recorded_reports().size(), 1u);
    EXPECT_EQ(recorded_reports()[0].type, XDSP_REPORT_LIMITER);

    recorded_reports().clear();
    expect_refused(0x0310, {}, AMSG_ST_BAD_LENGTH);
    // A count of 3 with only 2 entries is refused.
    expect_refused(0x0310, {3, 1, 2}, AMSG_ST_BAD_LENGTH);
    // An output beyond the product: the flags before it stay stored, no report.
    EXPECT_EQ(reply(0x0310, {2, 0x80 | 4, 0x80 | 10}), AMSG_ST_BAD_LENGTH);
    // Entries are applied one by one, so output 4 was already written when output 10 was reached.
    EXPECT_EQ(m->limiter[4].active, 1);
    EXPECT_TRUE(recorded_reports().empty());
}

// ---------------------------------------------- through the receive entry ----

std::uint8_t crc8_maxim(const Bytes& b)
{
    // CRC-8 with the reflected polynomial 0x8C and initial value 0, processed bit by bit, low bit
    // first.
    std::uint8_t crc = 0;
    for (std::uint8_t byte : b) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C) : static_cast<std::uint8_t>(crc >> 1);
    }
    return crc;
}

Bytes frame(int command, std::uint8_t flag, const Bytes& payload)
{
    // Frame layout: sync 0xAA 0x55, a zero byte, the flag, the payload length little-endian, the
    // command high byte first, the payload, and then the CRC of every byte before it.
    Bytes f{0xAA, 0x55, 0x00, flag};
    put16(f, static_cast<unsigned>(payload.size()));
    f.push_back(static_cast<std::uint8_t>(command >> 8));
    f.push_back(static_cast<std::uint8_t>(command & 0xFF));
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(crc8_maxim(f));
    return f;
}

std::vector<int>& app_reports()
{
    // Static so that the plain callback below can record into it. SetUp clears it for each test.
    static std::vector<int> r;
    return r;
}
void app_report(int type, void*) { app_reports().push_back(type); }
// Reports every byte as written, so sends never fail.
int app_write(void*, const char*, int length) { return length; }

class ReceivePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const tCommCfg cfg{app_write, nullptr, 4000};
        // The report callback is registered only after a successful open, and TearDown removes it
        // before closing.
        ASSERT_EQ(xdsp_open("KRVA615", 3, &cfg), 0);
        xdsp_set_devReport_callback(app_report);
        app_reports().clear();
    }
    void TearDown() override
    {
        xdsp_set_devReport_callback(nullptr);
        xdsp_close();
    }
    // Passes raw bytes to the library's receive entry, as if they came from the processor.
    static int feed(const Bytes& f) { return xdsp_com_send_data(f.data(), static_cast<int>(f.size())); }
};

TEST_F(ReceivePathTest, UnsolicitedFramesReachTheReportCallback)
{
    // Flag 0x00 frames arrive unsolicited. {1} raises a device report and {0} none. The limiter
    // frame sets output 3 active and output 1 inactive before reporting.
    ASSERT_EQ(feed(frame(0x0109, 0x00, {1})), 0);
    ASSERT_EQ(feed(frame(0x0109, 0x00, {0})), 0);
    ASSERT_EQ(feed(frame(0x0310, 0x00, {2, 0x80 | 3, 1})), 0);
    EXPECT_EQ(app_reports(), (std::vector<int>{XDSP_REPORT_DEVICE, XDSP_REPORT_LIMITER}));
    EXPECT_EQ(xds_data()->limiter[3].active, 1);
    EXPECT_EQ(xds_data()->limiter[1].active, 0);

    // Both in one chunk, the second a learning report with its record.
    Bytes two = frame(0x0109, 0x00, {1});
    Bytes swc = frame(0x040e, 0x00, {2, 2, 1, 3});
    two.insert(two.end(), swc.begin(), swc.end());
    app_reports().clear();
    ASSERT_EQ(feed(two), 0);
    EXPECT_EQ(app_reports(), (std::vector<int>{XDSP_REPORT_DEVICE, XDSP_REPORT_SWC}));
    EXPECT_EQ(xds_data()->swc_result.first, 1);
}

TEST_F(ReceivePathTest, RepliesUpdateTheModelUnlessTheyCarryAStatus)
{
    Bytes rec(20, 0xFF);
    rec[0] = 5;
    rec[3] = 0x2C;
    rec[4] = 0x01;  // 300: -30 dB
    // The low bits of the flag carry the processor status. 0x40 has status 0, so the record is
    // stored, and 300 gives -30 dB.
    ASSERT_EQ(feed(frame(0x0202, 0x40, rec)), 0);
    EXPECT_FLOAT_EQ(xds_data()->output[5].gain, -30.0f);

    rec[3] = 0x58;
    rec[4] = 0x02;
    ASSERT_EQ(feed(frame(0x0202, 0x47, rec)), 0);  // processor status 7: not handed to the model
    EXPECT_FLOAT_EQ(xds_data()->output[5].gain, -30.0f);

    rec[0] = 200;  // an output the product lacks is refused, nothing stored
    // feed still returns 0 in both refused cases, so only the model shows the difference.
    ASSERT_EQ(feed(frame(0x0202, 0x40, rec)), 0);
    EXPECT_FLOAT_EQ(xds_data()->output[5].gain, -30.0f);
}

}  // namespace
