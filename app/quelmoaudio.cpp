#include "quelmoaudio.h"
#include "dialogs/jmscreendlg.h"
#include "ui_quelmoaudio.h"

#include "appdata.h"
#include "appresources.h"
#include "devicenotifier.h"
#include "editrules.h"
#include "failureboxes.h"
#include "failuretexts.h"
#include "hidlink.h"
#include "lastpaths.h"
#include "linkbound.h"
#include "msgworker.h"
#include "unsentwrites.h"
#include "writequeue.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/bootdefaultsourcedlg.h"
#include "dialogs/devscenedlg.h"
#include "dialogs/dynamicbassdlg.h"
#include "dialogs/enterjmvalue.h"
#include "dialogs/factorysettingdlg.h"
#include "dialogs/inputvoldlg.h"
#include "dialogs/linkprocessdlg.h"
#include "dialogs/noisegatedlg.h"
#include "dialogs/poweron_offdlg.h"
#include "dialogs/powersavedlg.h"
#include "dialogs/renamedlg.h"
#include "dialogs/srcattenuationdlg.h"
#include "dialogs/steeringwheelcontroldlg.h"
#include "widgets/customlistview.h"
#include "widgets/delaydlg.h"
#include "widgets/mixerdlg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QMutexLocker>
#include <QPixmap>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcWindow, "talvorine.window", QtInfoMsg)

namespace {

const char kStyleUnlinked[] = "background-color:#6a2a32;";
const char kStyleLinked[] = "background-color:#292c33;";

// wParam values of the device notices as traced ("dev arrived 32768").
constexpr int kNoticeArrival = 0x8000;
constexpr int kNoticeRemoval = 0x8004;

QuelmoAudio::Timings& configuredTimings()
{
    static QuelmoAudio::Timings t;
    return t;
}

QuelmoAudio::NotifierFactory& configuredNotifierFactory()
{
    static QuelmoAudio::NotifierFactory f;
    return f;
}

std::atomic<QuelmoAudio*> theInstance{nullptr};

// The writes of queue that went out unanswered, for the message that tells
// what a link did not carry.
MayHaveLanded landedThrough(const WriteQueue* queue)
{
    return [queue](const DeviceWrite& w) { return queue->mayHaveLanded(w); };
}

} // namespace

// What a lost or closed link leaves to be told of.
struct QuelmoAudio::LinkEnd {
    // Failed writes held with their status until the link's fate is known.
    QVector<QPair<WriteTarget, int>> awaiting;
    // The same for the settings dialogs' writes, which have no target here:
    // their statuses only. Any change of the link state drops them untold
    // (a loss closes the dialog and says so).
    QVector<int> awaitingSettings;
    QTimer verdictTimer;
    bool releasing = false;
    // A lost link is being taken down: the writes it did not carry and the
    // windows it closed, told in one box once it is down.
    bool lossPending = false;
    QVector<DeviceWrite> unsent;
    QStringList closedWindows;
    // The link or close button waits for the last writes, then runs this.
    QTimer finishTimer;
    std::function<void()> then;
};

std::atomic<QuelmoAudio*> QuelmoAudio::reportTarget{nullptr};
QMutex QuelmoAudio::reportMutex;

// --- QuelmoAudio: set-up --------------------------------------------------------

QuelmoAudio::Timings QuelmoAudio::timings()
{
    return configuredTimings();
}

void QuelmoAudio::setTimings(const Timings& t)
{
    configuredTimings() = t;
}

void QuelmoAudio::setNotifierFactory(NotifierFactory factory)
{
    configuredNotifierFactory() = std::move(factory);
}

QuelmoAudio* QuelmoAudio::getInstance()
{
    if (QuelmoAudio* w = theInstance.load())
        return w;
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    if (!theInstance.load())
        theInstance.store(new QuelmoAudio(nullptr));
    return theInstance.load();
}

