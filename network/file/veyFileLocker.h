#pragma once

#include "network/file/veyFile.h"

#include <exception>

// Holds a lock level on a file for its own lifetime (a plain object on the stack or
// owned by a reader).
class veyFileLocker
{
public:
    class RecursiveLockException : public std::exception
    {
    public:
        const char* what() const noexcept override { return "veyFile was already locked"; }
    };
    class LockFailException : public std::exception
    {
    public:
        const char* what() const noexcept override { return "veyFile locking failed"; }
    };

    // Throws std::runtime_error without a file, RecursiveLockException when the file
    // holds a lock already and LockFailException when the lock is refused.
    veyFileLocker(const vey::refptr<veyFile>& file, veyFileLock::Level level);
    // The same for a file held weakly (a gone file counts as no file).
    veyFileLocker(const vey::WeakRef<veyFile>& file, veyFileLock::Level level);
    ~veyFileLocker();

    veyFileLocker(const veyFileLocker&) = delete;
    veyFileLocker& operator=(const veyFileLocker&) = delete;

private:
    vey::WeakRef<veyFile> m_file;
    bool m_locked = false;
};

// Gives the locker's lock up (destroys it); logs when the file keeps a level.
void unlockWeakFile(std::unique_ptr<veyFileLocker>& locker);
