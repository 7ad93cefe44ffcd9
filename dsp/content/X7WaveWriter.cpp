/*
 * Converts float samples to 24-bit little-endian PCM with dither and stores them in the "data"
 * chunks of a WAV file. The fixed header comes first; then either write makes a complete chunk per
 * call, or beginData opens one streaming chunk that takes block after block. m_dataStarted selects
 * the mode: it decides who writes the chunk header and when padding is added. Sizes unknown at the
 * start are patched by seeking back, so the file must be seekable: updateHeader and endData fix
 * the data size, close the RIFF size.
 */
#include "dsp/content/X7WaveWriter.h"

#include "dsp/patch/X7File.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Bytes are stored one by one, low byte first, so the result does not depend on the byte order of
// the machine: 0x1234 becomes 34 12.
void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// Frames beyond this are not addressable by the 32-bit sizes of a RIFF file.
constexpr int64_t MaxDataBytes = 0xFFFFFFFEll;

} // namespace

X7WaveWriter::X7WaveWriter(X7File* file, bool ownsFile) : m_file(file), m_ownsFile(ownsFile) {}

// Only frees an owned file. The RIFF size is patched by close alone, which must therefore run
// first; after it an owned m_file is null and the delete does nothing.
X7WaveWriter::~X7WaveWriter()
{
    if (m_ownsFile)
        delete m_file;
}

bool X7WaveWriter::writeHeader(X7File* file, int channels, int sampleRate, int bits)
{
    if (!file || channels <= 0 || channels > 0xFFFF || sampleRate <= 0 || (bits != 24 && bits != 32))
        return false;
    uint8_t header[36];
    std::memcpy(header, "RIFF____WAVEfmt ", 16);
    put32(header + 16, 16);
    put16(header + 20, bits == 32 ? 3 : 1);
    put16(header + 22, uint32_t(channels));
    put32(header + 24, uint32_t(sampleRate));
    // Bytes per second, multiplied in 64 bits because the bit count could overflow an int. Two
    // channels at 48000 Hz and 24 bits give 288000, and the frame size below becomes 6.
    put32(header + 28, uint32_t(int64_t(channels) * sampleRate * bits / 8));
    put16(header + 32, uint32_t(channels * bits / 8));
    put16(header + 34, uint32_t(bits));
    return file->write(header, sizeof header);
}

bool X7WaveWriter::writeTagAndSize(uint32_t size)
{
    uint8_t chunk[8];
    std::memcpy(chunk, "data", 4);
    put32(chunk + 4, size);
    return m_file->write(chunk, sizeof chunk);
}

bool X7WaveWriter::beginData()
{
    if (!m_file)
        return false;
    if (m_dataStarted)
        return true;
    m_dataBytes = 0;
    m_dataStarted = true;
    // Position of the tag, not of the size: updateHeader rewrites all eight bytes from here.
    m_dataHeaderPosition = m_file->tell();
    return writeTagAndSize(0xFFFFFFFFu);
}

bool X7WaveWriter::write(const float* samples, int64_t count)
{
    if (!m_file || count < 0 || (count > 0 && !samples))
        return false;
    if (!m_dataStarted) {
        // The chunk size is final here and leaves out the pad byte: 5 samples announce 15 bytes,
        // while writeSamples24 stores 16.
        if (count * 3 > MaxDataBytes || !writeTagAndSize(uint32_t(count * 3)))
            return false;
    }
    return writeSamples24(samples, count);
}

