/*
 * Wire encodings of the processor's payloads, in both directions.
 *
 * Every number that goes into a payload field passes through one of the
 * encoders below, and every number read back from a reply through the
 * matching decoder, so that the reply handlers and the setters agree on one
 * rule per quantity.
 *
 * Payload conventions: multi-byte numbers are little-endian; a field whose
 * bits are all ones (0xFF for a byte, 0xFFFF for a 16-bit field, 0x3F for the
 * 6-bit filter type and the 6-bit speaker position and band, 0xF for the
 * 4-bit speaker sub-index, 3 for the 2-bit band enable) means "unchanged":
 * a request fills only its own fields and sends the marker in all others,
 * and the processor does the same in its replies.
 *
 * Rules every encoder keeps:
 *  - it accepts any input (negative, too large, NaN, infinite) without
 *    undefined behaviour: floats are clamped in double precision before they
 *    are converted, ints are clamped or masked before they are narrowed;
 *  - it never produces the field's unchanged marker: a value that would
 *    encode to the marker, or beyond the field, is clamped to the nearest
 *    valid wire value (0xFFFE for a 16-bit field, 0xFE for a byte, ...);
 *    NaN encodes as the lowest valid value;
 *  - the rounding is that of the processor's protocol: truncation toward
 *    zero after the stated offset.
 * Two fields deliberately differ:
 *  - the filter type of a band record: a type outside the processor's coding
 *    is sent as 0x3F, so that the processor keeps the band's type (and the
 *    model stores -1 for it), see xds_wire_band_flags;
 *  - the limiter record has no unchanged markers at all (the processor and
 *    the library store its five values as they come), so its fields use the
 *    whole range of their type.
 */
#ifndef XDS_WIRE_H
#define XDS_WIRE_H

#include <cstdint>

/* Unchanged markers. */
constexpr std::uint8_t XDS_WIRE_U8_UNCHANGED = 0xFF;
constexpr std::uint16_t XDS_WIRE_U16_UNCHANGED = 0xFFFF;
constexpr std::uint8_t XDS_WIRE_TYPE_UNCHANGED = 0x3F;     /* band record bits 0..5 */
constexpr std::uint8_t XDS_WIRE_ENABLE_UNCHANGED = 0x3;    /* band record bits 6..7 */
constexpr unsigned XDS_WIRE_SPK_POS_UNCHANGED = 0x3F;      /* speaker word bits 15..10 */
constexpr unsigned XDS_WIRE_SPK_BAND_UNCHANGED = 0x3F;     /* speaker word bits 9..4 */
constexpr unsigned XDS_WIRE_SPK_SUB_UNCHANGED = 0xF;       /* speaker word bits 3..0 */

/* Phase steps: 5.625 degrees each; 64 steps are a whole turn. */
constexpr float XDS_WIRE_PHASE_STEP_DEG = 5.625f;
constexpr int XDS_WIRE_PHASE_MAX_STEPS = 64;
/* Slope codes: 0 off, 1..8 the slope index 0..7 plus one. */
constexpr int XDS_WIRE_SLOPE_MAX_INDEX = 7;
/* Crossover characteristics 0..7 (7 is the pass-through). */
constexpr int XDS_WIRE_XCHAR_MAX = 7;
/* Filter types: the interface and the processor both code 13 types, 0..12. */
constexpr int XDS_WIRE_BQF_COUNT = 13;

/* ---- little-endian access (bounds are the caller's) ---- */
inline std::uint16_t xds_rd16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t xds_rd32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void xds_wr16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void xds_wr32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

/* ---- plain integers ---- */
/* Byte field with a marker: v clamped to 0..0xFE. */
std::uint8_t xds_wire_u8(int v);
/* 16-bit field with a marker: v clamped to 0..0xFFFE. */
std::uint16_t xds_wire_u16(int v);
/* Byte field sent as the low 8 bits of v; 0xFF becomes 0xFE. */
std::uint8_t xds_wire_low8(int v);
/* 16-bit field sent as the low 16 bits of v; 0xFFFF becomes 0xFFFE. */
std::uint16_t xds_wire_low16(int v);
/* Fields without a marker (limiter record): clamped to the type's range. */
std::uint8_t xds_wire_u8_full(int v);
std::uint16_t xds_wire_u16_full(int v);
/* Fields without a marker that carry the low bits of the value (the clock,
 * the firmware packet fields): v masked, no clamp. */
