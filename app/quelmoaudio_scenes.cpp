// The scene menu: device presets, and scene files moved between the
// processor and the PC by the worker under a progress dialog.
#include "quelmoaudio.h"
#include "linkbound.h"
#include "ui_quelmoaudio.h"

#include "appdata.h"
#include "failuretexts.h"
#include "lastpaths.h"
#include "msgworker.h"
#include "dialogs/devscenedlg.h"
#include "dialogs/linkprocessdlg.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

namespace {

// A save target gets the command's extension when its file name has none; a
// dot in a folder name does not count.
QString withSceneSuffix(const QString& path, const QString& suffix)
{
    const QFileInfo info(path);
    if (path.isEmpty() || info.isDir() || info.fileName().contains(QLatin1Char('.')))
        return path;
    return path + QLatin1Char('.') + suffix;
}

// The framework's dialog adds its default suffix only to typed text without
// any dot, so "scene1.tqw/x" would stay bare. This one adds the extension to
// the typed name before the dialog asks about overwriting, so the question,
// the file written and the remembered path all name the same file.
class SceneSaveDialog : public QFileDialog
{
public:
    SceneSaveDialog(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                    const QString& suffix)
        : QFileDialog(parent, title, start, filter), suffix(suffix)
    {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setDefaultSuffix(suffix);
    }

    void accept() override
    {
        // The dialog's own name box; a platform dialog has none, and its
        // answer is completed once it has closed.
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QString typed = edit->text();
            const QString chosen = selectedFiles().value(0);
            if (!typed.isEmpty() && !typed.contains(QLatin1Char('"')) && withSceneSuffix(chosen, suffix) != chosen)
                edit->setText(typed + QLatin1Char('.') + suffix);
        }
        QFileDialog::accept();
    }

private:
    QString suffix;
};

QString askSceneSaveFile(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                         const QString& suffix)
{
    SceneSaveDialog dialog(parent, title, start, filter, suffix);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return withSceneSuffix(dialog.selectedFiles().value(0), suffix);
}

} // namespace

int QuelmoAudio::runSceneProgress(int kind, const QString& fileName)
{
    int result = 0;
    auto* progress = new LinkProcessDlg(nullptr);
    linkbound::trackOperation(progress);
    progress->startProcess(static_cast<LinkProcessDlg::Kind>(kind));
    connect(worker, &MsgWorker::si_process_error, progress, &LinkProcessDlg::sl_error);
    connect(worker, &MsgWorker::si_process_start, progress, &LinkProcessDlg::sl_query_start);
    const bool saving = kind == LinkProcessDlg::SaveClientScene || kind == LinkProcessDlg::SaveWholeScene;
    auto onResult = [this, progress, &result, saving, fileName](int ret) {
        // The operation has ended: what the worker reports from now on (the
        // start and the failure of a later link) is not its own, and neither
        // is a later result of this progress window, while the box below
        // runs its own loop inside the progress window's.
        disconnect(worker, nullptr, progress, nullptr);
        disconnect(progress, nullptr, this, nullptr);
        result = ret;
        progress->close();
        progress->deleteLater();
        SceneFileFailure file;
        const bool fileFailed = takeSceneFileFailure(ret, &file);
        if (ret == LinkProcessDlg::kComplete)
            sl_xdsp_dev_link_ret(1);
        else if (fileFailed)
            showErrorDialog(failuretexts::sceneFileFailureText(file));
        else if (saving && ret == XDSP_ERR_TIMEOUT && !failuretexts::linkLost())
            showErrorDialog(tr("场景文件 %1 没有保存：处理器没有应答，未写入任何内容。")
                                .arg(QDir::toNativeSeparators(fileName)));
        else if (!saving)
            showErrorDialog(failuretexts::sceneLoadFailureText(ret, fileName));
        else
            showErrorDialog(failuretexts::operationErrorText(ret));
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
    return result;
}

void QuelmoAudio::sl_load_dev_preset_scene()
{
    auto* dlg = linkbound::track(new DevSceneDlg(DevSceneDlg::LoadMode, nullptr));
    connect(dlg, &DevSceneDlg::si_load_scene_success, this,
            [this](bool res) { sl_xdsp_dev_link_ret(res ? 1 : 0); });
    connect(dlg, &DevSceneDlg::si_load_dev_preset, worker, &MsgWorker::sl_load_preset);
    connect(worker, &MsgWorker::si_process_error, dlg, &DevSceneDlg::si_error);
    connect(worker, &MsgWorker::si_process_start, dlg, &DevSceneDlg::si_process_start);
    dlg->exec();
}

void QuelmoAudio::sl_saveas_dev_preset_scene()
{
    auto* dlg = linkbound::track(new DevSceneDlg(DevSceneDlg::SaveMode, nullptr));
    dlg->exec();
}

void QuelmoAudio::loadSceneFile(int kind, const QString& title, const QString& filter, QString& lastPath)
{
    const QString name = QFileDialog::getOpenFileName(this, title, lastPath, filter);
    if (name.isEmpty())
        return;
    lastPath = name;
    saveLastPaths();
    if (refuseWithoutLink())
        return;
    runSceneProgress(kind, name);
}

void QuelmoAudio::saveSceneFile(int kind, const QString& title, const QString& filter, const QString& suffix,
                                QString& lastPath)
{
    const QString target = askSceneSaveFile(this, title, lastPath, filter, suffix);
    setSaveSceneFileName(target);
    if (target.isEmpty())
        return;
    if (!AppData::deviceLinked) {
        lastPath = target;
        saveLastPaths();
        refuseWithoutLink();
        return;
    }
    // Only a file that was written becomes the next dialog's start.
    if (runSceneProgress(kind, target) == LinkProcessDlg::kComplete) {
        lastPath = target;
        saveLastPaths();
    }
}

void QuelmoAudio::sl_load_local_preset_scene()
{
    loadSceneFile(LinkProcessDlg::LoadClientScene, tr("选择打开的场景文件"), tr("场景文件 (*.tqc)"),
                  lastLoadLocalScenePath);
}

void QuelmoAudio::sl_saveas_local_preset_scene()
{
    saveSceneFile(LinkProcessDlg::SaveClientScene, tr("保存场景文件"), tr("场景文件 (*.tqc)"), QStringLiteral("tqc"),
                  lastSaveLocalScenePath);
}

void QuelmoAudio::sl_load_total_preset_scene()
{
    loadSceneFile(LinkProcessDlg::LoadWholeScene, tr("选择打开的整机场景文件"), tr("场景文件 (*.tqw)"),
                  lastLoadWholeScenePath);
}

void QuelmoAudio::sl_saveas_total_preset_scene()
{
    saveSceneFile(LinkProcessDlg::SaveWholeScene, tr("保存整机场景文件"), tr("场景文件 (*.tqw);;所有文件(*.*)"),
                  QStringLiteral("tqw"), lastSaveWholeScenePath);
}
