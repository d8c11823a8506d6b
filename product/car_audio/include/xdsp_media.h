/*
 * xdsp_media: the processor's music player and the second link that
 * controls it.
 *
 * Some processors play music from their own storage. The player is reached
 * over a second link of its own: xdsp_open_port2 gives it a writer, and the
 * host hands the bytes received on that link to xdsp_com_send_data_port2.
 * Replies on the second link update the same device model as those of the
 * first link, and every player function needs the first link's valid link
 * (-2 without it).
 *
 * The player's answers (playback state, song list, song information) reach
 * the host through the media callback, on the thread that calls
 * xdsp_com_send_data_port2, inside that call. The callback must not wait for
 * a reply on the second link itself. Its data belongs to the library and is
 * valid for the call only.
 *
 * The awaited queries block the calling thread until the player answers or
 * 2000 ms pass (-10); they must not overlap on the second link. The other
 * functions write one frame and return at once; their answers, if any,
 * arrive later through the media callback.
 *
 * Included by xdsp_product_v2.h, which defines tCommCfg; compiles as C.
 */
#ifndef XDSP_MEDIA_H
#define XDSP_MEDIA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tCommCfg;

/* Kinds of player answer handed to the media callback, and the data each
 * points at. */
typedef enum XDSP_MEDIA {
    XDSP_MEDIA_PLAY_STATE = 1,      /* uint8_t[3]: play state, loop, mode */
    XDSP_MEDIA_SONG_LIST_INFO = 2,  /* tMediaSongListInfo */
    XDSP_MEDIA_SONG_LIST = 3,       /* tMediaSongList (count 1..8) */
    XDSP_MEDIA_SONG_INFO = 4,       /* tMediaSongInfo */
    XDSP_MEDIA_SONG_LIST_EMPTY = 5  /* uint8_t: byte 1 of a song-list answer without items */
} XDSP_MEDIA;

/* Step actions of xdsp_playback_next and xdsp_playback_prev: they travel in
 * the play-state byte. */
enum {
    XDSP_PLAYBACK_STATE_MAX = 2,  /* play states 0..2 */
    XDSP_PLAYBACK_NEXT = 3,
    XDSP_PLAYBACK_PREV = 4
};

enum {
    XDSP_MEDIA_LIST_MAX = 8,      /* items of one song-list answer */
    XDSP_MEDIA_TEXT_SIZE = 256,   /* a song name or path with its zero */
    XDSP_MEDIA_LIST_INFO_SIZE = 16
};

/* Receives one player answer: kind is an XDSP_MEDIA code. */
typedef void (*tMediaCallback)(int kind, const void* data);

/* Data of XDSP_MEDIA_SONG_LIST_INFO. */
typedef struct tMediaSongListInfo {
    int32_t count;   /* u32 of the answer's bytes 0..3 */
    int32_t value;   /* the answer's byte 4 */
    uint8_t info[XDSP_MEDIA_LIST_INFO_SIZE];
} tMediaSongListInfo;

/* One song of a song-list answer; both texts zero-terminated. */
typedef struct tMediaSongItem {
    uint32_t id;
    char name[XDSP_MEDIA_TEXT_SIZE];
    char path[XDSP_MEDIA_TEXT_SIZE];
} tMediaSongItem;

/* Data of XDSP_MEDIA_SONG_LIST: the first count items are filled. */
typedef struct tMediaSongList {
    uint8_t count;
    tMediaSongItem item[XDSP_MEDIA_LIST_MAX];
} tMediaSongList;

/* Data of XDSP_MEDIA_SONG_INFO; the four texts are zero-terminated. */
typedef struct tMediaSongInfo {
    int32_t n1;         /* u32 of bytes 0..3 */
    int32_t n2;         /* u16 of bytes 4..5; 0xFFFF is given as -1 */
    int32_t n3;         /* u16 of bytes 6..7 */
    int32_t n4;         /* u32 of bytes 8..11 */
    char name[256];
    char text1[32];
    char text2[128];
    char text3[256];
} tMediaSongInfo;

/* ---- the second link ---------------------------------------------------- */

