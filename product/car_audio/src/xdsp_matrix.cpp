// Mixing matrix, sources, master and input volumes, and the status bytes of
// the last beat.
#include "xdsp_matrix.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "xds_cmd.h"
#include "xds_data.h"
#include "xds_wire.h"
#include "xdsp_call.h"
#include "xdsp_internal.h"
#include "xdsp_matrix_internal.h"
#include "xdsp_system_internal.h"

namespace {

constexpr std::size_t kInputVolumeSize = 10;  // byte k: source k + 1
constexpr int kInputVolumeMax = 50;

bool matrix_source_ok(int source) { return source >= 1 && source <= 10; }
bool any_source_ok(int source) { return source >= 0 && source <= 10; }

// The product has this source (row 0 of its source table).
bool source_present(const tXdsData* m, int source)
{
    const tProduct* row = m->product;
    return row && row->source && row->source[0][source] != 0;
}

// Row and column inside the mixer record of the source (and inside the
// record's storage, whatever the record says).
bool cell_ok(const tXdsMatrix& mx, int row, int column)
{
    return row >= 0 && row < mx.rows && row < XDS_MATRIX_ROWS && column >= 0 && column < mx.cols &&
           column < XDS_MATRIX_COLS;
}

// (int)(x) for the getters, without undefined behaviour for values the model
// may hold after a setter was given NaN or a huge number.
int truncate_to_int(double x)
{
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (x <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

}  // namespace

void xdsp_matrix_store_cell(tXdsData* m, const tProduct* row, int source, int mixRow, int column,
                            std::uint8_t cell)
{
    if (!matrix_source_ok(source) || !cell_ok(m->matrix[source], mixRow, column)) return;
    m->matrix[source].cell[mixRow][column] = cell;
    if (!row || !row->mix_link) return;
    for (int i = 0; i < XDS_SOURCES; ++i) {
        const int linked = row->mix_link[source][i];
        if (linked == 0) break;
        // A linked source may have fewer rows (or outputs) than this one.
        if (!matrix_source_ok(linked) || !cell_ok(m->matrix[linked], mixRow, column)) continue;
        m->matrix[linked].cell[mixRow][column] = cell;
    }
}

extern "C" {

/* ---- mixing matrix ---- */

int xdsp_get_matrix(int source, int row, int column, int* enable, int* level)
{
    XDSP_CALL_READ_OPEN(m);
    if (!matrix_source_ok(source) || !cell_ok(m->matrix[source], row, column)) return XDSP_ERR_RANGE;
    const std::uint8_t cell = m->matrix[source].cell[row][column];
    if (enable) *enable = (cell & XDS_CELL_ROUTED) ? 1 : 0;
    if (level) *level = cell & 0x7F;
    return XDSP_OK;
}

int xdsp_get_matrix_oneline(int source, int row, int* enables, int* levels)
{
    XDSP_CALL_READ_OPEN(m);
    if (!matrix_source_ok(source)) return XDSP_ERR_RANGE;
    if (!source_present(m, source)) return XDSP_ERR_NOT_ALLOWED;
    const tXdsMatrix& mx = m->matrix[source];
    if (!cell_ok(mx, row, 0)) return XDSP_ERR_RANGE;
    for (int j = 0; j < mx.cols && j < XDS_MATRIX_COLS; ++j) {
        const std::uint8_t cell = mx.cell[row][j];
        if (enables) enables[j] = (cell & XDS_CELL_ROUTED) ? 1 : 0;
        if (levels) levels[j] = cell & 0x7F;
    }
    return XDSP_OK;
}

int xdsp_set_matrix(int source, int row, int column, int enable, int level)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!matrix_source_ok(source)) return XDSP_ERR_RANGE;
    if (!source_present(m, source)) return XDSP_ERR_NOT_ALLOWED;
    const tXdsMatrix& mx = m->matrix[source];
    if (!cell_ok(mx, row, column)) return XDSP_ERR_RANGE;

    const std::uint8_t cell = xds_wire_matrix_cell(enable, level);
    // One row: [source, first row, count 1] and a cell byte per output, every
    // cell but the changed one unchanged.
    std::uint8_t payload[3 + XDS_MATRIX_COLS];
    const int length = 3 + mx.cols;
    for (int i = 0; i < length; ++i) payload[i] = XDS_WIRE_U8_UNCHANGED;
    payload[0] = static_cast<std::uint8_t>(source);
    payload[1] = static_cast<std::uint8_t>(row);
    payload[2] = 1;
    payload[3 + column] = cell;
    return xdsp_call_set(m, XDS_CMD_MATRIX, payload, length,
                         [&] { xdsp_matrix_store_cell(m, m->product, source, row, column, cell); });
}

/* ---- sources ---- */

int xdsp_dev_sys_get_input_source(int* source)
{
    XDSP_CALL_READ_OPEN(m);
    if (source) *source = xds_shared_get(m->cur_source);
    return XDSP_OK;
}

int xdsp_dev_sys_set_input_source(int source)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!matrix_source_ok(source)) return XDSP_ERR_NOT_ALLOWED;
    const std::uint8_t payload[2] = {static_cast<std::uint8_t>(source), XDS_WIRE_U8_UNCHANGED};
    return xdsp_call_set(m, XDS_CMD_IN_SRC, payload, 2,
                         [&] { xds_shared_set(m->cur_source, source); });
}

