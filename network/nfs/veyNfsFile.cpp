/*
 * Reads and writes a file that lies on a peer, page by page. A read or write takes its pages from
 * the shared cache, which has fillPage fetch those it lacks; fillPage asks the peer and sleeps
 * until messageReceived has copied the answer into the slot. Written pages stay referenced in
 * m_dirty until sync sends them. Locking, truncating and deleting each send a request and wait on
 * a mutex and condition of their own for the response. m_fileMutex guards the page lists and may
 * be taken while m_truncateMutex is held, so the reverse order would deadlock.
 */
#include "network/nfs/veyNfsFile.h"

#include "network/exchange/Host.h"
#include "network/file/veyFile.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsFileAdapter.h"
#include "network/nfs/veyNfsHost.h"
#include "network/nfs/veyNfsLock.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstring>

using veyNfsMessages::Message;
using veyNfsMessages::PageSize;

QDebug operator<<(QDebug debug, veyNfsFile::Status status)
{
    switch (status) {
    case veyNfsFile::Uninitialized:
        return debug << "veyNfsFile::Status::Uninitialized";
    case veyNfsFile::Closed:
        return debug << "veyNfsFile::Status::Closed";
    case veyNfsFile::Open:
        return debug << "veyNfsFile::Status::Open";
    case veyNfsFile::KeepAlive:
        return debug << "veyNfsFile::Status::KeepAlive";
    }
    return debug;
}

// The object id doubles as the cache key, which tells this file's pages from those of other files
// in the shared cache.
veyNfsFile::veyNfsFile(veyNfs* service, const vey::refptr<veyNfsHost>& host,
                       const std::shared_ptr<veyUtils::PageCache>& cache, const QUrl& url, quint32 objectId)
    : veyNfsObject(host, objectId), m_service(service), m_name(url.toString()), m_url(url),
      m_received(std::make_shared<veySparseBitArray>()), m_cache(cache), m_cacheKey(objectId)
{
    // Made in the body because it is handed this: members declared after m_lock, such as
    // m_received and m_cache, are initialised by now.
    m_lock = vey::makeRefcounted<veyNfsLock>(this);
}

veyNfsFile::~veyNfsFile()
{
    // Pages under this key have no further use once the file is gone, and each m_dirty entry still
    // owns a slot reference that has to be given back. Writes not synced by now are dropped, not
    // sent.
    if (m_cache) {
        // Clamped so that a negative size cannot become a huge unsigned page number. A size of
        // exactly two pages gives index 2, one more than the file's last page.
        const quint64 lastPage = quint64(std::max<qint64>(0, m_size.load())) / PageSize;
        m_cache->removePages(m_cacheKey, 0, lastPage);
        for (veyUtils::PageSlot* slot : m_dirty)
            m_cache->releaseSlot(slot);
    }
    m_dirty.clear();
    sendRelease();
}

// Tells the peer that the object id is no longer used. An unavailable object sends nothing, and
// without a connected host the release is only logged.
void veyNfsFile::sendRelease()
{
    if (isUnavailable())
        return;
    const vey::refptr<veyNfsHost> host = this->host();
    const vey::refptr<veyNetworkExchange::Host> peer = host ? host->networkHost() : nullptr;
    if (host && !host->isRemoved() && peer && peer->isConnected())
        host->sendMessage(Message::make(veyNfsMessages::eFileRelease, objectId()));
    else
        qCWarning(lcFileTransfer) << "void veyNfsFile::sendRelease()"
                                  << "failed to send release request for file" << m_url.path();
}

// m_status is atomic so that callers which do not hold m_fileMutex, such as truncate and lock, can
// read it.
veyNfsFile::Status veyNfsFile::status() const
{
    return m_status.load();
}

void veyNfsFile::setKeepAlive(bool keepAlive)
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    m_keepAlive = keepAlive;
}

bool veyNfsFile::isComplete() const
{
    if (isUnavailable())
        return false;
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return m_status == Open && qint64(m_received->indexCount() * PageSize) >= m_size.load();
}

