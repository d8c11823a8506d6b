// One running copy of the program per user and executable.
//
// The guard is a lock file named after the executable's path and the user,
// in a folder only the user can write to: $XDG_RUNTIME_DIR when it is set
// (the system makes it the user's own, mode 0700), otherwise the folder
// talvorine-<uid> in the temporary directory, made with mode 0700. So no
// other user can put a lock there. The first process takes the lock and
// keeps it while the guard lives; a later process finds it held and is told
// that another instance runs. A lock left behind by a process that died is
// stale: the next start takes it over, as it takes over anything at the
// lock's name that is not a regular file of the user's own.
#ifndef TALVORINE_SINGLEINSTANCE_H
#define TALVORINE_SINGLEINSTANCE_H

#include <QLockFile>
#include <QString>

#include <memory>

class SingleInstance
{
public:
    // id names the program; two guards with the same id exclude each other,
    // also within one process.
    explicit SingleInstance(const QString& id = defaultId());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when another instance holds the lock. The first call tries to take
    // it; later calls give the same answer. When the lock file cannot be
    // made at all (no folder of the user's own can be had), the program is
    // let run and the reason is said on standard error.
    bool isRunning();

    // The line a second start prints before it ends: which process holds
    // the lock, and where the lock is.
    QString runningMessage() const;

    // "talvorine-<uid>-<digest of the executable's path>"; needs the
    // application object.
    static QString defaultId();
    // The folder of the locks: $XDG_RUNTIME_DIR when set and a folder of the
    // user's own, else <temporary directory>/talvorine-<uid>, made when
    // missing; empty when neither is a folder of the user's own that only
    // the user can enter.
    static QString lockFolder();
    // The lock of id in lockFolder(); empty when there is no such folder.
    static QString lockFilePath(const QString& id);
    QString lockFilePath() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    bool checked_ = false;
    bool running_ = false;
    qint64 holder_ = 0;  // the process that holds the lock, when known
};

#endif // TALVORINE_SINGLEINSTANCE_H
