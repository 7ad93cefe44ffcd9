/*
 * Builds sample files in memory, byte by byte, for tests of the code that reads and writes them.
 * The put functions append numbers and text to a byte vector, the body functions lay out one
 * chunk's contents, the chunk functions add tag, size and padding, and the file functions put the
 * outer header in front. Tests nest these calls, joining chunks with cat(), and can hand the
 * result to a MemoryFile or write it to disk. The le functions and tag() read values back at a
 * byte offset and do no bounds check.
 */
#pragma once

#include "dsp/patch/X7File.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Content test helpers: a file in memory (that can refuse writes past a limit) and little
// writers of the byte images the readers and the writer deal in.
namespace ContentTest {

using Bytes = std::vector<uint8_t>;

// A write that would cross the limit is refused whole: no byte is stored and the position stays. A
// negative limit means no limit.
class MemoryFile : public X7File
{
public:
    explicit MemoryFile(Bytes data = {}, int64_t writeLimit = -1)
        : bytes(std::move(data)), m_writeLimit(writeLimit)
    {
    }
    int64_t size() const override { return int64_t(bytes.size()); }
    int64_t tell() const override { return m_position; }
    bool seek(int64_t position) override
    {
        if (position < 0)
            return false;
        // A position past the end is accepted. A read there returns 0 bytes, and a write first
        // fills the gap with zeros through resize.
        m_position = position;
        return true;
    }
    int64_t read(void* buffer, int64_t length) override
    {
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(length, size() - m_position));
        if (n > 0)
            std::memcpy(buffer, bytes.data() + m_position, size_t(n));
        m_position += n;
        return n;
    }
    bool write(const void* data, int64_t length) override
    {
        if (m_writeLimit >= 0 && m_position + length > m_writeLimit)
            return false;
        if (size_t(m_position + length) > bytes.size())
            bytes.resize(size_t(m_position + length));
        std::memcpy(bytes.data() + m_position, data, size_t(length));
        m_position += length;
        return true;
    }

    Bytes bytes;

private:
    int64_t m_position = 0;
    int64_t m_writeLimit;
};

inline uint32_t le32(const Bytes& b, size_t at)
{
    // Each byte is widened first; as a plain int, a top byte of 0x80 or more would be shifted into
    // the sign bit.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t le16(const Bytes& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}
inline int32_t le24(const Bytes& b, size_t at)
{
    const int32_t v = int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16);
    // Extends the sign of bit 23: 0xFFFFFF becomes 16777215 - 16777216 = -1.
    return v & 0x800000 ? v - 0x1000000 : v;
}
inline std::string tag(const Bytes& b, size_t at)
{
    return std::string(b.begin() + long(at), b.begin() + long(at) + 4);
}

// --- byte images of sample files -------------------------------------------------------------