// The references are weak, so the list keeps no adapter alive; entries of destroyed adapters stay
// until pruneAdapters. deleteFile uses the list to find out whether the file is still open
// somewhere.
void veyNfsFile::addAdapter(const vey::refptr<veyFile>& adapter)
{
    std::lock_guard<std::mutex> lock(m_adaptersMutex);
    m_adapters.push_back(vey::WeakRef<veyFile>(adapter));
}

void veyNfsFile::pruneAdapters()
{
    std::lock_guard<std::mutex> lock(m_adaptersMutex);
    m_adapters.remove_if([](const vey::WeakRef<veyFile>& adapter) { return adapter.expired(); });
}

// Asks the peer to open the file and returns at once. The answer comes to messageReceived as
// eFileInfo, which sets status and size and wakes waitForState.
void veyNfsFile::sendFileRequest()
{
    Message request = Message::make(veyNfsMessages::eFileRequest, objectId());
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        // The peer gets the plain path without percent escapes: "a%20b" is sent as "a b".
        request.filePath = m_url.path(QUrl::FullyDecoded);
    }
    if (const vey::refptr<veyNfsHost> host = this->host())
        host->sendMessage(request);
    else
        qCWarning(lcFileTransfer) << "void veyNfsFile::sendFileRequest()"
                                  << "failed to send file request for" << m_url.path();
}

bool veyNfsFile::waitForState(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_fileMutex);
    if (m_status != Uninitialized)
        return true;
    // There is no predicate here, so true means only that something woke the wait, which may also
    // be an invalidation or a spurious wake-up. The caller has to look at the status again, as the
    // adapter's open does in its loop.
    return m_stateChanged.wait_for(lock, std::chrono::milliseconds(milliseconds)) ==
           std::cv_status::no_timeout;
}

// Returns the number of bytes copied, 0 at or past the end, and -1 when the file is not open.
// Another value from getPages than 1 is passed on as it is. KeepAlive gets past the first check,
// so pages can still be read after the peer has gone.
int64_t veyNfsFile::read(uint64_t position, void* data, int64_t length)
{
    uint64_t end = 0;
    uint64_t first = 0;
    uint64_t last = 0;
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (m_status == Uninitialized || m_status == Closed) {
            qCWarning(lcFileTransferRemoteFile) << "int64_t veyNfsFile::read(uint64_t, void*, int64_t)"
                                                << m_name << ", status:" << m_status.load();
            return -1;
        }
        const qint64 size = m_size.load();
        if (length <= 0 || position >= uint64_t(std::max<qint64>(0, size)))
            return 0;
        // Here end is exclusive and cut to the file size, hence end - 1 for the last page: a read
        // that stops exactly on a page border does not fetch the next page. Position PageSize - 2
        // with length 4 gives end PageSize + 2, first 0 and last 1.
        end = std::min<uint64_t>(position + uint64_t(length), uint64_t(size));
        first = position / PageSize;
        last = (end - 1) / PageSize;
    }
    std::vector<veyUtils::PageSlot*> pages;
    // m_fileMutex must be free here: fetching a lacking page runs fillPage, which takes the same
    // non-recursive mutex.
    const int got = m_cache->getPages(this, m_cacheKey, first, last, pages);
    int64_t result = got;
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        // The state is checked again because the peer may have gone while getPages waited.
        if (got == 1 && (!isUnavailable() || m_status == KeepAlive)) {
            auto* out = static_cast<unsigned char*>(data);
            for (veyUtils::PageSlot* page : pages) {
                // Copies the overlap of the page with the wanted range. For position PageSize - 2
                // and length 4, page 0 gives its last two bytes to out + 0 and page 1 its first
                // two to out + 2.
                const uint64_t start = std::max<uint64_t>(position, page->pageIndex * PageSize);
                const uint64_t stop = std::min<uint64_t>(end, (page->pageIndex + 1) * PageSize);
                if (stop > start)
                    std::memcpy(out + (start - position), page->data + (start - page->pageIndex * PageSize),
                                size_t(stop - start));
            }
            result = int64_t(end - position);
        } else if (got == 1) {
            result = -1;
        }
    }
    // The slots that getPages handed out are given back on failure too; otherwise their references
    // would never be dropped.
    for (veyUtils::PageSlot* page : pages)
        m_cache->releaseSlot(page);
    return result;
}

