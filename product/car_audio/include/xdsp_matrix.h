/*
 * Mixing matrix, sources and volumes: which input rows of each source feed
 * which outputs and how loud, the current, mix and power-on sources, the
 * master volume with its mute, the input volume of each source, and the
 * status bytes that the keep-alive beat brings.
 *
 * Source codes are XDSP_SOURCE values; the matrix and the input volumes use
 * 1..10. A matrix cell holds an enable flag and a level 0..127 (the program
 * uses 0..100). Functions return an XDSP_STATUS unless stated otherwise.
 * Compiles as C.
 */
#ifndef XDSP_MATRIX_H
#define XDSP_MATRIX_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- mixing matrix ---- */

/* One cell of a source's mixer (model only; no present-source check).
 * -6 for a source outside 1..10 or a row or column outside that source's
 * mixer. */
int xdsp_get_matrix(int source, int row, int column, int* enable, int* level);

/* One row of a source's mixer: one entry per output in enables and levels
 * (either may be NULL). -5 for a source the product lacks, -6 as above. */
int xdsp_get_matrix_oneline(int source, int row, int* enables, int* levels);

/* Routes (enable bit 0) one input row of a source to one output at a level
 * (its low 7 bits). Routed at 127 would read as "unchanged" on the wire and
 * is stored and sent as 126. -5 for a source the product lacks, -6 for a
 * source, row or column out of range. */
int xdsp_set_matrix(int source, int row, int column, int enable, int level);

/* ---- sources ---- */

/* Current input source; the setter accepts 1..10, else -5. */
int xdsp_dev_sys_get_input_source(int* source);
int xdsp_dev_sys_set_input_source(int source);

/* Mix source; the setter accepts 0..10, else -5. */
int xdsp_dev_sys_get_mix_source(int* source);
int xdsp_dev_sys_set_mix_source(int source);

/* Power-on source; the setter accepts 0..10, else -5. */
int xdsp_dev_sys_get_default_source(int* source);
int xdsp_dev_sys_set_default_source(int source);

/* ---- master volume ---- */

/* Master volume in dB (-60 and above; lower values go out as -60 dB) and
 * its mute flag. */
int xdsp_dev_sys_get_main_volume(float* dB, int* mute);
int xdsp_dev_sys_set_main_volume(float dB, int mute);

/* The same on a 0..60 scale: linear = dB + 60 (truncated by the getter). */
int xdsp_dev_sys_get_main_volume_linear(int* linear, int* mute);
int xdsp_dev_sys_set_main_volume_linear(int linear, int mute);

/* ---- input volumes ---- */

/* Input volume 0..50 of source 1..10; anything else -6. */
int xdsp_dev_sys_get_inupt_volume(int source, int* volume);
int xdsp_dev_sys_set_inupt_volume(int source, int volume);

/* ---- status bytes of the last beat (the byte itself, not a status;
 * 0 before xdsp_open) ---- */

/* USB-storage byte while connected, else 0. */
int xdsp_get_udisk(void);
int xdsp_get_btStatus(void);
int xdsp_get_AptxStatus(void);
int xdsp_get_UacStatus(void);

#ifdef __cplusplus
}
#endif

#endif /* XDSP_MATRIX_H */
