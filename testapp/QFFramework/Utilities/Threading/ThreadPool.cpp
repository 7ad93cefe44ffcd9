#include "Utilities/Threading/ThreadPool.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace QF {

namespace {
struct WorkItem
{
    RCPtr<LThreadWorker> worker;
    RCPtr<LRefCountedObject> parameter;
    int32_t priority = 0;
};
} // namespace

// The threads share this state, not the pool: a pool released on one of its
// own threads (the last work item held its owner) leaves that thread to end
// on its own instead of joining itself.
struct LThreadPool::State
{
    std::mutex mutex;
    std::condition_variable wake;
    // Ascending priority, the next to run last; its storage is kept, so a
    // warm queue never allocates.
    std::vector<WorkItem> queue;
    std::vector<std::thread> threads;
    bool stopping = false;
    int32_t threadCount = 0;

    static void Loop(std::shared_ptr<State> state)
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        for (;;) {
            state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
            if (state->stopping)
                return;
            WorkItem item = std::move(state->queue.back());
            state->queue.pop_back();
            lock.unlock();
            if (item.worker)
                item.worker->DoWork(item.parameter);
            item = WorkItem(); // references go outside the lock
            lock.lock();
        }
    }
};

LThreadPool::LThreadPool(int32_t threadCount, int32_t /*priority*/) : mState(std::make_shared<State>())
{
    mState->threadCount = threadCount;
    for (int32_t i = 0; i < threadCount; ++i)
        mState->threads.emplace_back(&State::Loop, mState);
}

LThreadPool::~LThreadPool()
{
    Stop();
}

void LThreadPool::QueueWork(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                            int32_t priority)
{
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        if (mState->stopping || mState->threadCount == 0)
            return;
        // Before the first item of the same or a higher priority: equal
        // priorities leave in the order queued.
        auto at = mState->queue.begin();
        while (at != mState->queue.end() && at->priority < priority)
            ++at;
        mState->queue.insert(at, WorkItem{worker, parameter, priority});
    }
    mState->wake.notify_one();
}

void LThreadPool::Stop()
{
    std::vector<WorkItem> dropped;
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        mState->stopping = true;
        mState->threadCount = 0;
        dropped.swap(mState->queue);
        threads.swap(mState->threads);
    }
    mState->wake.notify_all();
    dropped.clear();
    for (std::thread& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else if (thread.joinable())
            thread.join();
    }
}

int32_t LThreadPool::GetThreadCount() const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->threadCount;
}

int32_t LThreadPool::GetQueuedCount() const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return static_cast<int32_t>(mState->queue.size());
}

} // namespace QF