QuelmoAudio::QuelmoAudio(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::QuelmoAudioClass)
    , linkTimings(configuredTimings())
{
    linkEnd.reset(new LinkEnd);
    boxes = new FailureBoxes(this);
    // Registered before the first report can arrive, for the queued
    // connections that carry it.
    qRegisterMetaType<tSwcFuncResult>("tSwcFuncResult");

    const QByteArray model = AppData::currentModelName().toLatin1();
    const tCommCfg cfg{onDeviceWrite, this, 4000};
    libraryOpen = xdsp_open(model.constData(), 3, &cfg) == XDSP_OK;
    if (!libraryOpen)
        qCWarning(lcWindow).noquote() << "the device library cannot be opened for" << model;
    xdsp_set_devReport_callback(onDeviceReport);

    // Before the form: its handlers post to the queue.
    writes = new WriteQueue(nullptr);
    writes->requireLink(true);
    ui->setupUi(this);
    writeTypedValuesOnCommit(this);
    ui->eqPlot->setWriteQueue(writes);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("QuelmoAudioClass"));

    highlightCurrentChannel();

    installEventFilter(this);
    ui->titleLab->installEventFilter(this);
    ui->typeLab->installEventFilter(this);
    ui->logoLab->installEventFilter(this);
    ui->widget->installEventFilter(this);

    ui->widget->setFixedWidth(115);
    // The crossover combos are as wide as their longest entry needs in the
    // language shown ("Linkwitz-Riley").
    for (QComboBox* combo : {ui->hTypeCom, ui->lTypeCom, ui->hOctCom, ui->lOctCom}) {
        combo->ensurePolished();
        combo->setMinimumWidth(combo->sizeHint().width());
        combo->setMaximumWidth(std::max(combo->maximumWidth(), combo->minimumWidth()));
    }
    ui->soundeffectBtn->hide();
    refreshPhase();
    buildMenus();

    ui->typeLab->setText(AppData::currentModelName());
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowFullscreenButtonHint);
    ui->minBtn->setIcon(QIcon(AppResources::iconPath(QStringLiteral("min.ico"))));
    ui->maxBtn->setIcon(QIcon(AppResources::iconPath(QStringLiteral("max.ico"))));
    ui->closeBtn->setIcon(QIcon(AppResources::iconPath(QStringLiteral("close.ico"))));
    applyChannelLayout();
    delayGroups.fill(0, AppData::outputsForModel(AppData::modelType));
    ui->audioSourceCom->setView(new CustomListView(ui->audioSourceCom));
    ui->matrixSourceCom->setView(new CustomListView(ui->matrixSourceCom));
    ui->totalVlumeHSlider->setPageStep(1);
    const QPixmap logo(AppResources::iconPath(QStringLiteral("title.png")));
    if (!logo.isNull())
        ui->logoLab->setPixmap(logo.scaled(190, 20, Qt::KeepAspectRatio, Qt::FastTransformation));

    readThread = new HidReadThread(nullptr);
    workerThread = new QThread(nullptr);
    workerThread->setObjectName(QStringLiteral("worker"));
    worker = new MsgWorker(nullptr);
    worker->moveToThread(workerThread);
    writes->moveToThread(workerThread);
    readThread->start(QThread::HighestPriority);
    workerThread->start(QThread::InheritPriority);

    connect(this, &QuelmoAudio::si_factory_reset, worker, &MsgWorker::sl_factory_reset);
    connect(this, &QuelmoAudio::si_load_local_preset, worker, &MsgWorker::sl_load_clientScene);
    connect(this, &QuelmoAudio::si_save_local_preset, worker, &MsgWorker::sl_save_clientScene);
    connect(this, &QuelmoAudio::si_load_wholescene_preset, worker, &MsgWorker::sl_load_wholeScene);
    connect(this, &QuelmoAudio::si_save_wholescene_preset, worker, &MsgWorker::sl_save_wholeScene);
    connect(this, &QuelmoAudio::si_xdsp_dev_link, worker, &MsgWorker::sl_xdsp_dev_link);
    connect(worker, &MsgWorker::si_link_done, this, &QuelmoAudio::onLinkCallDone);
    connect(this, &QuelmoAudio::si_dev_write, worker, &MsgWorker::sl_Hid_write);
    connect(writes, &WriteQueue::si_written, this, &QuelmoAudio::onWriteDone);
    // A link the user closes waits for the last writes only while they are
    // answered.
    connect(writes, &WriteQueue::si_written, this, [this] {
        if (linkEnd->then && writes->idle())
            finishWrites();
    });
    linkEnd->verdictTimer.setSingleShot(true);
    linkEnd->verdictTimer.setInterval(linkTimings.verdictMs);
    connect(&linkEnd->verdictTimer, &QTimer::timeout, this, &QuelmoAudio::giveLinkVerdict);
    linkEnd->finishTimer.setSingleShot(true);
    linkEnd->finishTimer.setInterval(linkTimings.pendingWritesMs);
    connect(&linkEnd->finishTimer, &QTimer::timeout, this, &QuelmoAudio::finishWrites);
    WriteQueue::setWindowQueue(writes);
    connect(writes, &WriteQueue::si_correctionRefused, this, [this](const WriteTarget& target) {
        if (!shuttingDown())
            ui->eqPlot->showLibraryBand(target.output, target.index);
    });
    connect(this, &QuelmoAudio::si_sourceReport, this, [this] { refreshSources(false); });
    connect(this, &QuelmoAudio::si_mainvolReport, this, &QuelmoAudio::refreshMasterVolume);
    connect(this, &QuelmoAudio::si_disconnectReport, this, &QuelmoAudio::onLinkLost, Qt::QueuedConnection);

    fillAudioSources();
    loadLastPaths();

    retryTimer = new QTimer(this);
    retryTimer->setObjectName(QStringLiteral("retryTimer"));
    retryTimer->setSingleShot(true);
    retryTimer->setInterval(linkTimings.retryMs);
    connect(retryTimer, &QTimer::timeout, this, &QuelmoAudio::sl_open_hid);
    closeTimer = new QTimer(this);
    closeTimer->setObjectName(QStringLiteral("closeTimer"));
    closeTimer->setSingleShot(true);
    closeTimer->setInterval(linkTimings.closeMs);
    connect(closeTimer, &QTimer::timeout, this, &QuelmoAudio::sl_close_hid);

    // Device notices: the system's, and the reading thread's when the open
    // device stops answering.
    const NotifierFactory& factory = configuredNotifierFactory();
    notifier = factory ? factory(this) : DeviceNotifier::create(DeviceNotifier::Kind::Automatic, this);
    if (notifier)
        connect(notifier, &DeviceNotifier::si_device_notice, this, &QuelmoAudio::sl_device_notice);
    connect(readThread, &HidReadThread::si_device_notice, this, &QuelmoAudio::sl_device_notice);

    QMutexLocker lock(&reportMutex);
    reportTarget.store(this);
}

