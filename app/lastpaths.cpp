#include "lastpaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>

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

} // namespace

void loadLastPaths()
{
    QFile file(QString::fromLatin1(kFileName));
    if (!file.open(QIODevice::ReadWrite))
        return;
    QByteArray bytes = file.readAll();
    file.close();

    // The text ends at the first zero byte.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString text = QString::fromLocal8Bit(bytes);

    // Field i is the i-th piece between ";" separators. The line break in
    // front of each later field goes with its key, which is not compared.
    int index = 0;
    for (const PathEntry& entry : kEntries) {
        const QString field = text.section(QLatin1Char(';'), index, index);
        if (!field.isEmpty()) {
            const QString path = field.section(QStringLiteral("::"), 1, 1);
            *entry.path = path == QLatin1String(kDriveStart) ? defaultLastPath() : path;
        }
        ++index;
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

    QSaveFile file(QString::fromLatin1(kFileName));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toLocal8Bit());
    file.commit();
}