// Changes the cached pages only; the peer learns of it through sync. Returns length, 0 for an
// empty write or a negative value on failure. Unlike read, it refuses an unavailable file even in
// KeepAlive, since the change could no longer be sent.
int64_t veyNfsFile::write(uint64_t position, const void* data, int64_t length)
{
    uint64_t end = 0;
    uint64_t first = 0;
    uint64_t last = 0;
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (m_status == Uninitialized || m_status == Closed) {
            qCWarning(lcFileTransferRemoteFile) << "int64_t veyNfsFile::write(uint64_t, const void*, int64_t)"
                                                << m_name << ", status:" << m_status.load();
            return -1;
        }
        if (length <= 0)
            return 0;
        end = position + uint64_t(length);
        last = (end - 1) / PageSize;
        first = std::min<uint64_t>(position / PageSize, last);
    }
    std::vector<veyUtils::PageSlot*> pages;
    // The pages are fetched before they are changed, because sync sends each from its start: the
    // bytes around a partial write must be the peer's. m_size still has its old value here, so
    // fillPage sees that pages past the old end have nothing to fetch.
    const int got = m_cache->getPages(this, m_cacheKey, first, last, pages);
    int64_t result = got;
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (got == 1 && isUnavailable()) {
            result = -1;
        } else if (got == 1) {
            const auto* in = static_cast<const unsigned char*>(data);
            for (veyUtils::PageSlot* page : pages) {
                const uint64_t start = std::max<uint64_t>(position, page->pageIndex * PageSize);
                const uint64_t stop = std::min<uint64_t>(end, (page->pageIndex + 1) * PageSize);
                if (stop > start)
                    std::memcpy(page->data + (start - page->pageIndex * PageSize), in + (start - position),
                                size_t(stop - start));
                // m_dirty needs a reference of its own, as the one from getPages is released
                // below. A page written twice before a sync is listed twice, with one reference
                // for each entry.
                veyUtils::PageCache::addReference(page);
                m_dirty.push_back(page);
            }
            // A write past the end makes the file longer at once for local readers; a write inside
            // it leaves the size alone.
            if (qint64(end) > m_size.load())
                m_size.store(qint64(end));
            result = length;
        }
    }
    for (veyUtils::PageSlot* page : pages)
        m_cache->releaseSlot(page);
    return result;
}

// Returns 0 when the messages were handed to the host, which does not mean that the peer has
// stored them, and -1 when the file is not open, is unavailable or has no host.
int veyNfsFile::sync()
{
    std::vector<veyUtils::PageSlot*> dirty;
    std::vector<Message> writes;
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (m_status == Uninitialized || m_status == Closed) {
            qCWarning(lcFileTransferRemoteFile)
                << "int veyNfsFile::sync()" << m_name << ", status:" << m_status.load();
            return -1;
        }
        const bool available = !isUnavailable();
        for (veyUtils::PageSlot* page : m_dirty) {
            const qint64 start = qint64(page->pageIndex) * PageSize;
            const qint64 left = m_size.load() - start;
            // The last page is sent only up to the end of the file. With a size of 2 * PageSize +
            // 10, page 2 has 10 bytes left and sends 10, while page 0 sends a full PageSize.
            const int count = left >= 0 && left <= PageSize ? int(left) : PageSize;
            if (m_status > Closed && available) {
                Message write = Message::make(veyNfsMessages::eFileWriteRequest, objectId());
                write.offset = start;
                // QByteArray copies the bytes here, under the mutex, so the slots can be released
                // before the messages are sent and later writes do not alter them.
                write.data = QByteArray(reinterpret_cast<const char*>(page->data), count);
                writes.push_back(write);
            } else {
                qCWarning(lcFileTransferRemoteFile)
                    << "void veyNfsFile::sendWriteRequest(uint64_t, const void*, size_t)" << m_name
                    << ", unavailable (" << m_status.load() << ")";
            }
        }
        dirty.swap(m_dirty);
    }
    for (veyUtils::PageSlot* page : dirty)
        m_cache->releaseSlot(page);
    const vey::refptr<veyNfsHost> host = this->host();
    if (isUnavailable() || status() <= Closed) {
        qCWarning(lcFileTransferRemoteFile)
            << "int veyNfsFile::sendSyncRequest()" << m_name << ", status:" << status();
        return -1;
    }
    if (!host)
        return -1;
    for (const Message& write : writes)
        host->sendMessage(write);
    // Goes out after the page writes, as it asks the peer to sync what they brought.
    host->sendMessage(Message::make(veyNfsMessages::eFileSyncRequest, objectId()));
    return 0;
}

