/*
 * Serves one local file to the peers that opened it. Each opening is a veyNfsLocalFileRemote with
 * its own file handle, lock level, page queue and held writes. processRequest finds the opening by
 * peer and object id: data requests fill the queue, which doProcess empties one page per call,
 * driven by the host's bytesWritten; writes are held until a sync or until they grow too many.
 * When the file changes, internalInvalidateFileTransmissionState tells the peers which pages are
 * stale. m_mutex guards the list of openings, and each opening's own mutex guards its file and
 * queues.
 */
#include "network/nfs/veyNfsLocalFile.h"

#include "network/file/veyFile.h"
#include "network/file/veyFileFactory.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsHost.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <utility>

using veyNfsMessages::Message;
using veyNfsMessages::PageSize;

veyNfsLocalFileRemote::veyNfsLocalFileRemote(const vey::refptr<veyNfsHost>& host, quint32 objectId,
                                             const vey::refptr<veyFile>& file)
    : m_host(host), m_objectId(objectId), m_file(file)
{
}

// Gives up the lock the peer may still hold before closing, so a peer that released the file or
// vanished leaves none behind.
veyNfsLocalFileRemote::~veyNfsLocalFileRemote()
{
    if (m_file) {
        m_file->lock(veyFileLock::NONE);
        m_file->close();
    }
}

// Sends one thing per call: the file info while it is pending, otherwise the next queued page. The
// bytesWritten signal of a finished write brings the next call, so a long queue goes out piece by
// piece.
bool veyNfsLocalFileRemote::doProcess()
{
    // Gives up instead of waiting when the opening is in use, for instance while an invalidation
    // holds this mutex through a blocking send.
    if (!m_mutex.try_lock())
        return false;
    const bool infoPending = m_infoPending;
    m_mutex.unlock();
    if (!infoPending)
        return sendNextPage();
    const bool sent = sendInfo();
    // A failed send leaves the info pending, so a later call tries it again before any page.
    if (sent) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_infoPending = false;
    }
    return sent;
}

bool veyNfsLocalFileRemote::sendInfo()
{
    Message info = Message::make(veyNfsMessages::eFileInfo, m_objectId);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A file that is missing or could not be opened is reported with flags 0 and size 0; this
        // is how the peer learns of it.
        const bool readable = m_file && m_file->isReadable();
        info.fileFlags = readable ? 1 : 0;
        info.fileSize = readable ? m_file->size() : 0;
    }
    const vey::refptr<veyNfsHost> host = m_host.lock();
    return host && host->sendMessage(info);
}

bool veyNfsLocalFileRemote::sendNextPage()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const veySparseBitArray::Ranges queued = m_queued.ranges();
    if (queued.empty() || !m_file)
        return false;
    // The lowest queued page goes first. It leaves the queue before the read and is put back below
    // if the peer could not be reached.
    const quint64 page = queued.front().first;
    m_queued.clear(page, page);
    const qint64 start = qint64(page) * PageSize;
    const qint64 size = m_file->size();
    // For a file of PageSize + 1 bytes, page 0 gives PageSize bytes, page 1 gives 1, and page 2,
    // starting behind the end, gives 0 instead of a negative count.
    const qint64 count = qBound<qint64>(0, size - start, PageSize);
    Message data = Message::make(veyNfsMessages::eFileData, m_objectId);
    data.offset = start;
    data.data.resize(int(count));
    // The read needs at least a shared lock. One the peer already holds is used and left as it is;
    // one taken just for this page is released after the read.
    const int level = m_file->lockLevel();
    if (level == veyFileLock::NONE && m_file->lock(veyFileLock::SHARED) != veyFileLock::SUCCESS)
        return false;
    m_file->sync();
    bool read = m_file->seek(start);
    if (read && count > 0) {
        const int64_t n = m_file->read(data.data.data(), count);
        read = n >= 0;
        // A short read shrinks the message to the bytes that really came.
        data.data.resize(read ? int(n) : 0);
    }
    if (level == veyFileLock::NONE)
        m_file->lock(veyFileLock::NONE);
    if (!read)
        return false;
    const vey::refptr<veyNfsHost> host = m_host.lock();
    if (host && host->sendMessageBlocking(data)) {
        // Marked only after the blocking send reported success, so m_transmitted lists pages that
        // were written out to the peer.
        m_transmitted.set(quint32(page));
        return true;
    }
    m_queued.set(quint32(page));
    return false;
}

veyNfsLocalFile::veyNfsLocalFile(const QUrl& url, const std::shared_ptr<veyFileFactory>& factory,
                                 const vey::refptr<veyNfs>& service)
    : m_localPath(url.toLocalFile()), m_url(url), m_factory(factory), m_service(service)
{
}

