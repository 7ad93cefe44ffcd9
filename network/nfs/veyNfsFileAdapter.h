#pragma once

#include "network/file/veyFile.h"

#include <atomic>
#include <mutex>
#include <string>

class veyNfsFile;
class veyNfsLockAdapter;

// One opener of a file on another player's drive, as an ordinary file: its own position,
// open state and lock level over the shared remote file.
class veyNfsFileAdapter : public veyFile
{
public:
    // An open that the peer never answers gives up after this.
    static constexpr int OpenLimitMs = 10000;

    explicit veyNfsFileAdapter(const vey::refptr<veyNfsFile>& file);
    ~veyNfsFileAdapter() override;

    const vey::refptr<veyNfsFile>& remoteFile() const { return m_file; }
    // Without the adapter's mutex: the remote file asks while an adapter may be removing it.
    bool isOpen() const { return m_open.load(); }

    const char* fileName() const override { return m_name.c_str(); }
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
    veyFileLock::LockResult lock(veyFileLock::Level level) override;
    int lockLevel() override;
    int blockSize() override { return 4096; }

private:
    void closeLocked();

    std::mutex m_mutex;
    const vey::refptr<veyNfsFile> m_file;
    const std::string m_name;
    veyNfsLockAdapter* m_record = nullptr;
    std::atomic<bool> m_open{false};
    int64_t m_position = 0;
    const bool m_readable = true;
    bool m_writable = false;
    bool m_modified = false;
};
