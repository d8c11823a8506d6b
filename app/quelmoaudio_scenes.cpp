// The scene menu: device presets, and scene files moved between the
// processor and the PC by the worker under a progress dialog.
#include "quelmoaudio.h"
#include "ui_quelmoaudio.h"

#include "appdata.h"
#include "lastpaths.h"
#include "msgworker.h"
#include "dialogs/devscenedlg.h"
#include "dialogs/linkprocessdlg.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>

void QuelmoAudio::runSceneProgress(int kind, const QString& fileName)
{
    auto* progress = new LinkProcessDlg(nullptr);
    progress->startProcess(static_cast<LinkProcessDlg::Kind>(kind));
    connect(worker, &MsgWorker::si_process_error, progress, &LinkProcessDlg::sl_error);
    connect(worker, &MsgWorker::si_process_start, progress, &LinkProcessDlg::sl_query_start);
    auto onResult = [this, progress](int ret) {
        progress->close();
        progress->deleteLater();
        if (ret == 100)
            sl_xdsp_dev_link_ret(1);
        else
            showErrorDialog(AppData::errorText(ret));
    };
    switch (kind) {
    case LinkProcessDlg::LoadClientScene:
        connect(progress, &LinkProcessDlg::si_load_clinetScene_ret, this, onResult);
        emit si_load_local_preset(fileName);
        break;
    case LinkProcessDlg::SaveClientScene:
        connect(progress, &LinkProcessDlg::si_save_clineScene_ret, this, onResult);
        emit si_save_local_preset();
        break;
    case LinkProcessDlg::LoadWholeScene:
        connect(progress, &LinkProcessDlg::si_load_wholeScene_ret, this, onResult);
        emit si_load_wholescene_preset(fileName);
        break;
    case LinkProcessDlg::SaveWholeScene:
        connect(progress, &LinkProcessDlg::si_save_WholeScene_ret, this, onResult);
        emit si_save_wholescene_preset();
        break;
    default:
        break;
    }
    progress->exec();
}

void QuelmoAudio::sl_load_dev_preset_scene()
{
    auto* dlg = new DevSceneDlg(DevSceneDlg::LoadMode, nullptr);
    connect(dlg, &DevSceneDlg::si_load_scene_success, this,
            [this](bool res) { sl_xdsp_dev_link_ret(res ? 1 : 0); });
    connect(dlg, &DevSceneDlg::si_load_dev_preset, worker, &MsgWorker::sl_load_preset);
    connect(worker, &MsgWorker::si_process_error, dlg, &DevSceneDlg::si_error);
    connect(worker, &MsgWorker::si_process_start, dlg, &DevSceneDlg::si_process_start);
    dlg->exec();
}

void QuelmoAudio::sl_saveas_dev_preset_scene()
{
    auto* dlg = new DevSceneDlg(DevSceneDlg::SaveMode, nullptr);
    dlg->exec();
}

void QuelmoAudio::sl_load_local_preset_scene()
{
    const QString name = QFileDialog::getOpenFileName(this, tr("选择打开的场景文件"), lastLoadLocalScenePath,
                                                      tr("场景文件 (*.tqc)"));
    if (name.isEmpty())
        return;
    lastLoadLocalScenePath = name;
    saveLastPaths();
    if (!AppData::deviceLinked) {
        showErrorDialog(tr("未连接到设备！"));
        return;
    }
    runSceneProgress(LinkProcessDlg::LoadClientScene, name);
}

void QuelmoAudio::sl_saveas_local_preset_scene()
{
    saveSceneFileName = QFileDialog::getSaveFileName(this, tr("保存场景文件"), lastSaveLocalScenePath,
                                                     tr("场景文件 (*.tqc)"));
    if (saveSceneFileName.isEmpty())
        return;
    lastSaveLocalScenePath = saveSceneFileName;
    saveLastPaths();
    if (!AppData::deviceLinked) {
        showErrorDialog(tr("未连接到设备！"));
        return;
    }
    runSceneProgress(LinkProcessDlg::SaveClientScene, saveSceneFileName);
}

void QuelmoAudio::sl_load_total_preset_scene()
{
    const QString name = QFileDialog::getOpenFileName(this, tr("选择打开的整机场景文件"), lastLoadWholeScenePath,
                                                      tr("场景文件 (*.tqw)"));
    if (name.isEmpty())
        return;
    lastLoadWholeScenePath = name;
    saveLastPaths();
    if (!AppData::deviceLinked) {
        showErrorDialog(tr("未连接到设备！"));
        return;
    }
    runSceneProgress(LinkProcessDlg::LoadWholeScene, name);
}

void QuelmoAudio::sl_saveas_total_preset_scene()
{
    saveSceneFileName = QFileDialog::getSaveFileName(this, tr("保存整机场景文件"), lastSaveWholeScenePath,
                                                     tr("场景文件 (*.tqw);;所有文件(*.*)"));
    if (saveSceneFileName.isEmpty())
        return;
    lastSaveWholeScenePath = saveSceneFileName;
    saveLastPaths();
    if (!AppData::deviceLinked) {
        showErrorDialog(tr("未连接到设备！"));
        return;
    }
    runSceneProgress(LinkProcessDlg::SaveWholeScene, saveSceneFileName);
}
