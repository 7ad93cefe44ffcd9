#pragma once

#include <cstdint>
#include <random>

class X7File;

// Writes float audio into a WAV file as 24-bit PCM. The user writes the 36 bytes of the fixed
// header (writeHeader) before the first sample; the writer adds the "data" chunk, converts the
// samples with dither and patches the RIFF size on close. One thread at a time.
class X7WaveWriter
{
public:
    // A null file makes every write fail.
    explicit X7WaveWriter(X7File* file, bool ownsFile = false);
    ~X7WaveWriter();
    X7WaveWriter(const X7WaveWriter&) = delete;
    X7WaveWriter& operator=(const X7WaveWriter&) = delete;

    // "RIFF", a placeholder size "____", "WAVE" and a 16-byte "fmt " chunk: format 1 for
    // 24 bits, 3 for 32-bit float.
    static bool writeHeader(X7File* file, int channels, int sampleRate, int bits = 24);
    bool writeHeader(int channels, int sampleRate) { return writeHeader(m_file, channels, sampleRate); }

    // Streaming mode: opens one "data" chunk whose size stays 0xFFFFFFFF until updateHeader.
    bool beginData();
    // Outside streaming mode each call makes a "data" chunk of its own.
    bool write(const float* samples, int64_t count);
    // Samples laid out channel after channel, total count over all channels.
    bool writePlanar(const float* samples, int64_t count, int channels);
    // The name the channel recorder knows it by.
    bool writeFloatFrames(const float* samples, int64_t count, int channels)
    {
        return writePlanar(samples, count, channels);
    }
    // Streaming mode only: writes the data byte count into the "data" chunk header.
    bool updateHeader();
    // Ends the streaming chunk: the pad byte an odd byte count needs, then the header.
    bool endData();
    // Writes the RIFF size from the current position; deletes an owned file.
    bool close();

    bool writeSamples24(const float* samples, int64_t count);

    bool isStreaming() const { return m_dataStarted; }
    int64_t dataBytes() const { return m_dataBytes; }

private:
    bool writeTagAndSize(uint32_t size);

    X7File* m_file;
    bool m_ownsFile;
    bool m_dataStarted = false;
    int64_t m_dataHeaderPosition = 0;
    int64_t m_dataBytes = 0;
    // The dither needs no quality beyond uniformity, and rand() is shared process state.
    std::minstd_rand m_random{0x5eed};
};
