/*
 * xdsp_eq: the equaliser of one processor output.
 *
 * Each output has its own equaliser of 31 bands (15 on a 15-band product),
 * in parametric (XDSP_EQ_PEQ) or graphic (XDSP_EQ_GEQ) mode, switched on or
 * bypassed. Band filter types are XDSP_BQF_TYPE 0..12.
 *
 * Every function returns an XDSP_STATUS and follows the rules of
 * xdsp_output.h: -6 for an output or band index out of range before
 * anything is sent; with a valid link the model changes only when the
 * processor accepted the request; while the output joint is on every setter
 * also changes the partner output. Getter out-pointers may be NULL.
 *
 * Compiles as C.
 */
#ifndef XDSP_EQ_H
#define XDSP_EQ_H

#ifdef __cplusplus
extern "C" {
#endif

int xdsp_audio_output_eq_get_type(int ch, int* mode);
/* Sets the mode. Switching to graphic moves every band to the fixed centre
 * frequency and Q of its place; bands that are not peaking become disabled
 * peaking bands at 0 dB, peaking bands keep their enable and gain. */
int xdsp_audio_output_eq_set_type(int ch, int mode);

/* enable = 1 while the equaliser is on, 0 while it is bypassed. */
int xdsp_audio_output_eq_get_enable(int ch, int* enable);
/* 1 switches the equaliser on; any other value bypasses it. */
int xdsp_audio_output_eq_set_enable(int ch, int enable);

/* One band, type in XDSP_BQF_TYPE coding. -6 for a band whose stored type
 * the coding does not know. */
int xdsp_audio_output_eq_get_bqf(int ch, int band, int* enable, int* type, float* freqHz,
                                 float* q, float* gainDb);
/* Writes one band. A type outside 0..12 keeps the band's current type (on
 * the processor and in the model). The frequency is kept in whole Hz; values
 * the wire cannot carry are sent and kept as the nearest value it can. */
int xdsp_audio_output_eq_set_bqf(int ch, int band, int enable, int type, float freqHz, float q,
                                 float gainDb);

/* Every band back to a disabled peaking band at its fixed centre frequency
 * and Q with 0 dB; the equaliser is bypassed. The mode stays. */
int xdsp_audio_output_eq_reset(int ch);
/* Flattens: every band disabled at 0 dB; type, frequency and Q stay. */
int xdsp_audio_output_eq_recovery(int ch);

#ifdef __cplusplus
}
#endif

#endif /* XDSP_EQ_H */
