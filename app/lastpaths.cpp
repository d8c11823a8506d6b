#include "lastpaths.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "userfile.h"

QString defaultLastPath()
{
    return QDir::homePath();
}

QString lastUpgradePath = defaultLastPath();
QString lastLoadLocalScenePath = defaultLastPath();
QString lastLoadWholeScenePath = defaultLastPath();
QString lastSaveLocalScenePath = defaultLastPath();
QString lastSaveWholeScenePath = defaultLastPath();

namespace {

const char kFileName[] = "./info.txt";
// The start value of a file written where the file dialogs begin at a drive.
const char kDriveStart[] = "C:/";

struct PathEntry {
    const char* key;
    QString* path;
};

// File order: the index of an entry is its position in the file.
const PathEntry kEntries[] = {
    {"upgradeFileName", &lastUpgradePath},
    {"load_local_sceneFileName", &lastLoadLocalScenePath},
    {"load_whole_sceneFileName", &lastLoadWholeScenePath},
    {"save_local_sceneFileName", &lastSaveLocalScenePath},
    {"save_whole_sceneFileName", &lastSaveWholeScenePath},
};

// The working folder may be shared with other users (a download or a USB
// folder): the file is read only when it is the user's own regular file,
// not a link, and small.
userfile::Rules fileRules()
{
    userfile::Rules rules;
    rules.maxBytes = kMaxLastPathsBytes;
    rules.followLinks = false;
    rules.ownOnly = true;
    rules.emptyRefused = false;
    return rules;
}

} // namespace

std::array<std::optional<QString>, 5> parseLastPaths(const QByteArray& file)
{
    // The text ends at the first zero byte.
    QByteArray bytes = file;
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString text = QString::fromLocal8Bit(bytes);

    // Field i is the i-th piece between ";" separators. The line break in
    // front of each later field goes with its key, which is not compared.
    // A field without "::" holds no path and leaves its entry alone, as does
    // one that no file dialog gave: with a control character or a byte the
    // local code page cannot decode.
    std::array<std::optional<QString>, 5> paths;
    for (int index = 0; index < int(paths.size()); ++index) {
        const QString field = text.section(QLatin1Char(';'), index, index);
        if (field.isEmpty() || !field.contains(QLatin1String("::")))
            continue;
        const QString path = field.section(QStringLiteral("::"), 1, 1);
        const bool text = std::none_of(path.cbegin(), path.cend(), [](QChar c) {
            return c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter;
        });
        if (!text)
            continue;
        paths[size_t(index)] = path == QLatin1String(kDriveStart) ? defaultLastPath() : path;
    }
    return paths;
}

void loadLastPaths()
{
    const QString name = QString::fromLatin1(kFileName);
    userfile::Refusal refusal;
    const QByteArray bytes = userfile::read(name, fileRules(), &refusal);
    if (refusal.cause == userfile::Refusal::SystemError && !QFileInfo(name).isSymLink() && !QFileInfo::exists(name)) {
        // No file yet: it is made empty, never through a link put there.
        const int fd = ::open(kFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            ::close(fd);
        return;
    }
    if (refusal.refused()) {
        const QString reason = refusal.cause == userfile::Refusal::TooLarge
            ? QStringLiteral("larger than %1 bytes").arg(kMaxLastPathsBytes)
            : userfile::refusalText(refusal);
        std::fprintf(stderr, "talvorine: %s not used (%s); the file dialogs start in the home folder\n", kFileName,
                     reason.toLocal8Bit().constData());
        return;
    }
    const auto paths = parseLastPaths(bytes);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i])
            *kEntries[i].path = *paths[i];
    }
}

void saveLastPaths()
{
    QString text;
    for (const PathEntry& entry : kEntries) {
        text += QLatin1String(entry.key);
        text += QLatin1String("::");
        text += *entry.path;
        text += QLatin1String(";\r\n");
    }
    // Anything but the user's own regular file stays as it is.
    userfile::write(QString::fromLatin1(kFileName), text.toLocal8Bit(), fileRules(), nullptr);
}
