/*
 * Processor-wide settings: the fields of the sys1 record (noise gate,
 * main-source attenuation, start-up and shut-down delays, power saving,
 * reverse-gear volume, voice enhancement, dynamic bass, bridge mode,
 * amplifier enable), the virtual-surround switches of the sys2 record, the
 * three tone controls, the subwoofer volume, the music effect and the
 * factory reset. The power-on source shares the sys1 record and lives in
 * xdsp_matrix.h.
 *
 * A byte of the processor's records that reads 0xFF means "unchanged", so
 * no setter ever sends it: the fields below say how such a value is sent.
 * Functions return an XDSP_STATUS. Compiles as C.
 */
#ifndef XDSP_SYSTEM_H
#define XDSP_SYSTEM_H

#ifdef __cplusplus
extern "C" {
#endif

/* Reverse-gear volumes the program offers. */
typedef enum XDSP_CARBACK {
    XDSP_CARBACK_MUTE = 0,
    XDSP_CARBACK_QUARTER = 25,
    XDSP_CARBACK_THIRD = 33,
    XDSP_CARBACK_HALF = 50,
    XDSP_CARBACK_THREE_QUARTERS = 75
} XDSP_CARBACK;

/* Music effects (the processor has none to choose yet). */
typedef enum XDSP_MUSIC_EFFECT {
    XDSP_MUSIC_EFFECT_NONE = 0
} XDSP_MUSIC_EFFECT;

/* Noise gate 0..20, else -6. */
int xdsp_dev_sys_set_noisegate(int level);
int xdsp_dev_sys_get_noisegate(int* level);

/* Main-source attenuation 0..100; any other value is sent and stored as 0. */
int xdsp_dev_sys_set_mainSource_attenuation(int value);
int xdsp_dev_sys_get_mainSource_attenuation(int* value);

/* Start-up and shut-down delays in tenths of a second, sent as their low
 * 8 bits (255 tenths, which would read as "unchanged", is sent as 254).
 * The first argument is ignored; the getters give flag 1 and exactly the
 * tenths that were stored. */
int xdsp_dev_sys_set_startup_delay(int ignored, int tenths);
int xdsp_dev_sys_get_startup_delay(int* flag, int* tenths);
int xdsp_dev_sys_set_shutdown_delay(int ignored, int tenths);
int xdsp_dev_sys_get_shutdown_delay(int* flag, int* tenths);

/* Power saving: on flag (bit 0) and time-out in seconds (low 15 bits).
 * A time-out whose low byte is 0xFF (255, 511, ..., 32767) is sent one
 * second shorter. */
int xdsp_dev_sys_set_powersave(int on, int seconds);
int xdsp_dev_sys_get_powersave(int* on, int* seconds);

/* Reverse-gear volume (XDSP_CARBACK), sent as its low 8 bits (0xFF as
 * 0xFE). The first argument is ignored; the getter writes 0 into it. */
int xdsp_carback_set(int ignored, int volume);
int xdsp_carback_get(int* ignored, int* volume);

/* Voice-enhance level (the program uses 0..10), sent as its low 8 bits
 * (0xFF as 0xFE). */
int xdsp_voiceEnhance_set(int level);
int xdsp_voiceEnhance_get(int* level);

/* Switches 0 or 1: a negative value is taken as 0, one above 1 as 1. */
int xdsp_dev_sys_set_dynamicBass(int on);
int xdsp_dev_sys_get_dynamicBass(int* on);
int xdsp_dev_sys_set_bridgeEn(int on);
int xdsp_dev_sys_get_bridgeEn(int* on);
int xdsp_dev_sys_set_ampEn(int on);
int xdsp_dev_sys_get_ampEn(int* on);
int xdsp_dev_sys_set_virt2DSurrEn(int on);
int xdsp_dev_sys_get_virt2DSurrEn(int* on);
int xdsp_dev_sys_set_virt3DSurrEn(int on);
int xdsp_dev_sys_get_virt3DSurrEn(int* on);

/* Tone control 0..2 at -12..+12 dB; any other index or level -6. */
int xdsp_audio_tone_set(int index, float dB);
int xdsp_audio_tone_get(int index, float* dB);

/* Subwoofer volume 0..60 (clamped; 60 is 0 dB) and mute, applied as the
 * gain of every output whose speaker band is the subwoofer, one request
 * each; with no such output nothing is sent. The getter reads the first
 * such output (0 and 0 without one). */
int xdsp_dev_sys_set_subwoofer_volume_linear(int gainLinear, int mute);
int xdsp_dev_sys_get_subwoofer_volume_linear(int* gainLinear, int* mute);

/* The music effect: the setter does nothing, the getter writes 0. */
int xdsp_audio_music_effect_set(int effect);
int xdsp_audio_music_effect_get(int* effect);

/* Factory reset: the processor restores its defaults, then the library
 * reads its whole state again. Progress (xdsp_dev_get_process) is stage 1
 * from the start, rising to 100 on success. Blocks for the whole read; -2
 * without a link. */
int xdsp_dev_sys_set_factory(void);

#ifdef __cplusplus
}
#endif

#endif /* XDSP_SYSTEM_H */
