// Linked into the program's tests in the ThreadSanitizer build only: what
// the sanitizer needs to judge our code beside a Qt that is not built with it.
//
// QMutex locks through futexes inside Qt Core, where the sanitizer cannot see
// them: every access our code makes under a QMutex would read as a data race.
// The exported QMutex and QWaitCondition calls our code makes are defined
// here once more: each calls Qt's own function and tells the sanitizer what it
// did to the mutex, so a race it reports in our code is one that no lock
// orders. Qt Core's calls inside itself do not come here (it binds them to
// its own copies); those of the other Qt libraries do, which only shows the
// sanitizer more of the truth.
//
// Qt's own code, seen only through the C library calls it makes (memmove,
// malloc, the pthread calls under its posted-event lists, thread and test
// watchdog), is not checked: its locks are as invisible as QMutex, so its
// accesses would read as races between Qt's own threads.
// tsan_qt.supp holds the few reports of our code that only such a lock
// orders.
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

template <class Fn>
Fn qtFunction(const char* symbol)
{
    void* const fn = dlsym(RTLD_NEXT, symbol);
    if (!fn) {
        std::fprintf(stderr, "tsan_qt: %s not found in Qt Core\n", symbol);
        std::abort();
    }
    return reinterpret_cast<Fn>(fn);
}

void annotateUnlock(QMutex* mutex)
{
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
}

void annotateLock(QMutex* mutex)
{
    __tsan_mutex_pre_lock(mutex, 0);
    __tsan_mutex_post_lock(mutex, 0, 0);
}

} // namespace

// TSAN_OPTIONS given at run time are read after these and win.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1:suppressions=" TALVORINE_TSAN_SUPPRESSIONS;
}

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto qtLock = qtFunction<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    __tsan_mutex_pre_lock(this, 0);
    qtLock(this);
    __tsan_mutex_post_lock(this, 0, 0);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto qtTryLock = qtFunction<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    __tsan_mutex_pre_lock(this, __tsan_mutex_try_lock);
    const bool locked = qtTryLock(this, timeout);
    __tsan_mutex_post_lock(this, locked ? __tsan_mutex_try_lock : __tsan_mutex_try_lock_failed, 0);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto qtUnlock = qtFunction<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_mutex_pre_unlock(this, 0);
    qtUnlock(this);
    __tsan_mutex_post_unlock(this, 0);
}

// The wait lets go of the mutex and takes it again before it returns.
bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline)
{
    static const auto qtWait = qtFunction<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    annotateUnlock(lockedMutex);
    const bool woken = qtWait(this, lockedMutex, deadline);
    annotateLock(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time)
{
    static const auto qtWait =
        qtFunction<bool (*)(QWaitCondition*, QMutex*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    annotateUnlock(lockedMutex);
    const bool woken = qtWait(this, lockedMutex, time);
    annotateLock(lockedMutex);
    return woken;
}
