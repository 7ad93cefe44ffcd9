#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class veyFileMasterLock;

// The lock record of one file object. Locks are arbitrated in-process between every
// file object opened on one path through one factory; no operating-system lock is
// taken (those are per process and cannot tell two connections of one process apart).
class veyFileLock
{
public:
    enum Level : int32_t
    {
        NONE = 0,
        SHARED = 1,
        RESERVED = 2,
        EXCLUSIVE = 3,
    };

    enum LockResult : int32_t
    {
        BUSY = 0,
        SUCCESS = 1,
        FAILED = -1,
    };

    static const char* levelName(int level);
    static const char* resultName(int result);

    virtual ~veyFileLock();

    Level level() const { return m_level; }
    std::weak_ptr<veyFileMasterLock> master() const { return m_master; }

private:
    friend class veyFileMasterLock;
    explicit veyFileLock(std::weak_ptr<veyFileMasterLock> master) : m_master(std::move(master)) {}

    std::weak_ptr<veyFileMasterLock> m_master;
    Level m_level = NONE;
};

// One per path: many SHARED holders, one RESERVED beside them, EXCLUSIVE only alone.
// Refusal is immediate (BUSY); nobody waits here.
class veyFileMasterLock : public std::enable_shared_from_this<veyFileMasterLock>
{
public:
    veyFileMasterLock() = default;
    virtual ~veyFileMasterLock();

    std::shared_ptr<veyFileLock> createLock();
    veyFileLock::LockResult lock(veyFileLock& record, veyFileLock::Level level);
    veyFileLock::Level levelOf(const veyFileLock& record);
    void removeLock(const veyFileLock* record);
    // Whether any file object still holds a record of this lock.
    bool hasHolders();

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<veyFileLock>> m_holders;
};
