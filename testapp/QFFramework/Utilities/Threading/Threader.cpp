#include "QFFramework/Utilities/Threading/Threader.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Threading/Mutex.h"
#include "QFFramework/Utilities/Threading/Thread.h"

#include <atomic>

namespace QF {

namespace {
constexpr const char* kFile = "Utilities/Threading/Threader";
constexpr int kTracedRuns = 11;
// Shared by every threader of the process and never reset: only the first
// runs of a process are traced.
std::atomic<int> gThreaderRunCount{0};
} // namespace

// Everything the threader's thread touches lives here, so that a thread that
// outlives its threader (a run that does not end within the kill's wait, or
// a threader released on its own thread) never reaches freed memory: the
// last of the two to let go frees it.
struct RetriggerableThreader::State
{
    explicit State(const String& n) : thread(&State::Entry, this), name(n) {}

    Thread thread;
    Event trigger{true};
    Mutex mutex; // the name and the completion event
    RCPtr<LEvent> completion;
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    RCPtr<LThreadWorker> worker;
    RCPtr<LRefCountedObject> parameter;
    std::atomic<int32_t> result{0};
    String name;
    std::atomic<bool> released{false};

    String GetName()
    {
        MutexLock lock(mutex);
        return name;
    }

    static void* Entry(void* argument)
    {
        auto* state = static_cast<State*>(argument);
        state->Loop();
        // A trigger that the kill overtook leaves its worker and parameter here. They may hold
        // the threader's own owner (a pool hands itself to its queue threader), which then
        // could never end.
        state->parameter = nullptr;
        state->worker = nullptr;
        if (state->released.exchange(true))
            delete state;
        return nullptr;
    }

    void Loop()
    {
        while (!stopping) {
            trigger.Wait(kWaitForever);
            if (!stopping) {
                if (worker) {
                    const int run = ++gThreaderRunCount;
                    if (run <= kTracedRuns)
                        gDebugTracer.Trace(1, "Entering: %s\n", worker->ToString().GetCString());
                    result = worker->Run(parameter);
                    if (run <= kTracedRuns)
                        gDebugTracer.Trace(1, "Completed: %s\n", worker->ToString().GetCString());
                } else {
                    gDebugTracer.Trace(1, "RetriggerableThreader (%s) Missing mThreadWorkerRCPtr!!!!\n",
                                       GetName().GetCString());
                    if (parameter)
                        gDebugTracer.Trace(1, "  mParamRCPtr->ToString = %s\n",
                                           parameter->ToString().GetCString());
                    AssertionFailure(kFile, 99);
                }
            }
            parameter = nullptr;
            worker = nullptr;
            RCPtr<LEvent> done;
            {
                MutexLock lock(mutex);
                done = completion;
                completion = nullptr;
            }
            // The slots are clear before running drops, so a waiter on the
            // completion event may trigger again at once.
            running = false;
            if (done)
                done->Signal();
        }
    }
};

RetriggerableThreader::RetriggerableThreader(const String& name) : mState(new State(name))
{
    mState->thread.SetSchedulingHint(0);
    mState->thread.Start();
}

RetriggerableThreader::~RetriggerableThreader()
{
    Kill();
    if (!mState->thread.WaitForDeath(0))
        mState->thread.Detach();
    if (mState->released.exchange(true))
        delete mState;
}

String RetriggerableThreader::ToString() const
{
    return mState->GetName();
}

void RetriggerableThreader::SetName(const String& name)
{
    MutexLock lock(mState->mutex);
    mState->name = name;
}

QFRESULT RetriggerableThreader::Trigger(const RCPtr<LThreadWorker>& worker,
                                        const RCPtr<LRefCountedObject>& parameter, int priority)
{
    if (mState->stopping || IsRunning())
        return QF_E_FAIL;
    mState->thread.SetPriority(priority);
    mState->worker = worker;
    mState->parameter = parameter;
    {
        MutexLock lock(mState->mutex);
        if (mState->completion) {
            AssertionFailure(kFile, 33);
            mState->completion = nullptr;
        }
    }
    mState->running = true;
    return mState->trigger.Signal() ? QF_S_OK : QF_E_FAIL;
}

QFRESULT RetriggerableThreader::Trigger(const RCPtr<LThreadWorker>& worker,
                                        const RCPtr<LRefCountedObject>& parameter,
                                        const RCPtr<LEvent>& completion, int priority)
{
    if (mState->stopping || IsRunning())
        return QF_E_FAIL;
    mState->thread.SetPriority(priority);
    mState->worker = worker;
    mState->parameter = parameter;
    {
        MutexLock lock(mState->mutex);
        mState->completion = completion;
        if (completion)
            completion->Reset();
    }
    mState->running = true;
    return mState->trigger.Signal() ? QF_S_OK : QF_E_FAIL;
}

bool RetriggerableThreader::IsRunning() const
{
    if (mState->running && mState->thread.HasExited())
        mState->running = false;
    return mState->running;
}

int32_t RetriggerableThreader::GetResult() const
{
    return mState->result;
}

bool RetriggerableThreader::IsKilled() const
{
    return mState->stopping;
}

bool RetriggerableThreader::IsCurrentThread() const
{
    return mState->thread.IsCurrentThread();
}

void RetriggerableThreader::Kill()
{
    mState->stopping = true;
    mState->trigger.Signal();
    if (mState->thread.IsCurrentThread())
        return; // the thread ends once the run that called this returns
    if (!mState->thread.WaitForDeath(Thread::kJoinTimeoutMs)) {
        gDebugTracer.TraceLine(1, "RetriggerableThreader::Kill() WaitForDeath failed (name = %s)",
                               mState->GetName().GetCString());
        AssertionFailure(kFile, 205);
    }
}

int RetriggerableThreader::GetTracedRunCount()
{
    return gThreaderRunCount;
}

struct LEventGatedThreader::State
{
    State() : thread(&State::Entry, this) {}

