/*
 * Reports the chosen direction for linking left/right outputs through si_sure, or a cancel through
 * si_cancel, and leaves closing the dialog to the receiver.
 */
#include "outputlinkdlg.h"
#include "ui_outputlinkdlg.h"

OutLinkedDlg::OutLinkedDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::OutLinkedDlgClass)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("输出联调"));
    setFixedSize(300, 120);
}

OutLinkedDlg::~OutLinkedDlg()
{
    delete ui;
}

void OutLinkedDlg::on_sureBtn_clicked()
{
    // Left-to-right is tested first, so it wins if both are checked.
    if (ui->l2rBtn->isChecked())
        emit si_sure(1);
    else if (ui->r2lBtn->isChecked())
        emit si_sure(2);
    else
        emit si_sure(0);
}

void OutLinkedDlg::on_cancelBtn_clicked()
{
    emit si_cancel();
}
