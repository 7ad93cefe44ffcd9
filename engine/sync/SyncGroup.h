#pragma once

#include "engine/sync/DoubleBuffer.h"
#include "engine/sync/SyncInfo.h"
#include "engine/sync/Syncable.h"

#include <core/refcount/Refcounted.h>

#include <atomic>
#include <vector>

namespace vey {

// Syncables around one clock. The control side edits members and master (each
// operation one edit, published when it ends); the audio thread takes the latest
// publication once per block and reads it without a lock.
class SyncGroup : public virtual refcounted
{
public:
    struct Slot
    {
        refptr<SyncInfo> info;
        refptr<Syncable> master;
        // Canonical: no duplicates, the master first, the rest by ascending address.
        std::vector<refptr<Syncable>> members;
    };

    SyncGroup();
    ~SyncGroup() override;

    // Control side.
    void addMember(const refptr<Syncable>& syncable);
    void removeMember(const refptr<Syncable>& syncable);
    // Null clears the has-master flag but keeps the master in the slot.
    void setMaster(const refptr<Syncable>& syncable);
    // Only when syncable is the current master.
    void removeMaster(const refptr<Syncable>& syncable);
    bool hasMaster() const { return m_hasMaster.load() != 0; }
    // The slot the control side wrote last (for inspection).
    const Slot& writtenSlot() const { return m_buffer.lastWritten(); }
    int publicationState() const { return m_buffer.state(); }

    // Any thread: the group's master resets its phase to beat at the next block.
    void requestPhaseReset(double beat);

    // Audio side.
    bool takePublication() { return m_buffer.take(); }
    Slot& activeSlot() { return m_buffer.active(); }
    double groupBeat() const { return m_groupBeat.load(std::memory_order_relaxed); }
    double groupTempo() const { return m_groupTempo.load(std::memory_order_relaxed); }
    double beatDelta() const { return m_beatDelta.load(std::memory_order_relaxed); }
    void setBlockResult(double beat, double tempo, double delta);
    bool resetPending() const { return m_resetPending.load(std::memory_order_acquire) != 0; }
    double resetBeat() const { return m_resetBeat.load(std::memory_order_relaxed); }
    void clearResetPending() { m_resetPending.store(0, std::memory_order_relaxed); }

private:
    friend class SyncUpdater;
    using Buffer = DoubleBuffer<Slot>;

    static void makeCanonical(Slot& slot);

    Buffer m_buffer;
    std::atomic<int> m_hasMaster{0};
    std::atomic<double> m_groupBeat{0.0};
    std::atomic<double> m_groupTempo{120.0};
    std::atomic<double> m_beatDelta{0.0};
    std::atomic<uint8_t> m_resetPending{0};
    std::atomic<double> m_resetBeat{0.0};
};

} // namespace vey
