/*
 * Reply handlers of the command table, grouped by family in
 * xds_replies_*.cpp. Each one has the tXdsReplyHandler signature: it checks
 * every length and index it uses before it reads or stores, and returns an
 * AMSG_STATUS.
 */
#ifndef XDS_REPLIES_H
#define XDS_REPLIES_H

#include <stdint.h>

#include "xds_data.h"
#include "xds_wire.h"

/* A reply field that carries a value rather than its unchanged marker. */
inline bool xds_u8_set(uint8_t v) { return v != XDS_WIRE_U8_UNCHANGED; }
inline bool xds_u16_set(uint16_t v) { return v != XDS_WIRE_U16_UNCHANGED; }

/* Link and keep-alive (0x01xx). */
int xds_reply_link(tXdsData* m, const uint8_t* p, int len);
int xds_reply_beat(tXdsData* m, const uint8_t* p, int len);
int xds_reply_src_list(tXdsData* m, const uint8_t* p, int len);
int xds_reply_dev_report(tXdsData* m, const uint8_t* p, int len);
int xds_reply_cascade(tXdsData* m, const uint8_t* p, int len);

/* Outputs, equaliser, mixer, tone, limiter (0x02xx, 0x03xx). */
int xds_reply_channel(tXdsData* m, const uint8_t* p, int len);
int xds_reply_main_vol(tXdsData* m, const uint8_t* p, int len);
int xds_reply_source(tXdsData* m, const uint8_t* p, int len);
int xds_reply_matrix(tXdsData* m, const uint8_t* p, int len);
int xds_reply_bands(tXdsData* m, const uint8_t* p, int len);
int xds_reply_tone(tXdsData* m, const uint8_t* p, int len);
int xds_reply_subwoofer(tXdsData* m, const uint8_t* p, int len);
int xds_reply_limiter(tXdsData* m, const uint8_t* p, int len);
int xds_reply_limiter_active(tXdsData* m, const uint8_t* p, int len);

/* System, presets, scenes, steering wheel, Wi-Fi, lock, inputs, zones. */
int xds_reply_voltage(tXdsData* m, const uint8_t* p, int len);
int xds_reply_preset_list(tXdsData* m, const uint8_t* p, int len);
int xds_reply_sys1(tXdsData* m, const uint8_t* p, int len);
int xds_reply_sys2(tXdsData* m, const uint8_t* p, int len);
int xds_reply_input_volume(tXdsData* m, const uint8_t* p, int len);
int xds_reply_scene_packet(tXdsData* m, const uint8_t* p, int len);
int xds_reply_swc(tXdsData* m, const uint8_t* p, int len);
int xds_reply_wifi(tXdsData* m, const uint8_t* p, int len);
int xds_reply_lock(tXdsData* m, const uint8_t* p, int len);
int xds_reply_in_sens(tXdsData* m, const uint8_t* p, int len);
int xds_reply_zone_gain(tXdsData* m, const uint8_t* p, int len);

/* Firmware upgrade (0x05xx). */
int xds_reply_ota_version(tXdsData* m, const uint8_t* p, int len);
int xds_reply_ota_ack(tXdsData* m, const uint8_t* p, int len);
int xds_reply_ota_result(tXdsData* m, const uint8_t* p, int len);

/* Playback (0x06xx). */
int xds_reply_play_state(tXdsData* m, const uint8_t* p, int len);
int xds_reply_song_list_info(tXdsData* m, const uint8_t* p, int len);
int xds_reply_song_list_items(tXdsData* m, const uint8_t* p, int len);
int xds_reply_song_info(tXdsData* m, const uint8_t* p, int len);

/* Copies n bytes of wire text into dst (room for cap bytes) and terminates
 * it: at most cap - 1 bytes are kept, a zero byte in the text ends it. */
void xds_copy_text(char* dst, int cap, const uint8_t* src, int n);

#endif /* XDS_REPLIES_H */
