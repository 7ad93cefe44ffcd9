#include "file/veyFileFactory.h"

#include "file/veyStdFile.h"

#include <sys/stat.h>

veyFileFactory::veyFileFactory(bool caching) : m_caching(caching) {}

veyFileFactory::~veyFileFactory() = default;

std::shared_ptr<veyFileMasterLock> veyFileFactory::masterLock(const std::string& path)
{
    std::shared_ptr<veyFileMasterLock>& master = m_paths[path];
    if (!master)
        master = std::make_shared<veyFileMasterLock>();
    return master;
}

vey::refptr<veyFile> veyFileFactory::createFile(const char* path, int /*options*/)
{
    // Cached copies belong to the caching layer, which is not part of this factory yet:
    // every request gets the plain file.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::shared_ptr<veyFileLock> record = masterLock(path)->createLock();
    return vey::makeRefcounted<veyStdFile>(path, std::move(record));
}

bool veyFileFactory::access(const char* path, int mode)
{
    struct stat64 status;
    if (::stat64(path, &status) != 0)
        return false;
    switch (mode) {
    case 0:
        return true;
    case 1:
        return (status.st_mode & S_IRUSR) != 0;
    case 2:
        return (status.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
    default:
        return false;
    }
}

int veyFileFactory::removeFile(const vey::refptr<veyFile>& file)
{
    return file ? file->remove() : -1;
}
