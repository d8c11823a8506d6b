#include "msgworker.h"

#include "appdata.h"
#include "hidlink.h"
#include "xdsp_product_v2.h"
#include "imagechecks.h"
#include "userfile.h"
#include "xdsp_scene.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <vector>


Q_LOGGING_CATEGORY(lcWorker, "talvorine.worker")

namespace {

QMutex fileFailureMutex;
SceneFileFailure pendingFileFailure;  // status 0: none

void keepFileFailure(const SceneFileFailure& failure)
{
    QMutexLocker lock(&fileFailureMutex);
    pendingFileFailure = failure;
}

void keepFileFailure(int status, bool writing, const QString& path, const QString& reason)
{
    SceneFileFailure failure;
    failure.status = status;
    failure.writing = writing;
    failure.path = path;
    failure.reason = reason;
    keepFileFailure(failure);
}

void dropFileFailure()
{
    QMutexLocker lock(&fileFailureMutex);
    pendingFileFailure = SceneFileFailure{};
}

SceneFileFailure::Cause causeOfRefusal(userfile::Refusal::Cause cause)
{
    switch (cause) {
    case userfile::Refusal::Folder: return SceneFileFailure::Folder;
    case userfile::Refusal::NotRegular: return SceneFileFailure::NotRegular;
    case userfile::Refusal::Empty: return SceneFileFailure::Empty;
    case userfile::Refusal::TooLarge: return SceneFileFailure::TooLarge;
    default: return SceneFileFailure::SystemError;
    }
}

// A scene file is taken where the name the user chose leads.
userfile::Rules sceneFileRules()
{
    userfile::Rules rules;
    rules.maxBytes = MsgWorker::kMaxSceneFileSize;
    return rules;
}

// Looks at a path the user chose without opening it: a load needs a regular
// file; a save a regular file or nothing yet, in a folder that is there.
// Otherwise the failure is filled with the cause and true is returned.
bool unusableScenePath(const QString& path, bool writing, SceneFileFailure* failure)
{
    userfile::Refusal refusal = userfile::checkTarget(path, sceneFileRules());
    if (!writing && !refusal.refused() && !QFileInfo::exists(path)) {
        refusal.cause = userfile::Refusal::SystemError;
        refusal.reason = qt_error_string(ENOENT);
    }
    if (!refusal.refused())
        return false;
    failure->cause = causeOfRefusal(refusal.cause);
    if (failure->cause == SceneFileFailure::SystemError)
        failure->reason = userfile::refusalText(refusal);
    return true;
}

// Keeps the failure of a path that a scene command cannot use; true when
// the path is refused.
bool refuseScenePath(const QString& path, bool writing, bool whole, int status)
{
    SceneFileFailure failure;
    if (!unusableScenePath(path, writing, &failure))
        return false;
    failure.status = status;
    failure.writing = writing;
    failure.whole = whole;
    failure.path = path;
    qCDebug(lcWorker).noquote() << "scene file path refused:" << path << int(failure.cause) << failure.reason;
    keepFileFailure(failure);
    return true;
}

SceneFileFailure::Cause causeOfVerdict(int verdict)
{
    switch (verdict) {
    case XDSP_SCENE_OTHER_MODEL: return SceneFileFailure::OtherModel;
    case XDSP_SCENE_OTHER_KIND: return SceneFileFailure::OtherKind;
    case XDSP_SCENE_DAMAGED: return SceneFileFailure::Damaged;
    case XDSP_SCENE_BAD_PACKETS: return SceneFileFailure::BadPackets;
    default: return SceneFileFailure::NotScene;
    }
}

} // namespace

bool takeSceneFileFailure(int status, SceneFileFailure* failure)
{
    QMutexLocker lock(&fileFailureMutex);
    const SceneFileFailure kept = pendingFileFailure;
    pendingFileFailure = SceneFileFailure{};
    if (kept.status == 0 || kept.status != status)
        return false;
    if (failure)
        *failure = kept;
    return true;
}

MsgWorker::MsgWorker(QObject* parent)
    : QObject(parent)
{
}

MsgWorker::~MsgWorker() = default;

// The progress window is often opened, and connected to this worker, after
// its opener has queued the request: in the same turn of the GUI event loop,
// but possibly after the worker has begun. Emitted on the worker thread, a
// start or an error could find no connection yet and be lost, leaving the
// window waiting forever. So both are emitted from the GUI thread's event
// loop, in their order, when the opener's turn is over.
void MsgWorker::reportStart()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        emit si_process_start();
        return;
    }
    QPointer<MsgWorker> self(this);
    QMetaObject::invokeMethod(app, [self] {
        if (self) emit self->si_process_start();
    }, Qt::QueuedConnection);
}

void MsgWorker::reportError(int code)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        emit si_process_error(code);
        return;
    }
    QPointer<MsgWorker> self(this);
    QMetaObject::invokeMethod(app, [self, code] {
        if (self) emit self->si_process_error(code);
    }, Qt::QueuedConnection);
}

void MsgWorker::sl_Hid_write(QByteArray array)
{
    hidlink::writeFrame(array);
}

