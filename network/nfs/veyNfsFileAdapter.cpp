/*
 * Gives one user of a shared remote file an open state, position and lock record of its own.
 * Reads, writes and truncations are passed to the file, and the position advances by what they
 * return. m_mutex is held through each call, so a slow peer blocks other calls on the same adapter
 * as well. Writes only mark the adapter as modified; flush or close makes the file send them.
 */
#include "network/nfs/veyNfsFileAdapter.h"

#include "network/nfs/veyNfsFile.h"
#include "network/nfs/veyNfsLock.h"

#include <QDeadlineTimer>
#include <QDebug>

veyNfsFileAdapter::veyNfsFileAdapter(const vey::refptr<veyNfsFile>& file)
    : m_file(file), m_name(file->url().toString().toStdString()), m_record(file->fileLock()->createRecord())
{
}

// Closes first, since that may sync and lower the lock level, and only then looks at the level and
// removes the record.
veyNfsFileAdapter::~veyNfsFileAdapter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        closeLocked();
    }
    if (m_record->level() != veyFileLock::NONE)
        qWarning() << "Deleting locked lock!";
    m_file->fileLock()->removeRecord(m_record);
    m_file->pruneAdapters();
}

bool veyNfsFileAdapter::open(int flags)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_position = 0;
    if (!m_file->isUnavailable()) {
        // A connected peer that never answers the open must not hold the caller for ever.
        const QDeadlineTimer limit(OpenLimitMs);
        // Repeats the request about once a second, as waitForState may return without a status.
        // The limit or the loss of the peer also ends the loop, and m_open then stays false.
        while (m_file->status() == veyNfsFile::Uninitialized && !m_file->isUnavailable() &&
               !limit.hasExpired()) {
            m_file->sendFileRequest();
            m_file->waitForState(1000);
        }
    }
    m_writable = flags & Write;
    m_open = m_file->status() == veyNfsFile::Open;
    // Write alone empties the file, as does Truncate; Write with Read or with AtEnd keeps the
    // content.
    if ((flags & Truncate) || ((flags & Write) && !(flags & Read) && !(flags & AtEnd)))
        return m_file->truncate(0) && m_open;
    if (flags & AtEnd)
        m_position = m_file->size();
    return m_open;
}

void veyNfsFileAdapter::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    closeLocked();
}

// Needs m_mutex held, which is why close and the destructor share it. Closing twice does nothing.
void veyNfsFileAdapter::closeLocked()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_modified) {
        // The written pages are sent under an exclusive lock, which is given up afterwards whether
        // or not the sync worked.
        if (m_file->fileLock()->setLevel(m_record, veyFileLock::EXCLUSIVE) == veyFileLock::SUCCESS) {
            if (m_file->sync() == 0)
                m_modified = false;
            m_file->fileLock()->lowerLevel(m_record, veyFileLock::NONE);
        } else {
            qWarning() << "Failed syncing file on close" << m_name.c_str();
        }
    }
    m_position = 0;
}

// The clone shares the file but gets a lock record of its own from the constructor; position and
// open state are not carried over.
vey::refptr<veyFile> veyNfsFileAdapter::clone()
{
    return vey::makeRefcounted<veyNfsFileAdapter>(m_file);
}

int64_t veyNfsFileAdapter::read(void* data, int64_t maxSize)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return -1;
    const int64_t n = m_file->read(uint64_t(m_position), data, maxSize);
    if (n >= 0)
        m_position += n;
    return n;
}

int64_t veyNfsFileAdapter::write(const void* data, int64_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return -1;
    const int64_t n = m_file->write(uint64_t(m_position), data, size);
    if (n > 0) {
        m_modified = true;
        m_position += n;
    } else if (n < 0) {
        qCritical() << "Failed to write to a file" << m_name.c_str();
    }
    return n;
}

// The end itself is allowed, so that writing there appends; anything beyond is refused and the
// position stays.
bool veyNfsFileAdapter::seek(int64_t position)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open || position < 0 || position > m_file->size())
        return false;
    m_position = position;
    return true;
}

int veyNfsFileAdapter::flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return -1;
    // After a successful sync the mark is cleared, so close does not sync again without new
    // writes.
    const int result = m_file->sync();
    if (result == 0)
        m_modified = false;
    return result;
}

int64_t veyNfsFileAdapter::pos()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_position;
}

int64_t veyNfsFileAdapter::size()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file->size();
}

bool veyNfsFileAdapter::isReadable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open && m_readable;
}

bool veyNfsFileAdapter::isWritable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open && m_writable;
}

bool veyNfsFileAdapter::resize(int64_t newSize)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file->truncate(newSize);
}

int veyNfsFileAdapter::remove()
{
    // The adapter has to be closed first; deleteFile then checks the other users of the file.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open)
        return -1;
    return m_file->deleteFile() ? 0 : -1;
}

// Levels go through the file's shared lock object, which knows the adapter by its record.
veyFileLock::LockResult veyNfsFileAdapter::lock(veyFileLock::Level level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return veyFileLock::FAILED;
    return m_file->fileLock()->setLevel(m_record, level);
}

int veyNfsFileAdapter::lockLevel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open ? m_record->level() : veyFileLock::NONE;
}
