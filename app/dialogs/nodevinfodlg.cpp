#include "nodevinfodlg.h"
#include "ui_nodevinfodlg.h"

bool NoDevInfoDlg::exists = false;

NoDevInfoDlg::NoDevInfoDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::NoDevInfoDlgClass)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("提示"));
    setFixedSize(400, 120);
    exists = true;
}

NoDevInfoDlg::~NoDevInfoDlg()
{
    delete ui;
    exists = false;
}

void NoDevInfoDlg::setText(const QString& text)
{
    ui->label->setText(text);
}

void NoDevInfoDlg::setTitle(const QString& title)
{
    setWindowTitle(title);
}