QuelmoAudio::~QuelmoAudio()
{
    {
        QMutexLocker lock(&reportMutex);
        if (reportTarget.load() == this)
            reportTarget.store(nullptr);
    }
    // The program is ending (its event loop is over, or it never ran): no
    // box could be read, so what was not sent is told on standard error.
    if (const QString unsent = shutdownLink(); !unsent.isEmpty())
        logUnsentWrites(unsent);
    delete linkProgressDlg.data();

    // The reader ends within one 3 ms read; the worker may be inside a
    // request and end only when its reply or its time-out comes.
    if (readThread) {
        readThread->stop();
        readThread->wait();
        delete readThread;
    }
    if (workerThread) {
        workerThread->quit();
        workerThread->wait();
    }
    if (WriteQueue::windowQueue() == writes)
        WriteQueue::setWindowQueue(nullptr);
    delete writes;
    delete worker;
    delete workerThread;

    xdsp_set_devReport_callback(nullptr);
    xdsp_close();

    QuelmoAudio* self = this;
    theInstance.compare_exchange_strong(self, nullptr);
    delete ui;
}

QString QuelmoAudio::shutdownLink()
{
    // The windows bound to the link go first, while the link is still up: a
    // delay change still waiting for its send is written, not lost, and
    // nothing of theirs runs after the library is closed. (A dialog deleted
    // while it runs its own loop ends that loop.)
    for (const QPointer<QWidget>& w : linkbound::windows())
        delete w.data();
    // From here on nothing the window's children emit may reach the window
    // or the processor: hiding the window moves the focus, and a band
    // editor's Q box writes its value when it loses the focus.
    for (QObject* child : findChildren<QObject*>())
        child->blockSignals(true);
    // Nothing of the window stays on screen while the link is taken down:
    // at the end of the program the worker's last request may still wait
    // for the processor's answer or its time-out.
    hide();
    linkEndReason = LinkEndReason::Shutdown;
    linkEnd->verdictTimer.stop();
    linkEnd->finishTimer.stop();
    linkEnd->then = nullptr;
    if (retryTimer)
        retryTimer->stop();
    if (closeTimer)
        closeTimer->stop();
    if (linkProgressDlg)
        linkProgressDlg->hide();
    boxes->shutDown();
    // A lost link still being taken down is told with what it did not carry.
    LinkEnd& e = *linkEnd;
    const QVector<DeviceWrite> unsent = e.unsent + sendPendingWrites();
    const QString text = unsentMessage(unsent, e.lossPending ? UnsentCause::LinkLost : UnsentCause::LinkClosedEarly,
                                       e.lossPending ? e.closedWindows : QStringList(), libraryHeldValue,
                                       landedThrough(writes));
    e.unsent.clear();
    e.closedWindows.clear();
    e.lossPending = false;
    if (AppData::deviceLinked)
        xdsp_dev_link(0, 0);
    setLinkState(LinkState::NotLinked);
    if (readThread)
        readThread->requestClose();
    return text;
}

// --- Link life cycle ----------------------------------------------------------

