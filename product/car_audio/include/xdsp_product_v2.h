/*
 * xdsp_product_v2: the main public header of the car-audio device library.
 *
 * The library speaks the processor's command protocol over a byte transport
 * supplied by the caller: frames leave through the write callback of
 * tCommCfg, received bytes come back through xdsp_com_send_data. Every
 * function returns an XDSP_STATUS (0 success, negative failure) unless its
 * comment says otherwise; no function throws.
 *
 * This header also pulls in the library's other public headers, so a program
 * includes only this one. It compiles as C.
 */
#ifndef XDSP_PRODUCT_V2_H
#define XDSP_PRODUCT_V2_H

#include <stdint.h>

#include "effectRespCurv.h"
#include "qzt_log.h"
#include "xdsp_filter_types.h"
#include "xdsp_link.h"
#include "xdsp_output.h"
#include "xdsp_eq.h"
#include "xdsp_matrix.h"
#include "xdsp_system.h"
#include "xdsp_preset.h"
#include "xdsp_query.h"
#include "xdsp_scene_crypt.h"
#include "xdsp_swc.h"
#include "xdsp_media.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Status codes                                                             */
/* ------------------------------------------------------------------------ */

typedef enum XDSP_STATUS {
    XDSP_OK = 0,
    XDSP_ERR_FAILED = -1,         /* general failure, also every local transport failure */
    XDSP_ERR_NOT_CONNECTED = -2,  /* no valid link to the processor */
    XDSP_ERR_DATA = -3,           /* data error (application) */
    XDSP_ERR_VERIFY = -4,         /* data check failed */
    XDSP_ERR_NOT_ALLOWED = -5,    /* not allowed / refused by the processor */
    XDSP_ERR_RANGE = -6,          /* index or value out of range */
    XDSP_ERR_REFUSED = -7,        /* refused (lock password) */
    XDSP_ERR_LENGTH = -8,         /* bad length */
    /* -9 is not used */
    XDSP_ERR_TIMEOUT = -10,       /* no reply in time, or none to come: the link
                                   * was lost, unlinked or closed while the
                                   * request waited */
    XDSP_ERR_BUSY = -11,          /* processor busy */
    XDSP_ERR_NO_DEVICE = -12,     /* USB device cannot be opened (application only) */
    XDSP_ERR_MODEL = -13,         /* processor or file of another model */
    XDSP_ERR_ENCRYPTED = -14,     /* data encrypted */
    XDSP_ERR_FILE_MODEL = -15,    /* file model mismatch */
    XDSP_ERR_NO_DATA = -16,       /* answer data missing */
    XDSP_ERR_LIMIT = -17          /* over the tuning limit */
} XDSP_STATUS;

/* ------------------------------------------------------------------------ */
/* Device reports                                                           */
/* ------------------------------------------------------------------------ */

typedef enum XDSP_REPORT {
    XDSP_REPORT_BEAT = 1,        /* a beat reply arrived */
    XDSP_REPORT_SOURCE = 2,      /* current source changed on the processor */
    XDSP_REPORT_SWC = 3,         /* steering-wheel learning result; data: tSwcFuncResult* */
    XDSP_REPORT_MAIN_VOL = 4,    /* master volume or mute changed */
    XDSP_REPORT_UDISK = 5,       /* storage status changed */
    XDSP_REPORT_DISCONNECT = 6,  /* keep-alive loss (raised on the keep-alive thread) */
    XDSP_REPORT_BT = 7,          /* Bluetooth status changed */
    XDSP_REPORT_APTX = 8,        /* aptX status changed */
    XDSP_REPORT_UAC = 9,         /* USB-audio status changed */
    XDSP_REPORT_LIMITER = 10,    /* limiter-active flags arrived */
    XDSP_REPORT_DEVICE = 11      /* processor report */
} XDSP_REPORT;

/* ------------------------------------------------------------------------ */
/* Sources and speaker roles                                                */
/* ------------------------------------------------------------------------ */

typedef enum XDSP_SOURCE {
    XDSP_SRC_OFF = 0,
    XDSP_SRC_AUX = 1,
    XDSP_SRC_BT_MUSIC = 2,
    XDSP_SRC_HIGH_LEVEL = 3,
    XDSP_SRC_OPTICAL = 4,
    XDSP_SRC_COAXIAL = 5,
    XDSP_SRC_USB = 6,
    XDSP_SRC_DEVICE = 7,
    XDSP_SRC_BT = 8,
    XDSP_SRC_RADIO = 9,
    XDSP_SRC_PHONE_OTG = 10,
    XDSP_SRC_COUNT = 11
} XDSP_SOURCE;

/* Speaker position. Mirrored left/right pairs: 1-2, 3-4, 7-8, 9-10, 11-12.
 * The setters accept 0..12; 13 and 14 occur only as defaults of the WZ36. */
typedef enum XDSP_SPK_POS {
    XDSP_SPK_NONE = 0,
    XDSP_SPK_FRONT_LEFT = 1,
    XDSP_SPK_FRONT_RIGHT = 2,
    XDSP_SPK_REAR_LEFT = 3,
    XDSP_SPK_REAR_RIGHT = 4,
    XDSP_SPK_CENTER = 5,
    XDSP_SPK_REAR_CENTER = 6,
    XDSP_SPK_SURROUND_LEFT = 7,
    XDSP_SPK_SURROUND_RIGHT = 8,
    XDSP_SPK_EXTRA1_LEFT = 9,
    XDSP_SPK_EXTRA1_RIGHT = 10,
    XDSP_SPK_EXTRA2_LEFT = 11,
    XDSP_SPK_EXTRA2_RIGHT = 12,
    XDSP_SPK_EXTRA3 = 13,
    XDSP_SPK_EXTRA4 = 14
} XDSP_SPK_POS;

