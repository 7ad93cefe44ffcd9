#include "network/file/veyStdFile.h"

#include "core/util/LoggingCategories.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Empty for a regular file of a real file system; else why it is not opened. Devices,
// FIFOs and sockets would block or never end, and the "files" of procfs and sysfs are views
// of the running system, not content.
QString notARegularFile(int handle)
{
    struct stat64 status;
    if (::fstat64(handle, &status) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a regular file");
    struct statfs system;
    if (::fstatfs(handle, &system) == 0 &&
        (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC))
        return QStringLiteral("a file of the running system, not content");
    return QString();
}

} // namespace

veyStdFile::veyStdFile(const std::string& path, std::shared_ptr<veyFileLock> lock)
    : m_path(path), m_file(QString::fromStdString(path)), m_lock(std::move(lock))
{
}

veyStdFile::~veyStdFile()
{
    m_file.close();
    if (m_lock) {
        if (std::shared_ptr<veyFileMasterLock> master = m_lock->master().lock())
            master->removeLock(m_lock.get());
    }
}

bool veyStdFile::open(int flags)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QIODevice::OpenMode mode = QIODevice::NotOpen;
    if (flags & Read)
        mode |= QIODevice::ReadOnly;
    if (flags & Write)
        mode |= QIODevice::WriteOnly;
    if (flags & Append)
        mode |= QIODevice::Append;
    if (flags & Truncate)
        mode |= QIODevice::Truncate;
    if (!(flags & Raw))
        mode |= QIODevice::Text;
    // Writes go straight to the file: a write that waits in a buffer reaches the file
    // after later writes through other objects, and a database journal must be there
    // before the pages it protects are overwritten.
    if (flags & Write)
        mode |= QIODevice::Unbuffered;
    // Opening through a handle drops the QFile's name; every open starts from the path.
    if (!m_file.isOpen())
        m_file.setFileName(QString::fromStdString(m_path));
    // The descriptor is ours: QFile truncates a file opened for writing alone, and it would
    // wait for ever in the open of a FIFO. Only Truncate may truncate, and only a regular
    // file is opened at all.
    int access = O_RDONLY;
    if ((flags & Read) && (flags & Write))
        access = O_RDWR;
    else if (flags & Write)
        access = O_WRONLY;
    int osFlags = access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (flags & (Write | Append))
        osFlags |= O_CREAT;
    if (flags & Truncate)
        osFlags |= O_TRUNC;
    if (flags & Append)
        osFlags |= O_APPEND;
    int handle;
    do
        handle = ::open(m_path.c_str(), osFlags, 0666);
    while (handle < 0 && errno == EINTR);
    QString refusal;
    if (handle < 0) {
        refusal = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        refusal = notARegularFile(handle);
        // Reads and writes of a regular file block as they should.
        if (refusal.isEmpty() && ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK) != 0)
            refusal = QString::fromLocal8Bit(std::strerror(errno));
    }
    bool opened = refusal.isEmpty() && m_file.open(handle, mode, QFileDevice::AutoCloseHandle);
    if (handle >= 0 && !opened)
        ::close(handle);
    if (!opened) {
        if (refusal.isEmpty())
            refusal = m_file.errorString();
        qCDebug(lcFileStd).noquote() << "Failed to open file (" + QString::fromStdString(m_path) +
                                            "). Error message is:" + refusal;
        return false;
    }
    if (mode & QIODevice::WriteOnly)
        m_file.seek(m_file.size());
    return true;
}

void veyStdFile::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file.close();
}

vey::refptr<veyFile> veyStdFile::clone()
{
    std::shared_ptr<veyFileLock> record;
    if (m_lock) {
        if (std::shared_ptr<veyFileMasterLock> master = m_lock->master().lock())
            record = master->createLock();
    }
    return vey::makeRefcounted<veyStdFile>(m_path, record);
}

int64_t veyStdFile::read(void* data, int64_t maxSize)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.read(static_cast<char*>(data), maxSize);
}

int64_t veyStdFile::write(const void* data, int64_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int64_t written = m_file.write(static_cast<const char*>(data), size);
    if (written < 0)
        qCCritical(lcFileStd).noquote()
            << "Failed writing to file " + QString::fromStdString(m_path) + ": Error:" + m_file.errorString();
    return written;
}

int64_t veyStdFile::readAt(void* data, int64_t maxSize, int64_t offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Straight from the file with one call: a read buffer of this object may hold bytes
    // that another object of the same file has overwritten since.
    const int handle = m_file.handle();
    if (handle < 0)
        return -1;
    int64_t done = 0;
    while (done < maxSize) {
        const ssize_t count = ::pread64(handle, static_cast<char*>(data) + done,
                                        static_cast<std::size_t>(maxSize - done), offset + done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        done += count;
    }
    return done;
}

int64_t veyStdFile::writeAt(const void* data, int64_t size, int64_t offset)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int handle = m_file.handle();
        // A file opened for writing writes through (see open); one that appends goes the
        // long way, which appends as well.
        if (handle >= 0 && (m_file.openMode() & QIODevice::Unbuffered) &&
            !(m_file.openMode() & QIODevice::Append)) {
            ssize_t count;
            do
                count = ::pwrite64(handle, data, static_cast<std::size_t>(size), offset);
            while (count < 0 && errno == EINTR);
            if (count < 0)
                qCCritical(lcFileStd).noquote()
                    << "Failed writing to file " + QString::fromStdString(m_path) +
                           ": Error:" + QString::fromLocal8Bit(std::strerror(errno));
            return count;
        }
    }
    return veyFile::writeAt(data, size, offset);
}

bool veyStdFile::seek(int64_t position)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.seek(position);
}

int veyStdFile::flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.flush() ? 0 : -1;
}

int veyStdFile::sync()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A flush only reaches the kernel; without fsync a commit does not survive a
    // power cut.
    if (!m_file.flush())
        return -1;
    const int handle = m_file.handle();
    return handle >= 0 && ::fsync(handle) == 0 ? 0 : -1;
}

int64_t veyStdFile::pos()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.pos();
}

int64_t veyStdFile::size()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.size();
}

bool veyStdFile::isReadable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.isReadable();
}

bool veyStdFile::isWritable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.isWritable();
}

bool veyStdFile::resize(int64_t newSize)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.resize(newSize);
}

int veyStdFile::remove()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(QString::fromStdString(m_path));
    return m_file.remove() ? 0 : -1;
}

veyFileLock::LockResult veyStdFile::lock(veyFileLock::Level level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::shared_ptr<veyFileMasterLock> master = m_lock ? m_lock->master().lock() : nullptr;
    if (!master)
        return veyFileLock::FAILED;
    return master->lock(*m_lock, level);
}

int veyStdFile::lockLevel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_lock)
        return veyFileLock::NONE;
    std::shared_ptr<veyFileMasterLock> master = m_lock->master().lock();
    return master ? master->levelOf(*m_lock) : m_lock->level();
}
