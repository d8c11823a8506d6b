/*
 * The media callback: the player's answers (playback state, song list, song
 * information) reach the host through it. The reply handlers raise it; the
 * exported registration sets the slot.
 */
#ifndef XDS_MEDIA_H
#define XDS_MEDIA_H

#include <stdint.h>

#include "xds_data.h"

/* Receives one player answer: kind is an XDS_MEDIA_* code, data points at
 * the kind's record (valid for the call only). Runs on the thread that
 * feeds the link's received bytes. */
typedef void (*tMediaCallback)(int kind, const void* data);

/* Kinds of player answer and the data each one carries. */
enum {
    XDS_MEDIA_PLAY_STATE = 1,  /* uint8_t[3]: state, loop, mode */
    XDS_MEDIA_LIST_INFO = 2,   /* tXdsSongListInfo */
    XDS_MEDIA_LIST_ITEMS = 3,  /* tXdsMediaSongList */
    XDS_MEDIA_SONG_INFO = 4,   /* tXdsSongInfo */
    XDS_MEDIA_LIST_EMPTY = 5   /* uint8_t: byte 1 of an empty song-list reply */
};

/* Data of XDS_MEDIA_LIST_ITEMS: count items (1..8), each id, name and path
 * zero-terminated. */
typedef struct tXdsMediaSongList {
    uint8_t count;
    tXdsSongItem item[XDS_SONG_ITEMS];
} tXdsMediaSongList;

/* The slot. NULL switches the callback off. */
void xds_media_set_callback(tMediaCallback cb);
tMediaCallback xds_media_callback(void);

/* Calls the registered callback with (kind, data); nothing when none is set. */
void xds_media_raise(int kind, const void* data);

#endif /* XDS_MEDIA_H */