// Asks the peer to set the size and waits for the answer. True needs both a positive answer and a
// resulting size equal to newSize. Only one truncation runs at a time; a second caller gets false
// at once instead of waiting.
bool veyNfsFile::truncate(int64_t newSize)
{
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (m_truncateBusy)
            return false;
        m_truncateBusy = true;
    }
    // Every early return after this point must go through done, or m_truncateBusy stays set and
    // later truncations are refused. It takes m_fileMutex, in places while m_truncateMutex is
    // held, which fixes the lock order.
    const auto done = [this](bool result) {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        m_truncateBusy = false;
        return result;
    };
    const Status now = status();
    if (now == Uninitialized || now == Closed) {
        qCWarning(lcFileTransferRemoteFile)
            << "bool veyNfsFile::truncate(int64_t)" << m_name << ", status:" << now;
        return done(false);
    }
    {
        std::unique_lock<std::mutex> lock(m_truncateMutex);
        // Both are reset before the request goes out, so a time-out reads as a refusal.
        // m_truncateMutex is held from here until the wait, so the response cannot slip in between
        // and be missed.
        m_truncateResult = false;
        m_truncateAnswered = false;
        const vey::refptr<veyNfsHost> host = this->host();
        if (isUnavailable() || now <= Closed) {
            qCWarning(lcFileTransferRemoteFile)
                << "bool veyNfsFile::sendTruncateRequest(int64_t)" << m_name << ", status:" << now;
            return done(false);
        }
        if (!host) {
            qCWarning(lcFileTransfer) << "bool veyNfsFile::sendTruncateRequest(int64_t)"
                                      << "failed to send truncate request:" << m_url.path();
            return done(false);
        }
        Message request = Message::make(veyNfsMessages::eFileTruncateRequest, objectId());
        request.truncateSize = newSize;
        host->sendMessage(request);
        // A connected peer that never answers must not hold the caller for ever.
        m_truncateAnsweredCondition.wait_for(lock, std::chrono::milliseconds(AnswerLimitMs),
                                             [this] { return m_truncateAnswered || isUnavailable(); });
        if (isUnavailable() || !m_truncateResult)
            return done(false);
    }
    std::lock_guard<std::mutex> lock(m_fileMutex);
    m_truncateBusy = false;
    const qint64 size = m_size.load();
    // messageReceived has already stored the new size. Written pages that start at or past it must
    // not be sent by a later sync, so their references are dropped. With a size of PageSize + 1,
    // page 1 stays and page 2 goes; with size 0 all of them go.
    m_dirty.erase(std::remove_if(m_dirty.begin(), m_dirty.end(),
                                 [&](veyUtils::PageSlot* page) {
                                     if (qint64(page->pageIndex) * PageSize < size)
                                         return false;
                                     m_cache->releaseSlot(page);
                                     return true;
                                 }),
                  m_dirty.end());
    return size == newSize;
}

