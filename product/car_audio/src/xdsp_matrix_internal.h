/*
 * Internals of the matrix family, reachable by the library's own tests.
 */
#ifndef XDSP_MATRIX_INTERNAL_H
#define XDSP_MATRIX_INTERNAL_H

#include <cstdint>

#include "xds_data.h"

/* Writes one cell into the mixer of `source` and into the same cell of each
 * source that the product's mixer link table lists for it (in order, up to
 * the first 0). A linked source outside 1..10, or whose mixer has no such
 * row or column, is skipped. */
void xdsp_matrix_store_cell(tXdsData* m, const tProduct* row, int source, int mixRow, int column,
                            std::uint8_t cell);

#endif /* XDSP_MATRIX_INTERNAL_H */
