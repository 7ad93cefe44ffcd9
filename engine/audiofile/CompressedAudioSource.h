#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>

class veyAudioFormatReader;

// A source of decoded frames that several threads may read at once.
class AudioSource
{
public:
    virtual ~AudioSource();
    // Frames delivered into one buffer per channel.
    virtual unsigned read(float** buffers, int numChannels, int64_t startSample, unsigned numFrames) = 0;
    // Sample positions (frames) of the source.
    virtual uint64_t lengthInSamples() = 0;
    virtual void releaseFile() = 0;
    virtual int64_t firstSamplePosition() = 0;

    // The names the deck's streaming code uses.
    void close() { releaseFile(); }
    int64_t startTimestamp() { return firstSamplePosition(); }
    uint64_t lengthInFrames() { return lengthInSamples(); }
};

// Wraps a decoder for the deck's streaming threads: each reading thread gets its own
// clone of it on its first read, so decoders are never shared between threads.
class CompressedAudioSource : public AudioSource
{
public:
    explicit CompressedAudioSource(std::unique_ptr<veyAudioFormatReader> reader);
    ~CompressedAudioSource() override;

    // Two channels only; a thread whose clone could not be made reads nothing.
    unsigned read(float** buffers, int numChannels, int64_t startSample, unsigned numFrames) override;
    uint64_t lengthInSamples() override;
    // Closes the files of the decoder and its clones, so that a read in progress ends.
    void releaseFile() override;
    int64_t firstSamplePosition() override;

private:
    std::unique_ptr<veyAudioFormatReader> m_reader;
    std::map<pthread_t, std::unique_ptr<veyAudioFormatReader>> m_clones;
    std::mutex m_mutex;
};