// Refused while an adapter has the file open. Otherwise it waits up to a second for the peer's
// answer, and no answer counts as failure.
bool veyNfsFile::deleteFile()
{
    if (isUnavailable()) {
        qCCritical(lcFileTransferRemoteFile)
            << "bool veyNfsFile::deleteFile()" << m_name << ", status:" << status();
        return false;
    }
    std::list<vey::WeakRef<veyFile>> adapters;
    {
        std::lock_guard<std::mutex> lock(m_adaptersMutex);
        // Works on a copy so that m_adaptersMutex is free in the loop: lock() may yield the last
        // strong reference, and the adapter's destructor then calls pruneAdapters, which takes
        // that mutex.
        adapters = m_adapters;
    }
    for (const vey::WeakRef<veyFile>& weak : adapters) {
        const vey::refptr<veyFile> adapter = weak.lock();
        if (adapter && static_cast<veyNfsFileAdapter*>(adapter.get())->isOpen())
            return false;
    }
    bool deleted = false;
    {
        std::unique_lock<std::mutex> lock(m_deleteMutex);
        const vey::refptr<veyNfsHost> host = this->host();
        if (!host)
            return false;
        // Cleared before sending so that the answer to an earlier request that timed out is not
        // taken for this one's.
        m_deleteAnswered = false;
        host->sendMessage(Message::make(veyNfsMessages::eFileDeleteRequest, objectId()));
        if (!m_deleteAnsweredCondition.wait_for(lock, std::chrono::seconds(1),
                                                [this] { return m_deleteAnswered; })) {
            qCCritical(lcFileTransferRemoteFile)
                << "bool veyNfsFile::deleteFile()" << m_name
                << ", we do not want to wait longer than a second. status:" << status();
            return false;
        }
        deleted = m_deleteResult;
    }
    if (deleted) {
        setIsUnavailable();
        qDebug() << "File" << m_url << "closed because it was deleted";
        std::lock_guard<std::mutex> lock(m_fileMutex);
        // Set explicitly because setIsUnavailable leaves KeepAlive when m_keepAlive is on, and a
        // deleted file must not be readable any more.
        m_status = Closed;
    }
    return deleted;
}

// Asks the peer for a lock level, up to three times with a second's wait each. An unavailable file
// reports SUCCESS without asking. FAILED means that there is no host; a refusal or silence from
// the peer gives BUSY.
veyFileLock::LockResult veyNfsFile::lock(veyFileLock::Level level)
{
    if (isUnavailable())
        return veyFileLock::SUCCESS;
    const Status now = status();
    if (now == Uninitialized || now == Closed)
        qCWarning(lcFileTransferRemoteFile)
            << "veyFileLock::LockResult veyNfsFile::lock(veyFileLock::Level)" << m_name << ", status:" << now;
    std::unique_lock<std::mutex> lock(m_lockMutex);
    const vey::refptr<veyNfsHost> host = this->host();
    if (!host) {
        qCWarning(lcFileTransferRemoteFile) << "Lock failed because no Host available:" << m_name;
        return veyFileLock::FAILED;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_lockAnswered = false;
        if (status() > Closed && !isUnavailable()) {
            Message request = Message::make(veyNfsMessages::eFileLockRequest, objectId());
            request.lockLevel = level;
            host->sendMessage(request);
        } else {
            qCWarning(lcFileTransferRemoteFile) << "void veyNfsFile::sendLockRequest(veyFileLock::Level)"
                                                << m_name << ", status:" << status();
        }
        // Only an answer ends this wait early; a notification without one goes back to sleep.
        // Whether the object became unavailable is looked at once the second is over.
        if (m_lockAnsweredCondition.wait_for(lock, std::chrono::seconds(1),
                                             [this] { return m_lockAnswered; }) ||
            isUnavailable())
            break;
        if (attempt == 2)
            qCCritical(lcFileTransferRemoteFile)
                << "veyFileLock::LockResult veyNfsFile::lock(veyFileLock::Level)"
                << "lock failed";
    }
    if (isUnavailable())
        return veyFileLock::SUCCESS;
    // The answer must name the level asked for; a response for another level counts as BUSY.
    if (m_lockAnswered && m_grantedLevel == level)
        return m_lockResult == veyFileLock::SUCCESS ? veyFileLock::SUCCESS : veyFileLock::BUSY;
    return veyFileLock::BUSY;
}

