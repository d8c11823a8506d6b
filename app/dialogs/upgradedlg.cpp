/*
 * Shows the processor's firmware versions, adopts a firmware image file after checking it, lists
 * the image's items as table rows, and upgrades the checked items (or one failed row again) on a
 * worker thread. A run starts with a worker moved to a fresh thread and one queued signal carrying
 * the image bytes, the item ids and the parsed description. The worker reports back which item it
 * is writing, each item's result and the end. Progress comes through the static otaProgress, which
 * reaches the dialog held in activeDialog. The `upgrading` flag hides the closing buttons, blocks
 * closing, reverts check-box clicks and makes BusyDialog refuse input until the finish slot clears
 * it.
 */
#include "upgradedlg.h"
#include "ui_upgradedlg.h"

#include "appdata.h"
#include "failureboxes.h"
#include "failuretexts.h"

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

// Set to the dialog most recently constructed; the progress callback has no other way to find it.
std::atomic<UpgradeDlg*> UpgradeDlg::activeDialog{nullptr};

namespace {

// An upgrade needs the processor: without a link (a lost one included) it
// is refused with the not-connected text before anything starts.
bool refusedWithoutLink()
{
    // The link state is read once here, so a run begun while linked is not refused by this check.
    if (AppData::deviceLinked)
        return false;
    FailureBoxes::exec(QCoreApplication::translate("UpgradeDlg", "错误提示"),
                      failuretexts::deviceErrorText(XDSP_ERR_NOT_CONNECTED));
    return true;
}

// Row layout of the item table; all cell lookups go through these column numbers.
enum Column { CheckColumn = 0, TypeColumn = 1, VersionColumn = 2, ProgressColumn = 3, StateColumn = 4 };

// The image item with this name is always placed on the last row.
const QString kDspItemName = QStringLiteral("dsp");

// Read-only, centred cells for the type and version columns.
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
    // Zeroes the description so its item count is 0 until an image is adopted; itemOfRow and
    // rowOfItem then find nothing.
    std::memset(&otaBin, 0, sizeof otaBin);
    ui->setupUi(this);
    // Both types travel through queued connections to and from the worker threads, which need them
    // registered.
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
    // Filtering the dialog, the file button, the table and the table's viewport lets BusyDialog
    // swallow their input while a run is going; mouse clicks on cells reach the viewport, not the
    // table.
    installEventFilter(this);
    ui->pushButton->installEventFilter(this);
    table->installEventFilter(this);
    table->viewport()->installEventFilter(this);
    table->setFixedHeight(147);
    ui->lineEdit->setReadOnly(true);
    upgrading = false;
    // A later dialog replaces this one as the progress target.
    activeDialog = this;
    connect(this, &UpgradeDlg::si_progress, this, &UpgradeDlg::sl_update_progress);
}

UpgradeDlg::~UpgradeDlg()
{
    // A run still going (the dialog's parent is being destroyed) is waited
    // for: its thread calls back into this dialog until it ends.
    endRun(upgradeThread, upgradeWorker);
    // Both threads are joined before ui is deleted, since their finish and state signals would
    // otherwise reach a half-destroyed dialog.
    endRun(retryThread, retryWorker);
    UpgradeDlg* self = this;
    // Clears the pointer only if it still names this dialog, so a newer dialog stays registered.
    activeDialog.compare_exchange_strong(self, nullptr);
    delete ui;
}