inline void putLe(Bytes& b, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void putBe(Bytes& b, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void putText(Bytes& b, const char* t)
{
    b.insert(b.end(), t, t + std::strlen(t));
}
inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A RIFF or FORM chunk, padded to even length.
inline Bytes chunk(const char* tag, const Bytes& body, bool bigEndian = false, int64_t statedSize = -1)
{
    Bytes b;
    putText(b, tag);
    // A stated size changes only the size field, so a test can make a chunk lie about its length;
    // the padding still follows the real body. A body of 3 bytes states 3 and takes 12 bytes with
    // tag, size and pad.
    const uint64_t size = statedSize >= 0 ? uint64_t(statedSize) : body.size();
    bigEndian ? putBe(b, size, 4) : putLe(b, size, 4);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1)
        b.push_back(0);
    return b;
}

// "RIFF" (or "RF64"), its size (adjusted), "WAVE" and the chunks.
inline Bytes wavFile(const Bytes& chunks, int64_t sizeAdjust = 0, const char* riff = "RIFF",
                     int64_t size = -1)
{
    Bytes b;
    putText(b, riff);
    // The size counts the chunks and the 4 bytes of "WAVE". A size given outright replaces the
    // sum, and sizeAdjust is then ignored.
    putLe(b, size >= 0 ? uint64_t(size) : uint64_t(int64_t(chunks.size()) + 4 + sizeAdjust), 4);
    putText(b, "WAVE");
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

inline Bytes fmtBody(int tag, int channels, int rate, int bits, int blockAlign = -1)
{
    Bytes b;
    // Left at -1, the block size follows from the format: 2 channels of 24 bits give 6 bytes.
    if (blockAlign < 0)
        blockAlign = channels * bits / 8;
    putLe(b, uint16_t(tag), 2);
    putLe(b, uint64_t(channels), 2);
    putLe(b, uint64_t(rate), 4);
    putLe(b, uint64_t(rate * blockAlign), 4);
    putLe(b, uint64_t(blockAlign), 2);
    putLe(b, uint64_t(bits), 2);
    return b;
}

// Interleaved sample i of a test signal, in 16-bit steps.
inline int16_t testSample16(int64_t i)
{
    // Climbs by 97 a sample and wraps: sample 0 is -32768, sample 1 is -32671. As 97 is odd, no
    // value repeats within 65536 samples, so a shifted or swapped read shows up.
    return int16_t((i * 97) % 65536 - 32768);
}

inline Bytes pcm16(int64_t samples, bool bigEndian = false)
{
    Bytes b;
    b.reserve(size_t(samples * 2));
    for (int64_t i = 0; i < samples; ++i)
        bigEndian ? putBe(b, uint16_t(testSample16(i)), 2) : putLe(b, uint16_t(testSample16(i)), 2);
    return b;
}

// 24-bit samples: the 16-bit signal shifted up with a low byte of i.
inline int32_t testSample24(int64_t i)
{
    // The low byte differs from sample to sample, so a reader that keeps only the top 16 bits is
    // caught. Sample 1 is -32671 * 256 + 1 = -8363775.
    return int32_t(testSample16(i)) * 256 + int32_t(i & 0x7F);
}
inline Bytes pcm24(int64_t samples, bool bigEndian = false)
{
    Bytes b;
    for (int64_t i = 0; i < samples; ++i)
        bigEndian ? putBe(b, uint32_t(testSample24(i)) & 0xFFFFFF, 3)
                  : putLe(b, uint32_t(testSample24(i)) & 0xFFFFFF, 3);
    return b;
}

// The body is 36 bytes without a loop and 60 with one. The loop count is written as given, but a
// single loop record follows whatever the count, so pass 0 or 1 for a body that matches it.
inline Bytes smplBody(uint32_t rootKey, uint32_t pitchFraction, int loops, uint32_t start, uint32_t end)
{
    Bytes b(12, 0);
    putLe(b, rootKey, 4);
    putLe(b, pitchFraction, 4);
    putLe(b, 0, 4 * 2);
    putLe(b, uint64_t(loops), 4);
    putLe(b, 0, 4);
    if (loops) {
        putLe(b, 0, 4 * 2); // id, type
        putLe(b, start, 4);
        putLe(b, end, 4);
        putLe(b, 0, 4 * 2); // fraction, play count
    }
    return b;
}

// Writes a whole number as an 80-bit extended float. The loop finds the highest set bit, which
// becomes the exponent, and the mantissa is shifted until that bit is its top one. For 44100 the
// bit is 15, so the exponent is 16398 and the mantissa starts with 0xAC44.
inline void putExtended(Bytes& b, uint32_t rate)
{
    int e = 31;
    while (e > 0 && !(rate & (1u << e)))
        --e;
    putBe(b, uint64_t(16383 + e), 2);
    putBe(b, uint64_t(rate) << (63 - e), 8);
}

inline Bytes commBody(int channels, uint32_t frames, int bits, uint32_t rate,
                      const char* compression = nullptr)
{
    Bytes b;
    putBe(b, uint64_t(channels), 2);
    putBe(b, frames, 4);
    putBe(b, uint64_t(bits), 2);
    putExtended(b, rate);
    if (compression) {
        putText(b, compression);
        // An empty compression name: a length byte of 0 and its pad byte.
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}

inline Bytes aiffFile(const char* form, const Bytes& chunks)
{
    Bytes b;
    putText(b, "FORM");
    putBe(b, chunks.size() + 4, 4);
    putText(b, form);
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

inline Bytes ssndChunk(const Bytes& audio)
{
    // Offset and block size, both 0, so the audio starts right after them.
    Bytes body(8, 0);
    body.insert(body.end(), audio.begin(), audio.end());
    return chunk("SSND", body, true);
}

inline Bytes cafChunk(const char* tag, const Bytes& body)
{
    Bytes b;
    putText(b, tag);
    putBe(b, body.size(), 8);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes cafDesc(double rate, int channels, int bits, uint32_t flags = 0, const char* format = "lpcm")
{
    Bytes b;
    // The rate is stored as the bit pattern of the double, high byte first, so it is copied into
    // an integer that putBe can split.
    uint64_t bits64;
    std::memcpy(&bits64, &rate, 8);
    putBe(b, bits64, 8);
    putText(b, format);
    putBe(b, flags, 4);
    putBe(b, uint64_t(channels * bits / 8), 4);
    putBe(b, 1, 4);
    putBe(b, uint64_t(channels), 4);
    putBe(b, uint64_t(bits), 4);
    return cafChunk("desc", b);
}

inline Bytes cafFile(const Bytes& chunks)
{
    Bytes b;
    putText(b, "caff");
    putBe(b, 0x00010000, 4);
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

// Wave64 GUIDs start with the chunk's four characters.
inline Bytes w64Chunk(const char* tag, const Bytes& body)
{
    Bytes b;
    putText(b, tag);
    const uint8_t rest[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    b.insert(b.end(), rest, rest + 12);
    // Unlike the RIFF size, this one counts the 24 bytes of GUID and size too, but not the padding
    // to 8 bytes. A body of 5 states 29 and takes 32.
    putLe(b, body.size() + 24, 8);
    b.insert(b.end(), body.begin(), body.end());
    while (b.size() % 8)
        b.push_back(0);
    return b;
}

inline Bytes w64File(const Bytes& chunks)
{
    // The empty chunk is cut back to its 16-byte GUID so that the real size can follow. That size
    // adds 40 to the chunks: 16 for this GUID, 8 for the size and 16 for the wave GUID, which has
    // no size of its own.
    Bytes b = w64Chunk("riff", {});
    b.resize(16);
    putLe(b, chunks.size() + 40, 8);
    Bytes wave = w64Chunk("wave", {});
    b.insert(b.end(), wave.begin(), wave.begin() + 16);
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

} // namespace ContentTest
