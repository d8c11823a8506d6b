/*
 * Lists the processor's preset slots in a two-column table of number and name, and marks the slot
 * the processor reports as current. A context menu offers load or save, depending on the mode,
 * followed by rename and delete. Save, rename and delete call the library directly and update the
 * name cell only on success; otherwise they show a device error box. A load emits
 * si_load_dev_preset and runs a LinkProcessDlg modally, which reports back through
 * sl_load_preset_ret. Each right click sets selectedItem, and every action works on that cell.
 */
#include "devscenedlg.h"
#include "linkbound.h"
#include "ui_devscenedlg.h"

#include "appdata.h"
#include "failureboxes.h"
#include "failuretexts.h"
#include "linkprocessdlg.h"
#include "nodevinfodlg.h"
#include "renamedlg.h"
#include "xdsp_product_v2.h"

#include <QCloseEvent>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Size of the name-pointer array handed to the library. Rows beyond it are not shown, even if the
// library reports more.
constexpr int kNameEntries = 32;

QTableWidgetItem* centredItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

DevSceneDlg::DevSceneDlg(int mode, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::DevSceneDlgClass)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    QTableWidget* table = ui->tableWidget;
    // Names change only through the menu, never by editing cells.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionsClickable(false);
    table->setFocusPolicy(Qt::NoFocus);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &DevSceneDlg::sl_right_click_menu_show);

    selectedItem = nullptr;
    currentItem = nullptr;
    initMenu(mode);
    loadPresetList();
    setFixedWidth(350);
}

DevSceneDlg::~DevSceneDlg()
{
    delete ui;
}

void DevSceneDlg::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
}

void DevSceneDlg::closeEvent(QCloseEvent* event)
{
    // Its answer would be about a processor that may be gone; it is
    // answered as cancelled.
    if (question) question->close();
    QDialog::closeEvent(event);
}

void DevSceneDlg::initMenu(int mode)
{
    menu = new QMenu(this);
    renameAction = new QAction(tr("重命名"), this);
    deleteAction = new QAction(tr("删除"), this);
    connect(renameAction, &QAction::triggered, this, &DevSceneDlg::sl_rename);
    connect(deleteAction, &QAction::triggered, this, &DevSceneDlg::sl_delete);
    // Any mode other than LoadMode is treated as save mode.
    if (mode != LoadMode) {
        setWindowTitle(tr("另存为机器预置场景"));
        saveAction = new QAction(tr("保存"), this);
        connect(saveAction, &QAction::triggered, this, &DevSceneDlg::sl_save);
        menu->addAction(saveAction);
    } else {
        setWindowTitle(tr("加载机器预置场景"));
        loadAction = new QAction(tr("加载"), this);
        connect(loadAction, &QAction::triggered, this, &DevSceneDlg::sl_load);
        menu->addAction(loadAction);
    }
    menu->addAction(renameAction);
    menu->addAction(deleteAction);
}

void DevSceneDlg::loadPresetList()
{
    // When unlinked the table stays empty, and the right-click handler answers with the no-device
    // box.
    if (!AppData::deviceLinked) return;

    static const char kEmpty[] = "";
    char* names[kNameEntries];
    // Every entry starts as the empty text, so an entry the library leaves unset reads as an empty
    // name.
    for (char*& name : names) name = const_cast<char*>(kEmpty);
    const int count = xdsp_dev_get_preset_list(names);
    // The library's name texts change with the next list: copied at once.
    for (int i = 0; i < count && i < kNameEntries; ++i) {
        ui->tableWidget->insertRow(i);
        ui->tableWidget->setItem(i, 0, centredItem(QString::number(i + 1)));
        // An empty name marks a free slot: load skips it and save asks for a name.
        ui->tableWidget->setItem(i, 1, centredItem(names[i] ? QString::fromUtf8(names[i]) : QString()));
    }
    labelCurrentPreset();
    if (currentItem) ui->tableWidget->selectRow(currentItem->row());
}

// Labels the number cell of the device's current preset, when the table has
// that row.
void DevSceneDlg::labelCurrentPreset()
{
    const int row = xdsp_dev_get_current_preset();
    // A negative row, or one past the end of the table, leaves currentItem as it was.
    QTableWidgetItem* cell = row >= 0 ? ui->tableWidget->item(row, 0) : nullptr;
    if (!cell) return;
    currentItem = cell;
    // For example, with current preset row 2 the number cell reads "3-当前场景".
    currentItem->setText(QStringLiteral("%1-%2").arg(row + 1).arg(tr("当前场景")));
}

void DevSceneDlg::markCurrentPreset()
{
    // The old current slot gets its plain number back before the new one is labelled, so only one
    // cell carries the mark.
    if (currentItem) currentItem->setText(QString::number(currentItem->row() + 1));
    labelCurrentPreset();
}

void DevSceneDlg::sl_right_click_menu_show(QPoint pos)
{
    if (!AppData::deviceLinked) {
        FailureBoxes::run(new NoDevInfoDlg);
        return;
    }
    QTableWidgetItem* item = ui->tableWidget->itemAt(pos);
    // The number column and empty space open no menu; only a name cell becomes selectedItem.
    if (!item || item->column() == 0) return;
    selectedItem = item;
    menu->popup(QCursor::pos());
}

void DevSceneDlg::sl_load()
{
    // A free slot has nothing to load.
    if (!selectedItem || selectedItem->text().isEmpty()) return;
    auto* progress = new LinkProcessDlg;
    linkbound::trackOperation(progress);
    // The worker's start and failure come back through si_process_start and si_error, which the
    // connections below pass on to the progress window. The outcome returns through
    // si_load_preset_ret.
    emit si_load_dev_preset(selectedItem->row());
    progress->startProcess(LinkProcessDlg::LoadPreset);
    connect(this, &DevSceneDlg::si_error, progress, &LinkProcessDlg::sl_error);
    connect(this, &DevSceneDlg::si_process_start, progress, &LinkProcessDlg::sl_query_start);
    connect(progress, &LinkProcessDlg::si_load_preset_ret, this, &DevSceneDlg::sl_load_preset_ret);
    // Modal: returns once the progress window closes, which sl_load_preset_ret does.
    progress->exec();
}