void UpgradeDlg::otaProgress(int percent)
{
    // Runs on the upgrade thread; because the dialog lives on the GUI thread, the automatic
    // connection made in the constructor queues the signal and sl_update_progress runs on the GUI
    // thread.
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
    // Drops the previous version labels, and their widgets, before the lines are read again.
    while (QLayoutItem* item = ui->msgLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    char text[XDSP_MCU_VERSION_TEXT] = {};
    const int r = xdsp_dev_get_mcu_version(text);
    // Forces a terminator even when the library fills the whole buffer.
    text[sizeof text - 1] = '\0';
    if (r < 0) {
        auto* label = new QLabel(tr("获取设备版本信息失败"), this);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color:red"));
        label->setMinimumHeight(100);
        ui->msgLayout->addWidget(label);
        return;
    }
    // Each newline-separated line of the version text gets a label of its own.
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
    // The file cannot be changed while a run uses the adopted bytes.
    if (upgrading) return;
    // Opens where the adopted image lies, or at the remembered path when none is adopted yet.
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
        reason = tr("它不是普通文件，而是文件夹、管道、设备或套接字");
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
    // The file name and the reason are joined into one sentence for the failure box.
    return tr("未采用固件文件 %1：%2。").arg(file, reason);
}

namespace {

// An image's header as its maker writes it: a model name in the first text
// field (printable, zero-padded), a payload length that an image can have and
// at most eight items. A file with such a header that does not parse is a
// damaged image (cut short, or with a wrong checksum); any other is no image.
bool looksLikeImageHeader(const QByteArray& bytes)
{
    // Fewer than 40 bytes cannot hold the fields read below; the byte at offset 36 is the item
    // count.
    if (bytes.size() < 40 || std::uint8_t(bytes[36]) > XDSP_OTA_MAX_ITEMS) return false;
    std::uint32_t payload = 0;
    // The payload length is a little-endian 32-bit value at offsets 32..35; bytes 00 10 00 00 give
    // 0x1000, that is 4096.
    for (int i = 3; i >= 0; --i) payload = (payload << 8) | std::uint8_t(bytes[32 + i]);
    if (payload > std::uint32_t(UpgradeDlg::kMaxImageBytes)) return false;
    int length = 0;
    // The model name must be 1 to 15 printable, non-space characters followed only by zero bytes
    // up to offset 16; an empty name or one filling all 16 bytes fails.
    while (length < 16 && bytes[length] != '\0') {
        const char c = bytes[length];
        if (c < 0x21 || c > 0x7E) return false;
        ++length;
    }
    if (length == 0 || length == 16) return false;
    for (int i = length; i < 16; ++i)
        if (bytes[i] != '\0') return false;
    return true;
}

} // namespace

bool UpgradeDlg::loadFirmwareFile(const QString& path)
{
    // Each rejection is logged, shown in a failure box and makes loadFirmwareFile return false,
    // leaving the adopted image untouched.
    const auto reject = [&path](Rejection why, const QString& detail = QString()) {
        qDebug() << "firmware image not adopted:" << path;
        FailureBoxes::exec(tr("错误提示"), rejectionText(path, why, detail));
        return false;
    };
    // Looked at before it is opened: a pipe or a device would block the
    // window on open or read, and a huge file would be read whole.
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    if (::stat(name.constData(), &before) != 0) return reject(Rejection::Unreadable, qt_error_string(errno));
    if (!S_ISREG(before.st_mode)) return reject(Rejection::NotRegular);
    if (before.st_size > kMaxImageBytes) return reject(Rejection::TooLarge, QString::number(qint64(before.st_size)));
    // An empty regular file cannot be an image.
    if (before.st_size == 0) return reject(Rejection::NotImage);

    // Opened without waiting, and checked again: the name may have been
    // given to another file in between.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return reject(Rejection::Unreadable, qt_error_string(errno));
    struct stat opened {};
    // A failed fstat, a file that is no longer regular or one that grew past the limit is closed
    // and rejected here.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size > kMaxImageBytes) {
        ::close(fd);
        return reject(S_ISREG(opened.st_mode) ? Rejection::TooLarge : Rejection::NotRegular,
                      QString::number(qint64(opened.st_size)));
    }
    QFile file;
    // With AutoCloseHandle the QFile owns the descriptor once open succeeds; before that it is
    // closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return reject(Rejection::Unreadable, file.errorString());
    }
    // Asks for one byte more than the size seen, so a file that grew after fstat comes back too
    // long and is caught below.
    const QByteArray bytes = file.read(qint64(opened.st_size) + 1);
    const QString readError = file.errorString();
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed) return reject(Rejection::Unreadable, readError);
    if (bytes.size() != opened.st_size) return reject(Rejection::Damaged);  // it changed while being read

    tOtaBin bin;
    std::memset(&bin, 0, sizeof bin);
    if (xdsp_otaBin_parse(bytes.constData(), bytes.size(), &bin) < 0) {
        qDebug() << "xdsp bin parse failed\n";
        // A parse failure is called a damaged image when the header looks like one, otherwise no
        // image at all.
        return reject(looksLikeImageHeader(bytes) ? Rejection::Damaged : Rejection::NotImage);
    }
    const QString model = QString::fromLatin1(bin.model, int(qstrnlen(bin.model, sizeof bin.model)));
    // Only images whose model name equals the current model are adopted.
    if (model != AppData::currentModelName()) {
        const QString named = QString::fromLatin1(bin.model, int(qstrnlen(bin.model, 16)));
        return reject(Rejection::OtherModel, named.isEmpty() ? QStringLiteral("?") : named);
    }

    // Reached only when every check passed: bytes, description, path field and table are replaced
    // together.
    firmware = bytes;
    otaBin = bin;
    ui->lineEdit->setText(path);
    ui->tableWidget->clearContents();
    ui->tableWidget->setRowCount(0);  // also drops the rows' cell widgets
    ui->tableWidget->setRowCount(bin.count);
    // The rows are rebuilt with unchecked boxes, so the old selection and the row being upgraded
    // no longer apply.
    selection.clear();
    currentRow = -1;

    int nextRow = 0;
    // Bounded by the item array as well as the parsed count; items not marked valid get no row.
    for (int i = 0; i < bin.count && i < XDSP_OTA_MAX_ITEMS; ++i) {
        const tOtaBinItem& item = bin.item[i];
        if (item.valid != 1) continue;
        const QString itemName = QString::fromLatin1(item.name, int(qstrnlen(item.name, sizeof item.name)));
        // High byte and low byte of the version; 0x0203 reads "2.3".
        const QString version = QStringLiteral("%1.%2").arg(item.version >> 8).arg(item.version & 0xFF);
        // The dsp item takes the last row and the others fill from row 0; with three valid items
        // dsp, mcu, bt the rows are mcu, bt, dsp.
        const int row = itemName == kDspItemName ? bin.count - 1 : nextRow++;
        addFirmwareRow(itemName, version, row);
    }
    return true;
}

