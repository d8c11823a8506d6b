/*
 * xds_data: the library's picture of the processor.
 *
 * One process-wide record, tXdsData, holds every parameter the processor has.
 * It lives in static storage for the whole process: before xdsp_open it is
 * all zeros (so functions that work on the model alone never touch freed or
 * missing memory), xds_data_create fills it with the chosen product's
 * defaults, replies and successful setters overwrite it.
 *
 * The fields are plain values written by the feeding thread (reply handlers)
 * and by whichever thread calls a setter, and read by getters on any thread.
 * One mutex, the model guard (XdsModelGuard below), orders them: the
 * dispatcher holds it for the whole of a reply handler, a setter for its
 * model update, a getter for its reads, so a getter sees a band or a
 * crossover as one setter or one reply left it. The guard is held only
 * around model fields: never while a request waits for its reply, never
 * while a thread sleeps, and never while the application is called (what a
 * reply handler hands out goes through xds_call_out). It is not recursive:
 * code that holds it calls nothing that takes it again. Only the link-valid
 * flag and the write slot are atomics.
 *
 * A few fields change on the feeding thread without any request, when the
 * processor reports a change of its own (the beat acknowledgement's source,
 * master volume, mute and status bytes, the limiter flags): those are also
 * read and written through xds_shared_get and xds_shared_set, so that the
 * beat acknowledgement can compare and store them outside the guard.
 *
 * This layer also owns the transport instance that carries the model's
 * frames. Other code reaches it only through xds_transport() (a counted
 * reference: a close never frees it under a thread still using it) or the
 * xds_cmd* helpers below.
 */
#ifndef XDS_DATA_H
#define XDS_DATA_H

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "audiomsg.h"
#include "xdsp_product_v2.h"

/* Whole, ordered reads and writes of the model fields that the feeding
 * thread changes on its own (see above); the fields stay plain values. */
template <typename T>
inline T xds_shared_get(const T& field)
{
    T value;
    __atomic_load(&field, &value, __ATOMIC_ACQUIRE);
    return value;
}
template <typename T, typename V>
inline void xds_shared_set(T& field, V value)
{
    T stored = static_cast<T>(value);
    __atomic_store(&field, &stored, __ATOMIC_RELEASE);
}

/* The model guard (see above). Allocated once and never destroyed. */
std::mutex& xds_model_mutex(void);

