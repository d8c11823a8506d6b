// Replies of the output, equaliser, mixer, tone and limiter commands
// (0x02xx, 0x03xx).
#include "audiomsg.h"
#include "xds_replies.h"
#include "xds_wire.h"
#include "xdsp_output_internal.h"
#include "xdsp_product_v2.h"

namespace {

// An output byte of the tone and subwoofer records: 0xFF (all) or a model
// output.
bool output_or_all(const tXdsData* m, uint8_t out)
{
    // The unchanged marker doubles as the code for all outputs here; any other byte must be below
    // the model's output count, so with 8 outputs the bytes 0..7 pass and 8 is refused.
    return out == XDS_WIRE_U8_UNCHANGED || out < xds_model_outputs(m);
}

}  // namespace

int xds_reply_channel(tXdsData* m, const uint8_t* p, int len)
{
    using namespace xds_chan;
    // The length is checked first, so every fixed offset the handler reads lies inside the reply
    // before p[kIndex] is touched.
    if (len < kSize) return AMSG_ST_BAD_LENGTH;
    // A bad index returns before anything is stored, so the model stays untouched.
    if (p[kIndex] >= xds_model_outputs(m)) return AMSG_ST_BAD_INDEX;
    tXdsOutput& o = m->output[p[kIndex]];

    // Position, band and sub-index change together, or not at all. They are
    // stored as the processor reports them; the look-ups that use them
    // (default crossovers, names) bound them where they index.
    int pos = 0, band = 0, sub = 0;
    // When the speaker word does not split, all three fields keep their old values.
    if (xds_wire_speaker_split(xds_rd16(p + kSpeaker), &pos, &band, &sub)) {
        o.spk_pos = pos;
        o.spk_band = band;
        o.spk_sub = sub;
    }
    // Each field below is stored only when it differs from its unchanged marker, so one reply can
    // update just some of the fields.
    const uint16_t gain = xds_rd16(p + kGain);
    if (xds_u16_set(gain)) o.gain = xds_wire_gain_db(gain);
    if (xds_u8_set(p[kInvert])) o.phase_invert = p[kInvert];
    if (xds_u8_set(p[kMute])) o.mute = p[kMute];
    const uint16_t delay = xds_rd16(p + kDelay);
    if (xds_u16_set(delay)) o.delay_ms = xds_wire_delay_ms(delay);
    if (xds_u8_set(p[kPhase])) o.phase_deg = xds_wire_phase_deg(p[kPhase]);

    const uint16_t hpf = xds_rd16(p + kHpFreq);
    if (xds_u16_set(hpf)) o.hp_freq = hpf;
    if (xds_u8_set(p[kHpSlope])) o.hp_slope = p[kHpSlope];
    if (xds_u8_set(p[kHpChar])) o.hp_char = p[kHpChar];
    const uint16_t lpf = xds_rd16(p + kLpFreq);
    if (xds_u16_set(lpf)) o.lp_freq = lpf;
    if (xds_u8_set(p[kLpSlope])) o.lp_slope = p[kLpSlope];
    if (xds_u8_set(p[kLpChar])) o.lp_char = p[kLpChar];

    // The processor reports the equaliser as switched on or bypassed, in the
    // codes of the request's operations.
    if (p[kEqOp] == kEqOpBypass) {
        o.eq_bypass = 1;
    } else if (p[kEqOp] == kEqOpOn) {
        o.eq_bypass = 0;
    }
    if (xds_u8_set(p[kEqMode])) o.eq_mode = p[kEqMode];
    return AMSG_ST_OK;
}

int xds_reply_main_vol(tXdsData* m, const uint8_t* p, int len)
{
    if (len < 3) return AMSG_ST_BAD_LENGTH;
    const uint16_t vol = xds_rd16(p);
    // The master volume and mute go through xds_shared_set, unlike the per-output fields above.
    if (xds_u16_set(vol)) xds_shared_set(m->master_vol, xds_wire_gain_db(vol));
    if (xds_u8_set(p[2])) xds_shared_set(m->master_mute, p[2]);
    return AMSG_ST_OK;
}

int xds_reply_source(tXdsData* m, const uint8_t* p, int len)
{
    if (len < 2) return AMSG_ST_BAD_LENGTH;
    // The current source is written through xds_shared_set, while the mix source is a plain store.
    if (xds_u8_set(p[0])) xds_shared_set(m->cur_source, p[0]);
    if (xds_u8_set(p[1])) m->mix_source = p[1];
    return AMSG_ST_OK;
}

