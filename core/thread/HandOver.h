#pragma once

// Work handed to another thread through a queue of Qt or ThreadWeaver is ordered by the queue's
// lock, which ThreadSanitizer cannot see: those libraries are built without it. The giving side
// marks the hand-over after its last write, the taking side before its first read, under one
// token (the work, or its owner); the checker then sees the order the queue gives. Nothing is
// done in other builds.

#include <QRunnable>
#include <QThreadPool>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace vey {

inline void handOverGiven(const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#else
    (void)token;
#endif
}

inline void handOverTaken(const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#else
    (void)token;
#endif
}

// Work for a pool (QtConcurrent::run, QThreadPool), a queued call, or a slot connected on one
// thread and called on another: every copy marks itself given once it is complete, and the run
// marks it taken before it reads anything of it, so that the work's captures count as handed
// over. A capture copied into the pool's task after a plain mark would not be covered.
template <class Work> class HandedOver
{
public:
    explicit HandedOver(Work work) : m_work(std::move(work)) { handOverGiven(this); }
    HandedOver(const HandedOver& other) : m_work(other.m_work) { handOverGiven(this); }
    HandedOver(HandedOver&& other) : m_work(std::move(other.m_work)) { handOverGiven(this); }
    HandedOver& operator=(const HandedOver&) = delete;
    HandedOver& operator=(HandedOver&&) = delete;

    // With the arguments of the signal it is connected to, when it is a slot.
    template <class... Arguments>
    auto operator()(Arguments&&... arguments)
        -> decltype(std::declval<Work&>()(std::forward<Arguments>(arguments)...))
    {
        handOverTaken(this);
        return m_work(std::forward<Arguments>(arguments)...);
    }

private:
    Work m_work;
};

template <class Work> HandedOver<Work> handedOver(Work work)
{
    return HandedOver<Work>(std::move(work));
}

// QThreadPool::start for work without a result. The pool's own function wrapper would be read
// on the pool thread before the work could mark anything: a runnable of ours marks itself.
template <class Work> void startInPool(QThreadPool* pool, Work work)
{
    class Task : public QRunnable
    {
    public:
        explicit Task(Work work) : m_work(std::move(work)) { handOverGiven(this); }
        void run() override
        {
            handOverTaken(this);
            m_work();
        }

    private:
        Work m_work;
    };
    pool->start(new Task(std::move(work)));
}

} // namespace vey
