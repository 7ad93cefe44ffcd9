#pragma once

#include "network/file/veyFile.h"
#include "network/file/veyFileLock.h"
#include "network/nfs/veyNfsObject.h"
#include "network/nfs/veySparseBitArray.h"
#include "core/util/PageCache.h"

#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class veyNfs;
class veyFile;
class veyNfsFileAdapter;
class veyNfsLock;

// A file on another player's drive: its pages come through the shared page cache, which
// asks this object to fetch the ones it lacks from the peer; writes go back on sync.
class veyNfsFile : public veyNfsObject, public veyUtils::IPageFiller
{
public:
    enum Status : qint32
    {
        Uninitialized = -1,
        Closed = 0,
        Open = 1,
        KeepAlive = 2,
    };
    // Opens, locks, truncations and deletions that the peer never answers end after this.
    static constexpr int AnswerLimitMs = 10000;

    veyNfsFile(veyNfs* service, const vey::refptr<veyNfsHost>& host,
               const std::shared_ptr<veyUtils::PageCache>& cache, const QUrl& url, quint32 objectId);
    ~veyNfsFile() override;

    QUrl url() const { return m_url; }
    Status status() const;
    qint64 size() const { return m_size.load(); }
    void setKeepAlive(bool keepAlive);
    bool isComplete() const override;
    // Pages asked for and not yet come.
    bool isReceiving() const override;

    int64_t read(uint64_t position, void* data, int64_t length);
    int64_t write(uint64_t position, const void* data, int64_t length);
    // Sends the written pages and a sync request; does not wait.
    int sync();
    bool truncate(int64_t newSize);
    bool deleteFile();
    veyFileLock::LockResult lock(veyFileLock::Level level);
    void sendFileRequest();
    // Waits up to a second for the answer to the open request; false on a time-out.
    bool waitForState(int milliseconds);

    void messageReceived(const veyNfsMessages::Message& message) override;
    void setIsUnavailable() override;
    void fillPage(veyUtils::PageSlot* slot, int* result) override;

    const vey::refptr<veyNfsLock>& fileLock() const { return m_lock; }
    void addAdapter(const vey::refptr<veyFile>& adapter);
    void pruneAdapters();

private:
    void setIsUnavailableLocked();
    // Wakes lock and truncation waiters; never with the file mutex held (lock order).
    void wakeAnswerWaiters();
    void sendRelease();

    veyNfs* const m_service;
    const QString m_name;
    std::atomic<Status> m_status{Uninitialized};
    const QUrl m_url;
    vey::refptr<veyNfsLock> m_lock;
    std::shared_ptr<veySparseBitArray> m_received;
    veySparseBitArray m_requested;
    std::atomic<qint64> m_size{0};
    std::shared_ptr<veyUtils::PageCache> m_cache;
    const quint64 m_cacheKey;
    std::vector<veyUtils::PageSlot*> m_dirty;
    std::map<quint64, veyUtils::PageSlot*> m_pending;
    std::list<vey::WeakRef<veyFile>> m_adapters;
    veyFileLock::Level m_grantedLevel = veyFileLock::NONE;
    veyFileLock::LockResult m_lockResult = veyFileLock::SUCCESS;
    bool m_deleteResult = false;
    bool m_deleteAnswered = false;
    bool m_keepAlive = false;
    bool m_truncateResult = false;
    bool m_truncateAnswered = false;
    bool m_truncateBusy = false;
    bool m_lockAnswered = false;

    mutable std::mutex m_fileMutex;
    std::condition_variable m_stateChanged;
    std::condition_variable m_dataArrived;
    std::mutex m_lockMutex;
    std::condition_variable m_lockAnsweredCondition;
    std::mutex m_deleteMutex;
    std::condition_variable m_deleteAnsweredCondition;
    std::mutex m_truncateMutex;
    std::condition_variable m_truncateAnsweredCondition;
    std::mutex m_adaptersMutex;
};

QDebug operator<<(QDebug debug, veyNfsFile::Status status);
