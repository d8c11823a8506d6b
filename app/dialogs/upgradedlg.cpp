#include "upgradedlg.h"
#include "ui_upgradedlg.h"

#include "appdata.h"
#include "failureboxes.h"
#include "failuretexts.h"
#include "imagechecks.h"
#include "userfile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThread>

#include <QDir>
#include <QLayoutItem>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::atomic<UpgradeDlg*> UpgradeDlg::activeDialog{nullptr};

namespace {

// An upgrade needs the processor: without a link (a lost one included) it
// is refused with the not-connected text before anything starts.
bool refusedWithoutLink()
{
    if (AppData::deviceLinked)
        return false;
    FailureBoxes::exec(QCoreApplication::translate("UpgradeDlg", "错误提示"),
                      failuretexts::deviceErrorText(XDSP_ERR_NOT_CONNECTED));
    return true;
}

enum Column { CheckColumn = 0, TypeColumn = 1, VersionColumn = 2, ProgressColumn = 3, StateColumn = 4 };

const QString kDspItemName = QStringLiteral("dsp");

QTableWidgetItem* centredItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}


} // namespace

UpgradeDlg::UpgradeDlg(QWidget* parent)
    : BusyDialog(parent)
    , ui(new Ui::UpgradeDlgClass)
{
    std::memset(&otaBin, 0, sizeof otaBin);
    ui->setupUi(this);
    qRegisterMetaType<tOtaBin>("tOtaBin");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral(
        "QDialog {    background-color: #292c33;    border: 1px solid #474a50;border-radius: 10px;}"));
    ui->tips->hide();

    QTableWidget* table = ui->tableWidget;
    table->setFocusPolicy(Qt::NoFocus);
    table->setDropIndicatorShown(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(30);
    table->verticalHeader()->hide();

    showDeviceVersions();
    installEventFilter(this);
    ui->pushButton->installEventFilter(this);
    table->installEventFilter(this);
    table->viewport()->installEventFilter(this);
    table->setFixedHeight(147);
    ui->lineEdit->setReadOnly(true);
    upgrading = false;
    activeDialog = this;
    connect(this, &UpgradeDlg::si_progress, this, &UpgradeDlg::sl_update_progress);
}

UpgradeDlg::~UpgradeDlg()
{
    // A run still going (the dialog's parent is being destroyed) is waited
    // for: its thread calls back into this dialog until it ends.
    endRun(upgradeThread, upgradeWorker);
    endRun(retryThread, retryWorker);
    UpgradeDlg* self = this;
    activeDialog.compare_exchange_strong(self, nullptr);
    delete ui;
}

void UpgradeDlg::otaProgress(int percent)
{
    if (UpgradeDlg* dialog = activeDialog.load()) emit dialog->si_progress(percent);
}

void UpgradeDlg::openWithPath(const QString& path)
{
    // The remembered path starts the file dialog; it is shown only once it
    // has been adopted. A folder or a missing file (the start value, or a
    // file since moved) is passed over without a word.
    startPath = path;
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        qDebug() << "file size is 0";
        return;
    }
    loadFirmwareFile(path);
}

void UpgradeDlg::showDeviceVersions()
{
    while (QLayoutItem* item = ui->msgLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    char text[XDSP_MCU_VERSION_TEXT] = {};
    const int r = xdsp_dev_get_mcu_version(text);
    text[sizeof text - 1] = '\0';
    if (r < 0) {
        auto* label = new QLabel(tr("获取设备版本信息失败"), this);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color:red"));
        label->setMinimumHeight(100);
        ui->msgLayout->addWidget(label);
        return;
    }
    const QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        auto* label = new QLabel(line, this);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumHeight(25);
        ui->msgLayout->addWidget(label);
    }
}

