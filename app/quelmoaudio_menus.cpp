// The menus behind the title bar's tool buttons and the dialogs they open.
#include "quelmoaudio.h"
#include "linkbound.h"
#include "ui_quelmoaudio.h"

#include "appdata.h"
#include "failuretexts.h"
#include "lastpaths.h"
#include "msgworker.h"
#include "writequeue.h"
#include "dialogs/aboutdlg.h"
#include "dialogs/bootdefaultsourcedlg.h"
#include "dialogs/dynamicbassdlg.h"
#include "dialogs/factorysettingdlg.h"
#include "dialogs/inputvoldlg.h"
#include "dialogs/linkprocessdlg.h"
#include "dialogs/noisegatedlg.h"
#include "dialogs/poweron_offdlg.h"
#include "dialogs/powersavedlg.h"
#include "dialogs/srcattenuationdlg.h"
#include "dialogs/steeringwheelcontroldlg.h"
#include "dialogs/upgradedlg.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <type_traits>

namespace {

// Indexed by the position of a reverse-gear menu entry, so its order and count must match
// carbackTexts in buildMenus; showCarbackVolume reads it back by the same index to find which
// entry to tick.
constexpr int kCarbackVolumes[] = {0, 25, 33, 50, 75};

// A dialog that writes through the window's queue hears of its failed writes.
template <class Dialog, class = void>
struct HearsQueueFailures : std::false_type {
};
// Chosen only when Dialog has a member named sl_write_refused: otherwise the void_t expression
// fails to form and the primary false_type template is used.
template <class Dialog>
struct HearsQueueFailures<Dialog, std::void_t<decltype(&Dialog::sl_write_refused)>> : std::true_type {
};

} // namespace

// A dialog of processor-wide settings: it closes with the link, and each of
// its writes that fails is told as a refused edit of the window is.
template <class Dialog>
void QuelmoAudio::execSettingsDialog(Dialog* dialog)
{
    // Bound to the link before exec(), so the dialog is already tracked while its modal loop runs.
    linkbound::track(dialog);
    connect(dialog, &Dialog::si_refused, this, &QuelmoAudio::reportSettingsRefusal);
    // With if constexpr, a dialog without sl_write_refused never sees this connect, which would
    // otherwise fail to compile.
    if constexpr (HearsQueueFailures<Dialog>::value)
        connect(this, &QuelmoAudio::si_writeRefused, dialog, &Dialog::sl_write_refused);
    // Blocks in the dialog's own event loop until it closes.
    dialog->exec();
}

