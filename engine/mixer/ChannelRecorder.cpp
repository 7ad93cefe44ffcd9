#include "engine/mixer/ChannelRecorder.h"

#include "core/thread/Thread.h"
#include "core/util/LoggingCategories.h"
#include "dsp/content/X7WaveWriter.h"
#include "dsp/patch/X7File.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint32_t Marker = 0xFFDDFFAAu;
constexpr size_t HeaderBytes = 12;
constexpr int Channels = 2;

// Unbuffered, so that a full or vanished drive shows at the write that hit it and every
// byte reported written is in the file.
class DescriptorFile : public X7File
{
public:
    explicit DescriptorFile(int fd) : m_fd(fd) {}
    ~DescriptorFile() override { ::close(m_fd); }

    int64_t size() const override { return m_size; }
    int64_t tell() const override { return m_position; }
    bool seek(int64_t position) override
    {
        if (::lseek(m_fd, off_t(position), SEEK_SET) != off_t(position))
            return false;
        m_position = position;
        return true;
    }
    int64_t read(void*, int64_t) override { return 0; }
    bool write(const void* data, int64_t length) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        const int64_t start = m_position;
        const int64_t sizeBefore = m_size;
        while (length > 0) {
            const ssize_t n = ::write(m_fd, p, size_t(length));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A block that went in part at the end is taken back: the file holds whole
                // blocks only, the ones its sizes count.
                if (start >= sizeBefore && m_size > sizeBefore && ::ftruncate(m_fd, off_t(start)) == 0 &&
                    ::lseek(m_fd, off_t(start), SEEK_SET) == off_t(start)) {
                    m_position = start;
                    m_size = sizeBefore;
                }
                return false;
            }
            p += n;
            length -= n;
            m_position += n;
            m_size = std::max(m_size, m_position);
        }
        return true;
    }
    void sync() { ::fdatasync(m_fd); }

private:
    int m_fd;
    int64_t m_position = 0;
    int64_t m_size = 0;
};

X7File* openLocal(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd < 0 ? nullptr : new DescriptorFile(fd);
}

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

class ChannelRecorder::Writer : public vey::Thread
{
public:
    explicit Writer(ChannelRecorder* owner) : m_owner(owner)
    {
        // At or below 8: the batch class, below the audio and the channel threads.
        storePriority(5);
    }
    ~Writer() override { stop(); }
    bool idle(std::chrono::milliseconds wait) { return waitForStop(wait) || isStopRequested(); }

protected:
    void run() override { m_owner->runWriter(); }

private:
    ChannelRecorder* m_owner;
};

ChannelRecorder::ChannelRecorder() : m_openFile(openLocal) {}

ChannelRecorder::~ChannelRecorder()
{
    m_accepting.store(false);
    waitForAudio();
    if (m_thread)
        m_thread->stop();
    closeFile();
}

bool ChannelRecorder::open(const QFileInfo& file)
{
    QMutexLocker lock(&m_lock);
    if (m_state.load() != 0)
        return false;
    // UTF-8 whatever the locale: a name a DJ typed must never make the open throw.
    const QByteArray path = file.absoluteFilePath().toUtf8();
    if (path.isEmpty() || !openFile(path)) {
        qCWarning(lcEngine) << "Couldn't open outputfile !" << file.absoluteFilePath();
        return false;
    }
    m_path.assign(path.constData(), size_t(path.size()));
    const float rate = sampleRate() > 0.0f ? sampleRate() : 44100.0f;
    m_ringSize = size_t(rate) * 32;
    m_ring.assign(m_ringSize, 0);
    m_scratch.assign(m_ringSize, 0);
    m_fill.store(0);
    m_writePosition = m_readPosition = 0;
    m_overflow.store(false);
    m_framesRecorded.store(0);
    m_framesWritten = 0;
    {
        std::lock_guard<std::mutex> parts(m_partsLock);
        m_parts.clear();
    }
    m_state.store(1);
    return true;
}

bool ChannelRecorder::openFile(const QByteArray& path)
{
    if (m_file || !m_openFile)
        return false;
    X7File* file = m_openFile(path);
    if (!file)
        return false;
    m_fileRate = int(sampleRate() > 0.0f ? sampleRate() : 44100.0f);
    auto writer = std::make_unique<X7WaveWriter>(file, false);
    if (!X7WaveWriter::writeHeader(file, Channels, m_fileRate) || !writer->beginData()) {
        delete file;
        // Made but never a WAV (a full drive takes no header): no empty file stays behind.
        QFile::remove(QString::fromUtf8(path));
        return false;
    }
    m_file = file;
    m_writer = std::move(writer);
    m_lastSync = nowMs();
    return true;
}

