#pragma once

#include "refcount/Refcounted.h"

#include <atomic>

class StateMap;

// The engine timer. So far it only carries the host time of the current block, which the
// client stores every period.
class TesselTimer : public vey::refcounted
{
public:
    explicit TesselTimer(const vey::refptr<StateMap>& stateMap);
    ~TesselTimer() override;

    void setHostTime(double nanoseconds) { m_hostTime.store(nanoseconds, std::memory_order_relaxed); }
    double hostTime() const { return m_hostTime.load(std::memory_order_relaxed); }

private:
    vey::refptr<StateMap> m_stateMap;
    std::atomic<double> m_hostTime{0.0};
};
