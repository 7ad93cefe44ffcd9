#pragma once

#include "file/veyFile.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

// The only way a path becomes a veyFile. Keeps one master lock per path, so that every
// file object of a path takes part in one lock arbitration.
class veyFileFactory : public std::enable_shared_from_this<veyFileFactory>
{
public:
    enum Option : int
    {
        CacheFile = 0x01,
    };

    explicit veyFileFactory(bool caching = false);
    virtual ~veyFileFactory();

    veyFileFactory(const veyFileFactory&) = delete;
    veyFileFactory& operator=(const veyFileFactory&) = delete;

    // A new unopened file object; never null for a local path.
    virtual vey::refptr<veyFile> createFile(const char* path, int options);
    // Mode 0: exists; 1: the owner may read; 2: the owner may read and write.
    virtual bool access(const char* path, int mode);
    virtual int removeFile(const vey::refptr<veyFile>& file);

    bool isCaching() const { return m_caching; }

protected:
    std::shared_ptr<veyFileMasterLock> masterLock(const std::string& path);

private:
    const bool m_caching;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<veyFileMasterLock>> m_paths;
};