// A window bound to the link lives within one link state: every change
// closes it (a link ending, or a link starting to be read over what the
// library held without one), and while a link is being read none can be
// opened, so none shows the library's values while they are replaced.
void QuelmoAudio::setLinkState(LinkState state, bool changeDue)
{
    const bool changed = linkState != state;
    const bool wasLive = linkState == LinkState::Linked;
    linkState = state;
    // The HID device is open from the start of the reading until the link
    // is dropped; the windows of the link close while no link is open to
    // them (a link that ends is down before they go, and a link being read
    // is up only once they have gone).
    if (state == LinkState::NotLinked)
        AppData::deviceLinked = false;
    const bool reading = state == LinkState::Reading;
    linkbound::enableOpeners(!reading);
    if (changed) {
        linkEnd->awaitingSettings.clear();
        for (const QPointer<QWidget>& w : linkbound::windows()) {
            if (!w)
                continue;
            if (linkEnd->lossPending && w->isVisible() && !linkEnd->closedWindows.contains(w->windowTitle()))
                linkEnd->closedWindows << w->windowTitle();
            w->close();
        }
    }
    if (state != LinkState::NotLinked)
        AppData::deviceLinked = true;
    // Gesture writes of a live link go over that link only; when it ends,
    // whatever it did not carry is told (the link's end has taken it back
    // already on every usual way).
    if (state == LinkState::Linked) {
        if (changed)
            writes->bindToLink(true);
    } else if (wasLive && !shuttingDown()) {
        const QVector<DeviceWrite> left = writes->takeUnsent();
        if (linkEnd->lossPending) {
            linkEnd->unsent += left;
        } else if (!left.isEmpty()) {
            showHeldState();
            boxes->postOperationBox(
                unsentMessage(left, UnsentCause::LinkLost, QStringList(), libraryHeldValue, landedThrough(writes)));
        }
    }
    switch (state) {
    case LinkState::Reading:
        ui->linkBtn->setText(tr("正在连接"));
        ui->linkBtn->setStyleSheet(QLatin1String(kStyleUnlinked));
        break;
    case LinkState::Linked:
        ui->linkBtn->setText(tr("已连接"));
        ui->linkBtn->setStyleSheet(QLatin1String(kStyleLinked));
        break;
    case LinkState::NotLinked:
        ui->linkBtn->setText(tr("未连接"));
        ui->linkBtn->setStyleSheet(QLatin1String(kStyleUnlinked));
        break;
    }
    ui->linkBtn->setEnabled(!reading && !changeDue);
    if (changed)
        emit si_linkStateChanged(static_cast<int>(state));
}

void QuelmoAudio::sl_open_hid()
{
    if (shuttingDown())
        return;
    if (linkCallRunning) {
        // The library still reads the last attempt's link: a second link
        // call behind it would find the processor linked and fail.
        qCDebug(lcWindow) << "open put off: the last link call still runs";
        openWhenLinkCallEnds = true;
        return;
    }
    ++linkAttempts;
    qCDebug(lcWindow) << "link attempt" << linkAttempts << "starts (a box of the previous attempt is closed)";
    // What the last attempt said is out of date once the next one starts;
    // a box about a failed file or device operation stays.
    boxes->dropLinkBox();

    if (!libraryOpen) {
        // Without the library there is nothing to link with: say so.
        linkAttempts = 0;
        setLinkState(LinkState::NotLinked);
        boxes->showLinkBox(AppData::errorText(XDSP_ERR_MODEL));
        return;
    }

    qCDebug(lcWindow) << "opening the processor's HID device";
    // A retry finds the handle of the failed attempt still open: hidlink
    // closes it before opening again.
    sl_hid_linkRes(hidlink::open());
}

void QuelmoAudio::sl_hid_linkRes(bool res)
{
    if (res) {
        qCDebug(lcWindow) << "sl_hid_linkRes true";
        setLinkState(LinkState::Reading);
        if (!linkProgressDlg) {
            auto* dlg = new LinkProcessDlg(nullptr);
            dlg->startProcess(LinkProcessDlg::Link);
            dlg->setPollInterval(linkTimings.pollMs);
            connect(worker, &MsgWorker::si_process_error, dlg, &LinkProcessDlg::sl_error);
            connect(worker, &MsgWorker::si_process_start, dlg, &LinkProcessDlg::sl_query_start);
            connect(dlg, &LinkProcessDlg::si_xdsp_dev_link_ret, this, &QuelmoAudio::onHidLinkResult);
            linkProgressDlg = dlg;
        }
        qCDebug(lcWindow) << "si_xdsp_dev_link";
        linkCallRunning = true;
        emit si_xdsp_dev_link(1);
        linkProgressDlg->setProgress(0);
        linkProgressDlg->show();
        QCoreApplication::processEvents();
    } else {
        qCDebug(lcWindow) << "sl_hid_linkRes false";
        if (linkProgressDlg)
            linkProgressDlg->hide();
        linkAttempts = 0;
        setLinkState(LinkState::NotLinked);
        const hidlink::OpenFailure failure = hidlink::lastOpenFailure();
        if (failure.listed)
            qCWarning(lcWindow).noquote() << "the processor is listed but cannot be opened:" << failure.reason;
        const bool ruleMissing = failure.listed && failure.permissionDenied;
        boxes->showLinkBox(failuretexts::openFailureText(failure.listed, failure.permissionDenied, failure.reason),
                           ruleMissing ? failuretexts::udevRuleCommandLines() : QString());
    }
}

