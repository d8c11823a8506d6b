#include "dynamicbassdlg.h"
#include "ui_dynamicbassdlg.h"

#include "xdsp_product_v2.h"

#include <QSignalBlocker>

DynamicBassDlg::DynamicBassDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::DynamicBassDlgClass)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("动态低音"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(300, 120);

    showLibraryState();
}

void DynamicBassDlg::showLibraryState()
{
    int on = 1;
    xdsp_dev_sys_get_dynamicBass(&on);
    const QSignalBlocker block(ui->pushButton);
    ui->pushButton->setChecked(on == 0);
    ui->pushButton->setText(on != 0 ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

DynamicBassDlg::~DynamicBassDlg()
{
    delete ui;
}

void DynamicBassDlg::on_pushButton_toggled(bool checked)
{
    ui->pushButton->setText(checked ? QStringLiteral("OFF") : QStringLiteral("ON"));
    if (const int status = xdsp_dev_sys_set_dynamicBass(checked ? 0 : 1); status != XDSP_OK) {
        showLibraryState();
        emit si_refused(status);
    }
}
