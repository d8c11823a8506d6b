// The command table and the dispatcher that runs a received frame's handler.
#include "xds_cmd.h"

#include "audiomsg.h"
#include "qzt_log.h"
#include "xds_replies.h"

// Rows are scanned in order by xds_cmd_find, so the first row with an id wins. Each row's name is
// what the table holds. A null handler makes the dispatcher answer the frame with AMSG_ST_OK and
// store nothing. Some replies (the playback pairs, both scene saves) share one handler.
const tXdsCmdRow xds_cmd_table[XDS_CMD_COUNT + 1] = {
    {XDS_CMD_LINK, "link", xds_reply_link},
    {XDS_CMD_UNLINK, "unlink", nullptr},
    {XDS_CMD_BEAT, "beat", xds_reply_beat},
    {XDS_CMD_IN_SRC_LIST_REQ, "inSrcListReq", xds_reply_src_list},
    {XDS_CMD_DEV_REPORT, "devReport", xds_reply_dev_report},
    {XDS_CMD_CASCADE, "cascade", nullptr},
    {XDS_CMD_CASCADE_REQ, "cascadeReq", xds_reply_cascade},
    {XDS_CMD_OUT_CHN, "outChn", nullptr},
    {XDS_CMD_OUT_CHN_REQ, "outChnReq", xds_reply_channel},
    {XDS_CMD_OUT_CHN_2, "outChn", nullptr},
    {XDS_CMD_EQ_COPY, "eqCopy", nullptr},
    {XDS_CMD_XOVER_COPY, "eqCopy", nullptr},
    {XDS_CMD_MAIN_VOL, "mainVol", nullptr},
    {XDS_CMD_MAIN_VOL_REQ, "mainVolReq", xds_reply_main_vol},
    {XDS_CMD_IN_SRC, "inSrc", nullptr},
    {XDS_CMD_IN_SRC_REQ, "inSrcReq", xds_reply_source},
    {XDS_CMD_MATRIX, "matrix", nullptr},
    {XDS_CMD_MATRIX_REQ, "matrixReq", xds_reply_matrix},
    {XDS_CMD_OUT_EQ, "outEq", nullptr},
    {XDS_CMD_OUT_EQ_REQ, "outEqReq", xds_reply_bands},
    {XDS_CMD_OUT_TONE, "outTone", nullptr},
    {XDS_CMD_OUT_TONE_REQ, "outToneReq", xds_reply_tone},
    {XDS_CMD_SUBWF, "subwf", nullptr},
    {XDS_CMD_SUBWF_REQ, "subwfReq", xds_reply_subwoofer},
    {XDS_CMD_DELAY_GROUP, "delayGroup", nullptr},
    {XDS_CMD_LIMITER, "limiter", nullptr},
    {XDS_CMD_LIMITER_REQ, "limiterReq", xds_reply_limiter},
    {XDS_CMD_LIMITER_ACTIVE, "limiterActive", xds_reply_limiter_active},
    {XDS_CMD_DEV_VOLTAGE, "devVoltage", xds_reply_voltage},
    {XDS_CMD_PRESET, "preset", nullptr},
    {XDS_CMD_PRESET_REQ, "presetReq", xds_reply_preset_list},
    {XDS_CMD_SYS1, "sys1", nullptr},
    {XDS_CMD_SYS1_REQ, "sys1Req", xds_reply_sys1},
    {XDS_CMD_SYS2, "sys2", nullptr},
    {XDS_CMD_SYS2_REQ, "sys2Req", xds_reply_sys2},
    {XDS_CMD_INSRC_VOL, "insrcVol", nullptr},
    {XDS_CMD_INSRC_VOL_REQ, "insrcVolReq", xds_reply_input_volume},
    {XDS_CMD_SYS_RESET, "sysReset", nullptr},
    {XDS_CMD_SCENE_SAVE, "sceneSave", xds_reply_scene_packet},
    {XDS_CMD_SCENE_LOAD, "sceneLoad", nullptr},
    {XDS_CMD_WHOLE_SCENE_SAVE, "wholeSceneSave", xds_reply_scene_packet},
    {XDS_CMD_WHOLE_SCENE_LOAD, "wholeSceneLoad", nullptr},
    {XDS_CMD_SWC, "swc", xds_reply_swc},
    {XDS_CMD_WIFI, "wifi", nullptr},
    {XDS_CMD_WIFI_CHECK, "wifiCheck", xds_reply_wifi},
    {XDS_CMD_SYS_ENCRYPT, "sysEncypt", nullptr},
    {XDS_CMD_SYS_ENCRYPT_REQ, "sysEncyptReq", xds_reply_lock},
    {XDS_CMD_SYS_TIME, "sysTime", nullptr},
    {XDS_CMD_IN_SENS, "inSens", nullptr},
    {XDS_CMD_IN_SENS_REQ, "inSensReq", xds_reply_in_sens},
    {XDS_CMD_ZONE_GAIN, "zoneGain", nullptr},
    {XDS_CMD_ZONE_GAIN_REQ, "zoneGainReq", xds_reply_zone_gain},
    {XDS_CMD_OTA_VERSION, "otaVersion", xds_reply_ota_version},
    {XDS_CMD_OTA_DATA, "otaData", xds_reply_ota_ack},
    {XDS_CMD_OTA_RESULT, "otaResult", xds_reply_ota_result},
    {XDS_CMD_PLAYBACK_SET, "playbackSet", xds_reply_play_state},
    {XDS_CMD_PLAYBACK_STATUS, "playbackStatus", xds_reply_play_state},
    {XDS_CMD_PLAYBACK_SONG_LIST_INFO, "playbackSongListInfo", xds_reply_song_list_info},
    {XDS_CMD_PLAYBACK_SONG_LIST_ITEM, "playbackSongListItem", xds_reply_song_list_items},
    {XDS_CMD_PLAYBACK_SONG_SET, "playbackSongSet", xds_reply_song_info},
    {XDS_CMD_PLAYBACK_SONG_INFO, "playbackSongInfo", xds_reply_song_info},
    {XDS_CMD_END, "null", nullptr},
};

