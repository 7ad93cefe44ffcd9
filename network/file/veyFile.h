#pragma once

#include "network/file/veyFileLock.h"
#include "core/refcount/Refcounted.h"

#include <cstdint>
#include <string>

// The file abstraction through which every file whose place may vary is read and
// written. Callers ask a veyFileFactory for a path and hold the result by vey::refptr.
class veyFile : public vey::refcounted
{
public:
    enum OpenFlag : int
    {
        Append = 0x01,
        AtEnd = 0x02,
        Raw = 0x04,
        Read = 0x08,
        Write = 0x10,
        Truncate = 0x20,
    };

    virtual const char* fileName() const = 0;
    virtual bool open(int flags) = 0;
    virtual void close() = 0;
    virtual vey::refptr<veyFile> clone() = 0;
    virtual int64_t read(void* data, int64_t maxSize) = 0;
    virtual int64_t write(const void* data, int64_t size) = 0;
    virtual bool seek(int64_t position) = 0;
    virtual int flush() = 0;
    // Flushes and makes the data durable.
    virtual int sync() = 0;
    virtual int64_t pos() = 0;
    virtual int64_t size() = 0;
    virtual bool isReadable() = 0;
    virtual bool isWritable() = 0;
    virtual bool resize(int64_t newSize) = 0;
    virtual int remove() = 0;
    virtual veyFileLock::LockResult lock(veyFileLock::Level level) = 0;
    virtual int lockLevel() = 0;
    virtual bool atEnd() { return pos() >= size(); }
    virtual int blockSize() = 0;
    // Transfers at an offset, for callers that never use the position (the database's
    // file layer). Files that can do it in one call replace these; the base seeks first.
    virtual int64_t readAt(void* data, int64_t maxSize, int64_t offset)
    {
        return seek(offset) ? read(data, maxSize) : -1;
    }
    virtual int64_t writeAt(const void* data, int64_t size, int64_t offset)
    {
        return seek(offset) ? write(data, size) : -1;
    }
};

// The file's name after its last '/', or "" once the file is gone.
std::string weakFileName(const vey::WeakRef<veyFile>& file);
