#pragma once

#include "network/file/veyFileLock.h"
#include "core/refcount/Refcounted.h"

#include <list>
#include <mutex>

class veyNfsFile;
class veyNfsLock;

// The lock level one adapter of a remote file holds.
class veyNfsLockAdapter
{
public:
    explicit veyNfsLockAdapter(veyNfsLock* lock) : m_lock(lock) {}
    virtual ~veyNfsLockAdapter() = default;

    veyFileLock::Level level() const { return m_level; }

private:
    friend class veyNfsLock;
    veyNfsLock* m_lock;
    veyFileLock::Level m_level = veyFileLock::NONE;
};

// Arbitrates the lock levels of the adapters of one remote file with the local rules and
// keeps the level held at the peer equal to the strongest one, asking only on a change.
class veyNfsLock : public vey::refcounted
{
public:
    explicit veyNfsLock(veyNfsFile* file) : m_file(file) {}
    ~veyNfsLock() override;

    veyNfsLockAdapter* createRecord();
    void removeRecord(veyNfsLockAdapter* record);
    veyFileLock::LockResult setLevel(veyNfsLockAdapter* record, veyFileLock::Level level);
    veyFileLock::LockResult lowerLevel(veyNfsLockAdapter* record, veyFileLock::Level level);

private:
    veyFileLock::Level highestOther(const veyNfsLockAdapter* record) const;
    veyFileLock::LockResult lowerLevelLocked(veyNfsLockAdapter* record, veyFileLock::Level level);

    std::mutex m_mutex;
    std::list<veyNfsLockAdapter*> m_records;
    veyNfsFile* m_file;
};