void UpgradeDlg::on_pushButton_clicked()
{
    if (upgrading) return;
    const QString start = ui->lineEdit->text().isEmpty() ? startPath : ui->lineEdit->text();
    const QString path = QFileDialog::getOpenFileName(this, tr("选择固件文件"), start, QStringLiteral("*bin"));
    if (path.isEmpty()) return;
    // Only an adopted image is shown, remembered and sent.
    if (loadFirmwareFile(path)) emit si_newPath(path);
}

QString UpgradeDlg::rejectionText(const QString& path, Rejection why, const QString& detail)
{
    const QString file = QDir::toNativeSeparators(path);
    QString reason;
    switch (why) {
    case Rejection::NotRegular:
        reason = detail;  // worded by userfile::refusalText
        break;
    case Rejection::NotImage:
        reason = tr("它不是固件文件");
        break;
    case Rejection::TooLarge:
        reason = tr("文件过大（%1 字节，固件文件最多 %2 字节）").arg(detail).arg(kMaxImageBytes);
        break;
    case Rejection::Unreadable:
        reason = tr("无法读取该文件（%1）").arg(failuretexts::systemErrorText(detail));
        break;
    case Rejection::Damaged:
        reason = tr("文件已损坏（长度或校验和不符）");
        break;
    case Rejection::OtherModel:
        reason = tr("它是型号 %1 的固件，当前型号为 %2").arg(detail, AppData::currentModelName());
        break;
    }
    return tr("未采用固件文件 %1：%2。").arg(file, reason);
}

bool UpgradeDlg::loadFirmwareFile(const QString& path)
{
    const auto reject = [&path](Rejection why, const QString& detail = QString()) {
        qDebug() << "firmware image not adopted:" << path;
        FailureBoxes::exec(tr("错误提示"), rejectionText(path, why, detail));
        return false;
    };
    userfile::Rules rules;
    rules.maxBytes = kMaxImageBytes;
    userfile::Refusal refusal;
    const QByteArray bytes = userfile::read(path, rules, &refusal);
    switch (refusal.cause) {
    case userfile::Refusal::None: break;
    case userfile::Refusal::Empty: return reject(Rejection::NotImage);
    case userfile::Refusal::TooLarge: return reject(Rejection::TooLarge, QString::number(refusal.size));
    case userfile::Refusal::SystemError: return reject(Rejection::Unreadable, userfile::refusalText(refusal));
    default: return reject(Rejection::NotRegular, userfile::refusalText(refusal));
    }

    const imagechecks::Firmware checked =
        imagechecks::checkFirmware(bytes, AppData::currentModelName(), kMaxImageBytes);
    if (checked.verdict == imagechecks::Firmware::NotImage || checked.verdict == imagechecks::Firmware::Damaged)
        qDebug() << "xdsp bin parse failed\n";
    switch (checked.verdict) {
    case imagechecks::Firmware::Fits: break;
    case imagechecks::Firmware::NotImage: return reject(Rejection::NotImage);
    case imagechecks::Firmware::Damaged: return reject(Rejection::Damaged);
    case imagechecks::Firmware::OtherModel: return reject(Rejection::OtherModel, checked.model);
    }
    const tOtaBin& bin = checked.bin;

    firmware = bytes;
    otaBin = bin;
    ui->lineEdit->setText(path);
    ui->tableWidget->clearContents();
    ui->tableWidget->setRowCount(0);  // also drops the rows' cell widgets
    ui->tableWidget->setRowCount(bin.count);
    selection.clear();
    currentRow = -1;

    int nextRow = 0;
    for (int i = 0; i < bin.count && i < XDSP_OTA_MAX_ITEMS; ++i) {
        const tOtaBinItem& item = bin.item[i];
        if (item.valid != 1) continue;
        const QString itemName = QString::fromLatin1(item.name, int(qstrnlen(item.name, sizeof item.name)));
        const QString version = QStringLiteral("%1.%2").arg(item.version >> 8).arg(item.version & 0xFF);
        const int row = itemName == kDspItemName ? bin.count - 1 : nextRow++;
        addFirmwareRow(itemName, version, row);
    }
    return true;
}

