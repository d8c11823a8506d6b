/*
 * xdsp_output: the settings of one processor output.
 *
 * Gain, mute and phase inversion, phase, delay (alone and for a group of
 * outputs), the high-pass and low-pass crossover, the speaker role with the
 * product's default crossovers, copying one output's equaliser or crossover
 * to other outputs, the output limiter, and the output joint.
 *
 * Every function returns an XDSP_STATUS. Output indexes are 0-based, below
 * the product's output count; an index or value outside its range gives -6
 * before anything is sent. With a valid link each setter sends its request
 * and changes the model only when the processor accepted it; without a link
 * only the model changes and the result is 0. Getters read the model.
 *
 * Wire limits: values the processor's fields cannot carry are sent as the
 * nearest value they can (gain -60 dB and up, delay 0 .. 65.534 ms, phase
 * 0 .. 360 degrees, crossover frequency 0 .. 65534 Hz), and the model keeps
 * that same value. Getter out-pointers may be NULL for values not wanted.
 *
 * Output joint: while the joint is on (1 or 2) gain and crossover edits of an
 * output also apply to its partner, the output whose speaker role has the
 * mirrored position (1-2, 3-4, 7-8, 9-10, 11-12) and the same speaker band;
 * mute, phase inversion, phase and delay do not. Speaker roles cannot change
 * while the joint is on.
 *
 * Compiles as C.
 */
#ifndef XDSP_OUTPUT_H
#define XDSP_OUTPUT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Output joint state. */
typedef enum XDSP_JOINT {
    XDSP_JOINT_OFF = 0,
    XDSP_JOINT_LEFT_TO_RIGHT = 1, /* left (odd position) outputs lead */
    XDSP_JOINT_RIGHT_TO_LEFT = 2  /* right (even position) outputs lead */
} XDSP_JOINT;

/* ---- gain, phase inversion and mute ---- */

int xdsp_audio_output_gain_get(int ch, int* phaseInvert, float* gainDb, int* mute);
/* gainLinear = gain + 60, truncated. */
int xdsp_audio_output_gain_get_linear(int ch, int* phaseInvert, int* gainLinear, int* mute);
/* Sets the three values of ch; with the joint on the partner's gain too. */
int xdsp_audio_output_gain_set(int ch, int phaseInvert, float gainDb, int mute);
/* As xdsp_audio_output_gain_set, keeping ch's phase inversion. */
int xdsp_audio_output_gain_set_gain(int ch, float gainDb, int mute);
/* As xdsp_audio_output_gain_set with gainDb = gainLinear - 60. */
int xdsp_audio_output_gain_set_linear(int ch, int phaseInvert, int gainLinear, int mute);
/* As xdsp_audio_output_gain_set_gain with gainLinear clamped to 0..60 first. */
int xdsp_audio_output_gain_set_gainlinear(int ch, int gainLinear, int mute);

/* ---- delay ---- */

int xdsp_audio_output_delay_get(int ch, float* seconds);
int xdsp_audio_output_delay_set(int ch, float seconds);
/* Sets the delay of count outputs at once: outputs[i] gets seconds[i].
 * -6 for a count below 0 or above the output count, NULL arrays, or a listed
 * output out of range. A count of 0 is sent and changes nothing. */
int xdsp_audio_output_delayGroup_set(const int* outputs, const float* seconds, int count);

/* ---- phase (steps of 5.625 degrees) ---- */

/* The phase; 0 when the output's speaker band is not tweeter, midrange or
 * subwoofer. */
int xdsp_audio_output_phase_get(int ch, float* degrees);
/* -6 above 360 degrees. Forced to 0 unless the band is tweeter, midrange or
 * subwoofer; stored as whole steps. */
int xdsp_audio_output_phase_set(int ch, float degrees);

/* ---- crossover ---- */

/* enable = filter on; slope = XDSP_XOVER_SLOPE, or 2 when the filter is off. */
int xdsp_audio_output_hpf_get(int ch, int* enable, int* characteristic, float* freqHz, int* slope);
int xdsp_audio_output_hpf_set(int ch, int enable, int characteristic, float freqHz, int slope);
int xdsp_audio_output_lpf_get(int ch, int* enable, int* characteristic, float* freqHz, int* slope);
int xdsp_audio_output_lpf_set(int ch, int enable, int characteristic, float freqHz, int slope);

/* ---- speaker role ---- */

int xdsp_audio_output_speaker_get(int ch, int* position, int* band);
int xdsp_audio_output_speaker_get_v2(int ch, int* position, int* band, int* subIndex);
/* position 0..12 (XDSP_SPK_POS), band 0..6 (XDSP_SPK_BAND), else -6; -5 while
 * the joint is on. Sets the role and then the product's default crossovers
 * for it (three requests with a link); the first failing request's status is
 * returned. The plain form keeps the output's sub-index. */
int xdsp_audio_output_speaker_set(int ch, int position, int band);
/* As xdsp_audio_output_speaker_set, also setting the 4-bit sub-index (15,
 * the processor's "unchanged" value, is sent and stored as 14). */
int xdsp_audio_output_speaker_set_v2(int ch, int position, int band, int subIndex);
/* Every output back to the product's default role and crossovers. */
int xdsp_audio_output_speaker_reset(void);
/* Every output unassigned (position 0, band 0) with the neutral crossovers;
 * sub-indexes are kept. */
int xdsp_audio_output_speaker_clear(void);

/* ---- copies ---- */

/* Copies src's equaliser (mode, bypass and bands) to count targets; count in
 * 0 .. outputs - 1, every index in range, targets non-NULL when count > 0. */
int xdsp_audio_output_EQCopy(int src, int count, const int* targets);
/* As xdsp_audio_output_EQCopy for the six crossover values. */
int xdsp_audio_output_xoverCopy(int src, int count, const int* targets);

/* ---- limiter (five values kept and sent as given) ---- */

int xdsp_audio_output_limiter_get(int ch, int* first, int* second, int* third, float* fourth,
                                  int* fifth);
int xdsp_audio_output_limiter_set(int ch, int first, int second, int third, float fourth,
                                  int fifth);
/* The processor's last limiter-active flag of ch. */
int xdsp_audio_output_limiter_active_get(int ch, int* active);

/* ---- output joint ---- */

/* Sets the joint (XDSP_JOINT). For 1 and 2 the leading output of each
 * mirrored pair is copied to its partner (gain, crossovers, equaliser);
 * without any pair nothing is sent, nothing changes and the result is -5. */
int xdsp_output_joint_set(int joint);
int xdsp_output_joint_get(int* joint);
/* Does nothing; 0. */
int xdsp_output_joint_copy(int from, int to);

#ifdef __cplusplus
}
#endif

#endif /* XDSP_OUTPUT_H */
