#include "msgworker.h"

#include "appdata.h"
#include "hidlink.h"
#include "xdsp_product_v2.h"
#include "xdsp_scene.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

SceneFileFailure::Cause causeOfMode(mode_t mode)
{
    return S_ISDIR(mode) ? SceneFileFailure::Folder : SceneFileFailure::NotRegular;
}

// Looks at a path the user chose without opening it: opening a named pipe
// waits for a writer, and opening a device can act on it, so nothing but a
// regular file is ever opened. A load needs a regular file; a save a
// regular file or nothing yet, in a folder that is there. Otherwise the
// failure is filled with the cause and true is returned.
bool unusableScenePath(const QString& path, bool writing, SceneFileFailure* failure)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISREG(st.st_mode))
            return false;
        failure->cause = causeOfMode(st.st_mode);
        return true;
    }
    int error = errno;
    if (writing && error == ENOENT) {
        const QString folder = QFileInfo(path).absolutePath();
        if (::stat(QFile::encodeName(folder).constData(), &st) == 0)
            return false;
        error = errno;
    }
    failure->cause = SceneFileFailure::SystemError;
    failure->reason = qt_error_string(error);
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
    default: return SceneFileFailure::NotScene;
    }
}

// The model a scene file names in its header, as printable text.
QString modelOfImage(const std::vector<char>& image)
{
    if (image.size() < sizeof(tSceneFileHead))
        return QString();
    tSceneFileHead head;
    std::memcpy(&head, image.data(), sizeof head);
    QString model = QString::fromLatin1(head.model, int(strnlen(head.model, sizeof head.model)));
    for (QChar& c : model) {
        if (!c.isPrint())
            c = QLatin1Char('?');
    }
    return model;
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
    // Should the path have turned into a pipe since it was looked at, the
    // open does not wait for a writer, and what was opened is looked at
    // again before it is read.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        refuse(SceneFileFailure::SystemError, qt_error_string(errno));
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        refuse(SceneFileFailure::SystemError, qt_error_string(error));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        refuse(causeOfMode(st.st_mode), QString());
        return;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        refuse(SceneFileFailure::SystemError, file.errorString());
        return;
    }

    const qint64 size = st.st_size;
    if (size == 0) {
        qCDebug(lcWorker).noquote() << (whole ? QStringLiteral("file size is 0") : QStringLiteral("文件为空"));
        refuse(SceneFileFailure::Empty, QString());
        return;
    }
    if (size < 0 || size > kMaxSceneFileSize) {
        qCDebug(lcWorker).noquote() << "scene file too large:" << size;
        refuse(SceneFileFailure::TooLarge, QString());
        return;
    }
    std::vector<char> image(static_cast<size_t>(size));
    if (file.read(image.data(), size) != size) {
        qCDebug(lcWorker).noquote() << "scene file cannot be read:" << fileName << file.errorString();
        refuse(SceneFileFailure::SystemError, file.errorString());
        return;
    }
    file.close();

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
            failure.model = modelOfImage(image);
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
