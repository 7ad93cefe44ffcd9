/*
 * Decides whether one adapter may take a lock level by comparing it with the levels of the other
 * adapters; some requests are settled by that alone, the others go on to m_file. Raising goes
 * through setLevel, while lowering, by either public method, ends in lowerLevelLocked. A record's
 * level moves only on SUCCESS, and m_mutex stays held even across m_file->lock, so level changes
 * happen one at a time.
 */
#include "network/nfs/veyNfsLock.h"

#include "network/nfs/veyNfsFile.h"

#include <algorithm>

namespace {
constexpr veyFileLock::Level NONE = veyFileLock::NONE;
constexpr veyFileLock::Level SHARED = veyFileLock::SHARED;
constexpr veyFileLock::Level RESERVED = veyFileLock::RESERVED;
constexpr veyFileLock::Level EXCLUSIVE = veyFileLock::EXCLUSIVE;
} // namespace

veyNfsLock::~veyNfsLock()
{
    for (veyNfsLockAdapter* record : m_records)
        delete record;
}

veyNfsLockAdapter* veyNfsLock::createRecord()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto* record = new veyNfsLockAdapter(this);
    m_records.push_back(record);
    return record;
}

void veyNfsLock::removeRecord(veyNfsLockAdapter* record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.remove(record);
    delete record;
}

veyFileLock::Level veyNfsLock::highestOther(const veyNfsLockAdapter* record) const
{
    veyFileLock::Level highest = NONE;
    for (const veyNfsLockAdapter* other : m_records) {
        if (other != record)
            highest = std::max(highest, other->m_level);
    }
    return highest;
}

veyFileLock::LockResult veyNfsLock::setLevel(veyNfsLockAdapter* record, veyFileLock::Level level)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (level == record->m_level)
        return veyFileLock::SUCCESS;
    if (level < record->m_level)
        return lowerLevelLocked(record, level);
    const veyFileLock::Level others = highestOther(record);
    // Others at SHARED allow SHARED or RESERVED but not EXCLUSIVE; others at RESERVED still allow
    // SHARED.
    if (others == EXCLUSIVE || (level == RESERVED && others == RESERVED) ||
        (level == EXCLUSIVE && others != NONE))
        return veyFileLock::BUSY;
    veyFileLock::Level ask = level;
    if (record->m_level == RESERVED || record->m_level == EXCLUSIVE) {
        ask = std::max(level, others);
    } else if (others == SHARED || others == RESERVED) {
        // Another adapter already holds at least SHARED, so the level at the peer needs no change
        // and m_file is not asked.
        if (level == SHARED) {
            record->m_level = level;
            return veyFileLock::SUCCESS;
        }
        if (others == RESERVED)
            return veyFileLock::BUSY;
    }
    const veyFileLock::LockResult result = m_file->lock(ask);
    if (result == veyFileLock::SUCCESS)
        record->m_level = level;
    return result;
}

veyFileLock::LockResult veyNfsLock::lowerLevel(veyNfsLockAdapter* record, veyFileLock::Level level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return lowerLevelLocked(record, level);
}

veyFileLock::LockResult veyNfsLock::lowerLevelLocked(veyNfsLockAdapter* record, veyFileLock::Level level)
{
    if (level > record->m_level)
        return veyFileLock::FAILED;
    const veyFileLock::Level others = highestOther(record);
    const veyFileLock::Level current = std::max(others, record->m_level);
    const veyFileLock::Level wanted = std::max(level, others);
    // While another adapter is as strong, the maximum stays and only the record changes. If A goes
    // from RESERVED to NONE while B holds SHARED, current is RESERVED and wanted is SHARED, so
    // m_file is asked for SHARED, not NONE.
    if (current == wanted) {
        record->m_level = level;
        return veyFileLock::SUCCESS;
    }
    const veyFileLock::LockResult result = m_file->lock(wanted);
    if (result == veyFileLock::SUCCESS)
        record->m_level = level;
    return result;
}
