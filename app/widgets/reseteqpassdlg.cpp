/*
 * A confirmation dialog for resetting the equaliser: confirm emits si_reset_eq, and either button
 * closes it.
 */
#include "reseteqpassdlg.h"
#include "ui_reseteqpassdlg.h"

#include "questiondialog.h"

ResetEqPassDlg::ResetEqPassDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::ResetEqPassDlgClass)
{
    ui->setupUi(this);
    questiondialog::prepare(this, tr("提示"), ui->cancelBtn);
}

ResetEqPassDlg::~ResetEqPassDlg()
{
    delete ui;
}

void ResetEqPassDlg::on_sureBtn_clicked()
{
    // Emitted before close(), because prepare sets delete-on-close and closing deletes the dialog.
    emit si_reset_eq();
    close();
}

void ResetEqPassDlg::on_cancelBtn_clicked()
{
    close();
}
