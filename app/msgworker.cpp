#include "msgworker.h"

#include "appdata.h"
#include "hidlink.h"
#include "xdsp_product_v2.h"
#include "xdsp_scene.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutexLocker>
#include <QPointer>
#include <QSaveFile>

#include <vector>

Q_LOGGING_CATEGORY(lcWorker, "talvorine.worker")

namespace {

QMutex fileFailureMutex;
SceneFileFailure pendingFileFailure;  // status 0: none

void keepFileFailure(int status, bool writing, const QString& path, const QString& reason)
{
    QMutexLocker lock(&fileFailureMutex);
    pendingFileFailure = SceneFileFailure{status, writing, path, reason};
}

void dropFileFailure()
{
    QMutexLocker lock(&fileFailureMutex);
    pendingFileFailure = SceneFileFailure{};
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
// on a result, so every way a file cannot be loaded is reported as a data
// error.
void MsgWorker::loadScene(const QString& fileName, bool whole)
{
    dropFileFailure();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcWorker).noquote() << "scene file cannot be opened:" << fileName << file.errorString();
        keepFileFailure(XDSP_ERR_DATA, false, fileName, file.errorString());
        reportError(XDSP_ERR_DATA);
        return;
    }
    const qint64 size = file.size();
    if (size == 0) {
        qCDebug(lcWorker).noquote() << (whole ? QStringLiteral("file size is 0") : QStringLiteral("文件为空"));
        reportError(XDSP_ERR_DATA);
        return;
    }
    if (size < 0 || size > kMaxSceneFileSize) {
        qCDebug(lcWorker).noquote() << "scene file too large:" << size;
        reportError(XDSP_ERR_DATA);
        return;
    }
    std::vector<char> image(static_cast<size_t>(size));
    if (file.read(image.data(), size) != size) {
        qCDebug(lcWorker).noquote() << "scene file cannot be read:" << fileName << file.errorString();
        keepFileFailure(XDSP_ERR_DATA, false, fileName, file.errorString());
        reportError(XDSP_ERR_DATA);
        return;
    }
    file.close();

    reportStart();
    const int length = static_cast<int>(size);
    const int r = whole ? xdsp_client_wholeScence_load(image.data(), length)
                        : xdsp_client_scence_load(image.data(), length);
    if (r != XDSP_OK) reportError(r);
}

void MsgWorker::saveScene(bool whole)
{
    dropFileFailure();
    reportStart();
    const int r = whole ? xdsp_client_wholeScence_save(onSceneWrite) : xdsp_client_scence_save(onSceneWrite);
    if (r != XDSP_OK) reportError(r);
}

void MsgWorker::sl_set_bqf_value()
{
    // The band itself is written by the window on the GUI thread; the worker
    // only takes its turn on the hand-off lock.
    QMutexLocker lock(&bqfMutex);
}

int onSceneWrite(const char* data, int length)
{
    const QString target = saveSceneFileName;
    if (target.isEmpty() || !data || length < 0) return -1;
    QSaveFile file(target);
    // The library fails the save with XDSP_ERR_FAILED when this returns
    // anything but length.
    const auto fail = [&](const char* what) {
        qCDebug(lcWorker).noquote() << what << target << file.errorString();
        keepFileFailure(XDSP_ERR_FAILED, true, target, file.errorString());
        return -1;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail("scene file cannot be created:");
    // The explicit flush matters: a short write while commit() flushes the
    // buffer is not reported by commit(), and the short file would be renamed
    // over the target.
    if (file.write(data, length) != length || !file.flush()) {
        const int r = fail("scene file cannot be written:");
        file.cancelWriting();
        return r;
    }
    if (!file.commit())
        return fail("scene file cannot be committed:");
    return length;
}
