/*
 * Turns paths into file objects whose locks are arbitrated per path and, on a caching factory,
 * wraps them in cached files. createFile makes the plain file, then wrapInCache and
 * createCachedFile test that it opens and that its size fits the temp folder's drive; when a test
 * fails, the caller gets the plain file. The path table belongs to one factory under m_mutex,
 * while the storage root and the free-space query are shared by the whole process under
 * g_seamMutex.
 */
#include "network/file/veyFileFactory.h"

#include "network/file/veyCachedFile.h"
#include "network/file/veyStdFile.h"
#include "core/util/LoggingCategories.h"
#include "core/util/SysRoot.h"

#include <QString>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

std::mutex g_seamMutex;
std::string g_internalStorageRoot;
veyFileFactory::FreeSpaceFunction g_freeSpace;

uint64_t statvfsFreeSpace(const std::string& folder)
{
    struct statvfs64 status;
    if (::statvfs64(folder.c_str(), &status) != 0)
        return 0;
    // Widened before multiplying, so a large drive cannot overflow a 32-bit type: 1000 blocks of
    // 4096 bytes give 4,096,000.
    return uint64_t(status.f_bavail) * uint64_t(status.f_frsize);
}

} // namespace

// Runs when a caching factory dies and drops its reference.
veyCachedFileFactory::~veyCachedFileFactory()
{
    veyFileFactory::removeTempFolder();
}

veyFileFactory::veyFileFactory(bool caching)
{
    if (caching) {
        m_cachedFileFactory = vey::makeRefcounted<veyCachedFileFactory>();
        // Called for its side effect. A failure is only logged, and createCachedFile calls
        // tempFolder again later.
        tempFolder();
    }
}

veyFileFactory::~veyFileFactory() = default;

std::shared_ptr<veyFileMasterLock> veyFileFactory::masterLock(const std::string& path)
{
    // Every path ever asked for (peers name any they like) would stay in the table: the locks
    // of paths that no file object holds any more go once the table has doubled.
    if (m_paths.size() >= m_pruneAt && !m_paths.count(path)) {
        for (auto it = m_paths.begin(); it != m_paths.end();) {
            // Lock records point to their master weakly, so the use count stays 1 even while files
            // exist; hasHolders is what shows that a path is still in use.
            if (it->second.use_count() == 1 && !it->second->hasHolders())
                it = m_paths.erase(it);
            else
                ++it;
        }
        // With 200 paths left the next pruning waits for 400; with 80 left it waits for 256, so a
        // small table is not scanned over and over.
        m_pruneAt = std::max<size_t>(MinPruneSize, 2 * m_paths.size());
    }
    // The key is the path's text as given, so only equal spellings share a master lock. A new key
    // starts with a null pointer, filled at once.
    std::shared_ptr<veyFileMasterLock>& master = m_paths[path];
    if (!master)
        master = std::make_shared<veyFileMasterLock>();
    return master;
}

size_t veyFileFactory::pathCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paths.size();
}

vey::refptr<veyFile> veyFileFactory::createFile(const char* path, int options)
{
    vey::refptr<veyFile> file;
    {
        // masterLock needs this mutex. Once createLock has registered the record, the entry counts
        // as held and pruning leaves it alone.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<veyFileLock> record = masterLock(path)->createLock();
        file = vey::makeRefcounted<veyStdFile>(path, std::move(record));
    }
    // Wrapping opens the source and starts a thread whose copy comes back through
    // createFile, so the path table is not held meanwhile.
    if (m_cachedFileFactory && (options & CacheFile))
        return wrapInCache(file, false);
    return file;
}

vey::refptr<veyFile> veyFileFactory::wrapInCache(const vey::refptr<veyFile>& file, bool readThroughOnly)
{
    if (!m_cachedFileFactory)
        return file;
    // shared_from_this needs a factory owned by a std::shared_ptr; otherwise it throws.
    vey::refptr<veyFile> cached = createCachedFile(file, shared_from_this(), readThroughOnly);
    return cached ? cached : file;
}

vey::refptr<veyFile> veyFileFactory::createCachedFile(const vey::refptr<veyFile>& source,
                                                      std::shared_ptr<veyFileFactory> factory,
                                                      bool readThroughOnly)
{
    // Opened just to prove that it can be read and to learn its size, then closed before the
    // cached file takes it over.
    if (!source || !source->open(veyFile::Read | veyFile::Raw))
        return vey::refptr<veyFile>();
    const int64_t size = source->size();
    source->close();
    const uint64_t available = freeSpace(tempFolder());
    // With 10,000 bytes free, a source of 10,000 is accepted and one of 10,001 is not. A negative
    // size is caught before the cast would make it huge.
    if (size < 0 || available < uint64_t(size)) {
        qCInfo(lcFileCaching) << "Couldn't cache file" << source->fileName();
        return vey::refptr<veyFile>();
    }
    return vey::makeRefcounted<veyCachedFile>(source, std::move(factory), readThroughOnly);
}

std::string veyFileFactory::tempFolder()
{
    std::string root;
    {
        std::lock_guard<std::mutex> lock(g_seamMutex);
        root = g_internalStorageRoot;
    }
    if (root.empty())
        root = vey::devicePath(QStringLiteral("/media/kb90-internal")).toStdString();
    const std::string path = root + "/KestrelTempFiles";
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || status.type() == std::filesystem::file_type::not_found) {
        qCInfo(lcFileCaching) << "Creating temp folder for temp files:" << path.c_str();
        // One level only: without the internal drive nothing is made elsewhere.
        if (!std::filesystem::create_directory(path, error))
            qCCritical(lcFileCaching) << "Failed to create temp files folder:" << path.c_str();
    }
    // Returned even when the folder could not be made; statvfs64 then fails on it and counts as 0
    // bytes free, so a source with content stays uncached.
    return path;
}

void veyFileFactory::removeTempFolder()
{
    const std::string path = tempFolder();
    try {
        // The error_code overload reports a failed deletion instead of throwing, which matters
        // because a destructor calls this.
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (error)
            qCCritical(lcFileCaching).noquote()
                << "Failed to delete tempFolder:" << QString::fromStdString(path)
                << " because of: " << QString::fromStdString(error.message());
    } catch (const std::filesystem::filesystem_error& e) {
        qCWarning(lcFileCaching) << "Failed to delete tempFolder:" << e.what();
    }
}

void veyFileFactory::setInternalStorageRoot(const std::string& root)
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    g_internalStorageRoot = root;
}

void veyFileFactory::setFreeSpaceFunction(FreeSpaceFunction function)
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    g_freeSpace = std::move(function);
}

uint64_t veyFileFactory::freeSpace(const std::string& folder)
{
    // Copied out so that the replacement runs without the mutex and may call the setters itself.
    FreeSpaceFunction function;
    {
        std::lock_guard<std::mutex> lock(g_seamMutex);
        function = g_freeSpace;
    }
    return function ? function(folder) : statvfsFreeSpace(folder);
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
        // Both bits are needed: 0600 passes, 0400 and 0200 do not.
        return (status.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
    default:
        return false;
    }
}

int veyFileFactory::removeFile(const vey::refptr<veyFile>& file)
{
    return file ? file->remove() : -1;
}
