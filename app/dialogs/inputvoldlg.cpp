/*
 * Builds one InputVolChildWidget row per source that the library's source table lists and
 * sourceOffered accepts. Optical and coaxial share one row when both qualify. Each row reads its
 * volume as it is made, and its refusals are passed on through the dialog's si_refused.
 */
#include "inputvoldlg.h"
#include "ui_inputvoldlg.h"

#include "appdata.h"
#include "inputvolchildwidget.h"
#include "sourceoffer.h"
#include "xdsp_product_v2.h"

#include <QVBoxLayout>

InputVolDlg::InputVolDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::InputVolDlgClass)
{
    ui->setupUi(this);
    setWindowFlags(Qt::WindowCloseButtonHint);
    setWindowTitle(tr("输入音量"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(400, 341);
    addRows();
}

InputVolDlg::~InputVolDlg()
{
    delete ui;
}

void InputVolDlg::addRows()
{
    const unsigned int* present = xdsp_get_sourceTable();  // row 0: sources present
    if (!present) return;

    QList<int> sources;
    for (int s = XDSP_SRC_OFF; s < XDSP_SRC_COUNT; ++s)
        if (present[s] != 0) sources << s;
    bool combined = present[XDSP_SRC_OPTICAL] != 0 && present[XDSP_SRC_COAXIAL] != 0;
    // Sharing also needs both sources offered; otherwise each present, offered source keeps a row
    // of its own.
    if (!sourceOffered(XDSP_SRC_COAXIAL) || !sourceOffered(XDSP_SRC_OPTICAL))
        combined = false;

    for (int s : sources) {
        if (!sourceOffered(s)) continue;
        // When shared, the optical row stands for both, so coaxial gets no row.
        if (combined && s == XDSP_SRC_COAXIAL) continue;
        auto* row = new InputVolChildWidget(this);
        row->setupRow(s, combined);
        row->readVolume();
        connect(row, &InputVolChildWidget::si_refused, this, &InputVolDlg::si_refused);
        ui->verticalLayout->addWidget(row);
    }
}
