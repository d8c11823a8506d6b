/*
 * The processor's command table and the reply dispatcher of the model.
 *
 * Every frame the processor sends back (a reply or a frame of its own)
 * arrives through xds_dispatch_reply, which looks its command id up in
 * xds_cmd_table and runs the row's reply handler on the model.
 */
#ifndef XDS_CMD_H
#define XDS_CMD_H

#include <stdint.h>

#include "xds_data.h"

/* Command ids of the protocol (sent big-endian in the frame header). */
enum XDS_CMD {
    XDS_CMD_LINK = 0x0101,
    XDS_CMD_UNLINK = 0x0102,
    XDS_CMD_BEAT = 0x0103,
    XDS_CMD_IN_SRC_LIST_REQ = 0x0108,
    XDS_CMD_DEV_REPORT = 0x0109,
    XDS_CMD_CASCADE = 0x010a,
    XDS_CMD_CASCADE_REQ = 0x010b,
    XDS_CMD_OUT_CHN = 0x0201,
    XDS_CMD_OUT_CHN_REQ = 0x0202,
    XDS_CMD_OUT_CHN_2 = 0x0203,
    XDS_CMD_EQ_COPY = 0x0205,
    XDS_CMD_XOVER_COPY = 0x0206,
    XDS_CMD_MAIN_VOL = 0x0301,
    XDS_CMD_MAIN_VOL_REQ = 0x0302,
    XDS_CMD_IN_SRC = 0x0303,
    XDS_CMD_IN_SRC_REQ = 0x0304,
    XDS_CMD_MATRIX = 0x0305,
    XDS_CMD_MATRIX_REQ = 0x0306,
    XDS_CMD_OUT_EQ = 0x0307,
    XDS_CMD_OUT_EQ_REQ = 0x0308,
    XDS_CMD_OUT_TONE = 0x0309,
    XDS_CMD_OUT_TONE_REQ = 0x030a,
    XDS_CMD_SUBWF = 0x030b,
    XDS_CMD_SUBWF_REQ = 0x030c,
    XDS_CMD_DELAY_GROUP = 0x030d,
    XDS_CMD_LIMITER = 0x030e,
    XDS_CMD_LIMITER_REQ = 0x030f,
    XDS_CMD_LIMITER_ACTIVE = 0x0310,
    XDS_CMD_DEV_VOLTAGE = 0x0311,
    XDS_CMD_PRESET = 0x0401,
    XDS_CMD_PRESET_REQ = 0x0402,
    XDS_CMD_SYS1 = 0x0403,
    XDS_CMD_SYS1_REQ = 0x0404,
    XDS_CMD_SYS2 = 0x0405,
    XDS_CMD_SYS2_REQ = 0x0406,
    XDS_CMD_INSRC_VOL = 0x0407,
    XDS_CMD_INSRC_VOL_REQ = 0x0408,
    XDS_CMD_SYS_RESET = 0x0409,
    XDS_CMD_SCENE_SAVE = 0x040a,
    XDS_CMD_SCENE_LOAD = 0x040b,
    XDS_CMD_WHOLE_SCENE_SAVE = 0x040c,
    XDS_CMD_WHOLE_SCENE_LOAD = 0x040d,
    XDS_CMD_SWC = 0x040e,
    XDS_CMD_WIFI = 0x0410,
    XDS_CMD_WIFI_CHECK = 0x0411,
    XDS_CMD_SYS_ENCRYPT = 0x0412,
    XDS_CMD_SYS_ENCRYPT_REQ = 0x0413,
    XDS_CMD_SYS_TIME = 0x0414,
    XDS_CMD_IN_SENS = 0x0415,
    XDS_CMD_IN_SENS_REQ = 0x0416,
    XDS_CMD_ZONE_GAIN = 0x0417,
    XDS_CMD_ZONE_GAIN_REQ = 0x0418,
    XDS_CMD_OTA_VERSION = 0x0501,
    XDS_CMD_OTA_DATA = 0x0502,
    XDS_CMD_OTA_RESULT = 0x0503,
    XDS_CMD_PLAYBACK_SET = 0x0601,
    XDS_CMD_PLAYBACK_STATUS = 0x0602,
    XDS_CMD_PLAYBACK_SONG_LIST_INFO = 0x0603,
    XDS_CMD_PLAYBACK_SONG_LIST_ITEM = 0x0604,
    XDS_CMD_PLAYBACK_SONG_SET = 0x0605,
    XDS_CMD_PLAYBACK_SONG_INFO = 0x0606,
    XDS_CMD_END = 0xFFFF /* id of the table's closing row */
};

/* Number of command rows (the closing row not counted). */
enum { XDS_CMD_COUNT = 61 };

/* A reply handler: stores what a received frame carries in the model and
 * returns an AMSG_STATUS (0, AMSG_ST_BAD_LENGTH, AMSG_ST_BAD_INDEX). It never
 * reads beyond length bytes of payload. */
typedef int (*tXdsReplyHandler)(tXdsData* model, const uint8_t* payload, int length);

typedef struct tXdsCmdRow {
    uint16_t id;
    const char* name;
    tXdsReplyHandler handler; /* NULL: the frame is acknowledged, nothing stored */
} tXdsCmdRow;

/* All command rows in protocol order, closed by {0xFFFF, "null", NULL}. */
extern const tXdsCmdRow xds_cmd_table[XDS_CMD_COUNT + 1];

/* The row of a command id, or NULL for an id the table does not name. */
const tXdsCmdRow* xds_cmd_find(int command);

/* The transport's reply callback (tAmsgRespCmdCB) for the model; user is the
 * tXdsData. 1 without model or with a non-zero status, 5 for an id not in the
 * table, 0 for a row without handler, else the handler's status. */
extern "C" int xds_dispatch_reply(void* user, int command, int status, const void* payload, int length);

#endif /* XDS_CMD_H */
