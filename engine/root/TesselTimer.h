#pragma once

#include "refcount/Refcounted.h"

#include <atomic>
#include <functional>

class StateMap;

// The engine timer. So far it carries the host time of the current block, which the client
// stores every period, and the list of calls posted to the main thread.
class TesselTimer : public vey::refcounted
{
public:
    explicit TesselTimer(const vey::refptr<StateMap>& stateMap);
    ~TesselTimer() override;

    void setHostTime(double nanoseconds) { m_hostTime.store(nanoseconds, std::memory_order_relaxed); }
    double hostTime() const { return m_hostTime.load(std::memory_order_relaxed); }

    // Runs the call later on the main thread (controls re-post writes that reach them from other
    // threads). Without an application object the call is dropped.
    void post(std::function<void()> call);

private:
    vey::refptr<StateMap> m_stateMap;
    std::atomic<double> m_hostTime{0.0};
};
