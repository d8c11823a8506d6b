#include "bootdefaultsourcedlg.h"
#include "ui_bootdefaultsourcedlg.h"

#include "appdata.h"
#include "settingwrite.h"
#include "sourceoffer.h"
#include "xdsp_product_v2.h"

#include <QListView>
#include <QSignalBlocker>

BootDefaultSourceDlg::BootDefaultSourceDlg(QWidget* parent, WriteQueue* queue)
    : QDialog(parent)
    , ui(new Ui::BootDefaultSourceDlgClass)
    , writes(queue)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("开机默认音源"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(300, 120);
    ui->comboBox->setView(new QListView());
    fillSources();
}

BootDefaultSourceDlg::~BootDefaultSourceDlg()
{
    delete ui;
}

void BootDefaultSourceDlg::fillSources()
{
    const unsigned int* present = xdsp_get_sourceTable();  // row 0: sources present
    const QSignalBlocker block(ui->comboBox);
    ui->comboBox->clear();
    for (int i = XDSP_SRC_OFF; i < XDSP_SRC_COUNT; ++i) {
        if (i != XDSP_SRC_OFF) {
            if (!sourceOffered(i)) continue;
            if (!present || present[i] == 0) continue;
        }
        ui->comboBox->addItem(AppData::sourceName(i));
    }
    showDefaultSource(true);
}

void BootDefaultSourceDlg::showDefaultSource(bool held)
{
    int source = XDSP_SRC_OFF;
    if (xdsp_dev_sys_get_default_source(&source) != XDSP_OK) return;
    if (const auto w = settingOnItsWay(held ? writes : nullptr, SettingWrite::DefaultSource))
        source = w->value;
    const int index = ui->comboBox->findText(AppData::sourceName(source));
    if (index < 0) return;  // not offered: the first item ("OFF") stays
    const QSignalBlocker block(ui->comboBox);
    ui->comboBox->setCurrentIndex(index);
}

void BootDefaultSourceDlg::on_comboBox_currentTextChanged(const QString& strtype)
{
    if (const int status = writeSetting(writes, SettingWrite{SettingWrite::DefaultSource, 0, 0, AppData::sourceIndex(strtype)});
        status != XDSP_OK) {
        showDefaultSource();
        emit si_refused(status);
    }
}

void BootDefaultSourceDlg::sl_write_refused(int kind, int output, int index)
{
    Q_UNUSED(output);
    if (isSettingRefusal(kind, index, SettingWrite::DefaultSource))
        showDefaultSource();
}
