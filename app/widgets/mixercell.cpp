#include "mixercell.h"
#include "ui_mixercell.h"

#include "appdata.h"
#include "editrules.h"
#include "writequeue.h"
#include "xdsp_product_v2.h"

#include <QSignalBlocker>

MatrixChildCtrlWidget::MatrixChildCtrlWidget(QWidget* parent)
    : QFrame(parent)
    , source(AppData::audioSource)
    , ui(new Ui::MatrixChildCtrlWidgetClass)
{
    ui->setupUi(this);
    writeTypedValuesOnCommit(this);
    setFixedSize(116, 63);
    ui->horizontalSlider->setPageStep(0);
}

MatrixChildCtrlWidget::~MatrixChildCtrlWidget()
{
    delete ui;
}

// Posted to the main window's queue when there is one: the cell shows the
// value at once, and a refusal comes back to the mixer window, which shows
// the processor's cell again.
int MatrixChildCtrlWidget::writeCell(int enable, int level)
{
    if (WriteQueue* queue = WriteQueue::windowQueue()) {
        queue->post(MatrixWrite{source, row, column, enable, level});
        return XDSP_OK;
    }
    return xdsp_set_matrix(source, row, column, enable, level);
}

// The cell's level as the processor holds it once the writes on their way
// are through (an off cell keeps its level); fallback when the library
// cannot give it.
int MatrixChildCtrlWidget::heldLevel(int fallback) const
{
    const WriteQueue* queue = WriteQueue::windowQueue();
    if (const auto w = queue ? queue->latestOf<MatrixWrite>(WriteTarget::matrix(source, row, column))
                             : std::optional<MatrixWrite>())
        return w->level;
    int enable = 0;
    int level = fallback;
    if (xdsp_get_matrix(source, row, column, &enable, &level) != XDSP_OK)
        return fallback;
    return level;
}

void MatrixChildCtrlWidget::showOn(bool on)
{
    const QSignalBlocker blocker(ui->pushButton);
    ui->pushButton->setChecked(!on);
    ui->pushButton->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

void MatrixChildCtrlWidget::showLevel(int level)
{
    const QSignalBlocker b1(ui->spinBox);
    const QSignalBlocker b2(ui->horizontalSlider);
    ui->spinBox->setValue(level);
    ui->horizontalSlider->setValue(level);
}

void MatrixChildCtrlWidget::setCellState(int enable, int level)
{
    showOn(enable != 0);
    showLevel(enable ? level : 0);
}

// A write the library rejects leaves the cell showing what it showed
// before: an off cell stays off, an on cell keeps its level.
void MatrixChildCtrlWidget::on_pushButton_toggled(bool checked)
{
    const int shown = ui->spinBox->value();
    if (checked) {
        ui->pushButton->setText(QStringLiteral("OFF"));
        if (writeCell(0, shown) != XDSP_OK) {
            showOn(true);
            return;
        }
        showLevel(0);
    } else {
        ui->pushButton->setText(QStringLiteral("ON"));
        const int level = heldLevel(shown);
        showLevel(level);
        if (writeCell(1, level) != XDSP_OK) {
            showOn(false);
            showLevel(0);
        }
    }
}

void MatrixChildCtrlWidget::on_spinBox_valueChanged(int value)
{
    const bool wasOff = ui->pushButton->isChecked();
    if (wasOff)
        showOn(true);
    const QSignalBlocker blocker(ui->horizontalSlider);
    if (writeCell(1, value) != XDSP_OK) {
        const QSignalBlocker spinBlocker(ui->spinBox);
        ui->spinBox->setValue(ui->horizontalSlider->value());
        if (wasOff)
            showOn(false);
    } else {
        ui->horizontalSlider->setValue(value);
    }
}

void MatrixChildCtrlWidget::on_horizontalSlider_valueChanged(int value)
{
    const bool wasOff = ui->pushButton->isChecked();
    if (wasOff)
        showOn(true);
    const QSignalBlocker blocker(ui->spinBox);
    if (writeCell(1, value) != XDSP_OK) {
        const QSignalBlocker sliderBlocker(ui->horizontalSlider);
        ui->horizontalSlider->setValue(ui->spinBox->value());
        if (wasOff)
            showOn(false);
    } else {
        ui->spinBox->setValue(value);
    }
}
