// The map from transport and processor statuses to the exported codes.
#include <gtest/gtest.h>

#include "audiomsg.h"
#include "xdsp_product_v2.h"

namespace {

struct Row {
    int status;
    int error;
};

TEST(StatusMap, EveryListedStatus)
{
    // Both the refused and the not-allowed transport statuses map to XDSP_ERR_NOT_ALLOWED, so the
    // map is many-to-one and cannot be inverted.
    const Row rows[] = {
        {AMSG_ST_OK, XDSP_OK},
        {AMSG_ST_FAIL, XDSP_ERR_FAILED},
        {AMSG_ST_BUSY, XDSP_ERR_BUSY},
        {AMSG_ST_REFUSED, XDSP_ERR_NOT_ALLOWED},
        {AMSG_ST_CHECK, XDSP_ERR_VERIFY},
        {AMSG_ST_NOT_ALLOWED, XDSP_ERR_NOT_ALLOWED},
        {AMSG_ST_BAD_LENGTH, XDSP_ERR_LENGTH},
        {AMSG_ST_BAD_INDEX, XDSP_ERR_RANGE},
        {AMSG_ST_NO_LINK, XDSP_ERR_NOT_CONNECTED},
        {AMSG_ST_FILE_MODEL, XDSP_ERR_FILE_MODEL},
        {AMSG_ST_NO_DATA, XDSP_ERR_NO_DATA},
        {AMSG_ST_LIMIT, XDSP_ERR_LIMIT},
        {AMSG_ST_TIMEOUT, XDSP_ERR_TIMEOUT},
        {AMSG_ST_ENCRYPTED, XDSP_ERR_ENCRYPTED},
    };
    // The streamed status number names the failing row in the test output.
    for (const Row& r : rows) EXPECT_EQ(xdsp_status_to_error(r.status), r.error) << r.status;
}

TEST(StatusMap, ExportedCodesHaveTheirValues)
{
    // This reuses Row with the exported constant in status and its expected number in error.
    // Renumbering the enum therefore fails here rather than in callers that compare raw values.
    // XDSP_OK is 0 and every listed error is negative.
    const Row codes[] = {
        {XDSP_OK, 0},           {XDSP_ERR_FAILED, -1},   {XDSP_ERR_NOT_CONNECTED, -2},
        {XDSP_ERR_DATA, -3},    {XDSP_ERR_VERIFY, -4},   {XDSP_ERR_NOT_ALLOWED, -5},
        {XDSP_ERR_RANGE, -6},   {XDSP_ERR_REFUSED, -7},  {XDSP_ERR_LENGTH, -8},
        {XDSP_ERR_TIMEOUT, -10}, {XDSP_ERR_BUSY, -11},   {XDSP_ERR_NO_DEVICE, -12},
        {XDSP_ERR_MODEL, -13},  {XDSP_ERR_ENCRYPTED, -14}, {XDSP_ERR_FILE_MODEL, -15},
        {XDSP_ERR_NO_DATA, -16}, {XDSP_ERR_LIMIT, -17},
    };
    for (const Row& c : codes) EXPECT_EQ(c.status, c.error);
}

TEST(StatusMap, UnlistedStatusesAreGeneralFailures)
{
    // Statuses outside the listed set all fall back to the general failure, -1. This includes
    // negative ones and values above a byte.
    for (int status : {12, 13, 14, 15, 64, 67, 255, 256, -1, -6, 1000})
        EXPECT_EQ(xdsp_status_to_error(status), XDSP_ERR_FAILED) << status;
}

} // namespace
