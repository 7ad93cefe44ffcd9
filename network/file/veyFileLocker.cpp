/*
 * Ties a lock level to an object's lifetime: the constructor takes it or throws, the destructor
 * returns the file to NONE. The file is held weakly, so a locker does not keep it alive.
 */
#include "network/file/veyFileLocker.h"

#include <QDebug>

#include <memory>
#include <stdexcept>

veyFileLocker::veyFileLocker(const vey::refptr<veyFile>& file, veyFileLock::Level level) : m_file(file)
{
    vey::refptr<veyFile> strong = m_file.lock();
    if (!file || !strong)
        throw std::runtime_error("No file in veyFileLocker constructor");
    // A second locker would merely change the level of the same record, and its end would release
    // the first one's lock.
    if (strong->lockLevel() != veyFileLock::NONE)
        throw RecursiveLockException();
    if (strong->lock(level) != veyFileLock::SUCCESS)
        throw LockFailException();
    m_locked = true;
}

veyFileLocker::veyFileLocker(const vey::WeakRef<veyFile>& file, veyFileLock::Level level)
    : veyFileLocker(file.lock(), level)
{
}

veyFileLocker::~veyFileLocker()
{
    if (!m_locked)
        return;
    if (vey::refptr<veyFile> file = m_file.lock()) {
        file->lock(veyFileLock::NONE);
        if (file->lockLevel() != veyFileLock::NONE)
            qCritical() << "Failed to unlock file:" << file->fileName();
    }
}

void unlockWeakFile(std::unique_ptr<veyFileLocker>& locker)
{
    locker.reset();
}

std::string weakFileName(const vey::WeakRef<veyFile>& file)
{
    vey::refptr<veyFile> strong = file.lock();
    if (!strong)
        return std::string();
    const std::string name = strong->fileName();
    const std::size_t slash = name.rfind('/');
    // "/media/a.db" gives "a.db"; a name without a slash comes back whole.
    return slash == std::string::npos ? name : name.substr(slash + 1);
}
