#include "singleinstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder that is the user's own and that no one else can enter or write
// to, looked at without following a link; an own folder that others may
// enter is closed to them first.
bool privateFolder(const QByteArray& path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
}

} // namespace

SingleInstance::SingleInstance(const QString& id)
    : path_(lockFilePath(id))
{
    if (path_.isEmpty())
        return;
    lock_ = std::make_unique<QLockFile>(path_);
    // Only a dead owner makes the lock stale, never its age: an instance may
    // run for days.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;  // QLockFile unlocks

bool SingleInstance::isRunning()
{
    if (checked_)
        return running_;
    checked_ = true;
    running_ = false;
    if (!lock_) {
        qWarning().noquote() << "single instance: no folder of the user's own for the lock - starting anyway";
        return false;
    }
    // Only a regular file of the user's own can be a lock of this program;
    // anything else at its name is put out of the way (the folder is the
    // user's own, so nothing of another user is touched).
    const QByteArray name = QFile::encodeName(path_);
    struct stat st;
    if (::lstat(name.constData(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
        if (S_ISDIR(st.st_mode) ? ::rmdir(name.constData()) != 0 : ::unlink(name.constData()) != 0)
            qWarning().noquote() << "single instance: cannot remove" << path_ << "- starting anyway";
    }
    if (lock_->tryLock(0))
        return false;
    if (lock_->error() == QLockFile::LockFailedError) {
        running_ = true;
        lock_->getLockInfo(&holder_, nullptr, nullptr);
    } else {
        qWarning().noquote() << "single instance: cannot create" << path_ << "- starting anyway";
    }
    return running_;
}

QString SingleInstance::runningMessage() const
{
    const QString holder = holder_ > 0 ? QStringLiteral(" (process %1)").arg(holder_) : QString();
    return QStringLiteral("talvorine: already running%1; its lock is %2").arg(holder, QDir::toNativeSeparators(path_));
}

QString SingleInstance::defaultId()
{
    const QByteArray path = QCoreApplication::applicationFilePath().toUtf8();
    const QByteArray digest = QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("talvorine-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

QString SingleInstance::lockFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/')) {
        struct stat st;
        if (::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            return QFile::decodeName(runtime);
    }
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("talvorine-%1").arg(::geteuid()));
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    return privateFolder(name) ? folder : QString();
}

QString SingleInstance::lockFilePath(const QString& id)
{
    const QString folder = lockFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(id + QStringLiteral(".lock"));
}
