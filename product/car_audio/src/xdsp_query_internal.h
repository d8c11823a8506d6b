// The firmware-version query shared by the query family and the upgrade
// family; not exported.
#ifndef XDSP_QUERY_INTERNAL_H
#define XDSP_QUERY_INTERNAL_H

#include <cstdint>

// Asks the processor for its firmware items (0x0501) and copies the answer:
// *count items (at most 16), each a 4-byte name (not terminated) and a
// version (major in the high byte). *count is 0 when no list arrived. The
// AMSG status (unmapped): AMSG_ST_NO_LINK without a valid link.
int xdsp_query_ota_versions(int* count, char (*names)[4], std::uint16_t* versions);

#endif
