// Replies of the link and keep-alive commands (0x01xx).
#include <cstring>

#include "audiomsg.h"
#include "xds_replies.h"
#include "xds_wire.h"
#include "xdsp_product_v2.h"

// At least 82 bytes are required because the last field read is the 16-bit version at offset 80.
// The other copies take their sizes from the destination fields.
int xds_reply_link(tXdsData* m, const uint8_t* p, int len)
{
    if (len < 82) return AMSG_ST_BAD_LENGTH;
    std::memset(m->dev_name, 0, sizeof m->dev_name);
    std::memset(m->hs_block2, 0, sizeof m->hs_block2);
    std::memcpy(m->hs_response, p, sizeof m->hs_response);
    std::memcpy(m->hs_block1, p + 32, sizeof m->hs_block1);
    xds_copy_text(m->dev_name, static_cast<int>(sizeof m->dev_name), p + 48, XDS_NAME_LEN);
    std::memcpy(m->hs_block2, p + 64, sizeof m->hs_block2);
    // The firmware version is read little-endian from bytes 80 and 81.
    m->fw_version = xds_rd16(p + 80);
    return AMSG_ST_OK;
}

int xds_reply_beat(tXdsData* m, const uint8_t* p, int len)
{
    if (len < 8) return AMSG_ST_BAD_LENGTH;
    // Every byte is kept as it came; the beat acknowledgement decides which
    // of them count as a change (a source outside 1..10 does not).
    m->beat.master_vol = xds_wire_gain_db(xds_rd16(p));
    m->beat.master_mute = p[2];
    m->beat.storage = p[3];
    m->beat.source = p[4];
    m->beat.bt = p[5];
    m->beat.aptx = p[6];
    m->beat.uac = p[7];
    // The acknowledgement is called only after all eight bytes are stored, so it sees the complete
    // new beat.
    xds_call_beatAck(1);
    return AMSG_ST_OK;
}

int xds_reply_src_list(tXdsData* m, const uint8_t* p, int len)
{
    if (len < 10) return AMSG_ST_BAD_LENGTH;
    // Reply bytes 0..9 fill src_avail[1..10], and slot 0 is never written.
    for (int k = 0; k < 10; ++k) {
        const uint8_t v = p[k];
        // Only the values 1 and 2 are kept; any other byte stores 0. For example, a byte 7 at
        // offset 3 sets src_avail[4] to 0.
        m->src_avail[k + 1] = (v == 1 || v == 2) ? v : 0;
    }
    return AMSG_ST_OK;
}

int xds_reply_dev_report(tXdsData*, const uint8_t* p, int len)
{
    if (len == 0) return AMSG_ST_BAD_LENGTH;
    // Only a first byte of 1 raises the device report; any other value is accepted without a
    // report.
    if (p[0] == 1) xds_raise_report(XDSP_REPORT_DEVICE, nullptr);
    return AMSG_ST_OK;
}

int xds_reply_cascade(tXdsData* m, const uint8_t* p, int len)
{
    if (len == 0) return AMSG_ST_BAD_LENGTH;
    m->cascade = p[0];
    return AMSG_ST_OK;
}