veyNfsLocalFile::~veyNfsLocalFile()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Peers that still have the file open are told that the object is gone.
    for (const std::shared_ptr<veyNfsLocalFileRemote>& remote : m_remotes) {
        if (const vey::refptr<veyNfsHost> host = remote->host())
            host->sendMessage(Message::make(veyNfsMessages::eObjectUnavailable, remote->objectId()));
    }
    m_remotes.clear();
}

int veyNfsLocalFile::remoteCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_remotes.size());
}

int veyNfsLocalFile::remoteCountOf(const veyNfsHost* host) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    for (const std::shared_ptr<veyNfsLocalFileRemote>& remote : m_remotes) {
        // Both sides may be null: passing null counts the openings whose peer no longer exists.
        if (remote->host().get() == host)
            ++count;
    }
    return count;
}

bool veyNfsLocalFile::serves(const veyNfsHost* host, quint32 objectId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::shared_ptr<veyNfsLocalFileRemote>& remote : m_remotes) {
        if (remote->objectId() == objectId && remote->host().get() == host)
            return true;
    }
    return false;
}

void veyNfsLocalFile::addRemote(const vey::refptr<veyNfsHost>& host, quint32 objectId)
{
    if (!host)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A repeated open with the same peer and id keeps the existing opening, with its lock and held
    // writes.
    for (const std::shared_ptr<veyNfsLocalFileRemote>& remote : m_remotes) {
        if (remote->objectId() == objectId && remote->host() == host)
            return;
    }
    const std::shared_ptr<veyFileFactory> factory = m_factory.lock();
    if (!factory)
        return;
    const vey::refptr<veyFile> file = factory->createFile(m_localPath.toUtf8().constData(), 0);
    // Opening for writing would create a missing file: a peer's open never does.
    const bool exists = QFileInfo(m_localPath).isFile();
    // Reading and writing is tried first, then reading alone, so a write-protected file can still
    // be served. If both fail, the opening is added all the same, so that sendInfo can answer the
    // peer.
    if (file && (!exists || (!file->open(veyFile::Raw | veyFile::Read | veyFile::Write) &&
                             !file->open(veyFile::Raw | veyFile::Read))))
        qCWarning(lcFileTransfer) << "failed to open file:" << file->fileName();
    auto remote = std::make_shared<veyNfsLocalFileRemote>(host, objectId, file);
    connect(host.get(), &veyNfsHost::bytesWritten, remote.get(), &veyNfsLocalFileRemote::doProcess);
    // Starts the sending, as no bytesWritten may be due yet. Being queued, it runs after this
    // method has released m_mutex, and Qt discards it if the opening is destroyed first.
    QMetaObject::invokeMethod(remote.get(), "doProcess", Qt::QueuedConnection);
    m_remotes.push_back(remote);
}

bool veyNfsLocalFile::removeRemotesOf(const veyNfsHost* host)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_remotes.remove_if([&](const std::shared_ptr<veyNfsLocalFileRemote>& remote) {
        const vey::refptr<veyNfsHost> own = remote->host();
        // Openings whose peer has already been destroyed are swept out as well. The result tells
        // the caller that nobody has the file open any more.
        return !own || own.get() == host;
    });
    return m_remotes.empty();
}

// Writes the held data to the file in order of arrival, so the later of two writes to one page
// wins. The caller must hold the opening's mutex and have m_syncing set. On a failed write the
// whole list stays, and a retry starts again at its first entry, which puts the same bytes in the
// same places.
bool veyNfsLocalFile::applyWrites(veyNfsLocalFileRemote& remote)
{
    veyFile* file = remote.m_file.get();
    if (!file)
        return false;
    for (const veyNfsLocalFileRemote::Write& write : qAsConst(remote.m_pendingWrites)) {
        if (!file->seek(write.offset)) {
            qCritical() << "Failed to seek" << file->fileName() << file->size() << write.offset << PageSize;
            return false;
        }
        // The peer wrote this page, so it already has the content: a write at 3 * PageSize marks
        // page 3.
        remote.m_transmitted.set(quint32(write.offset / PageSize));
        const int64_t written = file->write(write.data.constData(), write.data.size());
        if (written < 0) {
            qCritical() << "Failed writing to:" << file->fileName();
            return false;
        }
        if (written < write.data.size()) {
            qCritical() << "Did not write whole data package to file.";
            return false;
        }
        const int64_t position = file->pos();
        // The handle must stand right behind the data; any other position means that it went
        // elsewhere.
        if (position != write.offset + written) {
            qCritical("Data written to wrong place in file. (offset: %llu, bWritten: %lld, dSize: %d, "
                      "newPos: %lld)",
                      static_cast<unsigned long long>(write.offset), static_cast<long long>(written),
                      write.data.size(), static_cast<long long>(position));
            return false;
        }
    }
    remote.m_pendingWrites.clear();
    remote.m_pendingBytes = 0;
    return file->flush() == 0;
}

