#pragma once

#include <cstdint>

// The patch engine's file: content, MIDI files and rendered audio are read and written through
// it, so that the same code works on local files and on Qt devices.
class X7File
{
public:
    virtual ~X7File() = default;
    virtual int64_t size() const = 0;
    virtual int64_t tell() const = 0;
    virtual bool seek(int64_t position) = 0;
    // Reads at most size - position bytes; returns the bytes read.
    virtual int64_t read(void* buffer, int64_t length) = 0;
    // True only when every byte was written.
    virtual bool write(const void* data, int64_t length) = 0;
};

// Mode 1 opens for writing, any other mode for reading; null when the file cannot be opened.
using X7FileOpenFunction = X7File* (*)(const char* path, int mode);

// The process-wide opener the patch engine uses; starts with the Qt opener.
X7FileOpenFunction x7FileOpenHook();
void x7SetFileOpenHook(X7FileOpenFunction open);
X7File* x7OpenFile(const char* path, int mode);

class QFileDevice;

class X7File_QT : public X7File
{
public:
    static X7File* open(const char* path, int mode);
    ~X7File_QT() override;

    int64_t size() const override { return m_size; }
    int64_t tell() const override { return m_position; }
    bool seek(int64_t position) override;
    int64_t read(void* buffer, int64_t length) override;
    bool write(const void* data, int64_t length) override;

private:
    explicit X7File_QT(QFileDevice* device) : m_device(device) {}

    int64_t m_position = 0;
    int64_t m_size = 0;
    QFileDevice* m_device;
};

class X7File_stdio : public X7File
{
public:
    static X7File* open(const char* path, int forWrite);
    ~X7File_stdio() override;

    int64_t size() const override { return m_size; }
    int64_t tell() const override { return m_position; }
    bool seek(int64_t position) override;
    int64_t read(void* buffer, int64_t length) override;
    bool write(const void* data, int64_t length) override;

private:
    explicit X7File_stdio(void* stream) : m_stream(stream) {}

    int64_t m_position = 0;
    int64_t m_size = 0;
    void* m_stream;
};

// Resolves the content paths of patches. The expand operations return a new absolute path
// (delete[]) for a path that starts with the handler's variable, else null.
class X7PathHandler
{
public:
    virtual ~X7PathHandler() = default;
    // Always null in the handlers of this system.
    virtual void* query() { return nullptr; }
    virtual const char* adjustPath(const char* path) { return path; }
    virtual X7File* openRead(const char* path) { return x7OpenFile(path, 0); }
    virtual X7File* openWrite(const char* path) { return x7OpenFile(path, 1); }
    virtual char* expandVariable(const char*) { return nullptr; }
    // The same services under their other names.
    X7File* openFile(const char* path) { return openRead(path); }
    char* expandMetadataPath(const char* path) { return expandVariable(path); }
    char* expandRenderPath(const char* path) { return expandVariable(path); }
};

// Opens every path as it is.
class DefaultX7PathHandler : public X7PathHandler
{
};

X7PathHandler* defaultPathHandler();

// The file's bytes from offset (the current position unless 0) on, size of them when size is
// positive; new[] bytes, or null with size 0 when the file is empty or the read comes up short.
uint8_t* x7ReadWholeFile(X7File* file, int64_t& size, int64_t offset);