void QuelmoAudio::onHidLinkResult(int ret)
{
    qCDebug(lcWindow) << "si_xdsp_dev_link_ret" << ret;
    // A result that arrives after the link was dropped (device pulled out,
    // window closing) belongs to no attempt any more.
    if (shuttingDown() || linkState != LinkState::Reading) {
        // The worker reports every long operation's result to the link's
        // progress window too: the result of a scene or preset operation
        // arrives here while no link attempt runs.
        qCDebug(lcWindow) << "worker result" << ret << "belongs to no link attempt (none running): not a link result";
        return;
    }
    if (ret == LinkProcessDlg::kComplete) {
        // A stray failure of an operation that ended as the attempt began
        // may have armed a retry: a live link needs none.
        retryTimer->stop();
        if (linkProgressDlg)
            linkProgressDlg->hide();
        linkAttempts = 0;
        setLinkState(LinkState::Linked);
        emit si_DelayReadData();
        sl_xdsp_dev_link_ret(1);
        highlightCurrentChannel();
    } else if (linkCallRunning) {
        // The stall rule gave up on a link the library still reads: its
        // call decides the attempt (onLinkCallDone).
        qCDebug(lcWindow) << "link progress stalled: waiting for the link call";
        stalledAttemptWaits = true;
    } else if (linkAttempts < kMaxLinkAttempts) {
        retryTimer->start();
    } else {
        sl_xdsp_dev_link_ret(0);
        closeTimer->start();
        if (linkProgressDlg)
            linkProgressDlg->hide();
        linkAttempts = 0;
        boxes->showLinkBox(failuretexts::linkErrorText(ret));
    }
}

void QuelmoAudio::onLinkCallDone(int result)
{
    linkCallRunning = false;
    const bool stalled = std::exchange(stalledAttemptWaits, false);
    if (std::exchange(openWhenLinkCallEnds, false)) {
        sl_open_hid();
        return;
    }
    // A failed call's status follows through the progress window, which
    // decides on a retry as for any failed attempt.
    if (stalled && result == XDSP_OK)
        onHidLinkResult(LinkProcessDlg::kComplete);
}

void QuelmoAudio::sl_xdsp_dev_link_ret(int ret)
{
    if (ret != 0) {
        xdsp_encryption_get(&deviceLocked);
        // Every view as the processor holds it, edits the last link did not
        // carry included (the roles' refresh shows the strip, the phase and
        // the plot).
        setCurrentOutput(AppData::currentChannel);
        refreshSources(true);
        refreshMasterVolume();
        refreshJoint();
        refreshSpeakerRoles();
        refreshOptionMenus();
        if (deviceLocked)
            showLockOverlay();
        else
            hideLockOverlay();
    } else {
        setLinkState(LinkState::NotLinked);
        xdsp_dev_link(0, 0);
    }
}

void QuelmoAudio::sl_close_hid()
{
    readThread->requestClose();
    // The link is gone: an attempt still scheduled would only report the
    // device missing, and the next link counts its attempts from zero.
    retryTimer->stop();
    linkAttempts = 0;
    setLinkState(LinkState::NotLinked);
    // A link attempt that was running or waiting for its retry has ended
    // with the device: its progress window goes too (the late result of
    // the attempt is ignored).
    if (linkProgressDlg)
        linkProgressDlg->hide();
    fillAudioSources();
    if (linkEnd->lossPending)
        tellLinkLoss();
    if (closing()) {
        close();
        return;
    }
    if (relinkAfterClose()) {
        // As after an arrival: the processor is still plugged in.
        linkEndReason = LinkEndReason::None;
        setLinkState(LinkState::NotLinked, true);
        retryTimer->start();
    }
}

