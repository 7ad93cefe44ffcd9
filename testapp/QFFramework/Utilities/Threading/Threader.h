#pragma once

// Ready-made worker loops on a framework thread: one that runs a unit of
// work per trigger and refuses triggers during a run, and one that runs its
// worker each time a gate event is signalled.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/StringT.h"
#include "QFFramework/Utilities/Threading/Event.h"

#include <cstdint>

namespace QF {

// One unit of work run on a framework thread.
class LThreadWorker : public virtual LRefCountedObject
{
public:
    virtual int32_t Run(const RCPtr<LRefCountedObject>& parameter) = 0;
};

class RetriggerableThreader : public IStringable
{
public:
    explicit RetriggerableThreader(const String& name);
    RetriggerableThreader(const RetriggerableThreader&) = delete;
    RetriggerableThreader& operator=(const RetriggerableThreader&) = delete;
    // Kills the thread. A thread that does not end in time keeps what it
    // can reach: the threader lets it go and its state is freed when it ends.
    ~RetriggerableThreader() override;

    String ToString() const override;
    void SetName(const String& name);

    // 0x80000008 while a run is in progress, after Kill, or when the trigger
    // is not accepted; nothing is queued.
    QFRESULT Trigger(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                     int priority);
    // The completion event is reset now and signalled once the run has ended.
    QFRESULT Trigger(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                     const RCPtr<LEvent>& completion, int priority);
    bool IsRunning() const;
    // The value the last run returned (0 at first).
    int32_t GetResult() const;
    // Stops the thread after the run in progress; later triggers are refused.
    void Kill();
    bool IsKilled() const;
    // True when called from the threader's own thread.
    bool IsCurrentThread() const;

    // Runs counted for the "Entering:"/"Completed:" traces, process-wide.
    static int GetTracedRunCount();

private:
    struct State;
    State* mState;
};

class LEventGatedThreader : public virtual LRefCountedObject
{
public:
    LEventGatedThreader(const RCPtr<LEvent>& gate, const RCPtr<LThreadWorker>& worker,
                        const RCPtr<LRefCountedObject>& parameter, int priority);
    ~LEventGatedThreader() override;

    void Kill();
    bool IsBusy() const;
    uint32_t GetLastWaitResult() const;

private:
    struct State;
    State* mState;
};

} // namespace QF
