/*
 * Gives veyFile its implementation for the local disk: sequential and positioned access, resizing,
 * removal and locking of one path that is fixed at construction. The lock object is handed in and
 * held through a shared pointer, so it can be shared with other holders and lives at least as long
 * as this file object.
 */
#pragma once

#include "network/file/veyFile.h"

#include <QFile>

#include <memory>
#include <mutex>
#include <string>

// A local file over QFile. Every operation holds the object's own mutex, so one file
// object may be shared between threads.
class veyStdFile final : public veyFile
{
public:
    veyStdFile(const std::string& path, std::shared_ptr<veyFileLock> lock);
    ~veyStdFile() override;

    // The pointer refers to the const path member and is valid only as long as this object lives.
    const char* fileName() const override { return m_path.c_str(); }
    bool open(int flags) override;
    void close() override;
    vey::refptr<veyFile> clone() override;
    int64_t read(void* data, int64_t maxSize) override;
    int64_t write(const void* data, int64_t size) override;
    bool seek(int64_t position) override;
    int flush() override;
    int sync() override;
    int64_t pos() override;
    int64_t size() override;
    bool isReadable() override;
    bool isWritable() override;
    bool resize(int64_t newSize) override;
    int remove() override;
    veyFileLock::LockResult lock(veyFileLock::Level level) override;
    int lockLevel() override;
    int blockSize() override { return 512; }
    int64_t readAt(void* data, int64_t maxSize, int64_t offset) override;
    int64_t writeAt(const void* data, int64_t size, int64_t offset) override;

private:
    std::mutex m_mutex;
    const std::string m_path;
    QFile m_file;
    std::shared_ptr<veyFileLock> m_lock;
};
