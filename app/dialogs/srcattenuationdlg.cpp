#include "srcattenuationdlg.h"
#include "ui_srcattenuationdlg.h"

#include "xdsp_product_v2.h"

#include <QSignalBlocker>

SRCattenuationDlg::SRCattenuationDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::SRCattenuationDlgClass)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("主音源衰减比例"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(300, 120);
    ui->horizontalSlider->setTracking(true);
    readAttenuation();
}

SRCattenuationDlg::~SRCattenuationDlg()
{
    delete ui;
}

void SRCattenuationDlg::readAttenuation()
{
    int value = 0;
    xdsp_dev_sys_get_mainSource_attenuation(&value);
    ui->label_2->setText(QString::number(value));
    const QSignalBlocker block(ui->horizontalSlider);
    ui->horizontalSlider->setValue(value);
}

void SRCattenuationDlg::on_horizontalSlider_valueChanged(int value)
{
    if (const int status = xdsp_dev_sys_set_mainSource_attenuation(value); status != XDSP_OK) {
        readAttenuation();
        emit si_refused(status);
    } else {
        ui->label_2->setText(QString::number(value));
    }
}