void ChannelRecorder::closeFile()
{
    if (!m_file)
        return;
    m_writer->endData();
    m_writer->close();
    if (auto* local = dynamic_cast<DescriptorFile*>(m_file))
        local->sync();
    m_writer.reset();
    delete m_file;
    m_file = nullptr;
}

bool ChannelRecorder::startThread()
{
    QMutexLocker lock(&m_lock);
    if (m_state.load() != 1)
        return false;
    if (!m_thread)
        m_thread = std::make_unique<Writer>(this);
    m_state.store(2);
    try {
        m_thread->start();
    } catch (const std::exception& e) {
        // No thread to write: the file stays open, and nothing is accepted that would be lost.
        qCWarning(lcEngine) << "The recorder's writer thread cannot start:" << e.what();
        m_state.store(1);
        return false;
    }
    m_accepting.store(true);
    return true;
}

QStringList ChannelRecorder::partFiles() const
{
    std::lock_guard<std::mutex> parts(m_partsLock);
    return m_parts;
}

void ChannelRecorder::waitForAudio()
{
    // The audio thread is inside for one block at most.
    while (m_audioInside.load() != 0)
        std::this_thread::yield();
}

void ChannelRecorder::pauseRecording()
{
    QMutexLocker lock(&m_lock);
    if (m_state.load() == 2) {
        // The audio thread stops handing blocks first, so that the final drain gets them all.
        m_accepting.store(false);
        waitForAudio();
        m_thread->stop();
        m_state.store(1);
    }
}

void ChannelRecorder::stopRecording()
{
    QMutexLocker lock(&m_lock);
    ChannelRecorder::pauseRecording();
    if (m_state.load() == 1) {
        closeFile();
        m_state.store(0);
    }
}

void ChannelRecorder::process(int inputChannels, float** inputs, int, float**, int frames, int*, float**)
{
    m_audioInside.fetch_add(1);
    if (m_accepting.load() && inputChannels > 0 && inputs && frames > 0 &&
        !m_overflow.load(std::memory_order_relaxed)) {
        const size_t payload = size_t(Channels) * size_t(frames) * 4;
        const size_t record = HeaderBytes + payload;
        if (m_ringSize - m_fill.load() < record) {
            m_overflow.store(true);
        } else {
            uint8_t header[HeaderBytes];
            put32(header, Marker);
            put32(header + 4, uint32_t(payload));
            put32(header + 8, uint32_t(Channels));
            auto copy = [this](const void* data, size_t bytes) {
                const size_t first = std::min(bytes, m_ringSize - m_writePosition);
                std::memcpy(m_ring.data() + m_writePosition, data, first);
                std::memcpy(m_ring.data(), static_cast<const uint8_t*>(data) + first, bytes - first);
                m_writePosition = (m_writePosition + bytes) % m_ringSize;
            };
            copy(header, HeaderBytes);
            for (int c = 0; c < Channels; ++c) {
                const float* source = inputs[std::min(c, inputChannels - 1)];
                if (source)
                    copy(source, size_t(frames) * 4);
                else {
                    // A missing channel records as silence, keeping the frame count.
                    static const float zeros[256] = {};
                    for (size_t done = 0; done < size_t(frames); done += 256)
                        copy(zeros, std::min<size_t>(256, size_t(frames) - done) * 4);
                }
            }
            // The whole record appears at once, so the writer never sees half of one.
            m_fill.fetch_add(record);
            m_framesRecorded.fetch_add(uint64_t(frames), std::memory_order_relaxed);
        }
    }
    m_audioInside.fetch_sub(1);
}

void ChannelRecorder::runWriter()
{
    for (;;) {
        if (m_overflow.load()) {
            // What was accepted before the overflow is the DJ's: written and sized first.
            const bool written = drain();
            finishCount();
            emit error(written ? Overflow : WriteFailed);
            return;
        }
        if (!drain()) {
            finishCount();
            emit error(WriteFailed);
            return;
        }
        if (m_fill.load() == 0 && m_thread->idle(std::chrono::milliseconds(100))) {
            const bool written = drain();
            finishCount();
            if (!written)
                emit error(WriteFailed);
            return;
        }
    }
}

