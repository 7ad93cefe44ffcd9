#pragma once

#include "network/file/veyFile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Its existence means that the factory hands out cached copies; its end deletes the temp
// folder with every copy in it.
class veyCachedFileFactory : public vey::refcounted
{
public:
    veyCachedFileFactory() = default;
    ~veyCachedFileFactory() override;
};

// The only way a path becomes a veyFile. Keeps one master lock per path, so that every
// file object of a path takes part in one lock arbitration.
class veyFileFactory : public std::enable_shared_from_this<veyFileFactory>
{
public:
    enum Option : int
    {
        CacheFile = 0x01,
    };

    // Bytes that unprivileged users may still write on the file system of a folder.
    using FreeSpaceFunction = std::function<uint64_t(const std::string& folder)>;

    explicit veyFileFactory(bool caching = false);
    virtual ~veyFileFactory();

    veyFileFactory(const veyFileFactory&) = delete;
    veyFileFactory& operator=(const veyFileFactory&) = delete;

    // A new unopened file object; never null for a local path. With CacheFile on a
    // caching factory, a cached copy when one can be made.
    virtual vey::refptr<veyFile> createFile(const char* path, int options);
    // Mode 0: exists; 1: the owner may read; 2: the owner may read and write.
    virtual bool access(const char* path, int mode);
    virtual int removeFile(const vey::refptr<veyFile>& file);

    bool isCaching() const { return bool(m_cachedFileFactory); }

    // The file in a cached file when caching is on and possible, else the file itself.
    vey::refptr<veyFile> wrapInCache(const vey::refptr<veyFile>& file, bool readThroughOnly);
    // Null when the source cannot be opened or the temp folder has no room for it.
    static vey::refptr<veyFile> createCachedFile(const vey::refptr<veyFile>& source,
                                                 std::shared_ptr<veyFileFactory> factory,
                                                 bool readThroughOnly);

    // "KestrelTempFiles" on the internal drive, made when missing.
    static std::string tempFolder();
    static void removeTempFolder();
    // The internal drive's mount point; empty restores "/media/kb90-internal" under the
    // device root.
    static void setInternalStorageRoot(const std::string& root);
    // Replaces the free-space query (statvfs64); an empty function restores it.
    static void setFreeSpaceFunction(FreeSpaceFunction function);
    static uint64_t freeSpace(const std::string& folder);

    // Paths that have a lock record in the table.
    size_t pathCount();

protected:
    // The caller holds the factory's mutex.
    std::shared_ptr<veyFileMasterLock> masterLock(const std::string& path);

private:
    static constexpr size_t MinPruneSize = 256;
    vey::refptr<veyCachedFileFactory> m_cachedFileFactory;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<veyFileMasterLock>> m_paths;
    size_t m_pruneAt = MinPruneSize;
};
