/*
 * Walks the chunks of a sample file and fills a Sample from them. load() calls parse(), which
 * identifies the container and its byte order and passes each chunk to handleChunk(); that picks a
 * handler, which writes into m_target. The format chunk has to come before the audio, because
 * readData() relies on the channels and depth it stored. Loop markers and beats may arrive in any
 * order, so they wait in members until the walk is over and load() combines them. The handlers
 * share one read position and one block buffer, so a pointer from readBlock() is good only until
 * the next read.
 */
#include "dsp/content/SampleFile.h"

#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7File.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Tags are compared with be32() of the file's bytes in both byte orders; m_bigEndian governs only
// the numbers.
constexpr uint32_t tagRIFF = x7Tag("RIFF"), tagRF64 = x7Tag("RF64"), tagFORM = x7Tag("FORM"),
                   tagCaff = x7Tag("caff"), tagRiff64 = x7Tag("riff");
constexpr uint32_t formWAVE = x7Tag("WAVE"), formWave64 = x7Tag("wave"), formAIFF = x7Tag("AIFF"),
                   formAIFC = x7Tag("AIFC");

uint32_t be32(const uint8_t* p)
{
    // Each byte is widened before the shift, since a byte of 0x80 or more moved up by 24 would not
    // fit a signed int.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint16_t be16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint64_t be64(const uint8_t* p)
{
    return uint64_t(be32(p)) << 32 | be32(p + 4);
}
double beDouble(const uint8_t* p)
{
    const uint64_t bits = be64(p);
    double d;
    // The bits are copied rather than the pointer cast, which avoids alignment and aliasing
    // trouble with bytes from the middle of a block.
    std::memcpy(&d, &bits, 8);
    return d;
}
float beFloat(const uint8_t* p)
{
    const uint32_t bits = be32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
float leFloat(const uint8_t* p)
{
    const uint32_t bits = le32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

bool isWavFamily(uint32_t container)
{
    return container == formWAVE || container == formWave64;
}
bool isAiffFamily(uint32_t container)
{
    return container == formAIFF || container == formAIFC;
}

// Frame positions and counts of a file are int32 in a sample.
int32_t toFrame(double v)
{
    // Written as a negation so that NaN, which fails every comparison, gives 0 as well.
    if (!(v > 0))
        return 0;
    // Converting a double beyond the int32 range is undefined, so large values stop at INT32_MAX.
    return v >= double(INT32_MAX) ? INT32_MAX : int32_t(v);
}

int32_t roundUpToBytes(int bits)
{
    // 12 becomes 16, 20 becomes 24, and 16 stays 16.
    return (bits + 7) / 8 * 8;
}

} // namespace

// --- reading mechanics -------------------------------------------------------------------------

const uint8_t* ChunkParser::readBlock(int64_t size, int64_t position)
{
    if (position < 0)
        position = m_position;
    // The position is checked first and the size is compared with what is left, so no sum of the
    // two can overflow.
    if (size < 0 || position < 0 || position > m_length || size > m_length - position)
        return nullptr;
    // The read position advances before the read and stays advanced if the read fails.
    m_position = position + size;
    if (m_image)
        return m_block.data() + position;
    if (!m_file || !m_file->seek(position))
        return nullptr;
    // The extra byte keeps data() from being null for an empty block, which callers would take for
    // a failure.
    std::vector<uint8_t> block(size_t(size) + 1);
    if (m_file->read(block.data(), size) != size)
        return nullptr;
    // The buffer is replaced only after a complete read; pointers into the former block end here.
    m_block.swap(block);
    return m_block.data();
}

// Leaves m_block alone, so the copy survives later reads. resolveMarkerLoop() needs that for a
// chunk it parses after the walk.
bool ChunkParser::readBlockCopy(int64_t size, std::vector<uint8_t>& copy, int64_t position)
{
    if (position < 0)
        position = m_position;
    if (size < 0 || position < 0 || position > m_length || size > m_length - position)
        return false;
    m_position = position + size;
    if (m_image) {
        copy.assign(m_block.begin() + position, m_block.begin() + position + size);
        return true;
    }
    copy.resize(size_t(size));
    return m_file && m_file->seek(position) && m_file->read(copy.data(), size) == size;
}

void ChunkParser::setError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Text longer than 31 characters is cut to fit m_error.
    std::vsnprintf(m_error, sizeof m_error, format, args);
    va_end(args);
}

uint16_t ChunkParser::u16(const uint8_t* p) const
{
    return m_bigEndian ? be16(p) : le16(p);
}

uint32_t ChunkParser::u32(const uint8_t* p) const
{
    return m_bigEndian ? be32(p) : le32(p);
}

// --- container walk -------------------------------------------------------------------------

SampleFile::~SampleFile() = default;

bool SampleFile::load(Sample* sample, X7File* file, int64_t fileLength, float secondsLimit,
                      bool floatDataAllowed)
{
    m_target = sample;
    // Zero, a negative value, NaN or infinity all mean no limit.
    m_secondsLimit = secondsLimit > 0 && std::isfinite(secondsLimit) ? secondsLimit : 0.0f;
    m_floatDataAllowed = floatDataAllowed;
    m_error[0] = 0;
    if (!sample || !file)
        return false;
    // A length of 0 stands for the whole file.
    if (fileLength == 0)
        fileLength = file->size();
    if (fileLength < 1) {
        setError("Invalid file length");
        return false;
    }
    const bool walked = parse(file, ImageLimitMiB, fileLength);
    // Runs after the walk because the marker chunk may come before the instrument chunk that names
    // its loop markers.
    resolveMarkerLoop();
    m_block.clear();
    m_block.shrink_to_fit();
    m_file = nullptr;
    // Damage found during the walk does not end the load, since the audio may already have been
    // decoded; the usable test below decides then. The same holds for a failure that left no text.
    // Other errors reject the file.
    if (!walked && hasError() && std::strcmp(m_error, "File is corrupt") != 0)
        return false;

    Sample& s = *sample;
    if (m_beats * s.sampleRate > 0 && s.frames > 0) {
        // 8 beats in 176400 frames at 44100 Hz last 4 seconds and give a tempo of 120.
        s.tempo = m_beats * 60.0f * s.sampleRate / float(s.frames);
        if (!s.markers.empty()) {
            // Markers get their beat in proportion to their frame: with 8 beats in 176400 frames,
            // frame 88200 is beat 4.
            for (int i = 0; i < s.markerCount; ++i)
                s.markers[size_t(i)].beat = m_beats / float(s.frames) * float(s.markers[size_t(i)].frame);
            // The slot after the last counted marker closes the list at the sample's end;
            // readTransients() allocates it.
            s.markers[size_t(s.markerCount)] = {s.frames, m_beats};
        }
    }
    // A sample with markers but no loop of its own loops as a whole.
    if (!s.markers.empty() && s.loopLength == 0) {
        s.loopEnd = s.frames;
        s.loopLength = s.frames;
    }
    // Settled before the loop is corrected, so a bad loop leaves a warning text but does not
    // reject the sample.
    const bool usable = s.data && s.frames > 0 && s.bitDepth != 0 && s.channels > 0;
    // The end is limited before the length, because the length is measured against the corrected
    // end. Afterwards loopEnd - loopLength, the loop start, cannot be negative for such a loop.
    if (s.loopEnd > s.frames) {
        s.loopEnd = s.frames;
        if (!hasError())
            setError("Invalid loop end");
    }
    if (s.loopLength > s.loopEnd) {
        s.loopLength = s.loopEnd;
        if (!hasError())
            setError("Invalid loop length");
    }
    return usable;
}

bool SampleFile::parse(X7File* file, int imageLimitMiB, int64_t fileLength)
{
    m_error[0] = 0;
    m_position = 0;
    m_length = fileLength;
    m_file = file;
    m_image = false;
    // With a limit of 5, files below 5242880 bytes are held in memory whole.
    if (fileLength < int64_t(imageLimitMiB) * 1048576) {
        m_block.resize(size_t(fileLength));
        if (!file->seek(0) || file->read(m_block.data(), fileLength) != fileLength)
            return false;
        m_image = true;
        // From here on reads come from m_block, and no handler touches the file again.
        m_file = nullptr;
    }

    const uint8_t* head = readBlock(12, 0);
    if (!head)
        return false;
    const uint32_t first = be32(head);
    uint32_t container = 0;
    int64_t headerBytes = 12;
    int32_t toWalk = 0;
    if (first == tagRIFF || first == tagRF64) {
        m_bigEndian = false;
        if (be32(head + 8) != formWAVE)
            return false;
        container = formWAVE;
        // The size field counts the four bytes of the form type, which the 12-byte header has
        // already consumed.
        toWalk = int32_t(le32(head + 4)) - 4;
    } else if (first == tagFORM) {
        m_bigEndian = true;
        container = be32(head + 8);
        if (container != formAIFF && container != formAIFC)
            return false;
        toWalk = int32_t(be32(head + 4)) - 4;
    } else if (first == tagCaff) {
        m_bigEndian = true;
        container = tagCaff;
        headerBytes = 8;
        toWalk = int32_t(std::min<int64_t>(fileLength - 8, INT32_MAX));
    } else if (first == tagRiff64) {
        m_bigEndian = false;
        // Wave64 needs its longer header of two 16-byte identifiers and a 64-bit size, so the
        // start is read again. This replaces head when the file is not held in memory.
        const uint8_t* wave64 = readBlock(40, 0);
        if (!wave64 || be32(wave64 + 24) != formWave64)
            return false;
        container = formWave64;
        headerBytes = 40;
        toWalk = int32_t(le32(wave64 + 16)) - 40;
    } else {
        return false;
    }
    if (toWalk < 1)
        return false;

    const int64_t rest = fileLength - headerBytes;
    // The header's size is replaced by the real rest when the file is shorter than stated, or
    // exactly four bytes longer, as when the writer left out the form type. With 1000 bytes after
    // the header, a toWalk of 996 or of 1200 gives 1000, while 900 stays 900 and the tail is
    // ignored.
    int64_t remaining = (rest - 4 == toWalk || rest < toWalk) ? rest : toWalk;
    // CAF has a 4-byte tag and an 8-byte size, Wave64 a 16-byte identifier and an 8-byte size, the
    // others 4 and 4.
    const int64_t chunkHeader = container == tagCaff ? 12 : container == formWave64 ? 24 : 8;
    int64_t position = headerBytes;
    while (remaining > 8) {
        const uint8_t* h = readBlock(chunkHeader, position);
        if (!h) {
            setError("File is corrupt");
            return false;
        }
        const uint32_t tag = be32(h);
        int64_t size;
        if (container == tagCaff)
            size = int32_t(be32(h + 8));
        else if (container == formWave64)
            size = int64_t(int32_t(le32(h + 16))) - 24;
        else
            size = int32_t(u32(h + 4));
        remaining -= chunkHeader;
        const int64_t body = position + chunkHeader;
        // Also catches sizes that turn negative as int32. Chunks handled before this point keep
        // their effect on the sample.
        if (size < 0 || size > remaining) {
            setError("File is corrupt");
            return false;
        }
        m_position = body;
        if (!handleChunk(container, tag, size, body))
            return false;
        // Bodies are padded to 8 bytes in Wave64, to 2 in RIFF and AIFF, and not at all in CAF: a
        // body of 5 bytes takes 8, 6 or 5. If the last chunk lacks its pad byte, remaining drops
        // below zero and the loop ends normally.
        const int64_t skipped = container == formWave64 ? (size + 7) / 8 * 8
                                : container == tagCaff  ? size
                                                        : (size + 1) / 2 * 2;
        position = body + skipped;
        remaining -= skipped;
    }
    return true;
}

// Returning false stops the walk. Unknown chunks and unreadable optional ones return true and are
// passed over; a format chunk that is bad or too short returns false.
bool SampleFile::handleChunk(uint32_t container, uint32_t tag, int64_t size, int64_t position)
{
    const bool wav = isWavFamily(container);
    const bool aiff = isAiffFamily(container);
    const bool caf = container == tagCaff;
    // The handlers below read their fields only from within the chunk's body.
    auto body = [&]() { return readBlock(size, position); };

    if (tag == x7Tag("veyi")) {
        setError("Unsupported Quarry file");
        return false;
    }
    if (tag == x7Tag("minf")) {
        m_target->minfFlag = 1;
        return true;
    }
    if (tag == x7Tag("Zedu")) {
        if (const uint8_t* b = body())
            readAnalysisChunk(b, size);
        return true;
    }
    if (tag == x7Tag("data") && (wav || caf)) {
        if (caf) {
            // A CAF data chunk starts with its edit count, which is not audio.
            if (size < 4)
                return true;
            m_position = position + 4;
            return readData(size - 4);
        }
        return readData(size);
    }
    if (wav) {
        if (tag == x7Tag("fmt ")) {
            const uint8_t* b = body();
            return b && readFormat(b, size);
        }
        if (tag == x7Tag("smpl")) {
            if (const uint8_t* b = body())
                readSamplerChunk(b, size);
        } else if (tag == x7Tag("acid")) {
            if (const uint8_t* b = body())
                readAcid(b, size);
        }
        return true;
    }
    if (aiff) {
        if (tag == x7Tag("COMM")) {
            const uint8_t* b = body();
            return b && readCommon(b, size, container == formAIFC);
        }
        if (tag == x7Tag("SSND"))
            return readSoundData(size, position);
        if (tag == x7Tag("INST")) {
            if (const uint8_t* b = body())
                readInstrument(b, size);
        } else if (tag == x7Tag("MARK")) {
            // The first marker chunk that could be read wins. It is copied because the next block
            // read may replace the buffer.
            if (!m_haveMarkerChunk)
                m_haveMarkerChunk = readBlockCopy(size, m_markerChunk, position);
        } else if (tag == x7Tag("basc")) {
            if (const uint8_t* b = body())
                readLoopInfo(b, size);
        } else if (tag == x7Tag("trns")) {
            if (m_target->markers.empty())
                if (const uint8_t* b = body())
                    readTransients(b, size);
        }
        return true;
    }
    if (caf) {
        if (tag == x7Tag("desc")) {
            const uint8_t* b = body();
            return b && readCafDescription(b, size);
        }
        if (tag == x7Tag("inst")) {
            if (const uint8_t* b = body())
                readCafInstrument(b, size);
        } else if (tag == x7Tag("mark")) {
            if (const uint8_t* b = body())
                readCafMarkers(b, size);
        }
    }
    return true;
}

// --- chunk handlers -------------------------------------------------------------------------

bool SampleFile::readFormat(const uint8_t* b, int64_t size)
{
    if (size < 16)
        return false;
    Sample& s = *m_target;
    int tag = int16_t(le16(b));
    // 1 is integer PCM, 3 is float, and -2 is the extensible tag 0xFFFE seen as a signed number.
    if (tag != 1 && tag != 3 && tag != -2) {
        setError("Unsupported data format (%d)", tag);
        return false;
    }
    s.channels = int16_t(le16(b + 2));
    s.sampleRate = float(int32_t(le32(b + 4)));
    int bits = roundUpToBytes(le16(b + 14)) & 0xFF;
    // 24 bits stored in four bytes per sample are taken as 32-bit float: for two channels that is
    // a block size of 8 instead of 6. The tag changes too, as the check below refuses 32 bits with
    // tag 1.
    if (bits == 24 && int16_t(le16(b + 12)) == s.channels * 4) {
        bits = 32;
        tag = 3;
    }
    s.bitDepth = int8_t(bits);
    // 32 and 64 bits are refused for integer PCM because readData() decodes those widths as float.
    const bool accepted = bits == 8 || bits == 16 || bits == 24 || ((bits == 32 || bits == 64) && tag != 1);
    if (!accepted) {
        setError("Unsupported bit depth (%d)", bits);
        return false;
    }
    return true;
}

bool SampleFile::readCommon(const uint8_t* b, int64_t size, bool aifc)
{
    if (size < 18)
        return false;
    Sample& s = *m_target;
    s.channels = int16_t(be16(b));
    s.frames = int32_t(std::min<uint32_t>(be32(b + 2), INT32_MAX));
    int bits = roundUpToBytes(int16_t(be16(b + 6)));
    // The rate is an 80-bit extended float, of which the top 24 mantissa bits are used. 16406 is
    // the exponent bias 16383 plus the 23 bits below the leading one. For 44100 Hz the exponent is
    // 16398 and the mantissa 11289600, and 11289600 / 256 = 44100.
    const double mantissa = double(uint32_t(b[10]) << 16 | uint32_t(b[11]) << 8 | b[12]);
    const int exponent = be16(b + 8);
    const double rate = std::ldexp(mantissa, exponent - 16406);
    // A rate out of range becomes 0, which makes load() skip the tempo and readData() skip the
    // time limit.
    s.sampleRate = rate > 0 && rate < 1e7 ? float(rate) : 0.0f;
    if (aifc) {
        if (size < 22)
            return false;
        const uint32_t compression = be32(b + 18);
        if (compression == x7Tag("fl32") || compression == x7Tag("FL32")) {
            bits = 32;
        } else if (compression == x7Tag("fl64") || compression == x7Tag("FL64")) {
            bits = 64;
        } else if (compression == x7Tag("NONE") || compression == x7Tag("twos") ||
                   compression == x7Tag("raw ") || compression == x7Tag("in24") ||
                   compression == x7Tag("sowt")) {
            // Byte-swapped data is marked by a negated depth, which no decoder takes.
            if (compression == x7Tag("sowt"))
                bits = -bits;
            if (bits != 16 && bits != 24) {
                s.bitDepth = int8_t(bits);
                // The depth is printed as an unsigned byte, so a negated 16 appears as 240.
                setError("Unsupported bit depth (%d)", int(uint8_t(int8_t(bits))));
                return false;
            }
        } else {
            setError("Unsupported data format (%4.4s)", reinterpret_cast<const char*>(b + 18));
            return false;
        }
    }
    s.bitDepth = int8_t(bits);
    return true;
}

bool SampleFile::readSoundData(int64_t size, int64_t position)
{
    const uint8_t* b = size >= 8 ? readBlock(8, position) : nullptr;
    if (!b)
        return true;
    // The chunk begins with an offset and a block size of four bytes each; the audio starts offset
    // bytes after them.
    const int64_t offset = be32(b);
    if (offset > m_length - (position + 8))
        return false;
    m_position = position + 8 + offset;
    // An offset beyond the chunk but still inside the file leaves zero bytes of audio rather than
    // a negative size.
    return readData(std::max<int64_t>(0, size - 8 - offset));
}

bool SampleFile::readCafDescription(const uint8_t* b, int64_t size)
{
    if (size < 32)
        return false;
    Sample& s = *m_target;
    if (be32(b + 8) != x7Tag("lpcm")) {
        setError("Unsupported data format (%4.4s)", reinterpret_cast<const char*>(b + 8));
        return false;
    }
    const double rate = beDouble(b);
    s.sampleRate = rate > 0 && rate < 1e7 ? float(rate) : 0.0f;
    s.channels = int32_t(std::min<uint32_t>(be32(b + 24), INT32_MAX));
    int bits = int(be32(b + 28) & 0xFF);
    if (bits != 16 && bits != 24) {
        setError("Unsupported bit depth (%d)", bits);
        return false;
    }
    // Flag 2 marks little-endian samples. The negated depth reaches readData() as 240 or 232,
    // which it does not decode.
    if (be32(b + 12) & 2)
        bits = -bits;
    s.bitDepth = int8_t(bits);
    return true;
}

void SampleFile::readSamplerChunk(const uint8_t* b, int64_t size)
{
    Sample& s = *m_target;
    if (size < 20)
        return;
    // Keys beyond MIDI's range would send the pitch to infinity.
    s.rootKey = int32_t(std::min<uint32_t>(le32(b + 12), 127));
    // The fraction of a semitone is read as signed, so its upper half turns negative and the key
    // moves up by one to make up for it. Key 60 with 0xC0000000, three quarters, becomes key 61
    // with -0.25.
    s.fineTune = float(double(int32_t(le32(b + 16))) * std::ldexp(1.0, -32));
    if (s.fineTune < 0)
        s.rootKey += 1;
    // Only the first loop is used; its record starts at byte 36 and is needed up to byte 56.
    if (size < 32 || le32(b + 28) == 0 || size < 56)
        return;
    const int64_t start = le32(b + 44);
    const int64_t end = le32(b + 48);
    // The stored end is the last frame played, while loopEnd is the frame after it: 100 to 199
    // gives a length of 100 and an end of 200. The 64-bit values keep the + 1 from wrapping.
    s.loopLength = start > end ? 0 : toFrame(double(end - start + 1));
    s.loopFraction = float(double(le32(b + 52)) * std::ldexp(1.0, -32));
    s.loopEnd = toFrame(double(end + 1));
}

void SampleFile::readAcid(const uint8_t* b, int64_t size)
{
    Sample& s = *m_target;
    if (size < 4)
        return;
    const uint32_t flags = le32(b);
    if ((flags & 4) && size >= 24) {
        const float tempo = leFloat(b + 20);
        // NaN fails both comparisons, so a tempo set earlier stays.
        if (tempo > 20.0f && tempo < 1000.0f)
            s.tempo = tempo;
    }
    if ((flags & 2) && size >= 12) {
        s.rootKey = int32_t(le32(b + 4)) & 127;
        const float tune = leFloat(b + 8);
        s.fineTune = std::isfinite(tune) && std::fabs(tune) < 128.0f ? tune : 0.0f;
    }
}

void SampleFile::readInstrument(const uint8_t* b, int64_t size)
{
    Sample& s = *m_target;
    if (size < 2)
        return;
    s.rootKey = b[0] & 127;
    // The detune is in cents, so -50 becomes -0.5 semitones.
    s.fineTune = float(int8_t(b[1])) * 0.01f;
    // Play mode 1 is a forward loop. Its two fields are marker ids, not positions, and
    // resolveMarkerLoop() looks them up later; in other modes both ids keep their values, which
    // start out equal and so mean no loop.
    if (size >= 14 && int16_t(be16(b + 8)) == 1) {
        m_sustainBegin = int16_t(be16(b + 10));
        m_sustainEnd = int16_t(be16(b + 12));
    }
}

void SampleFile::readLoopInfo(const uint8_t* b, int64_t size)
{
    Sample& s = *m_target;
    if (size < 16)
        return;
    const int unit = int16_t(be16(b + 14));
    if (unit != 0)
        m_beats = float(be16(b + 6)) * 4.0f / float(unit);
    const int rootNote = int16_t(be16(b + 8));
    // Fills in a key only while none is set; the note is moved up by 12, so 48 becomes 60.
    if (rootNote != 0 && s.rootKey == 0)
        s.rootKey = std::clamp(rootNote + 12, 0, 127);
}

void SampleFile::readTransients(const uint8_t* b, int64_t size)
{
    Sample& s = *m_target;
    if (size < 76)
        return;
    const int count = int16_t(be16(b + 74));
    // A count whose entries are not all in the chunk adds nothing.
    if (count <= 0 || 80 + 24 * int64_t(count - 1) + 4 > size)
        return;
    s.markerCount = count;
    // One entry more than the count is allocated for the end marker that load() writes.
    s.markers.assign(size_t(count) + 1, Sample::Marker{0, 0.0f});
    for (int i = 0; i < count; ++i)
        s.markers[size_t(i)].frame = toFrame(double(be32(b + 80 + 24 * i)));
}

void SampleFile::readCafInstrument(const uint8_t* b, int64_t size)
{
    Sample& s = *m_target;
    if (size < 4)
        return;
    const float note = beFloat(b);
    if (!(note >= 0.0f && note < 128.0f))
        return;
    s.rootKey = int32_t(note);
    s.fineTune = note - float(s.rootKey);
    // Rounds to the nearest key: 60.75 becomes key 61 with -0.25, while 60.25 stays at 60 with
    // 0.25.
    if (s.fineTune > 0.5f) {
        s.rootKey += 1;
        s.fineTune -= 1.0f;
    }
}

void SampleFile::readCafMarkers(const uint8_t* b, int64_t size)
{
    Sample& s = *m_target;
    if (size < 8)
        return;
    // The stated count is limited to the 28-byte entries that fit: a chunk of 64 bytes holds at
    // most 2.
    const int64_t count = std::min<int64_t>(be32(b + 4), (size - 8) / 28);
    int32_t start = 0, end = 0;
    bool haveStart = false, haveEnd = false;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* m = b + 8 + 28 * i;
        const uint32_t type = be32(m);
        if (type == x7Tag("slbg")) {
            start = toFrame(beDouble(m + 4));
            haveStart = true;
        } else if (type == x7Tag("slen")) {
            end = toFrame(beDouble(m + 4));
            s.loopEnd = end;
            haveEnd = true;
        }
    }
    // The length needs both markers in order, which may appear in either sequence in the list.
    if (haveStart && haveEnd && start < end)
        s.loopLength = end - start;
}

