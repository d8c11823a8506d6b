/*
 * A noise-gate dialog with one spin box. It opens at the level waiting in the write queue, or else
 * the library's level, and writes each change through writeSetting. A failed write, or one the
 * queue refuses later, puts the library's level back without writing it again.
 */
#include "noisegatedlg.h"
#include "ui_noisegatedlg.h"

#include "editrules.h"
#include "settingwrite.h"
#include "xdsp_product_v2.h"

#include <QSignalBlocker>

NoisegateDlg::NoisegateDlg(QWidget* parent, WriteQueue* queue)
    : QDialog(parent)
    , ui(new Ui::NoisegateDlgClass)
    , writes(queue)
{
    ui->setupUi(this);
    writeTypedValuesOnCommit(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("噪音门"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(250, 92);

    // Set with the signal live: a level other than 0 is written back once.
    ui->spinBox->setValue(heldLevel());
}

int NoisegateDlg::heldLevel() const
{
    // A noise-gate write still on its way wins over the library, so a reopened dialog shows the
    // pending value.
    if (const auto w = settingOnItsWay(writes, SettingWrite::NoiseGate))
        return w->value;
    return libraryLevel();
}

int NoisegateDlg::libraryLevel()
{
    int level = 0;
    xdsp_dev_sys_get_noisegate(&level);
    return level;
}

NoisegateDlg::~NoisegateDlg()
{
    delete ui;
}

void NoisegateDlg::on_spinBox_valueChanged(int value)
{
    const int status = writeSetting(writes, SettingWrite{SettingWrite::NoiseGate, 0, 0, value});
    if (status == XDSP_OK)
        return;
    {
        // Blocked so that restoring the library's level does not re-enter this slot and write that
        // level back.
        const QSignalBlocker block(ui->spinBox);
        ui->spinBox->setValue(libraryLevel());
    }
    emit si_refused(status);
}

void NoisegateDlg::sl_write_refused(int kind, int output, int index)
{
    Q_UNUSED(output);
    // Only refusals of the noise-gate setting concern this dialog; the output plays no part.
    if (!isSettingRefusal(kind, index, SettingWrite::NoiseGate))
        return;
    const QSignalBlocker block(ui->spinBox);
    ui->spinBox->setValue(libraryLevel());
}
