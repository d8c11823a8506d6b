// One running copy of the program per user and executable.
//
// The guard is a lock file in the temporary directory, named after the
// executable's path and the user. The first process takes the lock and keeps
// it while the guard lives; a later process finds it held and is told that
// another instance runs. A lock left behind by a process that died is stale:
// the next start takes it over.
#ifndef TALVORINE_SINGLEINSTANCE_H
#define TALVORINE_SINGLEINSTANCE_H

#include <QLockFile>
#include <QString>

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
    // made at all (no writable temporary directory), the program is let run.
    bool isRunning();

    // "talvorine-<uid>-<digest of the executable's path>"; needs the
    // application object.
    static QString defaultId();
    static QString lockFilePath(const QString& id);
    QString lockFilePath() const { return path_; }

private:
    QString path_;
    QLockFile lock_;
    bool checked_ = false;
    bool running_ = false;
};

#endif // TALVORINE_SINGLEINSTANCE_H