void UpgradeDlg::addFirmwareRow(const QString& name, const QString& version, int row)
{
    QTableWidget* table = ui->tableWidget;

    // The check box sits in a container widget so the layout can centre it in its cell.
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
    // The state button stays disabled until a failure makes it the row's retry button; sl_retry
    // finds its row by this sender.
    connect(state, &QPushButton::clicked, this, &UpgradeDlg::sl_retry);
    table->setCellWidget(row, StateColumn, state);
}

// Maps a table row to the image item index by comparing the row's type text with the item names;
// an empty row or an unknown name gives -1, and with duplicate names the first item wins.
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

// Reverse of itemOfRow: an id outside the parsed items gives -1, otherwise the first row whose
// type text is that item's name.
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

// Resets the row's bar to 0 and shows the in-progress text; a row without these widgets is passed
// over.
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
    // During a run the click is undone with the box's signals blocked, so reverting does not call
    // this slot again.
    if (upgrading) {
        if (auto* check = qobject_cast<QCheckBox*>(sender())) {
            const QSignalBlocker block(check);
            check->setChecked(!checked);
        }
        return;
    }
    // The selection is rebuilt in row order, so the run writes items in table order and a checked
    // dsp item goes last.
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
    // While running, the cancel, close and upgrade buttons are hidden and the hint is shown
    // instead.
    ui->cancerBtn->setVisible(!running);
    ui->pushButton_close->setVisible(!running);
    ui->upgradeBtn->setVisible(!running);
    ui->tips->setVisible(running);
    upgrading = running;
}

