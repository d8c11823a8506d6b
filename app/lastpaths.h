// Remembered start paths of the file dialogs, kept in "./info.txt" in the
// working directory: five lines "key::value;" in the local 8-bit code page,
// each ended by CR LF. Reading goes by position, not by key.
#ifndef TALVORINE_LASTPATHS_H
#define TALVORINE_LASTPATHS_H

#include <QString>

// Each starts as the user's home folder (defaultLastPath).
extern QString lastUpgradePath;          // upgradeFileName
extern QString lastLoadLocalScenePath;   // load_local_sceneFileName
extern QString lastLoadWholeScenePath;   // load_whole_sceneFileName
extern QString lastSaveLocalScenePath;   // save_local_sceneFileName
extern QString lastSaveWholeScenePath;   // save_whole_sceneFileName

// The start path of every file dialog: the user's home folder.
QString defaultLastPath();

// Reads "./info.txt" (creating it empty when missing) into the five paths.
// A file that cannot be opened leaves them as they are. "C:/", the start
// value files written on another system hold, reads as the home folder.
void loadLastPaths();

// Rewrites "./info.txt" from the five paths. The new file replaces the old
// one only once it is complete; a file that cannot be written is skipped.
void saveLastPaths();

#endif // TALVORINE_LASTPATHS_H
