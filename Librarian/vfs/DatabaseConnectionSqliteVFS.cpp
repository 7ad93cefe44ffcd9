/*
 * Lets SQLite work on files through the program's file layer. The constructor registers a record
 * of callbacks; SQLite then calls open(), which builds a FileState in the memory SQLite allocated
 * and attaches the method table used for reading, writing, locking and closing. File callbacks
 * find their state behind SQLite's own record, while open, delete and access reach the VFS object
 * through pAppData. Temporary files are created on the local disk, and a process-wide set of their
 * names lets the constructor's sweep tell files in use from leftovers.
 */
#include "Librarian/vfs/DatabaseConnectionSqliteVFS.h"

#include "network/file/veyFileFactory.h"
#include "core/util/SysRoot.h"

#include <sqlite3.h>

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace librarian {

namespace {

// What the VFS keeps per open file, behind SQLite's own record.
struct FileState
{
    explicit FileState(const LoggingObject::Logger& logger) : log(logger, "vfs.file") {}

    LoggingObject log;
    vey::refptr<veyFile> file;
    // Taken from SQLite's flag, or forced for a transient database; close() then removes the file
    // and drops its name from the live set.
    bool deleteOnClose = false;
    // Failures in a row of the file layer's lock; a success or a plain BUSY sets it back to 0, and
    // lockTo() decides by it between BUSY and an I/O error.
    int32_t lockFailures = 0;
    // A journal this open created: its folder entry is made durable at its first sync,
    // or after a power cut the journal of a torn database may be gone.
    bool syncFolder = false;
};

// SQLite allocates szOsFile bytes and hands them to xOpen; the state is built in place.
struct VfsFile
{
    // Must stay the first member: SQLite's pointer to this record is cast to VfsFile, and the
    // state is found behind it.
    sqlite3_file base;
    // Raw bytes, because SQLite allocates the block without running a constructor. open()
    // constructs the state here and close() destroys it by hand.
    alignas(FileState) unsigned char storage[sizeof(FileState)];

    FileState& state() { return *std::launder(reinterpret_cast<FileState*>(storage)); }
};

constexpr int kAllowedNetworkFlags = 0x7D0F;
constexpr int kAllowedLocalFlags = 0x7F1F;
// When one of these bits is set, open() reports the requested mode back to SQLite instead of
// asking the file layer what it granted.
constexpr int kJournalFlags = 0x7800;

// A null path, SQLite's request for a temporary file, counts as local.
bool isNetworkPath(const char* path)
{
    return path && std::strncmp(path, "net://", 6) == 0;
}

VfsFile* vfsFile(sqlite3_file* file)
{
    return reinterpret_cast<VfsFile*>(file);
}

// The constructor stored a pointer of exactly this type as void*; the cast back must name the same
// type, not the base class.
DatabaseConnectionSqliteVFS* owner(sqlite3_vfs* vfs)
{
    return static_cast<DatabaseConnectionSqliteVFS*>(vfs->pAppData);
}

// Names of the temporary files the VFS objects of this process have open: everything
// else of that form in the folder was left by a process that was killed.
std::mutex& liveTemporaryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Holds full paths, not bare file names. Callers keep liveTemporaryMutex() locked for as long as
// they use the returned reference.
std::set<std::string>& liveTemporaryFiles()
{
    static std::set<std::string> names;
    return names;
}

// "12.tmp" passes, ".tmp" fails on its length and "a1.tmp" on its first character, so the sweep
// leaves differently named files in the folder alone.
bool isTemporaryName(const QString& name)
{
    if (!name.endsWith(QLatin1String(".tmp")) || name.size() <= 4)
        return false;
    for (int i = 0; i < name.size() - 4; ++i) {
        if (!name.at(i).isDigit())
            return false;
    }
    return true;
}

// Makes a change of a folder's entries (a file created or removed) durable.
int syncFolderOf(const std::string& path)
{
    // A network folder has no local descriptor that could be flushed, so success is reported
    // without doing anything.
    if (isNetworkPath(path.c_str()))
        return 0;
    const std::size_t slash = path.rfind('/');
    // "/a/b/x.db" gives "/a/b", "/x.db" gives "/", and "x.db" without a slash gives the working
    // folder.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Kept in a variable so that the descriptor is closed after a failed flush too.
    const int result = ::fsync(fd);
    ::close(fd);
    return result;
}

} // namespace

// Static functions, since SQLite's C tables take plain function pointers. The struct is a friend
// of the VFS class because open() needs its lock.
struct VfsCallbacks
{
    // One constant table shared by all open files; what differs per file lives in FileState.
    static const sqlite3_io_methods methods;

    // Creates the temporary file itself, exclusively and without following a link, so
    // that nobody else can have put a file or a link under the chosen name. The VFS
    // lock is held by the caller.
    static std::string createTemporaryFile()
    {
        const std::string folder = DatabaseConnectionSqliteVFS::temporaryFolder();
        ::mkdir(folder.c_str(), 0777);
        // Takes the lowest free number: with 0.tmp and 1.tmp present, the first two tries fail
        // with EEXIST and the third creates 2.tmp.
        for (int n = 0; n < INT_MAX; ++n) {
            const std::string name = folder + "/" + std::to_string(n) + ".tmp";
            const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, 0600);
            // The descriptor served the exclusive creation alone; open() opens the file again by
            // name through the file layer.
            if (fd >= 0) {
                ::close(fd);
                std::lock_guard<std::mutex> lock(liveTemporaryMutex());
                liveTemporaryFiles().insert(name);
                return name;
            }
            // Any other error, such as a missing folder, would come back for each further number.
            // The empty name makes open() return SQLITE_CANTOPEN.
            if (errno != EEXIST)
                return {};
        }
        return {};
    }

    // Checks the flags, finds or creates the name, opens it through the file layer, and constructs
    // the FileState after all steps that can fail. Keep that order: an early return after the
    // construction would leave a state that nobody destroys.
    static int open(sqlite3_vfs* vfs, const char* path, sqlite3_file* file, int flags, int* outFlags)
    {
        DatabaseConnectionSqliteVFS* self = owner(vfs);
        VfsFile* target = vfsFile(file);
        // Null tells SQLite that the open failed and xClose must not be called. It is set before
        // the first return because the memory handed in need not be zeroed.
        target->base.pMethods = nullptr;

        const int allowed = isNetworkPath(path) ? kAllowedNetworkFlags : kAllowedLocalFlags;
        bool deleteOnClose = (flags & SQLITE_OPEN_DELETEONCLOSE) != 0;
        // The request is corrected instead of refused: a transient database without the flag would
        // otherwise stay in the folder after its close.
        if ((flags & SQLITE_OPEN_TRANSIENT_DB) && !deleteOnClose) {
            self->logCritical() << "Transient without SQLITE_OPEN_DELETEONCLOSE!";
            deleteOnClose = true;
        }
        if (flags & ~allowed) {
            self->logCritical() << "Unsupported flag encountered!: " << (flags & ~allowed);
            return SQLITE_IOERR;
        }

        veyFileFactory* factory = self->fileFactory();
        // Deferred, because just the temporary branch takes it; opens of named files do not queue
        // up here.
        std::unique_lock<std::mutex> nameLock(self->m_lock, std::defer_lock);
        std::string name;
        bool existed = false;
        const bool temporary = path == nullptr;
        if (temporary) {
            // Nobody would remove such a nameless file later, so it is refused before one is
            // created.
            if (!(flags & SQLITE_OPEN_TRANSIENT_DB) && !deleteOnClose)
                return SQLITE_ERROR;
            nameLock.lock();
            name = createTemporaryFile();
        } else {
            name = path;
            // The answer is used three times: to refuse an exclusive open, to refuse a missing
            // file without CREATE, and to see below whether this call created a journal.
            existed = factory->access(name.c_str(), 0);
            if ((flags & SQLITE_OPEN_EXCLUSIVE) && existed)
                return SQLITE_IOERR;
            if (!(flags & SQLITE_OPEN_CREATE) && !existed)
                return SQLITE_CANTOPEN;
        }

        // An empty name means that no temporary file could be created; the null pointer then leads
        // to the common failure exit below.
        vey::refptr<veyFile> opened = name.empty() ? nullptr : factory->createFile(name.c_str(), 0);
        bool isOpen = false;
        if (opened) {
            // READWRITE is tested first, so it decides if both flags are set: 28 for it, 12 for
            // READONLY, 4 for neither.
            const int mode = (flags & SQLITE_OPEN_READWRITE) ? 28 : (flags & SQLITE_OPEN_READONLY) ? 12 : 4;
            isOpen = opened->open(mode);
            if (!isOpen && (flags & SQLITE_OPEN_CREATE))
                self->logCritical() << "Should have created the file!";
            // A file that cannot be opened with 28 gets a second try with 12. SQLite accepts a
            // database opened for reading instead of writing if outFlags says so.
            if (!isOpen && (flags & SQLITE_OPEN_READWRITE))
                isOpen = opened->open(12);
        }
        if (nameLock.owns_lock())
            nameLock.unlock();

        if (!isOpen) {
            self->logWarning() << "DatabaseConnectionSqliteVFSCallbacks::open > failed "
                               << (path ? path : name);
            // The file was already created on disk and entered in the live set, so both have to be
            // undone.
            if (temporary && !name.empty())
                forgetTemporaryFile(name, true);
            return SQLITE_CANTOPEN;
        }

        if (outFlags) {
            // A database requested READWRITE but opened read-only is answered with
            // SQLITE_OPEN_READONLY; journals get the requested mode back.
            if (flags & kJournalFlags) {
                if (flags & SQLITE_OPEN_READWRITE)
                    *outFlags = SQLITE_OPEN_READWRITE;
                else if (flags & SQLITE_OPEN_READONLY)
                    *outFlags = SQLITE_OPEN_READONLY;
            } else if (opened->isReadable()) {
                *outFlags = opened->isWritable() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
            }
        }

        // Constructed in SQLite's memory once nothing below can fail; close() ends its life.
        FileState* state = new (target->storage) FileState(self->logger());
        state->file = std::move(opened);
        state->deleteOnClose = deleteOnClose;
        // existed is false for temporary files as well, so they need their own test to be left out
        // here.
        state->syncFolder =
            !existed && !temporary && (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_MASTER_JOURNAL));
        target->base.pMethods = &methods;
        return SQLITE_OK;
    }

    // remove is true when open() failed and the file still lies in the folder; close() passes
    // false, as it has already asked the file layer to remove it.
    static void forgetTemporaryFile(const std::string& name, bool remove)
    {
        if (remove)
            ::unlink(name.c_str());
        std::lock_guard<std::mutex> lock(liveTemporaryMutex());
        liveTemporaryFiles().erase(name);
    }

    static int remove(sqlite3_vfs* vfs, const char* path, int syncDir)
    {
        veyFileFactory* factory = owner(vfs)->fileFactory();
        // A file that is already gone has its own code, so that SQLite can tell it from a removal
        // that failed.
        if (!factory->access(path, 0))
            return SQLITE_IOERR_DELETE_NOENT;
        vey::refptr<veyFile> file = factory->createFile(path, 0);
        if (!file)
            return SQLITE_IOERR;
        if (factory->removeFile(file) != 0)
            return SQLITE_IOERR_DELETE;
        // SQLite asks for this where the removal is the commit.
        if (syncDir && syncFolderOf(path) != 0)
            return SQLITE_IOERR_DIR_FSYNC;
        return SQLITE_OK;
    }

    // The answer travels in *result and the return code stays SQLITE_OK, so an unreachable file
    // counts as absent, not as an error.
    static int access(sqlite3_vfs* vfs, const char* path, int flag, int* result)
    {
        veyFileFactory* factory = owner(vfs)->fileFactory();
        switch (flag) {
        case SQLITE_ACCESS_EXISTS:
            *result = factory->access(path, 0) ? 1 : 0;
            break;
        case SQLITE_ACCESS_READWRITE:
            *result = factory->access(path, 2) ? 1 : 0;
            break;
        case SQLITE_ACCESS_READ:
            *result = factory->access(path, 1) ? 1 : 0;
            break;
        default:
            break;
        }
        return SQLITE_OK;
    }

    static int fullPathname(sqlite3_vfs*, const char* path, int size, char* out)
    {
        if (size <= 0)
            return SQLITE_OK;
        std::strncpy(out, path, static_cast<std::size_t>(size));
        // strncpy writes no terminator when the path fills the buffer, so the last byte is set by
        // hand.
        out[size - 1] = '\0';
        return SQLITE_OK;
    }

    static int randomness(sqlite3_vfs*, int count, char* buffer)
    {
        static std::mt19937 generator;
        // Drawing a number changes the generator, which is shared by all connections and their
        // threads.
        static std::mutex mutex;
        std::lock_guard<std::mutex> lock(mutex);
        std::uniform_int_distribution<int> digit(0, 9);
        for (int i = 0; i < count; ++i)
            buffer[i] = static_cast<char>(digit(generator));
        return SQLITE_OK;
    }

    static int sleep(sqlite3_vfs*, int microseconds)
    {
        // 1500000 microseconds become 1 second and 500000000 nanoseconds; the nanosecond field
        // must stay below one second.
        timespec request{microseconds / 1000000, static_cast<long>(microseconds % 1000000) * 1000};
        timespec remaining{};
        // A signal can end the sleep early; it goes on with the time left, not with the full time
        // again.
        while (nanosleep(&request, &remaining) == -1 && errno == EINTR)
            request = remaining;
        return 0;
    }

    // The result is a Julian day: 43200 seconds after the Unix epoch are half a day, giving
    // 2440588.0.
    static int currentTime(sqlite3_vfs*, double* julianDay)
    {
        // Seconds as a fraction of a day: integer division would put "now" at midnight.
        *julianDay = static_cast<double>(std::time(nullptr)) / 86400.0 + 2440587.5;
        return SQLITE_OK;
    }

    // Closes the file before removing it, and reports success even if the removal fails; that is
    // merely logged. The name then leaves the live set, so a later sweep may take the file.
    static int close(sqlite3_file* file)
    {
        FileState& state = vfsFile(file)->state();
        if (state.file) {
            state.file->close();
            if (state.deleteOnClose && state.file->remove() != 0)
                state.log.logWarning() << "Failed to remove temporary file: " << state.file->fileName();
            // A named file opened with the delete flag is not in the set; erasing its name then
            // does nothing.
            if (state.deleteOnClose)
                forgetTemporaryFile(state.file->fileName(), false);
        }
        // SQLite frees the block without running destructors, so the file reference and the logger
        // are released here. The state must not be used below this line.
        state.~FileState();
        file->pMethods = nullptr;
        return SQLITE_OK;
    }

    static int read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
    {
        FileState& state = vfsFile(file)->state();
        // A file that cannot be read is an I/O error: a zero-filled short read would
        // look to SQLite like a damaged database.
        if (!state.file)
            return SQLITE_IOERR_READ;
        const int64_t count = state.file->readAt(buffer, amount, offset);
        // Tested before the memset, which would start in front of the buffer with a negative
        // count.
        if (count < 0)
            return SQLITE_IOERR_READ;
        if (count == amount)
            return SQLITE_OK;
        // SQLite expects the missing part of a short read to be zeroed: if 100 bytes are wanted
        // and 60 come, bytes 60 to 99 are cleared.
        std::memset(static_cast<char*>(buffer) + count, 0, static_cast<std::size_t>(amount - count));
        return SQLITE_IOERR_SHORT_READ;
    }

    static int write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
    {
        FileState& state = vfsFile(file)->state();
        if (!state.file)
            return SQLITE_IOERR_CLOSE;
        int64_t written = 0;
        // writeAt() may take less than it is offered. 4096 bytes taken as 4000 and 96 need two
        // rounds, with buffer and file offset moving on together.
        while (written < amount) {
            const int64_t count = state.file->writeAt(static_cast<const char*>(buffer) + written,
                                                      amount - written, offset + written);
            // No progress and no error is taken as a full medium; without this exit the loop would
            // not end.
            if (count == 0)
                return SQLITE_FULL;
            if (count < 0)
                return SQLITE_IOERR_WRITE;
            written += count;
        }
        return SQLITE_OK;
    }

    static int truncate(sqlite3_file* file, sqlite3_int64 size)
    {
        FileState& state = vfsFile(file)->state();
        if (!state.file)
            return SQLITE_IOERR_CLOSE;
        return state.file->resize(size) ? SQLITE_OK : SQLITE_IOERR;
    }

    // SQLite's flags ask for different strengths of sync; they are ignored and the file layer gets
    // the same call for all of them.
    static int sync(sqlite3_file* file, int /*flags*/)
    {
        FileState& state = vfsFile(file)->state();
        if (!state.file)
            return SQLITE_IOERR_CLOSE;
        // Flushed and on the medium: the journal must be durable before the database
        // pages it protects are overwritten.
        if (state.file->sync() != 0)
            return SQLITE_IOERR_FSYNC;
        // The contents go first, then the folder entry. The mark is cleared after success, so a
        // failed folder sync is tried again at the next sync.
        if (state.syncFolder) {
            if (syncFolderOf(state.file->fileName()) != 0)
                return SQLITE_IOERR_DIR_FSYNC;
            state.syncFolder = false;
        }
        return SQLITE_OK;
    }

    static int fileSize(sqlite3_file* file, sqlite3_int64* size)
    {
        FileState& state = vfsFile(file)->state();
        if (!state.file)
            return SQLITE_IOERR_CLOSE;
        *size = state.file->size();
        return SQLITE_OK;
    }

    // Serves raising and lowering alike: SQLite's level is translated and handed to the file
    // layer, whose answer becomes a result code.
    static int lockTo(sqlite3_file* file, int level)
    {
        FileState& state = vfsFile(file)->state();
        veyFileLock::Level wanted;
        switch (level) {
        case SQLITE_LOCK_NONE:
            wanted = veyFileLock::NONE;
            break;
        case SQLITE_LOCK_SHARED:
            wanted = veyFileLock::SHARED;
            break;
        case SQLITE_LOCK_RESERVED:
            wanted = veyFileLock::RESERVED;
            break;
        case SQLITE_LOCK_EXCLUSIVE:
            wanted = veyFileLock::EXCLUSIVE;
            break;
        // SQLite passes through PENDING on its way to EXCLUSIVE and does not request it by itself,
        // so it has no translation here.
        case SQLITE_LOCK_PENDING:
            return SQLITE_NOTFOUND;
        default:
            return SQLITE_BUSY;
        }
        const int result = state.file ? state.file->lock(wanted) : veyFileLock::FAILED;
        if (result == veyFileLock::SUCCESS) {
            state.lockFailures = 0;
            return SQLITE_OK;
        }
        // Another connection holding the lock is a normal answer, so it ends a row of failures
        // just as a success does.
        if (result == veyFileLock::BUSY) {
            state.lockFailures = 0;
            return SQLITE_BUSY;
        }
        ++state.lockFailures;
        // Failures one to four in a row are passed off as BUSY, which lets SQLite try again; the
        // fifth and those after it become SQLITE_IOERR.
        if (state.lockFailures <= 4) {
            state.log.logCritical() << "Lock failed, but we have only had " << state.lockFailures
                                    << " so far, so we'll say BUSY instead of FAILED (level:"
                                    << veyFileLock::levelName(wanted) << ")";
            return SQLITE_BUSY;
        }
        state.log.logCritical() << "File locking failed ( Error: "
                                << (result == veyFileLock::FAILED ? veyFileLock::resultName(result) : "")
                                << ", file: " << (state.file ? state.file->fileName() : "")
                                << ", requested level:" << veyFileLock::levelName(wanted) << ")";
        return SQLITE_IOERR;
    }

    static int lock(sqlite3_file* file, int level) { return lockTo(file, level); }
    static int unlock(sqlite3_file* file, int level) { return lockTo(file, level); }

    // The file layer's level, or -1 (logged) when it reports an invalid one.
    static int currentLevel(FileState& state)
    {
        // A state without a file counts as unlocked.
        const int level = state.file ? state.file->lockLevel() : veyFileLock::NONE;
        if (level < veyFileLock::NONE || level > veyFileLock::EXCLUSIVE) {
            state.log.logCritical() << "Lock level was INVALID";
            return -1;
        }
        return level;
    }

    // A level above SHARED gives 1, SHARED or NONE gives 0, and an invalid level an I/O error
    // without touching *result.
    static int checkReservedLock(sqlite3_file* file, int* result)
    {
        FileState& state = vfsFile(file)->state();
        const int level = currentLevel(state);
        if (level < 0)
            return SQLITE_IOERR;
        *result = level > veyFileLock::SHARED ? 1 : 0;
        return SQLITE_OK;
    }

    static int fileControl(sqlite3_file* file, int operation, void* argument)
    {
        FileState& state = vfsFile(file)->state();
        switch (operation) {
        // EXCLUSIVE is translated by name, because SQLite's numbering has PENDING before it; lower
        // levels go out as the file layer numbers them.
        case SQLITE_FCNTL_LOCKSTATE: {
            const int level = currentLevel(state);
            if (level < 0)
                return SQLITE_IOERR;
            *static_cast<int*>(argument) = level == veyFileLock::EXCLUSIVE ? SQLITE_LOCK_EXCLUSIVE : level;
            return SQLITE_OK;
        }
        case SQLITE_FCNTL_HAS_MOVED:
            *static_cast<int*>(argument) = state.file && state.file->isReadable() ? 0 : 1;
            return SQLITE_OK;
        // Accepted without any action, and the argument is left as it is. SQLITE_NOTFOUND below is
        // the answer for operations a VFS does not know.
        case SQLITE_FCNTL_BUSYHANDLER:
        case SQLITE_FCNTL_MMAP_SIZE:
        case SQLITE_FCNTL_PDB:
            return SQLITE_OK;
        default:
            return SQLITE_NOTFOUND;
        }
    }

    static int sectorSize(sqlite3_file* file)
    {
        FileState& state = vfsFile(file)->state();
        return state.file ? state.file->blockSize() : 512;
    }

    // Only what every medium the player writes to really guarantees, which is nothing:
    // no file system there keeps writes in order (SEQUENTIAL would let SQLite overwrite
    // database pages before the journal that restores them is on the medium), and open
    // files can be deleted (claiming otherwise keeps journals open across transactions,
    // so that one deleted by another connection would take a transaction's journal with it).
    static int deviceCharacteristics(sqlite3_file*) { return 0; }
};

