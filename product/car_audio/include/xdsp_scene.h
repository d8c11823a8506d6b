/*
 * Scene files: snapshots of the processor's settings that the processor
 * serialises into packets. A save reads the packets and wraps them into a
 * file image, which it hands to the caller's tSceneWriteCallback; a load
 * checks an image, writes its packets to the processor and reads the whole
 * processor again. The library never touches the file system.
 *
 * Image: a 104-byte tSceneFileHead, then the body, a run of packets
 * {B0 B0, u16 data length, u16 index, data}; packet 0 carries the u16 packet
 * count. All numbers little-endian.
 *
 * All four functions block (one awaited request per packet, then for a load
 * a 1 s pause and the full read) and report their progress through
 * xdsp_dev_get_process: a save shows the device-read stage with the packet
 * percent; a load shows the scene-write stage with the packet percent, then
 * the device-read stage up to 100. The keep-alive is suspended while they
 * run.
 */
#ifndef XDSP_SCENE_H
#define XDSP_SCENE_H

#include <stdint.h>

#include "xdsp_product_v2.h" /* tSceneWriteCallback */

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of scene file. */
typedef enum XDSP_SCENE_KIND {
    XDSP_SCENE_CLIENT = 0, /* the current settings (".tqc") */
    XDSP_SCENE_WHOLE = 1   /* the whole device (".tqw") */
} XDSP_SCENE_KIND;

enum {
    XDSP_SCENE_HEAD_SIZE = 104,
    XDSP_SCENE_PACKET_HEAD = 6,
    XDSP_SCENE_PACKET_MARKER = 0xB0B0
};

/* Header of a scene file image (104 bytes, numbers little-endian). The three
 * texts are zero-padded; a field filled to its end carries no terminator. */
typedef struct tSceneFileHead {
    uint32_t kind;          /* XDSP_SCENE_KIND */
    uint32_t encrypted;     /* 1: the body is enciphered with the scene key; saves write 0 */
    uint8_t md5[16];        /* MD5 of the body as stored */
    char vendor[16];
    char customer[16];
    char model[48];         /* the product name given to xdsp_open */
} tSceneFileHead;

/* What a scene file image is, as the load of one kind finds it (see
 * xdsp_scene_check). */
typedef enum XDSP_SCENE_VERDICT {
    XDSP_SCENE_FIT = 0,         /* a scene of the asked kind for this library's model */
    XDSP_SCENE_FOREIGN = 1,     /* no scene file of this family: shorter than the header,
                                   another vendor or customer, or a kind that is neither */
    XDSP_SCENE_OTHER_MODEL = 2, /* a scene of this family made for another model (header's model field) */
    XDSP_SCENE_OTHER_KIND = 3,  /* a scene of this model, of the other kind */
    XDSP_SCENE_DAMAGED = 4,     /* the header fits, the body does not match its digest */
    XDSP_SCENE_BAD_PACKETS = 5  /* the digest fits, but the body (deciphered when the header says it is
                                   enciphered) is no run of packets 0, 1, 2 ... with good heads, each
                                   small enough for one write request */
} XDSP_SCENE_VERDICT;

/* Checks an image of size bytes the way xdsp_client_scence_load (kind
 * XDSP_SCENE_CLIENT) or xdsp_client_wholeScence_load (XDSP_SCENE_WHOLE)
 * checks it, whole, before it sends anything, without the processor. Returns
 * the status that load gives such an image: 0 for XDSP_SCENE_FIT, -4 for
 * XDSP_SCENE_DAMAGED, XDSP_SCENE_BAD_PACKETS or an image shorter than the header, -13 for the other
 * verdicts; -2 when the library is not open and -6 for a kind that is
 * neither (the verdict is then XDSP_SCENE_FIT: nothing was compared). *verdict (when not NULL) receives
 * the verdict; when several apply, the first in the order foreign, other
 * model, other kind, damaged, bad packets. Sends nothing and writes no log. */
int xdsp_scene_check(const void* image, int size, int kind, int* verdict);

/* Reads the current settings of the processor into a client-scene image and
 * hands it to cb once. Returns 0 when cb accepted the image (its result is
 * the image length) or cb is NULL; -1 when cb returned anything else, the
 * processor announced no packets or a packet came without data; -2 without
 * a link; or the mapped status of a failed request. Not open: -1. */
int xdsp_client_scence_save(tSceneWriteCallback cb);

/* The same for a whole-device scene image. */
int xdsp_client_wholeScence_save(tSceneWriteCallback cb);

/* Checks a client-scene image of size bytes, whole (xdsp_scene_check), then
 * writes its packets to the processor in file order and reads the whole
 * processor again. 0 on success; -4 for an image shorter than the header, a
 * digest mismatch or a bad packet anywhere in the body (nothing is sent); -13 for another kind or a vendor, customer or model that differs
 * from the library's; -2 without a link (also when not open); the mapped
 * status of a refused packet; or the status of the read. A load that fails
 * after packets were written reads the processor again before it returns the
 * failure, so the model matches the processor. */
int xdsp_client_scence_load(const void* image, int size);

/* The same for a whole-device scene image. */
int xdsp_client_wholeScence_load(const void* image, int size);

#ifdef __cplusplus
}
#endif

#endif /* XDSP_SCENE_H */
