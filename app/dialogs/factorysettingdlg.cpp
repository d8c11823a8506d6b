/*
 * Confirms the factory reset: confirming emits si_factory_reset and then si_sure, and leaves
 * closing to the receiver; cancelling emits si_cancel and closes.
 */
#include "factorysettingdlg.h"
#include "ui_factorysettingdlg.h"

#include "widgets/questiondialog.h"

FactorySettingDlg::FactorySettingDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::FactorySettingDlgClass)
{
    ui->setupUi(this);
    questiondialog::prepare(this, tr("恢复出厂设置"), ui->cancelBtn);
    connect(ui->sureBtn, &QPushButton::clicked, this, &FactorySettingDlg::sl_sureBtn_cliked);
    connect(ui->cancelBtn, &QPushButton::clicked, this, &FactorySettingDlg::sl_cancelBtn_cliked);
}

FactorySettingDlg::~FactorySettingDlg()
{
    delete ui;
}

void FactorySettingDlg::sl_sureBtn_cliked()
{
    // No close here: the dialog stays open until the receiver of si_sure deletes it.
    emit si_factory_reset();
    emit si_sure();
}

void FactorySettingDlg::sl_cancelBtn_cliked()
{
    emit si_cancel();
    close();
}
