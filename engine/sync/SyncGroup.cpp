/*
 * Holds one group's clock, master and member list in a double-buffered slot and publishes changes
 * as whole edits. Control-side operations open an EditScope, change the written slot, keep the
 * affected syncable's group handle in step and finish with makeCanonical where the list may have
 * changed. Phase resets and block results bypass the slot and travel through atomics instead.
 */
#include "engine/sync/SyncGroup.h"

#include <algorithm>
#include <functional>

namespace vey {

SyncGroup::SyncGroup()
{
    // Each slot starts with a clock of its own.
    m_buffer.slotBeforeUse(0).info = makeRefcounted<SyncInfo>();
    m_buffer.slotBeforeUse(1).info = makeRefcounted<SyncInfo>();
    // One edit, so that the group starts published with no members.
    setMaster(nullptr);
}

SyncGroup::~SyncGroup() = default;

// Sorting makes equal pointers adjacent, which std::unique needs to drop duplicates. The master is
// then moved to the front, or inserted if absent: members A, B, C with master C become C, A, B.
void SyncGroup::makeCanonical(Slot& slot)
{
    auto& members = slot.members;
    std::sort(members.begin(), members.end(), [](const refptr<Syncable>& a, const refptr<Syncable>& b) {
        return std::less<Syncable*>()(a.get(), b.get());
    });
    members.erase(std::unique(members.begin(), members.end()), members.end());
    if (slot.master) {
        auto it = std::find(members.begin(), members.end(), slot.master);
        if (it != members.end())
            members.erase(it);
        members.insert(members.begin(), slot.master);
    }
}

void SyncGroup::addMember(const refptr<Syncable>& syncable)
{
    EditScope<Buffer> edit(m_buffer);
    if (!syncable)
        return;
    Slot& slot = m_buffer.written();
    if (std::find(slot.members.begin(), slot.members.end(), syncable) == slot.members.end()) {
        slot.members.push_back(syncable);
        makeCanonical(slot);
    }
    // Also for a member already present: removeMember on this group may have
    // cleared its handle, and a phase reset needs it.
    syncable->setSyncGroup(refptr<SyncGroup>(this));
}

void SyncGroup::removeMember(const refptr<Syncable>& syncable)
{
    EditScope<Buffer> edit(m_buffer);
    Slot& slot = m_buffer.written();
    // Removing the current master here does not last, because makeCanonical inserts it again.
    // Callers that want it gone call removeMaster first.
    slot.members.erase(std::remove(slot.members.begin(), slot.members.end(), syncable), slot.members.end());
    if (syncable)
        syncable->setSyncGroup(nullptr);
    makeCanonical(slot);
}

void SyncGroup::setMaster(const refptr<Syncable>& syncable)
{
    EditScope<Buffer> edit(m_buffer);
    Slot& slot = m_buffer.written();
    if (syncable) {
        slot.master = syncable;
        syncable->setSyncGroup(refptr<SyncGroup>(this));
        m_hasMaster.store(1);
    } else {
        m_hasMaster.store(0);
    }
    makeCanonical(slot);
}

void SyncGroup::removeMaster(const refptr<Syncable>& syncable)
{
    EditScope<Buffer> edit(m_buffer);
    Slot& slot = m_buffer.written();
    // A null or non-master argument changes nothing in the slot.
    if (!syncable || slot.master != syncable)
        return;
    // The old master stays in the member list as an ordinary member, but its group handle is
    // cleared until addMember or setMaster sets it again.
    slot.master->setSyncGroup(nullptr);
    slot.master = nullptr;
    m_hasMaster.store(0);
    makeCanonical(slot);
}

void SyncGroup::requestPhaseReset(double beat)
{
    // The beat is stored before the flag. The release store pairs with the acquire load in
    // resetPending, so a reader that sees the flag also sees this beat.
    m_resetBeat.store(beat, std::memory_order_relaxed);
    m_resetPending.store(1, std::memory_order_release);
}

void SyncGroup::setBlockResult(double beat, double tempo, double delta)
{
    // The three stores are relaxed and independent, so another thread may briefly read values from
    // two different blocks.
    m_beatDelta.store(delta, std::memory_order_relaxed);
    m_groupBeat.store(beat, std::memory_order_relaxed);
    m_groupTempo.store(tempo, std::memory_order_relaxed);
}

} // namespace vey