// Builds the scene and option menus once, filling carbackActions, voiceActions and lockAction,
// which showCarbackVolume, showVoiceEnhanceLevel and refreshOptionMenus read later.
void QuelmoAudio::buildMenus()
{
    // An entry whose window is bound to the link (setLinkState).
    auto linkBound = [](QAction* action) {
        // Returns the same action, so an entry can be tracked inline inside the connect call that
        // wires it.
        linkbound::trackOpener(action);
        return action;
    };
    // The delay and mixer buttons open link-bound windows too, so they are tracked as openers like
    // the menu entries.
    linkbound::trackOpener(ui->DelayBtn);
    linkbound::trackOpener(ui->matrixBtn);
    // Owned by the window, so they go with it; as pop-ups they stay windows of their own.
    sceneMenu = new QMenu(this);
    connect(linkBound(sceneMenu->addAction(tr("加载 机器预置场景"))), &QAction::triggered, this,
            &QuelmoAudio::sl_load_dev_preset_scene);
    connect(linkBound(sceneMenu->addAction(tr("另存为 机器预置场景"))), &QAction::triggered, this,
            &QuelmoAudio::sl_saveas_dev_preset_scene);
    // The PC file entries are not passed through linkBound; loadSceneFile and saveSceneFile check
    // the link themselves.
    connect(sceneMenu->addAction(tr("加载 电脑上场景文件")), &QAction::triggered, this,
            &QuelmoAudio::sl_load_local_preset_scene);
    connect(sceneMenu->addAction(tr("另存为 电脑上场景文件")), &QAction::triggered, this,
            &QuelmoAudio::sl_saveas_local_preset_scene);
    connect(sceneMenu->addAction(tr("加载 整机场景")), &QAction::triggered, this,
            &QuelmoAudio::sl_load_total_preset_scene);
    connect(sceneMenu->addAction(tr("保存 整机场景")), &QAction::triggered, this,
            &QuelmoAudio::sl_saveas_total_preset_scene);
    ui->sceneToolBtn->setMenu(sceneMenu);

    optionMenu = new QMenu(this);
    carbackMenu = new QMenu(tr("倒车音量"), optionMenu);
    auto* carbackGroup = new QActionGroup(carbackMenu);
    const QStringList carbackTexts{tr("静音"), QStringLiteral("1/4") + tr("音量"), QStringLiteral("1/3") + tr("音量"),
                                   QStringLiteral("1/2") + tr("音量"), QStringLiteral("3/4") + tr("音量")};
    for (int i = 0; i < carbackTexts.size(); ++i) {
        QAction* action = carbackMenu->addAction(carbackTexts.at(i));
        action->setCheckable(true);
        // Only the mute entry starts ticked; the group's default exclusive policy keeps exactly
        // one entry ticked afterwards.
        action->setChecked(i == 0);
        carbackGroup->addAction(action);
        // Captured by value per entry: for example, the third entry ("1/3") posts 33.
        const int volume = kCarbackVolumes[i];
        connect(action, &QAction::triggered, this, [this, volume] {
            // Posted first, so showCarbackVolume finds this write through latestOf and ticks what
            // is on its way rather than the library's older value.
            writes->post(SettingWrite{SettingWrite::CarbackVolume, 0, 0, volume});
            showCarbackVolume();
        });
        carbackActions << action;
    }
    optionMenu->addMenu(carbackMenu);

    voiceMenu = new QMenu(tr("人声增强"), optionMenu);
    auto* voiceGroup = new QActionGroup(voiceMenu);
    // A level outside 0..10 has no entry: the group may be left with none ticked.
    voiceGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // Eleven entries, one per level from 0 to 10, so an action's index equals its level, which
    // showVoiceEnhanceLevel relies on.
    for (int level = 0; level <= 10; ++level) {
        QAction* action = voiceMenu->addAction(QString::number(level));
        action->setCheckable(true);
        action->setChecked(level == 0);
        voiceGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, level] {
            writes->post(SettingWrite{SettingWrite::VoiceEnhance, 0, 0, level});
            showVoiceEnhanceLevel();
        });
        voiceActions << action;
    }
    optionMenu->addMenu(voiceMenu);

    // The dynamic bass entry exists only on the wide model.
    if (AppData::isWideModel())
        connect(linkBound(optionMenu->addAction(tr("动态低音"))), &QAction::triggered, this,
                &QuelmoAudio::sl_dynamicBass);
    connect(linkBound(optionMenu->addAction(tr("噪声门"))), &QAction::triggered, this,
            &QuelmoAudio::sl_noisegate_show);
    connect(linkBound(optionMenu->addAction(tr("方向盘学习"))), &QAction::triggered, this,
            &QuelmoAudio::sl_Steering_Wheel_Control);
    connect(linkBound(optionMenu->addAction(tr("恢复出厂设置"))), &QAction::triggered, this,
            &QuelmoAudio::sl_reset_show);
    connect(linkBound(optionMenu->addAction(tr("输入音量"))), &QAction::triggered, this,
            &QuelmoAudio::sl_inputVol_show);
    connect(linkBound(optionMenu->addAction(tr("开机默认音源"))), &QAction::triggered, this,
            &QuelmoAudio::sl_boot_default_rs_show);
    connect(linkBound(optionMenu->addAction(tr("主音源衰减比例"))), &QAction::triggered, this,
            &QuelmoAudio::sl_master_attenution_show);
    connect(linkBound(optionMenu->addAction(tr("开关机延时"))), &QAction::triggered, this,
            &QuelmoAudio::sl_on_off_show);
    connect(linkBound(optionMenu->addAction(tr("省电模式"))), &QAction::triggered, this,
            &QuelmoAudio::sl_powersave_show);
    // Kept so refreshOptionMenus can switch its text between the lock and unlock labels as
    // deviceLocked changes.
    lockAction = linkBound(optionMenu->addAction(tr("加密")));
    connect(lockAction, &QAction::triggered, this, &QuelmoAudio::sl_JMValue_show);
    // Firmware upgrade is not link-bound and opens without a link check.
    connect(optionMenu->addAction(tr("固件升级")), &QAction::triggered, this, &QuelmoAudio::sl_upgrade);
    connect(linkBound(optionMenu->addAction(tr("关于"))), &QAction::triggered, this, &QuelmoAudio::sl_about_show);
    ui->optionToolBtn->setMenu(optionMenu);
}

