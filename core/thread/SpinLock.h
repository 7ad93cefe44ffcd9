#pragma once

// Recursive, thread-owned busy-wait lock for very short sections (a property's
// value and observer list) that the audio thread may also enter.
// It never blocks in the kernel.

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace vey {

class SpinLock
{
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    // Returns true when this call took the lock: that caller must unlock.
    // Returns false for a re-entry by the holder: that caller must not unlock.
    bool lock()
    {
        const pthread_t self = currentThread();
        for (;;) {
            int32_t expected = 1;
            if (_word.compare_exchange_strong(expected, 0)) {
                _holder.store(self, std::memory_order_relaxed);
                return true;
            }
            // A thread reads back only its own last write of the holder or
            // another thread's, never a stale value of itself.
            if (_holder.load(std::memory_order_relaxed) == self)
                return false;
        }
    }

    // For the audio thread, which must not wait: 1 when this call took the lock (that caller
    // must unlock), 0 for a re-entry by the holder (that caller must not unlock), -1 while
    // another thread holds it.
    int tryLock()
    {
        const pthread_t self = currentThread();
        int32_t expected = 1;
        if (_word.compare_exchange_strong(expected, 0)) {
            _holder.store(self, std::memory_order_relaxed);
            return 1;
        }
        return _holder.load(std::memory_order_relaxed) == self ? 0 : -1;
    }

    // Throws std::runtime_error when the lock is not held.
    void unlock()
    {
        _holder.store(pthread_t(), std::memory_order_relaxed);
        int32_t expected = 0;
        if (!_word.compare_exchange_strong(expected, 1))
            unlockFailed();
    }

    bool isLocked() const { return _word.load() == 0; }

private:
    // QThread::currentThreadId() is pthread_self() on Linux; calling it
    // directly keeps QThread out of this header and the lock inline.
    static pthread_t currentThread() { return pthread_self(); }
    [[noreturn]] static void unlockFailed();

    std::atomic<int32_t> _word{1}; // 1 free, 0 held
    std::atomic<pthread_t> _holder{pthread_t()};
};

// Scoped lock: unlocks only when it took the lock itself.
class SpinLocker
{
public:
    explicit SpinLocker(SpinLock& lock) : _lock(lock), _owns(lock.lock()) {}
    ~SpinLocker()
    {
        if (_owns)
            _lock.unlock();
    }
    SpinLocker(const SpinLocker&) = delete;
    SpinLocker& operator=(const SpinLocker&) = delete;

    bool ownsLock() const { return _owns; }

private:
    SpinLock& _lock;
    bool _owns;
};

} // namespace vey
