/*
 * Lists OFF plus the sources that the model offers and the linked processor reports as present,
 * selects the processor's boot default source, and writes each new choice to the device through
 * the library as soon as it is made. Every change the code makes to the combo box runs with its
 * signals blocked, so only the user's choice reaches the write. A refused write selects the
 * device's value again and emits si_refused with the status.
 */
#include "bootdefaultsourcedlg.h"
#include "ui_bootdefaultsourcedlg.h"

#include "appdata.h"
#include "sourceoffer.h"
#include "xdsp_product_v2.h"

#include <QListView>
#include <QSignalBlocker>

BootDefaultSourceDlg::BootDefaultSourceDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::BootDefaultSourceDlgClass)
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
    // Entry i is nonzero when source i is present. A null table leaves only OFF in the list.
    const unsigned int* present = xdsp_get_sourceTable();  // row 0: sources present
    // Blocked so that clearing and refilling the list write nothing to the device.
    const QSignalBlocker block(ui->comboBox);
    ui->comboBox->clear();
    for (int i = XDSP_SRC_OFF; i < XDSP_SRC_COUNT; ++i) {
        if (i != XDSP_SRC_OFF) {
            if (!sourceOffered(i)) continue;
            if (!present || present[i] == 0) continue;
        }
        ui->comboBox->addItem(AppData::sourceName(i));
    }
    showDefaultSource();
}

void BootDefaultSourceDlg::showDefaultSource()
{
    int source = XDSP_SRC_OFF;
    if (xdsp_dev_sys_get_default_source(&source) != XDSP_OK) return;
    // Items are matched by display name, so sourceName must give each source its own text for this
    // lookup and sourceIndex to agree.
    const int index = ui->comboBox->findText(AppData::sourceName(source));
    if (index < 0) return;  // not offered: the first item ("OFF") stays
    const QSignalBlocker block(ui->comboBox);
    ui->comboBox->setCurrentIndex(index);
}

void BootDefaultSourceDlg::on_comboBox_currentTextChanged(const QString& strtype)
{
    // The item's text is turned back into a source index. On failure the device's own choice is
    // shown again before the refusal is reported.
    if (const int status = xdsp_dev_sys_set_default_source(AppData::sourceIndex(strtype)); status != XDSP_OK) {
        showDefaultSource();
        emit si_refused(status);
    }
}