void UpgradeDlg::addFirmwareRow(const QString& name, const QString& version, int row)
{
    QTableWidget* table = ui->tableWidget;

    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* check = new QCheckBox(cell);
    check->setMinimumSize(30, 30);
    layout->addWidget(check, 0, Qt::AlignCenter);
    connect(check, &QCheckBox::toggled, this, &UpgradeDlg::sl_checked);
    table->setCellWidget(row, CheckColumn, cell);

    table->setItem(row, TypeColumn, centredItem(name));
    table->setItem(row, VersionColumn, centredItem(version));

    auto* bar = new QProgressBar;
    bar->setMinimumWidth(10);
    bar->setValue(0);
    bar->setTextVisible(false);
    table->setCellWidget(row, ProgressColumn, bar);

    auto* state = new QPushButton;
    state->setStyleSheet(QStringLiteral("QPushButton{border:none;}"));
    state->setEnabled(false);
    state->setText(QString());
    connect(state, &QPushButton::clicked, this, &UpgradeDlg::sl_retry);
    table->setCellWidget(row, StateColumn, state);
}

int UpgradeDlg::itemOfRow(int row) const
{
    const QTableWidgetItem* type = ui->tableWidget->item(row, TypeColumn);
    if (!type) return -1;
    for (int i = 0; i < otaBin.count && i < XDSP_OTA_MAX_ITEMS; ++i) {
        const tOtaBinItem& item = otaBin.item[i];
        if (type->text() == QString::fromLatin1(item.name, int(qstrnlen(item.name, sizeof item.name)))) return i;
    }
    return -1;
}

int UpgradeDlg::rowOfItem(int id) const
{
    if (id < 0 || id >= otaBin.count || id >= XDSP_OTA_MAX_ITEMS) return -1;
    const tOtaBinItem& item = otaBin.item[id];
    const QString name = QString::fromLatin1(item.name, int(qstrnlen(item.name, sizeof item.name)));
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        const QTableWidgetItem* type = ui->tableWidget->item(row, TypeColumn);
        if (type && type->text() == name) return row;
    }
    return -1;
}

void UpgradeDlg::markUpgrading(int row)
{
    if (auto* bar = qobject_cast<QProgressBar*>(ui->tableWidget->cellWidget(row, ProgressColumn))) {
        bar->setValue(0);
        bar->setTextVisible(true);
    }
    if (auto* state = qobject_cast<QPushButton*>(ui->tableWidget->cellWidget(row, StateColumn))) {
        state->setEnabled(false);
        state->setText(tr("正在升级"));
    }
}

void UpgradeDlg::sl_checked(bool checked)
{
    if (upgrading) {
        if (auto* check = qobject_cast<QCheckBox*>(sender())) {
            const QSignalBlocker block(check);
            check->setChecked(!checked);
        }
        return;
    }
    selection.clear();
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        const QWidget* cell = ui->tableWidget->cellWidget(row, CheckColumn);
        const QCheckBox* check = cell ? cell->findChild<QCheckBox*>() : nullptr;
        if (!check || !check->isChecked()) continue;
        const int id = itemOfRow(row);
        if (id >= 0) selection.append(id);
    }
}

void UpgradeDlg::setRunning(bool running)
{
    ui->cancerBtn->setVisible(!running);
    ui->pushButton_close->setVisible(!running);
    ui->upgradeBtn->setVisible(!running);
    ui->tips->setVisible(running);
    upgrading = running;
}

void UpgradeDlg::endRun(QThread*& thread, QObject*& worker)
{
    if (!thread) return;
    thread->quit();
    thread->wait();
    delete worker;
    delete thread;
    worker = nullptr;
    thread = nullptr;
}