/* Creates the second link with the writer of cfg (NULL: no writer, so every
 * frame fails to be written). A link already open is replaced. 0, or -1
 * when the transport cannot be made. */
int xdsp_open_port2(const struct tCommCfg* cfg);

/* Closes the second link. Afterwards every function of this header that
 * needs the link answers -1 (after its own range and link checks) until
 * xdsp_open_port2 is called again. Always 0. */
int xdsp_close_port2(void);

/* Hands bytes received on the second link to its parser: 0, or -1 when the
 * second link is not open. */
int xdsp_com_send_data_port2(const void* data, int length);

/* Registers the media callback. NULL gives -1 and keeps the callback
 * registered before; otherwise 0. */
int xdsp_set_media_callback(tMediaCallback cb);

/* ---- playback settings: one frame each, no reply asked for --------------
 * Results: 0 once the frame is written; -6 for a value out of range; -2
 * without a valid link; -1 when the second link is not open or the frame
 * could not be written. The range of the play state is checked before the
 * link, those of loop and mode after it. */

/* Play state 0..2. */
int xdsp_playback_playSet(int state);
/* Next and previous song. */
int xdsp_playback_next(void);
int xdsp_playback_prev(void);
/* Loop 0..1. */
int xdsp_playback_loopSet(int loop);
/* Mode 0..1. */
int xdsp_playback_modeSet(int mode);

/* ---- awaited queries ---------------------------------------------------- */

/* Asks for the playback state and writes the three bytes. The request is
 * sent first; then -2 without a valid link, or the mapped status of a
 * failed request; otherwise 0. -1 for a NULL pointer (nothing sent). */
int xdsp_playback_getStatus(char* state, char* loop, char* mode);

/* Asks for the song-list information: count, value and 16 bytes of info.
 * -2 without a valid link (nothing sent); a failed request writes 0, 0 and
 * 16 zero bytes and returns its mapped status. -1 for a NULL pointer. */
int xdsp_playback_songListInfo(int* count, int* value, char info[16]);

/* Asks for up to count songs from index start. On success *itemCount is the
 * number of songs answered (at most 8) and for each i below it ids[i] gets
 * the song's id, names[i] and paths[i] (each room for 256 bytes) its name
 * and path, zero-terminated; entries from *itemCount on are not touched.
 * names, paths or any of their entries may be NULL. -2 without a valid link
 * (nothing sent); -16 when the player answered without songs; the mapped
 * status of a failed request; -1 for a NULL itemCount or ids. */
int xdsp_playback_querySongList(int start, int count, int* itemCount, int* ids, char** names,
                                char** paths);

/* ---- queries whose answer comes through the media callback --------------
 * Each writes one frame and returns: -2 without a valid link, -1 when the
 * second link is not open or the frame could not be written, else 0.
 * xmedia_query_playbackStatus writes its frame before it looks at the link;
 * the others send nothing without a valid link. */

/* Playback state (XDSP_MEDIA_PLAY_STATE); asks for a reply. */
int xmedia_query_playbackStatus(void);
/* Song-list information (XDSP_MEDIA_SONG_LIST_INFO). */
int xmedia_query_songListInfo(void);
/* Up to count songs from index start (XDSP_MEDIA_SONG_LIST, or
 * XDSP_MEDIA_SONG_LIST_EMPTY). */
int xmedia_query_songList(int start, int count);
/* Plays song index (its information follows as XDSP_MEDIA_SONG_INFO). */
int xmedia_play_song(int index);
/* Information of song index (XDSP_MEDIA_SONG_INFO). */
int xmedai_query_songInfo(int index);

/* ---- debugging helpers -------------------------------------------------- */

/* Writes text as a time-stamped log line to standard output. 0. */
int xdsp_time_stamp(const char* text);
/* Prints "<text>:<milliseconds of the current second>" and a line feed on
 * standard output. 0. */
int xdsp_print_time(const char* text);
/* Waits 10 s on a semaphore that nothing releases. 0. */
int t_xdsp_sem_test(void);

#ifdef __cplusplus
}
#endif

#endif /* XDSP_MEDIA_H */
