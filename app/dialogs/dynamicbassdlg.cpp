/*
 * Shows dynamic bass as a checkable button, where checked means OFF, and writes each toggle
 * through the window's write queue. A refused write puts the button back to the library's value,
 * whether it was refused at once or reported later through sl_write_refused.
 */
#include "dynamicbassdlg.h"
#include "ui_dynamicbassdlg.h"

#include "settingwrite.h"
#include "xdsp_product_v2.h"

#include <QSignalBlocker>

DynamicBassDlg::DynamicBassDlg(QWidget* parent, WriteQueue* queue)
    : QDialog(parent)
    , ui(new Ui::DynamicBassDlgClass)
    , writes(queue)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("动态低音"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(300, 120);

    showLibraryState(true);
}

void DynamicBassDlg::showLibraryState(bool held)
{
    // Defaults to on when the read fails, since its status is not checked.
    int on = 1;
    xdsp_dev_sys_get_dynamicBass(&on);
    // Only the constructor passes held, so a write that is still queued shows instead of the older
    // library value.
    if (const auto w = settingOnItsWay(held ? writes : nullptr, SettingWrite::DynamicBass))
        on = w->value;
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
    // Checked writes 0 (off) and unchecked writes 1 (on). The text is updated before the write and
    // restored by showLibraryState on refusal.
    if (const int status = writeSetting(writes, SettingWrite{SettingWrite::DynamicBass, 0, 0, checked ? 0 : 1}); status != XDSP_OK) {
        showLibraryState();
        emit si_refused(status);
    }
}

void DynamicBassDlg::sl_write_refused(int kind, int output, int index)
{
    Q_UNUSED(output);
    if (isSettingRefusal(kind, index, SettingWrite::DynamicBass))
        showLibraryState();
}
