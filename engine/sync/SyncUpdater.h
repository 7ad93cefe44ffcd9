#pragma once

#include "engine/sync/DoubleBuffer.h"
#include "engine/sync/SyncGroup.h"

#include <core/refcount/Refcounted.h>

#include <vector>

namespace vey {

// The engine's sync groups, double-buffered like a group. Each operation is one
// edit of the updater around edits of its groups (control side).
class SyncUpdater : public virtual refcounted
{
public:
    static constexpr int GroupCount = 16;

    // Creates the groups and publishes them.
    explicit SyncUpdater(int groupCount = GroupCount);
    ~SyncUpdater() override;

    // Removes s everywhere, then makes it master and first member of group index.
    void setMaster(int index, const refptr<Syncable>& s);
    void removeMaster(int index, const refptr<Syncable>& s);
    void removeMember(int index, const refptr<Syncable>& s);
    // s stops leading every other group, leaves every member list and becomes a
    // member of group index.
    void joinGroup(int index, const refptr<Syncable>& s);

    // The names the sync controls use.
    void makeMaster(int index, const refptr<Syncable>& s) { setMaster(index, s); }
    void clearMaster(int index, const refptr<Syncable>& s) { removeMaster(index, s); }
    void replaceMembers(int index, const refptr<Syncable>& s) { joinGroup(index, s); }

    int groupCount() const { return static_cast<int>(m_buffer.lastWritten().size()); }
    // Control side: a group of the written slot; null outside the range.
    refptr<SyncGroup> group(int index) const;

    // Audio side.
    bool takePublication() { return m_buffer.take(); }
    const std::vector<refptr<SyncGroup>>& activeGroups() { return m_buffer.active(); }

private:
    using Buffer = DoubleBuffer<std::vector<refptr<SyncGroup>>>;
    bool validIndex(int index, const char* operation);

    Buffer m_buffer;
};

} // namespace vey
