#pragma once

#include "engine/sync/SyncDefinitions.h"

#include <core/refcount/Refcounted.h>

#include <atomic>

namespace vey {

class SyncGroup;
class SyncInfo;

// A member of a sync group. The concrete class brings the count (vey::refcounted).
// The group handle is kept in step by the group and updater operations.
class Syncable : public virtual Irefcounted
{
public:
    ~Syncable() override;

    virtual void setSyncGroup(const refptr<SyncGroup>& group);
    virtual void setAdvanceByTempo(int advance);
    virtual void setSyncInfo(SyncInfo* info);
    virtual SyncInfo* syncInfo();
    virtual double tempo() = 0;
    // Every block, for every member of the group.
    virtual void applySync(const refptr<SyncInfo>& groupInfo, bool isMaster, int frames) = 0;
    // A per-block hook; nothing by default.
    virtual void advance(const refptr<SyncInfo>& groupInfo, bool isMaster, int frames);
    // Every block, on the group's master: fill in the group's tempo (and beat).
    virtual void provideSync(refptr<SyncInfo>& groupInfo) = 0;
    // On the master, when a phase reset is pending.
    virtual void resetPhaseTo(const double& beat) = 0;
    // Asks the group to reset its phase to beat at its next block; nothing when the
    // syncable is in no group.
    virtual void requestPhaseReset(const double& beat);

    // The names the sync controls use.
    void setGroup(const refptr<SyncGroup>& group) { setSyncGroup(group); }
    void requestGroupPhase(const double& beat) { requestPhaseReset(beat); }

    int advanceByTempo() const { return m_advanceByTempo.load(std::memory_order_relaxed); }
    // The sync mode the member follows its group with (SyncDefinitions::Mode), set by its sync
    // control; a track deck hands it to its sync modifier in every slave block.
    void setMode(int mode) { m_mode.store(mode, std::memory_order_relaxed); }
    int mode() const { return m_mode.load(std::memory_order_relaxed); }
    // Written by the deck when its transport starts or stops.
    bool isTransportStopped() const { return m_transportStopped.load(std::memory_order_relaxed); }
    void setTransportStopped(bool stopped) { m_transportStopped.store(stopped, std::memory_order_relaxed); }
    // Null when in no group or the group is gone.
    refptr<SyncGroup> syncGroup() const;

protected:
    Syncable() = default;

private:
    WeakRef<SyncGroup> m_group;
    SyncInfo* m_syncInfo = nullptr;
    std::atomic<int> m_advanceByTempo{1};
    std::atomic<int> m_mode{0};
    std::atomic<bool> m_transportStopped{false};
};

} // namespace vey
