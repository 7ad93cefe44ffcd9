#pragma once

#include "engine/nodes/DspChain.h"

#include <QFileInfo>
#include <QObject>
#include <QRecursiveMutex>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class X7File;
class X7WaveWriter;

// Records the mix into stereo 24-bit WAV files. The audio thread copies each block into a
// lock-free ring; a writer thread of its own drains the ring into the file, so a slow or
// failing drive never holds up the audio. A file that would pass the 32-bit WAV limit, or
// that stops taking writes, continues in a numbered part file ("Rec.part2.wav").
class ChannelRecorder : public QObject, public vey::DspChain
{
    Q_OBJECT

public:
    enum Error
    {
        // The ring overflowed: the drive is too slow.
        Overflow = 0,
        WriteFailed = 1,
    };
    // Opens a file for writing (never an existing handle); null when it cannot be opened.
    using FileOpener = std::function<X7File*(const QByteArray& path)>;

    ChannelRecorder();
    ~ChannelRecorder() override;

    // 0 idle, 1 file open but not recording, 2 recording.
    virtual int recorderState() const { return m_state.load(); }
    // Idle only: opens the first file of a recording. Control thread.
    virtual bool open(const QFileInfo& file);
    // From open to recording.
    virtual bool startThread();
    // Drains what the audio thread handed over, then closes the file; idle afterwards.
    virtual void stopRecording();
    // Recording only: drains and ends the writer but keeps the file open (state 1);
    // startThread goes on writing into it.
    virtual void pauseRecording();

    // Held by the control from its state test to the start, so that two starts cannot race.
    QRecursiveMutex& mutex() { return m_lock; }
    // Frames taken while the recording runs; once the writer has ended (a stop, a full or
    // failing drive), the frames the files hold.
    uint64_t framesRecorded() const { return m_framesRecorded.load(std::memory_order_relaxed); }
    QString path() const { return QString::fromUtf8(m_path.data(), int(m_path.size())); }
    // The part files of the current recording so far (names in the first file's folder); the
    // control reads them after a stop, when the signals of the last drain are still queued.
    QStringList partFiles() const;
    // Files are opened through this (the default writes to the local file system).
    void setFileOpener(FileOpener opener) { m_openFile = std::move(opener); }
    // Files are cut before this many bytes; the WAV size fields end there.
    void setSplitLimit(int64_t bytes) { m_splitLimit = bytes; }

    // Audio thread.
    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    // Silence is recorded too.
    bool isSettled() const override { return false; }

signals:
    void recordSplit(const QString& nextFileName);
    void error(int error);

private:
    class Writer;
    friend class Writer;

    bool openFile(const QByteArray& path);
    void closeFile();
    // Writer thread: drains until stopped or a failure.
    void runWriter();
    bool drain();
    bool writeRecord(const uint8_t* record, bool mayRetry);
    // Closes the file and opens the next part; its name once it is open.
    bool split(QString& name);
    QFileInfo first() const;
    void finishCount();
    bool patchSizes();
    void waitForAudio();

    QRecursiveMutex m_lock;
    std::atomic<int> m_state{0};
    std::atomic<bool> m_accepting{false};
    std::atomic<int> m_audioInside{0};
    std::atomic<bool> m_overflow{false};
    std::atomic<uint64_t> m_framesRecorded{0};
    // Writer thread: the frames in the files.
    uint64_t m_framesWritten = 0;
    std::string m_path;
    FileOpener m_openFile;
    int64_t m_splitLimit = 0xFFFFEFFEll;
    X7File* m_file = nullptr;
    std::unique_ptr<X7WaveWriter> m_writer;
    int m_fileRate = 44100;
    int64_t m_lastSync = 0;

    std::vector<uint8_t> m_ring;
    std::vector<uint8_t> m_scratch;
    size_t m_ringSize = 0;
    std::atomic<size_t> m_fill{0};
    size_t m_writePosition = 0;
    size_t m_readPosition = 0;

    mutable std::mutex m_partsLock;
    QStringList m_parts;

    std::unique_ptr<Writer> m_thread;
};
