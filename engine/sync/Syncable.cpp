/*
 * Keeps a syncable's link to its group and its clock pointer, and passes phase reset requests on
 * to the group.
 */
#include "engine/sync/Syncable.h"

#include "engine/sync/SyncGroup.h"

namespace vey {

Syncable::~Syncable() = default;

void Syncable::setSyncGroup(const refptr<SyncGroup>& group)
{
    // The group holds counted references to its members, so this side stays weak; two counted
    // references would keep both alive forever.
    m_group = group;
}

void Syncable::setAdvanceByTempo(int advance)
{
    m_advanceByTempo.store(advance, std::memory_order_relaxed);
}

void Syncable::setSyncInfo(SyncInfo* info)
{
    m_syncInfo = info;
}

SyncInfo* Syncable::syncInfo()
{
    return m_syncInfo;
}

void Syncable::advance(const refptr<SyncInfo>&, bool, int) {}

void Syncable::requestPhaseReset(const double& beat)
{
    if (const refptr<SyncGroup> group = m_group.lock())
        group->requestPhaseReset(beat);
}

refptr<SyncGroup> Syncable::syncGroup() const
{
    return m_group.lock();
}

} // namespace vey