void DevSceneDlg::sl_load_preset_ret(int ret)
{
    if (auto* progress = qobject_cast<LinkProcessDlg*>(sender())) {
        // Ended: a later link's start or failure, handed on by this dialog,
        // is not the load's.
        disconnect(this, nullptr, progress, nullptr);
        disconnect(progress, nullptr, this, nullptr);
        progress->close();
    }
    // Any other result shows the operation's error text, which names a lost link when there is
    // one.
    if (ret == LinkProcessDlg::kComplete) {
        markCurrentPreset();
        emit si_load_scene_success(true);
    } else {
        FailureBoxes::exec(tr("错误提示"), failuretexts::operationErrorText(ret));
    }
}

void DevSceneDlg::sl_save()
{
    if (!selectedItem) return;
    const QString name = selectedItem->text();
    // A named slot is overwritten under its existing name without asking.
    if (!name.isEmpty()) {
        const int r = xdsp_dev_preset_save(selectedItem->row(), name.toUtf8().constData());
        if (r == XDSP_OK)
            markCurrentPreset();
        else
            showError(r);
        return;
    }
    // A free slot needs a name first; savePresetAs runs when the name dialog finishes.
    auto* dlg = linkbound::track(new RenameDlg);
    dlg->setWindowTitle(tr("保存"));
    connect(dlg, &RenameDlg::si_eidtFinished, this, &DevSceneDlg::savePresetAs);
    dlg->exec();
}

void DevSceneDlg::savePresetAs(const QString& name)
{
    if (!selectedItem) return;
    // For example, "ab→c" encodes as a, b, zero, c, zero, so the slot is saved and shown as "ab".
    const QByteArray encoded = encodeName(name);
    const int r = xdsp_dev_preset_save(selectedItem->row(), encoded.constData());
    if (r != XDSP_OK) {
        showError(r);
        return;
    }
    // The name as the processor holds it: up to its first zero byte.
    selectedItem->setText(QString::fromUtf8(encoded.constData()));
    markCurrentPreset();
}

void DevSceneDlg::sl_rename()
{
    if (!selectedItem) return;
    auto* dlg = linkbound::track(new RenameDlg);
    dlg->setWindowTitle(tr("重命名"));
    dlg->setSceneName(selectedItem->text());
    connect(dlg, &RenameDlg::si_eidtFinished, this, &DevSceneDlg::renamePreset);
    dlg->exec();
}

void DevSceneDlg::renamePreset(const QString& name)
{
    if (!selectedItem) return;
    const QByteArray encoded = encodeName(name);
    const int r = xdsp_dev_preset_rename(selectedItem->row(), encoded.constData());
    // The cell shows the encoded name, which may be cut short at an unsupported character.
    if (r == XDSP_OK)
        selectedItem->setText(QString::fromUtf8(encoded.constData()));
    else
        showError(r);
}

// Asks which preset goes before anything reaches the processor.
bool DevSceneDlg::confirmDelete(int row, const QString& name)
{
    const QString text = name.isEmpty() ? tr("确定删除场景 %1 吗？删除后无法恢复。").arg(row + 1)
                                        : tr("确定删除场景 %1“%2”吗？删除后无法恢复。").arg(row + 1).arg(name);
    QMessageBox ask(QMessageBox::Question, tr("删除"), text, QMessageBox::NoButton, this);
    // Plain text, so markup inside a preset name is shown as typed.
    ask.setTextFormat(Qt::PlainText);
    QPushButton* yes = ask.addButton(tr("删除"), QMessageBox::DestructiveRole);
    QPushButton* no = ask.addButton(tr("取消"), QMessageBox::RejectRole);
    // Cancel is both the default and the Escape button, so neither Enter nor Escape deletes.
    ask.setDefaultButton(no);
    ask.setEscapeButton(no);
    // Held so that closeEvent can close the question; the QPointer clears itself when ask goes out
    // of scope.
    question = &ask;
    ask.exec();
    // A question closed without a click has no clicked delete button, so it counts as no.
    return ask.clickedButton() == yes;
}

void DevSceneDlg::sl_delete()
{
    if (!selectedItem) return;
    // Kept so that after the question the code can check the menu was not reopened on another cell
    // meanwhile.
    QTableWidgetItem* item = selectedItem;
    // The link may have gone while the question was open (this dialog is
    // then closed with it).
    if (!confirmDelete(item->row(), item->text()) || item != selectedItem || !AppData::deviceLinked || !isVisible())
        return;
    const int r = xdsp_dev_preset_del(selectedItem->row());
    if (r == XDSP_OK)
        selectedItem->setText(QString());
    else
        showError(r);
}

void DevSceneDlg::showError(int code)
{
    FailureBoxes::execDeviceError(tr("错误提示"), code);
}

QByteArray DevSceneDlg::encodeName(const QString& name)
{
    QByteArray out;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        // ASCII goes in as is; U+0080..U+00FF and U+4E00..U+9FA5 go in as UTF-8; anything else,
        // including each half of a surrogate pair, becomes a zero byte.
        if (u < 0x80)
            out.append(char(u));
        else if (u < 0x100 || (u >= 0x4E00 && u <= 0x9FA5))
            out.append(QString(c).toUtf8());
        else
            out.append('\0');
    }
    // Terminated even for an empty name.
    out.append('\0');
    return out;
}
