/*
 * Arbitrates lock levels in memory between the file objects of one path. createLock registers a
 * record for a file object, lock weighs a request against the strongest level among the other
 * records, and removeLock takes the record out again. The master's mutex guards both the list and
 * the levels in the records.
 */
#include "network/file/veyFileLock.h"

#include <algorithm>

const char* veyFileLock::levelName(int level)
{
    switch (level) {
    case SHARED:
        return "veyFileLock::Level::SHARED";
    case RESERVED:
        return "veyFileLock::Level::RESERVED";
    case EXCLUSIVE:
        return "veyFileLock::Level::EXCLUSIVE";
    default:
        return "veyFileLock::Level::NONE";
    }
}

const char* veyFileLock::resultName(int result)
{
    switch (result) {
    case SUCCESS:
        return "veyFileLock::LockResult::SUCCESS";
    case BUSY:
        return "veyFileLock::LockResult::BUSY";
    default:
        return "veyFileLock::LockResult::FAILED";
    }
}

veyFileLock::~veyFileLock() = default;

veyFileMasterLock::~veyFileMasterLock()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A file object may still share its record after the master is gone, and veyStdFile::lockLevel
    // then reads the level straight from it.
    for (auto& holder : m_holders)
        holder->m_level = veyFileLock::NONE;
    m_holders.clear();
}

std::shared_ptr<veyFileLock> veyFileMasterLock::createLock()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<veyFileLock> record(new veyFileLock(shared_from_this()));
    m_holders.push_back(record);
    return record;
}

veyFileLock::LockResult veyFileMasterLock::lock(veyFileLock& record, veyFileLock::Level level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (level == record.m_level)
        return veyFileLock::SUCCESS;
    // Lowering a level cannot conflict with another holder, so nobody else is looked at.
    if (level < record.m_level) {
        record.m_level = level;
        return veyFileLock::SUCCESS;
    }
    // The levels are ordered by strength, so the maximum decides. If A and B hold SHARED, B may
    // rise to RESERVED; its request for EXCLUSIVE is BUSY until A goes back to NONE.
    veyFileLock::Level strongest = veyFileLock::NONE;
    for (const auto& holder : m_holders) {
        if (holder.get() != &record)
            strongest = std::max(strongest, holder->m_level);
    }
    bool granted = false;
    switch (strongest) {
    case veyFileLock::NONE:
        granted = true;
        break;
    case veyFileLock::SHARED:
        granted = level != veyFileLock::EXCLUSIVE;
        break;
    case veyFileLock::RESERVED:
        granted = level == veyFileLock::SHARED;
        break;
    default:
        granted = false;
        break;
    }
    // A refused record keeps the level it had.
    if (!granted)
        return veyFileLock::BUSY;
    record.m_level = level;
    return veyFileLock::SUCCESS;
}

veyFileLock::Level veyFileMasterLock::levelOf(const veyFileLock& record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return record.m_level;
}

void veyFileMasterLock::removeLock(const veyFileLock* record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holders.erase(std::remove_if(m_holders.begin(), m_holders.end(),
                                   [record](const std::shared_ptr<veyFileLock>& holder) {
                                       return holder.get() == record;
                                   }),
                    m_holders.end());
}

bool veyFileMasterLock::hasHolders()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_holders.empty();
}