bool X7WaveWriter::writePlanar(const float* samples, int64_t count, int channels)
{
    if (!m_file || channels <= 0 || count < 0)
        return false;
    // Samples beyond the last whole frame are dropped. With count 10 and 2 channels there are 5
    // frames, and frame 3 of channel 1 is read from index 1 * 5 + 3 = 8.
    const int64_t frames = count / channels;
    if (frames == 0)
        return true;
    if (!samples)
        return false;
    constexpr int Capacity = 1024;
    // At least one frame per block, even with more channels than Capacity.
    const int64_t blockFrames = std::max(1, Capacity / channels);
    std::vector<float> block(size_t(blockFrames * channels));
    for (int64_t first = 0; first < frames; first += blockFrames) {
        const int64_t n = std::min(blockFrames, frames - first);
        for (int64_t f = 0; f < n; ++f)
            for (int c = 0; c < channels; ++c)
                block[size_t(f * channels + c)] = samples[c * frames + first + f];
        if (!m_dataStarted && !writeTagAndSize(uint32_t(n * channels * 3)))
            return false;
        if (!writeSamples24(block.data(), n * channels))
            return false;
    }
    return true;
}

bool X7WaveWriter::writeSamples24(const float* samples, int64_t count)
{
    if (!m_file || count < 0)
        return false;
    // One spare byte leaves room for the pad.
    std::vector<uint8_t> bytes(size_t(count * 3 + 1));
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    double previous = 0.0;
    for (int64_t i = 0; i < count; ++i) {
        const double r = uniform(m_random);
        const double x = std::isfinite(samples[i]) ? double(samples[i]) : 0.0;
        // Full scale is 2^23. Adding the difference of two successive random numbers gives dither
        // between -1 and 1 whose error largely cancels from sample to sample.
        const double v = x * 8388608.0 + r - previous;
        previous = r;
        int32_t s;
        // Negative values are taken one step down after truncation, so both signs round downwards:
        // 4194304.5 gives 4194304 and -4194304.5 gives -4194305. The limits are tested before the
        // cast, because converting an out-of-range double to int32_t is undefined.
        if (v < 0)
            s = v <= -8388608.0 ? -8388608 : std::max(-8388608, int32_t(v) - 1);
        else
            s = v >= 8388607.0 ? 8388607 : int32_t(v);
        uint8_t* p = &bytes[size_t(i * 3)];
        p[0] = uint8_t(s);
        p[1] = uint8_t(s >> 8);
        p[2] = uint8_t(s >> 16);
    }
    int64_t length = count * 3;
    // A chunk of odd length is followed by a pad byte; the streaming chunk gets it at its end.
    if ((length & 1) && !m_dataStarted)
        bytes[size_t(length++)] = 0;
    if (!m_file->write(bytes.data(), length))
        return false;
    m_dataBytes += length;
    return true;
}

bool X7WaveWriter::updateHeader()
{
    if (!m_file || !m_dataStarted)
        return false;
    const int64_t here = m_file->tell();
    if (here < 0)
        return false;
    if (!m_file->seek(m_dataHeaderPosition))
        return false;
    const bool written = writeTagAndSize(uint32_t(std::min(m_dataBytes, MaxDataBytes)));
    // The seek stands first so that it runs even when the header write failed; otherwise later
    // samples would overwrite the start of the data.
    return m_file->seek(here) && written;
}

bool X7WaveWriter::endData()
{
    if (!m_file || !m_dataStarted)
        return false;
    // The pad is not added to m_dataBytes, since a chunk's size excludes it. It is written before
    // updateHeader, which then returns to the position behind it.
    if (m_dataBytes & 1) {
        const uint8_t pad = 0;
        if (!m_file->write(&pad, 1))
            return false;
    }
    return updateHeader();
}

bool X7WaveWriter::close()
{
    if (!m_file)
        return false;
    // The current position is taken as the file length, so it must be at the end. The RIFF size
    // counts everything after its own field: a 1000-byte file stores 992.
    const int64_t length = m_file->tell();
    bool ok = length >= 8 && m_file->seek(4);
    if (ok) {
        uint8_t size[4];
        put32(size, uint32_t(std::min<int64_t>(length - 8, 0xFFFFFFFFll)));
        ok = m_file->write(size, 4);
        m_file->seek(length);
    }
    if (m_ownsFile) {
        // Cleared, not left dangling: a later call fails instead of writing into freed memory.
        delete m_file;
        m_file = nullptr;
    }
    return ok;
}