// Filled by position, so the order must match sqlite3_io_methods. Version 1 tells SQLite that the
// table ends with deviceCharacteristics; the null entries for shared memory and memory mapping are
// not called, so WAL works in exclusive locking mode alone.
const sqlite3_io_methods VfsCallbacks::methods = {
    1,
    &VfsCallbacks::close,
    &VfsCallbacks::read,
    &VfsCallbacks::write,
    &VfsCallbacks::truncate,
    &VfsCallbacks::sync,
    &VfsCallbacks::fileSize,
    &VfsCallbacks::lock,
    &VfsCallbacks::unlock,
    &VfsCallbacks::checkReservedLock,
    &VfsCallbacks::fileControl,
    &VfsCallbacks::sectorSize,
    &VfsCallbacks::deviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// SQLite keeps the pointer to the record, and the record points back to this object through
// pAppData. The object must therefore stay in place and outlive the connections opened through it.
DatabaseConnectionSqliteVFS::DatabaseConnectionSqliteVFS(Logger logger,
                                                         std::shared_ptr<veyFileFactory> fileFactory)
    : LoggingObject(std::move(logger), std::string()), m_fileFactory(std::move(fileFactory)),
      m_record(std::make_unique<sqlite3_vfs>())
{
    sqlite3_vfs& record = *m_record;
    std::memset(&record, 0, sizeof record);
    // With version 1 SQLite uses xCurrentTime and does not look for the later 64-bit variant.
    record.iVersion = 1;
    // SQLite allocates this many bytes per open file; it has to cover the state behind the base
    // record too.
    record.szOsFile = sizeof(VfsFile);
    record.mxPathname = 4096;
    record.zName = kName;
    record.pAppData = this;
    record.xOpen = &VfsCallbacks::open;
    record.xDelete = &VfsCallbacks::remove;
    record.xAccess = &VfsCallbacks::access;
    record.xFullPathname = &VfsCallbacks::fullPathname;
    record.xRandomness = &VfsCallbacks::randomness;
    record.xSleep = &VfsCallbacks::sleep;
    record.xCurrentTime = &VfsCallbacks::currentTime;
    // The callbacks use the factory without testing it, so a VFS without one is not registered.
    if (m_fileFactory) {
        m_registered = sqlite3_vfs_register(m_record.get(), 0) == SQLITE_OK;
        removeStaleTemporaryFiles();
    }
}

void DatabaseConnectionSqliteVFS::removeStaleTemporaryFiles()
{
    const QString folder = QString::fromStdString(temporaryFolder());
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    std::lock_guard<std::mutex> lock(liveTemporaryMutex());
    for (const QString& name : names) {
        if (!isTemporaryName(name))
            continue;
        const std::string path = (folder + QLatin1Char('/') + name).toStdString();
        // ENOENT means that somebody else removed the file after the listing, which is the wanted
        // result and no reason for a warning.
        if (liveTemporaryFiles().count(path) == 0 && ::unlink(path.c_str()) != 0 && errno != ENOENT)
            logWarning() << "Failed to remove temporary file: " << path;
    }
}

// The record is taken out of SQLite's list before the members are destroyed; the list would
// otherwise point to freed memory.
DatabaseConnectionSqliteVFS::~DatabaseConnectionSqliteVFS()
{
    if (m_registered)
        sqlite3_vfs_unregister(m_record.get());
}

std::string DatabaseConnectionSqliteVFS::temporaryFolder()
{
    return vey::devicePath(QStringLiteral("/tmp")).toStdString();
}

} // namespace librarian