inline std::uint8_t xds_wire_bits8(int v) { return static_cast<std::uint8_t>(v & 0xFF); }
inline std::uint16_t xds_wire_bits16(int v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

/* ---- gain: u16 (dB + 60) x 10 ---- */
/* (dB + 60) in single precision, then + 0.05 and x 10 in double precision,
 * truncated, clamped to 0..0xFFFE (so -60 dB and below give 0). */
std::uint16_t xds_wire_gain(float dB);
/* value / 10 - 60 dB. */
float xds_wire_gain_db(std::uint16_t wire);

/* ---- Q: u16 Q x 1000 ---- */
/* (Q + 0.0005) x 1000 truncated, clamped to 0..0xFFFE. */
std::uint16_t xds_wire_q(float q);
float xds_wire_q_value(std::uint16_t wire);

/* ---- delay: u16 microseconds ---- */
/* (seconds + 0.0000005) x 1000 x 1000 truncated, clamped to 0..0xFFFE. */
std::uint16_t xds_wire_delay_us(float seconds);
/* The model's delay in milliseconds: value / 1000. */
float xds_wire_delay_ms(std::uint16_t wire);

/* ---- start-up and shut-down delays: u8 tenths of a second ---- */
/* The byte is sent as the low 8 bits of the tenths (xds_wire_low8). */
/* tenths / 10 seconds. */
float xds_wire_tenths_seconds(std::uint8_t tenths);

/* ---- phase: u8 steps of 5.625 degrees ---- */
/* degrees / 5.625 in single precision, truncated, clamped to 0..64. */
std::uint8_t xds_wire_phase_steps(float degrees);
/* steps x 5.625 degrees. */
float xds_wire_phase_deg(std::uint8_t steps);

/* ---- crossover ---- */
/* Frequency in Hz, truncated, clamped to 0..0xFFFE. The model keeps the same
 * integer, so setters store this result. */
std::uint16_t xds_wire_freq(float hz);
/* Slope code: 0 when enable is 0, else the slope index (clamped to 0..7)
 * plus one. */
std::uint8_t xds_wire_slope_code(int enable, int slopeIndex);
/* The getters' view of a slope code: enabled when not 0; the index is the
 * code minus one, or 2 (18 dB per octave) when the code is 0. A code from
 * the wire above 8 gives an index above 7, which the filter designer
 * refuses. */
int xds_wire_slope_enabled(int code);
int xds_wire_slope_index(int code);
/* Characteristic byte: clamped to 0..7. */
std::uint8_t xds_wire_xover_char(int characteristic);

/* ---- speaker word: position << 10 | band << 4 | sub-index ---- */
/* Position and band clamped to 0..62, the sub-index taken as its low 4 bits
 * with 15 given as 14: the word never carries an unchanged part. */
std::uint16_t xds_wire_speaker_word(int position, int band, int subIndex);
/* Splits a word; false (outputs untouched) when any of the three parts is
 * all ones, which means that none of them changes. */
bool xds_wire_speaker_split(std::uint16_t word, int* position, int* band, int* subIndex);

/* ---- equaliser filter type: interface coding <-> processor coding ----
 * The two codings differ in three values: interface 0 (first-order
 * all-pass) is processor 10, interface 9 (peak) is processor 0, interface 10
 * (notch) is processor 9; the other types 1..8, 11 and 12 are the same. */
/* Processor coding of an interface type, or -1 outside 0..12. */
int xds_wire_bqf_to_proc(int ifaceType);
/* Interface coding of a processor (model) type, or -1 outside 0..12. */
int xds_wire_bqf_to_iface(int procType);
/* Last byte of a band record: bits 0..5 the processor type (0x3F, keep the
 * band's type, when procType lies outside the coding), bits 6..7 the enable
 * flag (1 for any non-zero enable). */
std::uint8_t xds_wire_band_flags(int procType, int enable);

/* ---- other composite fields ---- */
/* Mixer cell: (enable & 1) << 7 | (level & 0x7F); the one value that would
 * be the marker (routed at level 127) is sent as level 126. */
std::uint8_t xds_wire_matrix_cell(int enable, int level);
/* Power-save word: (on & 1) << 15 | (seconds & 0x7FFF). The processor reads
 * the word as unchanged when its low byte is 0xFF, so such a time-out is
 * sent one second shorter. */
std::uint16_t xds_wire_powersave(int on, int seconds);
/* A 0/1 switch byte: a negative value gives 0, anything above 1 gives 1
 * (its low 8 bits alone could be the marker). */
std::uint8_t xds_wire_switch(int on);
/* Limiter fourth value: signed 16-bit (value + 0.05) x 10 in double
 * precision, truncated toward zero, clamped to -32768..32767 (no marker). */
std::int16_t xds_wire_limiter_value4(float value);
float xds_wire_limiter_value4_float(std::int16_t wire);

/* ---- the value a setter keeps in the model ----
 * A setter stores the value the processor ends up holding, so that a later
 * read of the processor agrees with the model: the argument itself when the
 * wire can carry it, else the nearest value it can (the encoder's clamp). */
/* dB clamped to -60 .. xds_wire_gain_db(0xFFFE); NaN gives -60. */
float xds_wire_gain_kept(float dB);
/* Q clamped to 0 .. 65.534; NaN gives 0. */
float xds_wire_q_kept(float q);
/* The delay in milliseconds, seconds x 1000 clamped to 0 .. 65.534; NaN
 * gives 0. */
float xds_wire_delay_ms_kept(float seconds);
/* Limiter fourth value clamped to -3276.8 .. 3276.7; NaN gives -3276.8. */
float xds_wire_limiter_value4_kept(float value);

/* ---- text fields ----
 * A zero-padded text field of size bytes: the first length bytes of text
 * (cut to size), then zero bytes up to the end. A NULL text or a length of
 * 0 or below gives an all-zero field. Text fields carry no unchanged marker;
 * the field's bytes go out as they are (no terminator when the text fills
 * it). */
void xds_wire_text(std::uint8_t* field, int size, const void* text, int length);

#endif