void QuelmoAudio::refreshOptionMenus()
{
    showCarbackVolume();
    showVoiceEnhanceLevel();
    // Null until buildMenus has run, so a refresh before that only updates the two tick lists,
    // which are then empty.
    if (lockAction)
        lockAction->setText(deviceLocked ? tr("解密") : tr("加密"));
}

// Ticks the entry of the reverse-gear volume on its way to the processor,
// else the library's; a volume without an entry of its own ticks the mute
// entry.
void QuelmoAudio::showCarbackVolume()
{
    int ignored = 0;
    int volume = 0;
    // Only the second output is used; volume starts at 0 so it has a defined value before the
    // call.
    xdsp_carback_get(&ignored, &volume);
    if (const auto w = writes->latestOf<SettingWrite>(WriteTarget::setting(SettingWrite::CarbackVolume)))
        volume = w->value;
    int entry = 0;
    // An unmatched volume leaves entry 0: a volume of 40 matches no table value and ticks mute.
    // The loop is bounded by carbackActions, so it stays inside the five-value table.
    for (int i = 0; i < carbackActions.size(); ++i) {
        if (kCarbackVolumes[i] == volume)
            entry = i;
    }
    // False when carbackActions is empty, so nothing is ticked before the menus exist.
    if (entry < carbackActions.size())
        carbackActions.at(entry)->setChecked(true);
}

// Ticks the entry of the voice-enhance level on its way to the processor,
// else the library's, none for a level outside 0..10.
void QuelmoAudio::showVoiceEnhanceLevel()
{
    int level = -1;
    // A failed read gives -1, which matches no entry.
    if (xdsp_voiceEnhance_get(&level) != XDSP_OK)
        level = -1;
    if (const auto w = writes->latestOf<SettingWrite>(WriteTarget::setting(SettingWrite::VoiceEnhance)))
        level = w->value;
    // Every other entry is unticked. Because of ExclusiveOptional, a level of -1 or 11 leaves the
    // group with nothing ticked; level 3 ticks voiceActions[3].
    for (int i = 0; i < voiceActions.size(); ++i)
        voiceActions.at(i)->setChecked(i == level);
}

// --- Dialogs -----------------------------------------------------------------------

void QuelmoAudio::sl_dynamicBass()
{
    execSettingsDialog(new DynamicBassDlg(nullptr, writes));
}

void QuelmoAudio::sl_noisegate_show()
{
    execSettingsDialog(new NoisegateDlg(nullptr, writes));
}

void QuelmoAudio::sl_Steering_Wheel_Control()
{
    if (refuseWithoutLink())
        return;
    // This dialog is parented to the window, gets no write queue and is wired by hand, receiving
    // the window's steering-wheel data signal.
    auto* dlg = linkbound::track(new SteeringWheelControlDlg(this));
    connect(this, &QuelmoAudio::si_SteeringWheelControl, dlg, &SteeringWheelControlDlg::update_SteeringWheelControl);
    connect(dlg, &SteeringWheelControlDlg::si_refused, this, &QuelmoAudio::reportSettingsRefusal);
    dlg->exec();
}

