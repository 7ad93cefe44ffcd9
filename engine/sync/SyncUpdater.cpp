/*
 * Owns the list of sync groups and moves a syncable between them, so that mastership and
 * membership change together. The constructor fills the list once; later operations edit the
 * groups inside it, each under an edit of the updater's own buffer.
 */
#include "engine/sync/SyncUpdater.h"

#include <QDebug>

namespace vey {

SyncUpdater::SyncUpdater(int groupCount)
{
    EditScope<Buffer> edit(m_buffer);
    auto& groups = m_buffer.written();
    groups.reserve(static_cast<size_t>(groupCount));
    for (int i = 0; i < groupCount; ++i)
        groups.push_back(makeRefcounted<SyncGroup>());
}

SyncUpdater::~SyncUpdater() = default;

refptr<SyncGroup> SyncUpdater::group(int index) const
{
    const auto& groups = m_buffer.lastWritten();
    if (index < 0 || index >= static_cast<int>(groups.size()))
        return {};
    return groups[static_cast<size_t>(index)];
}

// Reads the written slot, so callers open their EditScope first. An index outside the range is
// logged and the operation leaves the groups alone.
bool SyncUpdater::validIndex(int index, const char* operation)
{
    if (index >= 0 && index < static_cast<int>(m_buffer.written().size()))
        return true;
    qWarning() << "SyncUpdater:" << operation << "ignored for sync group" << index;
    return false;
}

void SyncUpdater::setMaster(int index, const refptr<Syncable>& s)
{
    EditScope<Buffer> edit(m_buffer);
    if (!validIndex(index, "setMaster"))
        return;
    const auto& groups = m_buffer.written();
    // Mastership goes before membership, since a group puts its master back into its list. All
    // removals come before the additions, because removeMember clears the syncable's handle even
    // in groups it never belonged to.
    for (const refptr<SyncGroup>& g : groups) {
        g->removeMaster(s);
        g->removeMember(s);
    }
    groups[static_cast<size_t>(index)]->setMaster(s);
    groups[static_cast<size_t>(index)]->addMember(s);
}

void SyncUpdater::removeMaster(int index, const refptr<Syncable>& s)
{
    EditScope<Buffer> edit(m_buffer);
    if (validIndex(index, "removeMaster"))
        m_buffer.written()[static_cast<size_t>(index)]->removeMaster(s);
}

void SyncUpdater::removeMember(int index, const refptr<Syncable>& s)
{
    EditScope<Buffer> edit(m_buffer);
    if (validIndex(index, "removeMember"))
        m_buffer.written()[static_cast<size_t>(index)]->removeMember(s);
}

void SyncUpdater::joinGroup(int index, const refptr<Syncable>& s)
{
    EditScope<Buffer> edit(m_buffer);
    if (!validIndex(index, "joinGroup"))
        return;
    const auto& groups = m_buffer.written();
    for (size_t i = 0; i < groups.size(); ++i) {
        // The target group keeps s as master if it already leads there. removeMember still clears
        // its handle, which the addMember after the loop restores.
        if (static_cast<int>(i) != index)
            groups[i]->removeMaster(s);
        groups[i]->removeMember(s);
    }
    groups[static_cast<size_t>(index)]->addMember(s);
}

} // namespace vey
