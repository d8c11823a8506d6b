/*
 * Linking to the processor: the handshake, the model check and the full read
 * of the processor's state, unlinking, the progress of long operations, the
 * immediate beat and the preset list that the full read takes.
 *
 * Included by xdsp_product_v2.h; compiles as C.
 */
#ifndef XDSP_LINK_H
#define XDSP_LINK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Stage of the long operation whose percent xdsp_dev_get_process reports. */
typedef enum XDSP_PROC_STAGE {
    XDSP_PROC_SCENE_WRITE = 0,  /* a scene is being written to the processor */
    XDSP_PROC_DEVICE_READ = 1   /* the processor's settings are being read */
} XDSP_PROC_STAGE;

/* link != 0: xdsp_dev_connect(arg) and its result. link == 0: unlink (the
 * goodbye frame with arg's low byte, sent without waiting); always 0, and
 * afterwards the link is neither connected nor valid; a request still
 * waiting for its reply returns -10 at once. */
int xdsp_dev_link(int link, int arg);

/* Handshake, model check and full read, with the read percent running from
 * 0 to 100. 0 when connected; -1 when already connected (nothing sent) or
 * not open; -13 for a processor of another model (the goodbye is sent);
 * otherwise the failing step's status (-2 failed handshake check, -8 short
 * link reply, -10 no reply, ...). After a failed full read the link stays
 * valid (setters still reach the processor) while the connected flag is 0. */
int xdsp_dev_connect(int arg);

/* Marks the link connected and valid again without any traffic. 0; -1 when
 * not open. */
int xdsp_dev_link_restore(void);

/* Repeats the full read on a connected processor: 0 or the failing request's
 * status; -1 when not connected. */
int xdsp_syncup_config(void);

/* Writes the stage of the long operation and its percent (the read percent
 * for XDSP_PROC_DEVICE_READ, the scene-write percent for
 * XDSP_PROC_SCENE_WRITE; either pointer may be NULL) and returns the stage. */
int xdsp_dev_get_process(int* stage, int* percent);

/* Sends one beat now, unless an exchange completed less than 1 s ago (0
 * then too). 0, or -1 when the beat could not be written or the library is
 * not open. */
int xdsp_dev_set_beat(void);

/* Device presets: the processor's list of preset names.
 * Connected: asks the processor for its list and points names[0 .. count-1]
 * at the model's name slots (entries at and above the count keep what the
 * caller put there); the texts stay valid until the next list arrives, so
 * copy them. Not connected: names[0..5] = NULL, nothing sent. names holds at
 * least 6 entries. Returns 6, a negative status of the request, or -1 for a
 * NULL names or when not open. */
int xdsp_dev_get_preset_list(char** names);

#ifdef __cplusplus
}
#endif

#endif /* XDSP_LINK_H */
