#include "file/veyFileLocker.h"

#include <QDebug>

#include <memory>
#include <stdexcept>

veyFileLocker::veyFileLocker(const vey::refptr<veyFile>& file, veyFileLock::Level level) : m_file(file)
{
    vey::refptr<veyFile> strong = m_file.lock();
    if (!file || !strong)
        throw std::runtime_error("No file in veyFileLocker constructor");
    if (strong->lockLevel() != veyFileLock::NONE)
        throw RecursiveLockException();
    if (strong->lock(level) != veyFileLock::SUCCESS)
        throw LockFailException();
    m_locked = true;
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
