/*
 * Runs a two-button question box. setConfirmType fills in the question and button texts for one of
 * three cases. Each button emits its signal and then closes the box, which deletes itself on
 * close. The constructor starts in the key-clash case, so callers set another type after
 * construction.
 */
#include "mycomboboxdlg.h"
#include "ui_mycomboboxdlg.h"

#include "widgets/questiondialog.h"

MyComboBoxDlg::MyComboBoxDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::MyComboBoxDlgClass)
{
    ui->setupUi(this);
    setWindowTitle(tr("提示"));
    setFixedSize(300, 120);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->sureBtn, &QPushButton::clicked, this, &MyComboBoxDlg::sl_sureBtn_cliked);
    connect(ui->cancelBtn, &QPushButton::clicked, this, &MyComboBoxDlg::sl_cancelBtn_cliked);
    setConfirmType(KeyClash);
}

MyComboBoxDlg::~MyComboBoxDlg()
{
    delete ui;
}

void MyComboBoxDlg::setConfirmType(int newType)
{
    type = newType;
    // A type outside 0..2 is stored but keeps the texts that were there before.
    switch (type) {
    case KeyClash:
        ui->label->setText(tr("按键冲突是否保留"));
        ui->sureBtn->setText(tr("保留"));
        ui->cancelBtn->setText(tr("不保留"));
        break;
    case ClearAll:
        ui->label->setText(tr("是否确认清除所有"));
        ui->sureBtn->setText(tr("确认"));
        ui->cancelBtn->setText(tr("取消"));
        break;
    case UnsavedExit:
        ui->label->setText(tr("配置未保存，是否退出"));
        ui->sureBtn->setText(tr("确认"));
        ui->cancelBtn->setText(tr("取消"));
        break;
    default:
        break;
    }
    // Clearing every key and leaving with keys unsaved lose learned keys:
    // there Enter cancels. Both answers of a key clash keep one of the keys.
    if (type == ClearAll || type == UnsavedExit)
        questiondialog::makeSafeDefault(ui->cancelBtn);
}

void MyComboBoxDlg::sl_sureBtn_cliked()
{
    // Emitting before close() lets receivers still read the box, confirmType() for instance,
    // before closing starts its deletion.
    emit si_sure();
    close();
}

void MyComboBoxDlg::sl_cancelBtn_cliked()
{
    emit si_cancel();
    close();
}