void SampleFile::readAnalysisChunk(const uint8_t* b, int64_t size)
{
    Sample& s = *m_target;
    s.analysisChunk.assign(b, b + size);
    const uint8_t* copy = s.analysisChunk.data();
    // The chunk is a list of records, each a big-endian tag and a little-endian length followed by
    // that many bytes without padding. A zero tag ends it.
    for (int64_t at = 0; at + 8 <= size;) {
        const uint32_t tag = be32(copy + at);
        if (tag == 0)
            break;
        const int64_t length = int32_t(le32(copy + at + 4));
        // A record that states more than the chunk holds ends the list.
        if (length < 0 || length > size - at - 8)
            break;
        if (tag == x7Tag("PitA")) {
            // The record points into analysisChunk, so the chunk may be cleared only after this
            // call. Without such a record the chunk stays with the sample.
            s.addMetadata(tag, int32_t(length), copy + at + 8, false);
            s.analysisChunk.clear();
            s.analysisChunk.shrink_to_fit();
            return;
        }
        at += 8 + length;
    }
}

void SampleFile::resolveMarkerLoop()
{
    if (!m_haveMarkerChunk || !m_target)
        return;
    Sample& s = *m_target;
    const std::vector<uint8_t> chunk = std::move(m_markerChunk);
    m_haveMarkerChunk = false;
    // Equal ids mean that no sustain loop was given.
    if (m_sustainBegin == m_sustainEnd || chunk.size() < 2)
        return;
    const int count = chunk[1];
    if (count == 0) {
        if (s.loopEnd > 0)
            s.loopLength = s.loopEnd;
        return;
    }
    int64_t begin = -1;
    size_t at = 2;
    // Seven bytes cover the id, the position and the name's length byte, all of which are read
    // below.
    for (int i = 0; i < count && at + 7 <= chunk.size(); ++i) {
        const int16_t id = int16_t(be16(&chunk[at]));
        const int32_t position = toFrame(double(be32(&chunk[at + 2])));
        // The name is a length byte plus text, padded to an even total: lengths 2 and 3 take 4
        // bytes, length 4 takes 6.
        at += 6 + (chunk[at + 6] & 0xFE) + 2;
        if (id == m_sustainEnd)
            s.loopEnd = position;
        if (id == m_sustainBegin)
            begin = position;
    }
    if (begin >= 0 && begin < s.loopEnd)
        s.loopLength = int32_t(s.loopEnd - begin);
}

