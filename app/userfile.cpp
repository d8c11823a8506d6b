#include "userfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace userfile {

namespace {

Refusal systemRefusal(int error)
{
    Refusal r;
    r.cause = Refusal::SystemError;
    r.reason = qt_error_string(error);
    return r;
}

Refusal refusal(Refusal::Cause cause, qint64 size = -1)
{
    Refusal r;
    r.cause = cause;
    r.size = size;
    return r;
}

// What a file found at a path is to the rules; None when it can be used.
Refusal judge(const struct stat& st, const Rules& rules)
{
    if (S_ISLNK(st.st_mode)) return refusal(Refusal::Link);
    if (S_ISDIR(st.st_mode)) return refusal(Refusal::Folder);
    if (!S_ISREG(st.st_mode)) return refusal(Refusal::NotRegular);
    if (rules.ownOnly && st.st_uid != ::geteuid()) return refusal(Refusal::OtherOwner);
    return Refusal{};
}

int look(const QByteArray& name, const Rules& rules, struct stat* st)
{
    return rules.followLinks ? ::stat(name.constData(), st) : ::lstat(name.constData(), st);
}

bool writeAll(int fd, const char* data, qint64 length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, size_t(length));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}

// The rename road of write() for a target whose name is not followed.
bool replaceUnfollowed(const QString& path, const QByteArray& data, const Rules& rules, Refusal* out)
{
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(path);
    int fd = -1;
    QByteArray temporary;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        const QString name = QStringLiteral(".%1.%2").arg(info.fileName()).arg(QRandomGenerator::global()->generate(), 8,
                                                                               16, QLatin1Char('0'));
        temporary = QFile::encodeName(QDir(info.absolutePath()).filePath(name));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *out = systemRefusal(errno);
        return false;
    }
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        *out = systemRefusal(error);
        return false;
    };
    // An existing file keeps its permissions.
    struct stat st;
    if (::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
    if (!writeAll(fd, data.constData(), data.size()) || ::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        *out = systemRefusal(error);
        return false;
    }
    // Looked at once more just before the rename: what may be replaced is
    // still only a regular file of the rules, or nothing.
    const Refusal now = checkTarget(path, rules);
    if (now.refused()) {
        ::unlink(temporary.constData());
        *out = now;
        return false;
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        *out = systemRefusal(error);
        return false;
    }
    return true;
}

} // namespace

QByteArray read(const QString& path, const Rules& rules, Refusal* out)
{
    Refusal ignored;
    Refusal& result = out ? *out : ignored;
    result = Refusal{};
    const QByteArray name = QFile::encodeName(path);

    // Looked at before it is opened, and what was opened is looked at again:
    // the name may lead to another file by then.
    struct stat before;
    if (look(name, rules, &before) != 0) {
        result = systemRefusal(errno);
        return QByteArray();
    }
    result = judge(before, rules);
    if (result.refused()) return QByteArray();

    const int fd = ::open(name.constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (rules.followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        result = !rules.followLinks && errno == ELOOP ? refusal(Refusal::Link) : systemRefusal(errno);
        return QByteArray();
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        result = systemRefusal(errno);
        ::close(fd);
        return QByteArray();
    }
    result = judge(st, rules);
    if (!result.refused() && (st.st_dev != before.st_dev || st.st_ino != before.st_ino))
        result = systemRefusal(ENOENT);
    if (!result.refused() && st.st_size > rules.maxBytes) result = refusal(Refusal::TooLarge, qint64(st.st_size));
    if (!result.refused() && st.st_size == 0 && rules.emptyRefused) result = refusal(Refusal::Empty, 0);
    if (result.refused()) {
        ::close(fd);
        return QByteArray();
    }

    // Read to its end, which may have moved since it was looked at, but
    // never more than one byte past the most the rules take.
    QByteArray bytes;
    bytes.resize(int(std::min<qint64>(qint64(st.st_size), rules.maxBytes) + 1));
    qint64 got = 0;
    while (got <= rules.maxBytes) {
        if (got == bytes.size())
            bytes.resize(int(std::min<qint64>(got * 2, rules.maxBytes + 1)));
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = systemRefusal(errno);
            ::close(fd);
            return QByteArray();
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    if (got > rules.maxBytes) {
        result = refusal(Refusal::TooLarge, got);
        return QByteArray();
    }
    bytes.truncate(int(got));
    if (bytes.isEmpty() && rules.emptyRefused) result = refusal(Refusal::Empty, 0);
    return result.refused() ? QByteArray() : bytes;
}

Refusal checkTarget(const QString& path, const Rules& rules)
{
    struct stat st;
    if (look(QFile::encodeName(path), rules, &st) == 0) return judge(st, rules);
    const int error = errno;
    if (error != ENOENT) return systemRefusal(error);
    // A file not there yet: its folder must be.
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) != 0) return systemRefusal(errno);
    return Refusal{};
}

bool write(const QString& path, const QByteArray& data, const Rules& rules, Refusal* out)
{
    Refusal ignored;
    Refusal& result = out ? *out : ignored;
    result = checkTarget(path, rules);
    if (result.refused()) return false;
    if (!rules.followLinks) return replaceUnfollowed(path, data, rules, &result);

    // Where the name leads: QSaveFile writes next to the file a link names.
    QSaveFile file(path);
    const auto fail = [&] {
        result.cause = Refusal::SystemError;
        result.reason = file.errorString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly)) return fail();
    // The explicit flush matters: a short write while commit() flushes the
    // buffer is not reported by commit(), and the short file would be
    // renamed over the target.
    if (file.write(data) != data.size() || !file.flush()) {
        fail();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) return fail();
    return true;
}

QString refusalText(const Refusal& refusal)
{
    switch (refusal.cause) {
    case Refusal::None:
    case Refusal::SystemError:
    case Refusal::Empty:
    case Refusal::TooLarge:
        break;
    case Refusal::Folder:
        return QCoreApplication::translate("QuelmoAudio", "这是一个文件夹");
    case Refusal::NotRegular:
        return QCoreApplication::translate("QuelmoAudio", "这不是普通文件（而是管道、设备或套接字）");
    case Refusal::Link:
        return QCoreApplication::translate("QuelmoAudio", "这是一个符号链接");
    case Refusal::OtherOwner:
        return QCoreApplication::translate("QuelmoAudio", "该文件属于其他用户");
    }
    return refusal.reason;
}

QString failureText(bool writing, const QString& path, const QString& reason)
{
    const QString file = QDir::toNativeSeparators(path);
    return writing ? QCoreApplication::translate("QuelmoAudio", "无法写入文件 %1：%2").arg(file, reason)
                   : QCoreApplication::translate("QuelmoAudio", "无法读取文件 %1：%2").arg(file, reason);
}

} // namespace userfile