// Takes the peer's answers and wakes whoever waits for them. Each case locks only the mutex its
// waiters use, so a thread waiting for a lock does not hold up page data.
void veyNfsFile::messageReceived(const Message& message)
{
    switch (message.type) {
    case veyNfsMessages::eFileInfo: {
        {
            std::lock_guard<std::mutex> lock(m_fileMutex);
            // Flags of 0 mean that the peer does not offer the file. The Locked variant is needed
            // as m_fileMutex is already held.
            if (message.fileFlags != 0) {
                m_status = Open;
                m_size.store(message.fileSize);
            } else {
                setIsUnavailableLocked();
            }
            m_stateChanged.notify_all();
        }
        // Done after the block above has released m_fileMutex, because wakeAnswerWaiters takes the
        // truncate mutex.
        if (message.fileFlags == 0)
            wakeAnswerWaiters();
        break;
    }
    case veyNfsMessages::eFileData: {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (m_status != Open)
            return;
        const quint64 index = quint64(message.offset) / PageSize;
        if (m_received->contains(index))
            qWarning() << "Received already known page! (" << m_name << ")";
        // Data is stored only if a fillPage call is waiting for that page; without an entry there
        // is no slot to write to, and the data is dropped.
        const auto pending = m_pending.find(index);
        if (pending != m_pending.end()) {
            // At most one page's worth: a peer cannot write past the slot.
            std::memcpy(pending->second->data, message.data.constData(),
                        size_t(std::min<int>(message.data.size(), PageSize)));
            // The entry goes as soon as the slot is filled, and the bit is set before the
            // notification because fillPage tests it on waking. The bit array takes 32-bit
            // indices, hence the check.
            m_pending.erase(pending);
            if (index <= 0xFFFFFFFFull)
                m_received->set(quint32(index));
        }
        m_dataArrived.notify_all();
        m_stateChanged.notify_all();
        break;
    }
    case veyNfsMessages::eFileDataInvalid: {
        {
            std::lock_guard<std::mutex> lock(m_fileMutex);
            const qint64 oldSize = m_size.load();
            const quint64 lastPage = quint64(std::max<qint64>(0, oldSize)) / PageSize;
            // Invalid pages leave the cache, so the next read fetches them again. Ranges are cut
            // to the last page of the old size, as a range may reach far beyond the file; the new
            // size is stored afterwards.
            for (const veySparseBitArray::Range& range : message.invalidPages.ranges()) {
                m_received->clear(range.first, range.last);
                if (range.first <= lastPage)
                    m_cache->removePages(m_cacheKey, range.first, std::min(range.last, lastPage));
            }
            if (message.currentSize != oldSize)
                m_size.store(message.currentSize);
            m_dataArrived.notify_all();
            m_stateChanged.notify_all();
        }
        // Emitted after m_fileMutex is released, since a directly connected slot may call back
        // into this file.
        if (m_service)
            emit m_service->fileChanged(m_url.path(QUrl::FullyDecoded));
        break;
    }
    case veyNfsMessages::eFileLockResponse: {
        std::lock_guard<std::mutex> lock(m_lockMutex);
        m_lockResult = veyFileLock::LockResult(message.lockResult);
        m_grantedLevel = veyFileLock::Level(message.lockLevel);
        m_lockAnswered = true;
        m_lockAnsweredCondition.notify_one();
        break;
    }
    case veyNfsMessages::eObjectUnavailable:
        // Called without a mutex held, because setIsUnavailable takes m_fileMutex and then the
        // answer mutexes itself.
        setIsUnavailable();
        m_stateChanged.notify_all();
        break;
    case veyNfsMessages::eFileTruncateResponse: {
        std::lock_guard<std::mutex> lock(m_truncateMutex);
        // m_size is atomic because it is stored here under m_truncateMutex and elsewhere under
        // m_fileMutex. The peer's size is taken over whatever the result says.
        m_size.store(message.truncatedSize);
        m_truncateResult = message.truncateResult;
        m_truncateAnswered = true;
        m_truncateAnsweredCondition.notify_all();
        break;
    }
    case veyNfsMessages::eFileDeleteResponse: {
        std::lock_guard<std::mutex> lock(m_deleteMutex);
        m_deleteResult = message.deleteResult;
        m_deleteAnswered = true;
        m_deleteAnsweredCondition.notify_all();
        break;
    }
    default:
        break;
    }
}

void veyNfsFile::setIsUnavailable()
{
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        setIsUnavailableLocked();
    }
    wakeAnswerWaiters();
}

// Notifies under each mutex so that a waiter which has just tested its condition, but does not
// sleep yet, cannot miss it.
void veyNfsFile::wakeAnswerWaiters()
{
    {
        std::lock_guard<std::mutex> lock(m_lockMutex);
        m_lockAnsweredCondition.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_truncateMutex);
    m_truncateAnsweredCondition.notify_all();
}

