#include "mixerdlg.h"
#include "ui_mixerdlg.h"

#include "appdata.h"
#include "mixercell.h"
#include "writequeue.h"
#include "xdsp_product_v2.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVector>

#include <algorithm>

namespace {

QLabel* fixedWidthLabel(int width)
{
    QLabel* label = new QLabel;
    label->setFixedWidth(width);
    return label;
}

QLabel* fixedHeightLabel(int height)
{
    QLabel* label = new QLabel;
    label->setFixedHeight(height);
    return label;
}

} // namespace

MatrixSettingDlg::MatrixSettingDlg(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::MatrixSettingDlgClass)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("混音"));
    setAttribute(Qt::WA_DeleteOnClose);

    int inputs = 0;
    int outputs = 0;
    if (xdsp_get_product_mainChannels(&inputs, &outputs) < 0)
        return;
    const int source = AppData::audioSource;
    int rows = 2;
    if (source == XDSP_SRC_HIGH_LEVEL) {
        rows = inputs;
        buildGridByInput(inputs, outputs);
    } else {
        buildGridBySource(outputs);
    }
    setFixedSize(windowWidth(outputs), rows * 63 + 158);

    QVector<int> enables(outputs);
    QVector<int> levels(outputs);
    for (int r = 0; r < rows; ++r) {
        if (xdsp_get_matrix_oneline(source, r, enables.data(), levels.data()) < 0)
            continue;
        for (int j = 0; j < outputs; ++j) {
            MatrixChildCtrlWidget* c = cell(r, j);
            if (!c)
                continue;
            // A cell edited in the last window whose write is on its way.
            const WriteQueue* queue = WriteQueue::windowQueue();
            if (const auto w = queue ? queue->latestOf<MatrixWrite>(WriteTarget::matrix(source, r, j))
                                     : std::optional<MatrixWrite>()) {
                enables[j] = w->enable;
                levels[j] = w->level;
            }
            c->setCellState(enables[j], levels[j]);
        }
    }
}

void MatrixSettingDlg::sl_write_refused(int kind, int output, int index)
{
    Q_UNUSED(output);
    if (kind != WriteTarget::Matrix || (index >> 16) != AppData::audioSource)
        return;
    const int r = (index >> 8) & 0xFF;
    const int column = index & 0xFF;
    int enable = 0;
    int level = 0;
    MatrixChildCtrlWidget* c = cell(r, column);
    if (c && xdsp_get_matrix(index >> 16, r, column, &enable, &level) == XDSP_OK)
        c->setCellState(enable, level);
}

MatrixSettingDlg::~MatrixSettingDlg()
{
    delete ui;
}

int MatrixSettingDlg::windowWidth(int outputs)
{
    if (outputs > kWholeOutputs)
        return kWidth;  // the grid scrolls
    // The row labels are as long as the language makes them: the window
    // grows to the grid's own width rather than hide a column.
    ui->outScrollArea->ensurePolished();
    const QMargins margins = layout()->contentsMargins();
    const int grid = ui->outScrollArea->minimumSizeHint().width() + margins.left() + margins.right() +
                     2 * ui->scrollArea->frameWidth();
    return std::max(kWidth, grid);
}

MatrixChildCtrlWidget* MatrixSettingDlg::cell(int row, int output) const
{
    QLayoutItem* item = ui->outSettingLay->itemAtPosition(row, output + 2);
    return item ? qobject_cast<MatrixChildCtrlWidget*>(item->widget()) : nullptr;
}

void MatrixSettingDlg::addOutputLabels(int gridRow, int outputs, int gap)
{
    for (int j = 0; j < outputs; ++j) {
        ui->outSettingLay->addWidget(fixedHeightLabel(gap), gridRow, j + 2);
        QLabel* name = new QLabel(QStringLiteral("%1-%2").arg(tr("输出通道")).arg(j + 1));
        name->setAlignment(Qt::AlignCenter);
        ui->outSettingLay->addWidget(name, gridRow + 1, j + 2);
    }
}

void MatrixSettingDlg::buildGridBySource(int outputs)
{
    for (int r = 0; r < 2; ++r) {
        ui->outSettingLay->addWidget(
            new QLabel(QStringLiteral("%1-%2").arg(AppData::audioSourceName(),
                                                   r == 0 ? QStringLiteral("L") : QStringLiteral("R"))),
            r, 0);
        ui->outSettingLay->addWidget(fixedWidthLabel(20), r, 1);
        for (int j = 0; j < outputs; ++j) {
            MatrixChildCtrlWidget* c = new MatrixChildCtrlWidget;
            c->row = r;
            c->column = j;
            ui->outSettingLay->addWidget(c, r, j + 2);
        }
    }
    addOutputLabels(2, outputs, 20);
}

void MatrixSettingDlg::buildGridByInput(int inputs, int outputs)
{
    for (int r = 0; r < inputs; ++r) {
        ui->outSettingLay->addWidget(new QLabel(QStringLiteral("%1-%2").arg(tr("高输入")).arg(r + 1)), r, 0);
        ui->outSettingLay->addWidget(fixedWidthLabel(30), r, 1);
        for (int j = 0; j < outputs; ++j) {
            MatrixChildCtrlWidget* c = new MatrixChildCtrlWidget;
            c->row = r;
            c->column = j;
            ui->outSettingLay->addWidget(c, r, j + 2);
        }
    }
    addOutputLabels(inputs, outputs, 30);
}

void MatrixSettingDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        event->accept();
}