void ChannelRecorder::finishCount()
{
    // Nothing more is taken once the writer ends; what the files hold is the count.
    m_accepting.store(false);
    waitForAudio();
    m_framesRecorded.store(m_framesWritten, std::memory_order_relaxed);
}

bool ChannelRecorder::patchSizes()
{
    if (!m_writer->updateHeader())
        return false;
    // The RIFF size too, so that the file reads as a whole WAV even if it is never closed.
    const int64_t here = m_file->tell();
    uint8_t size[4];
    put32(size, uint32_t(std::min<int64_t>(here - 8, 0xFFFFFFFFll)));
    if (!m_file->seek(4) || !m_file->write(size, 4) || !m_file->seek(here))
        return false;
    if (nowMs() - m_lastSync >= 1000) {
        if (auto* local = dynamic_cast<DescriptorFile*>(m_file))
            local->sync();
        m_lastSync = nowMs();
    }
    return true;
}

bool ChannelRecorder::drain()
{
    if (m_ring.empty() || !m_writer)
        return true;
    for (;;) {
        const size_t fill = m_fill.load();
        if (fill < HeaderBytes) {
            if (patchSizes())
                return true;
            closeFile();
            return false;
        }
        auto take = [this](uint8_t* target, size_t bytes) {
            const size_t first = std::min(bytes, m_ringSize - m_readPosition);
            std::memcpy(target, m_ring.data() + m_readPosition, first);
            std::memcpy(target + first, m_ring.data(), bytes - first);
            m_readPosition = (m_readPosition + bytes) % m_ringSize;
        };
        take(m_scratch.data(), HeaderBytes);
        const uint32_t payload = get32(m_scratch.data() + 4);
        if (get32(m_scratch.data()) != Marker || HeaderBytes + payload > fill) {
            // Only this recorder writes the ring; a broken record means its positions are lost.
            qCWarning(lcEngine) << "The recorder's ring holds a broken record";
            closeFile();
            return false;
        }
        take(m_scratch.data() + HeaderBytes, payload);
        m_fill.fetch_sub(HeaderBytes + payload);
        if (!writeRecord(m_scratch.data(), true))
            return false;
    }
}

bool ChannelRecorder::writeRecord(const uint8_t* record, bool mayRetry)
{
    const int64_t samples = int64_t(get32(record + 4) / 4);
    const int channels = int(record[8] | record[9] << 8);
    const int64_t position = m_file ? m_file->tell() : -1;
    const bool fits =
        position >= 0 && position + samples * 3 <= m_splitLimit && channels > 0 && samples % channels == 0;
    const auto* data = reinterpret_cast<const float*>(record + HeaderBytes);
    const int64_t before = m_writer ? m_writer->dataBytes() : 0;
    const bool written = fits && (channels == 1 ? m_writer->write(data, samples)
                                                : m_writer->writeFloatFrames(data, samples, channels));
    // A long block goes in pieces: those before a failure are in the file and count too.
    if (fits)
        m_framesWritten += uint64_t((m_writer->dataBytes() - before) / (3 * channels));
    if (written)
        return true;
    QString part;
    if (!mayRetry || !split(part))
        return false;
    if (!writeRecord(record, false)) {
        // A part that takes not even the block that opened it is no part of the recording.
        closeFile();
        QFile::remove(first().dir().absoluteFilePath(part));
        return false;
    }
    {
        std::lock_guard<std::mutex> parts(m_partsLock);
        m_parts.append(part);
    }
    emit recordSplit(part);
    return true;
}

QFileInfo ChannelRecorder::first() const
{
    return QFileInfo(QString::fromUtf8(m_path.data(), int(m_path.size())));
}

bool ChannelRecorder::split(QString& name)
{
    if (m_writer)
        m_writer->updateHeader();
    closeFile();
    const QFileInfo first = this->first();
    const QDir folder = first.dir();
    for (unsigned n = 2;; ++n) {
        name = QStringLiteral("%1.part%2.%3").arg(first.completeBaseName()).arg(n).arg(first.suffix());
        if (!folder.exists(name))
            break;
    }
    if (!openFile(folder.absoluteFilePath(name).toUtf8())) {
        qCWarning(lcEngine) << "Couldn't open outputfile !" << folder.absoluteFilePath(name);
        return false;
    }
    return true;
}
