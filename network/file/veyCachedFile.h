#pragma once

#include "network/file/veyFile.h"
#include "core/thread/Thread.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

class veyFileFactory;

// The state of one caching thread (scoped: the thread's own states share names).
namespace CachingState {
enum : int
{
    Initial = 0,
    Idle = 1,
    Caching = 2,
    Cached = 3,
    Failed = 4,
    Removed = 5,
};
}

class veyFileCachingThreadListener : public virtual vey::Irefcounted
{
public:
    // Runs on the caching thread while it holds its lock exclusively.
    virtual void cachingStateChanged(int state) = 0;
};

// Copies one source file into the temp folder on internal storage (or, read-through,
// only reads it once from start to end to fill the page cache of a remote file).
// Shared by one cached file and its clones.
class veyFileCachingThread : public vey::Thread, public vey::refcounted
{
public:
    veyFileCachingThread(const vey::refptr<veyFile>& source, std::shared_ptr<veyFileFactory> factory,
                         bool readThroughOnly);
    ~veyFileCachingThread() override;

    int state() const { return m_state.load(); }
    const vey::refptr<veyFile>& source() const { return m_source; }
    vey::refptr<veyFile> copy() const;
    // The name the body gave its thread.
    QString threadName() const;
    // Further observers of the state; one must stop watching before it dies.
    void watch(veyFileCachingThreadListener* listener);
    void unwatch(veyFileCachingThreadListener* listener);

private:
    friend class veyCachedFile;

    void run() override;
    bool cloneToTempFile();
    void setState(int state);
    void notifyListeners();
    void wake();
    void removeCopy();
    // Holding the exclusive lock.
    void addListener(veyFileCachingThreadListener* listener);
    void removeListener(veyFileCachingThreadListener* listener);

    vey::refptr<veyFile> m_source;
    vey::refptr<veyFile> m_copy;
    std::shared_ptr<veyFileFactory> m_factory;
    std::atomic<int> m_state{CachingState::Initial};
    // Listeners unregister under the exclusive lock before they die, so the plain
    // pointers are valid while it is held; no strong reference to a cached file is
    // ever taken here, so none can die (and take this thread along) on this thread.
    std::vector<veyFileCachingThreadListener*> m_listeners;
    int m_openCount = 0;
    std::atomic<bool> m_cacheRequested{false};
    std::atomic<bool> m_removeRequested{false};
    const bool m_readThroughOnly;
    mutable std::shared_mutex m_lock;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    mutable std::mutex m_nameMutex;
    QString m_threadName;
};

// Reads like the source until the copy is complete, then reads the copy from the same
// position. Read-only; takes no part in lock arbitration.
class veyCachedFile final : public veyFile, public veyFileCachingThreadListener
{
public:
    veyCachedFile(const vey::refptr<veyFile>& source, std::shared_ptr<veyFileFactory> factory,
                  bool readThroughOnly);
    // A clone on the same caching thread.
    explicit veyCachedFile(const vey::refptr<veyFileCachingThread>& thread);
    ~veyCachedFile() override;

    const char* fileName() const override;
    bool open(int flags) override;
    void close() override;
    vey::refptr<veyFile> clone() override;
    int64_t read(void* data, int64_t maxSize) override;
    int64_t write(const void* data, int64_t size) override;
    bool seek(int64_t position) override;
    int flush() override;
    int sync() override { return 0; }
    int64_t pos() override;
    int64_t size() override;
    bool isReadable() override;
    bool isWritable() override;
    bool resize(int64_t newSize) override;
    int remove() override;
    veyFileLock::LockResult lock(veyFileLock::Level) override { return veyFileLock::SUCCESS; }
    int lockLevel() override { return veyFileLock::NONE; }
    int blockSize() override;

    void cachingStateChanged(int state) override;

    int lastKnownState() const { return m_lastState.load(); }
    const vey::refptr<veyFileCachingThread>& cachingThread() const { return m_thread; }
    // True once reads go to the copy.
    bool readsCopy() const;

private:
    vey::refptr<veyFileCachingThread> m_thread;
    vey::refptr<veyFile> m_active;
    vey::refptr<veyFile> m_sourceClone;
    vey::refptr<veyFile> m_copyClone;
    int m_openFlags = 0;
    std::atomic<int> m_lastState{CachingState::Initial};
    bool m_open = false;
};