void QuelmoAudio::onLinkLost()
{
    if (shuttingDown() || closing() || linkState != LinkState::Linked) {
        qCDebug(lcWindow) << "link loss ignored: no link up";
        return;
    }
    qCInfo(lcWindow) << "the processor stopped answering: link lost";
    takeBackUnsentWrites();
    // Long operations still waiting on the processor (preset load, scene,
    // factory reset) end first, each with its own failure; their result
    // handlers may open a modal box, so the link is dropped from the event
    // loop right after.
    QList<QPointer<LinkProcessDlg>> operations;
    for (const QPointer<LinkProcessDlg>& dlg : linkbound::operations())
        if (dlg && dlg != linkProgressDlg && dlg->isVisible())
            operations << dlg;
    if (operations.isEmpty()) {
        dropLostLink();
        return;
    }
    QTimer::singleShot(0, this, &QuelmoAudio::dropLostLink);
    // Each operation reports the loss once: the worker, still waiting on the
    // processor, reports its own failure later, and that one goes nowhere.
    for (const QPointer<LinkProcessDlg>& dlg : operations) {
        if (!dlg)
            continue;
        disconnect(worker, nullptr, dlg.data(), nullptr);
        dlg->sl_error(XDSP_ERR_NOT_CONNECTED);
    }
}

void QuelmoAudio::dropLostLink()
{
    if (shuttingDown() || closing() || !AppData::deviceLinked)
        return;
    xdsp_dev_link(0, 0);
    linkEndReason = LinkEndReason::Relink;
    closeTimer->start();
}

void QuelmoAudio::cancelRelink()
{
    // A close or a shutdown under way stays what the link's end leads to.
    if (linkEndReason == LinkEndReason::Relink)
        linkEndReason = LinkEndReason::None;
}

void QuelmoAudio::sl_device_notice(bool arrived, quint16 vendorId, quint16 productId)
{
    if (shuttingDown())
        return;
    if (vendorId != hidlink::vendorId() || productId != hidlink::productId())
        return;
    qCDebug(lcWindow).noquote() << (arrived ? QStringLiteral("dev arrived") : QStringLiteral("dev Remove"))
                                << (arrived ? kNoticeArrival : kNoticeRemoval);
    if (!arrived)
        cancelRelink();  // nothing left to open
    if (AppData::deviceLinked) {
        if (linkState == LinkState::Linked && !closing())
            takeBackUnsentWrites();
        xdsp_dev_link(0, 0);
        closeTimer->start();
    } else if (arrived) {
        setLinkState(linkState, true);
        retryTimer->start();
    } else if (retryTimer->isActive()) {
        // The open attempt that was due would only find the device missing.
        retryTimer->stop();
        setLinkState(linkState);
    }
    // A removal without a link has nothing to drop and nothing to open.
}

void QuelmoAudio::on_linkBtn_clicked()
{
    setLinkState(linkState, true);
    cancelRelink();
    if (!AppData::deviceLinked) {
        sl_open_hid();
        return;
    }
    finishWritesThen([this] {
        xdsp_dev_link(0, 0);
        closeTimer->start();
    });
}

void QuelmoAudio::on_closeBtn_clicked()
{
    if (!AppData::deviceLinked) {
        close();
        return;
    }
    if (closing())
        return;
    linkEndReason = LinkEndReason::CloseWindow;
    ui->closeBtn->setEnabled(false);
    finishWritesThen([this] {
        xdsp_dev_link(0, 0);
        closeTimer->start();
    });
}

// --- Writes a link leaves behind --------------------------------------------------

bool QuelmoAudio::awaitLinkVerdict(const WriteTarget& target, int status)
{
    if (shuttingDown() || linkEnd->releasing || linkState != LinkState::Linked)
        return false;
    if (status != XDSP_ERR_TIMEOUT && !failuretexts::linkLost())
        return false;
    if (linkEnd->lossPending) {
        // The loss is being taken down: it is told with it.
        if (const auto w = writes->failedWrite(target))
            linkEnd->unsent.append(*w);
        writes->resume(target);
        return true;
    }
    linkEnd->awaiting.append({target, status});
    if (!linkEnd->verdictTimer.isActive())
        linkEnd->verdictTimer.start();
    return true;
}

void QuelmoAudio::reportSettingsRefusal(int status)
{
    if (status != XDSP_ERR_TIMEOUT || linkState != LinkState::Linked || failuretexts::linkLost()) {
        reportRefusedEdit(status);
        return;
    }
    // The processor may have fallen silent: its link is then declared lost
    // within the verdict's time, and the loss closes the dialog and says so.
    if (linkEnd->lossPending)
        return;
    linkEnd->awaitingSettings.append(status);
    if (!linkEnd->verdictTimer.isActive())
        linkEnd->verdictTimer.start();
}

void QuelmoAudio::giveLinkVerdict()
{
    // The link is still up: the processor only failed to answer (or the
    // device is gone and its removal has not been noticed): each failure
    // goes through the refusal rule, which names the cause.
    const QVector<QPair<WriteTarget, int>> held = std::exchange(linkEnd->awaiting, {});
    const QVector<int> settings = std::exchange(linkEnd->awaitingSettings, {});
    if (linkState != LinkState::Linked) {
        // The link ended meanwhile, and with it what it was to carry.
        for (const auto& h : held)
            writes->resume(h.first);
        return;
    }
    linkEnd->releasing = true;
    for (const auto& h : held)
        onWriteDone(h.first, h.second);
    linkEnd->releasing = false;
    for (int status : settings)
        reportRefusedEdit(status);
}

