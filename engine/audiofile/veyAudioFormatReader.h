#pragma once

#include "network/file/veyFile.h"
#include "core/refcount/Refcounted.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class veyFileFactory;
class veyFileLocker;

class veyFormatReader
{
public:
    virtual ~veyFormatReader();
};

// Decodes one audio file into 32-bit float samples addressed by position. A frame is
// one sample of every channel; an interleaved sample index is frame * channels +
// channel. A reader has no lock of its own: its users serialise their calls.
class veyAudioFormatReader : public veyFormatReader
{
public:
    ~veyAudioFormatReader() override;

    virtual bool open() = 0;
    // A new reader of the same kind over a duplicate of the file; null when it fails.
    virtual std::unique_ptr<veyAudioFormatReader> clone() = 0;
    virtual void close() = 0;
    virtual unsigned numChannels() = 0;
    virtual unsigned sampleRate() = 0;
    virtual int bitRate() { return 0; }
    virtual unsigned preferredBlockSize() { return 0; }
    virtual unsigned bitsPerSample() { return 0; }
    // Offsets applied to beat data imported from other DJ programs.
    virtual int sampleOffsetForSerato() { return 0; }
    virtual int sampleOffsetForRekordbox() { return 0; }
    virtual int sampleOffsetForTraktor() { return 0; }
    virtual int audioStreamIndex() { return m_audioStreamIndex; }
    virtual int selectAudioStream(int n);
    virtual uint64_t lengthInFrames() = 0;
    virtual uint64_t lengthInSamples() { return lengthInFrames() * numChannels(); }
    // Returns the samples delivered; 0 means nothing could be read at that position.
    virtual unsigned readInterleaved(float* destination, uint64_t startSample, unsigned numSamples) = 0;
    // channelsWanted 0 means all; wanted channels the file lacks are zero-filled.
    virtual unsigned readDeinterleaved(float** channels, uint64_t startFrame, unsigned numFrames,
                                       unsigned channelsWanted);
    // Mono is copied to both channels; any count but one or two gives 0.
    virtual unsigned readStereo(float** channels, uint64_t startFrame, unsigned numFrames);
    virtual unsigned readMono(float* destination, uint64_t startFrame, unsigned numFrames);
    virtual int64_t startTimestamp() { return 0; }

    bool isOpened() const { return m_opened; }
    const vey::refptr<veyFile>& file() const { return m_file; }

protected:
    explicit veyAudioFormatReader(vey::refptr<veyFile> file);

    // clone() of the reader kind R: an R over a duplicate of the file, null unless it opens.
    template <class R> std::unique_ptr<veyAudioFormatReader> cloneAs() const
    {
        vey::refptr<veyFile> duplicate = m_file ? m_file->clone() : nullptr;
        if (!duplicate)
            return nullptr;
        auto reader = std::make_unique<R>(std::move(duplicate));
        if (!reader->isOpened())
            return nullptr;
        return reader;
    }

    // Opens the file for reading and takes the lock (level 1); on a refused lock the
    // file is closed again.
    bool openFileAndLock();
    // The teardown every reader ends with, after freeing its decoder.
    void closeFileAndUnlock(bool unlockFirst);
    void unlockFile();
    float* scratch(size_t floats);

    bool m_opened = false;
    int m_audioStreamIndex = 1;
    vey::refptr<veyFile> m_file;
    std::unique_ptr<veyFileLocker> m_lock;

private:
    std::vector<float> m_scratch;
};

// The file formats of a client: the factory that makes the readers' file objects.
class veyFileFormats
{
public:
    // An empty handle makes a default factory.
    explicit veyFileFormats(std::shared_ptr<veyFileFactory> factory = {});
    const std::shared_ptr<veyFileFactory>& fileFactory() const { return m_factory; }

private:
    std::shared_ptr<veyFileFactory> m_factory;
};

// Picks the reader by the extension of the path; null when no reader fits or the file
// does not open as that format.
std::unique_ptr<veyAudioFormatReader> createAudioReader(const veyFileFormats& formats, const QString& path);
std::unique_ptr<veyAudioFormatReader> createAudioReader(const std::shared_ptr<veyFileFactory>& factory,
                                                        const QString& path);
// The registered extensions, lower case, without the dot.
QStringList registeredReaderExtensions();

// An Ogg Vorbis or FFmpeg reader over the file, or null (the file released with it) when the
// reader could not open it.
std::unique_ptr<veyAudioFormatReader> makeOggFileReader(vey::refptr<veyFile> file);
std::unique_ptr<veyAudioFormatReader> makeFfmpegFileReader(vey::refptr<veyFile> file);