    Thread thread;
    RCPtr<LEvent> gate;
    std::atomic<bool> stop{false};
    Mutex mutex; // the worker slot
    RCPtr<LThreadWorker> worker;
    RCPtr<LRefCountedObject> parameter;
    uint32_t timeout = kWaitForever;
    std::atomic<uint32_t> lastWaitResult{0};
    std::atomic<bool> busy{false};
    std::atomic<bool> released{false};

    static void* Entry(void* argument)
    {
        auto* state = static_cast<State*>(argument);
        state->Loop();
        // A trigger that the kill overtook leaves its worker and parameter here. They may hold
        // the threader's own owner (a pool hands itself to its queue threader), which then
        // could never end.
        state->parameter = nullptr;
        state->worker = nullptr;
        if (state->released.exchange(true))
            delete state;
        return nullptr;
    }

    void Loop()
    {
        while (!stop) {
            lastWaitResult = gate->Wait(timeout);
            if (stop)
                break;
            RCPtr<LThreadWorker> current;
            {
                MutexLock lock(mutex);
                current = worker;
            }
            if (current) {
                busy = true;
                current->Run(parameter);
                busy = false;
            } else {
                AssertionFailure(kFile, 163);
            }
        }
    }
};

LEventGatedThreader::LEventGatedThreader(const RCPtr<LEvent>& gate, const RCPtr<LThreadWorker>& worker,
                                         const RCPtr<LRefCountedObject>& parameter, int priority)
    : mState(new State)
{
    mState->gate = gate ? gate : RCPtr<LEvent>(new LEvent(true));
    mState->worker = worker;
    mState->parameter = parameter;
    mState->thread.SetPriority(priority);
    mState->thread.SetSchedulingHint(0);
    mState->thread.Start();
}

LEventGatedThreader::~LEventGatedThreader()
{
    Kill();
    if (!mState->thread.WaitForDeath(0))
        mState->thread.Detach();
    if (mState->released.exchange(true))
        delete mState;
}

void LEventGatedThreader::Kill()
{
    mState->stop = true;
    mState->gate->Signal();
    if (!mState->thread.IsCurrentThread() && !mState->thread.WaitForDeath(Thread::kJoinTimeoutMs)) {
        AssertionFailure(kFile, 103);
        RCPtr<LThreadWorker> worker;
        {
            MutexLock lock(mState->mutex);
            worker = mState->worker;
        }
        gDebugTracer.TraceLine(1, "LEventGatedThreader::Kill() WaitForDeath failed (mThreadWorkerRCPtr = %s)",
                               worker ? worker->ToString().GetCString() : "");
        return; // the running worker keeps its reference
    }
    MutexLock lock(mState->mutex);
    mState->worker = nullptr;
}

bool LEventGatedThreader::IsBusy() const
{
    return mState->busy;
}

uint32_t LEventGatedThreader::GetLastWaitResult() const
{
    return mState->lastWaitResult;
}

} // namespace QF