const tXdsCmdRow* xds_cmd_find(int command)
{
    // The scan stops at the closing row, whatever the id asked for.
    for (const tXdsCmdRow* row = xds_cmd_table; row->id != XDS_CMD_END; ++row) {
        // Because the loop ends at the closing row, asking for XDS_CMD_END (0xFFFF) itself returns
        // NULL, the same as for any id the table does not hold.
        if (row->id == command) return row;
    }
    return nullptr;
}

// Runs on whichever thread feeds received bytes to the transport. Checks are made in order:
// missing model, failed status, unknown id, row without handler. Only then is the handler run,
// through xds_run_reply_handler, which takes the model guard and afterwards makes any calls out
// the handler queued.
extern "C" int xds_dispatch_reply(void* user, int command, int status, const void* payload, int length)
{
    tXdsData* model = static_cast<tXdsData*>(user);
    if (!model) {
        qzt_log_printf(1, "xds data ctx is null\n\r");
        return AMSG_ST_FAIL;
    }
    // Only the low byte of status counts: 0x0100 passes, while 0x0001 fails with AMSG_ST_FAIL
    // before any table look-up.
    if ((status & 0xFF) != 0) {
        qzt_log_printf(1, "resp cmd errcode wrong\n\r");
        return AMSG_ST_FAIL;
    }
    const tXdsCmdRow* row = xds_cmd_find(command);
    // An id the table does not name yields AMSG_ST_NOT_ALLOWED and is not logged here.
    if (!row) return AMSG_ST_NOT_ALLOWED;
    if (!row->handler) return AMSG_ST_OK;

    // Handlers see an empty payload for a missing pointer or a length the
    // transport could never deliver.
    static const uint8_t kEmpty[1] = {0};
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    if (!bytes || length <= 0) {
        // kEmpty gives handlers a valid pointer even at length 0, so a handler that checks only
        // the length never sees a null pointer.
        bytes = kEmpty;
        length = 0;
    }
    const int result = xds_run_reply_handler(row->handler, model, bytes, length);
    if (result != AMSG_ST_OK) {
        // The id is logged as its two bytes, high byte first, as it travels in the frame header:
        // 0x0308 prints as "0x03 0x08".
        qzt_log_printf(1, "xds cmd[0x%02x 0x%02x] err:%d\n\r", (row->id >> 8) & 0xFF, row->id & 0xFF, result);
    }
    return result;
}

// Clears all cap bytes of dst, then copies at most min(n, cap - 1) bytes, stopping at the first
// zero byte in src. So dst always ends zero-terminated. With cap 17 and a 16-byte field of 16
// characters, all 16 are kept and dst[16] stays 0. A negative n copies nothing.
void xds_copy_text(char* dst, int cap, const uint8_t* src, int n)
{
    if (!dst || cap <= 0) return;
    // Clearing the whole of dst first leaves no stale characters behind when src stops at a zero
    // byte.
    for (int i = 0; i < cap; ++i) dst[i] = 0;
    const int keep = n < cap - 1 ? n : cap - 1;
    for (int i = 0; i < keep; ++i) {
        if (src[i] == 0) break;
        dst[i] = static_cast<char>(src[i]);
    }
}
