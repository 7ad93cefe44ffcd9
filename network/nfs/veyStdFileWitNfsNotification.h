#pragma once

#include "network/file/veyFile.h"
#include "network/nfs/veySparseBitArray.h"

#include <mutex>

class veyNfs;

// A local file that remembers which pages it wrote or resized and, on flush and resize,
// hands them to the file-sharing service so that peers reading the file drop those pages.
class veyStdFileWitNfsNotification : public veyFile
{
public:
    veyStdFileWitNfsNotification(const vey::refptr<veyFile>& file, const vey::refptr<veyNfs>& service,
                                 bool flushOnWrite);
    ~veyStdFileWitNfsNotification() override;

    const char* fileName() const override { return m_file->fileName(); }
    bool open(int flags) override { return m_file->open(flags); }
    void close() override { m_file->close(); }
    vey::refptr<veyFile> clone() override;
    int64_t read(void* data, int64_t maxSize) override { return m_file->read(data, maxSize); }
    int64_t write(const void* data, int64_t size) override;
    bool seek(int64_t position) override { return m_file->seek(position); }
    int flush() override;
    int sync() override { return m_file->sync(); }
    int64_t pos() override { return m_file->pos(); }
    int64_t size() override { return m_file->size(); }
    bool isReadable() override { return m_file->isReadable(); }
    bool isWritable() override { return m_file->isWritable(); }
    bool resize(int64_t newSize) override;
    int remove() override { return m_file->remove(); }
    veyFileLock::LockResult lock(veyFileLock::Level level) override { return m_file->lock(level); }
    int lockLevel() override { return m_file->lockLevel(); }
    bool atEnd() override { return m_file->atEnd(); }
    int blockSize() override { return m_file->blockSize(); }

    veySparseBitArray changedPages() const { return m_changedPages; }

private:
    void handOver();

    vey::WeakRef<veyNfs> m_service;
    const vey::refptr<veyFile> m_file;
    veySparseBitArray m_changedPages;
    std::mutex m_mutex;
    const bool m_flushOnWrite;
};