void UpgradeDlg::on_upgradeBtn_clicked()
{
    if (upgrading) return;
    if (refusedWithoutLink()) return;
    endRun(upgradeThread, upgradeWorker);
    auto* worker = new UpgradeDlgThread;
    upgradeThread = new QThread;
    upgradeWorker = worker;
    worker->moveToThread(upgradeThread);
    connect(this, &UpgradeDlg::si_upgrade, worker, &UpgradeDlgThread::upgradeItems);
    connect(worker, &UpgradeDlgThread::sendOtaId, this, &UpgradeDlg::sl_updateUI);
    connect(worker, &UpgradeDlgThread::sendUpgradeState, this, &UpgradeDlg::update_upgradeState);
    connect(worker, &UpgradeDlgThread::sendFinishState, this, &UpgradeDlg::upgradefinished);
    setRunning(true);
    beginRunReport();
    upgradeThread->start();
    emit si_upgrade(firmware, QVector<int>(selection), otaBin);
}

void UpgradeDlg::sl_retry()
{
    if (upgrading) return;
    if (refusedWithoutLink()) return;
    int row = -1;
    for (int r = 0; r < ui->tableWidget->rowCount(); ++r) {
        if (ui->tableWidget->cellWidget(r, StateColumn) == sender()) {
            row = r;
            break;
        }
    }
    if (row < 0) return;

    setRunning(true);
    beginRunReport();
    endRun(retryThread, retryWorker);
    auto* worker = new RetryUpgradeThread;
    retryThread = new QThread;
    retryWorker = worker;
    worker->moveToThread(retryThread);
    connect(this, &UpgradeDlg::si_retryUpgrade, worker, &RetryUpgradeThread::upgradeItem);
    connect(worker, &RetryUpgradeThread::sendUpgradeState, this, &UpgradeDlg::update_upgradeState);
    connect(worker, &RetryUpgradeThread::sendFinishState, this, &UpgradeDlg::retryupgradefinished);
    currentRow = row;
    markUpgrading(row);
    const int id = itemOfRow(row);
    retryThread->start();
    emit si_retryUpgrade(firmware, id, otaBin);
}

void UpgradeDlg::sl_updateUI(int _cur_index)
{
    currentRow = rowOfItem(_cur_index);
    markUpgrading(currentRow);
}

void UpgradeDlg::sl_update_progress(int percent)
{
    if (!upgrading) return;
    if (auto* bar = qobject_cast<QProgressBar*>(ui->tableWidget->cellWidget(currentRow, ProgressColumn))) {
        bar->setValue(percent);
        bar->setTextVisible(true);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void UpgradeDlg::update_upgradeState(int ret)
{
    auto* state = qobject_cast<QPushButton*>(ui->tableWidget->cellWidget(currentRow, StateColumn));
    if (ret == XDSP_OK) {
        if (state) {
            state->setEnabled(false);
            state->setText(tr("成功"));
        }
        return;
    }
    if (state) {
        state->setEnabled(true);
        state->setText(tr("重试"));
    }
    // Once the link is gone every item after the one it cut short fails as
    // well: the loss is told once, and those rows just offer their retry.
    if (lossReported)
        return;
    if (linkedAtStart && failuretexts::linkLost()) {
        lossReported = true;
        FailureBoxes::exec(tr("错误提示"), failuretexts::operationErrorText(ret));
        return;
    }
    FailureBoxes::execDeviceError(tr("错误提示"), ret);
}

void UpgradeDlg::beginRunReport()
{
    linkedAtStart = AppData::deviceLinked;
    lossReported = false;
}

void UpgradeDlg::upgradefinished()
{
    endRun(upgradeThread, upgradeWorker);
    setRunning(false);
    showDeviceVersions();  // the processor now runs what was written
}

void UpgradeDlg::retryupgradefinished()
{
    endRun(retryThread, retryWorker);
    setRunning(false);
    showDeviceVersions();
}

void UpgradeDlg::on_cancerBtn_clicked()
{
    close();
}

void UpgradeDlg::on_pushButton_close_clicked()
{
    close();
}

void UpgradeDlg::closeEvent(QCloseEvent* event)
{
    if (upgrading) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
