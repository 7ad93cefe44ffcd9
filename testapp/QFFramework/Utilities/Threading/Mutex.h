/*
 * Wraps a recursive POSIX mutex and adds a scope guard that unlocks on every way out of a block.
 */
#pragma once

#include <pthread.h>

namespace QF {

// Recursive lock embedded in the object it guards.
class Mutex
{
public:
    Mutex()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        // The owning thread can lock again without blocking; other threads get in after as many
        // unlocks as locks.
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&mMutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    virtual ~Mutex() { pthread_mutex_destroy(&mMutex); }

    void Lock() { pthread_mutex_lock(&mMutex); }
    void Unlock() { pthread_mutex_unlock(&mMutex); }

private:
    pthread_mutex_t mMutex;
};

class MutexLock
{
public:
    // Keeps just the pointer, so the mutex must not be null and must outlive the guard.
    explicit MutexLock(Mutex* mutex) : mMutex(mutex) { mMutex->Lock(); }
    explicit MutexLock(Mutex& mutex) : MutexLock(&mutex) {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    ~MutexLock() { mMutex->Unlock(); }

private:
    Mutex* mMutex;
};

} // namespace QF
