#pragma once

#include <cstdint>

class X7File;

// Writes float audio into a WAV file as 24-bit PCM with triangular dither. The caller writes
// the fixed 36-byte header first; write adds the "data" chunk, close patches the RIFF size.
// Every failed write of the file is reported as false.
class X7WaveWriter
{
public:
    X7WaveWriter(X7File* file, bool ownsFile) : m_file(file), m_owns(ownsFile) {}
    ~X7WaveWriter();
    X7WaveWriter(const X7WaveWriter&) = delete;
    X7WaveWriter& operator=(const X7WaveWriter&) = delete;

    // One "data" chunk holding `count` interleaved samples, then a pad byte after an odd size.
    bool write(const float* samples, int count);
    // Patches the RIFF size (file length - 8) and closes an owned file; false when the size
    // could not be written.
    bool close();
    X7File* file() const { return m_file; }

    // The 36-byte header up to the "data" chunk, with the RIFF size left as "____".
    static void header(uint8_t* out, int channels, int rate, int bits = 24);

private:
    bool writeSamples24(const float* samples, int count);

    X7File* m_file;
    bool m_owns;
    bool m_closed = false;
    uint32_t m_seed = 0x2545F491u;
};