QVector<DeviceWrite> QuelmoAudio::takeUncarriedWrites()
{
    LinkEnd& e = *linkEnd;
    e.verdictTimer.stop();
    QVector<DeviceWrite> unsent;
    for (const auto& h : qAsConst(e.awaiting)) {
        if (const auto w = writes->failedWrite(h.first))
            unsent.append(*w);
        writes->resume(h.first);
    }
    e.awaiting.clear();
    unsent += writes->takeUnsent();
    return unsent;
}

void QuelmoAudio::takeBackUnsentWrites()
{
    LinkEnd& e = *linkEnd;
    e.lossPending = true;
    e.unsent += takeUncarriedWrites();
    // What the controls showed of those writes was never sent.
    if (!e.unsent.isEmpty())
        showHeldState();
}

void QuelmoAudio::tellLinkLoss()
{
    LinkEnd& e = *linkEnd;
    e.unsent += writes->takeUnsent();
    const QString text =
        unsentMessage(e.unsent, UnsentCause::LinkLost, e.closedWindows, libraryHeldValue, landedThrough(writes));
    // Writes told since the loss was noticed (failures that came back, edits
    // made while it was taken down) are no longer shown either.
    if (!e.unsent.isEmpty())
        showHeldState();
    e.unsent.clear();
    e.closedWindows.clear();
    e.lossPending = false;
    if (text.isEmpty())
        return;
    // After the windows the loss closed have ended their own loops.
    boxes->postOperationBox(text);
}

void QuelmoAudio::finishWritesThen(std::function<void()> then)
{
    linkEnd->then = std::move(then);
    if (writes->idle())
        finishWrites();
    else
        linkEnd->finishTimer.start(linkTimings.pendingWritesMs);
}

void QuelmoAudio::finishWrites()
{
    LinkEnd& e = *linkEnd;
    if (!e.then)
        return;
    e.finishTimer.stop();
    e.verdictTimer.stop();
    const std::function<void()> then = std::exchange(e.then, nullptr);
    const QVector<DeviceWrite> unsent = takeUncarriedWrites();
    then();
    if (unsent.isEmpty())
        return;
    const QString text =
        unsentMessage(unsent, UnsentCause::LinkClosedEarly, QStringList(), libraryHeldValue, landedThrough(writes));
    if (text.isEmpty())
        return;
    if (closing()) {
        // The window goes before the user has read the box: it is a window
        // of its own.
        QTimer::singleShot(0, [text] { FailureBoxes::exec(FailureBoxes::errorTitle(), text); });
        return;
    }
    showHeldState();
    boxes->postOperationBox(text);
}

void QuelmoAudio::showHeldState()
{
    refreshSources(false);
    refreshMasterVolume();
    refreshJoint();
    // Every output's role (frames, car picture), then the current output's
    // strip, phase and plot with the curves shown of the others.
    refreshSpeakerRoles();
}

void QuelmoAudio::showErrorDialog(const QString& text)
{
    boxes->showOperationBox(text);
}

bool QuelmoAudio::refuseWithoutLink()
{
    if (AppData::deviceLinked)
        return false;
    showErrorDialog(notLinkedText());
    return true;
}

QString QuelmoAudio::notLinkedText()
{
    return tr("未连接到设备！");
}

void QuelmoAudio::reportRefusedEdit(int status)
{
    if (status == 0 || shuttingDown())
        return;
    // The refusal ends the gesture that made it: a slider held or pressed on
    // its groove would go on writing refused values behind the box.
    endSliderGesture(ui->channelVolumeHSlider);
    endSliderGesture(ui->totalVlumeHSlider);
    // Refused for want of a link (by the write queue, or a setter that needs
    // one): told as every command without a link is.
    if (status == XDSP_ERR_NOT_CONNECTED)
        boxes->reportRefusalText(notLinkedText());
    else
        boxes->reportRefusal(status);
}

bool QuelmoAudio::refusalBoxPending() const
{
    return boxes->refusalPending();
}

// --- Device reports -------------------------------------------------------------

void QuelmoAudio::onDeviceReport(int type, void* data)
{
    qCDebug(lcWindow).noquote() << " dev_report:" + QString::number(type);
    if (type != XDSP_REPORT_SOURCE && type != XDSP_REPORT_SWC && type != XDSP_REPORT_MAIN_VOL
        && type != XDSP_REPORT_DISCONNECT)
        return;
    QMutexLocker lock(&reportMutex);
    QuelmoAudio* w = reportTarget.load();
    if (!w)
        return;
    switch (type) {
    case XDSP_REPORT_SOURCE:
        emit w->si_sourceReport();
        break;
    case XDSP_REPORT_SWC:
        if (data)
            emit w->si_SteeringWheelControl(*static_cast<const tSwcFuncResult*>(data));
        break;
    case XDSP_REPORT_MAIN_VOL:
        emit w->si_mainvolReport();
        break;
    case XDSP_REPORT_DISCONNECT:
        emit w->si_disconnectReport();
        break;
    default:
        break;
    }
}

