/*
 * Filter enumerations shared by the whole car-audio library: equaliser
 * filter types, crossover characteristic / slope / kind and the equaliser
 * mode of an output. Plain C, no functions.
 */
#ifndef XDSP_FILTER_TYPES_H
#define XDSP_FILTER_TYPES_H

/* Equaliser filter type (interface coding). */
typedef enum XDSP_BQF_TYPE {
    XDSP_BQF_AP1 = 0,    /* first-order all-pass */
    XDSP_BQF_LP1 = 1,    /* first-order low-pass */
    XDSP_BQF_HP1 = 2,    /* first-order high-pass */
    XDSP_BQF_LS1 = 3,    /* first-order low shelf */
    XDSP_BQF_HS1 = 4,    /* first-order high shelf */
    XDSP_BQF_LP2 = 5,    /* second-order low-pass */
    XDSP_BQF_HP2 = 6,    /* second-order high-pass */
    XDSP_BQF_LS2 = 7,    /* second-order low shelf */
    XDSP_BQF_HS2 = 8,    /* second-order high shelf */
    XDSP_BQF_PEAK = 9,   /* peaking */
    XDSP_BQF_NOTCH = 10, /* notch */
    XDSP_BQF_AP2 = 11,   /* second-order all-pass */
    XDSP_BQF_BP = 12,    /* band-pass, constant skirt gain */
    XDSP_BQF_BP0 = 13    /* band-pass, 0 dB peak gain */
} XDSP_BQF_TYPE;

/* Crossover characteristic (filter family). */
typedef enum XDSP_XOVER_CHAR {
    XDSP_XOVER_BUTTERWORTH = 0,
    XDSP_XOVER_BESSEL = 1,
    XDSP_XOVER_LINKWITZ_RILEY = 2,
    XDSP_XOVER_FAMILY_3 = 3,
    XDSP_XOVER_LINEAR_PHASE = 4,
    XDSP_XOVER_FAMILY_5 = 5,
    XDSP_XOVER_FAMILY_6 = 6,
    XDSP_XOVER_PASS_THROUGH = 7
} XDSP_XOVER_CHAR;

/* Crossover slope index: 6 dB per octave per step. */
typedef enum XDSP_XOVER_SLOPE {
    XDSP_XOVER_SLOPE_6DB = 0,
    XDSP_XOVER_SLOPE_12DB = 1,
    XDSP_XOVER_SLOPE_18DB = 2,
    XDSP_XOVER_SLOPE_24DB = 3,
    XDSP_XOVER_SLOPE_30DB = 4,
    XDSP_XOVER_SLOPE_36DB = 5,
    XDSP_XOVER_SLOPE_42DB = 6,
    XDSP_XOVER_SLOPE_48DB = 7
} XDSP_XOVER_SLOPE;

/* Crossover kind. */
typedef enum XDSP_XOVER_KIND {
    XDSP_XOVER_LOWPASS = 0,
    XDSP_XOVER_HIGHPASS = 1
} XDSP_XOVER_KIND;

/* Equaliser mode of an output. */
typedef enum XDSP_EQ_MODE {
    XDSP_EQ_PEQ = 0, /* parametric */
    XDSP_EQ_GEQ = 1  /* graphic */
} XDSP_EQ_MODE;

#endif /* XDSP_FILTER_TYPES_H */
