#include "linkprocessdlg.h"
#include "ui_linkprocessdlg.h"

#include "xdsp_product_v2.h"

#include <QLoggingCategory>
#include <QTimer>

// One line per poll; off unless "talvorine.progress.debug=true".
Q_LOGGING_CATEGORY(lcProgress, "talvorine.progress", QtInfoMsg)

int LinkProcessDlg::lastLinkPercent = 0;
int LinkProcessDlg::linkStallPolls = 0;

LinkProcessDlg::LinkProcessDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::LinkProcessDlgClass)
    , timer(new QTimer(this))
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    timer->setObjectName(QStringLiteral("pollTimer"));
    timer->setInterval(kPollIntervalMs);
}

LinkProcessDlg::~LinkProcessDlg()
{
    delete ui;
}

void LinkProcessDlg::startProcess(int newKind)
{
    using Slot = void (LinkProcessDlg::*)();
    Slot poll = nullptr;
    switch (newKind) {
    case LoadPreset:
        ui->label->setText(tr("正在加载设备场景"));
        poll = &LinkProcessDlg::sl_load_preset_process;
        break;
    case LoadClientScene:
        ui->label->setText(tr("正在加载电脑场景文件"));
        poll = &LinkProcessDlg::sl_load_clientScene_process;
        break;
    case SaveClientScene:
        ui->label->setText(tr("正在保存当前场景到电脑"));
        poll = &LinkProcessDlg::sl_save_clientScene_process;
        break;
    case LoadWholeScene:
        ui->label->setText(tr("正在向设备写入场景数据"));
        poll = &LinkProcessDlg::sl_load_wholeScene_process;
        break;
    case SaveWholeScene:
        ui->label->setText(tr("正在保存整机场景"));
        poll = &LinkProcessDlg::sl_save_wholeScene_process;
        break;
    case Link:
        poll = &LinkProcessDlg::sl_update_link_process;  // the form's text stays
        break;
    case FactoryReset:
        ui->label->setText(tr("正在恢复出厂设置"));
        poll = &LinkProcessDlg::sl_factory_reset_process;
        break;
    default:
        break;
    }
    kind = newKind;
    if (!poll) return;
    // One poll slot at a time, also when the kind is chosen again.
    disconnect(timer, &QTimer::timeout, this, nullptr);
    connect(timer, &QTimer::timeout, this, poll);
    // Every kind, preset load and factory reset included, waits for the
    // worker's start: until the operation has begun, the library's progress
    // still shows the end of the operation before it.
}

void LinkProcessDlg::setProgress(int percent)
{
    ui->progressBar->setValue(percent);
}

void LinkProcessDlg::setPollInterval(int ms)
{
    timer->setInterval(ms);
}

void LinkProcessDlg::keyPressEvent(QKeyEvent* event)
{
    Q_UNUSED(event);
}

void LinkProcessDlg::sl_query_start()
{
    if (!timer->isActive()) timer->start();
}

void LinkProcessDlg::sl_error(int error)
{
    if (timer->isActive()) timer->stop();
    if (kind == Link) linkStallPolls = 0;
    emitResult(error);
}

void LinkProcessDlg::finish(int ret)
{
    timer->stop();
    emitResult(ret);
}

void LinkProcessDlg::emitResult(int ret)
{
    switch (kind) {
    case LoadPreset:      emit si_load_preset_ret(ret); break;
    case LoadClientScene: emit si_load_clinetScene_ret(ret); break;
    case SaveClientScene: emit si_save_clineScene_ret(ret); break;
    case LoadWholeScene:  emit si_load_wholeScene_ret(ret); break;
    case SaveWholeScene:  emit si_save_WholeScene_ret(ret); break;
    case Link:            emit si_xdsp_dev_link_ret(ret); break;
    case FactoryReset:    emit si_factory_reset_ret(ret); break;
    default:              break;
    }
}

void LinkProcessDlg::pollUntilDone()
{
    int stage = 0;
    int percent = 0;
    xdsp_dev_get_process(&stage, &percent);
    ui->progressBar->setValue(percent);
    qCDebug(lcProgress) << "percent" << percent;
    if (percent == kComplete) finish(kComplete);
}

// A load reaches 100 twice: once when its packets are all written (stage 0),
// and at the end of the read-back (stage 1), which alone is the end.
void LinkProcessDlg::pollSceneLoad()
{
    int stage = 0;
    int percent = 0;
    xdsp_dev_get_process(&stage, &percent);
    ui->progressBar->setValue(percent);
    qCDebug(lcProgress) << "stage" << stage << "percent" << percent;
    if (stage == XDSP_PROC_DEVICE_READ) {
        ui->label->setText(tr("正在从设备读取场景数据"));
        if (percent == kComplete) finish(kComplete);
    }
}

void LinkProcessDlg::sl_update_link_process()
{
    int stage = 0;
    int percent = 0;
    xdsp_dev_get_process(&stage, &percent);
    qCDebug(lcProgress) << "link percent" << percent;
    if (percent == lastLinkPercent) ++linkStallPolls;
    // The bar ignores values outside 0..100, so what it shows is what counts
    // as movement.
    ui->progressBar->setValue(percent);
    if (ui->progressBar->value() != lastLinkPercent) {
        lastLinkPercent = percent;
        linkStallPolls = 0;
    } else if (linkStallPolls >= kStallPolls) {
        linkStallPolls = 0;
        finish(XDSP_ERR_TIMEOUT);
        return;  // one result per poll
    }
    if (percent == kComplete) {
        linkStallPolls = 0;
        finish(kComplete);
    }
}

void LinkProcessDlg::sl_load_preset_process() { pollUntilDone(); }
void LinkProcessDlg::sl_save_clientScene_process() { pollUntilDone(); }
void LinkProcessDlg::sl_save_wholeScene_process() { pollUntilDone(); }
void LinkProcessDlg::sl_factory_reset_process() { pollUntilDone(); }
void LinkProcessDlg::sl_load_clientScene_process() { pollSceneLoad(); }
void LinkProcessDlg::sl_load_wholeScene_process() { pollSceneLoad(); }
