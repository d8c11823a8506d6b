/*
 * Steering-wheel key learning and the device lock.
 *
 * Steering wheel: the processor learns the keys of the car's steering-wheel
 * remote and maps them to up to ten functions. Learning a key is started
 * with xdsp_swc_setFunc(function, 1, value) and answered later by the
 * processor's learning report, which reaches the report callback as
 * XDSP_REPORT_SWC with a pointer to a tSwcFuncResult (declared in
 * xdsp_product_v2.h). That record belongs to the library and is overwritten
 * by the next report: copy it before the callback returns.
 *
 * Lock: the processor can be locked with a password of 1 to 6 bytes. The
 * password only travels in the lock request; the library keeps no copy of
 * it and never logs it.
 *
 * Every function here needs the processor: without a link they fail with -2.
 * Included by xdsp_product_v2.h, which defines the records; compiles as C.
 */
#ifndef XDSP_SWC_H
#define XDSP_SWC_H

#ifdef __cplusplus
extern "C" {
#endif

struct tSwcFunc;

enum {
    XDSP_SWC_FUNC_COUNT = 10,   /* function ids 0..9 */
    XDSP_LOCK_PASSWORD_MAX = 6  /* bytes of a lock password */
};

/* Steering-wheel functions. 7..9 exist but carry no name. */
typedef enum XDSP_SWC_FUNC {
    XDSP_SWC_FUNC_PLAY_PAUSE = 0,
    XDSP_SWC_FUNC_PREV = 1,
    XDSP_SWC_FUNC_NEXT = 2,
    XDSP_SWC_FUNC_VOL_UP = 3,
    XDSP_SWC_FUNC_VOL_DOWN = 4,
    XDSP_SWC_FUNC_MUTE = 5,
    XDSP_SWC_FUNC_SOURCE = 6
} XDSP_SWC_FUNC;

/* Interface mode of the steering-wheel input. */
typedef enum XDSP_SWC_MODE {
    XDSP_SWC_MODE_SWC = 0,
    XDSP_SWC_MODE_SWI = 1
} XDSP_SWC_MODE;

/* Actions of xdsp_swc_set. */
typedef enum XDSP_SWC_ACTION {
    XDSP_SWC_CLEAR_ALL = 2,  /* forget every learned key */
    XDSP_SWC_SAVE = 3,       /* store the learned keys */
    XDSP_SWC_ACTION_4 = 4    /* the processor's action 4 */
} XDSP_SWC_ACTION;

/* Results of a learning attempt (tSwcFuncResult.result). */
typedef enum XDSP_SWC_RESULT {
    XDSP_SWC_LEARNED = 0,
    XDSP_SWC_LEARN_FAILED = 1,
    XDSP_SWC_KEY_CLASH = 2
} XDSP_SWC_RESULT;

/* The steering-wheel functions below answer -1 when the library is not open
 * and -2 when it is not connected, before anything else. */

/* Asks the processor for its interface mode and writes it to *mode. 0; -1
 * for a NULL mode; -2 without a link; -16 when the processor answered
 * without the mode; otherwise the mapped status of the request. */
int xdsp_swc_get_mode(int* mode);

/* Sets the interface mode (XDSP_SWC_MODE). 0 or the mapped status. */
int xdsp_swc_set_mode(int mode);

/* Asks the processor for all learned functions and writes ten records,
 * records[0..9] indexed by function id (a function without a key reads all
 * zero). 0; -1 for a NULL array; -2 without a link; -16 when the processor
 * answered without the functions; otherwise the mapped status. */
int xdsp_swc_get_all(struct tSwcFunc* records);

/* Asks the processor for function id 0..9 and writes its record. 0; -6 for
 * an id outside 0..9; -1 for a NULL record; -2, -16 or the mapped status as
 * xdsp_swc_get_all. */
int xdsp_swc_getFunc(int id, struct tSwcFunc* record);

/* learn 1: starts learning a key for function (value: the learn value, the
 * program passes 15); the frame is sent without waiting and 0 returned at
 * once, the result follows as XDSP_REPORT_SWC. -1 when the frame could not
 * be written.
 * learn 0: after a key clash, keeps the key for function (the first or the
 * second function of the result); waits for the processor: 0 or the mapped
 * status.
 * Any other learn: -5. */
int xdsp_swc_setFunc(int function, int learn, int value);

/* XDSP_SWC_CLEAR_ALL, XDSP_SWC_SAVE or XDSP_SWC_ACTION_4: one awaited
 * request, 0 or the mapped status; any other action -5. */
int xdsp_swc_set(int action);

/* Writes the lock flag the processor last reported (1 locked) to *locked.
 * 0; -1 when not open or for a NULL locked. */
int xdsp_encryption_get(int* locked);

/* lock 1 locks the processor with password, lock 0 unlocks it. The password
 * is 1 to 6 bytes of any characters; NULL, "" or a longer password gives -7
 * with nothing sent. Then -2 without a link; the mapped status when the
 * processor refuses (a wrong password, for instance); the lock state is
 * read back afterwards, and an unlock that leaves the processor locked
 * gives -4. 0 otherwise; xdsp_encryption_get then reads the processor's
 * flag. -1 when not open. */
int xdsp_encryption_set(const char* password, int lock);

#ifdef __cplusplus
}
#endif

#endif /* XDSP_SWC_H */