void QuelmoAudio::sl_reset_show()
{
    if (refuseWithoutLink())
        return;
    auto* dlg = linkbound::track(new FactorySettingDlg(nullptr));
    // The confirmed reset request goes straight to the worker, not through the write queue.
    connect(dlg, &FactorySettingDlg::si_factory_reset, worker, &MsgWorker::sl_factory_reset);
    connect(dlg, &FactorySettingDlg::si_sure, this, [this, dlg] {
        // The confirmation ends here, before the progress runs its own loop
        // (where a deferred delete would wait for the whole reset); as it
        // deletes itself on close, it goes once its loop has returned.
        dlg->accept();
        runFactoryResetProgress();
    });
    dlg->exec();
}

void QuelmoAudio::runFactoryResetProgress()
{
    auto* progress = new LinkProcessDlg(nullptr);
    linkbound::trackOperation(progress);
    // The process kind is set before the worker's start and error signals are connected.
    progress->startProcess(LinkProcessDlg::FactoryReset);
    connect(worker, &MsgWorker::si_process_error, progress, &LinkProcessDlg::sl_error);
    connect(worker, &MsgWorker::si_process_start, progress, &LinkProcessDlg::sl_query_start);
    // This handler is the only place that closes the progress dialog and schedules its deletion.
    connect(progress, &LinkProcessDlg::si_factory_reset_ret, this, [this, progress](int ret) {
        // Ended: a later link's start or failure is not the reset's.
        disconnect(worker, nullptr, progress, nullptr);
        // This also drops this very connection, so a second result from the same dialog is
        // ignored.
        disconnect(progress, nullptr, this, nullptr);
        progress->close();
        progress->deleteLater();
        onFactoryResetResult(ret);
    });
    progress->exec();
}

void QuelmoAudio::onFactoryResetResult(int ret)
{
    if (ret == LinkProcessDlg::kComplete) {
        // A completed reset is handled as a fresh successful link, the same way a completed scene
        // load is; then the phase box is re-read.
        sl_xdsp_dev_link_ret(1);
        refreshPhase();
    } else {
        // Any other code becomes a user-facing message through failuretexts.
        showErrorDialog(failuretexts::factoryResetFailureText(ret));
    }
}

void QuelmoAudio::sl_inputVol_show()
{
    execSettingsDialog(new InputVolDlg(nullptr, writes));
}

void QuelmoAudio::sl_boot_default_rs_show()
{
    execSettingsDialog(new BootDefaultSourceDlg(nullptr, writes));
}

void QuelmoAudio::sl_master_attenution_show()
{
    execSettingsDialog(new SRCattenuationDlg(nullptr, writes));
}

void QuelmoAudio::sl_on_off_show()
{
    // The power on/off and power-save dialogs are parented to the window; the other settings
    // dialogs are parentless.
    execSettingsDialog(new PowerOn_OffDlg(this, writes));
}

void QuelmoAudio::sl_powersave_show()
{
    execSettingsDialog(new PowerSaveDlg(this, writes));
}

void QuelmoAudio::sl_upgrade()
{
    auto* dlg = new UpgradeDlg(this);
    // Opens at the last path the user chose.
    dlg->openWithPath(lastUpgradePath);
    // Each new path the dialog reports is stored through sl_update_path.
    connect(dlg, &UpgradeDlg::si_newPath, this, &QuelmoAudio::sl_update_path);
    dlg->exec();
}

void QuelmoAudio::sl_about_show()
{
    // track hands back the pointer it was given, so exec() can be chained onto it.
    linkbound::track(new AboutDlg(nullptr))->exec();
}

void QuelmoAudio::sl_update_path(QString pathName)
{
    lastUpgradePath = pathName;
    // Written out straight away together with the other last paths.
    saveLastPaths();
}
