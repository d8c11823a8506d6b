// Replies of the firmware upgrade commands (0x05xx).
#include "audiomsg.h"
#include "xds_replies.h"
#include "xds_wire.h"

int xds_reply_ota_version(tXdsData* m, const uint8_t* p, int len)
{
    // The reply flag is cleared first, so every refused reply leaves it 0.
    m->ota_reply_flag = 0;
    if (len == 0) return AMSG_ST_BAD_LENGTH;
    const int n = p[0];
    // An item count of 0 is a valid empty list and is flagged as a reply.
    if (n == 0) {
        m->ota_item_count = 0;
        m->ota_reply_flag = 1;
        return AMSG_ST_OK;
    }
    // Each item is 6 bytes: a 4-byte name and a 16-bit version. For example, n=3 needs exactly 19
    // bytes, even when fewer than n are kept.
    if (len != 6 * n + 1) return AMSG_ST_BAD_LENGTH;
    const int kept = n < XDS_OTA_ITEMS ? n : XDS_OTA_ITEMS;
    for (int i = 0; i < kept; ++i) {
        const uint8_t* item = p + 1 + 6 * i;
        xds_copy_text(m->ota_item_name[i], static_cast<int>(sizeof m->ota_item_name[i]), item, 4);
        m->ota_item_version[i] = xds_rd16(item + 4);
    }
    m->ota_item_count = kept;
    m->ota_reply_flag = 1;
    return AMSG_ST_OK;
}

int xds_reply_ota_ack(tXdsData* m, const uint8_t* p, int len)
{
    if (len < 6) {
        m->ota_reply_flag = 0;
        return AMSG_ST_BAD_LENGTH;
    }
    // The packet number is at bytes 0..3, the accept byte at 4 and the percent at 5.
    m->ota_ack_packet = static_cast<int32_t>(xds_rd32(p));
    m->ota_ack_accept = p[4];
    m->ota_ack_percent = p[5];
    m->ota_reply_flag = 1;
    return AMSG_ST_OK;
}

int xds_reply_ota_result(tXdsData* m, const uint8_t* p, int len)
{
    if (len < 2) {
        m->ota_reply_flag = 0;
        return AMSG_ST_BAD_LENGTH;
    }
    m->ota_result_flag = p[0];
    // The percent is kept only for result flags 0 and 1; every other flag stores -1.
    m->ota_result_percent = (p[0] == 0 || p[0] == 1) ? p[1] : -1;
    m->ota_reply_flag = 1;
    return AMSG_ST_OK;
}
