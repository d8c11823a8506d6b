/*
 * Confirms an equaliser switch: setMode picks the tip text, and the mode also picks the signal
 * sent on confirm; cancel is the safe default.
 */
#include "restorebalancedlg.h"
#include "ui_restorebalancedlg.h"

#include "questiondialog.h"

RestoreBalance::RestoreBalance(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::RestoreBalanceClass)
{
    ui->setupUi(this);
    questiondialog::prepare(this, tr("提示"), ui->Cancer);
}

RestoreBalance::~RestoreBalance()
{
    delete ui;
}

void RestoreBalance::setMode(int m)
{
    mode = m;
    if (m == 1)
        ui->Tips->setText(tr("是否改为直通均衡？"));
    else if (m == 0)
        ui->Tips->setText(tr("是否改为恢复均衡？"));
}

void RestoreBalance::on_Confirm_clicked()
{
    // Any mode other than 0 emits restore_balance, though setMode sets a tip only for 0 and 1.
    if (mode != 0)
        emit restore_balance();
    else
        emit eq_banlance();
    close();
}

void RestoreBalance::on_Cancer_clicked()
{
    close();
}
