/*
 * xdsp_ota: firmware images and the upgrade of one firmware item.
 *
 * Image file (numbers little-endian): a 40-byte header (two 16-byte text
 * fields, the first the target's model name; u32 payload length L, the file
 * being exactly 40 + L bytes; u8 item count 0..8; two unused bytes; the
 * CRC-8/MAXIM of the payload), then the items one after another. Item: a
 * 16-byte header (four-character name; u32 data length D; u16 version,
 * major in the high byte; u8 extra header length E; four unused bytes; the
 * CRC-8/MAXIM of the E + D bytes that follow), E extra header bytes that
 * travel with the start packet, and D data bytes sent in data packets.
 *
 * Included by xdsp_product_v2.h; compiles as C.
 */
#ifndef XDSP_OTA_H
#define XDSP_OTA_H

#include "xdsp_product_v2.h" /* tOtaBin, tOtaProgressCallback */

#ifdef __cplusplus
extern "C" {
#endif

enum {
    XDSP_OTA_HEAD_SIZE = 40,        /* image header */
    XDSP_OTA_ITEM_HEAD_SIZE = 16,   /* item header */
    XDSP_OTA_MAX_ITEMS = 8,
    XDSP_OTA_CHUNK = 302,           /* data bytes per packet of xdsp_dev_ota */
    XDSP_OTA_CHUNK_MAX = 512,       /* largest packet xdsp_dev_ota_v2 sends */
    XDSP_MCU_VERSION_TEXT = 256     /* room xdsp_dev_get_mcu_version may use */
};

/* Checks an image of size bytes and describes it in *out: the item count
 * (0..8), or -1 for a NULL argument, a size or item that does not fit, more
 * than 8 items or a wrong CRC. Every item header and item must lie wholly
 * inside the image. On success item slots from the count on are zeroed;
 * after a failure *out may be partly written. */
int xdsp_otaBin_parse(const void* image, int size, struct tOtaBin* out);

/* Upgrades one firmware item. name: the item's four characters (a shorter
 * text is padded with zeros); startFlag: the start packet's flag byte (the
 * program passes 1); item, size: the item's bytes from its header on, at
 * least 16 + E + D of them. Sends the start packet with the extra header,
 * the data in packets of 302 bytes, then polls the processor for the
 * result; the keep-alive is suspended meanwhile. progress (may be NULL) is
 * called on the calling thread with the rising percent, and once more at the
 * end with 100 on success or the last percent otherwise.
 * 0 on success; -1 not open, bad arguments, a failed poll write or a
 * failure the processor reported; -2 not connected or link lost; -5 a
 * packet refused; -10 no answer, or no result in time; or the failing
 * request's status. */
int xdsp_dev_ota(const char* name, int startFlag, const void* item, int size,
                 tOtaProgressCallback progress);

/* As xdsp_dev_ota with chunk data bytes per packet, 1 .. 512; any other
 * chunk is refused with -5 before anything is sent. */
int xdsp_dev_ota_v2(const char* name, int startFlag, const void* item, int size, int chunk,
                    tOtaProgressCallback progress);

/* Asks the processor for its firmware items and writes one line per item,
 * "NAME MM.mm" (major and minor version), lines separated by line feeds:
 * after every line except the fourth when it is the last, so that a
 * four-item processor gives four lines without a line feed at the end. At
 * most 209 bytes are written with the terminating zero (room of
 * XDSP_MCU_VERSION_TEXT is always enough). The text is empty when the
 * processor sent no list. 0; -1 for NULL or not open; -2 without a link;
 * else the request's status. */
int xdsp_dev_get_mcu_version(char* out);

#ifdef __cplusplus
}
#endif

#endif /* XDSP_OTA_H */