// --- Window behaviour -----------------------------------------------------------

bool QuelmoAudio::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
            windowNormal = windowState() == Qt::WindowNoState;
            break;
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            pressPos = e->pos();
            QWidget* child = childAt(pressPos);
            dragging = child && (child == ui->titleLab || child == ui->typeLab || child == ui->logoLab
                                 || child == ui->widget);
            break;
        }
        case QEvent::MouseMove:
            if (windowNormal && dragging) {
                auto* e = static_cast<QMouseEvent*>(event);
                move(pos() + (e->pos() - pressPos));
                // The lock overlay is a window of its own: it follows the drag.
                if (overlayShown && lockOverlay)
                    lockOverlay->move(pos() + QPoint(0, overlayTop));
            }
            break;
        case QEvent::MouseButtonRelease:
            setCursor(Qt::ArrowCursor);
            dragging = false;
            break;
        case QEvent::Resize:
            // The normal size to come back to. A window that fills the
            // screen's available area exactly is one being maximised whose
            // new state is still to come.
            if (windowState() == Qt::WindowNoState && !maximisedLayout && !fillsAvailableArea())
                normalSize = size();
            if (overlayShown && lockOverlay)
                placeLockOverlay();
            break;
        case QEvent::Move:
            // Maximising or restoring the window gives it its new geometry
            // only later: the overlay follows every change while shown.
            if (overlayShown && lockOverlay)
                placeLockOverlay();
            break;
        default:
            break;
        }
        return false;
    }
    if ((watched == ui->titleLab || watched == ui->typeLab || watched == ui->logoLab || watched == ui->widget)
        && event->type() == QEvent::MouseButtonDblClick) {
        toggleMaximized();
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void QuelmoAudio::toggleMaximized()
{
    const Qt::WindowStates state = windowState();
    if (state == Qt::WindowNoState) {
        showMaximized();   // changeEvent applies the maximised layout
    } else if (state == Qt::WindowMaximized || state == (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // The window's minimum is back to the normal one before the window
        // manager restores the window: with the maximised minimum still in
        // force it would keep the window as wide as the screen.
        applyNormalLayout();
        showNormal();
    }
}

void QuelmoAudio::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const Qt::WindowStates state = windowState();
    // Minimised, the window keeps the layout it will come back with.
    if (state & Qt::WindowMinimized)
        return;
    const bool large = state & (Qt::WindowMaximized | Qt::WindowFullScreen);
    if (large && !maximisedLayout) {
        applyMaximizedLayout();
    } else if (!large && maximisedLayout) {
        // Restored by someone else than the program (the window manager's
        // menu): the maximised minimum may already have held the window at
        // the screen's width, so it gets its normal size back too.
        applyNormalLayout();
        if (normalSize.isValid() && (width() > normalSize.width() || height() > normalSize.height()))
            resize(normalSize);
    }
}

bool QuelmoAudio::fillsAvailableArea() const
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QSize available = screen->availableGeometry().size();
    return frameGeometry().size() == available;
}

void QuelmoAudio::on_maxBtn_clicked()
{
    toggleMaximized();
}

void QuelmoAudio::on_minBtn_clicked()
{
    showMinimized();
}

void QuelmoAudio::showEvent(QShowEvent* event)
{
    setAttribute(Qt::WA_Mapped);
    QWidget::showEvent(event);
}

void QuelmoAudio::closeEvent(QCloseEvent* event)
{
    // The progress dialog and the error box are windows of their own: left
    // visible they would keep the program running. A close that is not the
    // close button's (the window manager, the session) has not waited for
    // the writes on their way: what they did not carry is told in a box of
    // its own, shown before the window goes so that it keeps the program
    // running until it is read; at the end of the session the program goes
    // with it, and standard error is told instead.
    if (const QString unsent = shutdownLink(); !unsent.isEmpty()) {
        if (qApp->isSavingSession())
            logUnsentWrites(unsent);
        else
            showUnsentWritesBox(unsent);
    }
    QWidget::closeEvent(event);
}

LinkProcessDlg* QuelmoAudio::linkProgressDialog() const
{
    return linkProgressDlg.data();
}

NoDevInfoDlg* QuelmoAudio::errorBox() const
{
    return boxes->heldBox();
}