bool veyNfsLocalFile::processRequest(const Message& message, veyNfsHost* host)
{
    std::shared_ptr<veyNfsLocalFileRemote> remote;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_remotes.begin(); it != m_remotes.end(); ++it) {
            // Both must match, as object ids alone do not tell two peers apart.
            if ((*it)->objectId() == message.objectId && (*it)->host().get() == host) {
                if (message.type == veyNfsMessages::eFileRelease) {
                    m_remotes.erase(it);
                    return false;
                }
                // The shared pointer keeps the opening alive after m_mutex is released, even if
                // another thread removes it from the list meanwhile.
                remote = *it;
                break;
            }
        }
    }
    if (!remote)
        return false;
    const vey::refptr<veyNfsHost> peer = remote->host();
    switch (message.type) {
    case veyNfsMessages::eFileDataRequest: {
        std::lock_guard<std::mutex> lock(remote->m_mutex);
        const veySparseBitArray::Ranges ranges = message.requestedPages.ranges();
        for (const veyNfsLocalFileRemote::Write& write : qAsConst(remote->m_pendingWrites)) {
            // Such a page is read from the file, which does not have the held write yet; the
            // request is logged and still served.
            if (message.requestedPages.contains(quint64(write.offset / PageSize)))
                qCritical() << "Data request during write!";
        }
        // Pages past the file's end answer empty; only the one right after it is worth
        // sending, so a range reaching far beyond costs nothing.
        const qint64 size = remote->m_file ? remote->m_file->size() : 0;
        // For PageSize + 1 bytes this is (PageSize / PageSize) + 1 = 2: pages 0 and 1 hold data
        // and page 2 answers empty. An empty file gives 0, so just page 0 is answered.
        const quint64 lastUseful = size > 0 ? quint64((size - 1) / PageSize) + 1 : 0;
        for (const veySparseBitArray::Range& range : ranges) {
            if (range.first <= lastUseful)
                remote->m_queued.setRange(range.first, std::min(range.last, lastUseful));
        }
        QMetaObject::invokeMethod(remote.get(), "doProcess", Qt::QueuedConnection);
        return true;
    }
    case veyNfsMessages::eFileWriteRequest: {
        if (message.offset < 0 || message.offset % PageSize != 0) {
            qCritical() << "Write request data offset was not aligned to block boundary";
            return false;
        }
        // Subtracting on the right keeps the check from overflowing, which offset + size could do
        // for an offset near the type's limit.
        if (message.offset > MaxFileSize - message.data.size()) {
            qCritical() << "Write request beyond the largest file size refused:" << message.offset;
            std::lock_guard<std::mutex> lock(remote->m_mutex);
            remote->m_writeLost = true;
            return false;
        }
        bool applied = false;
        {
            std::lock_guard<std::mutex> lock(remote->m_mutex);
            // When this write would pass the byte limit, or the list is full, the earlier ones go
            // to the file first; this one is then held in the emptied list.
            if (remote->m_pendingBytes + message.data.size() > MaxPendingWriteBytes ||
                remote->m_pendingWrites.size() >= MaxPendingWrites) {
                remote->m_syncing = true;
                applied = applyWrites(*remote);
                remote->m_syncing = false;
                if (!applied) {
                    // Held writes that cannot be applied stay for the sync to try again; this
                    // one would grow them without end.
                    qCritical() << "Peer's writes could not be applied; a write is dropped:" << m_localPath;
                    // Remembered until the next sync, which then reports failure: a single write
                    // has no answer of its own here.
                    remote->m_writeLost = true;
                    return false;
                }
            }
            remote->m_pendingWrites.append({message.offset, message.data});
            remote->m_pendingBytes += message.data.size();
        }
        // Announced after the opening's mutex is released, because a receiver that invalidates
        // pages takes m_mutex and then the mutex of each opening.
        if (applied) {
            if (const vey::refptr<veyNfs> service = m_service.lock())
                emit service->fileChanged(m_localPath);
        }
        return false;
    }
    case veyNfsMessages::eFileSyncRequest: {
        bool synced = false;
        {
            std::lock_guard<std::mutex> lock(remote->m_mutex);
            remote->m_syncing = true;
            synced = applyWrites(*remote);
            remote->m_syncing = false;
            // Reading the flag also resets it, so a loss fails one sync and the next is judged by
            // its own writes.
            if (std::exchange(remote->m_writeLost, false)) {
                qCritical() << "A sync of" << m_localPath << "misses writes that were refused";
                synced = false;
            }
        }
        // Sent even after a failure, since some of the writes may have reached the file before it.
        if (const vey::refptr<veyNfs> service = m_service.lock())
            emit service->fileChanged(m_localPath);
        return synced;
    }
    case veyNfsMessages::eFileLockRequest: {
        Message answer = Message::make(veyNfsMessages::eFileLockResponse, remote->objectId());
        answer.lockLevel = message.lockLevel;
        {
            std::lock_guard<std::mutex> lock(remote->m_mutex);
            veyFile* file = remote->m_file.get();
            const qint64 size = file ? file->size() : 0;
            if (size > 0) {
                const quint64 lastPage = quint64((size - 1) / PageSize);
                const veySparseBitArray::Ranges sent = remote->m_transmitted.ranges();
                // This only logs and does not refuse the lock. With six pages of which 0 to 3 and
                // 5 were sent, the first range ends at 3, before the last page 5, so the message
                // appears.
                if (sent.empty() || sent.front().first != 0 || sent.front().last < lastPage)
                    qCDebug(lcFileTransferDetailed)
                        << "In the file to be locked are parts, which were never transmitted to the remote ("
                        << (file ? file->fileName() : "") << ")";
            }
            // The level is set on this opening's own handle, so peers compete for the file as
            // separate openers. Without a file the result is -1.
            answer.lockResult = file ? qint8(file->lock(veyFileLock::Level(message.lockLevel))) : qint8(-1);
        }
        if (peer)
            peer->sendMessage(answer);
        return false;
    }
    case veyNfsMessages::eFileTruncateRequest: {
        Message answer = Message::make(veyNfsMessages::eFileTruncateResponse, remote->objectId());
        {
            std::lock_guard<std::mutex> lock(remote->m_mutex);
            // Tells the invalidation that this mutex is already held, in case the resize leads
            // there on the same thread; locking again would hang.
            remote->m_truncating = true;
            veyFile* file = remote->m_file.get();
            // A negative or too large size fails before the file is touched; the answer then
            // carries the unchanged size.
            answer.truncateResult = file && message.truncateSize >= 0 &&
                                    message.truncateSize <= MaxFileSize && file->resize(message.truncateSize);
            answer.truncatedSize = file ? file->size() : 0;
            remote->m_truncating = false;
        }
        if (peer)
            peer->sendMessageBlocking(answer);
        return answer.truncateResult;
    }
    case veyNfsMessages::eFileDeleteRequest: {
        Message answer = Message::make(veyNfsMessages::eFileDeleteResponse, remote->objectId());
        {
            std::lock_guard<std::mutex> lock(remote->m_mutex);
            answer.deleteResult = remote->m_file && remote->m_file->remove() == 0;
        }
        if (peer)
            peer->sendMessage(answer);
        // The list entry goes only after a successful delete. The local pointer still holds the
        // opening, so its file is closed on return, after m_mutex is released.
        if (answer.deleteResult) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_remotes.remove(remote);
        }
        return answer.deleteResult;
    }
    default:
        return false;
    }
}

void veyNfsLocalFile::internalInvalidateFileTransmissionState(veySparseBitArray changed)
{
    const veySparseBitArray::Ranges ranges = changed.ranges();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::shared_ptr<veyNfsLocalFileRemote>& remote : m_remotes) {
        // This opening's own held writes are causing the change, so its peer has the content
        // already. Its mutex is also held during applyWrites, and waiting for it from there would
        // never end.
        if (remote->m_syncing)
            continue;
        std::unique_lock<std::mutex> remoteLock(remote->m_mutex, std::defer_lock);
        // A truncating opening is told as well, but without locking, as the truncate request holds
        // its mutex throughout the resize.
        if (!remote->m_truncating)
            remoteLock.lock();
        for (const veySparseBitArray::Range& range : ranges)
            remote->m_transmitted.clear(range.first, range.last);
        Message invalid = Message::make(veyNfsMessages::eFileDataInvalid, remote->objectId());
        invalid.invalidPages.assignRanges(ranges);
        // Sent along with the pages so that the peer also learns of a file that grew or shrank.
        invalid.currentSize = remote->m_file ? remote->m_file->size() : 0;
        if (const vey::refptr<veyNfsHost> host = remote->host())
            host->sendMessageBlocking(invalid);
    }
}