int xds_reply_matrix(tXdsData* m, const uint8_t* p, int len)
{
    const int outputs = xds_model_outputs(m);
    // The reply is three header bytes (source, first row, row count) followed by whole rows of one
    // cell per output: with 8 outputs, a length of 19 carries 2 rows and a length of 20 is
    // refused.
    if (outputs <= 0 || len <= 3 || (len - 3) % outputs != 0) return AMSG_ST_BAD_LENGTH;
    const int source = p[0];
    // Only sources 1..10 are accepted, and row 0 of the product's source table must mark the
    // source as present; every refusal here is reported as a bad length.
    if (source < 1 || source > 10) return AMSG_ST_BAD_LENGTH;
    const tProduct* row = m->product;
    if (!row || !row->source || row->source[0][source] == 0) return AMSG_ST_BAD_LENGTH;

    tXdsMatrix& mx = m->matrix[source];
    // The row count is clamped to the array, so a larger mx.rows cannot index past it.
    const int rows = mx.rows < XDS_MATRIX_ROWS ? mx.rows : XDS_MATRIX_ROWS;
    const int first = p[1];
    const int count = p[2];
    if (first >= rows) return AMSG_ST_BAD_LENGTH;
    // With 4 rows, first 2 and count 2 fit, while count 3 is refused; the count must also match
    // the rows the length carries.
    if (first + count > rows || count != (len - 3) / outputs) return AMSG_ST_BAD_LENGTH;

    // The stride stays at outputs, so cells beyond the array's columns are skipped rather than
    // shifting the later rows.
    const int cols = outputs < XDS_MATRIX_COLS ? outputs : XDS_MATRIX_COLS;
    for (int r = 0; r < count; ++r) {
        const uint8_t* cells = p + 3 + r * outputs;
        for (int c = 0; c < cols; ++c) {
            if (xds_u8_set(cells[c])) mx.cell[first + r][c] = cells[c];
        }
    }
    return AMSG_ST_OK;
}

int xds_reply_bands(tXdsData* m, const uint8_t* p, int len)
{
    using namespace xds_band;
    // The reply is a kHead header followed by whole kSize band records.
    if (len < kHead || (len - kHead) % kSize != 0) return AMSG_ST_BAD_LENGTH;
    if (p[0] >= xds_model_outputs(m)) return AMSG_ST_BAD_INDEX;
    tXdsOutput& o = m->output[p[0]];
    const int bands = o.band_count < XDS_MAX_BANDS ? o.band_count : XDS_MAX_BANDS;
    const int first = p[1];
    const int count = p[2];
    // A range past the output's bands is a bad index, and it is checked before the count is
    // compared with the length.
    if (first + count > bands) return AMSG_ST_BAD_INDEX;
    if (count != (len - kHead) / kSize) return AMSG_ST_BAD_LENGTH;

    for (int i = 0; i < count; ++i) {
        const uint8_t* rec = p + kHead + kSize * i;
        tXdsBand& b = o.band[first + i];
        const uint16_t freq = xds_rd16(rec + kFreq);
        if (xds_u16_set(freq)) b.freq = freq;
        const uint16_t q = xds_rd16(rec + kQ);
        if (xds_u16_set(q)) b.q = xds_wire_q_value(q);
        const uint16_t gain = xds_rd16(rec + kGain);
        if (xds_u16_set(gain)) b.gain = xds_wire_gain_db(gain);
        // The type is kept in the processor's coding as reported; the band
        // getter refuses a type outside the coding.
        const int type = rec[kFlags] & 0x3F;
        if (type != XDS_WIRE_TYPE_UNCHANGED) b.type = type;
        const int enable = rec[kFlags] >> 6;
        if (enable != XDS_WIRE_ENABLE_UNCHANGED) b.enable = enable;
    }
    return AMSG_ST_OK;
}

int xds_reply_tone(tXdsData* m, const uint8_t* p, int len)
{
    if (len < 7) return AMSG_ST_BAD_LENGTH;
    if (!output_or_all(m, p[0])) return AMSG_ST_BAD_INDEX;
    // Tone 2 comes first on the wire, tone 0 last.
    for (int i = 0; i < 3; ++i) {
        const uint16_t v = xds_rd16(p + 1 + 2 * i);
        if (xds_u16_set(v)) m->tone[2 - i] = xds_wire_gain_db(v);
    }
    return AMSG_ST_OK;
}

int xds_reply_subwoofer(tXdsData* m, const uint8_t* p, int len)
{
    if (len < 4) return AMSG_ST_BAD_LENGTH;
    // The subwoofer reply is only checked; nothing is stored.
    if (!output_or_all(m, p[0])) return AMSG_ST_BAD_INDEX;
    return AMSG_ST_OK;
}

int xds_reply_limiter(tXdsData* m, const uint8_t* p, int len)
{
    if (len < 9) return AMSG_ST_BAD_LENGTH;
    if (p[0] >= xds_model_outputs(m)) return AMSG_ST_BAD_INDEX;
    // Unlike the other handlers, every limiter field is stored as received, with no unchanged
    // markers; the word at p + 6 is read as signed.
    tXdsLimiter& l = m->limiter[p[0]];
    l.v1 = p[1];
    l.v2 = xds_rd16(p + 2);
    l.v3 = xds_rd16(p + 4);
    l.v4 = xds_wire_limiter_value4_float(static_cast<int16_t>(xds_rd16(p + 6)));
    l.v5 = p[8];
    return AMSG_ST_OK;
}

int xds_reply_limiter_active(tXdsData* m, const uint8_t* p, int len)
{
    if (len == 0) return AMSG_ST_BAD_LENGTH;
    const int n = p[0];
    if (len < n + 1) return AMSG_ST_BAD_LENGTH;
    const int outputs = xds_model_outputs(m);
    for (int i = 0; i < n; ++i) {
        // The low 7 bits hold the output and the top bit holds its active flag: 0x83 sets output 3
        // active.
        const int out = p[1 + i] & 0x7F;
        if (out >= outputs) return AMSG_ST_BAD_LENGTH;  // flags stored so far stay
        xds_shared_set(m->limiter[out].active, p[1 + i] >> 7);
    }
    // The report is raised only when every entry was stored.
    xds_raise_report(XDSP_REPORT_LIMITER, nullptr);
    return AMSG_ST_OK;
}