/* Speaker band. */
typedef enum XDSP_SPK_BAND {
    XDSP_BAND_FULL = 0,
    XDSP_BAND_TWEETER = 1,
    XDSP_BAND_MIDRANGE = 2,
    XDSP_BAND_WOOFER = 3,
    XDSP_BAND_MID_TWEETER = 4,
    XDSP_BAND_MID_WOOFER = 5,
    XDSP_BAND_SUBWOOFER = 6,
    XDSP_BAND_COUNT = 7
} XDSP_SPK_BAND;

/* ------------------------------------------------------------------------ */
/* Callbacks into the application                                           */
/* ------------------------------------------------------------------------ */

/* Writes one whole command frame to the processor; must return length. */
typedef int (*tComWriteCallback)(void* context, const char* data, int length);

/* Receives a device report: type is an XDSP_REPORT code; data is NULL except
 * for XDSP_REPORT_SWC. Runs on the thread that calls xdsp_com_send_data (the
 * keep-alive thread for XDSP_REPORT_DISCONNECT); it must not make a request
 * that waits for a reply. */
typedef void (*tDevReportCallback)(int type, void* data);

/* Firmware upgrade progress in percent, on the thread running the upgrade. */
typedef void (*tOtaProgressCallback)(int percent);

/* Receives a finished scene file image once; the result is ignored. */
typedef int (*tSceneWriteCallback)(const char* data, int length);

/* Configuration handed to xdsp_open. */
typedef struct tCommCfg {
    tComWriteCallback write;  /* frame writer; NULL makes every request fail with -1 */
    void* context;            /* first argument of write */
    int32_t timeout;          /* reply time-out in ms; stored, the transport waits 4000 ms */
} tCommCfg;

/* ------------------------------------------------------------------------ */
/* Steering wheel                                                           */
/* ------------------------------------------------------------------------ */

/* One learned steering-wheel function. */
typedef struct tSwcFunc {
    int32_t id;        /* function id 0..9 */
    int32_t state;     /* learn state (1 learned, 3 learned but not saved) */
    int32_t attribute; /* 4 bits */
    int32_t key;       /* key code, 16 bits */
} tSwcFunc;

/* Result of one learning attempt (data of XDSP_REPORT_SWC). */
typedef struct tSwcFuncResult {
    int32_t result; /* 0 learned, 1 failed, 2 key clash */
    int32_t first;  /* clash: the function that already had the key */
    int32_t second; /* clash: the function being learned */
} tSwcFuncResult;

/* ------------------------------------------------------------------------ */
/* Firmware images                                                          */
/* ------------------------------------------------------------------------ */

typedef struct tOtaBinItem {
    uint8_t valid;    /* 1 for a parsed item */
    char name[9];     /* four-character item name, zero-terminated */
    uint16_t version; /* major in the high byte, minor in the low byte */
    uint32_t offset;  /* offset of the item's header in the image */
    uint32_t size;    /* 16 + extra header + data */
} tOtaBinItem;

typedef struct tOtaBin {
    int32_t count;       /* parsed items, 0..8 */
    char model[32];      /* bytes 0..31 of the image: both text fields */
    tOtaBinItem item[8];
} tOtaBin;

/* ------------------------------------------------------------------------ */
/* Opening, receive entry, status map, reports and product getters          */
/* ------------------------------------------------------------------------ */

/* Opens the library for the product named model (exact, case-sensitive).
 * comType is not used; cfg may be NULL (no writer). Fills the
 * product's default model and starts the keep-alive thread (a second open
 * reuses the running thread). 0, or -1 for NULL, an unknown name or a failed
 * model creation. */
int xdsp_open(const char* model, int comType, const tCommCfg* cfg);

/* Closes the transport and clears the library state; afterwards every
 * function answers as before xdsp_open. A request still waiting for its
 * reply returns -10 at once. Always 0. */
int xdsp_close(void);

/* Replaces the report callback (NULL switches reports off). 0. */
int xdsp_set_devReport_callback(tDevReportCallback cb);

/* Hands received bytes to the library's parser: 0, or -1 when the library
 * has no transport (not open). */
int xdsp_com_send_data(const void* data, int length);

/* The connected flag: 1 from a successful link until unlink or loss. */
int xdsp_check_connecting(void);

/* Maps a transport or processor status (AMSG_STATUS) to an XDSP_STATUS. */
int xdsp_status_to_error(int status);

/* Main input and output counts of the product: 0; not open: 0, 0 and -1. */
int xdsp_get_product_mainChannels(int* inputs, int* outputs);

/* Sample rate of the product; 48000 when not open. */
int xdsp_get_srate(void);

/* The product's source table: 12 rows of 11 flags indexed by XDSP_SOURCE;
 * row 0 the sources present, row s + 1 the mix sources allowed while s is the
 * main source. NULL when not open. */
const unsigned int* xdsp_get_sourceTable(void);

/* Availability of source 1..10: connected, the processor's byte (0 absent,
 * 1 or 2); otherwise the product's present flag. 0 when not open or for a
 * source outside 1..10. */
int xdsp_get_inSource_option(int source);

/* Copies the device name, zero-terminated: at most 17 bytes are written
 * (16 characters and the terminator). 0; -1 when not open. */
int xdsp_dev_get_type(char* out);

/* Writes "<name>-MMmm" (device name, major and minor version), at most 24
 * bytes with the terminator. 0 when connected; -2 when open but not
 * connected (product name and 0000); -1 when not open (out gets ""). */
int xdsp_dev_get_version(char* out);

#ifdef __cplusplus
}
#endif

/* Scene files use tSceneWriteCallback, declared above. */
#include "xdsp_scene.h"
#include "xdsp_ota.h"

#endif /* XDSP_PRODUCT_V2_H */
