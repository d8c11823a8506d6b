/*
 * Shows the processor's start-up and shut-down delays in two combo boxes and writes a new delay in
 * tenths of a second each time the user picks an item. The constructor reads the library's delays
 * and overlays any value still queued for the processor. A write that fails shows the library's
 * delays again. A failure can come back at once from writeSetting, or later from the window's
 * queue through sl_write_refused. The combos are reset with their signals blocked, so resetting
 * them never writes back.
 */
#include "poweron_offdlg.h"
#include "ui_poweron_offdlg.h"

#include "settingwrite.h"
#include "xdsp_product_v2.h"

#include <QListView>
#include <QSignalBlocker>

namespace {

// Seconds of an item's text in tenths, truncated.
int tenthsOfItem(const QComboBox* comboBox)
{
    // Example: the item "2.5" gives 25; text that is not a number reads as 0.
    return static_cast<int>(comboBox->currentText().toDouble() * 10);
}

} // namespace

PowerOn_OffDlg::PowerOn_OffDlg(QWidget* parent, WriteQueue* queue)
    : QDialog(parent)
    , ui(new Ui::PowerOn_OffDlgClass)
    , writes(queue)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("开关机延时"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(300, 120);
    ui->label->setText(tr("开机延时（单位：s）"));
    ui->label_2->setText(tr("关机延时（单位：s）"));
    ui->comboBox->setView(new QListView());
    ui->comboBox_2->setView(new QListView());

    showLibraryDelays(true);
}

void PowerOn_OffDlg::showLibraryDelays(bool held)
{
    int flag = 0;
    int startup = 0;
    int shutdown = 0;
    xdsp_dev_sys_get_startup_delay(&flag, &startup);
    xdsp_dev_sys_get_shutdown_delay(&flag, &shutdown);
    // With a null queue settingOnItsWay returns nothing, so the library's values stand; only the
    // constructor asks for the queued ones, so a refused queued value is not shown again.
    if (const auto w = settingOnItsWay(held ? writes : nullptr, SettingWrite::StartupDelay))
        startup = w->value;
    if (const auto w = settingOnItsWay(held ? writes : nullptr, SettingWrite::ShutdownDelay))
        shutdown = w->value;
    // Without the blockers setCurrentIndex would fire the index-changed slots and write the shown
    // delays straight back.
    const QSignalBlocker block(ui->comboBox);
    const QSignalBlocker block2(ui->comboBox_2);
    ui->comboBox->setCurrentIndex(delayIndexOf(ui->comboBox, startup));
    ui->comboBox_2->setCurrentIndex(delayIndexOf(ui->comboBox_2, shutdown));
}

void PowerOn_OffDlg::checkWrite(int status)
{
    // A posted write returns 0; a later queue failure arrives through sl_write_refused instead.
    if (status == XDSP_OK)
        return;
    showLibraryDelays();
    emit si_refused(status);
}

PowerOn_OffDlg::~PowerOn_OffDlg()
{
    delete ui;
}

int PowerOn_OffDlg::delayIndexOf(const QComboBox* comboBox, int tenths)
{
    // Example: tenths 25 gives "2.5", which matches an item "2.5" or "2.50"; with no match the
    // first item is chosen.
    const QString wanted = QString::number(tenths / 10.0, 'f', 1);
    for (int i = 0; i < comboBox->count(); ++i) {
        if (QString::number(comboBox->itemText(i).toDouble(), 'f', 1) == wanted) return i;
    }
    return 0;
}

void PowerOn_OffDlg::on_comboBox_currentIndexChanged(int)
{
    checkWrite(writeSetting(writes, SettingWrite{SettingWrite::StartupDelay, 0, 0, tenthsOfItem(ui->comboBox)}));
}

void PowerOn_OffDlg::on_comboBox_2_currentIndexChanged(int)
{
    checkWrite(writeSetting(writes, SettingWrite{SettingWrite::ShutdownDelay, 0, 0, tenthsOfItem(ui->comboBox_2)}));
}

void PowerOn_OffDlg::sl_write_refused(int kind, int output, int index)
{
    Q_UNUSED(output);
    // Only kind and index identify the setting; either delay's refusal reloads both combos.
    if (isSettingRefusal(kind, index, SettingWrite::StartupDelay)
        || isSettingRefusal(kind, index, SettingWrite::ShutdownDelay))
        showLibraryDelays();
}