// Asks the thread's event loop to stop and waits for it, so the worker is deleted only after its
// slot has returned; a null thread means no run to end.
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
    // Joins a previous run's thread before a new one replaces it.
    endRun(upgradeThread, upgradeWorker);
    auto* worker = new UpgradeDlgThread;
    upgradeThread = new QThread;
    upgradeWorker = worker;
    worker->moveToThread(upgradeThread);
    // The connections are made before the thread starts and the request is emitted after, so the
    // queued call runs on the worker's thread.
    connect(this, &UpgradeDlg::si_upgrade, worker, &UpgradeDlgThread::upgradeItems);
    connect(worker, &UpgradeDlgThread::sendOtaId, this, &UpgradeDlg::sl_updateUI);
    connect(worker, &UpgradeDlgThread::sendUpgradeState, this, &UpgradeDlg::update_upgradeState);
    connect(worker, &UpgradeDlgThread::sendFinishState, this, &UpgradeDlg::upgradefinished);
    setRunning(true);
    beginRunReport();
    upgradeThread->start();
    // The selection is passed as its own vector; an empty one still produces the finish signal,
    // which ends the run.
    emit si_upgrade(firmware, QVector<int>(selection), otaBin);
}

void UpgradeDlg::sl_retry()
{
    if (upgrading) return;
    if (refusedWithoutLink()) return;
    int row = -1;
    for (int r = 0; r < ui->tableWidget->rowCount(); ++r) {
        // The clicked state button identifies the row to retry.
        if (ui->tableWidget->cellWidget(r, StateColumn) == sender()) {
            row = r;
            break;
        }
    }
    if (row < 0) return;

    // The run is marked before the worker exists, so a second click is ignored at the check above.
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
    // Progress and the result of the retried item go to this row.
    currentRow = row;
    markUpgrading(row);
    const int id = itemOfRow(row);
    retryThread->start();
    emit si_retryUpgrade(firmware, id, otaBin);
}

void UpgradeDlg::sl_updateUI(int _cur_index)
{
    // Each item the worker announces becomes the row that following progress and state updates
    // target.
    currentRow = rowOfItem(_cur_index);
    markUpgrading(currentRow);
}

void UpgradeDlg::sl_update_progress(int percent)
{
    // Progress that arrives after the run has ended is ignored.
    if (!upgrading) return;
    if (auto* bar = qobject_cast<QProgressBar*>(ui->tableWidget->cellWidget(currentRow, ProgressColumn))) {
        bar->setValue(percent);
        bar->setTextVisible(true);
    }
    // Handles pending events except user input, so the bar repaints while keyboard and mouse stay
    // shut out.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void UpgradeDlg::update_upgradeState(int ret)
{
    auto* state = qobject_cast<QPushButton*>(ui->tableWidget->cellWidget(currentRow, StateColumn));
    // A success locks the row's state button; any other result turns it into a retry button and
    // may raise a failure box.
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
    // The loss text is shown once, and only when the run began with a link that is now gone;
    // otherwise the device error for the result is shown.
    if (linkedAtStart && failuretexts::linkLost()) {
        lossReported = true;
        FailureBoxes::exec(tr("错误提示"), failuretexts::operationErrorText(ret));
        return;
    }
    FailureBoxes::execDeviceError(tr("错误提示"), ret);
}

void UpgradeDlg::beginRunReport()
{
    // Each run captures the link state it starts with and forgets an earlier loss report.
    linkedAtStart = AppData::deviceLinked;
    lossReported = false;
}

void UpgradeDlg::upgradefinished()
{
    // Runs on the GUI thread after the worker's last signal, so the join returns once its slot has
    // finished.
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
    // While a run is going every close request is ignored, including the window's own.
    if (upgrading) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
