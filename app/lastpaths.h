// Remembered start paths of the file dialogs, kept in "./info.txt" in the
// working directory: five lines "key::value;" in the local 8-bit code page,
// each ended by CR LF. Reading goes by position, not by key.
#ifndef TALVORINE_LASTPATHS_H
#define TALVORINE_LASTPATHS_H

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

// Each starts as the user's home folder (defaultLastPath).
extern QString lastUpgradePath;          // upgradeFileName
extern QString lastLoadLocalScenePath;   // load_local_sceneFileName
extern QString lastLoadWholeScenePath;   // load_whole_sceneFileName
extern QString lastSaveLocalScenePath;   // save_local_sceneFileName
extern QString lastSaveWholeScenePath;   // save_whole_sceneFileName

// The start path of every file dialog: the user's home folder.
QString defaultLastPath();

// The most "./info.txt" is read from: five paths and their keys.
constexpr qint64 kMaxLastPathsBytes = 8192;

// The paths the bytes of a file give, in file order; an entry without a
// path (an empty field, or one without "::") is left empty. "C:/", the
// start value files written on another system hold, reads as the home
// folder.
std::array<std::optional<QString>, 5> parseLastPaths(const QByteArray& file);

// Reads "./info.txt" (creating it empty when missing) into the five paths.
// Only the user's own regular file of at most kMaxLastPathsBytes is read,
// never through a link and without waiting on it; anything else leaves the
// paths as they are, said in one line on standard error.
void loadLastPaths();

// Rewrites "./info.txt" from the five paths. The new file replaces the old
// one only once it is complete, and only when the old one is the user's own
// regular file (or there is none); a link there is never followed, and a
// file that cannot be written is skipped.
void saveLastPaths();

#endif // TALVORINE_LASTPATHS_H
