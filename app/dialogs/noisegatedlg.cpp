#include "noisegatedlg.h"
#include "ui_noisegatedlg.h"

#include "editrules.h"
#include "xdsp_product_v2.h"

#include <QSignalBlocker>

NoisegateDlg::NoisegateDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::NoisegateDlgClass)
{
    ui->setupUi(this);
    writeTypedValuesOnCommit(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("噪音门"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(250, 92);

    // Set with the signal live: a level other than 0 is written back once.
    ui->spinBox->setValue(libraryLevel());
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
    const int status = xdsp_dev_sys_set_noisegate(value);
    if (status == XDSP_OK)
        return;
    {
        const QSignalBlocker block(ui->spinBox);
        ui->spinBox->setValue(libraryLevel());
    }
    emit si_refused(status);
}