/* Holds the model guard for its scope. */
class XdsModelGuard {
public:
    XdsModelGuard() : lock_(xds_model_mutex()) {}
    XdsModelGuard(const XdsModelGuard&) = delete;
    XdsModelGuard& operator=(const XdsModelGuard&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
};

/* ------------------------------------------------------------------------ */
/* Sizes                                                                    */
/* ------------------------------------------------------------------------ */

constexpr int XDS_MAX_OUTPUTS = 24;
constexpr int XDS_MAX_INPUTS = 24;
constexpr int XDS_MAX_BANDS = 31;
constexpr int XDS_SOURCES = 11;          /* source codes 0..10 */
constexpr int XDS_SOURCE_TABLE_ROWS = 12;
constexpr int XDS_MATRIX_ROWS = 22;
constexpr int XDS_MATRIX_COLS = 24;
constexpr int XDS_ZONES = 17;            /* zones 0..16 */
constexpr int XDS_PRESETS = 6;
constexpr int XDS_PRESET_NAME = 37;      /* 36 characters and the terminator */
constexpr int XDS_NAME_LEN = 16;         /* names on the wire: 16 bytes, not terminated */
constexpr int XDS_SPK_BANDS = 7;         /* XDSP_SPK_BAND 0..6 */
constexpr int XDS_XOVER_VALUES = 6;      /* hp freq, hp char, hp slope, lp freq, lp char, lp slope */
constexpr int XDS_XOVER_GROUPS_COMMON = 7;
constexpr int XDS_XOVER_GROUPS_WZ36 = 8;
constexpr int XDS_SWC_FUNCS = 10;
constexpr int XDS_WIFI_NAME = 65;        /* 64 characters and the terminator */
constexpr int XDS_SONG_ITEMS = 8;
constexpr int XDS_SONG_TEXT = 256;
constexpr int XDS_SCENE_PACKET = 514;
constexpr int XDS_OTA_ITEMS = 16;
constexpr int XDS_MATRIX_ROWS_PER_REQ = 8; /* mixer rows read per request during the full read */
constexpr int XDS_RX_BUFFER = 2048;
constexpr int XDS_REPLY_TIMEOUT_MS = 4000;

/* Mixer cell: bit 7 routed, bits 0..6 level 0..100. 228 = routed at 100. */
#define XDS_CELL_ROUTED 0x80u
#define XDS_CELL_FULL 228u

/* Fixed equaliser centre tables (also used by the graphic mode and reset). */
#define XDS_EQ_Q31 4.32f
#define XDS_EQ_Q15 2.145f

/* ------------------------------------------------------------------------ */
/* Product table                                                            */
/* ------------------------------------------------------------------------ */

/* Default crossover values of one (position group, speaker band). */
typedef int32_t tXdsXoverDefault[XDS_XOVER_VALUES];

/* One constant row per processor model. */
typedef struct tProduct {
    const char* name;
    int32_t srate;                 /* Hz */
    int32_t inputs;                /* main (high-level) inputs */
    int32_t outputs;
    int32_t aux_rows;              /* mixer rows of source 1 */
    int32_t bands;                 /* equaliser bands per output: 31 or 15 */
    const int32_t* spk_pos;        /* default XDSP_SPK_POS per output */
    const int32_t* spk_band;       /* default XDSP_SPK_BAND per output */
    const int32_t* spk_sub;        /* default 4-bit sub-index per output */
    /* xover[g][b]: group g = (position + 1) / 2, band b 0..6. The table has
     * xover_groups groups; use xds_default_xover for a bounded look-up. */
    const tXdsXoverDefault (*xover)[XDS_SPK_BANDS];
    const unsigned int (*source)[XDS_SOURCES]; /* 12 rows of 11 flags */
    const int32_t* in_vol;         /* 11 default input volumes, by source */
    const int32_t (*mix_link)[XDS_SOURCES]; /* 11 x 11, zero-terminated lists */
    int32_t xover_groups;          /* number of position groups in xover */
} tProduct;

/* The rows, ended by the closing row "unknow" (never selected). */
extern const tProduct xds_product_table[];
/* Number of selectable rows (the closing row not counted). */
extern const int xds_product_count;

/* The row carrying exactly this name (case-sensitive), or NULL; the closing
 * row is never returned. */
const tProduct* xds_product_find(const char* name);

/* The six default crossover values for a position and speaker band, or NULL
 * when the row's table has no such group or band. */
const int32_t* xds_default_xover(const tProduct* row, int position, int band);
/* The same, or six zeros (both filters off) where the table has none. */
const int32_t* xds_default_xover_or_off(const tProduct* row, int position, int band);

extern const int32_t xds_eq_centre31[31];
extern const int32_t xds_eq_centre15[15];

/* ------------------------------------------------------------------------ */
/* Model records                                                            */
/* ------------------------------------------------------------------------ */

/* One equaliser band. type is in the processor's coding: the XDSP_BQF_TYPE
 * code, except AP1 (0) stored as 10, peak (9) stored as 0, notch (10) as 9. */
typedef struct tXdsBand {
    int32_t enable;
    int32_t type;
    int32_t freq;   /* Hz */
    float q;
    float gain;     /* dB */
} tXdsBand;

typedef struct tXdsOutput {
    int32_t spk_pos;       /* XDSP_SPK_POS */
    int32_t spk_band;      /* XDSP_SPK_BAND */
    int32_t spk_sub;       /* 4 bits */
    float gain;            /* dB, -60.. */
    int32_t phase_invert;
    int32_t mute;
    float delay_ms;
    float phase_deg;
    int32_t hp_freq;
    int32_t hp_char;       /* XDSP_XOVER_CHAR */
    int32_t hp_slope;      /* 0 off, else XDSP_XOVER_SLOPE + 1 */
    int32_t lp_freq;
    int32_t lp_char;
    int32_t lp_slope;
    int32_t eq_bypass;     /* 1 bypassed, 0 active */
    int32_t eq_mode;       /* XDSP_EQ_PEQ / XDSP_EQ_GEQ */
    int32_t band_count;    /* the product's bands */
    tXdsBand band[XDS_MAX_BANDS];
} tXdsOutput;

/* Mixer of one source. */
typedef struct tXdsMatrix {
    int32_t rows;          /* input rows of that source */
    int32_t cols;          /* = outputs */
    uint8_t cell[XDS_MATRIX_ROWS][XDS_MATRIX_COLS];
} tXdsMatrix;

/* Limiter of one output; the five values travel unchanged. */
typedef struct tXdsLimiter {
    int32_t v1;
    int32_t v2;
    int32_t v3;
    float v4;              /* the wire carries it times 10 */
    int32_t v5;
    int32_t active;        /* from the limiter-active command */
} tXdsLimiter;

typedef struct tXdsZoneGain {
    float gain;            /* dB */
    int32_t flag;
} tXdsZoneGain;

/* Song-list information (also the data of media kind 2). */
typedef struct tXdsSongListInfo {
    int32_t count;
    int32_t value;         /* byte 4 of the reply */
    uint8_t info[16];
} tXdsSongListInfo;

typedef struct tXdsSongItem {
    uint32_t id;
    char name[XDS_SONG_TEXT];  /* zero-terminated */
    char path[XDS_SONG_TEXT];  /* zero-terminated */
} tXdsSongItem;

/* Song information (also the data of media kind 4). */
typedef struct tXdsSongInfo {
    int32_t n1;            /* u32 of bytes 0..3 */
    int32_t n2;            /* u16 of bytes 4..5, 0xFFFF as -1 */
    int32_t n3;            /* u16 of bytes 6..7 */
    int32_t n4;            /* u32 of bytes 8..11 */
    char name[256];
    char text1[32];
    char text2[128];
    char text3[256];
} tXdsSongInfo;

typedef struct tXdsMedia {
    uint8_t play_state;
    uint8_t loop;
    uint8_t mode;
    tXdsSongListInfo list_info;
    int32_t list_valid;
    int32_t item_count;    /* at most 8 */
    tXdsSongItem item[XDS_SONG_ITEMS];
    int32_t song_valid;
    tXdsSongInfo song;
} tXdsMedia;

/* Values of the last beat reply. */
typedef struct tXdsBeatSnapshot {
    float master_vol;      /* dB */
    int32_t master_mute;
    uint8_t storage;
    uint8_t source;
    uint8_t bt;
    uint8_t aptx;
    uint8_t uac;
} tXdsBeatSnapshot;

/* The function through which every frame of the model's transport leaves. */
typedef int (*tXdsWriteFn)(const void* data, int length);

/* The model. Field order follows the processor's parameter groups. */
typedef struct tXdsData {
    /* 1. write slot (installed by xdsp_open) */
    std::atomic<tXdsWriteFn> write_slot;
    /* 2..3. product */
    const tProduct* product;
    int32_t srate;
    /* 4. link and status bytes */
    std::atomic<uint8_t> link_valid;
    uint8_t storage_status;    /* starts at 1 */
    uint8_t bt_status;
    uint8_t aptx_status;
    uint8_t uac_status;
    uint8_t cascade;
    /* 5. handshake reply blocks */
    uint8_t hs_block1[16];     /* bytes 32..47, not interpreted */
    uint8_t hs_response[32];   /* enciphered response */
    /* 6. device name, always zero-terminated (16 characters at most) */
    char dev_name[XDS_NAME_LEN + 1];
    uint8_t hs_block2[16];     /* bytes 64..79, not interpreted */
    /* 7. firmware version, major in the high byte; 1 at creation */
    uint16_t fw_version;
    /* 8. availability of sources 1..10 from command 0x0108, index = source */
    uint8_t src_avail[XDS_SOURCES];
    /* 9. counts */
    uint8_t inputs;
    uint8_t outputs;
    uint8_t bands;
    uint8_t present_sources;   /* sum of the row's present flags 1..10 */
    /* 10. input volume per source 0..10 (0..50) */
    uint8_t in_vol[XDS_SOURCES];
    /* 11. outputs (the first `outputs` are used) */
    tXdsOutput output[XDS_MAX_OUTPUTS];
    /* 12. input sensitivity per main input */
    uint8_t in_sens[XDS_MAX_INPUTS];
    /* 13. zone gains 0..16 */
    tXdsZoneGain zone[XDS_ZONES];
    /* 14. limiters */
    tXdsLimiter limiter[XDS_MAX_OUTPUTS];
    /* 15. master volume */
    float master_vol;          /* dB */
    int32_t master_mute;
    /* 16. mixers, indexed by source code 0..10 */
    tXdsMatrix matrix[XDS_SOURCES];
    /* 17. tone levels */
    float tone[3];             /* dB */
    /* 18. system settings */
    uint8_t cur_preset;
    uint8_t cur_source;
    uint8_t mix_source;
    uint8_t boot_source;       /* power-on default source */
    int32_t main_atten;        /* main-source attenuation */
    int32_t noise_gate;
    float power_on_delay;      /* s */
    float power_off_delay;     /* s */
    uint16_t power_save;       /* bit 15 on, bits 0..14 time-out in s */
    uint8_t carback_vol;       /* reverse-gear volume */
    uint8_t voice_enhance;
    uint8_t dynamic_bass;
    uint8_t bridge;
    uint8_t amp_enable;
    uint8_t virt2d;
    uint8_t virt3d;
    uint8_t joint;             /* 0 off, 1 left to right, 2 right to left */
    /* 19. lock */
    uint8_t locked;
    /* 20. Wi-Fi */
    uint8_t wifi_state;
    int8_t wifi_signal;
    char wifi_name[XDS_WIFI_NAME];     /* reported by the processor */
    char wifi_cur_name[XDS_WIFI_NAME]; /* current network name */
    /* 21. presets */
    int32_t preset_count;
    int32_t preset_filled[XDS_PRESETS];
    char preset_name[XDS_PRESETS][XDS_PRESET_NAME];
    /* 22. media player */
    tXdsMedia media;
    /* 23. scene transfer */
    uint16_t scene_packet_count;
    uint8_t scene_packet[XDS_SCENE_PACKET];
    int32_t scene_packet_arrived;
    int32_t scene_packet_len;
    /* 24. firmware replies */
    int32_t ota_reply_flag;
    int32_t ota_item_count;
    char ota_item_name[XDS_OTA_ITEMS][5];  /* 4 characters, zero-terminated */
    uint16_t ota_item_version[XDS_OTA_ITEMS];
    int32_t ota_ack_packet;
    int32_t ota_ack_accept;
    int32_t ota_ack_percent;
    int32_t ota_result_flag;
    int32_t ota_result_percent;
    /* 25. beat snapshot */
    tXdsBeatSnapshot beat;
    /* 26. steering wheel */
    int32_t swc_query_flag;
    int32_t swc_mode;
    tSwcFunc swc_func[XDS_SWC_FUNCS];
    tSwcFuncResult swc_result;
    /* 27. supply voltage */
    float voltage;             /* V */
    int32_t voltage_flag;
} tXdsData;

/* Outputs and main inputs of the model, bounded by the model's arrays. */
inline int xds_model_outputs(const tXdsData* m)
{
    return m->outputs < XDS_MAX_OUTPUTS ? m->outputs : XDS_MAX_OUTPUTS;
}
inline int xds_model_inputs(const tXdsData* m)
{
    return m->inputs < XDS_MAX_INPUTS ? m->inputs : XDS_MAX_INPUTS;
}

/* ------------------------------------------------------------------------ */
/* Layer callbacks                                                          */
/* ------------------------------------------------------------------------ */

/* Called by the beat reply handler with code 1 after the snapshot is stored. */
typedef void (*tBeatAckCB)(int code);
/* Receives the layer's device reports (XDSP_REPORT codes 3, 10 and 11). */
typedef void (*tXdsDevReportCB)(int type, void* data);

/* ------------------------------------------------------------------------ */
/* Model layer                                                              */
/* ------------------------------------------------------------------------ */

/* The one model, in static storage; never NULL (all zeros before open). */
tXdsData* xds_data(void);

/* Zeroes the model and the layer's globals, creates the transport (4000 ms,
 * 2048 bytes), fills the product's defaults, registers the dispatcher and the
 * exchange callback. The model, or NULL when row is NULL or the transport
 * cannot be created. */
tXdsData* xds_data_create(const tProduct* row);

/* Drops the layer's transport; it is freed once no thread uses it any more.
 * Logs "amsg ins is null\n\r" when there is none. The model is kept. */
void xds_data_destroy(void);

/* Fills the product's defaults into the model (model->product must be set). */
void xds_set_defaults(tXdsData* model);

/* Default equaliser of one output: every band disabled, peak, fixed centre
 * frequency and Q of the table of that size, 0 dB. */
void xds_output_eq_defaults(tXdsOutput* out, int bands);

/* Sets both crossovers of out to the defaults of its speaker role. */
void xds_output_default_xover(const tProduct* row, tXdsOutput* out);

/* Gives output `index` the row's default speaker role (position, band and
 * sub-index; 0 where the row has no table) and that role's crossovers. */
void xds_output_default_role(const tProduct* row, int index, tXdsOutput* out);

/* Stores fn in the write slot and makes the transport's writer forward to it.
 * 0; -1 with "amsg ins is null\n\r" when there is no transport. */
int xds_regist_comWriteCB(tXdsWriteFn fn);

/* Feeds received bytes to the transport's reply-side parser: its result, or
 * -1 with "amsg ins is null\n\r" when there is no transport. */
int xds_writeComData(const void* data, int length);

void xds_register_beatAck_CB(tBeatAckCB cb);
void xds_register_devReport_CB(tXdsDevReportCB cb);

/* A call out of the library (a device report, the beat acknowledgement, a
 * media answer): made at once, or, while this thread runs a reply handler
 * under the model guard, queued and made in order as soon as the dispatcher
 * has released the guard, before the waiting request is woken. So the
 * application's callbacks never run under the guard and may call getters. */
void xds_call_out(std::function<void()> call);

/* Runs one reply handler under the model guard, then the calls out that it
 * queued; the handler's result. */
int xds_run_reply_handler(int (*handler)(tXdsData*, const uint8_t*, int), tXdsData* m,
                          const uint8_t* payload, int length);

/* Calls the registered beat-acknowledge callback, if any. */
void xds_call_beatAck(int code);
/* Raises a device report through the registered layer callback, if any. */
void xds_raise_report(int type, void* data);

/* ------------------------------------------------------------------------ */
/* Transport access                                                         */
/* ------------------------------------------------------------------------ */

/* Counted reference to the model's transport; empty when there is none.
 * Hold it for the whole use of the instance. */
typedef std::shared_ptr<tAmsgInstance> XdsTransportRef;
XdsTransportRef xds_transport(void);

/* Awaited request on the model's transport: the AMSG status (0 success,
 * 65 time-out, 1 local failure or no transport, with the transport's log
 * line). The transport serialises awaited requests of different threads (it
 * awaits one command id at a time); never call it from the feeding thread,
 * whose bytes carry the reply. */
int xds_cmd(int command, const void* payload, int length);
/* Where a request stands against the ends of its link: taken before the
 * request looks at the link-valid flag, so that a link lost after the look
 * ends the request (xds_cmd_on) even if it has not been sent yet. */
struct XdsLinkTicket {
    XdsTransportRef transport;
    unsigned ended_links = 0;
};
XdsLinkTicket xds_link_ticket(void);
/* xds_cmd on the ticket's transport: when the link ended since the ticket
 * was taken, 65 at the request's turn and nothing is written. */
int xds_cmd_on(const XdsLinkTicket& ticket, int command, const void* payload, int length);
/* Request without waiting (flag 0x80 when wantReply is 1): 0, or 1. */
int xds_cmd_noWait(int wantReply, int command, const void* payload, int length);
/* Asks the transport to empty its receive buffer before the next bytes. */
void xds_clear_rx(void);
/* The link is gone: the request waiting on the model's transport, if any,
 * returns 65 at once rather than at its time-out (amsg_end_wait). */
void xds_end_waiting_request(void);

/* Monotonic time in seconds (with the nanosecond fraction): only differences
 * of it mean anything, and a step of the wall clock does not move it. */
double xds_now_seconds(void);
/* Time of the last completed awaited request (or of the model's creation). */
double xds_last_exchange_time(void);

#endif /* XDS_DATA_H */
