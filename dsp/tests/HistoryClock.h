#pragma once

#include "dsp/units/sequencers/SnapshotHistory.h"

// The edit histories' clock, moved by hand for the life of the object, so that tests of
// grouped undo steps never sleep.
class ManualHistoryClock
{
public:
    ManualHistoryClock()
    {
        s_now = 1000.0;
        SnapshotHistory::setClock(&read);
    }
    ~ManualHistoryClock() { SnapshotHistory::setClock(nullptr); }
    ManualHistoryClock(const ManualHistoryClock&) = delete;
    ManualHistoryClock& operator=(const ManualHistoryClock&) = delete;

    void advance(double seconds) { s_now += seconds; }

private:
    static double read() { return s_now; }
    static inline double s_now = 1000.0;
};
