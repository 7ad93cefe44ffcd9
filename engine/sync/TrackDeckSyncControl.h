#pragma once

#include "refcount/Refcounted.h"

// A deck's sync control as the track deck control uses it: whether sync is on, its reset on
// unload and the re-applied mode after a deferred enable.
class TrackDeckSyncControl : public vey::refcounted
{
public:
    // 0 off, 1 tempo sync, 2 phase sync.
    int syncState() const { return m_state; }
    void setSyncState(int state) { m_state = state; }
    bool isSyncOn() const { return m_state != 0; }
    int storedMode() const { return m_mode; }
    void resetSyncState()
    {
        m_state = 0;
        ++m_resets;
    }
    void updateSyncState(int mode) { m_mode = mode; }
    void setDirection(bool reversed) { m_reversed = reversed; }
    bool reversed() const { return m_reversed; }
    int resets() const { return m_resets; }

private:
    int m_state = 0;
    int m_mode = 0;
    bool m_reversed = false;
    int m_resets = 0;
};