void MsgWorker::sl_xdsp_dev_link(int link)
{
    qCDebug(lcWorker) << "sl_xdsp_dev_link";
    reportStart();
    const int r = xdsp_dev_link(link, 0);
    qCDebug(lcWorker) << "xdsp_dev_link";
    emit si_link_done(r);
    if (r != XDSP_OK) reportError(r);
}

// Preset load and factory reset announce their start like the other long
// operations: the library resets its progress when the call begins, so the
// dialog must not poll before then or it would read the 100 of the
// operation before.
void MsgWorker::sl_load_preset(int index)
{
    reportStart();
    const int r = xdsp_dev_preset_load(index);
    if (r != XDSP_OK) reportError(r);
}

void MsgWorker::sl_factory_reset()
{
    reportStart();
    const int r = xdsp_dev_sys_set_factory();
    if (r != XDSP_OK) reportError(r);
}

void MsgWorker::sl_load_clientScene(QString fileName)
{
    loadScene(fileName, false);
}

void MsgWorker::sl_load_wholeScene(QString fileName)
{
    loadScene(fileName, true);
}

void MsgWorker::sl_save_clientScene()
{
    saveScene(false);
}

void MsgWorker::sl_save_wholeScene()
{
    saveScene(true);
}

// The progress dialog is already open when a load is requested and ends only
// on a result, so every way a file cannot be loaded is reported: as a data
// error, or as the library's status for a file that is no scene for it.
void MsgWorker::loadScene(const QString& fileName, bool whole)
{
    dropFileFailure();
    SceneFileFailure failure;
    failure.status = XDSP_ERR_DATA;
    failure.whole = whole;
    failure.path = fileName;
    const auto refuse = [&](SceneFileFailure::Cause cause, const QString& reason) {
        failure.cause = cause;
        failure.reason = reason;
        keepFileFailure(failure);
        reportError(failure.status);
    };

    if (refuseScenePath(fileName, false, whole, XDSP_ERR_DATA)) {
        reportError(XDSP_ERR_DATA);
        return;
    }
    userfile::Refusal refusal;
    const QByteArray read = userfile::read(fileName, sceneFileRules(), &refusal);
    if (refusal.refused()) {
        if (refusal.cause == userfile::Refusal::Empty)
            qCDebug(lcWorker).noquote() << (whole ? QStringLiteral("file size is 0") : QStringLiteral("文件为空"));
        else if (refusal.cause == userfile::Refusal::TooLarge)
            qCDebug(lcWorker).noquote() << "scene file too large:" << refusal.size;
        else
            qCDebug(lcWorker).noquote() << "scene file cannot be read:" << fileName << refusal.reason;
        const SceneFileFailure::Cause cause = causeOfRefusal(refusal.cause);
        refuse(cause, cause == SceneFileFailure::SystemError ? userfile::refusalText(refusal) : QString());
        return;
    }
    const std::vector<char> image(read.constBegin(), read.constEnd());
    const qint64 size = read.size();

    // A file that is no scene for this load is named as what it is; the
    // library would refuse it all the same, but only by a status.
    const int length = static_cast<int>(size);
    int verdict = XDSP_SCENE_FIT;
    const int checked =
        xdsp_scene_check(image.data(), length, whole ? XDSP_SCENE_WHOLE : XDSP_SCENE_CLIENT, &verdict);
    if (verdict != XDSP_SCENE_FIT) {
        qCDebug(lcWorker).noquote() << "scene file refused:" << fileName << "verdict" << verdict;
        failure.status = checked;
        if (verdict == XDSP_SCENE_OTHER_MODEL)
            failure.model = imagechecks::sceneModel(image.data(), qint64(image.size()));
        refuse(causeOfVerdict(verdict), QString());
        return;
    }

    reportStart();
    const int r = whole ? xdsp_client_wholeScence_load(image.data(), length)
                        : xdsp_client_scence_load(image.data(), length);
    if (r != XDSP_OK) reportError(r);
}

void MsgWorker::saveScene(bool whole)
{
    dropFileFailure();
    // A target the file cannot go to is refused before the processor is
    // read, which takes a while.
    const QString target = saveSceneFileName;
    if (!target.isEmpty() && refuseScenePath(target, true, whole, XDSP_ERR_FAILED)) {
        reportError(XDSP_ERR_FAILED);
        return;
    }
    reportStart();
    const int r = whole ? xdsp_client_wholeScence_save(onSceneWrite) : xdsp_client_scence_save(onSceneWrite);
    if (r != XDSP_OK) reportError(r);
}

int onSceneWrite(const char* data, int length)
{
    const QString target = saveSceneFileName;
    if (target.isEmpty() || !data || length < 0) return -1;
    // The target may have changed since the save began; the file is never
    // put in place of anything but a regular file.
    if (refuseScenePath(target, true, false, XDSP_ERR_FAILED)) return -1;
    userfile::Refusal refusal;
    if (!userfile::write(target, QByteArray::fromRawData(data, length), sceneFileRules(), &refusal)) {
        qCDebug(lcWorker).noquote() << "scene file cannot be written:" << target << refusal.reason;
        keepFileFailure(XDSP_ERR_FAILED, true, target, userfile::refusalText(refusal));
        return -1;
    }
    return length;
}
