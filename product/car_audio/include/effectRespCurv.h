/*
 * effectRespCurv: the frequency response of a chain of equaliser bands and
 * crossovers on a fixed frequency grid, for drawing.
 *
 * A curve set holds a number of nodes. A node is either a parametric band
 * (one biquad) or a crossover (up to four cascaded biquads). Setting a node
 * designs its sections and computes its magnitude line in dB; the summed line
 * is the sum of the lines of the enabled nodes (parametric nodes only while
 * the equaliser is enabled). Magnitudes stay within -300 .. +300 dB.
 *
 * Every function returns 0 on success and -1 for a NULL handle, a node index
 * out of range, a node of the wrong kind or an argument out of range, unless
 * stated. A curve set has no lock: use it from one thread.
 */
#ifndef EFFECT_RESP_CURV_H
#define EFFECT_RESP_CURV_H

#include "xdsp_filter_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tEffectRespCurv tEffectRespCurv;

/* New curve set: every node parametric without a section, lines at 0 dB, the
 * axis from 10 Hz to 20000 Hz (linear when linear is non-zero, else
 * logarithmic). NULL for nodes < 1, points < 2, sampleRate < 1 or when memory
 * runs out. */
tEffectRespCurv* effectRespCurv_create(int nodes, int points, int sampleRate, int linear);
/* Releases the curve set; -1 for NULL (nothing to release). */
int effectRespCurv_destroy(tEffectRespCurv* curve);

/* Re-grids the axis from low to high and re-evaluates every node that has
 * been set. Both ends must be finite, and positive on a logarithmic axis. */
int effectRespCurv_set_xZone(tEffectRespCurv* curve, float low, float high);
/* Replaces the axis by count frequencies (count must equal the point count);
 * node lines are not recomputed. */
int effectRespCurv_update_freqs(tEffectRespCurv* curve, const float* freqs, int count);
/* Copies the axis (point count floats, Hz). */
int effectRespCurv_get_axisX(tEffectRespCurv* curve, float* out);

/* Makes the node parametric (one section) or a crossover (four sections),
 * with pass-through sections and a 0 dB line until it is set. */
int effectRespCurv_add_bqf(tEffectRespCurv* curve, int node);
int effectRespCurv_add_xover(tEffectRespCurv* curve, int node);

/* Parametric band: type is an XDSP_BQF_TYPE; a Q below 0.0001 is taken as
 * 0.667. A band at or above half the sample rate keeps its previous section.
 * A crossover node or an unknown type gives -1 and changes nothing. */
int effectRespCurv_set_bqf(tEffectRespCurv* curve, int node, int enable, int type,
                           float gainDb, float q, float freqHz);
int effectRespCurv_set_bqf_enable(tEffectRespCurv* curve, int node, int enable);

/* Crossover: kind is an XDSP_XOVER_KIND, characteristic an XDSP_XOVER_CHAR
 * (0..7), slope an XDSP_XOVER_SLOPE (0..7). Any of them out of range, or a
 * parametric node, gives -1 and changes nothing. */
int effectRespCurv_set_xover(tEffectRespCurv* curve, int node, int enable, int kind,
                             int characteristic, float freqHz, int slope);
int effectRespCurv_set_xover_enable(tEffectRespCurv* curve, int node, int enable);

/* Whether parametric nodes count in the summed lines (1 at creation). */
int effectRespCurv_set_eq_enable(tEffectRespCurv* curve, int enable);
/* With the flag 1, a disabled node's own line reads zeros. */
int effectRespCurv_nodeDisable_showbypass(tEffectRespCurv* curve, int flag);

/* Summed magnitude line in dB (point count floats). */
int effectRespCurv_get_line(tEffectRespCurv* curve, float* out);
/* One node's magnitude line in dB (point count floats). */
int effectRespCurv_get_nodeline(tEffectRespCurv* curve, int node, float* out);
/* The second lines: kept for the interface, they read zero. */
int effectRespCurv_get_grpDelay_line(tEffectRespCurv* curve, float* out);
int effectRespCurv_get_grpDelay_nodeline(tEffectRespCurv* curve, int node, float* out);

/* Does nothing and returns 0. */
int effectRespCurv_ChangeViewMode(tEffectRespCurv* curve, int mode);

#ifdef __cplusplus
}
#endif

#endif
