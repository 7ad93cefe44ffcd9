/*
 * Turns floats into 24-bit little-endian samples and writes them as a RIFF chunk through an
 * X7File. The order is header bytes first, then write(), then close(), which goes back to fill in
 * the size at offset 4.
 */
#include "X7WaveWriter.h"

#include "patch/X7File.h"

#include <cstring>
#include <vector>

namespace {

void put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

} // namespace

X7WaveWriter::~X7WaveWriter()
{
    if (!m_closed)
        close();
}

void X7WaveWriter::header(uint8_t* out, int channels, int rate, int bits)
{
    std::memcpy(out, "RIFF____WAVEfmt ", 16);
    put32(out + 16, 16);
    put16(out + 20, 1);
    put16(out + 22, static_cast<uint32_t>(channels));
    put32(out + 24, static_cast<uint32_t>(rate));
    // Two channels at 48000 Hz and 24 bits give 288000 bytes per second here and 6 bytes per frame
    // below.
    put32(out + 28, static_cast<uint32_t>(channels * rate * bits / 8));
    put16(out + 32, static_cast<uint32_t>(channels * bits / 8));
    put16(out + 34, static_cast<uint32_t>(bits));
}

bool X7WaveWriter::writeSamples24(const float* samples, int count)
{
    std::vector<uint8_t> bytes(static_cast<std::size_t>(count) * 3 + 1, 0);
    float previous = 0.0f;
    for (int i = 0; i < count; ++i) {
        m_seed = m_seed * 1664525u + 1013904223u;
        const float r = static_cast<float>(m_seed >> 8) * (1.0f / 16777216.0f);
        // Subtracting the previous random value from the new one gives a dither between -1 and 1
        // code steps.
        const double v = static_cast<double>(samples[i]) * 8388608.0 + r - previous;
        previous = r;
        int32_t s;
        if (!(v == v))
            s = 0; // a NaN becomes silence rather than an arbitrary code
        else if (v < 0.0)
            s = v <= -8388608.0 ? -8388608 : static_cast<int32_t>(v) - 1;
        else
            s = v >= 8388607.0 ? 8388607 : static_cast<int32_t>(v);
        if (s < -8388608)
            s = -8388608;
        uint8_t* p = &bytes[static_cast<std::size_t>(i) * 3];
        p[0] = static_cast<uint8_t>(s);
        p[1] = static_cast<uint8_t>(s >> 8);
        p[2] = static_cast<uint8_t>(s >> 16);
    }
    // Three samples are 9 bytes but 10 are written: the size field from write() stays 9, and the
    // zero pad byte keeps a following chunk at an even offset.
    const int64_t length = static_cast<int64_t>(count) * 3 + ((count * 3) & 1);
    return m_file->write(bytes.data(), length);
}

bool X7WaveWriter::write(const float* samples, int count)
{
    if (!m_file || count < 0 || (count > 0 && !samples))
        return false;
    uint8_t chunk[8];
    std::memcpy(chunk, "data", 4);
    put32(chunk + 4, static_cast<uint32_t>(count) * 3u);
    if (!m_file->write(chunk, 8))
        return false;
    return count == 0 || writeSamples24(samples, count);
}

bool X7WaveWriter::close()
{
    // Set even if the patch fails, so the destructor does not try again.
    m_closed = true;
    if (!m_file)
        return false;
    // Taken before the seek, so the position must still be at the end of the file.
    const int64_t length = m_file->tell();
    uint8_t size[4];
    put32(size, static_cast<uint32_t>(length - 8));
    const bool ok = m_file->seek(4) && m_file->write(size, 4);
    if (m_owns) {
        delete m_file;
        m_file = nullptr;
    }
    return ok;
}