// Needs m_fileMutex held. Unsent writes are given up, as there is no one left to send them to. The
// status becomes KeepAlive or Closed, depending on setKeepAlive.
void veyNfsFile::setIsUnavailableLocked()
{
    for (veyUtils::PageSlot* page : m_dirty)
        m_cache->releaseSlot(page);
    m_dirty.clear();
    if (m_keepAlive) {
        m_status = KeepAlive;
    } else {
        qCDebug(lcFileTransfer) << "File" << m_url << "closed because setIsUnavailable";
        m_status = Closed;
    }
    // Calls the base version by name: a virtual call would end in this class's override and lock
    // m_fileMutex a second time. The flag is set before the notifications so that woken fillPage
    // calls find it.
    veyNfsObject::setIsUnavailable();
    m_dataArrived.notify_all();
    m_stateChanged.notify_all();
}

// Fetches one page from the peer into the slot and blocks until it is there. The result is 1 when
// the slot can be used, 0 without a host and -1 when the object became unavailable while waiting.
void veyNfsFile::fillPage(veyUtils::PageSlot* slot, int* result)
{
    std::unique_lock<std::mutex> lock(m_fileMutex);
    QElapsedTimer clock;
    clock.start();
    const std::shared_ptr<veySparseBitArray> received = m_received;
    const quint64 index = slot->pageIndex;
    // Nothing is fetched for a page that starts at or past the end, which is how write gets fresh
    // pages for a growing file.
    if ((isUnavailable() && m_status == KeepAlive) || received->contains(index) ||
        qint64(index * PageSize) >= m_size.load()) {
        *result = 1;
        return;
    }
    Message request = Message::make(veyNfsMessages::eFileDataRequest, objectId());
    veySparseBitArray wanted;
    // A page that another call has already asked for is left out of the first request; m_requested
    // remembers these.
    if (!received->contains(index) && !m_requested.contains(index) && index <= 0xFFFFFFFFull)
        wanted.set(quint32(index));
    request.requestedPages = wanted;
    for (const veySparseBitArray::Range& range : wanted.ranges())
        m_requested.setRange(range.first, range.last);
    const vey::refptr<veyNfsHost> host = this->host();
    if (!host) {
        *result = 0;
        return;
    }
    // Registered before the request is sent, so that messageReceived finds the slot when the
    // answer comes. m_fileMutex stays held until the wait below releases it.
    m_pending.emplace(index, slot);
    // Re-asks about once a second while the peer is there; a re-sent request also covers
    // a page another reader's request was for.
    Message resend = request;
    resend.requestedPages.assignRanges({{index, index}});
    host->sendMessage(request);
    int timeouts = 0;
    for (;;) {
        bool sendAgain = false;
        // Every second time-out re-sends: none at 500 ms, one at about 1 s, none at 1.5 s, one at
        // about 2 s. Being woken for another page starts a new 500 ms without counting. The loop
        // has no limit of its own and ends with the page or with the object becoming unavailable.
        if (m_dataArrived.wait_for(lock, std::chrono::milliseconds(500)) == std::cv_status::timeout)
            sendAgain = ++timeouts % 2 == 0;
        if (received->contains(index) || isUnavailable())
            break;
        if (sendAgain)
            host->sendMessage(resend);
    }
    if (isUnavailable()) {
        // The slot belongs to the cache, so no pointer to it may stay in m_pending after the
        // return. On success messageReceived has removed the entry already.
        m_pending.erase(index);
        *result = -1;
        return;
    }
    for (const veySparseBitArray::Range& range : wanted.ranges())
        m_requested.clear(range.first, range.last);
    // The mark only serves to hand over this one page. Left set, it would make a later call for
    // the page, after the cache dropped it, return 1 without fetching anything.
    received->clear(index, index);
    // Released before the pause so that messages and other readers can go on. A fetch that took
    // 300 ms sleeps another 250 ms, one of 40 ms does not sleep.
    lock.unlock();
    // A slow peer slows its reader down rather than being flooded with requests.
    if (clock.elapsed() > 250)
        QThread::msleep(250);
    *result = 1;
}

// An entry lives in m_pending from the request until its data came or the fetch failed.
bool veyNfsFile::isReceiving() const
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return !m_pending.empty();
}
