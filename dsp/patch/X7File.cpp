/*
 * Opens, reads and writes files behind one interface, once over a Qt device and once over a stdio
 * stream, and loads whole files into memory. x7OpenFile calls through a process-wide function
 * pointer, so a replaced opener also serves path handlers that keep the default open operations.
 * Both implementations count their own position and bound reads by the size taken at open. Files
 * and byte blocks returned here belong to the caller.
 */
#include "dsp/patch/X7File.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

std::atomic<X7FileOpenFunction> g_open{&X7File_QT::open};

} // namespace

X7FileOpenFunction x7FileOpenHook()
{
    return g_open.load(std::memory_order_acquire);
}

void x7SetFileOpenHook(X7FileOpenFunction open)
{
    // Null puts the Qt opener back, so the hook is never null and x7OpenFile calls it unchecked.
    g_open.store(open ? open : &X7File_QT::open, std::memory_order_release);
}

X7File* x7OpenFile(const char* path, int mode)
{
    return x7FileOpenHook()(path, mode);
}

X7File* X7File_QT::open(const char* path, int mode)
{
    auto* device = new QFile(QString::fromUtf8(path ? path : ""));
    if (!device->open(mode == 1 ? QIODevice::WriteOnly : QIODevice::ReadOnly)) {
        delete device;
        return nullptr;
    }
    auto* file = new X7File_QT(device);
    // Taken once; opening for writing has already truncated the file, so the size is 0 there and
    // read returns 0.
    file->m_size = device->size();
    return file;
}

X7File_QT::~X7File_QT()
{
    m_device->close();
    delete m_device;
}

bool X7File_QT::seek(int64_t position)
{
    m_position = position;
    return m_device->seek(position);
}

int64_t X7File_QT::read(void* buffer, int64_t length)
{
    // With size 100 and position 90, a request for 20 becomes 10; past the end the remainder is
    // negative and becomes 0.
    length = std::max<int64_t>(0, std::min(length, m_size - m_position));
    if (length == 0)
        return 0;
    const qint64 got = m_device->read(static_cast<char*>(buffer), length);
    // The position follows what arrived, not what was asked for.
    if (got > 0)
        m_position += got;
    return got < 0 ? 0 : got;
}

bool X7File_QT::write(const void* data, int64_t length)
{
    if (length <= 0)
        return length == 0;
    const qint64 written = m_device->write(static_cast<const char*>(data), length);
    if (written > 0)
        m_position += written;
    // A device error (-1) and a short write are failures.
    return written == length;
}

X7File* X7File_stdio::open(const char* path, int forWrite)
{
    if (!path)
        return nullptr;
    FILE* stream = std::fopen(path, forWrite ? "wb" : "rb");
    if (!stream)
        return nullptr;
    auto* file = new X7File_stdio(stream);
    // Without this step a stream opened for writing keeps size 0, and read returns 0 on it.
    if (!forWrite) {
        std::fseek(stream, 0, SEEK_END);
        file->m_size = std::ftell(stream);
        std::fseek(stream, 0, SEEK_SET);
    }
    return file;
}

X7File_stdio::~X7File_stdio()
{
    if (m_stream)
        std::fclose(static_cast<FILE*>(m_stream));
}

bool X7File_stdio::seek(int64_t position)
{
    if (!m_stream)
        return false;
    m_position = position;
    return std::fseek(static_cast<FILE*>(m_stream), static_cast<long>(position), SEEK_SET) == 0;
}

int64_t X7File_stdio::read(void* buffer, int64_t length)
{
    if (!m_stream)
        return 0;
    length = std::max<int64_t>(0, std::min(length, m_size - m_position));
    if (length == 0)
        return 0;
    const std::size_t got =
        std::fread(buffer, 1, static_cast<std::size_t>(length), static_cast<FILE*>(m_stream));
    m_position += static_cast<int64_t>(got);
    return static_cast<int64_t>(got);
}

bool X7File_stdio::write(const void* data, int64_t length)
{
    if (!m_stream || length < 0)
        return false;
    const std::size_t written =
        std::fwrite(data, 1, static_cast<std::size_t>(length), static_cast<FILE*>(m_stream));
    m_position += static_cast<int64_t>(written);
    return written == static_cast<std::size_t>(length);
}

X7PathHandler* defaultPathHandler()
{
    return new DefaultX7PathHandler;
}

uint8_t* x7ReadWholeFile(X7File* file, int64_t& size, int64_t offset)
{
    if (!file) {
        size = 0;
        return nullptr;
    }
    // Offset 0 rewinds the file. With another offset the caller must have moved the file there
    // first, since offset then serves only to work out the default size: 100 bytes with offset 40
    // give 60, read from the current position.
    if (offset == 0 && file->tell() != 0 && !file->seek(0)) {
        size = 0;
        return nullptr;
    }
    if (size <= 0)
        size = file->size() - offset;
    if (size <= 0) {
        size = 0;
        return nullptr;
    }
    auto* bytes = new uint8_t[size_t(size)];
    if (file->read(bytes, size) != size) {
        delete[] bytes;
        size = 0;
        return nullptr;
    }
    return bytes;
}
