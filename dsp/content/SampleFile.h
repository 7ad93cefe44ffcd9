#pragma once

#include <cstdint>
#include <vector>

class Sample;
class X7File;

// Reading mechanics of the sample file reader: a file shorter than the image limit is read
// in one piece and parsed from memory, a longer one block by block. Every read is checked
// against the file: a block that does not lie wholly inside it reads as null.
class ChunkParser
{
public:
    const char* errorText() const { return m_error; }

protected:
    ChunkParser() = default;
    ~ChunkParser() = default;

    // size bytes at position (at the read position when negative); valid until the next read.
    const uint8_t* readBlock(int64_t size, int64_t position = -1);
    // The same bytes in an array of the caller's.
    bool readBlockCopy(int64_t size, std::vector<uint8_t>& copy, int64_t position = -1);
    void setError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool hasError() const { return m_error[0] != 0; }

    uint16_t u16(const uint8_t* p) const;
    uint32_t u32(const uint8_t* p) const;

    char m_error[32] = {};
    bool m_bigEndian = false;
    X7File* m_file = nullptr;
    std::vector<uint8_t> m_block;
    bool m_image = false;
    int64_t m_position = 0;
    int64_t m_length = 0;
};

// Turns one RIFF WAVE, RF64, Wave64, AIFF, AIFC or CAF file into a Sample: format, loop, root
// key, tune, tempo, markers, analysis records and the audio as int16 or float. Lives for one
// load; the caller owns and closes the file.
class SampleFile : public ChunkParser
{
public:
    SampleFile() = default;
    virtual ~SampleFile();

    // True when the sample is usable. The error text may be set either way (loop warnings,
    // "File is corrupt" after the data was read); empty on false means "not a sample".
    bool load(Sample* sample, X7File* file, int64_t fileLength, float secondsLimit, bool floatDataAllowed);

    virtual bool parse(X7File* file, int imageLimitMiB, int64_t fileLength);
    virtual bool handleChunk(uint32_t container, uint32_t tag, int64_t size, int64_t position);
    // The read position is at the first byte of the audio data.
    virtual bool readData(int64_t size);

    static constexpr int ImageLimitMiB = 5;

protected:
    bool readFormat(const uint8_t* body, int64_t size);
    bool readCommon(const uint8_t* body, int64_t size, bool aifc);
    bool readSoundData(int64_t size, int64_t position);
    bool readCafDescription(const uint8_t* body, int64_t size);
    void readSamplerChunk(const uint8_t* body, int64_t size);
    void readAcid(const uint8_t* body, int64_t size);
    void readInstrument(const uint8_t* body, int64_t size);
    void readLoopInfo(const uint8_t* body, int64_t size);
    void readTransients(const uint8_t* body, int64_t size);
    void readCafInstrument(const uint8_t* body, int64_t size);
    void readCafMarkers(const uint8_t* body, int64_t size);
    void readAnalysisChunk(const uint8_t* body, int64_t size);
    void resolveMarkerLoop();

    Sample* m_target = nullptr;
    std::vector<uint8_t> m_markerChunk;
    bool m_haveMarkerChunk = false;
    int16_t m_sustainBegin = 0;
    int16_t m_sustainEnd = 0;
    float m_beats = 0.0f;
    bool m_floatDataAllowed = false;
    float m_secondsLimit = 0.0f;
    // Bytes per sample of the audio as decoded (2 or 4).
    int m_decodedBytes = 0;
};

// The same walk, for the region renderer: records where the audio data lies instead of
// decoding it.
class SampleFileReadDataLater : public SampleFile
{
public:
    bool readData(int64_t size) override;

    int64_t dataOffset = 0;
    int64_t dataSize = 0;
    bool swap = false;
    bool foundData = false;
};
