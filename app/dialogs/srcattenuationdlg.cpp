/*
 * Shows the main-source attenuation on a slider and in a number label, and writes each slider
 * value as it changes. Any value still queued overlays the library's on opening. A refusal can
 * come back from writeSetting or later through sl_write_refused. Either one ends the slider
 * gesture and reloads the library's value with the slider's signals blocked, so reloading does not
 * write again.
 */
#include "srcattenuationdlg.h"
#include "ui_srcattenuationdlg.h"

#include "editrules.h"
#include "settingwrite.h"
#include "xdsp_product_v2.h"

#include <QSignalBlocker>

SRCattenuationDlg::SRCattenuationDlg(QWidget* parent, WriteQueue* queue)
    : QDialog(parent)
    , ui(new Ui::SRCattenuationDlgClass)
    , writes(queue)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("主音源衰减比例"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(300, 120);
    ui->horizontalSlider->setTracking(true);
    readAttenuation(true);
}

SRCattenuationDlg::~SRCattenuationDlg()
{
    delete ui;
}

void SRCattenuationDlg::readAttenuation(bool held)
{
    int value = 0;
    xdsp_dev_sys_get_mainSource_attenuation(&value);
    if (const auto w = settingOnItsWay(held ? writes : nullptr, SettingWrite::MainSourceAttenuation))
        value = w->value;
    ui->label_2->setText(QString::number(value));
    // Blocked so that moving the slider back does not call on_horizontalSlider_valueChanged and
    // write the value again.
    const QSignalBlocker block(ui->horizontalSlider);
    ui->horizontalSlider->setValue(value);
}

void SRCattenuationDlg::on_horizontalSlider_valueChanged(int value)
{
    if (const int status = writeSetting(writes, SettingWrite{SettingWrite::MainSourceAttenuation, 0, 0, value}); status != XDSP_OK) {
        readAttenuation();
        // A held slider would go on writing refused steps behind the box.
        endSliderGestureLater(ui->horizontalSlider);
        emit si_refused(status);
    } else {
        // The label follows only an accepted or posted write; after a refusal, readAttenuation has
        // already set it to the library's value.
        ui->label_2->setText(QString::number(value));
    }
}

void SRCattenuationDlg::sl_write_refused(int kind, int output, int index)
{
    Q_UNUSED(output);
    if (!isSettingRefusal(kind, index, SettingWrite::MainSourceAttenuation))
        return;
    // The gesture ends before the slider is moved back to the library's value.
    endSliderGesture(ui->horizontalSlider);
    readAttenuation();
}