int xdsp_dev_sys_get_mix_source(int* source)
{
    XDSP_CALL_READ_OPEN(m);
    if (source) *source = m->mix_source;
    return XDSP_OK;
}

// Works on the model even before the library is opened.
int xdsp_dev_sys_set_mix_source(int source)
{
    tXdsData* const m = xds_data();
    if (!any_source_ok(source)) return XDSP_ERR_NOT_ALLOWED;
    const std::uint8_t payload[2] = {XDS_WIRE_U8_UNCHANGED, static_cast<std::uint8_t>(source)};
    return xdsp_call_set(m, XDS_CMD_IN_SRC, payload, 2,
                         [&] { m->mix_source = static_cast<std::uint8_t>(source); });
}

int xdsp_dev_sys_get_default_source(int* source)
{
    XDSP_CALL_READ_OPEN(m);
    if (source) *source = m->boot_source;
    return XDSP_OK;
}

int xdsp_dev_sys_set_default_source(int source)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!any_source_ok(source)) return XDSP_ERR_NOT_ALLOWED;
    const std::uint8_t b = static_cast<std::uint8_t>(source);
    return xdsp_sys1_set_byte(m, XDSP_SYS1_BOOT_SOURCE, b, [&] { m->boot_source = b; });
}

/* ---- master volume ---- */

int xdsp_dev_sys_get_main_volume(float* dB, int* mute)
{
    XDSP_CALL_READ_OPEN(m);
    if (dB) *dB = xds_shared_get(m->master_vol);
    if (mute) *mute = xds_shared_get(m->master_mute);
    return XDSP_OK;
}

// Works on the model even before the library is opened. The model keeps what
// the processor ends up holding (a volume below -60 dB goes out as -60 dB, a
// mute outside 0..254 as the nearest of them), so that the next beat reply
// compares equal.
int xdsp_dev_sys_set_main_volume(float dB, int mute)
{
    tXdsData* const m = xds_data();
    std::uint8_t payload[3];
    xds_wr16(payload, xds_wire_gain(dB));
    payload[2] = xds_wire_u8(mute);
    return xdsp_call_set(m, XDS_CMD_MAIN_VOL, payload, 3, [&] {
        xds_shared_set(m->master_vol, xds_wire_gain_kept(dB));
        xds_shared_set(m->master_mute, payload[2]);
    });
}

int xdsp_dev_sys_get_main_volume_linear(int* linear, int* mute)
{
    XDSP_CALL_READ_OPEN(m);
    if (linear) *linear = truncate_to_int(static_cast<double>(xds_shared_get(m->master_vol)) + 60.0);
    if (mute) *mute = xds_shared_get(m->master_mute);
    return XDSP_OK;
}

int xdsp_dev_sys_set_main_volume_linear(int linear, int mute)
{
    return xdsp_dev_sys_set_main_volume(static_cast<float>(linear) - 60.0f, mute);
}

/* ---- input volumes ---- */

int xdsp_dev_sys_get_inupt_volume(int source, int* volume)
{
    XDSP_CALL_READ_OPEN(m);
    if (!matrix_source_ok(source)) return XDSP_ERR_RANGE;
    if (volume) *volume = m->in_vol[source];
    return XDSP_OK;
}

int xdsp_dev_sys_set_inupt_volume(int source, int volume)
{
    XDSP_CALL_REQUIRE_OPEN(m);
    if (!matrix_source_ok(source) || volume < 0 || volume > kInputVolumeMax) return XDSP_ERR_RANGE;
    std::array<std::uint8_t, kInputVolumeSize> rec = xdsp_blank_record<kInputVolumeSize>();
    rec[static_cast<std::size_t>(source - 1)] = static_cast<std::uint8_t>(volume);
    return xdsp_call_set(m, XDS_CMD_INSRC_VOL, rec.data(), static_cast<int>(rec.size()),
                         [&] { m->in_vol[source] = static_cast<std::uint8_t>(volume); });
}

/* ---- status bytes ---- */

int xdsp_get_udisk(void)
{
    const tXdsData* m = xdsp_model();
    return m && xdsp_is_connected() ? xds_shared_get(m->storage_status) : 0;
}

int xdsp_get_btStatus(void)
{
    const tXdsData* m = xdsp_model();
    return m ? xds_shared_get(m->bt_status) : 0;
}

int xdsp_get_AptxStatus(void)
{
    const tXdsData* m = xdsp_model();
    return m ? xds_shared_get(m->aptx_status) : 0;
}

int xdsp_get_UacStatus(void)
{
    const tXdsData* m = xdsp_model();
    return m ? xds_shared_get(m->uac_status) : 0;
}

}  // extern "C"
