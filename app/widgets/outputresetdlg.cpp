#include "outputresetdlg.h"
#include "ui_outputresetdlg.h"

#include "questiondialog.h"

#include "xdsp_product_v2.h"

OutResetDlg::OutResetDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::OutResetDlgClass)
{
    ui->setupUi(this);
    questiondialog::prepare(this, tr("重置输出"), ui->cancelBtn);
    connect(ui->clearBtn, &QPushButton::clicked, this, &OutResetDlg::sl_clearBtn_cliked);
    connect(ui->defaultBtn, &QPushButton::clicked, this, &OutResetDlg::sl_defaultBtn_cliked);
    connect(ui->cancelBtn, &QPushButton::clicked, this, &OutResetDlg::sl_cancelBtn_cliked);
}

OutResetDlg::~OutResetDlg()
{
    delete ui;
}

// The receiver writes the reset (0 clears every role, 1 restores the
// defaults) and shows the roles the processor then holds.
void OutResetDlg::sl_clearBtn_cliked()
{
    emit si_out_reset(0);
    close();
}

void OutResetDlg::sl_defaultBtn_cliked()
{
    emit si_out_reset(1);
    close();
}

void OutResetDlg::sl_cancelBtn_cliked()
{
    close();
}