// --- audio data -----------------------------------------------------------------------------

bool SampleFile::readData(int64_t size)
{
    Sample& s = *m_target;
    // Read as unsigned, so that a negated depth turns into a large value instead of a valid one.
    const int depth = uint8_t(s.bitDepth);
    if (s.channels <= 0 || depth == 0) {
        setError("Unknown data format");
        return false;
    }
    const int64_t frameBytes = int64_t(s.channels) * (depth / 8);
    // Containers whose header gives no frame count get it from the size of the data.
    if (s.frames == 0 && frameBytes > 0)
        s.frames = int32_t(std::min<int64_t>(size / frameBytes, INT32_MAX));
    // Keeps the file's own depth, as bitDepth is changed to that of the decoded data below.
    s.declaredBitDepth = uint8_t(depth);
    if (depth > 31 && !m_floatDataAllowed) {
        setError("Unsupported bit depth (%d)", depth);
        return false;
    }
    if (m_secondsLimit > 0 && s.sampleRate > 0) {
        // At 44100 Hz a limit of 10 seconds keeps 441000 frames; of 500000 frames, 59000 are then
        // counted as not loaded.
        const double limit = std::floor(double(m_secondsLimit) * double(s.sampleRate));
        if (limit < double(s.frames)) {
            s.framesNotLoaded = s.frames - int32_t(limit);
            s.frames = int32_t(limit);
        }
    }
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32 && depth != 64)
        return true;

    // The frame count of a header may claim more than the chunk holds: decode only what is there.
    const int outBytes = depth <= 16 ? 2 : 4;
    const int64_t available = size / frameBytes;
    // Keeps the decoded size within the int32 passed to setData(): stereo float takes 8 bytes a
    // frame, so at most 268435455 frames.
    const int64_t maxFrames = int64_t(INT32_MAX) / (int64_t(s.channels) * outBytes);
    const int64_t frames = std::min<int64_t>({int64_t(s.frames), available, maxFrames});
    s.frames = int32_t(frames);
    const int64_t samples = frames * s.channels;
    const uint8_t* in = readBlock(frames * frameBytes);
    // A failed read leaves no frames, so load() finds the sample unusable, but the remaining
    // chunks are still walked.
    if (!in) {
        s.frames = 0;
        return true;
    }
    uint8_t* out = new uint8_t[size_t(samples * outBytes) + 1];
    if (depth == 8) {
        auto* o = reinterpret_cast<int16_t*>(out);
        // Bytes are taken as unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
        // 32512.
        for (int64_t i = 0; i < samples; ++i)
            o[i] = int16_t((int(in[i]) - 128) * 256);
    } else if (depth == 16) {
        auto* o = reinterpret_cast<int16_t*>(out);
        for (int64_t i = 0; i < samples; ++i)
            o[i] = int16_t(m_bigEndian ? be16(in + 2 * i) : le16(in + 2 * i));
    } else if (depth == 24) {
        auto* o = reinterpret_cast<float*>(out);
        for (int64_t i = 0; i < samples; ++i) {
            const uint8_t* p = in + 3 * i;
            int32_t v = m_bigEndian ? (p[0] << 16 | p[1] << 8 | p[2]) : (p[2] << 16 | p[1] << 8 | p[0]);
            // Extends the sign from bit 23: 0x800000 becomes -8388608 and scales to -1.0, while
            // 0x7FFFFF stays just below 1.0.
            if (v & 0x800000)
                v -= 0x1000000;
            o[i] = float(v) * (1.0f / 8388608.0f);
        }
    } else if (depth == 32) {
        auto* o = reinterpret_cast<float*>(out);
        for (int64_t i = 0; i < samples; ++i) {
            const float v = m_bigEndian ? beFloat(in + 4 * i) : leFloat(in + 4 * i);
            // Nothing that is not a number reaches the instruments.
            o[i] = std::isfinite(v) ? v : 0.0f;
        }
        // Only the very last value gets this stricter range check; outside -10 to 10 it is
        // silenced.
        if (samples > 0 && !(o[samples - 1] > -10.0f && o[samples - 1] < 10.0f))
            o[samples - 1] = 0.0f;
    } else {
        auto* o = reinterpret_cast<float*>(out);
        for (int64_t i = 0; i < samples; ++i) {
            const uint8_t* p = in + 8 * i;
            uint64_t bits = m_bigEndian ? be64(p) : (uint64_t(le32(p + 4)) << 32 | le32(p));
            double d;
            std::memcpy(&d, &bits, 8);
            // Limited before the conversion, because a double too large for a float has no defined
            // result.
            o[i] = std::isfinite(d) ? float(std::clamp(d, -1e6, 1e6)) : 0.0f;
        }
    }
    // From here bitDepth describes the decoded data: 16 for int16 and 32 for float, so a 24-bit
    // file ends up as 32.
    s.bitDepth = int8_t(outBytes == 2 ? 16 : 32);
    s.setData(out, int32_t(samples * outBytes));
    return true;
}

bool SampleFileReadDataLater::readData(int64_t size)
{
    // Nothing is read or checked here; the walk goes on, so chunks after the audio still reach the
    // sample. Offset and size are in bytes of the file, and swap is set for big-endian containers.
    dataOffset = m_position;
    dataSize = size;
    swap = m_bigEndian;
    foundData = true;
    return true;
}
