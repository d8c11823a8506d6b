#include "singleinstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>

#include <unistd.h>

SingleInstance::SingleInstance(const QString& id)
    : path_(lockFilePath(id))
    , lock_(path_)
{
    // Only a dead owner makes the lock stale, never its age: an instance may
    // run for days.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;  // QLockFile unlocks

bool SingleInstance::isRunning()
{
    if (checked_)
        return running_;
    checked_ = true;
    if (lock_.tryLock(0)) {
        running_ = false;
    } else if (lock_.error() == QLockFile::LockFailedError) {
        running_ = true;
    } else {
        qWarning().noquote() << "single instance: cannot create" << path_ << "- starting anyway";
        running_ = false;
    }
    return running_;
}

QString SingleInstance::defaultId()
{
    const QByteArray path = QCoreApplication::applicationFilePath().toUtf8();
    const QByteArray digest = QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("talvorine-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

QString SingleInstance::lockFilePath(const QString& id)
{
    return QDir(QDir::tempPath()).filePath(id + QStringLiteral(".lock"));
}
