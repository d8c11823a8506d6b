/*
 * audiomsg: the framing transport between the device library and the
 * processor. Frames: AA 55 00 flag len(LE16) id(BE16) payload[len] crc8.
 */
#ifndef AUDIOMSG_H
#define AUDIOMSG_H

#ifdef __cplusplus
extern "C" {
#endif

/* Transport and processor statuses (bits 0..3 of a reply's flag byte, plus
 * the transport's own results). */
typedef enum AMSG_STATUS {
    AMSG_ST_OK = 0,
    AMSG_ST_FAIL = 1,
    AMSG_ST_BUSY = 2,
    AMSG_ST_REFUSED = 3,
    AMSG_ST_CHECK = 4,
    AMSG_ST_NOT_ALLOWED = 5,
    AMSG_ST_BAD_LENGTH = 6,
    AMSG_ST_BAD_INDEX = 7,
    AMSG_ST_NO_LINK = 8,
    AMSG_ST_FILE_MODEL = 9,
    AMSG_ST_NO_DATA = 10,
    AMSG_ST_LIMIT = 11,
    AMSG_ST_TIMEOUT = 65,
    AMSG_ST_ENCRYPTED = 66
} AMSG_STATUS;

enum {
    AMSG_FLAG_WANT_REPLY = 0x80,
    AMSG_FLAG_IS_REPLY = 0x40,
    AMSG_FLAG_STATUS_MASK = 0x0F,
    AMSG_HEADER_SIZE = 8,
    AMSG_MAX_PAYLOAD = 1024,
    AMSG_MAX_FRAME = AMSG_MAX_PAYLOAD + AMSG_HEADER_SIZE + 1
};

typedef struct tAmsgInstance tAmsgInstance;

/* Writes one whole frame; must return length, any other value is a failed write. */
typedef int (*tAmsgComWriteCB)(const void* frame, int length);
/* Called for each good received frame whose status bits are 0; the low 8
 * bits of the result become the status of a waiting request. */
typedef int (*tAmsgRespCmdCB)(void* user, int command, int status, const void* payload, int length);
/* Called with flag 1 at the end of every awaited request. */
typedef void (*tAmsgSynCmdCB)(void* user, int flag);
/* Serves one command sent by the processor; returns a status 0..15, or 255 for no reply. */
typedef int (*tAmsgCmdCB)(void* user, int command, const void* payload, int length,
                          void* replyPayload, int* replyLength);

/* New instance that waits timeoutMs for a reply (0 or below: without limit)
 * and holds up to rxSize received bytes; NULL on failure or rxSize <= 0. */
tAmsgInstance* audiomsg_init(int timeoutMs, int rxSize);
/* Frees the instance and everything it owns; the caller drops its pointer. */
void audiomsg_free(tAmsgInstance* inst);
void audiomsg_clear(tAmsgInstance* inst);

int audiomsg_regist_comWriteCB(tAmsgInstance* inst, tAmsgComWriteCB cb);
int audiomsg_regist_respCmdCB(tAmsgInstance* inst, tAmsgRespCmdCB cb, void* user);
int audiomsg_regist_synCmdCB(tAmsgInstance* inst, tAmsgSynCmdCB cb, void* user);
int audiomsg_regist_cmdCB(tAmsgInstance* inst, tAmsgCmdCB cb, void* user);

/* Sends with flag 0x80 and waits: the reply status, 65 on time-out, 1 on a local failure. */
int audiomsg_cmd(tAmsgInstance* inst, int command, const void* payload, int length);
int audiomsg_cmd_noWait(tAmsgInstance* inst, int wantReply, int command, const void* payload, int length);
int audiomsg_dev_cmd(tAmsgInstance* inst, int command, const void* payload, int length);

/* Received bytes for the reply side and for the device-command side, in
 * chunks of any size; one thread feeds an instance. */
int audiomsg_write_respData(tAmsgInstance* inst, const void* data, int length);
int audiomsg_writeData(tAmsgInstance* inst, const void* data, int length);

#ifdef __cplusplus
}
#endif

#endif
