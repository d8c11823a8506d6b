// The one road by which the program opens a file that comes from outside:
// a scene file or firmware image the user chose, and "./info.txt" in the
// working folder. Nothing but a regular file is ever opened for reading (a
// named pipe would block the open, a device could be acted on), it is read
// at most to the size its format allows, and a refusal is worded once,
// whichever road it came from (userfile::refusalText).
#ifndef TALVORINE_USERFILE_H
#define TALVORINE_USERFILE_H

#include <QByteArray>
#include <QString>

namespace userfile {

// Why a file was not read or written.
struct Refusal {
    enum Cause {
        None,
        SystemError,  // the system refused; reason is its text
        Folder,       // the path is a folder
        NotRegular,   // a named pipe, a device or a socket
        Link,         // a symbolic link where the rules take none
        OtherOwner,   // not the user's own where the rules want it
        Empty,
        TooLarge,     // larger than the rules' maxBytes; size is its size
    };
    Cause cause = None;
    QString reason;
    qint64 size = -1;
    bool refused() const { return cause != None; }
};

// What a road accepts. A file the user chose is taken where its name
// leads; a file the program finds in the working folder, a place other
// users may share, only when it is the user's own and not a link.
struct Rules {
    qint64 maxBytes = 0;
    bool followLinks = true;
    bool ownOnly = false;
    bool emptyRefused = true;
};

// Reads the whole file at path under rules. On a refusal the result is
// empty and *refusal (when given) says why; on success it is None. A file
// that changes size while it is read is refused as a system error.
QByteArray read(const QString& path, const Rules& rules, Refusal* refusal);

// Whether path can be written under rules: a regular file (of the user's
// own, with ownOnly; not a link unless followLinks) or nothing yet in a
// folder that is there. Looks without opening anything.
Refusal checkTarget(const QString& path, const Rules& rules);

// Replaces the file at path with data, whole: written to a new file in the
// same folder and renamed over it, so a failure leaves the old file as it
// was. The target is checked first (checkTarget); with followLinks off the
// rename replaces a link put there meanwhile, never what it points to.
bool write(const QString& path, const QByteArray& data, const Rules& rules, Refusal* refusal);

// The reason of a refusal as a file message shows it, after the file's
// name ("无法读取文件 %1：%2"): the system's text, or what the file is.
// Empty and TooLarge depend on what the file should have been, so their
// roads word them.
QString refusalText(const Refusal& refusal);

// "无法读取文件 <file>：<reason>" or, for a write, "无法写入文件 ...".
QString failureText(bool writing, const QString& path, const QString& reason);

} // namespace userfile

#endif // TALVORINE_USERFILE_H
