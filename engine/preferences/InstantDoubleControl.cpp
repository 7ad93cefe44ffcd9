#include "preferences/InstantDoubleControl.h"

void InstantDoubleControl::setLiveSources(std::vector<BeatRecordSource*> sources)
{
    std::lock_guard<std::mutex> lock(m_storedMutex);
    m_liveSources = std::move(sources);
}

void InstantDoubleControl::releaseLiveSources()
{
    copyStep.store(0);
    std::lock_guard<std::mutex> lock(m_storedMutex);
    m_liveSources.clear();
}

size_t InstantDoubleControl::liveSourceCount()
{
    std::lock_guard<std::mutex> lock(m_storedMutex);
    return m_liveSources.size();
}

bool InstantDoubleControl::liveRecord(size_t index, BeatRecord& record)
{
    std::unique_lock<std::mutex> lock(m_storedMutex, std::try_to_lock);
    if (!lock.owns_lock() || index >= m_liveSources.size() || !m_liveSources[index])
        return false;
    // Read under the lock: a release at quit waits for this block.
    record = m_liveSources[index]->beatRecord();
    return true;
}

void InstantDoubleControl::setStoredRecords(std::vector<BeatRecord> records, int64_t timeStamp)
{
    std::lock_guard<std::mutex> lock(m_storedMutex);
    m_stored = std::move(records);
    m_storedTime = timeStamp;
}

bool InstantDoubleControl::storedRecord(size_t index, BeatRecord& record, int64_t& timeStamp)
{
    std::unique_lock<std::mutex> lock(m_storedMutex, std::try_to_lock);
    if (!lock.owns_lock() || index >= m_stored.size())
        return false;
    record = m_stored[index];
    timeStamp = m_storedTime;
    return true;
}

size_t InstantDoubleControl::storedCount()
{
    std::unique_lock<std::mutex> lock(m_storedMutex, std::try_to_lock);
    return lock.owns_lock() ? m_stored.size() : 0;
}
