// The scene menu: device presets, and scene files moved between the
// processor and the PC by the worker under a progress dialog.
#include "quelmoaudio.h"
#include "ui_quelmoaudio.h"

#include "appdata.h"
#include "lastpaths.h"
#include "msgworker.h"
#include "dialogs/deviceerrorbox.h"
#include "dialogs/devscenedlg.h"
#include "dialogs/linkprocessdlg.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>

namespace {

// The save dialog adds the kind's extension to a name typed without one
// before it asks about overwriting, so the question, the file written and
// the remembered path all name the same file.
QString askSceneSaveFile(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                         const QString& suffix)
{
    QFileDialog dialog(parent, title, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace

QString QuelmoAudio::sceneFileFailureText(bool writing, const QString& path, const QString& reason)
{
    const QString file = QDir::toNativeSeparators(path);
    return writing ? tr("无法写入文件 %1：%2").arg(file, reason) : tr("无法读取文件 %1：%2").arg(file, reason);
}

void QuelmoAudio::runSceneProgress(int kind, const QString& fileName)
{
    auto* progress = new LinkProcessDlg(nullptr);
    progress->startProcess(static_cast<LinkProcessDlg::Kind>(kind));
    connect(worker, &MsgWorker::si_process_error, progress, &LinkProcessDlg::sl_error);
    connect(worker, &MsgWorker::si_process_start, progress, &LinkProcessDlg::sl_query_start);
    auto onResult = [this, progress](int ret) {
        progress->close();
        progress->deleteLater();
        SceneFileFailure file;
        const bool fileFailed = takeSceneFileFailure(ret, &file);
        if (ret == 100)
            sl_xdsp_dev_link_ret(1);
        else if (fileFailed)
            showErrorDialog(sceneFileFailureText(file.writing, file.path, file.reason));
        else
            showErrorDialog(operationErrorText(ret));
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
    saveSceneFileName = askSceneSaveFile(this, tr("保存场景文件"), lastSaveLocalScenePath, tr("场景文件 (*.tqc)"),
                                         QStringLiteral("tqc"));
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
    saveSceneFileName = askSceneSaveFile(this, tr("保存整机场景文件"), lastSaveWholeScenePath,
                                         tr("场景文件 (*.tqw);;所有文件(*.*)"), QStringLiteral("tqw"));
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
