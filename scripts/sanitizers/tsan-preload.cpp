// Preloaded into the test runs of the tsan build (the tsan test preset names it). Qt is not built
// with ThreadSanitizer; this shows the checker two things Qt does out of its sight. It is plain
// code, loaded into every program a test starts: without the checker's runtime it only passes
// the calls on.
//
// Process start. The checker prepares its own state for a fork() it intercepts. Qt starts
// processes with a raw clone system call instead (to get a pidfd): the child can inherit a lock
// of the checker that another thread held at that moment and hang before its exec, holding the
// test's output open. Qt first probes for pidfd support with waitid(P_PIDFD); answered as an
// older kernel answers it, Qt starts processes with fork().
//
// Qt's locks. QMutex, QReadWriteLock and QWaitCondition lock and unlock inside QtCore, so a
// section that our code guards with them looks unguarded. Their entry points that our code calls
// mark the lock as acquired after locking and as released before unlocking.
#include <dlfcn.h>

#include <cerrno>
#include <cstdarg>

#include <sys/syscall.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

extern "C" long syscall(long number, ...)
{
    va_list list;
    va_start(list, number);
    long arguments[6];
    for (long& argument : arguments)
        argument = va_arg(list, long);
    va_end(list);
    if (number == SYS_waitid && arguments[0] == P_PIDFD) {
        errno = EINVAL;
        return -1;
    }
    using Syscall = long (*)(long, ...);
    static const Syscall real = reinterpret_cast<Syscall>(dlsym(RTLD_NEXT, "syscall"));
    return real(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
}

namespace {

using Mark = void (*)(void*);

// The checker's annotations, when its runtime is in the program.
void acquired(void* lock)
{
    static const Mark mark = reinterpret_cast<Mark>(dlsym(RTLD_DEFAULT, "__tsan_acquire"));
    if (mark)
        mark(lock);
}

void released(void* lock)
{
    static const Mark mark = reinterpret_cast<Mark>(dlsym(RTLD_DEFAULT, "__tsan_release"));
    if (mark)
        mark(lock);
}

template <class Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlvsym(RTLD_NEXT, name, "Qt_5"));
}

// Qt's QDeadlineTimer, passed on by value as it came.
struct Deadline
{
    long long t1;
    unsigned t2;
    unsigned type;
};

} // namespace

// The C++ entry points by their mangled names (an unversioned definition serves a reference
// to Qt's versioned one).
extern "C" {

void _ZN6QMutex4lockEv(void* mutex)
{
    static const auto real = next<void (*)(void*)>("_ZN6QMutex4lockEv");
    real(mutex);
    acquired(mutex);
}

bool _ZN6QMutex7tryLockEi(void* mutex, int timeout)
{
    static const auto real = next<bool (*)(void*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = real(mutex, timeout);
    if (locked)
        acquired(mutex);
    return locked;
}

void _ZN6QMutex6unlockEv(void* mutex)
{
    static const auto real = next<void (*)(void*)>("_ZN6QMutex6unlockEv");
    released(mutex);
    real(mutex);
}

// The contended paths of the inline QBasicMutex::lock and unlock.
void _ZN11QBasicMutex12lockInternalEv(void* mutex)
{
    static const auto real = next<void (*)(void*)>("_ZN11QBasicMutex12lockInternalEv");
    real(mutex);
    acquired(mutex);
}

bool _ZN11QBasicMutex12lockInternalEi(void* mutex, int timeout)
{
    static const auto real = next<bool (*)(void*, int)>("_ZN11QBasicMutex12lockInternalEi");
    const bool locked = real(mutex, timeout);
    if (locked)
        acquired(mutex);
    return locked;
}

void _ZN11QBasicMutex14unlockInternalEv(void* mutex)
{
    static const auto real = next<void (*)(void*)>("_ZN11QBasicMutex14unlockInternalEv");
    released(mutex);
    real(mutex);
}

void _ZN14QReadWriteLock11lockForReadEv(void* lock)
{
    static const auto real = next<void (*)(void*)>("_ZN14QReadWriteLock11lockForReadEv");
    real(lock);
    acquired(lock);
}

void _ZN14QReadWriteLock12lockForWriteEv(void* lock)
{
    static const auto real = next<void (*)(void*)>("_ZN14QReadWriteLock12lockForWriteEv");
    real(lock);
    acquired(lock);
}

bool _ZN14QReadWriteLock14tryLockForReadEv(void* lock)
{
    static const auto real = next<bool (*)(void*)>("_ZN14QReadWriteLock14tryLockForReadEv");
    const bool locked = real(lock);
    if (locked)
        acquired(lock);
    return locked;
}

bool _ZN14QReadWriteLock14tryLockForReadEi(void* lock, int timeout)
{
    static const auto real = next<bool (*)(void*, int)>("_ZN14QReadWriteLock14tryLockForReadEi");
    const bool locked = real(lock, timeout);
    if (locked)
        acquired(lock);
    return locked;
}

bool _ZN14QReadWriteLock15tryLockForWriteEv(void* lock)
{
    static const auto real = next<bool (*)(void*)>("_ZN14QReadWriteLock15tryLockForWriteEv");
    const bool locked = real(lock);
    if (locked)
        acquired(lock);
    return locked;
}

bool _ZN14QReadWriteLock15tryLockForWriteEi(void* lock, int timeout)
{
    static const auto real = next<bool (*)(void*, int)>("_ZN14QReadWriteLock15tryLockForWriteEi");
    const bool locked = real(lock, timeout);
    if (locked)
        acquired(lock);
    return locked;
}

void _ZN14QReadWriteLock6unlockEv(void* lock)
{
    static const auto real = next<void (*)(void*)>("_ZN14QReadWriteLock6unlockEv");
    released(lock);
    real(lock);
}

// A wait unlocks the mutex and locks it again before it returns.
bool _ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer(void* condition, void* mutex, Deadline deadline)
{
    static const auto real =
        next<bool (*)(void*, void*, Deadline)>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    released(mutex);
    const bool woken = real(condition, mutex, deadline);
    acquired(mutex);
    return woken;
}

bool _ZN14QWaitCondition4waitEP6QMutexm(void* condition, void* mutex, unsigned long time)
{
    static const auto real =
        next<bool (*)(void*, void*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    released(mutex);
    const bool woken = real(condition, mutex, time);
    acquired(mutex);
    return woken;
}

bool _ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer(void* condition, void* lock,
                                                                Deadline deadline)
{
    static const auto real =
        next<bool (*)(void*, void*, Deadline)>("_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer");
    released(lock);
    const bool woken = real(condition, lock, deadline);
    acquired(lock);
    return woken;
}

bool _ZN14QWaitCondition4waitEP14QReadWriteLockm(void* condition, void* lock, unsigned long time)
{
    static const auto real =
        next<bool (*)(void*, void*, unsigned long)>("_ZN14QWaitCondition4waitEP14QReadWriteLockm");
    released(lock);
    const bool woken = real(condition, lock, time);
    acquired(lock);
    return woken;
}

} // extern "C"
